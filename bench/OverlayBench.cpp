// norvelin-bench overlay: the cost of drawing one caption (two lines, outline and shadow) over a 1080p
// frame, against libass for the same event and look: a new caption against ass_render_frame alone, and
// the same caption a frame later against libass's answer for that frame (nothing changed) plus drawing
// the caption image composited from its bitmaps once, as a player keeps it.
#include "BenchRegistry.h"

#include "caption/CaptionRenderer.h"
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
// libass's bitmaps for one frame composited into one premultiplied image, and where it goes.
struct Composited {
    QImage image;
    QPoint at;
};

Composited composite(const ASS_Image* first) {
    QRect bounds;
    for (const ASS_Image* img = first; img; img = img->next) bounds |= QRect(img->dst_x, img->dst_y, img->w, img->h);
    Composited out{QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied), bounds.topLeft()};
    out.image.fill(Qt::transparent);
    QPainter painter(&out.image);
    for (const ASS_Image* img = first; img; img = img->next) {
        if (img->w <= 0 || img->h <= 0) continue;
        const QImage mask(img->bitmap, img->w, img->h, img->stride, QImage::Format_Alpha8);
        QImage layer(img->w, img->h, QImage::Format_ARGB32_Premultiplied);
        layer.fill(QColor(int(img->color >> 24), int((img->color >> 16) & 0xff), int((img->color >> 8) & 0xff),
                          255 - int(img->color & 0xff)));
        layer.setAlphaChannel(mask);
        painter.drawImage(QPoint(img->dst_x, img->dst_y) - bounds.topLeft(), layer);
    }
    return out;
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
    figure("overlay caption new without outline and shadow", textOnly, "ms");
    const auto oursAlone = [&] {
        figure("overlay caption new (render + draw, 1080p)", fresh, "ms");
        figure("overlay caption cached (same event, next frame)", cached, "ms");
    };

#ifdef NORVELIN_HAVE_LIBASS
    QFile fontFile(QString::fromLatin1(kFontFile));
    if (!fontFile.open(QIODevice::ReadOnly)) {
        oursAlone();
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
    // A new caption: libass lays out and rasterises it; its bitmaps are not yet on any frame.
    const double assFresh = meanMs(200, [&](int n) {
        ass_render_frame(assRenderer, track, qint64(n % kEvents) * 1000 + 100, &changed);
    });
    // The same caption a frame later: libass answers that nothing changed, and the image composited
    // when it was new is drawn again.
    const Composited shown = composite(ass_render_frame(assRenderer, track, 100, &changed));
    int unchanged = 0;
    const double assCached = meanMs(500, [&](int n) {
        ass_render_frame(assRenderer, track, 140 + (n % 19) * 40, &changed);
        unchanged += changed == 0 ? 1 : 0;
        QPainter painter(&frame);
        painter.drawImage(shown.at, shown.image);
    });
    figure("overlay caption new (render + draw, 1080p)", fresh, "ms");
    figure("libass caption new (ass_render_frame alone, 1080p)", assFresh, "ms");
    figure("overlay new / libass ass_render_frame alone", fresh / assFresh, "x");
    figure("overlay caption cached (same event, next frame)", cached, "ms");
    figure("libass same event next frame (ass_render_frame + drawing its composited image)", assCached, "ms");
    figure("overlay cached / libass same event next frame", cached / assCached, "x");
    std::printf("libass frames with nothing changed: %d of %d\n", unchanged, 3 * 500);
    ass_free_track(track);
    ass_renderer_done(assRenderer);
    ass_library_done(library);
#else
    oursAlone();
#endif
    return 0;
}

const Register reg("overlay", runOverlay);

} // namespace
} // namespace norvelin::bench
