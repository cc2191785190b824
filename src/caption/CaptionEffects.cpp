#include "caption/CaptionEffects.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace norvelin {

namespace {

// The hot loops also get AVX2 and AVX copies, picked by what the processor has; the build itself stays
// for any x86-64. Besides the wider vectors, VEX-coded loops never pay for switching from 256-bit code
// that left the upper register halves dirty, which made the plain SSE copy several times slower on
// processors with AVX. Helpers they call are forced inline so they are compiled for the same copy.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define NORVELIN_VECTOR_CLONES __attribute__((target_clones("avx2", "avx", "default")))
#else
#define NORVELIN_VECTOR_CLONES
#endif
#define NORVELIN_INLINE [[gnu::always_inline]] inline

// The effects work on the image's coverage as planes of floats (0 to 1), so every pass touches one value
// per pixel instead of four channels, and the colour is added once at the end. A plane holds the rows
// [top, bottom) of the current image; every other row is empty (all zeros), is never written and is read
// through `rowOr`. Only the rows that the ink and the effects' reach cover are ever worked on.
struct Plane {
    int w = 0, h = 0, top = 0, bottom = 0;
    std::vector<float> v;
    float* row(int y) { return v.data() + size_t(y) * size_t(w); }
    const float* row(int y) const { return v.data() + size_t(y) * size_t(w); }
};

// Scratch planes and lines live as long as the thread, so drawing a caption allocates nothing after the
// first one of its size.
struct Scratch {
    Plane doubled, after, blurred, rows;
    std::vector<float> zeros, line, sums, coverage, moved, shadowed;
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

void prepare(Plane& p, int w, int h, int top, int bottom) {
    p.w = w;
    p.h = h;
    p.top = top;
    p.bottom = std::max(top, bottom);
    if (p.v.size() < size_t(w) * size_t(h)) p.v.resize(size_t(w) * size_t(h));
}

// A line of at least n floats (its old values stay).
float* line(std::vector<float>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

const float* rowOr(const Plane& p, int y, const float* zeros) {
    return y >= p.top && y < p.bottom ? p.row(y) : zeros;
}

NORVELIN_INLINE void coverageOf(const QRgb* __restrict in, float* __restrict out, int w) {
#pragma omp simd
    for (int x = 0; x < w; ++x) out[x] = float(in[x] >> 24) * (1.f / 255.f);
}

// The rows [top, bottom) that hold any ink; empty when none does.
NORVELIN_VECTOR_CLONES
std::pair<int, int> inkRows(const QImage& image) {
    int top = image.height(), bottom = 0;
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* __restrict in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        quint32 any = 0;
#pragma omp simd reduction(| : any)
        for (int x = 0; x < w; ++x) any |= in[x];
        if (any >> 24) {
            top = std::min(top, y);
            bottom = y + 1;
        }
    }
    return {top, bottom};
}

// The coverage itself, for a drawing without outline.
NORVELIN_VECTOR_CLONES
void coverageRows(const QImage& image, Plane& out) {
    for (int y = out.top; y < out.bottom; ++y)
        coverageOf(reinterpret_cast<const QRgb*>(image.constScanLine(y)), out.row(y), out.w);
}

// The outline is the drawing under itself four times, moved by (d, 0), (-d, 0), (0, d) and (0, -d), each
// copy under all before it; each pass composes `out += moved * alpha * (1 - out)`, where nothing outside
// the image moves in. These are the two horizontal passes, one row at a time.
NORVELIN_VECTOR_CLONES
void outlineAlongRows(const QImage& image, Plane& out, int d, float alpha, float* __restrict a0, float* __restrict a1) {
    const int w = out.w, split = std::min(d, w);
    for (int y = out.top; y < out.bottom; ++y) {
        coverageOf(reinterpret_cast<const QRgb*>(image.constScanLine(y)), a0, w);
        std::copy(a0, a0 + split, a1);
#pragma omp simd
        for (int x = split; x < w; ++x) a1[x] = a0[x] + a0[x - d] * alpha * (1.f - a0[x]);
        float* __restrict a2 = out.row(y);
#pragma omp simd
        for (int x = 0; x < w - split; ++x) a2[x] = a1[x] + a1[x + d] * alpha * (1.f - a1[x]);
        std::copy(a1 + (w - split), a1 + w, a2 + (w - split));
    }
}

// The two vertical passes: row y after them needs the horizontal result at y - d, y and y + d (the pass
// downwards is worked out at y and at y + d, the one upwards uses both; at the last d rows nothing
// comes up from below the image).
NORVELIN_VECTOR_CLONES
void outlineAlongColumns(const Plane& in, Plane& out, int d, float alpha, const float* zeros) {
    const int w = out.w;
    for (int y = out.top; y < out.bottom; ++y) {
        const float* __restrict above = rowOr(in, y - d, zeros);
        const float* __restrict here = rowOr(in, y, zeros);
        const float* __restrict below = rowOr(in, y + d, zeros);
        float* __restrict a4 = out.row(y);
        if (y + d < out.h) {
#pragma omp simd
            for (int x = 0; x < w; ++x) {
                const float a3 = here[x] + above[x] * alpha * (1.f - here[x]);
                const float a3below = below[x] + here[x] * alpha * (1.f - below[x]);
                a4[x] = a3 + a3below * alpha * (1.f - a3);
            }
        } else {
#pragma omp simd
            for (int x = 0; x < w; ++x) a4[x] = here[x] + above[x] * alpha * (1.f - here[x]);
        }
    }
}

// Small blurs are three box blurs of radius r as one kernel of 6r + 1 taps, each output summed in a
// register (taps in order, so every value is the one tap-by-tap passes would give).
template <int Taps>
NORVELIN_INLINE void convolveLine(const float* __restrict in, float* __restrict out, int w, const float* __restrict k) {
#pragma omp simd
    for (int x = 0; x < w; ++x) {
        float sum = k[0] * in[x];
#pragma GCC unroll 13
        for (int j = 1; j < Taps; ++j) sum += k[j] * in[x + j];
        out[x] = sum;
    }
}

template <int Taps>
NORVELIN_INLINE void convolveAcross(const float* const* rows, float* __restrict out, int w, const float* __restrict k) {
    std::array<const float*, Taps> r;
    std::copy(rows, rows + Taps, r.begin());
#pragma omp simd
    for (int x = 0; x < w; ++x) {
        float sum = k[0] * r[0][x];
#pragma GCC unroll 13
        for (int j = 1; j < Taps; ++j) sum += k[j] * r[j][x];
        out[x] = sum;
    }
}

// The silhouette (the coverage with its outline, times the shadow's alpha) blurred along rows:
// `padded` has room for the kernel's reach on both sides of a row, and those ends stay zero.
NORVELIN_VECTOR_CLONES
void silhouetteAlongRows(const Plane& after, Plane& out, float alpha, const float* kernel, int taps, float* padded) {
    const int w = out.w, half = taps / 2;
    std::fill(padded, padded + half, 0.f);
    std::fill(padded + half + w, padded + 2 * half + w, 0.f);
    float* __restrict mid = padded + half;
    for (int y = out.top; y < out.bottom; ++y) {
        const float* __restrict a = after.row(y);
#pragma omp simd
        for (int x = 0; x < w; ++x) mid[x] = a[x] * alpha;
        if (taps == 7) convolveLine<7>(padded, out.row(y), w, kernel);
        else convolveLine<13>(padded, out.row(y), w, kernel);
    }
}

// The silhouette of a shadow that is not blurred, or that the running sums below blur as a whole.
NORVELIN_VECTOR_CLONES
void silhouette(const Plane& after, Plane& out, float alpha, const float* zeros) {
    for (int y = out.top; y < out.bottom; ++y) {
        const float* __restrict a = rowOr(after, y, zeros);
        float* __restrict s = out.row(y);
#pragma omp simd
        for (int x = 0; x < out.w; ++x) s[x] = a[x] * alpha;
    }
}

NORVELIN_VECTOR_CLONES
void blurAcross(const float* const* rows, float* out, int w, const float* kernel, int taps) {
    if (taps == 7) convolveAcross<7>(rows, out, w, kernel);
    else convolveAcross<13>(rows, out, w, kernel);
}

// Box blurs of radius r: small radii (the usual shadows) sum the window directly, larger ones keep a
// running sum.
constexpr int kDirectBlurRadius = 4;

void boxBlurRows(Plane& p, int r) {
    std::vector<float>& padded = scratch().line;
    padded.assign(size_t(p.w + 2 * r), 0.f);
    const float scale = 1.f / float(2 * r + 1);
    for (int y = 0; y < p.h; ++y) {
        float* __restrict row = p.row(y);
        float* __restrict line = padded.data();
        std::copy(row, row + p.w, line + r);
        if (r <= kDirectBlurRadius) {
#pragma omp simd
            for (int x = 0; x < p.w; ++x) row[x] = line[x];
            for (int k = 1; k <= 2 * r; ++k) {
#pragma omp simd
                for (int x = 0; x < p.w; ++x) row[x] += line[x + k];
            }
#pragma omp simd
            for (int x = 0; x < p.w; ++x) row[x] *= scale;
            continue;
        }
        float sum = 0;
        for (int i = 0; i < 2 * r + 1; ++i) sum += line[i];
        for (int x = 0; x < p.w; ++x) {
            row[x] = sum * scale;
            if (x + 1 < p.w) sum += line[x + 2 * r + 1] - line[x];
        }
    }
}

void boxBlurColumns(Plane& p, int r) {
    Plane& source = scratch().rows;
    source = p;
    std::vector<float>& sums = scratch().sums;
    sums.assign(size_t(p.w), 0.f);
    float* __restrict sum = sums.data();
    const float scale = 1.f / float(2 * r + 1);
    const int w = p.w;
    const auto addRow = [&](int y, float sign) {
        if (y < 0 || y >= p.h) return;
        const float* __restrict row = source.row(y);
#pragma omp simd
        for (int x = 0; x < w; ++x) sum[x] += sign * row[x];
    };
    for (int y = 0; y <= r; ++y) addRow(y, 1.f);
    for (int y = 0; y < p.h; ++y) {
        float* __restrict out = p.row(y);
#pragma omp simd
        for (int x = 0; x < w; ++x) out[x] = std::max(0.f, sum[x] * scale);
        addRow(y + r + 1, 1.f);
        addRow(y - r, -1.f);
    }
}

// The weights of three box blurs of radius r applied in turn: one kernel of 6r + 1 taps.
constexpr int kMaxKernelRadius = 2;
std::array<float, 6 * kMaxKernelRadius + 1> tripleBoxKernel(int r) {
    std::array<float, 6 * kMaxKernelRadius + 1> kernel{}, next{};
    kernel[0] = 1.f;
    const float scale = 1.f / float(2 * r + 1);
    for (int pass = 0; pass < 3; ++pass) {
        next.fill(0.f);
        for (int i = 0; i <= 2 * r * pass; ++i)
            for (int k = 0; k <= 2 * r; ++k) next[size_t(i + k)] += kernel[size_t(i)] * scale;
        kernel = next;
    }
    return kernel;
}

// Draws, under the pixels, colour c1 wherever the coverage grew from the image's own to `first` and
// colour c2 where it grew from `first` to `second`: for copies of one colour drawn under each other this
// is exactly what the passes one by one would give.
NORVELIN_VECTOR_CLONES
void addUnder(QRgb* __restrict px, const float* __restrict first, const float* __restrict second, int width,
              QRgb c1, QRgb c2) {
    const int r1 = qRed(c1), g1 = qGreen(c1), b1 = qBlue(c1), r2 = qRed(c2), g2 = qGreen(c2), b2 = qBlue(c2);
    // x / 255 rounded, exact for the products below (at most 255 * 255 + 128).
    const auto div255 = [](int v) { return (v + (v >> 8)) >> 8; };
    const auto step = [](float grown) {
        const int s = int(grown * 255.f + 0.5f);
        return s > 0 ? s : 0;
    };
    // Integer arithmetic, free of branches, so the loop becomes vector code.
#pragma omp simd
    for (int x = 0; x < width; ++x) {
        const float a0 = float(px[x] >> 24) * (1.f / 255.f);
        const int s1 = step(first[x] - a0), s2 = step(second[x] - first[x]);
        const int p = int(px[x] & 0xffffff), a = int(px[x] >> 24);
        const int na = a + s1 + s2;
        const int nr = ((p >> 16) & 0xff) + div255(r1 * s1 + 128) + div255(r2 * s2 + 128);
        const int ng = ((p >> 8) & 0xff) + div255(g1 * s1 + 128) + div255(g2 * s2 + 128);
        const int nb = (p & 0xff) + div255(b1 * s1 + 128) + div255(b2 * s2 + 128);
        px[x] = (quint32(na < 255 ? na : 255) << 24) | (quint32(nr < 255 ? nr : 255) << 16) |
                (quint32(ng < 255 ? ng : 255) << 8) | quint32(nb < 255 ? nb : 255);
    }
}

// The shadow row moved by dx under the outlined row: `out += shadow * (1 - out)` on [x0, x1), where the
// moved shadow lies within the image, the outlined row elsewhere.
NORVELIN_VECTOR_CLONES
void underlayRow(const float* __restrict after, const float* __restrict shadow, int dx, float* __restrict out, int w,
                 int x0, int x1) {
    std::copy(after, after + x0, out);
#pragma omp simd
    for (int x = x0; x < x1; ++x) out[x] = after[x] + shadow[x - dx] * (1.f - after[x]);
    std::copy(after + x1, after + w, out + x1);
}

} // namespace

void drawCaptionEffects(QImage& image, const QColor& outlineColor, double outlineWidth,
                        const std::optional<QColor>& shadowColor, double shadowRadius, QPointF shadowOffset) {
    const double dpr = image.devicePixelRatio();
    const int d = int(std::lround(outlineWidth * dpr));
    const bool outline = outlineColor.alpha() > 0 && d > 0;
    const bool shadow = shadowColor && shadowColor->alpha() > 0;
    if (!outline && !shadow) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const auto [inkTop, inkBottom] = inkRows(image);
    if (inkTop >= inkBottom) return;
    const int w = image.width(), h = image.height();
    Scratch& s = scratch();
    const float* zeros = line(s.zeros, size_t(w) + 64);

    // The coverage with its outline, in `after`.
    if (outline) {
        const float alpha = float(outlineColor.alphaF());
        prepare(s.doubled, w, h, inkTop, inkBottom);
        outlineAlongRows(image, s.doubled, d, alpha, line(s.coverage, size_t(w)), line(s.line, size_t(w)));
        prepare(s.after, w, h, std::max(0, inkTop - d), std::min(h, inkBottom + d));
        outlineAlongColumns(s.doubled, s.after, d, alpha, zeros);
    } else {
        prepare(s.after, w, h, inkTop, inkBottom);
        coverageRows(image, s.after);
    }

    // The shadow: the silhouette blurred, in `blurred` (along rows only for small blurs: the columns are
    // summed row by row below), and the rows [shadowTop, shadowBottom) it reaches once moved.
    int dx = 0, dy = 0, taps = 1, shadowTop = 0, shadowBottom = 0;
    std::array<float, 6 * kMaxKernelRadius + 1> kernel{};
    if (shadow) {
        const float alpha = float(shadowColor->alphaF());
        // A shadow's radius reads as twice the deviation of its blur.
        const double sigma = shadowRadius * 0.5 * dpr;
        // Three box blurs approximate a Gaussian of that deviation.
        const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
        if (sigma < 0.5) {
            prepare(s.blurred, w, h, s.after.top, s.after.bottom);
            silhouette(s.after, s.blurred, alpha, zeros);
        } else if (r <= kMaxKernelRadius) {
            kernel = tripleBoxKernel(r);
            taps = 6 * r + 1;
            prepare(s.blurred, w, h, s.after.top, s.after.bottom);
            silhouetteAlongRows(s.after, s.blurred, alpha, kernel.data(), taps, line(s.line, size_t(w + taps)));
        } else {
            // Large blurs keep running sums over the whole image.
            prepare(s.blurred, w, h, 0, h);
            silhouette(s.after, s.blurred, alpha, zeros);
            for (int pass = 0; pass < 3; ++pass) {
                boxBlurRows(s.blurred, r);
                boxBlurColumns(s.blurred, r);
            }
        }
        const int half = taps / 2;
        dx = int(std::lround(shadowOffset.x() * dpr));
        dy = int(std::lround(shadowOffset.y() * dpr));
        // Rows of the blurred shadow that may hold anything, once moved, within the image.
        const int top = std::max(0, s.blurred.top - half), bottom = std::min(h, s.blurred.bottom + half);
        shadowTop = std::max(0, top + dy);
        shadowBottom = std::min(h, bottom + dy);
        if (std::max(0, dx) >= std::min(w, w + dx)) shadowBottom = shadowTop; // moved off the image sideways
    }

    int firstRow = s.after.top, lastRow = s.after.bottom;
    if (shadowTop < shadowBottom) {
        firstRow = std::min(firstRow, shadowTop);
        lastRow = std::max(lastRow, shadowBottom);
    }
    const int x0 = std::max(0, dx), x1 = std::min(w, w + dx);
    float* shadowed = line(s.shadowed, size_t(w));
    float* moved = line(s.moved, size_t(w));
    std::array<const float*, 6 * kMaxKernelRadius + 1> rows{};
    const QRgb c1 = outline ? outlineColor.rgb() : 0, c2 = shadow ? shadowColor->rgb() : 0;
    for (int y = firstRow; y < lastRow; ++y) {
        const float* after = rowOr(s.after, y, zeros);
        const float* second = after;
        const int from = y - dy;
        if (y >= shadowTop && y < shadowBottom) {
            const float* blurred = nullptr;
            if (taps == 1) {
                blurred = rowOr(s.blurred, from, zeros);
            } else {
                for (int j = 0; j < taps; ++j) {
                    const int source = from + j - taps / 2;
                    rows[size_t(j)] = source >= 0 && source < h ? rowOr(s.blurred, source, zeros) : zeros;
                }
                blurAcross(rows.data(), moved, w, kernel.data(), taps);
                blurred = moved;
            }
            underlayRow(after, blurred, dx, shadowed, w, x0, x1);
            second = shadowed;
        }
        addUnder(reinterpret_cast<QRgb*>(image.scanLine(y)), after, second, w, c1, c2);
    }
}

} // namespace norvelin
