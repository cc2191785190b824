// norvelin-bench overlay: the cost of drawing one caption (two lines, outline and shadow) over a 1080p
// frame, against libass's ass_render_frame (plus blending its images) for the same event and look.
#include "BenchRegistry.h"

#include "features/preview/CaptionRenderer.h"
#include "formats/BurnInScript.h"
#include "model/SubtitleGroup.h"

#include <QFile>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <functional>

#ifdef NORVELIN_HAVE_LIBASS
extern "C" {
#include <ass/ass.h>
}
#endif

namespace norvelin::bench {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Mean milliseconds per call over `count` calls, best of three rounds.
double meanMs(int count, const std::function<void(int)>& work) {
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) work(round * count + i);
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / count);
    }
    return best;
}

void figure(const char* name, double value, const char* unit) { std::printf("%s: %.3f %s\n", name, value, unit); }

CaptionAppearance benchLook() {
    CaptionAppearance look = CaptionAppearance::defaultAppearance();
    look.fontFamily = QStringLiteral("DejaVu Sans");
    look.textColor = CaptionColor::fromHex(QStringLiteral("#FFFFFF"));
    look.backgroundColor = CaptionColor::none();
    look.outline = CaptionOutline{CaptionColor::fromHex(QStringLiteral("#000000")), 2};
    look.shadow = CaptionShadow{CaptionColor::fromHex(QStringLiteral("#000000AA")), 3, 2, 3};
    return look;
}

QString lineText(int n) {
    return QStringLiteral("Uma legenda de exemplo em duas linhas\\Ncom contorno e sombra, número %1").arg(n);
}

#ifdef NORVELIN_HAVE_LIBASS
void blend(QImage& frame, const ASS_Image* img) {
    for (; img; img = img->next) {
        const int opacity = 255 - int(img->color & 0xff);
        const quint32 r = img->color >> 24, g = (img->color >> 16) & 0xff, b = (img->color >> 8) & 0xff;
        for (int y = 0; y < img->h; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(frame.scanLine(img->dst_y + y)) + img->dst_x;
            const unsigned char* src = img->bitmap + y * img->stride;
            for (int x = 0; x < img->w; ++x) {
                const quint32 a = src[x] * quint32(opacity) / 255;
                if (!a) continue;
                const QRgb d = row[x];
                row[x] = qRgb(int((r * a + quint32(qRed(d)) * (255 - a)) / 255), int((g * a + quint32(qGreen(d)) * (255 - a)) / 255),
                              int((b * a + quint32(qBlue(d)) * (255 - a)) / 255));
            }
        }
    }
}
#endif

int runOverlay(const QStringList&) {
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(40, 60, 90));
    const CaptionAppearance look = benchLook();
    const QRectF picture(0, 0, kWidth, kHeight);
    const double wrap = CaptionRenderer::labelWrapWidth(look, picture);

    const auto drawOne = [&](const CaptionImage& image) {
        QPainter painter(&frame);
        const QRectF box = CaptionRenderer::captionBox(look, picture, image.labelSize().height());
        image.draw(painter, CaptionRenderer::labelRectIn(box, image.labelSize(), look.alignment).topLeft());
    };
    // A new caption every call: laid out, drawn with outline and shadow, then put on the frame.
    const double fresh = meanMs(200, [&](int n) {
        drawOne(CaptionRenderer::render(captionDisplayText(lineText(n)), look, kHeight, wrap));
    });
    CaptionAppearance plain = look;
    plain.outline.reset();
    plain.shadow.reset();
    const double textOnly = meanMs(200, [&](int n) {
        drawOne(CaptionRenderer::render(captionDisplayText(lineText(n)), plain, kHeight, wrap));
    });
    CaptionRenderer renderer;
    const QString same = captionDisplayText(lineText(0));
    const double cached = meanMs(500, [&](int) { drawOne(renderer.cachedRender(same, look, kHeight, wrap)); });
    {
        const CaptionImage probe = CaptionRenderer::render(captionDisplayText(lineText(1)), look, kHeight, wrap);
        std::printf("overlay caption image: %d x %d pixels\n", probe.image.width(), probe.image.height());
    }
    figure("overlay caption new (render + draw, 1080p)", fresh, "ms");
    figure("overlay caption cached (same event, next frame)", cached, "ms");
    figure("overlay caption new without outline and shadow", textOnly, "ms");

#ifdef NORVELIN_HAVE_LIBASS
    QFile fontFile(QString::fromLatin1(kFontFile));
    if (!fontFile.open(QIODevice::ReadOnly)) {
        std::printf("libass: skipped (no %s)\n", kFontFile);
        return 0;
    }
    QByteArray fontData = fontFile.readAll();
    // One event per frame time: each has its own text, as each of ours did.
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.defaultStyle = look;
    constexpr int kEvents = 700;
    for (int i = 0; i < kEvents; ++i)
        group.document.events.push_back(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(qint64(i) * 1000),
                                                      Duration::fromMilliseconds(qint64(i) * 1000 + 900), std::nullopt,
                                                      std::nullopt, SubtitleText::plain(lineText(i))));
    QByteArray script = makeBurnInScript(group, kWidth, kHeight).toUtf8();
    ASS_Library* library = ass_library_init();
    ass_set_message_cb(library, [](int, const char*, va_list, void*) {}, nullptr);
    ass_add_font(library, "DejaVu Sans", fontData.data(), int(fontData.size()));
    ASS_Renderer* assRenderer = ass_renderer_init(library);
    ass_set_frame_size(assRenderer, kWidth, kHeight);
    ass_set_storage_size(assRenderer, kWidth, kHeight);
    ass_set_fonts(assRenderer, nullptr, "DejaVu Sans", ASS_FONTPROVIDER_NONE, nullptr, 0);
    ASS_Track* track = ass_read_memory(library, script.data(), size_t(script.size()), nullptr);
    int changed = 0;
    const double assFresh = meanMs(200, [&](int n) {
        blend(frame, ass_render_frame(assRenderer, track, qint64(n % kEvents) * 1000 + 100, &changed));
    });
    const double assCached = meanMs(500, [&](int n) {
        // The same event, a frame later each time.
        blend(frame, ass_render_frame(assRenderer, track, 100 + (n % 20) * 40, &changed));
    });
    figure("libass caption new (ass_render_frame + blend, 1080p)", assFresh, "ms");
    figure("libass caption same event next frame", assCached, "ms");
    figure("overlay new / libass new", fresh / assFresh, "x");
    ass_free_track(track);
    ass_renderer_done(assRenderer);
    ass_library_done(library);
#endif
    return 0;
}

const Register reg("overlay", runOverlay);

} // namespace
} // namespace norvelin::bench
