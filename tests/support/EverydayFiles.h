#pragma once
// Files of shapes people have, made at test time: a recording written to a pipe as browsers write one, and
// a video of a single picture over a longer sound.
#include "support/TestEnvironment.h"

#include <QString>
#include <QStringList>

#include <cmath>

namespace norvelin::test {

// Ten pictures a second, each a flat grey that tells its number: luma 16 + 5 * n.
constexpr int kNumberedRate = 10;
inline QString numberedPictures(double seconds) {
    return QStringLiteral("color=c=black:s=320x240:r=%1:d=%2,format=yuv420p,geq=lum='16+5*N':cb=128:cr=128")
        .arg(kNumberedRate)
        .arg(seconds);
}
// The number of the picture whose full-range grey is `grey`.
inline int pictureNumber(int grey) { return int(std::lround((grey * 219.0 / 255.0) / 5.0)); }

// The numbered pictures with a sound, encoded by `videoCodec` ("libvpx", "libvpx-vp9") with Opus into WebM
// written to a pipe, as a browser's recorder writes it: no length, no cues, no stream's duration. With
// `piped` false the same is written to a file.
inline bool makeRecording(const QString& to, const QString& videoCodec, double seconds, bool piped, QString* error) {
    const QStringList arguments{"-f", "lavfi", "-i", numberedPictures(seconds), "-f", "lavfi", "-i",
                                QStringLiteral("sine=d=%1").arg(seconds), "-c:v", videoCodec, "-deadline", "realtime",
                                "-b:v", "1M", "-c:a", "libopus", "-f", "webm"};
    return piped ? runFfmpegToPipe(arguments, to, error) : runFfmpeg(arguments + QStringList{to}, error);
}

// A single red picture (a 25th of a second) and `soundSeconds` of sound; `videoCodec` "libx264" (tuned for
// a still picture, as in MP4 or MKV) or "png" (MKV).
inline bool makeSinglePicture(const QString& to, const QString& videoCodec, double soundSeconds, QString* error) {
    QStringList video{"-c:v", videoCodec};
    if (videoCodec == QLatin1String("libx264")) video << "-tune" << "stillimage" << "-pix_fmt" << "yuv420p";
    return runFfmpeg(QStringList{"-f", "lavfi", "-i", "color=c=red:s=640x360:r=25:d=0.04", "-f", "lavfi", "-i",
                                 QStringLiteral("sine=d=%1").arg(soundSeconds)} +
                         video + QStringList{"-c:a", "aac", to},
                     error);
}

} // namespace norvelin::test
