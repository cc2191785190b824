/*
 * Runs a video export as a chain of steps that share one Run. performExport keeps the exportable
 * groups, asks about an unreachable original and opens the save panel. start marks the state and
 * session as exporting and writes each group's subtitle file on a media thread. mux launches the
 * job with the font files and turns its progress into a clamped fraction. finish ends the run
 * once, resets state and session, and answers the caller; the Run's `ended` flag makes the job's
 * later signals do nothing.
 */
#include "features/export/ExporterService.h"

#include "features/export/ExportMuxing.h"

#include "foundation/AppFileSystem.h"
#include "foundation/AppInfo.h"
#include "foundation/BackgroundJob.h"
#include "foundation/FontLoader.h"
#include "foundation/Localization.h"
#include "media/MediaThreads.h"
#include "model/CaptionAppearanceOverride.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <charconv>

namespace norvelin {

namespace {

// Each call is forwarded unchanged to ExportMux's static function of the same name.
class StandardExportMuxing final : public ExportMuxing {
public:
    MediaResult<ExportSubtitleStream> writeSubtitleStreamFile(const VideoMetadata& video,
                                                              const SubtitleGroup& group) override {
        return ExportMux::writeSubtitleStreamFile(video, group);
    }
    std::optional<QString> unreachableOriginal(const VideoMetadata& video) override {
        return ExportMux::unreachableOriginal(video);
    }
    std::shared_ptr<ExportJob> exportWithSubtitles(const VideoMetadata& video,
                                                   const QList<ExportSubtitleStream>& subtitles,
                                                   const QString& outputPath, const QStringList& fonts,
                                                   MissingOriginal missing) override {
        return ExportMux::exportWithSubtitles(video, subtitles, outputPath, fonts, missing);
    }
};

// Both a failed mux and a refused SRT path use domain "Export" and code -1.
ExportError muxError(const QString& description) { return {QStringLiteral("Export"), -1, description}; }

using WrittenStreams = std::expected<QList<ExportSubtitleStream>, MediaError>;

} // namespace

// A function-local static: built on the first call and shared by every service that uses the
// standard muxing.
ExportMuxing& standardExportMuxing() {
    static StandardExportMuxing instance;
    return instance;
}

// One export under way: what the steps after the save panel share.
struct ExporterService::Run {
    VideoMetadata video;
    QList<SubtitleGroup> groups;
    QString outputPath;
    // Stays refuse unless the user accepted, in the unreachable-original alert, to export the
    // playback copy.
    MissingOriginal missing = MissingOriginal::refuse;
    double durationSeconds = 0;
    std::optional<QString> resultPath;
    // Keeps the export job alive until finish drops it.
    std::shared_ptr<ExportJob> job;
    Completion done;
    // Set first thing in finish; every job handler checks it, so a signal that arrives after the
    // outcome does nothing.
    bool ended = false;
};

// With no font lookup given, FontLoader::fontFilePath is used.
ExporterService::ExporterService(ExportSessionStatus& session, ExportSavePanel& panel, Dialogs& dialogs,
                                 ExporterState& state, ExportMuxing& mux, FontFileLookup fontFile, QObject* parent)
    : QObject(parent), m_session(session), m_panel(panel), m_dialogs(dialogs), m_state(state), m_mux(mux),
      m_fontFile(fontFile ? std::move(fontFile) : FontFileLookup(&FontLoader::fontFilePath)) {}

// Groups with an embedded origin and groups with no events are dropped. For example, from
// [embedded with 5 events, user with 0, user with 3] only the last is kept. The mkv choice, the
// SRT check and the fonts all see only this list.
QList<SubtitleGroup> ExporterService::exportedGroups(const QList<SubtitleGroup>& groups) {
    QList<SubtitleGroup> kept;
    for (const SubtitleGroup& g : groups)
        if (g.origin.kind != SubtitleGroupOrigin::Kind::embedded && !g.document.events.isEmpty()) kept.append(g);
    return kept;
}

QString ExporterService::proposedFileName(const VideoMetadata& video, bool hasGroups) {
    // Named after the file picked, not the data folder's name for its copy, and without the picked
    // file's own type: the playback copy of a file the player cannot play has another.
    QString base = video.displayName();
    // The type comes from the lower-cased suffix of sourceFileName, or from fileType when there is
    // no source name.
    const QString type =
        video.sourceFileName.isEmpty() ? video.fileType : QFileInfo(video.sourceFileName).suffix().toLower();
    // Removes every case-sensitive ".type" from the base. For example, "Trip.mp4" with type "mp4"
    // becomes "Trip".
    if (!type.isEmpty()) base.replace(QLatin1Char('.') + type, QString(), Qt::CaseSensitive);
    // With groups the output is always mkv; without groups it keeps the video's own fileType.
    const QString extension = hasGroups ? QStringLiteral("mkv") : video.fileType;
    const QString tail = QLatin1Char('-') + AppInfo::displayName() + QLatin1Char('.') + extension;
    // A name over the limit would fail only at the end of the export, when the file takes it.
    return AppFileSystem::shortenedName(base, AppFileSystem::maxFileNameBytes - QFile::encodeName(tail).size()) + tail;
}

// Refuses only when the path's suffix is "srt" in any case and more than one group would be
// exported. So "out.SRT" with two groups is refused, while "out.srt" with one group passes.
std::optional<QString> ExporterService::subRipRefusal(const QString& outputPath, const QList<SubtitleGroup>& exported) {
    if (QFileInfo(outputPath).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) != 0 || exported.size() <= 1)
        return std::nullopt;
    QStringList names;
    // Each name is wrapped in curly quotes; the names are joined with ", " in group order.
    for (const SubtitleGroup& g : exported) names << QStringLiteral("“%1”").arg(g.name);
    return localizedFormat(QStringLiteral("Um arquivo SRT guarda uma única legenda, e seriam exportadas %lld: %@. "
                                          "Exporte em MKV, MP4 ou MOV, ou deixe só uma legenda com falas."),
                           {qlonglong(exported.size()), names.join(QStringLiteral(", "))});
}

// The first button (index 0) is the one performExport treats as going ahead with the copy; any
// other answer cancels.
AlertRequest ExporterService::unreachableOriginalQuestion(const VideoMetadata& video, const QString& original) {
    const QFileInfo file(original);
    AlertRequest request;
    request.title = localizedFormat(QStringLiteral("O vídeo original “%@” não está acessível."), {file.fileName()});
    request.message = localizedFormat(
        QStringLiteral("Ele estava em %1$@: conecte de novo o disco ou cartão e exporte outra vez, ou exporte a cópia "
                       "que o app fez para reproduzi-lo (%2$@), recodificada e de qualidade mais baixa, sem as legendas "
                       "próprias do original."),
        {QDir::toNativeSeparators(file.absolutePath()),
         QStringLiteral("%1×%2").arg(qlonglong(video.width)).arg(qlonglong(video.height))});
    request.buttons = {{localized(QStringLiteral("Exportar a cópia")), AlertButtonRole::normal},
                       {localized(QStringLiteral("Cancelar")), AlertButtonRole::cancel}};
    return request;
}

// The explanatory note about MKV styles is added only when groups will be exported.
ExportSaveRequest ExporterService::saveRequest(const VideoMetadata& video, bool hasGroups) {
    ExportSaveRequest request;
    request.title = localizedFormat(QStringLiteral("Exportar Vídeo - %@"), {AppInfo::displayName()});
    request.proposedName = proposedFileName(video, hasGroups);
    request.nameFilters = {localized(QStringLiteral("Filmes")) + QStringLiteral(" (*.mp4 *.m4v *.mov *.mkv *.avi *.webm)"),
                           QStringLiteral("Matroska (*.mkv)")};
    if (hasGroups)
        request.note = localized(QStringLiteral("MKV preserva os estilos visuais das legendas. MP4, MOV e SRT mantêm "
                                                "texto e tempo, mas removem cores, fontes, posição e outros estilos."));
    return request;
}

// Collects each group's default font and each event's font after its override is resolved against
// that default; the set collapses duplicates.
QSet<QString> ExporterService::fontFamilies(const QList<SubtitleGroup>& groups) {
    QSet<QString> names;
    for (const SubtitleGroup& g : groups) {
        names.insert(g.defaultStyle.fontFamily);
        for (const SubtitleEvent& e : g.document.events)
            names.insert(CaptionAppearance::resolved(g.defaultStyle, e.appearanceOverride).fontFamily);
    }
    return names;
}

// Families with no file or an empty path are skipped, and a file shared by two families is
// attached once. The order follows QSet iteration, so it is not fixed.
QStringList ExporterService::fontAttachmentPaths(const QSet<QString>& names) const {
    QStringList files;
    for (const QString& name : names) {
        const std::optional<QString> file = m_fontFile(name);
        if (file && !file->isEmpty() && !files.contains(*file)) files.append(*file);
    }
    return files;
}

// The value is divided by 1,000,000 and then by the duration, then clamped to [0, 1]. For example,
// "5000000" with 10 s gives 0.5, and "12000000" gives 1.2, clamped to 1. A negative or NaN
// fraction becomes 0.
std::optional<double> ExporterService::progressFraction(const QString& outTimeMs, double durationSeconds) {
    // The whole text must be the number: " 5", "5x" and "N/A" say nothing.
    const QByteArray text = outTimeMs.toUtf8();
    double value = 0;
    const char* end = text.constData() + text.size();
    const auto [last, error] = std::from_chars(text.constData(), end, value);
    if (text.isEmpty() || error != std::errc() || last != end) return std::nullopt;
    // Written as !(x > 0) so that a zero, negative or NaN duration all give no fraction.
    if (!(durationSeconds > 0)) return std::nullopt;
    double fraction = value / 1'000'000.0 / durationSeconds;
    if (!(fraction > 0)) fraction = 0;
    else if (fraction > 1) fraction = 1;
    return fraction;
}

void ExporterService::performExport(const VideoMetadata& video, const QList<SubtitleGroup>& groups, QWidget* parent,
                                    Completion done) {
    // The Run is shared by every later callback, so it outlives this call until the last of them
    // lets go.
    auto run = std::make_shared<Run>();
    run->video = video;
    run->groups = exportedGroups(groups);
    run->done = std::move(done);
    // The user chooses before anything else: bring the original back, or export the copy knowingly.
    if (const auto original = m_mux.unreachableOriginal(video)) {
        if (m_dialogs.alert(parent, unreachableOriginalQuestion(video, *original)) != 0) {
            if (run->done) run->done(ExportEvent::cancelled());
            return;
        }
        run->missing = MissingOriginal::exportTheCopy;
    }
    // If the service is destroyed while the panel is open, the panel's answer starts nothing.
    QPointer<ExporterService> self(this);
    m_panel.choose(parent, saveRequest(video, !run->groups.isEmpty()), [self, run](std::optional<QString> path) {
        // An empty path is treated like a dismissed panel.
        if (!path || path->isEmpty()) {
            // Nothing has been touched yet: no state, no file.
            if (run->done) run->done(ExportEvent::cancelled());
            return;
        }
        run->outputPath = *path;
        // Refused before anything is written.
        if (auto refusal = subRipRefusal(*path, run->groups)) {
            if (run->done) run->done(ExportEvent::failed(muxError(*refusal)));
            return;
        }
        if (self) self->start(run);
    });
}

void ExporterService::start(const std::shared_ptr<Run>& run) {
    // The state is set before any work, so the sheet shows "Gerando legendas..." at 0 while the
    // files are written.
    m_state.setIsExporting(true);
    m_state.setProgress(0);
    m_state.setLabel(localized(QStringLiteral("Gerando legendas...")));
    // Paired with endExport in reset, which finish always calls.
    m_session.beginExport();
    // The files are written off the GUI thread; a long group never freezes the window.
    ExportMuxing* files = &m_mux;
    BackgroundJob::run(
        this, mediaThreadPool(),
        [files, video = run->video, groups = run->groups](std::stop_token) -> WrittenStreams {
            QList<ExportSubtitleStream> streams;
            for (const SubtitleGroup& g : groups) {
                auto stream = files->writeSubtitleStreamFile(video, g);
                // The first failed write stops the loop and becomes the error.
                if (!stream) return std::unexpected(stream.error()); // files written before stay
                streams.append(*stream);
            }
            return streams;
        },
        [run](ExporterService& self, const WrittenStreams& streams) {
            // A failed write ends the run with the write error's description. Otherwise the
            // streams, in group order, go to mux.
            if (!streams) {
                self.finish(run, ExportEvent::failed({QStringLiteral("Export"), -1, streams.error().description()}));
                return;
            }
            self.mux(run, *streams);
        });
}

void ExporterService::mux(const std::shared_ptr<Run>& run, const QList<ExportSubtitleStream>& streams) {
    // The fonts are taken from the exported groups only, so embedded and empty groups add none.
    const QStringList fonts = fontAttachmentPaths(fontFamilies(run->groups));
    m_state.setLabel(localized(QStringLiteral("Exportando vídeo...")));
    // The duration is cached on the Run for each progress signal to use.
    run->durationSeconds = run->video.duration.seconds();
    run->job = m_mux.exportWithSubtitles(run->video, streams, run->outputPath, fonts, run->missing);
    ExportJob* job = run->job.get();
    connect(job, &ExportJob::progress, this, [this, run](const FFmpegOutput& output) {
        if (run->ended) return;
        // Progress text that cannot be read, or a duration of zero, leaves the shown progress
        // unchanged.
        if (const auto fraction = progressFraction(output.outTimeMs, run->durationSeconds)) {
            m_state.setProgress(*fraction);
            m_session.setExportProgress(*fraction);
        }
    });
    connect(job, &ExportJob::finished, this, [this, run](const FFmpegOutput& output) {
        if (run->ended) return;
        // A job that finishes with no output resource, or an empty one, counts as a failure.
        run->resultPath = output.resource;
        if (run->resultPath && !run->resultPath->isEmpty()) finish(run, ExportEvent::finished(*run->resultPath));
        else finish(run, ExportEvent::failed(muxError(localized(QStringLiteral("Nenhum arquivo de saída gerado")))));
    });
    connect(job, &ExportJob::error, this, [this, run](const std::optional<QString>& message) {
        if (run->ended) return;
        // When the job gives no message, a generic failure text is used instead.
        finish(run, ExportEvent::failed(muxError(message ? *message : localized(QStringLiteral("Falha na exportação do vídeo")))));
    });
}

void ExporterService::finish(const std::shared_ptr<Run>& run, const ExportEvent& event) {
    // Set before anything else, so any job signal that arrives during reset or done is ignored.
    run->ended = true;
    // The sheet closes before the caller shows the outcome.
    reset();
    if (run->job) {
        // Drops the three handlers connected in mux before the job is released.
        run->job->disconnect(this);
        run->job.reset();
    }
    // The caller is answered last, after the state and session are reset, so it sees an idle
    // export.
    if (run->done) run->done(event);
}

// Used by finish for every outcome. It undoes what start set on the state and the session.
void ExporterService::reset() {
    m_state.resetExport();
    m_session.endExport();
}

} // namespace norvelin
