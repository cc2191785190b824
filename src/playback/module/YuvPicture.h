#pragma once
// A decoded picture in one of the Y'CbCr layouts the player hands over, made RGB with the matrix and
// range the video is stored with. Qt 6.4 converts such frames on the processor with the BT.601 matrix
// whatever they say, so HD video showed SD colours. Header-only and free of the media framework: the
// playback module converts its frames with it, and tests compile it on its own.
#include <QImage>
#include <QSize>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace norvelin::playback {

enum class YuvMatrix { BT601, BT709, BT2020 };

// The matrix players take for a picture that does not say, as mpv reads it: BT.709 from 1280 pixels
// across or above 576 lines (HD, and crops of it such as 1280x544), else BT.601.
inline YuvMatrix untaggedMatrix(QSize size) {
    return size.width() >= 1280 || size.height() > 576 ? YuvMatrix::BT709 : YuvMatrix::BT601;
}

// How the samples lie in memory. Planes are given as Y, Cb, Cr (a layout that stores Cr first, as YV12
// does, is given with its planes swapped); chroma is shared by pixel pairs across and, for 4:2:0, by
// line pairs down.
enum class YuvLayout {
    Planar420,        // three 8-bit planes (I420, YV12)
    Planar420Wide,    // three planes of 16-bit little-endian samples with 10 significant low bits
    Planar422,        // three 8-bit planes, chroma full height
    SemiPlanar420,    // a Y plane, then Cb and Cr interleaved (NV12)
    SemiPlanar420CrCb,// a Y plane, then Cr and Cb interleaved (NV21)
    SemiPlanar420Wide,// as NV12 with 16-bit little-endian samples, significant bits high (P010, P016)
    PackedAyuv,       // one plane of A, Y, Cb, Cr bytes per pixel (alpha ignored: decoded video is opaque)
    PackedUyvy,       // one plane of Cb, Y, Cr, Y per pixel pair
    PackedYuyv,       // one plane of Y, Cb, Y, Cr per pixel pair
};

struct YuvPicture {
    YuvLayout layout = YuvLayout::Planar420;
    QSize size;
    std::array<const uchar*, 3> planes{};
    std::array<int, 3> strides{}; // bytes from one line to the next
    YuvMatrix matrix = YuvMatrix::BT601;
    bool fullRange = false; // samples span 0-255 instead of 16-235 (chroma 16-240)
};

namespace yuv_detail {

// Samples are widened to 8.8 fixed point (an 8-bit value times 256), so 10- and 16-bit pictures keep
// their precision; coefficients are 4.12, so a product is the 8-bit result times 2^20 and fits 32 bits.
constexpr int kSampleShift = 8;
constexpr int kCoefficientShift = 12;
constexpr int kResultShift = kSampleShift + kCoefficientShift;

struct Coefficients {
    int32_t luma, lumaOffset, crToR, cbToG, crToG, cbToB;
};

inline Coefficients coefficients(YuvMatrix matrix, bool fullRange) {
    double kr = 0.299, kb = 0.114;
    if (matrix == YuvMatrix::BT709) kr = 0.2126, kb = 0.0722;
    if (matrix == YuvMatrix::BT2020) kr = 0.2627, kb = 0.0593;
    const double kg = 1 - kr - kb;
    const double luma = fullRange ? 1 : 255.0 / 219, chroma = fullRange ? 1 : 255.0 / 224;
    const auto fixed = [](double value) { return int32_t(std::lround(value * (1 << kCoefficientShift))); };
    return {fixed(luma),
            fullRange ? 0 : 16 << kSampleShift,
            fixed(chroma * 2 * (1 - kr)),
            fixed(chroma * 2 * kb * (1 - kb) / kg),
            fixed(chroma * 2 * kr * (1 - kr) / kg),
            fixed(chroma * 2 * (1 - kb))};
}

inline uint32_t clamped(int32_t value) {
    return uint32_t(std::clamp((value + (1 << (kResultShift - 1))) >> kResultShift, 0, 255));
}

inline int32_t wide(const uchar* at) { return int32_t(at[0] | at[1] << 8); }

struct Chroma {
    int32_t cb, cr; // 8.8
};

// What a pixel's chroma adds to its red, green and blue.
struct ChromaTerms {
    int32_t r, g, b;
};

inline ChromaTerms chromaTerms(const Coefficients& c, Chroma chroma) {
    constexpr int32_t kChromaZero = 128 << kSampleShift;
    const int32_t cb = chroma.cb - kChromaZero, cr = chroma.cr - kChromaZero;
    return {c.crToR * cr, -c.cbToG * cb - c.crToG * cr, c.cbToB * cb};
}

inline uint32_t rgb(const Coefficients& c, int32_t luma, ChromaTerms t) {
    const int32_t y = c.luma * (luma - c.lumaOffset);
    return 0xff000000u | clamped(y + t.r) << 16 | clamped(y + t.g) << 8 | clamped(y + t.b);
}

// luma(x) and chroma(i) give the 8.8 samples of pixel x and of the i-th chroma sample of the line; one
// loop per layout keeps the choice of layout out of the pixel loop. In 4:2:x layouts pixels go in pairs
// that share their chroma terms.
template <typename Luma, typename ChromaAt>
void convertPairs(uint32_t* out, int width, const Coefficients& c, Luma luma, ChromaAt chroma) {
    for (int x = 0; x + 1 < width; x += 2) {
        const ChromaTerms t = chromaTerms(c, chroma(x / 2));
        out[x] = rgb(c, luma(x), t);
        out[x + 1] = rgb(c, luma(x + 1), t);
    }
    if (width % 2) out[width - 1] = rgb(c, luma(width - 1), chromaTerms(c, chroma(width / 2)));
}

template <typename Luma, typename ChromaAt>
void convertSingles(uint32_t* out, int width, const Coefficients& c, Luma luma, ChromaAt chroma) {
    for (int x = 0; x < width; ++x) out[x] = rgb(c, luma(x), chromaTerms(c, chroma(x)));
}

inline void convertLine(const YuvPicture& p, int row, const Coefficients& c, uint32_t* out) {
    constexpr int k = kSampleShift;
    const int width = p.size.width();
    const int chromaRow = p.layout == YuvLayout::Planar422 ? row : row / 2;
    const uchar* y = p.planes[0] + qsizetype(row) * p.strides[0];
    const uchar* cb = p.planes[1] ? p.planes[1] + qsizetype(chromaRow) * p.strides[1] : nullptr;
    const uchar* cr = p.planes[2] ? p.planes[2] + qsizetype(chromaRow) * p.strides[2] : nullptr;
    switch (p.layout) {
    case YuvLayout::Planar420:
    case YuvLayout::Planar422:
        convertPairs(out, width, c, [=](int x) { return y[x] << k; }, [=](int i) { return Chroma{cb[i] << k, cr[i] << k}; });
        break;
    case YuvLayout::Planar420Wide: // 10 bits up to 8.8
        convertPairs(out, width, c, [=](int x) { return wide(y + 2 * x) << 6; },
                     [=](int i) { return Chroma{wide(cb + 2 * i) << 6, wide(cr + 2 * i) << 6}; });
        break;
    case YuvLayout::SemiPlanar420:
        convertPairs(out, width, c, [=](int x) { return y[x] << k; }, [=](int i) { return Chroma{cb[2 * i] << k, cb[2 * i + 1] << k}; });
        break;
    case YuvLayout::SemiPlanar420CrCb:
        convertPairs(out, width, c, [=](int x) { return y[x] << k; }, [=](int i) { return Chroma{cb[2 * i + 1] << k, cb[2 * i] << k}; });
        break;
    case YuvLayout::SemiPlanar420Wide: // already 8.8
        convertPairs(out, width, c, [=](int x) { return wide(y + 2 * x); },
                     [=](int i) { return Chroma{wide(cb + 4 * i), wide(cb + 4 * i + 2)}; });
        break;
    case YuvLayout::PackedAyuv:
        convertSingles(out, width, c, [=](int x) { return y[4 * x + 1] << k; },
                       [=](int i) { return Chroma{y[4 * i + 2] << k, y[4 * i + 3] << k}; });
        break;
    case YuvLayout::PackedUyvy:
        convertPairs(out, width, c, [=](int x) { return y[2 * x + 1] << k; },
                     [=](int i) { return Chroma{y[4 * i] << k, y[4 * i + 2] << k}; });
        break;
    case YuvLayout::PackedYuyv:
        convertPairs(out, width, c, [=](int x) { return y[2 * x] << k; },
                     [=](int i) { return Chroma{y[4 * i + 1] << k, y[4 * i + 3] << k}; });
        break;
    }
}

// The planes a layout reads from: the caller's picture must give each of them.
inline int planeCount(YuvLayout layout) {
    switch (layout) {
    case YuvLayout::Planar420:
    case YuvLayout::Planar420Wide:
    case YuvLayout::Planar422: return 3;
    case YuvLayout::SemiPlanar420:
    case YuvLayout::SemiPlanar420CrCb:
    case YuvLayout::SemiPlanar420Wide: return 2;
    case YuvLayout::PackedAyuv:
    case YuvLayout::PackedUyvy:
    case YuvLayout::PackedYuyv: return 1;
    }
    return 3;
}

} // namespace yuv_detail

// The picture as RGB32; null when a plane it needs is missing.
inline QImage toImage(const YuvPicture& picture) {
    using namespace yuv_detail;
    const int width = picture.size.width(), height = picture.size.height();
    if (width <= 0 || height <= 0) return {};
    for (int plane = 0; plane < planeCount(picture.layout); ++plane)
        if (!picture.planes[size_t(plane)]) return {};
    QImage image(picture.size, QImage::Format_RGB32);
    if (image.isNull()) return {};
    const Coefficients c = coefficients(picture.matrix, picture.fullRange);
    for (int row = 0; row < height; ++row) convertLine(picture, row, c, reinterpret_cast<uint32_t*>(image.scanLine(row)));
    return image;
}

} // namespace norvelin::playback
