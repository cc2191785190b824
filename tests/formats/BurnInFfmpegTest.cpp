/*
 * Writes the burn-in script for a two-event group to a temporary file, has ffmpeg read it and
 * write it back out as ASS, and decodes that output with ASSCodec. The second event carries an
 * override that moves it up and gives it a background, and its text holds a backslash, braces and
 * a line break. The test checks that both events come out with their times and text, and that the
 * output holds two styles.
 */
#include "formats/ASSCodec.h"
#include "formats/BurnInScript.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace norvelin;

// The export hands the styled script to ffmpeg as a subtitle input: ffmpeg must read every event.
TEST(BurnInFfmpeg, FfmpegReadsEveryEventOfTheStyledScript) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    CaptionAppearanceOverride top;
    top.positionY = CaptionFieldOverride<double>::set(0.1);
    top.backgroundColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex("#00000080"));
    group.document.events = {
        SubtitleEvent(std::nullopt, Duration::fromMilliseconds(500), Duration::fromMilliseconds(1500), "Default",
                      std::nullopt, SubtitleText::plain("Olá, mundo")),
        SubtitleEvent(std::nullopt, Duration::fromMilliseconds(1500), Duration::fromMilliseconds(2500), "Default", top,
                      SubtitleText::plain("C:\\pasta {x}\nsegunda linha")),
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile script(dir.filePath("group.ass"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(makeBurnInScript(group, 1280, 720).toUtf8());
    script.close();

    // Through ffmpeg's own ASS demuxer and muxer: the events come out with their times and text.
    const QString out = dir.filePath("out.ass");
    QString error;
    // Fails with the message ffmpeg reported.
    ASSERT_TRUE(test::runFfmpeg({"-i", script.fileName(), "-c:s", "ass", out}, &error)) << error.toStdString();
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    auto doc = ASSCodec().decode(result.readAll());
    ASSERT_TRUE(doc.has_value());
    ASSERT_EQ(doc->events.size(), 2);
    EXPECT_EQ(doc->events[0].start, Duration::fromMilliseconds(500));
    EXPECT_EQ(doc->events[1].end, Duration::fromMilliseconds(2500));
    EXPECT_TRUE(doc->events[0].text.plainText().endsWith("Olá, mundo"));
    // Only the end of the text is compared; braces come back escaped and the line break as \N,
    // while the backslash of the path stays single.
    EXPECT_TRUE(doc->events[1].text.plainText().endsWith("C:\\pasta \\{x\\}\\Nsegunda linha"));
    EXPECT_EQ(doc->styles.size(), 2);
}
