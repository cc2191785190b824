/*
 * Rewriting a group's subtitle file on a disk with no space left must fail. The earlier file must
 * stay byte for byte, and no *.ass.* temporary may be left beside it.
 */
#include "MediaFixtures.h"
#include "foundation/AppFileSystem.h"
#include "media/ExportMux.h"
#include "support/SmallFilesystem.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace norvelin;
using namespace norvelin::test;

// The subtitle file an export muxes is written whole or not at all: on a full disk the export is
// told, and the file from the last export stays as it was.
TEST(DurableMedia, ASubtitleFileOnAFullDiskFailsAndKeepsTheOldOne) {
    // A small mounted file system that can be filled; where the machine cannot mount one, the test
    // is skipped with the reason.
    SmallFilesystem disk;
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    // XDG_DATA_HOME is pointed at the small disk so the subtitle files are written there, and the
    // old value is kept to put back.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk.path()));
    VideoMetadata video;
    video.fileName = "clip.mp4";
    video.fileType = "mp4";
    video.width = 320;
    video.height = 240;
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = "Grupo";
    for (int i = 0; i < 3; ++i) {
        SubtitleEvent event;
        event.start = Duration::fromMilliseconds(i * 1000);
        event.end = Duration::fromMilliseconds(i * 1000 + 900);
        event.text = SubtitleText::plain(QStringLiteral("Linha %1").arg(i));
        group.document.events.append(event);
    }
    const auto first = ExportMux::writeSubtitleStreamFile(video, group);
    ASSERT_TRUE(first) << first.error().description().toStdString();
    const QByteArray old = readAll(first->url);
    ASSERT_FALSE(old.isEmpty());
    ASSERT_TRUE(disk.fill());
    for (int i = 0; i < 100; ++i) {
        SubtitleEvent event;
        event.start = Duration::fromMilliseconds(5000 + i * 1000);
        event.end = Duration::fromMilliseconds(5000 + i * 1000 + 900);
        event.text = SubtitleText::plain(QStringLiteral("Mais uma linha %1").arg(i));
        group.document.events.append(event);
    }
    const auto second = ExportMux::writeSubtitleStreamFile(video, group);
    // Restored before the assertions below, since a failing ASSERT returns from the test at once.
    qputenv("XDG_DATA_HOME", dataHome);
    ASSERT_FALSE(second);
    EXPECT_EQ(readAll(first->url), old);
    EXPECT_EQ(QDir(QFileInfo(first->url).absolutePath()).entryList({"*.ass.*"}, QDir::Files | QDir::Hidden).size(), 0);
}
