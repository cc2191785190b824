// norvelin-bench picture-conversion: the player's own Y'CbCr to RGB conversion of one 1080p picture, in
// the layouts the decoders hand over most (8-bit I420, NV12, 10-bit P010), as the playback module runs it
// on its conversion thread for every frame.
#include "BenchRegistry.h"

#include "playback/module/YuvPicture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace norvelin::bench {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Mean milliseconds per conversion over 20, best of three rounds.
double meanMs(const playback::YuvPicture& picture) {
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            if (playback::toImage(picture).isNull()) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 20);
    }
    return best;
}

int pictureConversionBench(const QStringList&) {
    using playback::YuvLayout;
    // A gradient, so no branch learns one value.
    std::vector<uchar> luma(size_t(kWidth) * kHeight * 2), chroma(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = uchar(16 + i % 220);
    for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = uchar(16 + (i / 7) % 225);
    struct Layout {
        const char* name;
        YuvLayout layout;
        int bytesPerSample;
    };
    for (const Layout& l : {Layout{"I420", YuvLayout::Planar420, 1}, Layout{"NV12", YuvLayout::SemiPlanar420, 1},
                            Layout{"P010", YuvLayout::SemiPlanar420Wide, 2}}) {
        playback::YuvPicture picture;
        picture.layout = l.layout;
        picture.size = QSize(kWidth, kHeight);
        picture.matrix = playback::YuvMatrix::BT709;
        const bool planar = l.layout == YuvLayout::Planar420;
        const int chromaStride = planar ? kWidth / 2 : kWidth * l.bytesPerSample;
        picture.planes = {luma.data(), chroma.data(), planar ? chroma.data() + chroma.size() / 2 : nullptr};
        picture.strides = {kWidth * l.bytesPerSample, chromaStride, planar ? chromaStride : 0};
        const double ms = meanMs(picture);
        if (ms < 0) return 1;
        std::printf("picture conversion 1080p %s: %.2f ms\n", l.name, ms);
    }
    return 0;
}

const Register registration("picture-conversion", pictureConversionBench);

} // namespace
} // namespace norvelin::bench
