#include "features/preview/CaptionEffects.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvelin {

namespace {

// The effects work on the image's coverage as one plane of floats (0 to 1), so every pass touches one
// value per pixel instead of four channels, and the colour is added once at the end.
struct Plane {
    int w = 0, h = 0;
    std::vector<float> v;
    float* row(int y) { return v.data() + size_t(y) * size_t(w); }
    const float* row(int y) const { return v.data() + size_t(y) * size_t(w); }
};

// Scratch planes live as long as the thread, so drawing a caption allocates nothing after the first one.
struct Scratch {
    Plane before, after, shadowed, silhouette, rows;
    std::vector<float> line, sums;
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

void resize(Plane& p, int w, int h) {
    p.w = w;
    p.h = h;
    p.v.resize(size_t(w) * size_t(h));
}

// The loops below are written so the compiler turns them into vector code (no aliasing, no branches).
void coverageOf(const QImage& image, Plane& p) {
    resize(p, image.width(), image.height());
    for (int y = 0; y < p.h; ++y) {
        const QRgb* __restrict in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        float* __restrict out = p.row(y);
#pragma omp simd
        for (int x = 0; x < p.w; ++x) out[x] = float(in[x] >> 24) * (1.f / 255.f);
    }
}

// Draws, under the image, colour c1 wherever the coverage grew from `base` to `first` and colour c2 where it
// grew from `first` to `second`: for copies of one colour drawn under each other this is exactly what the
// passes one by one would give.
void addUnder(QImage& image, const Plane& base, const Plane& first, const QColor& c1, const Plane& second,
              const QColor& c2) {
    const int r1 = c1.red(), g1 = c1.green(), b1 = c1.blue(), r2 = c2.red(), g2 = c2.green(), b2 = c2.blue();
    const int width = image.width(), height = image.height();
    // x / 255 rounded, exact for the products below (at most 255 * 255 + 128).
    const auto div255 = [](int v) { return (v + (v >> 8)) >> 8; };
    const auto step = [](float grown) {
        const int s = int(grown * 255.f + 0.5f);
        return s > 0 ? s : 0;
    };
    for (int y = 0; y < height; ++y) {
        quint32* __restrict px = reinterpret_cast<quint32*>(image.scanLine(y));
        const float* __restrict a0 = base.row(y);
        const float* __restrict a1 = first.row(y);
        const float* __restrict a2 = second.row(y);
        // Integer arithmetic, free of branches, so the loop becomes vector code.
#pragma omp simd
        for (int x = 0; x < width; ++x) {
            const int s1 = step(a1[x] - a0[x]), s2 = step(a2[x] - a1[x]);
            const int p = int(px[x] & 0xffffff), a = int(px[x] >> 24);
            const int na = a + s1 + s2;
            const int nr = ((p >> 16) & 0xff) + div255(r1 * s1 + 128) + div255(r2 * s2 + 128);
            const int ng = ((p >> 8) & 0xff) + div255(g1 * s1 + 128) + div255(g2 * s2 + 128);
            const int nb = (p & 0xff) + div255(b1 * s1 + 128) + div255(b2 * s2 + 128);
            px[x] = (quint32(na < 255 ? na : 255) << 24) | (quint32(nr < 255 ? nr : 255) << 16) |
                    (quint32(ng < 255 ? ng : 255) << 8) | quint32(nb < 255 ? nb : 255);
        }
    }
}

// Draws `from`, times alpha and moved by (dx, dy) pixels, under `to` (coverage composed "over").
// `from` may be `to` itself: every pixel reads an unmoved value.
void underlayShifted(Plane& to, const Plane& from, int dx, int dy, float alpha) {
    const int w = to.w, h = to.h;
    const int x0 = std::max(0, dx), x1 = std::min(w, w + dx), y0 = std::max(0, dy), y1 = std::min(h, h + dy);
    if (x0 >= x1 || y0 >= y1) return;
    std::vector<float>& line = scratch().line;
    line.resize(size_t(w));
    for (int j = 0; j < y1 - y0; ++j) {
        // Walking against a vertical shift, the source row is never one already written.
        const int y = dy > 0 ? y1 - 1 - j : y0 + j;
        // Only a row shifted onto itself needs a copy of its unmoved values.
        const bool sameRow = &from == &to && dy == 0;
        if (sameRow) std::copy(from.row(y), from.row(y) + w, line.begin());
        float* __restrict out = to.row(y);
        const float* __restrict src = (sameRow ? line.data() : from.row(y - dy)) - dx;
#pragma omp simd
        for (int x = x0; x < x1; ++x) out[x] += src[x] * alpha * (1.f - out[x]);
    }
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
std::vector<float> tripleBoxKernel(int r) {
    std::vector<float> kernel{1.f};
    const float scale = 1.f / float(2 * r + 1);
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<float> next(kernel.size() + size_t(2 * r), 0.f);
        for (size_t i = 0; i < kernel.size(); ++i)
            for (int k = 0; k <= 2 * r; ++k) next[i + size_t(k)] += kernel[i] * scale;
        kernel = std::move(next);
    }
    return kernel;
}

// One pass of the kernel along rows, then one along columns; every inner loop is vector code.
void convolve(Plane& p, const std::vector<float>& kernel) {
    const int half = int(kernel.size() / 2), w = p.w, h = p.h;
    Scratch& s = scratch();
    s.line.assign(size_t(w + 2 * half), 0.f);
    for (int y = 0; y < h; ++y) {
        float* __restrict row = p.row(y);
        float* __restrict line = s.line.data();
        std::copy(row, row + w, line + half);
        std::fill(row, row + w, 0.f);
        for (size_t j = 0; j < kernel.size(); ++j) {
            const float k = kernel[j];
            const float* __restrict src = line + j;
#pragma omp simd
            for (int x = 0; x < w; ++x) row[x] += k * src[x];
        }
    }
    s.rows = p;
    for (int y = 0; y < h; ++y) {
        float* __restrict out = p.row(y);
        std::fill(out, out + w, 0.f);
        for (size_t j = 0; j < kernel.size(); ++j) {
            const int from = y + int(j) - half;
            if (from < 0 || from >= h) continue;
            const float k = kernel[j];
            const float* __restrict src = s.rows.row(from);
#pragma omp simd
            for (int x = 0; x < w; ++x) out[x] += k * src[x];
        }
    }
}

// Three box blurs approximate a Gaussian of the given standard deviation (in pixels); small ones (the
// usual shadows) as one kernel, large ones as running sums.
void gaussianBlur(Plane& p, double sigma) {
    if (sigma < 0.5) return;
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    if (r <= 2) {
        convolve(p, tripleBoxKernel(r));
        return;
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(p, r);
        boxBlurColumns(p, r);
    }
}

} // namespace

void drawCaptionEffects(QImage& image, const QColor& outlineColor, double outlineWidth,
                        const std::optional<QColor>& shadowColor, double shadowRadius, QPointF shadowOffset) {
    const double dpr = image.devicePixelRatio();
    const int w = int(std::lround(outlineWidth * dpr));
    const bool outline = outlineColor.alpha() > 0 && w > 0;
    const bool shadow = shadowColor && shadowColor->alpha() > 0;
    if (!outline && !shadow) return;
    Scratch& s = scratch();
    coverageOf(image, s.before);
    s.after = s.before;
    if (outline) {
        const float alpha = float(outlineColor.alphaF());
        for (const auto& [dx, dy] : {std::pair{w, 0}, std::pair{-w, 0}, std::pair{0, w}, std::pair{0, -w}})
            underlayShifted(s.after, s.after, dx, dy, alpha);
    }
    s.shadowed = s.after;
    if (shadow) {
        s.silhouette = s.after;
        const float alpha = float(shadowColor->alphaF());
        float* v = s.silhouette.v.data();
        const size_t n = s.silhouette.v.size();
#pragma omp simd
        for (size_t i = 0; i < n; ++i) v[i] *= alpha;
        // A shadow's radius reads as twice the deviation of its blur.
        gaussianBlur(s.silhouette, shadowRadius * 0.5 * dpr);
        const int dx = int(std::lround(shadowOffset.x() * dpr)), dy = int(std::lround(shadowOffset.y() * dpr));
        underlayShifted(s.shadowed, s.silhouette, dx, dy, 1.f);
    }
    addUnder(image, s.before, s.after, outlineColor, s.shadowed, shadowColor.value_or(QColor(Qt::transparent)));
}

} // namespace norvelin
