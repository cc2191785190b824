#include "media/VideoProcessService.h"

#include "foundation/AppFileSystem.h"
#include "foundation/DurableFile.h"
#include "foundation/FileDescriptor.h"
#include "foundation/Localization.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/statvfs.h>
#include <unistd.h>

namespace norvelin {

namespace {

bool samePath(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

MediaError fileError(const QString& what, const QString& path, const QString& reason) {
    return MediaError(MediaFileError{QStringLiteral("%1 %2: %3").arg(what, path, reason)});
}

// A copy that would fill the disk is refused before it starts (the size is the logical one, so a
// sparse file counts whole: the copy writes it whole).
MediaResult<void> checkFreeSpace(const QString& folder, qint64 needed) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0) return {};
    const qint64 available = qint64(info.f_bavail) * qint64(info.f_frsize);
    if (needed <= available - VideoProcessService::freeSpaceReserve) return {};
    const QLocale locale;
    return std::unexpected(MediaError(MediaFileError{localizedFormat(
        QStringLiteral("Não há espaço livre suficiente para copiar o vídeo: são necessários %@ e há %@ livres."),
        {locale.formattedDataSize(needed), locale.formattedDataSize(std::max<qint64>(available, 0))})}));
}

} // namespace

MediaResult<QString> VideoProcessService::workspaceDirectory() {
    auto dir = AppFileSystem::appDataDirectory();
    if (!dir) return std::unexpected(MediaError(MediaFileError{dir.error().description}));
    return *dir;
}

QString VideoProcessService::baseName(const QString& source) {
    const QFileInfo info(source);
    QString name = info.fileName();
    const QString suffix = info.suffix();
    if (!suffix.isEmpty()) name.chop(suffix.size() + 1);
    if (name.isEmpty()) name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return name;
}

qint64 VideoProcessService::fileSize(const QString& path) {
    const QFileInfo info(path);
    if (info.size() > 0) return info.size();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.seek(0)) {
        const qint64 end = ::lseek(file.handle(), 0, SEEK_END);
        if (end > 0) return end;
    }
    return 0;
}

MediaResult<QString> VideoProcessService::contentFingerprint(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::unexpected(fileError(QStringLiteral("Cannot open"), path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char sizeBytes[8];
    for (int i = 0; i < 8; ++i) sizeBytes[i] = char((quint64(size) >> (56 - 8 * i)) & 0xff);
    hash.addData(QByteArrayView(sizeBytes, sizeof sizeBytes));
    auto feed = [&](qint64 offset, qint64 length) -> bool {
        if (!file.seek(offset)) return false;
        const QByteArray bytes = file.read(length);
        if (file.error() != QFileDevice::NoError) return false;
        hash.addData(bytes);
        return true;
    };
    if (size > 0 && !feed(0, std::min(size, fingerprintWindow)))
        return std::unexpected(fileError(QStringLiteral("Cannot read"), path, file.errorString()));
    if (size > fingerprintWindow && !feed(size - fingerprintWindow, fingerprintWindow))
        return std::unexpected(fileError(QStringLiteral("Cannot read"), path, file.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}

MediaResult<QString> VideoProcessService::contentKey(const QString& path) {
    auto fingerprint = contentFingerprint(path, fileSize(path));
    if (!fingerprint) return std::unexpected(fingerprint.error());
    return fingerprint->left(12);
}

MediaResult<bool> VideoProcessService::isSameFile(const QString& source, const QString& destination) {
    if (!QFileInfo::exists(destination)) return false;
    if (samePath(source, destination)) return true;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists()) return std::unexpected(fileError(QStringLiteral("Cannot read"), source, QStringLiteral("no such file")));
    const qint64 sourceSize = sourceInfo.size();
    const qint64 destinationSize = QFileInfo(destination).size();
    if (sourceSize <= 0 || sourceSize != destinationSize) return false;
    auto a = contentFingerprint(source, sourceSize);
    if (!a) return std::unexpected(a.error());
    auto b = contentFingerprint(destination, sourceSize);
    if (!b) return std::unexpected(b.error());
    return *a == *b;
}

QString VideoProcessService::partialCopyPath(const QString& destination) { return destination + QStringLiteral(".part"); }

namespace {

// Runs `work` on a thread of its own and hands each value it posts to `deliver` on the calling thread,
// the work waiting until it is delivered (so a report is seen before the next step of the work).
// While no value comes for a tenth of a second (a copy or sync call held up by the disk) the last one
// is delivered again: the progress never depends on how long a single call takes. A thread of its own,
// not a BackgroundJob: this already runs inside the import's job, whose thread has no event loop to be
// delivered to and stays free only to report.
template <typename Result>
Result runRelayingProgress(const std::function<Result(const std::function<void(double)>&)>& work,
                           const std::function<void(double)>& deliver) {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<double> pending;
    bool done = false;
    const auto post = [&](double value) {
        std::unique_lock lock(mutex);
        pending = value;
        changed.notify_all();
        changed.wait(lock, [&] { return !pending; });
    };
    auto result = std::async(std::launch::async, [&] {
        struct Finished { // also when the work throws: the exception comes out of get()
            std::mutex& mutex;
            std::condition_variable& changed;
            bool& done;
            ~Finished() {
                const std::lock_guard lock(mutex);
                done = true;
                changed.notify_all();
            }
        } finished{mutex, changed, done};
        return work(post);
    });
    std::optional<double> last;
    std::unique_lock lock(mutex);
    while (!done || pending) {
        if (changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return done || pending; })) {
            if (!pending) continue;
            last = pending;
            lock.unlock();
            deliver(*last);
            lock.lock();
            pending.reset();
            changed.notify_all();
        } else if (last) {
            lock.unlock();
            deliver(*last);
            lock.lock();
        }
    }
    lock.unlock();
    return result.get();
}

// A copy's progress: every percent, and at least every tenth of a second while bytes move.
class CopyProgress {
public:
    CopyProgress(qint64 total, const std::function<void(double)>& report) : m_total(total), m_report(report) {
        m_sinceReport.start();
    }
    void copied(qint64 bytes);

private:
    const qint64 m_total;
    const std::function<void(double)>& m_report;
    double m_lastFraction = -1;
    QElapsedTimer m_sinceReport;
};

void CopyProgress::copied(qint64 bytes) {
    if (m_total <= 0) return;
    const double fraction = std::min(double(bytes) / double(m_total), 0.999);
    if (m_lastFraction < 0 || fraction - m_lastFraction >= 0.01 || bytes >= m_total
        || (fraction > m_lastFraction && m_sinceReport.elapsed() >= 100)) {
        m_report(fraction);
        m_lastFraction = fraction;
        m_sinceReport.restart();
    }
}

// One copy of a source into the workspace, step by step: the partial file is made ready beside the
// destination, the data copied into it, and the finished copy takes the destination's name. The
// destination stays locked while the copy lives.
class WorkspaceCopy {
public:
    WorkspaceCopy(const QString& source, const QString& destination)
        : m_source(source), m_destination(destination),
          m_partial(VideoProcessService::partialCopyPath(destination)), m_lock(destination) {}
    MediaResult<void> prepare();
    MediaResult<void> copyData(const std::function<void(double)>& report, std::stop_token stop);
    MediaResult<void> finish();

private:
    // What a step of the copy gives when it moved nothing and is to be run again.
    static constexpr ssize_t kTryAgain = -1;
    MediaResult<ssize_t> copyInKernel();
    MediaResult<ssize_t> copyThroughBuffer();
    void flushBehind();
    std::unexpected<MediaError> fail(MediaError error);

    const QString m_source;
    const QString m_destination;
    const QString m_partial;
    PathLock m_lock;
    FileDescriptor m_out{-1};
    FileDescriptor m_in{-1};
    qint64 m_total = 0;
    qint64 m_kernelChunk = 0;
    qint64 m_copied = 0;
    qint64 m_flushedUpTo = 0;
    qint64 m_previousStep = 0;
    bool m_kernelCopy = true;
    std::unique_ptr<char[]> m_buffer;
};

MediaResult<void> WorkspaceCopy::prepare() {
    if (QFileInfo::exists(m_partial) && !QFile::remove(m_partial))
        return std::unexpected(fileError(QStringLiteral("Cannot remove"), m_partial, QStringLiteral("permission denied")));
    m_total = VideoProcessService::fileSize(m_source);
    if (auto room = checkFreeSpace(QFileInfo(m_destination).absolutePath(), m_total); !room) return std::unexpected(room.error());
    m_out.fd = ::open(QFile::encodeName(m_partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (m_out.fd < 0) return std::unexpected(MediaError(VideoProcessError::copyFailed));
    markAsBeingWritten(m_out.fd); // the start-up clean-up leaves a copy in progress alone
    m_in.fd = ::open(QFile::encodeName(m_source).constData(), O_RDONLY | O_CLOEXEC);
    if (m_in.fd < 0) return fail(fileError(QStringLiteral("Cannot open"), m_source, QString::fromLocal8Bit(strerror(errno))));
    return {};
}

MediaResult<void> WorkspaceCopy::copyData(const std::function<void(double)>& report, std::stop_token stop) {
    CopyProgress progress(m_total, report);
    // In-kernel copies of large files go in bigger steps (cp copies in one): per-call overhead
    // would otherwise dominate. Small files keep 1 MiB steps; progress stays finer than 1%.
    m_kernelChunk = std::max<qint64>(VideoProcessService::copyChunk,
                                     (m_total / 128) & ~(VideoProcessService::copyChunk - 1));
    for (;;) {
        if (stop.stop_requested()) return fail(MediaError(Cancelled{}));
        const auto n = m_kernelCopy ? copyInKernel() : copyThroughBuffer();
        if (!n) return fail(n.error());
        if (*n == kTryAgain) continue;
        if (*n == 0) break;
        m_copied += *n;
        if (m_copied - m_flushedUpTo >= m_kernelChunk) flushBehind();
        progress.copied(m_copied);
    }
    flushBehind();
    return {};
}

MediaResult<ssize_t> WorkspaceCopy::copyInKernel() {
    const ssize_t n = ::copy_file_range(m_in.fd, nullptr, m_out.fd, nullptr, size_t(m_kernelChunk), 0);
    if (n >= 0) return n;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) {
        m_kernelCopy = false;
        return kTryAgain;
    }
    if (errno == EINTR) return kTryAgain;
    return std::unexpected(fileError(QStringLiteral("Cannot copy"), m_source, QString::fromLocal8Bit(strerror(errno))));
}

MediaResult<ssize_t> WorkspaceCopy::copyThroughBuffer() {
    if (!m_buffer) m_buffer.reset(new char[VideoProcessService::copyChunk]);
    const ssize_t n = ::read(m_in.fd, m_buffer.get(), size_t(VideoProcessService::copyChunk));
    if (n < 0 && errno == EINTR) return kTryAgain;
    if (n < 0)
        return std::unexpected(fileError(QStringLiteral("Cannot read"), m_source, QString::fromLocal8Bit(strerror(errno))));
    for (ssize_t written = 0; written < n;) {
        const ssize_t w = ::write(m_out.fd, m_buffer.get() + written, size_t(n - written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            return std::unexpected(fileError(QStringLiteral("Cannot write"), m_partial, QString::fromLocal8Bit(strerror(errno))));
        written += w;
    }
    return n;
}

// What was written goes to the disk as the copy goes, one step behind: dirty pages never pile up
// into one long flush at the end, where the progress would stand still. Errors show at the fsync.
void WorkspaceCopy::flushBehind() {
    const qint64 step = m_copied - m_flushedUpTo;
    if (step <= 0) return;
    ::sync_file_range(m_out.fd, m_flushedUpTo, step, SYNC_FILE_RANGE_WRITE);
    if (m_previousStep > 0)
        ::sync_file_range(m_out.fd, m_flushedUpTo - m_previousStep, m_previousStep,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    m_previousStep = step;
    m_flushedUpTo = m_copied;
}

MediaResult<void> WorkspaceCopy::finish() {
    // A source that shrank (or grew) while it was read is not the file that was measured.
    if (m_total > 0 && m_copied != m_total)
        return fail(MediaError(MediaFileError{localized(QStringLiteral("O vídeo mudou de tamanho durante a cópia."))}));
    // The data reaches the disk before the name says the copy is finished.
    if (::fsync(m_out.fd) != 0)
        return fail(fileError(QStringLiteral("Cannot write"), m_partial, QString::fromLocal8Bit(strerror(errno))));
    if (::close(m_out.fd) != 0) {
        m_out.fd = -1;
        return fail(fileError(QStringLiteral("Cannot write"), m_partial, QString::fromLocal8Bit(strerror(errno))));
    }
    m_out.fd = -1;
    if (::rename(QFile::encodeName(m_partial).constData(), QFile::encodeName(m_destination).constData()) != 0)
        return fail(fileError(QStringLiteral("Cannot move"), m_destination, QString::fromLocal8Bit(strerror(errno))));
    return {};
}

std::unexpected<MediaError> WorkspaceCopy::fail(MediaError error) {
    ::close(m_out.fd);
    m_out.fd = -1;
    QFile::remove(m_partial); // a partial copy is never taken for a finished one
    return std::unexpected(std::move(error));
}

} // namespace

MediaResult<QString> VideoProcessService::copyIntoWorkspace(const QString& source, const QString& destination,
                                                            const ProgressCallback& onProgress, std::stop_token stop) {
    const std::function<void(double)> deliver = [&](double value) {
        if (onProgress && !stop.stop_requested()) onProgress(value);
    };
    // The file the user picked may already be the destination: never delete it.
    if (samePath(source, destination)) {
        deliver(0.0);
        deliver(1.0);
        return destination;
    }
    // The copy runs on a thread of its own; this one reports, also while a copy or sync call waits.
    const std::function<MediaResult<QString>(const std::function<void(double)>&)> copy =
        [&](const std::function<void(double)>& report) -> MediaResult<QString> {
        WorkspaceCopy workspaceCopy(source, destination);
        if (auto prepared = workspaceCopy.prepare(); !prepared) return std::unexpected(prepared.error());
        report(0.0);
        if (auto copied = workspaceCopy.copyData(report, stop); !copied) return std::unexpected(copied.error());
        if (auto finished = workspaceCopy.finish(); !finished) return std::unexpected(finished.error());
        report(1.0);
        return destination;
    };
    return runRelayingProgress(copy, deliver);
}

// ---- audio samples

QString VideoProcessService::audioFileName(const QString& videoPath, int streamIndex) {
    const QFileInfo info(videoPath);
    QString name = info.fileName();
    const QString suffix = info.suffix();
    if (!suffix.isEmpty()) name.remove(QLatin1Char('.') + suffix);
    const QString tail = QLatin1Char('-') + QString::number(streamIndex) + QStringLiteral(".wav");
    return AppFileSystem::shortenedName(name, AppFileSystem::maxFileNameBytes - QFile::encodeName(tail).size()) + tail;
}

namespace {

const QString kExtractionPrefix = QStringLiteral("norvelin-audio-");

} // namespace

int VideoProcessService::removeAbandonedExtractions(const QString& dataFolder) {
    int removed = 0;
    for (const QFileInfo& entry : QDir(dataFolder).entryInfoList({kExtractionPrefix + QLatin1Char('*')},
                                                                 QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isSymLink()) continue;
        if (QDir(entry.absoluteFilePath()).removeRecursively()) ++removed;
    }
    return removed;
}

bool VideoProcessService::isUnfinishedFileName(const QString& fileName) {
    static const QRegularExpression name(QStringLiteral("^(.+\\.part|.+-[0-9]+\\.wav)$"));
    return name.match(fileName).hasMatch();
}

MediaResult<std::vector<float>> VideoProcessService::extractAudioSamples(const QString& videoPath, int streamIndex,
                                                                         bool filterNonSpeech, std::stop_token stop,
                                                                         std::optional<double> maxSeconds) {
    auto dir = workspaceDirectory();
    if (!dir) return std::unexpected(dir.error());
    // A folder of its own: ffmpeg overwrites its output, and a video kept in the data folder may have
    // the WAV file's name (a bundle's "talk-1.wav" beside an extraction of "talk.mp4"). Two runs of one
    // stream never share a file either.
    const QString folder = QDir(*dir).filePath(kExtractionPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::unexpected(fileError(QStringLiteral("Cannot create"), folder, QString::fromLocal8Bit(strerror(errno))));
    const QString wav = QDir(folder).filePath(audioFileName(videoPath, streamIndex));
    auto written = MediaToolService::extractAudio(videoPath, streamIndex, wav, filterNonSpeech, stop, maxSeconds);
    auto samples = written ? loadSamples(*written) : MediaResult<std::vector<float>>(std::unexpected(written.error()));
    // The samples are in memory now; the file (or what a failed run left of it) is only in the way.
    QDir(folder).removeRecursively();
    return samples;
}

MediaResult<std::vector<float>> VideoProcessService::loadSamples(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::unexpected(fileError(QStringLiteral("Cannot open"), path, file.errorString()));
    auto bad = [&](const QString& why) { return std::unexpected(fileError(QStringLiteral("Cannot read"), path, why)); };
    auto u16 = [](const char* p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); };
    auto u32 = [](const char* p) {
        return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
               quint32(quint8(p[3])) << 24;
    };
    // Plain arrays: the reads below index fixed offsets of buffers of known size.
    char header[12];
    if (file.read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return bad(QStringLiteral("not a WAVE file"));
    int channels = 0, bits = 0, format = 0;
    bool haveFormat = false;
    for (;;) {
        char chunk[8];
        if (file.read(chunk, 8) != 8) return bad(QStringLiteral("no audio data"));
        const quint32 size = u32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            char fmt[26] = {};
            const qint64 padded = qint64(size) + (size & 1);
            const qint64 wanted = std::min<qint64>(padded, sizeof fmt);
            if (size < 16 || file.read(fmt, wanted) != wanted) return bad(QStringLiteral("truncated format"));
            if (padded > wanted && !file.seek(file.pos() + padded - wanted)) return bad(QStringLiteral("truncated format"));
            format = u16(fmt);
            channels = u16(fmt + 2);
            bits = u16(fmt + 14);
            if (format == 0xFFFE && size >= 26) format = u16(fmt + 24); // extensible
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat || channels < 1) return bad(QStringLiteral("data before format"));
            const bool pcm16 = format == 1 && bits == 16;
            const bool float32 = format == 3 && bits == 32;
            if (!pcm16 && !float32) return bad(QStringLiteral("unsupported sample format"));
            const qint64 frameBytes = qint64(channels) * (bits / 8);
            // ffmpeg writes an unknown size (0xFFFFFFFF) when it could not seek back.
            const qint64 available = file.size() - file.pos();
            const qint64 dataBytes = size == 0xFFFFFFFFu ? available : std::min<qint64>(size, available);
            const qint64 frames = std::min<qint64>(dataBytes / frameBytes, 0xFFFFFFFFLL);
            std::vector<float> samples;
            samples.reserve(size_t(frames));
            const qint64 framesPerRead = 65536;
            for (qint64 done = 0; done < frames;) {
                const qint64 count = std::min(framesPerRead, frames - done);
                const QByteArray block = file.read(count * frameBytes);
                if (block.size() != count * frameBytes) return bad(file.errorString());
                const char* p = block.constData();
                for (qint64 i = 0; i < count; ++i, p += frameBytes) {
                    if (pcm16) {
                        samples.push_back(float(qint16(u16(p))) / 32768.0f);
                    } else {
                        const quint32 raw = u32(p);
                        float value;
                        std::memcpy(&value, &raw, sizeof value);
                        samples.push_back(value);
                    }
                }
                done += count;
            }
            return samples;
        } else if (!file.seek(file.pos() + size + (size & 1))) {
            return bad(QStringLiteral("truncated chunk"));
        }
    }
}

} // namespace norvelin
