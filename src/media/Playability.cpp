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
// Cover art is a video stream too; the first real picture stream decides.
const FFProbeStream* firstPicture(const FFProbeResult& probe) {
    for (const FFProbeStream& s : probe.streams)
        if (s.codecType == QLatin1String("video") && s.codecName != QStringLiteral("mjpeg") &&
            s.codecName != QStringLiteral("png"))
            return &s;
    return nullptr;
}

} // namespace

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
    const FFProbeStream* video = firstPicture(probe);
    if (!video) return true;
    if (!videoCodecs.contains(video->codecName.value_or(QString()))) return false;
    return !video->pixelFormat.value_or(QString()).contains(QStringLiteral("422"));
}

} // namespace norvelin
