#pragma once
#include "media/MediaError.h"

#include <QString>

#include <functional>
#include <stop_token>
#include <vector>

namespace norvelin {

// The import pipeline, the workspace copy, the audio samples and the video record builders.
// Operations that touch files or child processes block the calling thread: call them off the
// GUI thread (the import job does).
class VideoProcessService {
public:
    static constexpr qint64 copyChunk = 1 << 20;
    static constexpr qint64 fingerprintWindow = 1 << 20;

    // The workspace is the application data folder.
    static MediaResult<QString> workspaceDirectory();
    static QString baseName(const QString& source); // last component without its extension; a UUID when empty

    // Workspace copy and content fingerprint.
    static MediaResult<bool> isSameFile(const QString& source, const QString& destination);
    using ProgressCallback = std::function<void(double)>;
    // Streams the file through "<destination>.part" and renames it on success.
    static MediaResult<QString> copyIntoWorkspace(const QString& source, const QString& destination,
                                                  const ProgressCallback& onProgress, std::stop_token stop = {});
    static MediaResult<QString> contentFingerprint(const QString& path, qint64 size);
    static qint64 fileSize(const QString& path);
    // The first 12 digits of the fingerprint: names files of one content apart from another's.
    static MediaResult<QString> contentKey(const QString& path);
    static QString partialCopyPath(const QString& destination);

    // Audio samples for speech recognition: 16 kHz mono float samples of one audio stream.
    static QString audioFileName(const QString& videoPath, int streamIndex);
    static MediaResult<std::vector<float>> extractAudioSamples(const QString& videoPath, int streamIndex,
                                                               bool filterNonSpeech, std::stop_token stop = {});
    static MediaResult<std::vector<float>> loadSamples(const QString& path);
};

} // namespace norvelin
