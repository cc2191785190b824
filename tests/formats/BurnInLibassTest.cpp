// Renders the styled script with libass, the renderer of most players that show ASS streams,
// and checks that what the user typed is what the viewer sees.
#ifdef NORVELIN_HAVE_LIBASS
#include "formats/BurnInScript.h"

#include <gtest/gtest.h>

#include <QFile>

extern "C" {
#include <ass/ass.h>
}

using namespace norvelin;

namespace {

const char* kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct InkExtent {
    int left = 0;
    int right = 0;
    int lines = 0;
    bool any = false;
};

// Horizontal ink extent of the first frame, in a monospaced font without shadow or outline.
class LibassRenderer {
public:
    LibassRenderer() {
        m_library = ass_library_init();
        ass_set_message_cb(m_library, [](int, const char*, va_list, void*) {}, nullptr);
        QFile font(QString::fromLatin1(kMonoFont));
        if (font.open(QIODevice::ReadOnly)) m_font = font.readAll();
        ass_add_font(m_library, "DejaVu Sans Mono", m_font.data(), int(m_font.size()));
        m_renderer = ass_renderer_init(m_library);
        ass_set_frame_size(m_renderer, 1000, 200);
        ass_set_storage_size(m_renderer, 1000, 200);
        ass_set_fonts(m_renderer, nullptr, "DejaVu Sans Mono", ASS_FONTPROVIDER_NONE, nullptr, 0);
    }
    ~LibassRenderer() {
        ass_renderer_done(m_renderer);
        ass_library_done(m_library);
    }
    bool ready() const { return !m_font.isEmpty(); }

    InkExtent render(const QString& script) {
        QByteArray bytes = script.toUtf8();
        ASS_Track* track = ass_read_memory(m_library, bytes.data(), size_t(bytes.size()), nullptr);
        InkExtent extent;
        if (!track) return extent;
        int changed = 0;
        QList<int> rowsWithInk;
        for (ASS_Image* img = ass_render_frame(m_renderer, track, 500, &changed); img; img = img->next) {
            for (int y = 0; y < img->h; ++y)
                for (int x = 0; x < img->w; ++x)
                    if (img->bitmap[y * img->stride + x] > 127) {
                        const int px = img->dst_x + x;
                        extent.left = extent.any ? std::min(extent.left, px) : px;
                        extent.right = extent.any ? std::max(extent.right, px) : px;
                        extent.any = true;
                        rowsWithInk << img->dst_y + y;
                    }
        }
        // Count separated bands of inked rows: one per shown line.
        std::sort(rowsWithInk.begin(), rowsWithInk.end());
        for (qsizetype i = 0; i < rowsWithInk.size(); ++i)
            if (i == 0 || rowsWithInk[i] - rowsWithInk[i - 1] > 8) ++extent.lines;
        ass_free_track(track);
        return extent;
    }

    // The script as the export writes it, for one event holding `text`.
    static QString script(const QString& text) {
        CaptionAppearance look = CaptionAppearance::defaultAppearance();
        look.fontFamily = QStringLiteral("DejaVu Sans Mono");
        look.fontScale = 0.25;
        look.shadow.reset();
        look.maxWidth = 1;
        look.positionY = 0.5;
        SubtitleGroup group;
        group.defaultStyle = look;
        group.document.events = {SubtitleEvent(std::nullopt, Duration(), Duration::fromSeconds(1), "Default",
                                               std::nullopt, SubtitleText::plain(text))};
        return makeBurnInScript(group, 1000, 200);
    }

private:
    ASS_Library* m_library = nullptr;
    ASS_Renderer* m_renderer = nullptr;
    QByteArray m_font;
};

// The same number of characters with the same first and last ones: in a monospaced font the
// ink spans the same columns exactly when libass shows every typed character once.
QString plainLookalike(const QString& typed) {
    return typed.front() + QString(typed.size() - 2, QLatin1Char('x')) + typed.back();
}

} // namespace

TEST(BurnInLibass, TypedBackslashesAndBracesShowAsTyped) {
    LibassRenderer renderer;
    if (!renderer.ready()) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    const QString typed[] = {
        QStringLiteral("C:\\dir {x} z"), QStringLiteral("a\\hb"),   QStringLiteral("a\\{b}"),
        QStringLiteral("end\\"),         QStringLiteral("x\\\\y"), QStringLiteral("o{}k"),
    };
    for (const QString& text : typed) {
        const InkExtent shown = renderer.render(LibassRenderer::script(text));
        const InkExtent reference = renderer.render(LibassRenderer::script(plainLookalike(text)));
        ASSERT_TRUE(shown.any && reference.any) << text.toStdString();
        EXPECT_EQ(shown.left, reference.left) << text.toStdString();
        EXPECT_EQ(shown.right, reference.right) << text.toStdString();
        EXPECT_EQ(shown.lines, 1) << text.toStdString();
    }
}

TEST(BurnInLibass, TheComparisonSeesADoubledBackslash) {
    // Guards the test above: a text shown with one character too many must not pass.
    LibassRenderer renderer;
    if (!renderer.ready()) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    QString doubled = LibassRenderer::script(QStringLiteral("axb"));
    doubled.replace(QStringLiteral("}axb"), QStringLiteral("}a\\\\b"));
    const InkExtent shown = renderer.render(doubled);
    const InkExtent reference = renderer.render(LibassRenderer::script(QStringLiteral("axb")));
    EXPECT_NE(shown.right - shown.left, reference.right - reference.left);
}

TEST(BurnInLibass, LineBreaksBecomeLines) {
    LibassRenderer renderer;
    if (!renderer.ready()) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    EXPECT_EQ(renderer.render(LibassRenderer::script(QStringLiteral("one\r\ntwo\\nthree"))).lines, 3);
}
#endif
