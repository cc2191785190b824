// The whole export with Debian's ffmpeg: the service, the subtitle files, the fonts and the mux.
// (No session store here: its headers and the media layer's each name a FileError.)
#include "FakeExportMux.h"
#include "features/export/ExporterService.h"
#include "features/export/ExporterState.h"
#include "foundation/AppFileSystem.h"
#include "foundation/FontLoader.h"
#include "media/VideoProcessService.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#ifdef NORVELIN_HAVE_LIBASS
#include <cstdarg>
extern "C" {
#include <ass/ass.h>
}
#endif

using namespace norvelin;
using namespace norvelin::test;

namespace {

// An export session status whose methods do nothing.
struct NoSession final : ExportSessionStatus {
    void beginExport() override {}
    void setExportProgress(double) override {}
    void endExport() override {}
};

// A save panel that answers at once with the preset `path`.
struct Answer final : ExportSavePanel {
    QString path;
    void choose(QWidget*, const ExportSaveRequest&, std::function<void(std::optional<QString>)> done) override {
        done(path);
    }
};

// Builds a manual group with the given look. When `text` is not empty, the group has one cue from
// 1000 to 2500 ms. An empty text leaves the group with no events.
SubtitleGroup userGroup(const QString& name, const QString& language, const QString& text, CaptionAppearance look) {
    SubtitleGroup g;
    g.id = QUuid::createUuid();
    g.name = name;
    g.languageCode = language;
    g.origin = SubtitleGroupOrigin::manual();
    g.defaultStyle = look;
    if (!text.isEmpty())
        g.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(1000),
                                               Duration::fromMilliseconds(2500), std::nullopt, std::nullopt,
                                               SubtitleText::plain(text)));
    return g;
}

QJsonArray streamsOf(const QString& path) {
    QProcess p;
    // ffprobe writes the streams as JSON. Output that does not parse yields an empty array.
    p.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", path});
    p.waitForFinished(kPatientMs);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object()["streams"].toArray();
}

// Keeps the streams whose `codec_type` equals `type`.
QJsonArray ofType(const QJsonArray& streams, const QString& type) {
    QJsonArray out;
    for (const QJsonValue& s : streams)
        if (s["codec_type"].toString() == type) out.append(s);
    return out;
}

// One grey frame of a black 640x360 picture at `seconds`, with libass drawing a subtitle file on it
// (through ffmpeg's subtitles filter); an empty filter draws nothing.
QByteArray renderedFrame(const QString& subtitles, double seconds, const QString& extra = {}) {
    // `select` keeps the frames at or after `seconds`, and `-frames:v 1` takes the first of them.
    // The subtitles filter runs before the selection, and `extra` appends its options, such as
    // ":si=1".
    QString filter = QStringLiteral("select='gte(t,%1)'").arg(seconds);
    if (!subtitles.isEmpty()) filter = "subtitles=filename=" + subtitles + extra + "," + filter;
    QProcess p;
    // The source is a black 640x360 picture at 10 fps lasting 3 s. The output is raw grey at one
    // byte per pixel.
    p.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=black:size=640x360:rate=10:duration=3", "-vf", filter,
                       "-frames:v", "1", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
    p.waitForFinished(kPatientMs);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// How many lit pixels each half of the picture (top, bottom) holds.
std::pair<int, int> litHalves(const QByteArray& gray) {
    int top = 0, bottom = 0;
    for (int i = 0; i < gray.size(); ++i)
        if (uchar(gray[i]) > 60) (i < gray.size() / 2 ? top : bottom)++;
    return {top, bottom};
}


// The subtitle stream `index` of a file, decoded and written as ASS: the text of each Dialogue line.
QStringList dialogueTexts(const QString& path, int index) {
    QProcess p;
    // The stream is decoded to ASS. `section(',', 9)` keeps the text field and any commas inside
    // it.
    p.start("ffmpeg", {"-v", "error", "-i", path, "-map", QStringLiteral("0:s:%1").arg(index), "-c:s", "ass", "-f", "ass", "-"});
    p.waitForFinished(kPatientMs);
    QStringList texts;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Dialogue:")) texts << line.section(',', 9).remove('\r');
    return texts;
}

// The cue texts of a SubRip file as written: blocks apart by blank lines, text after the number and times.
QStringList subRipTexts(const QByteArray& bytes) {
    QStringList texts;
    // Blocks are split on blank lines. `mid(2)` drops the cue number and the timing line and keeps
    // a multi-line text whole.
    for (const QString& block : QString::fromUtf8(bytes).split("\n\n", Qt::SkipEmptyParts))
        texts << block.split('\n').mid(2).join('\n');
    return texts;
}

#ifdef NORVELIN_HAVE_LIBASS
// libass playing one subtitle stream of a file with the file's attachments as its only fonts (as a
// player does with nothing installed): its messages, and how many pixels it draws at a time.
struct LibassPlay {
    QStringList messages;
    int inkedPixels = 0;
};
LibassPlay playWithAttachmentsOnly(const QString& path, int subtitleIndex, qint64 ms, const QString& scratch) {
    LibassPlay play;
    const QString attachments = QDir(scratch).filePath("attachments");
    QDir().mkpath(attachments);
    const QString script = QDir(scratch).filePath("stream.ass");
    QProcess dump;
    dump.setWorkingDirectory(attachments);
    // `-dump_attachment:t ""` writes each attachment into the working directory under its own file
    // name. The chosen subtitle stream is copied to `stream.ass`.
    dump.start("ffmpeg", {"-v", "error", "-y", "-dump_attachment:t", "", "-i", path, "-map",
                          QStringLiteral("0:s:%1").arg(subtitleIndex), "-c", "copy", script});
    dump.waitForFinished(kPatientMs);
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    ASS_Library* library = ass_library_init();
    ass_set_message_cb(
        library,
        [](int, const char* format, va_list args, void* out) {
            // Each libass message is formatted into a 1024-byte buffer and appended to
            // `play.messages`.
            char text[1024];
            std::vsnprintf(text, sizeof text, format, args);
            static_cast<QStringList*>(out)->append(QString::fromUtf8(text));
        },
        &play.messages);
    // Each attachment is read and registered with libass under its file name.
    QList<QByteArray> fonts;
    for (const QFileInfo& font : QDir(attachments).entryInfoList(QDir::Files)) {
        QFile file(font.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        fonts << file.readAll();
        ass_add_font(library, font.fileName().toUtf8().constData(), fonts.last().data(), int(fonts.last().size()));
    }
    ASS_Renderer* renderer = ass_renderer_init(library);
    ass_set_frame_size(renderer, 640, 360);
    ass_set_storage_size(renderer, 640, 360);
    // `ASS_FONTPROVIDER_NONE` gives the renderer no system fonts, so only the registered
    // attachments are available.
    ass_set_fonts(renderer, nullptr, nullptr, ASS_FONTPROVIDER_NONE, nullptr, 0);
    QByteArray bytes = readAll(script);
    ASS_Track* track = ass_read_memory(library, bytes.data(), size_t(bytes.size()), nullptr);
    int changed = 0;
    // This counts the pixels whose coverage is above 128 in every image of the frame at `ms`. A
    // script that does not parse counts zero.
    for (ASS_Image* img = track ? ass_render_frame(renderer, track, ms, &changed) : nullptr; img; img = img->next)
        for (int y = 0; y < img->h; ++y)
            for (int x = 0; x < img->w; ++x) play.inkedPixels += img->bitmap[y * img->stride + x] > 128;
    if (track) ass_free_track(track);
    ass_renderer_done(renderer);
    ass_library_done(library);
    return play;
}
#endif

class ExportEndToEndTest : public ::testing::Test {
protected:
    // The caption fonts must be loaded before the export. The source is a 3 s Matroska file with
    // video, a tone titled "Fala", and an SRT stream titled "Original" in Portuguese.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(FontLoader::loadFonts(QStringLiteral(NORVELIN_TEST_APP_FONTS)));
        ASSERT_TRUE(FontLoader::fontFilePath("Montserrat") && FontLoader::fontFilePath("TeX Gyre Heros"))
            << "caption fonts missing (run scripts/setup)";
        const QString srt = dir.filePath("embedded.srt");
        ASSERT_TRUE(writeFile(srt, "1\n00:00:00,000 --> 00:00:03,000\nembutida\n"));
        source = dir.filePath("Fonte.mkv");
        QString error;
        ASSERT_TRUE(runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=10:duration=3", "-f",
                               "lavfi", "-i", "sine=frequency=440:duration=3", "-i", srt, "-map", "0", "-map", "1",
                               "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                               "aac", "-c:s", "srt", "-metadata:s:a:0", "title=Fala", "-metadata:s:s:0",
                               "title=Original", "-metadata:s:s:0", "language=por", source},
                              &error))
            << error.toStdString();
        // The record the import makes: probed once, streams kept for the export.
        auto video = VideoProcessService::loadVideoMetadata(source);
        ASSERT_TRUE(video) << video.error().description().toStdString();
        record = *video;
        ASSERT_TRUE(record.container);

        // Both looks use a white Montserrat caption low on the picture. The "English" look
        // switches to yellow TeX Gyre Heros near the top.
        CaptionAppearance bottom = CaptionAppearance::defaultAppearance();
        bottom.fontFamily = QStringLiteral("Montserrat");
        bottom.fontScale = 0.08;
        bottom.textColor = CaptionColor::fromHex("#FFFFFF");
        bottom.positionY = 0.85;
        CaptionAppearance top = bottom;
        top.fontFamily = QStringLiteral("TeX Gyre Heros");
        top.textColor = CaptionColor::fromHex("#FFFF00");
        top.positionY = 0.15;
        // "Vazio" has no events, so the export writes no stream for it.
        groups = {userGroup("Legendas PT", "pt", "Olá mundo", bottom), userGroup("Vazio", "fr", {}, bottom),
                  userGroup("English", "en", "Hello world", top)};
    }

    // Runs a whole export with stub collaborators and waits for its single outcome. It returns the
    // written path, or an empty string when no outcome arrives.
    QString exportTo(const QString& name) {
        Answer answer;
        answer.path = dir.filePath(name);
        NoSession session;
        ExporterState state;
        ScriptedAlerts dialogs;
        ExporterService service(session, answer, dialogs, state);
        std::optional<ExportEvent> outcome;
        service.performExport(record, groups, nullptr, [&](const ExportEvent& e) { outcome = e; });
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }));
        if (!outcome) return {};
        EXPECT_EQ(outcome->kind, ExportEvent::Kind::finished) << outcome->error.description.toStdString();
        return outcome->path;
    }

    QTemporaryDir dir;
    QString source;
    VideoMetadata record;
    QList<SubtitleGroup> groups;
};

TEST_F(ExportEndToEndTest, MatroskaKeepsEverythingAndDrawsTheGroupsWithTheirFonts) {
    const QString out = exportTo("Fonte-Norvelin.mkv");
    ASSERT_EQ(out, dir.filePath("Fonte-Norvelin.mkv"));
    const QJsonArray streams = streamsOf(out);
    ASSERT_EQ(ofType(streams, "video").size(), 1);
    const QJsonArray audio = ofType(streams, "audio");
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(audio[0]["tags"]["title"].toString(), "Fala");
    const QJsonArray subs = ofType(streams, "subtitle");
    // Stream 0 is the source's own subtitle stream, followed by the "Legendas PT" and "English"
    // groups in order.
    ASSERT_EQ(subs.size(), 3); // the embedded stream and one per group with events
    EXPECT_EQ(subs[0]["codec_name"].toString(), "subrip");
    EXPECT_EQ(subs[0]["tags"]["title"].toString(), "Original");
    EXPECT_EQ(subs[1]["codec_name"].toString(), "ass");
    EXPECT_EQ(subs[1]["tags"]["title"].toString(), "Legendas PT");
    // The group language "pt" is written as "por", and "en" as "eng".
    EXPECT_EQ(subs[1]["tags"]["language"].toString(), "por");
    EXPECT_EQ(subs[2]["tags"]["title"].toString(), "English");
    EXPECT_EQ(subs[2]["tags"]["language"].toString(), "eng");
    QStringList fonts;
    // Each group font is attached once, under its file name.
    for (const QJsonValue& a : ofType(streams, "attachment")) fonts << a["tags"]["filename"].toString();
    fonts.sort();
    QStringList expected{QFileInfo(*FontLoader::fontFilePath("Montserrat")).fileName(),
                         QFileInfo(*FontLoader::fontFilePath("TeX Gyre Heros")).fileName()};
    expected.sort();
    EXPECT_EQ(fonts, expected);

    // libass, reading the exported file (and its attached fonts), draws each group where its look puts it,
    // only while its caption is on.
    const auto [ptTop, ptBottom] = litHalves(renderedFrame(out, 1.5, ":si=1"));
    EXPECT_GT(ptBottom, 200);
    EXPECT_EQ(ptTop, 0);
    const auto [enTop, enBottom] = litHalves(renderedFrame(out, 1.5, ":si=2"));
    EXPECT_GT(enTop, 200);
    EXPECT_EQ(enBottom, 0);
    EXPECT_EQ(litHalves(renderedFrame(out, 2.8, ":si=1")), std::make_pair(0, 0));
    // And what it draws from the file is what the group's own script draws with the shipped fonts.
    const QString script = QDir(AppFileSystem::appDataDirectory().value()).filePath(
        "Fonte-Legendas-PT-" + groups[0].id.toString(QUuid::WithoutBraces).toUpper() + ".ass");
    ASSERT_TRUE(QFileInfo::exists(script));
    EXPECT_EQ(renderedFrame(out, 1.5, ":si=1"),
              renderedFrame(script, 1.5, ":fontsdir=" + QStringLiteral(NORVELIN_TEST_APP_FONTS)));
}

// MP4 carries every subtitle as mov_text, with titles in `handler_name` and no font attachments.
TEST_F(ExportEndToEndTest, Mp4KeepsEverythingWithPlainTimedText) {
    const QString out = exportTo("Fonte-Norvelin.mp4");
    ASSERT_FALSE(out.isEmpty());
    const QJsonArray streams = streamsOf(out);
    EXPECT_EQ(ofType(streams, "video").size(), 1);
    const QJsonArray audio = ofType(streams, "audio");
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(audio[0]["tags"]["handler_name"].toString(), "Fala");
    const QJsonArray subs = ofType(streams, "subtitle");
    ASSERT_EQ(subs.size(), 3);
    for (const QJsonValue& s : subs) EXPECT_EQ(s["codec_name"].toString(), "mov_text");
    EXPECT_EQ(subs[0]["tags"]["handler_name"].toString(), "Original");
    EXPECT_EQ(subs[1]["tags"]["handler_name"].toString(), "Legendas PT");
    EXPECT_EQ(subs[1]["tags"]["language"].toString(), "por");
    EXPECT_EQ(subs[2]["tags"]["handler_name"].toString(), "English");
    EXPECT_EQ(subs[2]["tags"]["language"].toString(), "eng");
    EXPECT_TRUE(ofType(streams, "attachment").isEmpty());
    // libass draws the plain text of the group at its time.
    const auto [top, bottom] = litHalves(renderedFrame(out, 1.5, ":si=1"));
    EXPECT_GT(top + bottom, 200);
    EXPECT_EQ(litHalves(renderedFrame(out, 2.8, ":si=1")), std::make_pair(0, 0));
}

// Texts that look like SRT numbers or timing lines must come out exactly as typed. Cue i runs from
// 100+500i to 400+500i ms, so cue 2 runs from 1100 to 1400 ms.
TEST_F(ExportEndToEndTest, CaptionsThatLookLikeCueLinesArriveAsTyped) {
    const QStringList typed{"3", "00:00:01,000 --> 00:00:02,000", "7\n00:00:05,000 --> 00:00:06,000", "42", "fim"};
    SubtitleGroup group = userGroup("Números", "pt", {}, groups[0].defaultStyle);
    for (qsizetype i = 0; i < typed.size(); ++i)
        group.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(100 + i * 500),
                                                   Duration::fromMilliseconds(400 + i * 500), std::nullopt,
                                                   std::nullopt, SubtitleText::plain(typed[i])));
    groups = {group};
    QStringList asASS = typed;
    // ASS writes a line break as "\N", so that form is what the decoded stream should hold.
    for (QString& text : asASS) text.replace('\n', "\\N");
    for (const QString name : {"Numeros.mp4", "Numeros.mov"}) {
        SCOPED_TRACE(name.toStdString());
        const QString out = exportTo(name);
        ASSERT_FALSE(out.isEmpty());
        // The source's own stream comes first.
        EXPECT_EQ(dialogueTexts(out, 1).join(" | ").toStdString(), asASS.join(" | ").toStdString());
    }
    // A SubRip export writes the group's cues as a plain file, and their texts must match the
    // typed ones.
    const QString srt = exportTo("Numeros.srt");
    ASSERT_FALSE(srt.isEmpty());
    EXPECT_EQ(subRipTexts(readAll(srt)).join(" | ").toStdString(), typed.join(" | ").toStdString());
}

TEST_F(ExportEndToEndTest, TheSourcesStyledStreamsKeepTheirFonts) {
#ifndef NORVELIN_HAVE_LIBASS
    GTEST_SKIP() << "libass is not available";
#else
    const QString dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!QFileInfo::exists(dejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
    // A source with an ASS stream drawn in DejaVu Sans, that font attached, and a copy of a font that
    // the export attaches itself (as an earlier export of the app would carry).
    const QString ass = dir.filePath("styled.ass");
    // A script with one Default style in DejaVu Sans and a single caption that runs from 0 to 3 s.
    ASSERT_TRUE(writeFile(ass, "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n[V4+ Styles]\n"
                               "Format: Name,Fontname,Fontsize,PrimaryColour,SecondaryColour,OutlineColour,BackColour,"
                               "Bold,Italic,Underline,StrikeOut,ScaleX,ScaleY,Spacing,Angle,BorderStyle,Outline,Shadow,"
                               "Alignment,MarginL,MarginR,MarginV,Encoding\n"
                               "Style: Default,DejaVu Sans,30,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,"
                               "100,0,0,1,0,0,2,10,10,10,1\n\n[Events]\n"
                               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                               "Dialogue: 0,0:00:00.00,0:00:03.00,Default,,0,0,0,,Legenda estilizada\n"));
    const QString montserrat = *FontLoader::fontFilePath("Montserrat");
    const QString styled = dir.filePath("Estilizado.mkv");
    QString error;
    // DejaVu Sans and Montserrat are attached as TrueType fonts. Montserrat is also attached by
    // the export itself.
    ASSERT_TRUE(runFfmpeg({"-i", source, "-i", ass, "-attach", dejaVu, "-attach", montserrat, "-map", "0:v", "-map", "0:a",
                           "-map", "1", "-c", "copy", "-metadata:s:t:0", "mimetype=application/x-truetype-font",
                           "-metadata:s:t:1", "mimetype=application/x-truetype-font", styled},
                          &error))
        << error.toStdString();
    auto video = VideoProcessService::loadVideoMetadata(styled);
    ASSERT_TRUE(video) << video.error().description().toStdString();
    record = *video;

    const QString out = exportTo("Estilizado-Norvelin.mkv");
    ASSERT_FALSE(out.isEmpty());
    const QJsonArray streams = streamsOf(out);
    const QJsonArray subs = ofType(streams, "subtitle");
    // The source's ASS stream comes first, followed by the two groups.
    ASSERT_EQ(subs.size(), 3);
    EXPECT_EQ(subs[0]["codec_name"].toString(), "ass");
    QStringList fonts;
    for (const QJsonValue& a : ofType(streams, "attachment")) {
        fonts << a["tags"]["filename"].toString();
        EXPECT_EQ(a["tags"]["mimetype"].toString(), "application/x-truetype-font") << fonts.last().toStdString();
    }
    fonts.sort();
    QStringList expected{"DejaVuSans.ttf", QFileInfo(montserrat).fileName(),
                         QFileInfo(*FontLoader::fontFilePath("TeX Gyre Heros")).fileName()};
    expected.sort();
    // Montserrat arrives from both the source and the export but must appear only once, and every
    // attachment keeps the TrueType mimetype.
    EXPECT_EQ(fonts.join(", ").toStdString(), expected.join(", ").toStdString()); // every font once

    // The kept stream, played from the exported file, finds its font there.
    const LibassPlay play = playWithAttachmentsOnly(out, 0, 1000, dir.filePath("play"));
    EXPECT_GT(play.inkedPixels, 200);
    for (const QString& message : play.messages)
        EXPECT_FALSE(message.contains("fallback", Qt::CaseInsensitive) || message.contains("default font", Qt::CaseInsensitive))
            << message.toStdString();
    // libass must report that it resolved "DejaVu Sans" to the attached DejaVuSans file.
    EXPECT_TRUE(std::any_of(play.messages.begin(), play.messages.end(), [](const QString& m) {
        return m.startsWith("fontselect: (DejaVu Sans,") && m.contains("-> DejaVuSans");
    })) << play.messages.join('\n').toStdString();
#endif
}

} // namespace
