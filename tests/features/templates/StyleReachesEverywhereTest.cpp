// A style edit made in the inspector, for one selected event and for the whole group, reaches the
// saved session, the preview's caption and the exported script as libass draws it.
#include "features/preview/PreviewPlayerBackend.h"
#include "features/preview/VideoPreviewModel.h"
#include "features/templates/TemplatesInspectorModel.h"
#include "formats/BurnInScript.h"
#include "model/CaptionAppearanceOverride.h"
#include "state/GlobalAppState.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#ifdef NORVELIN_HAVE_LIBASS
extern "C" {
#include <ass/ass.h>
}
#endif

namespace norvelin::test {
namespace {

// The preview's logic needs no player to tell the shown caption.
class NoPlayers : public PreviewPlayerBackend {
public:
    // Returning no player and never answering the two checks below means the preview's callbacks
    // never run, so only its caption logic is exercised.
    std::unique_ptr<PreviewPlayer> makePlayer(const QString&) override { return nullptr; }
    void checkPlayable(const QString&, QObject*, PlayableAnswer) override {}
    void ensurePlaybackProxy(const QString&, QObject*, ProxyAnswer) override {}
};

#ifdef NORVELIN_HAVE_LIBASS
// Counts the pixels libass draws at a time in a colour close to (r, g, b).
int libassPixels(const QByteArray& script, qint64 ms, int r, int g, int b) {
    // A missing font file returns -1 rather than a count, which the test turns into a skip.
    QFile font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (!font.open(QIODevice::ReadOnly)) return -1;
    QByteArray fontData = font.readAll();
    ASS_Library* library = ass_library_init();
    // An empty message callback keeps libass's log output out of the test's output.
    ass_set_message_cb(library, [](int, const char*, va_list, void*) {}, nullptr);
    ass_add_font(library, "DejaVu Sans", fontData.data(), int(fontData.size()));
    ASS_Renderer* renderer = ass_renderer_init(library);
    // Frame and storage sizes equal the 640×360 passed to makeBurnInScript, so the script is drawn
    // without scaling.
    ass_set_frame_size(renderer, 640, 360);
    ass_set_storage_size(renderer, 640, 360);
    // With no font provider only the font added above can be used, so every caption is drawn with
    // DejaVu Sans.
    ass_set_fonts(renderer, nullptr, "DejaVu Sans", ASS_FONTPROVIDER_NONE, nullptr, 0);
    // ass_read_memory takes a non-const buffer, so it reads a copy and the caller's script is left
    // as it was.
    QByteArray bytes = script;
    ASS_Track* track = ass_read_memory(library, bytes.data(), size_t(bytes.size()), nullptr);
    int count = 0, changed = 0;
    // Each ASS_Image is a one-colour coverage bitmap in a linked list; a track that failed to
    // parse gives no images and a count of 0.
    for (ASS_Image* img = track ? ass_render_frame(renderer, track, ms, &changed) : nullptr; img; img = img->next) {
        // libass packs the colour as RGBA with red in the top byte and alpha in the lowest, so
        // 0xFF000000 reads as r=255, g=0, b=0.
        const int ir = int(img->color >> 24), ig = int((img->color >> 16) & 0xff), ib = int((img->color >> 8) & 0xff);
        // A tolerance of 10 per channel; images in any other colour, such as an outline or shadow,
        // are skipped.
        if (std::abs(ir - r) > 10 || std::abs(ig - g) > 10 || std::abs(ib - b) > 10) continue;
        // Only pixels with coverage above 128 count, so faint anti-aliased edges add nothing.
        for (int y = 0; y < img->h; ++y)
            for (int x = 0; x < img->w; ++x) count += img->bitmap[y * img->stride + x] > 128;
    }
    if (track) ass_free_track(track);
    ass_renderer_done(renderer);
    ass_library_done(library);
    return count;
}
#endif

// One edit lands in selection scope (green on event 1) and one in group scope (red on the default
// style), and the test then checks that the archive, the preview and the libass rendering all
// agree.
TEST(StyleReachesEverywhere, OneEventAndTheGroupFromTheInspectorToArchivePreviewAndExport) {
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("data/sessions.json"));
    GlobalAppState state{ProjectSessionStore{archive}};
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("v.mp4")));
    video.fileName = QStringLiteral("v.mp4");
    video.width = 640;
    video.height = 360;
    state.setImportedVideo(video);
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("G");
    // The script must name the family that libassPixels registers, or libass would have no font
    // for it.
    group.defaultStyle.fontFamily = QStringLiteral("DejaVu Sans");
    for (int i = 0; i < 3; ++i) {
        SubtitleEvent e;
        // The events run 0–1.5 s, 2–3.5 s and 4–5.5 s, so the probe times 0.5, 2.5 and 4.5 s each
        // fall inside exactly one event.
        e.start = Duration::fromSeconds(i * 2);
        e.end = Duration::fromMilliseconds(i * 2000 + 1500);
        e.text = SubtitleText::plain(QStringLiteral("Legenda %1").arg(i));
        group.document.events << e;
    }
    state.addSubtitleGroup(group);

    TemplatesInspectorModel inspector(state, [] { return QList<SubtitleTemplate>{}; });
    inspector.show();
    // With only event 1 selected the inspector is in selection scope, so the complete colour is
    // written as that event's override; once the selection is cleared, the next edit goes to the
    // group's default style.
    state.selectSubtitleEvent(group.document.events[1].id, false, false);
    inspector.draftChanged(TemplatesInspectorModel::ColorField::text, QStringLiteral("#00FF00"));
    state.clearSubtitleEventSelection();
    inspector.draftChanged(TemplatesInspectorModel::ColorField::text, QStringLiteral("#FF0000"));

    // The saved session.
    state.flushPendingSave();
    const auto saved = ProjectSessionStore{archive}.loadArchive();
    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(state.currentVideoKey().has_value());
    const VideoWorkSession session = saved->sessions.value(*state.currentVideoKey());
    ASSERT_EQ(session.subtitleGroups.size(), 1);
    const SubtitleGroup& kept = session.subtitleGroups.first();
    EXPECT_EQ(kept.defaultStyle.textColor, CaptionColor::fromHex(QStringLiteral("#FF0000")));
    // Events 0 and 2 carry no override and inherit the red group colour.
    EXPECT_FALSE(kept.document.events[0].appearanceOverride.has_value());
    ASSERT_TRUE(kept.document.events[1].appearanceOverride.has_value());
    EXPECT_EQ(kept.document.events[1].appearanceOverride->textColor,
              CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex(QStringLiteral("#00FF00"))));
    EXPECT_FALSE(kept.document.events[2].appearanceOverride.has_value());

    // The preview's caption.
    NoPlayers players;
    VideoPreviewModel preview(state, players);
    preview.updateCurrentEvent(0.5);
    ASSERT_TRUE(preview.displayedCaption().has_value());
    EXPECT_EQ(preview.displayedCaption()->look.textColor, CaptionColor::fromHex(QStringLiteral("#FF0000")));
    // At 2.5 s event 1 is shown, and its green override wins over the group's red.
    preview.updateCurrentEvent(2.5);
    ASSERT_TRUE(preview.displayedCaption().has_value());
    EXPECT_EQ(preview.displayedCaption()->look.textColor, CaptionColor::fromHex(QStringLiteral("#00FF00")));

#ifdef NORVELIN_HAVE_LIBASS
    // The exported script, drawn by libass.
    const QByteArray script = makeBurnInScript(*state.activeSubtitleGroup(), 640, 360).toUtf8();
    // The first call also serves as the font check: -1 means the font file was not there.
    if (libassPixels(script, 500, 255, 0, 0) < 0) GTEST_SKIP() << "DejaVu Sans is not installed";
    EXPECT_GT(libassPixels(script, 500, 255, 0, 0), 20);
    EXPECT_EQ(libassPixels(script, 500, 0, 255, 0), 0);
    EXPECT_GT(libassPixels(script, 2500, 0, 255, 0), 20);
    EXPECT_EQ(libassPixels(script, 2500, 255, 0, 0), 0);
    // At 4.5 s event 2 falls back to the group's red.
    EXPECT_GT(libassPixels(script, 4500, 255, 0, 0), 20);
#endif
}

} // namespace
} // namespace norvelin::test
