/*
 * Tests sessionKey, which forms a "cleaned path|size" key, on a table of paths and sizes. It also
 * tests the VideoMetadata form, which decodes the local file URL and cleans the path without
 * following symlinks, while videoFilePath returns the path as written.
 */
#include "state/SessionKey.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace norvelin;

// For example, "/tmp/a/../clip.mov" with size 2048 gives "/tmp/clip.mov|2048". A ".." above the
// root is dropped. A trailing slash is removed except on "/" itself. Negative and zero sizes
// appear as written.
TEST(SessionKeyTest, NormalisationTable) {
    struct Case {
        const char* path;
        qint64 size;
        const char* key;
    };
    const Case cases[] = {
        {"/tmp/a/../clip.mov", 2048, "/tmp/clip.mov|2048"},
        {"/tmp/a/../clip.mov", 4096, "/tmp/clip.mov|4096"},
        {"/a/./b//c.mkv", 1, "/a/b/c.mkv|1"},
        {"/a/b/../../../x.mov", 7, "/x.mov|7"}, // Qt's cleanPath keeps "/../x.mov"
        {"/../../x.mov", 7, "/x.mov|7"},
        {"/v/clip.mov", -1, "/v/clip.mov|-1"},
        {"/v/clip.mov", 0, "/v/clip.mov|0"},
        {"/v/Vídeo 100% #1.mov", 9007199254740993, "/v/Vídeo 100% #1.mov|9007199254740993"},
        {"/v/dir/", 3, "/v/dir|3"},
        {"/", 3, "/|3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sessionKey(QString::fromUtf8(c.path), c.size), QString::fromUtf8(c.key)) << c.path;
}

TEST(SessionKeyTest, VideoUrlsAreDecodedAndLinksNotResolved) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("real"));
    ASSERT_TRUE(QFile::link(dir.filePath("real"), dir.filePath("link")));
    VideoMetadata video;
    // "link/../link" cleans lexically back to "link", so the key keeps the link's name rather than
    // "real".
    video.url = QUrl::fromLocalFile(dir.filePath("link/../link/Clip Ã.mov"));
    video.fileSize = 10;
    EXPECT_EQ(sessionKey(video), dir.filePath("link/Clip Ã.mov") + "|10");
    EXPECT_EQ(videoFilePath(video), dir.filePath("link/../link/Clip Ã.mov"));
}
