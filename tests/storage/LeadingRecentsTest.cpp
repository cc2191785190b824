// The recents read ahead of the rest of the session archive, for the start screen's list.
#include "storage/ProjectSessionArchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace norvelin;

namespace {

// Builds an archive of `sessions` fresh sessions keyed "/v/clip-n.mov|n". Only n = 0, 1 and 2 get
// a recents entry, with fileSize n and updatedAt 1700000000 + n seconds UTC, so there are three
// recents however many sessions there are. sessions must be at least 1, since recents.first()
// needs an entry.
ProjectSessionArchive archiveWithRecents(int sessions) {
    ProjectSessionArchive archive;
    for (int n = 0; n < sessions; ++n) {
        const QString key = QStringLiteral("/v/clip-%1.mov|%1").arg(n);
        archive.sessions.insert(key, VideoWorkSession::fresh(key));
        if (n < 3)
            archive.recents.append(ProjectRecentEntry{key, QStringLiteral("clip-%1.mov").arg(n), QStringLiteral("/v/clip-%1.mov").arg(n),
                                                      n, QDateTime::fromSecsSinceEpoch(1700000000 + n, QTimeZone::utc())});
    }
    // Points at clip-0, the first recent.
    archive.lastSessionKey = archive.recents.first().sessionKey;
    return archive;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // True only when the file opens and every byte is written; Truncate makes a shorter case fully
    // replace a longer earlier one.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(LeadingRecents, ReadFromTheHeadOfTheFileAsItIsWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project-sessions.json"));
    const ProjectSessionStore store{path};
    // Many sessions: the head is far from the end of the file.
    const ProjectSessionArchive archive = archiveWithRecents(3000);
    ASSERT_TRUE(store.saveArchive(archive));
    const QByteArray written = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // 256 << 10 is 262144 bytes, so 3000 sessions must push the file past 256 KiB.
    ASSERT_GT(written.size(), 256 << 10);
    // Keys are written sorted, so everything before the "sessions" key is the opening brace,
    // lastSessionKey and recents, ending with a comma.
    const QByteArray recents = written.left(written.indexOf("\"sessions\":"));
    // Runs from the "sessions" key up to, but not including, the trailing ,"version":2}.
    const QByteArray sessions = written.mid(recents.size(), written.lastIndexOf(",\"version\"") - recents.size());

    struct Case {
        const char* name;
        QByteArray bytes;
        bool read;
    };
    const Case cases[] = {
        {"as the app writes it", written, true},
        // Only the head is read: sessions it cannot read do not stop it (the whole read reports them).
        {"sessions damaged", recents + "\"sessions\":{\"x\":[}" + written.mid(recents.size() + sessions.size()), true},
        {"a newer version", QByteArray(written).replace(",\"version\":2}", ",\"version\":99}"), false},
        {"the recents after the sessions", "{" + sessions + "," + recents.mid(1).chopped(1) + ",\"version\":2}", false},
        {"no version at the end", written.chopped(13) + "}", false},
        {"not JSON", "recents", false},
        {"empty", "", false},
    };
    // The newer-version replace and chopped(13), which cuts exactly the 13 bytes of ,"version":2},
    // only build the cases they describe when the file ends this way.
    ASSERT_TRUE(written.endsWith(",\"version\":2}")) << written.right(40).toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write(path, c.bytes));
        const auto read = store.loadLeadingRecents();
        if (!c.read) {
            EXPECT_FALSE(read);
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, archive.recents);
    }

    // Never through a link, as the whole read; nothing when there is no file.
    ASSERT_TRUE(write(path, written));
    const QString link = dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_FALSE(ProjectSessionStore{link}.loadLeadingRecents());
    EXPECT_FALSE(ProjectSessionStore{dir.filePath(QStringLiteral("none.json"))}.loadLeadingRecents());
}
