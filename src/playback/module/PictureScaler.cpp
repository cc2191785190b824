#include "playback/module/PictureScaler.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>

namespace norvelin::playback {

namespace {

std::optional<AVPixelFormat> pixelFormat(YuvLayout layout) {
    switch (layout) {
    case YuvLayout::Planar420: return AV_PIX_FMT_YUV420P;
    case YuvLayout::Planar420Wide: return AV_PIX_FMT_YUV420P10LE;
    case YuvLayout::Planar422: return AV_PIX_FMT_YUV422P;
    case YuvLayout::SemiPlanar420: return AV_PIX_FMT_NV12;
    case YuvLayout::SemiPlanar420CrCb: return AV_PIX_FMT_NV21;
    // P016 read as P010 loses only bits below what 8-bit RGB shows.
    case YuvLayout::SemiPlanar420Wide: return AV_PIX_FMT_P010LE;
    case YuvLayout::PackedUyvy: return AV_PIX_FMT_UYVY422;
    case YuvLayout::PackedYuyv: return AV_PIX_FMT_YUYV422;
    case YuvLayout::PackedAyuv: return std::nullopt; // no 8-bit AYUV in this libswscale
    }
    return std::nullopt;
}

int colourSpace(YuvMatrix matrix) {
    switch (matrix) {
    case YuvMatrix::BT601: return SWS_CS_ITU601;
    case YuvMatrix::BT709: return SWS_CS_ITU709;
    case YuvMatrix::BT2020: return SWS_CS_BT2020;
    }
    return SWS_CS_DEFAULT;
}

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// A frame over memory the caller owns: libswscale takes a reference to its buffer instead of copying it.
Frame frameOver(uchar* first, qsizetype bytes, int width, int height, AVPixelFormat format) {
    Frame frame(av_frame_alloc());
    if (!frame) return {};
    frame->buf[0] = av_buffer_create(first, size_t(std::max<qsizetype>(bytes, 1)), [](void*, uint8_t*) {}, nullptr,
                                     AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0]) return {};
    frame->width = width;
    frame->height = height;
    frame->format = format;
    return frame;
}

} // namespace

PictureScaler::~PictureScaler() { sws_freeContext(m_context); }

int PictureScaler::threadsFor(QSize picture) {
    const qint64 pixels = qint64(picture.width()) * picture.height();
    return int(std::clamp<qint64>(pixels / (1280 * 720), 1, std::min(4, std::max(1, QThread::idealThreadCount()))));
}

bool PictureScaler::prepare(const Setting& setting) {
    if (m_context && setting == m_setting) return true;
    sws_freeContext(std::exchange(m_context, nullptr));
    SwsContext* context = sws_alloc_context();
    if (!context) return false;
    // Accurate rounding: flat colours as ffmpeg gives them, to within a level. Full chroma interpolation
    // is left out: it only sharpens colour edges, which a picture scaled down to the preview does not show,
    // and took two thirds of the time of a 1080p picture.
    const bool set = av_opt_set_int(context, "srcw", setting.size.width(), 0) >= 0 &&
                     av_opt_set_int(context, "srch", setting.size.height(), 0) >= 0 &&
                     av_opt_set_int(context, "src_format", setting.format, 0) >= 0 &&
                     av_opt_set_int(context, "dstw", setting.shown.width(), 0) >= 0 &&
                     av_opt_set_int(context, "dsth", setting.shown.height(), 0) >= 0 &&
                     av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0) >= 0 &&
                     av_opt_set_int(context, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0) >= 0 &&
                     av_opt_set_int(context, "threads", threadsFor(setting.size), 0) >= 0;
    if (!set || sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return false;
    }
    // After the start, which sets them anew; every slice thread's context takes them too.
    sws_setColorspaceDetails(context, sws_getCoefficients(colourSpace(setting.matrix)), setting.fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    m_context = context;
    m_setting = setting;
    return true;
}

QImage PictureScaler::convert(const YuvPicture& picture, QSize shown) {
    const std::optional<AVPixelFormat> format = pixelFormat(picture.layout);
    if (!format || picture.size.isEmpty()) return {};
    for (int plane = 0; plane < yuv_detail::planeCount(picture.layout); ++plane)
        if (!picture.planes[size_t(plane)]) return {};
    if (shown.isEmpty()) shown = picture.size;
    if (!prepare({*format, picture.size, shown, picture.matrix, picture.fullRange})) return {};

    // The source is only read: libswscale's frame holds its planes without writing them.
    auto* first = const_cast<uchar*>(picture.planes[0]);
    const Frame source = frameOver(first, qsizetype(picture.strides[0]) * picture.size.height(), picture.size.width(),
                                   picture.size.height(), *format);
    QImage image(shown, QImage::Format_RGB32); // bytes B, G, R, A: libswscale's BGRA, opaque
    if (!source || image.isNull()) return {};
    for (int plane = 0; plane < 3; ++plane) {
        source->data[plane] = const_cast<uchar*>(picture.planes[size_t(plane)]);
        source->linesize[plane] = picture.strides[size_t(plane)];
    }
    const Frame target = frameOver(image.bits(), image.sizeInBytes(), shown.width(), shown.height(), AV_PIX_FMT_BGRA);
    if (!target) return {};
    target->data[0] = image.bits();
    target->linesize[0] = int(image.bytesPerLine());
    if (sws_scale_frame(m_context, target.get(), source.get()) < 0) return {};
    return image;
}

} // namespace norvelin::playback
