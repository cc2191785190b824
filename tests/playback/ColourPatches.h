#pragma once
// Pictures of four colour patches side by side, and ffmpeg's reading of them as the reference: the
// colours a picture shows are checked at the patches' centres, away from the edges that chroma
// subsampling blurs.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QSize>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace norvelin::test {

// The background the colours were first seen wrong on, saturated red and blue (where the matrices differ
// most) and a green.
inline const char* const kPatchColours[] = {"0x34506C", "0xFF0000", "0x0000FF", "0x20C040"};
constexpr int kPatchCount = 4;

// A lavfi source drawing the patches over a picture of the size, for `-f lavfi -i`.
inline QString patchesSource(QSize size, double seconds = 0.2) {
    QStringList graph;
    QString inputs;
    for (int i = 0; i < kPatchCount; ++i) {
        graph << QStringLiteral("color=c=%1:s=%2x%3:r=10:d=%4[p%5]")
                     .arg(QLatin1String(kPatchColours[i]))
                     .arg(size.width() / kPatchCount)
                     .arg(size.height())
                     .arg(seconds)
                     .arg(i);
        inputs += QStringLiteral("[p%1]").arg(i);
    }
    return graph.join(QLatin1Char(';')) + QLatin1Char(';') + inputs + QStringLiteral("hstack=inputs=%1").arg(kPatchCount);
}

inline QPoint patchCentre(QSize size, int patch) {
    return {(2 * patch + 1) * size.width() / (2 * kPatchCount), size.height() / 2};
}

// The first picture of `input` (ffmpeg input options and file) as ffmpeg converts it to RGB with the
// given matrix ("bt601", "bt709", "bt2020") and range ("tv", "pc"); null when ffmpeg fails.
inline QImage ffmpegReading(const QStringList& input, QSize size, const QString& matrix, const QString& range) {
    const QString output = QDir(sandboxRoot()).filePath(QStringLiteral("reference.rgb"));
    QString error;
    const QString filter =
        QStringLiteral("scale=in_color_matrix=%1:in_range=%2:flags=accurate_rnd+full_chroma_int,format=rgb24").arg(matrix, range);
    const bool made = runFfmpeg(input + QStringList{"-frames:v", "1", "-vf", filter, "-f", "rawvideo", output}, &error);
    const QByteArray rgb = readAll(output);
    if (!made || rgb.size() != qsizetype(size.width()) * size.height() * 3) {
        ADD_FAILURE() << "ffmpeg's reference: " << error.toStdString();
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), size.width(), size.height(), size.width() * 3,
                  QImage::Format_RGB888)
        .copy();
}

// The patches at `size` encoded with x264 into `video` after ffmpeg's `encode` options (separated by
// spaces), and ffmpeg's reading of its first picture in the matrix and range given; null when either fails.
inline QImage encodePatches(const QString& video, QSize size, const char* encode, const QString& matrix, const QString& range) {
    QString error;
    if (!runFfmpeg(QStringList{"-f", "lavfi", "-i", patchesSource(size)} + QString::fromLatin1(encode).split(QLatin1Char(' ')) +
                       QStringList{"-c:v", "libx264", "-preset", "ultrafast", video},
                   &error)) {
        ADD_FAILURE() << "ffmpeg cannot make the test video: " << error.toStdString();
        return {};
    }
    return ffmpegReading({"-i", video}, size, matrix, range);
}

inline std::string rgbText(QRgb c) {
    return "(" + std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)) + ")";
}

// Each patch's centre in `shown` is within `tolerance` of the reference on every channel.
inline void expectPatchesMatch(const QImage& shown, const QImage& reference, int tolerance) {
    ASSERT_EQ(shown.size(), reference.size());
    for (int patch = 0; patch < kPatchCount; ++patch) {
        const QPoint at = patchCentre(shown.size(), patch);
        const QRgb a = shown.pixel(at), b = reference.pixel(at);
        const int off = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        EXPECT_LE(off, tolerance) << "patch " << kPatchColours[patch] << ": shown " << rgbText(a) << ", ffmpeg "
                                  << rgbText(b);
    }
}

} // namespace norvelin::test
