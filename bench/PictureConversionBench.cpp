// norvelin-bench picture-conversion [picture size] [shown size]: the player's conversion of one picture
// from Y'CbCr to RGB at the size the preview shows it, beside libswscale's plain conversion (bilinear,
// one thread, its default rounding) of the same picture to the same size in the same run, in the layouts
// the decoders hand over most (8-bit I420, NV12, 10-bit P010). Without sizes: 1080p and 4K, each shown
// at 960x540. Each size pair ends in "picture conversion <picture> to <shown>, ours / swscale: <r> x",
// for I420, the decoders' usual layout.
#include "BenchRegistry.h"

#include "playback/module/PictureScaler.h"
#include "playback/module/YuvPicture.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace norvelin::bench {
namespace {

// Mean milliseconds per conversion over 20, best of three rounds; negative when one fails.
double meanMs(const std::function<bool()>& convert) {
    double best = 1e300;
    if (!convert()) return -1; // the first one sets up
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            if (!convert()) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 20);
    }
    return best;
}

QSize sizeOf(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// libswscale's conversion as a program that only wants the picture would call it.
double swscaleMs(const playback::YuvPicture& picture, AVPixelFormat format, QSize shown) {
    SwsContext* context = sws_getContext(picture.size.width(), picture.size.height(), format, shown.width(), shown.height(),
                                         AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context) return -1;
    std::vector<uchar> rgb(size_t(shown.width()) * shown.height() * 4);
    uint8_t* const target[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int targetStrides[4] = {shown.width() * 4, 0, 0, 0};
    const double ms = meanMs([&] {
        return sws_scale(context, picture.planes.data(), picture.strides.data(), 0, picture.size.height(), target,
                         targetStrides) == shown.height();
    });
    sws_freeContext(context);
    return ms;
}

bool measure(QSize size, QSize shown) {
    using playback::YuvLayout;
    const int width = size.width(), height = size.height();
    // A gradient, so no branch learns one value.
    std::vector<uchar> luma(size_t(width) * height * 2), chroma(size_t(width) * height);
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = uchar(16 + i % 220);
    for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = uchar(16 + (i / 7) % 225);
    struct Layout {
        const char* name;
        YuvLayout layout;
        AVPixelFormat format;
        int bytesPerSample;
    };
    const QString sizes = QStringLiteral("%1x%2").arg(width).arg(height);
    const QString shownText = QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height());
    double i420Ratio = 0;
    for (const Layout& l : {Layout{"I420", YuvLayout::Planar420, AV_PIX_FMT_YUV420P, 1},
                            Layout{"NV12", YuvLayout::SemiPlanar420, AV_PIX_FMT_NV12, 1},
                            Layout{"P010", YuvLayout::SemiPlanar420Wide, AV_PIX_FMT_P010LE, 2}}) {
        playback::YuvPicture picture;
        picture.layout = l.layout;
        picture.size = size;
        picture.matrix = playback::YuvMatrix::BT709;
        const bool planar = l.layout == YuvLayout::Planar420;
        const int chromaStride = planar ? width / 2 : width * l.bytesPerSample;
        picture.planes = {luma.data(), chroma.data(), planar ? chroma.data() + chroma.size() / 2 : nullptr};
        picture.strides = {width * l.bytesPerSample, chromaStride, planar ? chromaStride : 0};
        playback::PictureScaler scaler;
        const double ours = meanMs([&] { return !scaler.convert(picture, shown).isNull(); });
        const double theirs = swscaleMs(picture, l.format, shown);
        const double full = meanMs([&] { return !playback::toImage(picture).isNull(); });
        if (ours < 0 || theirs < 0 || full < 0) return false;
        std::printf("picture conversion %s %s to %s, ours: %.2f ms\n", qPrintable(sizes), l.name, qPrintable(shownText), ours);
        std::printf("picture conversion %s %s to %s, swscale: %.2f ms\n", qPrintable(sizes), l.name, qPrintable(shownText), theirs);
        std::printf("picture conversion %s %s at full size, without scaling: %.2f ms\n", qPrintable(sizes), l.name, full);
        std::fflush(stdout);
        if (l.layout == YuvLayout::Planar420) i420Ratio = ours / theirs;
    }
    std::printf("picture conversion %s to %s, ours / swscale: %.2f x\n", qPrintable(sizes), qPrintable(shownText), i420Ratio);
    std::fflush(stdout);
    return true;
}

int pictureConversionBench(const QStringList& arguments) {
    if (!arguments.isEmpty()) return measure(sizeOf(arguments[0]), sizeOf(arguments[1])) ? 0 : 1;
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)})
        if (!measure(size, QSize(960, 540))) return 1;
    return 0;
}

const Register registration("picture-conversion", pictureConversionBench,
                            {QStringLiteral("[<picture size> <shown size>, as 3840x2160 960x540]"),
                             [](const QStringList& arguments) {
                                 return arguments.isEmpty() || (arguments.size() == 2 && !sizeOf(arguments[0]).isEmpty() &&
                                                                !sizeOf(arguments[1]).isEmpty());
                             }});

} // namespace
} // namespace norvelin::bench
