#include "media/Playability.h"

#include <QStringList>

#include <mutex>

namespace norvelin {

namespace {
std::mutex predicateMutex;
PlayabilityPredicate& storedPredicate() {
    static PlayabilityPredicate predicate;
    return predicate;
}
// Cover art is a video stream too; the first real picture stream decides. Where the probe does not say
// which it is, a JPEG or PNG stream is taken for cover art.
const FFProbeStream* firstPicture(const FFProbeResult& probe) {
    for (const FFProbeStream& s : probe.streams) {
        if (s.codecType != QLatin1String("video") || s.attachedPicture == true) continue;
        if (!s.attachedPicture && (s.codecName == QStringLiteral("mjpeg") || s.codecName == QStringLiteral("png")))
            continue;
        return &s;
    }
    return nullptr;
}

// GStreamer's MP4 demuxer skips a picture track shorter than a fifth of the file, and a single picture in
// Matroska never shows: the sound runs on over a black picture.
bool pictureLostBeforeTheSound(const FFProbeResult& probe, const FFProbeStream& video, bool mp4) {
    const auto end = probe.soundAndPictureEnd();
    if (!video.endSeconds || !end || *end - *video.endSeconds < 1) return false;
    return Playability::isStill(video) || (mp4 && *video.endSeconds < 0.2 * *end);
}

} // namespace

bool Playability::isStill(const FFProbeStream& video) { return video.endSeconds && *video.endSeconds < 0.2; }

bool Playability::isAudioOnly(const FFProbeResult& probe) { return firstPicture(probe) == nullptr; }

bool Playability::isPlayable(const FFProbeResult& probe) {
    PlayabilityPredicate predicate;
    {
        std::lock_guard lock(predicateMutex);
        predicate = storedPredicate();
    }
    return predicate ? predicate(probe) : defaultPredicate(probe);
}

void Playability::setPredicate(PlayabilityPredicate predicate) {
    std::lock_guard lock(predicateMutex);
    storedPredicate() = std::move(predicate);
}

bool Playability::defaultPredicate(const FFProbeResult& probe) {
    static const QStringList containers{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4a"),
                                        QStringLiteral("3gp"), QStringLiteral("matroska"), QStringLiteral("webm")};
    static const QStringList videoCodecs{QStringLiteral("h264"), QStringLiteral("hevc"), QStringLiteral("vp8"),
                                         QStringLiteral("vp9"),  QStringLiteral("av1"),  QStringLiteral("mpeg4")};
    const QStringList formats = probe.format.formatName.value_or(QString()).split(QLatin1Char(','));
    const bool containerOK = std::any_of(formats.begin(), formats.end(),
                                         [](const QString& f) { return containers.contains(f.trimmed()); });
    if (!containerOK) return false;
    // Written to a pipe, as browsers record: without a length there are no cues either, and the player
    // guesses the length short and cannot seek to a picture.
    const bool matroska = formats.contains(QStringLiteral("matroska")) || formats.contains(QStringLiteral("webm"));
    if (matroska && !probe.format.duration) return false;
    const FFProbeStream* video = firstPicture(probe);
    if (!video) return true;
    if (!videoCodecs.contains(video->codecName.value_or(QString()))) return false;
    if (pictureLostBeforeTheSound(probe, *video, !matroska)) return false;
    return !video->pixelFormat.value_or(QString()).contains(QStringLiteral("422"));
}

} // namespace norvelin
