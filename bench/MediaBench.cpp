// Media benchmarks: "copy" (workspace copy, which syncs its file, against cp followed by syncing the
// copied file; cp alone is printed beside it, and the fingerprint) and "export"
// (the export service against the bare ffmpeg command of its mux).
#include "BenchRegistry.h"

#include "features/export/ExporterService.h"
#include "foundation/FontLoader.h"
#include "media/ExportMux.h"
#include "media/MediaToolService.h"
#include "media/VideoProcessService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace norvelin::bench {

namespace {

double runCommand(const QString& program, const QStringList& args) {
    double seconds = 0;
    runQuietly(program, args, &seconds);
    return seconds;
}

// copy [size in MiB, default 2048] [folder, default the current one]
int copyBench(const QStringList& arguments) {
    const qint64 mib = arguments.value(0, QStringLiteral("2048")).toLongLong();
    QTemporaryDir dir(QDir(arguments.value(1, QDir::currentPath())).filePath(QStringLiteral("norvelin-bench-XXXXXX")));
    if (!dir.isValid()) return 1;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 i = 0; i < mib; ++i) {
            for (int j = 0; j < block.size(); j += 4096) block[j] = char(i + j);
            f.write(block);
        }
    }
    double cp = 1e9, cpSynced = 1e9, ours = 1e9;
    for (int round = 0; round < 4; ++round) {
        const QString a = dir.filePath(QStringLiteral("cp.bin")), b = dir.filePath(QStringLiteral("ours.bin"));
        QFile::remove(a);
        QFile::remove(b);
        auto timeCp = [&] {
            // Flush the previous run's dirty pages, so neither copy pays for the other's write-back.
            runCommand(QStringLiteral("sync"), {});
            const double copied = runCommand(QStringLiteral("cp"), {source, a});
            // The workspace copy is on disk when it returns: so is this one once its file is synced.
            const double synced = runCommand(QStringLiteral("sync"), {a});
            cp = std::min(cp, copied);
            cpSynced = std::min(cpSynced, copied + synced);
        };
        auto timeOurs = [&] {
            runCommand(QStringLiteral("sync"), {});
            QElapsedTimer timer;
            timer.start();
            auto copied = VideoProcessService::copyIntoWorkspace(source, b, [](double) {});
            ours = std::min(ours, timer.elapsed() / 1000.0);
            if (!copied) std::fprintf(stderr, "copy failed: %s\n", qPrintable(copied.error().description()));
            return bool(copied);
        };
        // Alternate the order: the second copy of a round competes with the first one's write-back.
        if (round % 2 == 0) {
            timeCp();
            if (!timeOurs()) return 1;
        } else {
            if (!timeOurs()) return 1;
            timeCp();
        }
    }
    QElapsedTimer timer;
    timer.start();
    auto fingerprint = VideoProcessService::contentFingerprint(source, QFileInfo(source).size());
    const double fingerprintMs = timer.nsecsElapsed() / 1e6;
    if (!fingerprint) return 1;
    std::printf("copy_size: %lld MiB\n", mib);
    std::printf("copy_cp_then_sync: %.3f s\n", cpSynced);
    std::printf("copy_workspace: %.3f s\n", ours);
    std::printf("copy_ratio (workspace / cp then sync): %.3f x\n", ours / cpSynced);
    std::printf("copy_cp_without_sync: %.3f s\n", cp);
    std::printf("fingerprint: %.2f ms\n", fingerprintMs);
    return 0;
}

SubtitleGroup benchGroup(int n, const QString& family) {
    SubtitleGroup g;
    g.id = QUuid::createUuid();
    g.name = QStringLiteral("Grupo %1").arg(n);
    g.languageCode = QStringLiteral("pt");
    g.defaultStyle.fontFamily = family;
    for (int i = 0; i < 300; ++i)
        g.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(i * 2000),
                                               Duration::fromMilliseconds(i * 2000 + 1500), std::nullopt, std::nullopt,
                                               SubtitleText::plain(QStringLiteral("Legenda %1 do grupo %2").arg(i).arg(n))));
    return g;
}

struct NoSession final : ExportSessionStatus {
    void beginExport() override {}
    void setExportProgress(double) override {}
    void endExport() override {}
};

struct FixedAnswer final : ExportSavePanel {
    QString path;
    void choose(QWidget*, const ExportSaveRequest&, std::function<void(std::optional<QString>)> done) override {
        done(path);
    }
};

// The bench's source is its own file: nothing is ever asked.
struct NoQuestions final : Dialogs {
    std::optional<QString> chooseSaveFile(QWidget*, const SaveDialogRequest&) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(QWidget*, const OpenDialogRequest&) override { return std::nullopt; }
    int alert(QWidget*, const AlertRequest&) override { return -1; }
};

// export [seconds, default 600] [rounds, default 4]: the whole export service path (subtitle files, fonts, the mux into a
// temporary file, the move into place) against the bare ffmpeg command that makes the same file.
int exportBench(const QStringList& arguments) {
    const QString seconds = arguments.value(0, QStringLiteral("600"));
    const int rounds = std::max(2, arguments.value(1, QStringLiteral("4")).toInt());
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("norvelin-bench-XXXXXX")));
    if (!dir.isValid()) return 1;
    if (!FontLoader::loadFonts())
        FontLoader::loadFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/fonts"));
    const QString source = dir.filePath(QStringLiteral("source.mp4"));
    runCommand(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=" + seconds, "-f",
                "lavfi", "-i", "sine=frequency=440:duration=" + seconds, "-c:v", "libx264", "-preset", "ultrafast",
                "-pix_fmt", "yuv420p", "-c:a", "aac", source});
    // The record the import makes (its one probe), as the open video holds it.
    auto video = VideoProcessService::loadVideoMetadata(source);
    if (!video) {
        std::fprintf(stderr, "probe failed: %s\n", qPrintable(video.error().description()));
        return 1;
    }
    const QList<SubtitleGroup> groups{benchGroup(1, QStringLiteral("Montserrat")),
                                      benchGroup(2, QStringLiteral("TeX Gyre Heros")),
                                      benchGroup(3, QStringLiteral("TeX Gyre Adventor"))};
    // The bare command muxes the same subtitle files and fonts.
    QList<ExportSubtitleStream> streams;
    QElapsedTimer filesTimer;
    filesTimer.start();
    for (const SubtitleGroup& g : groups) {
        auto s = ExportMux::writeSubtitleStreamFile(*video, g);
        if (!s) return 1;
        streams.append(*s);
    }
    const double filesSeconds = filesTimer.nsecsElapsed() / 1e9;
    QStringList fonts;
    for (const SubtitleGroup& g : groups)
        if (auto file = FontLoader::fontFilePath(g.defaultStyle.fontFamily)) fonts << *file;
    const QString bareOut = dir.filePath(QStringLiteral("bare.mkv")), ourOut = dir.filePath(QStringLiteral("ours.mkv"));
    // Two cases: a new file (the proposed name), and replacing the file of an earlier export.
    // Replacing costs the service more: ext4 starts writing the new file back when it is renamed
    // over another one, which is what keeps the earlier file safe until the new one is whole.
    struct Times {
        double bare = 1e9, ours = 1e9;
    } fresh, replace;
    auto timeBare = [&](double& best) {
        // Flush the previous run's dirty pages, so neither run pays for the other's write-back.
        runCommand(QStringLiteral("sync"), {});
        best = std::min(best, runCommand(MediaToolService::toolPath(MediaTool::ffmpeg),
                                         ExportMux::buildExportArguments(source, streams, video->container->streams, 0,
                                                                         bareOut, fonts)));
    };
    NoSession session;
    FixedAnswer panel;
    panel.path = ourOut;
    ExporterState state;
    NoQuestions dialogs;
    ExporterService service(session, panel, dialogs, state);
    auto timeOurs = [&](double& best) {
        runCommand(QStringLiteral("sync"), {});
        QElapsedTimer timer;
        timer.start();
        QEventLoop loop;
        bool ok = false;
        service.performExport(*video, groups, nullptr, [&](const ExportEvent& e) {
            ok = e.kind == ExportEvent::Kind::finished;
            if (!ok) std::fprintf(stderr, "export failed: %s\n", qPrintable(e.error.description));
            loop.quit();
        });
        loop.exec();
        best = std::min(best, timer.elapsed() / 1000.0);
        return ok;
    };
    for (int round = 0; round < rounds; ++round) { // alternating order, best of each
        for (Times* times : {&fresh, &replace}) {
            if (times == &fresh) {
                QFile::remove(bareOut);
                QFile::remove(ourOut);
            }
            if (round % 2 == 0) {
                timeBare(times->bare);
                if (!timeOurs(times->ours)) return 1;
            } else {
                if (!timeOurs(times->ours)) return 1;
                timeBare(times->bare);
            }
        }
    }
    std::printf("export_video: %s s 1280x720, 3 groups, %lld fonts\n", qPrintable(seconds), qlonglong(fonts.size()));
    std::printf("export_output: %.1f MiB\n", QFileInfo(ourOut).size() / 1048576.0);
    std::printf("export_subtitle_files: %.3f s\n", filesSeconds);
    std::printf("export_bare_ffmpeg: %.3f s\n", fresh.bare);
    std::printf("export_service: %.3f s\n", fresh.ours);
    std::printf("export_ratio: %.3f x\n", fresh.ours / fresh.bare);
    std::printf("export_replace_bare_ffmpeg: %.3f s\n", replace.bare);
    std::printf("export_replace_service: %.3f s\n", replace.ours);
    std::printf("export_replace_ratio: %.3f x\n", replace.ours / replace.bare);
    return 0;
}

bool sizeAndFolder(const QStringList& arguments) {
    return arguments.size() <= 2 && (arguments.isEmpty() || isCount(arguments[0])) &&
           (arguments.size() < 2 || isFolder(arguments[1]));
}

const Register copyRegistration("copy", copyBench, {QStringLiteral("[MiB, default 2048] [folder, default the current one]"),
                                                    sizeAndFolder});
const Register exportRegistration("export", exportBench,
                                  {QStringLiteral("[seconds, default 600] [rounds, default 4]"),
                                   [](const QStringList& arguments) { return countsOnly(arguments, 2); }});

} // namespace

} // namespace norvelin::bench
