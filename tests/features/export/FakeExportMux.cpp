/*
 * Implements the fake's hidden state as an ExportMuxing subclass: the code under test calls it
 * through muxing(), and the test steers and reads the same object. Subtitle writes lock the mutex.
 * Each write records the group name unless the count of names already written equals the chosen
 * fail index. Each mux call replaces the recorded output, titles, fonts and missing-original
 * choice, and hands out a fresh ExportJob. progress, finish and fail then emit on that job, and
 * before any mux call they do nothing.
 */
#include "FakeExportMux.h"

#include "features/export/ExportMuxing.h"

#include <QMutex>

namespace norvelin::test {

struct FakeExportMux::Impl final : ExportMuxing {
    mutable QMutex mutex; // files are written off the GUI thread
    QStringList written;
    int failIndex = -1;
    QString failDescription;
    int muxCalls = 0;
    QString output;
    QStringList titles;
    QStringList fonts;
    std::shared_ptr<ExportJob> job;
    std::optional<QString> unreachable;
    MissingOriginal missing = MissingOriginal::refuse;

    MediaResult<ExportSubtitleStream> writeSubtitleStreamFile(const VideoMetadata&, const SubtitleGroup& group) override {
        QMutexLocker lock(&mutex);
        // The check compares against the count of names already written, so index 2 fails the
        // third write. A failed write appends nothing, so every write after it fails as well. The
        // default -1 never matches.
        if (written.size() == failIndex) return std::unexpected(MediaError(MediaFileError{failDescription}));
        written.append(group.name);
        return ExportSubtitleStream{QStringLiteral("/data/%1.ass").arg(group.name), group.name, group.languageCode,
                                    QStringLiteral("/data/%1.srt").arg(group.name)};
    }

    std::optional<QString> unreachableOriginal(const VideoMetadata&) override { return unreachable; }

    std::shared_ptr<ExportJob> exportWithSubtitles(const VideoMetadata&, const QList<ExportSubtitleStream>& subtitles,
                                                   const QString& outputPath, const QStringList& fontFiles,
                                                   MissingOriginal missingOriginal) override {
        ++muxCalls;
        missing = missingOriginal;
        output = outputPath;
        titles.clear();
        for (const ExportSubtitleStream& s : subtitles) titles.append(s.title);
        fonts = fontFiles;
        // Only the latest job is kept, so progress, finish and fail reach the job of the most
        // recent mux call.
        job = std::make_shared<ExportJob>();
        return job;
    }
};

FakeExportMux::FakeExportMux() : d(std::make_unique<Impl>()) {}
FakeExportMux::~FakeExportMux() = default;
ExportMuxing& FakeExportMux::muxing() { return *d; }

void FakeExportMux::failWritingAt(int index, const QString& description) {
    QMutexLocker lock(&d->mutex);
    d->failIndex = index;
    d->failDescription = description;
}

void FakeExportMux::progress(const QString& outTimeMs) {
    if (d->job) emit d->job->progress(FFmpegOutput{outTimeMs, std::nullopt});
}

void FakeExportMux::finish(const std::optional<QString>& resource) {
    if (d->job) emit d->job->finished(FFmpegOutput{QStringLiteral("100"), resource});
}

void FakeExportMux::fail(const std::optional<QString>& message) {
    if (d->job) emit d->job->error(message);
}

QStringList FakeExportMux::writtenGroups() const {
    QMutexLocker lock(&d->mutex);
    return d->written;
}
int FakeExportMux::muxCalls() const { return d->muxCalls; }
QString FakeExportMux::outputPath() const { return d->output; }
QStringList FakeExportMux::streamTitles() const { return d->titles; }
QStringList FakeExportMux::fonts() const { return d->fonts; }
void FakeExportMux::setUnreachableOriginal(const std::optional<QString>& original) { d->unreachable = original; }
MissingOriginal FakeExportMux::missingOriginal() const { return d->missing; }

} // namespace norvelin::test
