// The caption the preview draws is the caption of the exported video: every built-in look, one and two
// lines, in each alignment, at two picture sizes, drawn by the preview and by libass from the exported
// MKV (its script and its attached fonts only). Runs in a child process whose fontconfig sees only the
// application's fonts, so no font of the system can stand in for a missing one.
#ifdef NORVELIN_HAVE_LIBASS
#include "features/preview/PreviewFixture.h"

#include "caption/CaptionRenderer.h"
#include "formats/BurnInScript.h"
#include "foundation/FontLoader.h"
#include "media/ExportMux.h"
#include "model/CaptionAppearanceOverride.h"
#include "model/SubtitleTemplate.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdarg>

extern "C" {
#include <ass/ass.h>
}

namespace norvelin::test {
namespace {

// Environment variable set only in the child process; its presence selects the branch that does
// the comparison.
constexpr const char* kChildMarker = "NORVELIN_ONLY_APP_FONTS";

// The ink of a caption drawn in white over black: the box of the pixels brighter than half.
QRectF inkBox(const QImage& image) {
    // Returns the box as a QRectF with exclusive right and bottom (right+1, bottom+1), or a null
    // rectangle when no pixel reaches gray 128. The scanline cast assumes a 32-bit format, as both
    // frame builders here use.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qGray(row[x]) >= 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRectF() : QRectF(QPointF(left, top), QPointF(right + 1, bottom + 1));
}

// The preview's drawing of a caption over a black picture of that size, as the video view places it.
QImage previewFrame(const QString& text, const CaptionAppearance& look, QSize picture) {
    QImage frame(picture, QImage::Format_RGB32);
    frame.fill(Qt::black);
    const QRectF videoRect(QPointF(0, 0), QSizeF(picture));
    // Renders with the picture height as reference height and the look's wrap width. It then
    // places the label inside the caption box by the look's alignment, as the preview does over
    // the video.
    const CaptionImage image =
        CaptionRenderer::render(text, look, videoRect.height(), CaptionRenderer::labelWrapWidth(look, videoRect));
    const QRectF box = CaptionRenderer::captionBox(look, videoRect, image.labelSize().height());
    QPainter painter(&frame);
    image.draw(painter, CaptionRenderer::labelRectIn(box, image.labelSize(), look.alignment).topLeft());
    return frame;
}

// libass with the fonts attached to a file and no other (no font provider), keeping its messages.
class AttachmentsOnlyLibass {
public:
    // Messages are formatted into a 1024-byte buffer, so longer ones are cut. Each is stored as
    // "level: text" for the font checks at the end.
    AttachmentsOnlyLibass(const QString& attachmentsFolder, QSize frame) : m_frame(frame) {
        m_library = ass_library_init();
        ass_set_message_cb(
            m_library,
            [](int level, const char* format, va_list args, void* self) {
                char text[1024];
                std::vsnprintf(text, sizeof text, format, args);
                static_cast<AttachmentsOnlyLibass*>(self)->messages << QStringLiteral("%1: %2").arg(level).arg(
                    QString::fromUtf8(text));
            },
            this);
        // Every readable file in the folder is read and added under its file name. Its bytes stay
        // in m_fonts for the object's lifetime. Unreadable files are skipped, so attachedFonts()
        // counts only what was added.
        for (const QFileInfo& font : QDir(attachmentsFolder).entryInfoList(QDir::Files)) {
            QFile file(font.filePath());
            if (!file.open(QIODevice::ReadOnly)) continue;
            m_fonts << file.readAll();
            ass_add_font(m_library, font.fileName().toUtf8().constData(), m_fonts.last().data(), int(m_fonts.last().size()));
        }
        // Frame and storage size both equal the picture, so script coordinates map one to one onto
        // pixels.
        m_renderer = ass_renderer_init(m_library);
        ass_set_frame_size(m_renderer, frame.width(), frame.height());
        ass_set_storage_size(m_renderer, frame.width(), frame.height());
        // No font provider, so libass can use only the fonts added above.
        ass_set_fonts(m_renderer, nullptr, nullptr, ASS_FONTPROVIDER_NONE, nullptr, 0);
    }
    // Frees the track, then the renderer, then the library that owns both.
    ~AttachmentsOnlyLibass() {
        if (m_track) ass_free_track(m_track);
        ass_renderer_done(m_renderer);
        ass_library_done(m_library);
    }
    int attachedFonts() const { return int(m_fonts.size()); }

    // Returns false when libass cannot parse the script.
    bool load(QByteArray script) {
        m_track = ass_read_memory(m_library, script.data(), size_t(script.size()), nullptr);
        return m_track != nullptr;
    }

    // Paints libass's list of coverage bitmaps over black. The last colour byte is transparency (0
    // is opaque), so opacity is 255 minus it. Each byte of coverage scales that opacity: coverage
    // 255 with transparency 128 mixes at a=127. Pixels outside the frame are dropped.
    QImage frameAt(qint64 ms) {
        QImage frame(m_frame, QImage::Format_RGB32);
        frame.fill(Qt::black);
        int changed = 0;
        for (ASS_Image* img = ass_render_frame(m_renderer, m_track, ms, &changed); img; img = img->next) {
            const int opacity = 255 - int(img->color & 0xff);
            const QColor colour(int(img->color >> 24), int((img->color >> 16) & 0xff), int((img->color >> 8) & 0xff));
            for (int y = 0; y < img->h; ++y)
                for (int x = 0; x < img->w; ++x) {
                    const int px = img->dst_x + x, py = img->dst_y + y;
                    if (px < 0 || py < 0 || px >= m_frame.width() || py >= m_frame.height()) continue;
                    const int a = img->bitmap[y * img->stride + x] * opacity / 255;
                    const QColor under = QColor::fromRgb(frame.pixel(px, py));
                    auto mix = [&](int over, int base) { return (over * a + base * (255 - a)) / 255; };
                    frame.setPixel(px, py, qRgb(mix(colour.red(), under.red()), mix(colour.green(), under.green()),
                                                mix(colour.blue(), under.blue())));
                }
        }
        return frame;
    }

    QStringList messages;

private:
    QSize m_frame;
    ASS_Library* m_library = nullptr;
    ASS_Renderer* m_renderer = nullptr;
    ASS_Track* m_track = nullptr;
    QList<QByteArray> m_fonts;
};

// One compared caption. `text` keeps its real newline for the preview, and `appearance` is exactly
// what the exported event overrides to.
struct Shown {
    QString look;
    CaptionAlignment alignment;
    QString text;
    CaptionAppearance appearance;
};

QString alignmentName(CaptionAlignment a) {
    return a == CaptionAlignment::leading ? QStringLiteral("leading")
         : a == CaptionAlignment::center  ? QStringLiteral("centre")
                                          : QStringLiteral("trailing");
}

// Exports a black video of that size with one caption per look, alignment and line count, then compares.
void compareAtSize(const QString& folder, QSize picture) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height()).toStdString());
    const QString source = QDir(folder).filePath(QStringLiteral("black-%1.mkv").arg(picture.width()));
    QString error;
    // A 14-second, 5 fps black H.264 clip of the picture size to carry the subtitles.
    ASSERT_TRUE(runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("color=c=black:s=%1x%2:r=5:d=14").arg(picture.width()).arg(picture.height()),
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", source},
                          &error))
        << error.toStdString();

    // One event per case, 0.3 s apart; the group's look is the default template's.
    QList<Shown> cases;
    // The group's default style is the default template. Each event carries overrides of font,
    // scale, alignment and position, so the exported style matches the case's appearance whatever
    // the template.
    SubtitleGroup group = groupOf({}, QStringLiteral("Fidelidade"));
    group.defaultStyle = SubtitleTemplate::defaultTemplate().appearance;
    QStringList families;
    for (const SubtitleTemplate& look : SubtitleTemplate::builtInTemplates()) {
        families << look.appearance.fontFamily;
        for (const CaptionAlignment alignment : {CaptionAlignment::leading, CaptionAlignment::center, CaptionAlignment::trailing})
            // One line, two typed lines, and a line too long for the width that libass breaks in two of
            // about the same width (not the first as long as it can be).
            for (const QString& text :
                 {QStringLiteral("Olá, mundo Agj"), QStringLiteral("Primeira linha\nsegunda"),
                  QStringLiteral("Esta é uma legenda bastante longa que precisa quebrar em duas linhas no vídeo exportado, sim")}) {
                CaptionAppearance appearance = look.appearance;
                appearance.fontScale = 0.06;
                appearance.alignment = alignment;
                appearance.positionX = 0.45;
                // Centred captions sit low and the others high, so both vertical placements are
                // checked.
                appearance.positionY = alignment == CaptionAlignment::center ? 0.8 : 0.3;
                CaptionAppearanceOverride change;
                change.fontFamily = CaptionFieldOverride<QString>::set(appearance.fontFamily);
                change.fontScale = CaptionFieldOverride<double>::set(appearance.fontScale);
                change.alignment = CaptionFieldOverride<CaptionAlignment>::set(alignment);
                change.positionX = CaptionFieldOverride<double>::set(appearance.positionX);
                change.positionY = CaptionFieldOverride<double>::set(appearance.positionY);
                // Event n runs from 0.5+0.3n for 0.25 s. Frames are sampled at 0.65+0.3n, inside
                // the event and clear of its neighbours; event 2, for example, spans 1.1–1.35 s
                // and is sampled at 1.25 s.
                const double start = 0.5 + cases.size() * 0.3;
                // A typed newline becomes ASS's hard break \N in the script.
                SubtitleEvent event = timedEvent(start, start + 0.25, QString(text).replace('\n', QStringLiteral("\\N")));
                event.appearanceOverride = change;
                group.document.events << event;
                cases << Shown{look.name, alignment, text, appearance};
            }
    }

    // The export as the app makes it: the styled script and the fonts of the looks, muxed into an MKV.
    VideoMetadata video = previewVideo(source, picture.width(), picture.height(), 14);
    video.fileType = QStringLiteral("mkv");
    const auto stream = ExportMux::writeSubtitleStreamFile(video, group);
    ASSERT_TRUE(stream.has_value());
    QStringList fonts;
    // Font files are deduplicated, since several looks can share one family or file.
    for (const QString& family : families) {
        const auto file = FontLoader::fontFilePath(family);
        ASSERT_TRUE(file.has_value()) << family.toStdString();
        if (!fonts.contains(*file)) fonts << *file;
    }
    const QString exported = QDir(folder).filePath(QStringLiteral("exported-%1.mkv").arg(picture.width()));
    auto job = ExportMux::exportWithSubtitles(video, {*stream}, exported, fonts);
    bool done = false;
    QString failure;
    // The export runs asynchronously. Either signal ends the wait; an error without text still
    // fails, as "?".
    QObject::connect(job.get(), &ExportJob::finished, [&](const FFmpegOutput&) { done = true; });
    QObject::connect(job.get(), &ExportJob::error, [&](const std::optional<QString>& e) {
        failure = e.value_or(QStringLiteral("?"));
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    // What a player takes from the file: its ASS stream and its attachments.
    const QString attachments = QDir(folder).filePath(QStringLiteral("attachments-%1").arg(picture.width()));
    ASSERT_TRUE(QDir().mkpath(attachments));
    // The script path climbs out of the attachments folder. The dumped fonts then hold that folder
    // alone, and the attached-font count below is not inflated by the script.
    const QString script = QDir(attachments).filePath(QStringLiteral("../track-%1.ass").arg(picture.width()));
    QProcess dump;
    dump.setWorkingDirectory(attachments);
    // -dump_attachment:t with an empty name writes each attachment under its own file name into
    // the working directory. The first subtitle stream is copied out as the script.
    dump.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-dump_attachment:t", "", "-i", exported, "-map", "0:s:0",
                                         "-c", "copy", script});
    ASSERT_TRUE(dump.waitForFinished(kPatientMs)) << "ffmpeg never ended";
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();

    AttachmentsOnlyLibass libass(attachments, picture);
    // Every font passed to the export must come back as a readable attachment.
    ASSERT_EQ(libass.attachedFonts(), fonts.size());
    ASSERT_TRUE(libass.load(readAll(script)));

    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Shown& c = cases[i];
        SCOPED_TRACE((c.look + QLatin1Char(' ') + alignmentName(c.alignment) + QStringLiteral(": ") + c.text).toStdString());
        const QRectF drawn = inkBox(previewFrame(c.text, c.appearance, picture));
        const QRectF played = inkBox(libass.frameAt(qint64(std::llround((0.65 + i * 0.3) * 1000))));
        ASSERT_FALSE(drawn.isEmpty()) << "the preview draws nothing";
        ASSERT_FALSE(played.isEmpty()) << "libass draws nothing";
        // Size must agree within 5%, and centres within 2% of the picture: 25.6 px across at 1280
        // wide, 14.4 px down at 720 high.
        EXPECT_NEAR(drawn.width() / played.width(), 1.0, 0.05)
            << "preview " << drawn.width() << " px wide, libass " << played.width();
        EXPECT_NEAR(drawn.height() / played.height(), 1.0, 0.05)
            << "preview " << drawn.height() << " px high, libass " << played.height();
        EXPECT_NEAR(drawn.center().x(), played.center().x(), 0.02 * picture.width())
            << "preview " << drawn.left() << ".." << drawn.right() << ", libass " << played.left() << ".." << played.right();
        EXPECT_NEAR(drawn.center().y(), played.center().y(), 0.02 * picture.height())
            << "preview " << drawn.top() << ".." << drawn.bottom() << ", libass " << played.top() << ".." << played.bottom();
    }

    // Each look's font was found by name among the attachments: nothing fell back to another font.
    for (const QString& message : libass.messages) {
        EXPECT_FALSE(message.contains(QLatin1String("fallback"), Qt::CaseInsensitive)) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("default font"), Qt::CaseInsensitive)) << message.toStdString();
    }
    for (const QString& family : families) {
        // libass logs font selection as "fontselect: (family, ...". Each look's family must appear
        // there with a match, not "(none)".
        const QString asked = QStringLiteral("fontselect: (%1,").arg(FontLoader::fileFamilyName(family));
        EXPECT_TRUE(std::any_of(libass.messages.begin(), libass.messages.end(),
                                [&](const QString& m) { return m.contains(asked) && !m.contains(QLatin1String("(none)")); }))
            << "libass never chose a font for " << family.toStdString() << ":\n"
            << libass.messages.join('\n').toStdString();
    }
}

TEST(CaptionFidelity, EveryLookAndAlignmentMatchesWhatLibassDrawsFromTheExportedFile) {
    const QString fontsFolder = QStringLiteral(NORVELIN_TEST_APP_FONTS);
    // Skipped, not failed, when the build has no application fonts folder.
    if (!QFileInfo(fontsFolder).isDir()) GTEST_SKIP() << "no application fonts in " << fontsFolder.toStdString();

    // The parent only reruns this one test in a child whose fontconfig file lists just the fonts
    // folder, with a private cache and an offscreen Qt. The parent passes only if the child exits
    // cleanly and reports one passed test.
    if (qEnvironmentVariableIsEmpty(kChildMarker)) {
        // Again in a child process, with a fontconfig that knows only the application's fonts.
        QTemporaryDir config;
        const QString file = config.filePath(QStringLiteral("fonts.conf"));
        ASSERT_TRUE(writeFile(file, QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                                   "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                                        .arg(fontsFolder, config.filePath(QStringLiteral("cache")))
                                        .toUtf8()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), file);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QString::fromLatin1(kChildMarker), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CaptionFidelity.EveryLookAndAlignmentMatchesWhatLibassDrawsFromTheExportedFile")});
        ASSERT_TRUE(child.waitForFinished(kPatientMs)) << "the child never ended: " << child.readAll().toStdString();
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    // In the child, every family Qt reports must resolve to a registered application font. That
    // includes generic names, which resolve to whatever font stands behind them.
    ASSERT_TRUE(FontLoader::loadFonts(fontsFolder));
    // No font of the system is in sight of Qt.
    const QStringList registered = FontLoader::registry().keys();
    for (const QString& family : QFontDatabase::families()) {
        // Generic names stand for one of the fonts in sight.
        const QString drawn = QFontInfo(QFont(family)).family();
        EXPECT_TRUE(registered.contains(drawn)) << "a font outside the application's: " << family.toStdString() << " -> "
                                                << drawn.toStdString();
    }
    QTemporaryDir folder;
    // A 16:9 and a 5:4 picture, so placement and scale are checked against two aspect ratios.
    for (const QSize picture : {QSize(1280, 720), QSize(720, 576)}) compareAtSize(folder.path(), picture);
}

} // namespace
} // namespace norvelin::test
#endif
