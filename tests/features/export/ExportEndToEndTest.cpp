// The whole export with Debian's ffmpeg: the service, the subtitle files, the fonts and the mux.
// (No session store here: its headers and the media layer's each name a FileError.)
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

using namespace norvelin;
using namespace norvelin::test;

namespace {

struct NoSession final : ExportSessionStatus {
    void beginExport() override {}
    void setExportProgress(double) override {}
    void endExport() override {}
};

struct Answer final : ExportSavePanel {
    QString path;
    void choose(QWidget*, const ExportSaveRequest&, std::function<void(std::optional<QString>)> done) override {
        done(path);
    }
};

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
    p.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", path});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object()["streams"].toArray();
}

QJsonArray ofType(const QJsonArray& streams, const QString& type) {
    QJsonArray out;
    for (const QJsonValue& s : streams)
        if (s["codec_type"].toString() == type) out.append(s);
    return out;
}

// One grey frame of a black 640x360 picture at `seconds`, with libass drawing a subtitle file on it
// (through ffmpeg's subtitles filter); an empty filter draws nothing.
QByteArray renderedFrame(const QString& subtitles, double seconds, const QString& extra = {}) {
    QString filter = QStringLiteral("select='gte(t,%1)'").arg(seconds);
    if (!subtitles.isEmpty()) filter = "subtitles=filename=" + subtitles + extra + "," + filter;
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=black:size=640x360:rate=10:duration=3", "-vf", filter,
                       "-frames:v", "1", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
    p.waitForFinished(120000);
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

class ExportEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(FontLoader::loadFonts(QStringLiteral(NORVELIN_TEST_APP_FONTS)));
        ASSERT_TRUE(FontLoader::fontFileURL("Montserrat") && FontLoader::fontFileURL("TeX Gyre Heros"))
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

        CaptionAppearance bottom = CaptionAppearance::defaultAppearance();
        bottom.fontFamily = QStringLiteral("Montserrat");
        bottom.fontScale = 0.08;
        bottom.textColor = CaptionColor::fromHex("#FFFFFF");
        bottom.positionY = 0.85;
        CaptionAppearance top = bottom;
        top.fontFamily = QStringLiteral("TeX Gyre Heros");
        top.textColor = CaptionColor::fromHex("#FFFF00");
        top.positionY = 0.15;
        groups = {userGroup("Legendas PT", "pt", "Olá mundo", bottom), userGroup("Vazio", "fr", {}, bottom),
                  userGroup("English", "en", "Hello world", top)};
    }

    QString exportTo(const QString& name) {
        Answer answer;
        answer.path = dir.filePath(name);
        NoSession session;
        ExporterState state;
        ExporterService service(session, answer, state);
        std::optional<ExportEvent> outcome;
        service.performExport(record, groups, nullptr, [&](const ExportEvent& e) { outcome = e; });
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }, 180000));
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
    ASSERT_EQ(subs.size(), 3); // the embedded stream and one per group with events
    EXPECT_EQ(subs[0]["codec_name"].toString(), "subrip");
    EXPECT_EQ(subs[0]["tags"]["title"].toString(), "Original");
    EXPECT_EQ(subs[1]["codec_name"].toString(), "ass");
    EXPECT_EQ(subs[1]["tags"]["title"].toString(), "Legendas PT");
    EXPECT_EQ(subs[1]["tags"]["language"].toString(), "por");
    EXPECT_EQ(subs[2]["tags"]["title"].toString(), "English");
    EXPECT_EQ(subs[2]["tags"]["language"].toString(), "eng");
    QStringList fonts;
    for (const QJsonValue& a : ofType(streams, "attachment")) fonts << a["tags"]["filename"].toString();
    fonts.sort();
    QStringList expected{QFileInfo(*FontLoader::fontFileURL("Montserrat")).fileName(),
                         QFileInfo(*FontLoader::fontFileURL("TeX Gyre Heros")).fileName()};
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

} // namespace
