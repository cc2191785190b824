// norvelin-bench picture-conversion [picture size] [shown size]: the player's conversion of one picture
// from Y'CbCr to RGB at the size the preview shows it, beside libswscale called straight on the same
// picture to the same size with the same flags, colours and threads (so the ratio is what our side adds
// around libswscale, not a thread count), in the layouts the decoders hand over most (8-bit I420, NV12,
// 10-bit P010). Each figure comes as wall time and as the processor time of all threads per picture.
// Without sizes: 1080p and 4K, each shown at 960x540. Each size pair ends in "picture conversion
// <picture> to <shown>, ours / swscale, both on <n> threads: <r> x" and the same in processor time,
// for I420, the decoders' usual layout.
#include "BenchRegistry.h"

#include "playback/module/PictureScaler.h"
#include "playback/module/YuvPicture.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <QRegularExpression>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvelin::bench {
namespace {

struct Cost {
    double wallMs = 1e300;
    double processorMs = 1e300; // every thread of this process, libswscale's slice threads included
};

double processorMsNow() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Per conversion over 20, each the best of three rounds; none when one fails.
std::optional<Cost> costOf(const std::function<bool()>& convert) {
    Cost best;
    if (!convert()) return std::nullopt; // the first one sets up
    for (int round = 0; round < 3; ++round) {
        const double processor0 = processorMsNow();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            if (!convert()) return std::nullopt;
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best.wallMs = std::min(best.wallMs, wall / 20);
        best.processorMs = std::min(best.processorMs, (processorMsNow() - processor0) / 20);
    }
    return best;
}

QString threadsText(int threads) {
    return threads == 1 ? QStringLiteral("1 thread") : QStringLiteral("%1 threads").arg(threads);
}

QSize sizeOf(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// A frame over memory the caller owns, which libswscale only references.
Frame frameOver(const uchar* first, size_t bytes, QSize size, AVPixelFormat format) {
    Frame frame(av_frame_alloc());
    if (!frame) return {};
    frame->buf[0] = av_buffer_create(const_cast<uchar*>(first), std::max<size_t>(bytes, 1), [](void*, uint8_t*) {},
                                     nullptr, AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0]) return {};
    frame->width = size.width();
    frame->height = size.height();
    frame->format = format;
    return frame;
}

// libswscale called straight, set up as PictureScaler sets itself up (its flags, colours and threads),
// into one buffer kept for every picture. sws_scale_frame, as sws_scale runs on one thread only.
std::optional<Cost> swscaleCost(const playback::YuvPicture& picture, AVPixelFormat format, QSize shown, int threads) {
    SwsContext* context = sws_alloc_context();
    if (!context) return std::nullopt;
    const bool set = av_opt_set_int(context, "srcw", picture.size.width(), 0) >= 0 &&
                     av_opt_set_int(context, "srch", picture.size.height(), 0) >= 0 &&
                     av_opt_set_int(context, "src_format", format, 0) >= 0 &&
                     av_opt_set_int(context, "dstw", shown.width(), 0) >= 0 &&
                     av_opt_set_int(context, "dsth", shown.height(), 0) >= 0 &&
                     av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0) >= 0 &&
                     av_opt_set_int(context, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0) >= 0 &&
                     av_opt_set_int(context, "threads", threads, 0) >= 0;
    if (!set || sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return std::nullopt;
    }
    sws_setColorspaceDetails(context, sws_getCoefficients(SWS_CS_ITU709), 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    std::vector<uchar> rgb(size_t(shown.width()) * shown.height() * 4);
    const Frame source = frameOver(picture.planes[0], size_t(picture.strides[0]) * picture.size.height(), picture.size, format);
    const Frame target = frameOver(rgb.data(), rgb.size(), shown, AV_PIX_FMT_BGRA);
    std::optional<Cost> cost;
    if (source && target) {
        for (int plane = 0; plane < 3; ++plane) {
            source->data[plane] = const_cast<uchar*>(picture.planes[size_t(plane)]);
            source->linesize[plane] = picture.strides[size_t(plane)];
        }
        target->data[0] = rgb.data();
        target->linesize[0] = shown.width() * 4;
        cost = costOf([&] { return sws_scale_frame(context, target.get(), source.get()) >= 0; });
    }
    sws_freeContext(context);
    return cost;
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
    // The threads the player's conversion takes for this picture; libswscale's side gets as many.
    const int threads = playback::PictureScaler::threadsFor(size);
    double i420Ratio = 0, i420ProcessorRatio = 0;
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
        const std::optional<Cost> ours = costOf([&] { return !scaler.convert(picture, shown).isNull(); });
        const std::optional<Cost> theirs = swscaleCost(picture, l.format, shown, threads);
        const std::optional<Cost> full = costOf([&] { return !playback::toImage(picture).isNull(); });
        if (!ours || !theirs || !full) return false;
        const QString name = QStringLiteral("picture conversion %1 %2").arg(sizes, QLatin1String(l.name));
        const auto print = [&](const QString& what, const Cost& cost) {
            std::printf("%s %s: %.2f ms\n", qPrintable(name), qPrintable(what), cost.wallMs);
            std::printf("%s %s, processor time: %.2f ms\n", qPrintable(name), qPrintable(what), cost.processorMs);
        };
        print(QStringLiteral("to %1, ours on %2").arg(shownText, threadsText(threads)), *ours);
        print(QStringLiteral("to %1, swscale on %2, same flags").arg(shownText, threadsText(threads)), *theirs);
        print(QStringLiteral("at full size, without scaling, on 1 thread"), *full);
        std::fflush(stdout);
        if (l.layout == YuvLayout::Planar420) {
            i420Ratio = ours->wallMs / theirs->wallMs;
            i420ProcessorRatio = ours->processorMs / theirs->processorMs;
        }
    }
    const QString pair = QStringLiteral("picture conversion %1 to %2, ours / swscale").arg(sizes, shownText);
    const QString both = QStringLiteral("both on %1").arg(threadsText(threads));
    std::printf("%s, %s: %.2f x\n", qPrintable(pair), qPrintable(both), i420Ratio);
    std::printf("%s, processor time, %s: %.2f x\n", qPrintable(pair), qPrintable(both), i420ProcessorRatio);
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
