#pragma once
#include "foundation/AppFileSystem.h"
#include "media/FFProbeResult.h"
#include "media/MediaError.h"
#include "model/VideoMetadata.h"

#include <QString>

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace norvelin {

// One import of a picked video. Signals arrive queued in the thread that started the import;
// after cancel(), or once the last handle is dropped, none follows and the work stops. Order: analyzing, creatingPreview (long unplayable videos only),
// workingVideoReady, backgroundProgress..., then finished or failed (nothing after a cancel).
class ImportJob : public QObject {
    Q_OBJECT
public:
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

signals:
    void analyzing();
    void creatingPreview();
    void workingVideoReady(const norvelin::VideoMetadata& video);
    void backgroundProgress(double fraction);
    void finished(const norvelin::VideoMetadata& video);
    void failed(const norvelin::MediaError& error);

private:
    friend class VideoProcessService;
    ImportJob() = default;
    std::stop_source m_stop;
    std::atomic<bool> m_cancelled{false};
};

// The import pipeline, the workspace copy, the audio samples and the video record builders.
// Operations that touch files or child processes block the calling thread: call them off the
// GUI thread (the import job does).
class VideoProcessService {
public:
    static constexpr qint64 copyChunk = 1 << 20;
    static constexpr qint64 fingerprintWindow = 1 << 20;
    // Free space a workspace copy leaves on the disk.
    static constexpr qint64 freeSpaceReserve = AppFileSystem::freeSpaceReserve;

    // The workspace is the application data folder.
    static MediaResult<QString> workspaceDirectory();
    static QString baseName(const QString& source); // last component without its extension; a UUID when empty

    // Import. The work runs on the media thread pool; the job reports back.
    static std::shared_ptr<ImportJob> importVideo(const QString& path, bool accessAlreadyHeld = false);
    // The duration the import decides by: probe P, stream information A (seconds, NaN when unknown).
    static double knownDuration(double probeSeconds, double assetSeconds);
    static double previewClipSeconds(double assetSeconds);
    // dir/<base>[.ext].
    static MediaResult<QString> workspaceCopyPath(const QString& source);
    // Where the clip of source is cut: dir/<base>-preview.mp4, unless a clip cut from another file of
    // the same name holds it (camera files repeat names); then dir/<base>-<path key>-preview.mp4.
    // Given the source's content key, a clip recorded for this path but another content (another card
    // once at the same path) is another file's too; then dir/<base>-<path key>-<content key>-preview.mp4.
    static MediaResult<QString> previewPath(const QString& source, const QString& contentKey = {});
    // The clip that stands for source: its own, else a clip under the plain name that records no
    // source (as earlier versions cut them). Given a content key, only a clip recorded for that
    // content. None when none is there.
    static std::optional<QString> existingPreviewClip(const QString& source, const QString& contentKey = {});
    // Every preview clip the import cuts is named "<...>-preview.mp4"; the listing filter of those names.
    static bool isPreviewClipFileName(const QString& fileName);
    static QString previewClipNameFilter();
    // The names the preview clip of source may have within the workspace folder: plain and keyed.
    static QString previewFileName(const QString& source);
    static QString keyedPreviewFileName(const QString& source);
    static QString contentKeyedPreviewFileName(const QString& source, const QString& contentKey);
    // Beside each clip the import cuts, "<clip>.source.json" names the file it was cut from, and the
    // content key that file had.
    static QString previewSourceRecordPath(const QString& clip);
    static void recordPreviewSource(const QString& clip, const QString& source, const QString& contentKey = {});
    // The file the clip records it was cut from; none without a readable record.
    static std::optional<QString> previewSource(const QString& clip);
    // The content key the clip records of its source; empty when it records none.
    static QString previewSourceContentKey(const QString& clip);
    // Whether the clip is there and records it was cut from source with that content key.
    static bool isPreviewOf(const QString& clip, const QString& source, const QString& contentKey);
    // Where the import keeps the source: the source itself when it already lies in the workspace,
    // else the first of <base>.<ext>, <base>-<content key>.<ext>, ... that is free or holds the same content.
    static MediaResult<QString> workspaceDestination(const QString& source);
    // Deletes the preview clip and any unfinished copy of a source; never a finished copy, which a
    // saved session may use, nor the source itself.
    static MediaResult<void> removeWorkspaceFiles(const QString& source);

    // Video records.
    struct StreamLists {
        QList<AudioStream> audios;
        QList<SubtitleStream> subtitles;
    };
    static StreamLists classifyStreams(const FFProbeResult& probe);
    // Displayed picture size: rotation by a quarter turn swaps width and height.
    static std::pair<double, double> displaySize(const FFProbeStream& video);
    // A stored pixel's width over its height ("sample_aspect_ratio"); 1 when the stream says nothing usable.
    static double pixelAspectRatio(const FFProbeStream& video);
    // The record from stream information (never fails; empty stream lists). Without a probe, zeros.
    static VideoMetadata assetInfo(const QString& path, const FFProbeResult* probe);
    static VideoMetadata loadAssetInfo(const QString& path);
    // The record from the probe alone, with the stream lists.
    static VideoMetadata videoMetadata(const QString& path, const FFProbeResult& probe);
    static MediaResult<VideoMetadata> loadVideoMetadata(const QString& path, std::stop_token stop = {});

    // Workspace copy and content fingerprint.
    static MediaResult<bool> isSameFile(const QString& source, const QString& destination);
    using ProgressCallback = std::function<void(double)>;
    // Streams the file through "<destination>.part" and renames it on success. Refused up front when
    // the disk lacks the room; fails when the source changes size while it is copied.
    static MediaResult<QString> copyIntoWorkspace(const QString& source, const QString& destination,
                                                  const ProgressCallback& onProgress, std::stop_token stop = {});
    static MediaResult<QString> contentFingerprint(const QString& path, qint64 size);
    static qint64 fileSize(const QString& path);
    // The first 12 digits of the fingerprint: names files of one content apart from another's.
    static MediaResult<QString> contentKey(const QString& path);
    static QString partialCopyPath(const QString& destination);

    // Audio samples for speech recognition: 16 kHz mono float samples of one audio stream, or of its
    // first maxSeconds only (a language detection reads no more). The WAV file is written in a private
    // folder of its own in the data folder, so it never takes the name of a video kept there.
    static QString audioFileName(const QString& videoPath, int streamIndex);
    // Removes the extraction folders a killed run left in the data folder; gives how many went.
    static int removeAbandonedExtractions(const QString& dataFolder);
    // Whether a file is what a killed run leaves, whole or in part, of a workspace copy
    // ("<video>.part") or of an audio extraction of earlier versions ("<video>-<stream>.wav"). A video
    // may have such a name too.
    static bool isUnfinishedFileName(const QString& fileName);
    static MediaResult<std::vector<float>> extractAudioSamples(const QString& videoPath, int streamIndex,
                                                               bool filterNonSpeech, std::stop_token stop = {},
                                                               std::optional<double> maxSeconds = std::nullopt);
    static MediaResult<std::vector<float>> loadSamples(const QString& path);
};

} // namespace norvelin
