/*
 * Tests the storage formats end to end: strict date text, the app's data folder, the JSON of a
 * video work session, the session archive kept by ProjectSessionStore, and the exported project
 * file. Most tests build a value in memory, write it as JSON or to a file, then read it back and
 * compare. Others feed hand-written JSON and check whether it loads or fails, and how. The archive
 * tests share ArchiveTest's temporary store, whose file sits in a subfolder that does not exist at
 * first. The last group checks that the archive's own encoder, with or without its cache, produces
 * exactly the bytes of Qt's compact JSON writer.
 */
#include "foundation/AppFileSystem.h"
#include "support/TestEnvironment.h"
#include "storage/NorvelinProjectFile.h"
#include "storage/ProjectSessionArchive.h"
#include "storage/StorageJson.h"
#include "storage/VideoWorkSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace norvelin;
using norvelin::test::readAll;
using norvelin::test::writeFile;

namespace {

// --- dates

TEST(StorageDates, StrictInternetDateTime) {
    // A missing epoch means parseDate must refuse the text.
    struct Case {
        const char* text;
        std::optional<qint64> epoch;
    };
    // 15:07:09+01:00 and 13:07:09-01:00 are both 14:07:09 UTC, so the first three rows all give
    // 1709647629. Fractional seconds, a bare date, no zone, 30 February, hour 24, a leading space
    // and a lower-case t or z are refused. 0001-01-01T01:00:00+01:00 is midnight UTC of year 1,
    // which is -62135596800. The last two rows would become 10000-01-01T00:30:00Z and
    // 0000-12-31T23:30:00Z.
    const Case cases[] = {
        {"2024-03-05T14:07:09Z", 1709647629},
        {"2024-03-05T15:07:09+01:00", 1709647629},
        {"2024-03-05T13:07:09-01:00", 1709647629},
        {"2024-03-05T14:07:09.123Z", std::nullopt},
        {"2024-03-05", std::nullopt},
        {"2024-03-05T14:07:09", std::nullopt},
        {"2024-02-30T14:07:09Z", std::nullopt},
        {"2024-03-05T24:00:00Z", std::nullopt},
        {" 2024-03-05T14:07:09Z", std::nullopt},
        {"2024-03-05t14:07:09z", std::nullopt},
        {"9999-12-31T23:59:59Z", 253402300799},
        {"0001-01-01T01:00:00+01:00", -62135596800},
        // Offsets that move the date out of the four-digit years the written form holds.
        {"9999-12-31T23:30:00-01:00", std::nullopt},
        {"0001-01-01T00:30:00+01:00", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = storagejson::parseDate(QString::fromLatin1(c.text));
        ASSERT_EQ(date.has_value(), c.epoch.has_value());
        // formatDate writes UTC, so the round trip holds because QDateTime equality compares
        // instants: a date read with +01:00 comes back as Z and still compares equal.
        if (date) {
            EXPECT_EQ(date->toSecsSinceEpoch(), *c.epoch);
            // Whatever is read can be written and read back.
            EXPECT_EQ(storagejson::parseDate(storagejson::formatDate(*date)), date);
        }
    }
}

TEST(StorageDates, WrittenInUtcWithWholeSeconds) {
    // 1709647629789 ms is 14:07:09.789 UTC; both the +01:00 zone and the 789 ms are dropped from
    // the written text.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1709647629789, QTimeZone(3600));
    EXPECT_EQ(storagejson::formatDate(date), QStringLiteral("2024-03-05T14:07:09Z"));
    EXPECT_EQ(storagejson::nowWholeSeconds().time().msec(), 0);
}

// --- data folder

TEST(AppFileSystemTest, SizeRemovalAndRecreation) {
    const auto folder = AppFileSystem::appDataDirectory();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/"));
    ASSERT_TRUE(AppFileSystem::removeAll());
    EXPECT_FALSE(QFileInfo::exists(*folder));
    // totalSize on the removed folder reports 0 and recreates the folder, as the isDir check below
    // shows.
    auto size = AppFileSystem::totalSize();
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, 0);
    EXPECT_TRUE(QFileInfo(*folder).isDir());

    ASSERT_TRUE(writeFile(*folder + "/a.bin", QByteArray(100, 'a')));
    ASSERT_TRUE(writeFile(*folder + "/.hidden", QByteArray(20, 'h')));
    ASSERT_TRUE(writeFile(*folder + "/sub/deep/b.bin", QByteArray(7, 'b')));
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.filePath("big.bin"), QByteArray(5000, 'x')));
    ASSERT_TRUE(QFile::link(outside.filePath("big.bin"), *folder + "/link-to-big"));
    ASSERT_TRUE(QFile::link(outside.path(), *folder + "/link-to-folder"));
    ASSERT_TRUE(QFile::link(*folder + "/missing", *folder + "/dangling"));
    // 100 + 20 + 7 = 127: the hidden file and the nested one count, while the link to the
    // 5000-byte file, the link to a folder and the dangling link add nothing.
    size = AppFileSystem::totalSize();
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, 127); // links are not ours and are not counted

    ASSERT_TRUE(AppFileSystem::removeAll());
    EXPECT_FALSE(QFileInfo::exists(*folder));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("big.bin"))); // removal never follows a link
    ASSERT_TRUE(AppFileSystem::removeAll()); // an absent folder is made, then removed
}

TEST(AppFileSystemTest, FolderNameIsNeverTheDataLocationItself) {
    // The name must be a single path component other than "." or "..", so joining it to the data
    // location names a subfolder of it.
    const QString name = AppFileSystem::folderName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    EXPECT_FALSE(name.contains('/'));
}

// --- work session record

QJsonObject parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TEST(VideoWorkSessionJson, OptionalKeysAndFailures) {
    // Only videoKey is required; the rest come out as in fresh("k").
    const auto minimal = VideoWorkSession::fromJson(parse(R"({"videoKey":"k"})"));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, VideoWorkSession::fresh("k"));

    // Each of these fails: no videoKey, a videoKey that is not a string, an index given as a
    // string or a fraction, an id that is not a UUID, an object where a list is expected, and a
    // group with none of its fields.
    const char* failing[] = {
        R"({})",
        R"({"videoKey":3})",
        R"({"videoKey":"k","selectedAudioStreamIndex":"1"})",
        R"({"videoKey":"k","selectedAudioStreamIndex":1.5})",
        R"({"videoKey":"k","selectedSubtitleEventIds":["not-a-uuid"]})",
        R"({"videoKey":"k","excludedEmbeddedStreamIndices":{}})",
        R"({"videoKey":"k","subtitleGroups":[{}]})",
    };
    for (const char* text : failing) EXPECT_FALSE(VideoWorkSession::fromJson(parse(text))) << text;

    // Explicit nulls are read as absent and the unknown key is ignored, so the result is again the
    // fresh session.
    const auto nulls = VideoWorkSession::fromJson(parse(
        R"({"videoKey":"k","activeSubtitleSelection":null,"subtitleGroups":null,"selectedAudioStreamIndex":null,
            "excludedEmbeddedStreamIndices":null,"selectedSubtitleEventIds":null,"unknown":1})"));
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, VideoWorkSession::fresh("k"));
    // On writing, absent optional values are left out, while the two sets are written even when
    // empty.
    const QJsonObject written = nulls->toJson();
    EXPECT_FALSE(written.contains("activeSubtitleSelection"));
    EXPECT_FALSE(written.contains("selectedAudioStreamIndex"));
    EXPECT_FALSE(written.contains("selectedTemplate"));
    EXPECT_TRUE(written.contains("excludedEmbeddedStreamIndices"));
    EXPECT_TRUE(written.contains("selectedSubtitleEventIds"));
}

TEST(VideoWorkSessionJson, SetsCollapseAndUuidsAreUpperCase) {
    // The two ids differ only in letter case and read as one, and the indices [3,3,2] collapse to
    // {2, 3}.
    const auto session = VideoWorkSession::fromJson(parse(
        R"({"videoKey":"k","selectedSubtitleEventIds":["0f8fad5b-d9cb-469f-a165-70867728950e","0F8FAD5B-D9CB-469F-A165-70867728950E"],
            "excludedEmbeddedStreamIndices":[3,3,2],"subtitleSelectionAnchorId":"0f8fad5b-d9cb-469f-a165-70867728950e"})"));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->selectedSubtitleEventIds.size(), 1);
    EXPECT_EQ(session->excludedEmbeddedStreamIndices, (QSet<qint64>{2, 3}));
    // Ids are written in upper case whatever case they were read in, and the written form reads
    // back equal.
    const QJsonObject written = session->toJson();
    EXPECT_EQ(written.value("subtitleSelectionAnchorId").toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(written.value("selectedSubtitleEventIds").toArray().at(0).toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    const auto again = VideoWorkSession::fromJson(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *session);
}

// A group with a new random id, the name G and the given default style.
SubtitleGroup groupWithLook(const CaptionAppearance& look) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = "G";
    group.defaultStyle = look;
    return group;
}

// Groups whose style is the old default take the selected template's appearance, as does a group
// with no defaultStyle at all; groups that differ from the default keep their own style. For the
// outlined group only the outline is compared. selectedTemplate is used up by the migration: it is
// neither kept on the session nor written again.
TEST(VideoWorkSessionJson, LegacyTemplateMigration) {
    const CaptionAppearance old = CaptionAppearance::defaultAppearance();
    CaptionAppearance bigger = old;
    bigger.fontScale = 0.04;
    CaptionAppearance noShadow = old;
    noShadow.shadow.reset();
    CaptionAppearance outlined = old;
    outlined.outline = CaptionOutline{CaptionColor::fromHex("#000000"), 0};
    CaptionAppearance templateLook = old;
    templateLook.fontFamily = "Montserrat";
    templateLook.fontScale = 0.05;

    QJsonArray groups;
    for (const auto& look : {old, bigger, noShadow, outlined}) groups.append(groupWithLook(look).toJson());
    QJsonObject withoutStyle = groupWithLook(old).toJson();
    withoutStyle.remove("defaultStyle");
    groups.append(withoutStyle);
    QJsonObject object{{"videoKey", "k"},
                       {"subtitleGroups", groups},
                       {"selectedTemplate", QJsonObject{{"id", "builtin.x"}, {"name", "X"}, {"appearance", templateLook.toJson()}}}};
    const auto session = VideoWorkSession::fromJson(object);
    ASSERT_TRUE(session) << session.error().message.toStdString();
    ASSERT_EQ(session->subtitleGroups.size(), 5);
    EXPECT_EQ(session->subtitleGroups[0].defaultStyle, templateLook);
    EXPECT_EQ(session->subtitleGroups[1].defaultStyle, bigger);
    EXPECT_EQ(session->subtitleGroups[2].defaultStyle, noShadow);
    EXPECT_EQ(session->subtitleGroups[3].defaultStyle.outline, outlined.outline);
    EXPECT_EQ(session->subtitleGroups[4].defaultStyle, templateLook);
    EXPECT_FALSE(session->selectedTemplate);
    EXPECT_FALSE(session->toJson().contains("selectedTemplate"));
}

// --- session archive

class ArchiveTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so dir must come before store, whose path it
    // builds; the file lives in sub/, which a save has to create.
    QTemporaryDir dir;
    ProjectSessionStore store{dir.filePath("sub/project-sessions.json")};
    QString file() const { return *store.filePath; }
};

// A recent entry with session key "/v/n.mov|n", file size n and updatedAt 1700000000 + n seconds
// UTC; recent(0) is written as 2023-11-14T22:13:20Z.
ProjectRecentEntry recent(int n) {
    return {QStringLiteral("/v/%1.mov|%1").arg(n), QStringLiteral("%1.mov").arg(n), QStringLiteral("/v/%1.mov").arg(n), n,
            QDateTime::fromSecsSinceEpoch(1700000000 + n, QTimeZone::utc())};
}

TEST_F(ArchiveTest, NoFileLoadsEmptyAndWritesNothing) {
    // A missing file is not an error: it loads as an empty archive and is not created.
    const auto archive = store.loadArchive();
    ASSERT_TRUE(archive);
    EXPECT_EQ(*archive, ProjectSessionArchive{});
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(ArchiveTest, LoadTable) {
    const QString entry = R"({"sessionKey":"/v/a.mov|5","displayName":"a.mov","videoPath":"\/v\/a.mov","fileSize":5,"updatedAt":"2024-03-05T14:07:09Z"})";
    struct Case {
        QString text;
        bool loads;
        bool newer = false;
    };
    // Versions 1 and -4 load, as do null sessions, recents and lastSessionKey; only version 3
    // fails as a newer archive. Each of these fails with some other error: a missing or string
    // version, a non-object, a recent without its fields, a date with fractional seconds, an
    // unreadable session and truncated JSON.
    const QList<Case> cases = {
        {R"({"version":2})", true},
        {R"({"version":1,"sessions":{"k":{"videoKey":"k"}},"lastSessionKey":"k","recents":[)" + entry + "]}", true},
        {R"({"version":-4,"sessions":null,"recents":null,"lastSessionKey":null})", true},
        {R"({"version":3})", false, true},
        {R"({"sessions":{}})", false},
        {R"({"version":"2"})", false},
        {R"([1,2])", false},
        {R"({"version":2,"recents":[{"sessionKey":"k"}]})", false},
        {R"({"version":2,"recents":[)" + QString(entry).replace("14:07:09Z", "14:07:09.5Z") + "]}", false},
        {R"({"version":2,"sessions":{"k":{"videoKey":"k","selectedAudioStreamIndex":"1"}}})", false},
        {R"({"version":2)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(writeFile(file(), c.text.toUtf8()));
        const auto archive = store.loadArchive();
        EXPECT_EQ(archive.has_value(), c.loads);
        if (!archive) {
            // Only the newer-version failure is a ProjectSessionStoreError, and it carries the
            // version it found.
            const auto* newer = archive.error().as<ProjectSessionStoreError>();
            EXPECT_EQ(newer != nullptr, c.newer);
            if (newer) {
                EXPECT_EQ(newer->version, 3);
            }
            EXPECT_FALSE(archive.error().description().isEmpty());
        }
    }
    // A version 1 recent has no contentKey, so it loads empty; the escaped slashes in videoPath
    // decode to plain ones, and the updatedAt text gives 1709647629.
    ASSERT_TRUE(writeFile(file(), (R"({"version":1,"recents":[)" + entry + "]}").toUtf8()));
    const auto loaded = store.loadArchive();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->recents.size(), 1);
    EXPECT_EQ(loaded->recents[0].videoPath, "/v/a.mov");
    EXPECT_EQ(loaded->recents[0].updatedAt.toSecsSinceEpoch(), 1709647629);
    EXPECT_TRUE(loaded->recents[0].contentKey.isEmpty());
}

// An interrupted import's entry keeps the content key of its source; one without it is written as before.
TEST_F(ArchiveTest, ARecentEntryKeepsItsSourcesContentKey) {
    ProjectSessionArchive archive;
    archive.recents << recent(0) << recent(1);
    archive.recents[0].contentKey = "0123456789ab";
    ASSERT_TRUE(store.saveArchive(archive));
    const QByteArray bytes = readAll(file());
    // Keys are sorted, so contentKey comes before displayName when it is set, and an entry without
    // one starts with displayName.
    EXPECT_TRUE(bytes.contains(R"({"contentKey":"0123456789ab","displayName":"0.mov",)")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(R"({"displayName":"1.mov",)")) << bytes.toStdString();
    const auto loaded = store.loadArchive();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->recents, archive.recents);
    // The head-only read gives the same entries, content key included.
    const auto leading = store.loadLeadingRecents();
    ASSERT_TRUE(leading);
    EXPECT_EQ(*leading, archive.recents);
}

TEST_F(ArchiveTest, SaveIsCompactSortedAndKeepsTenRecents) {
    ProjectSessionArchive archive;
    // Twelve recents go in and ten survive the round trip, recent(0) through recent(9), so entries
    // 10 and 11 at the end are dropped.
    for (int i = 0; i < 12; ++i) archive.recents.append(recent(i));
    archive.sessions.insert("k", VideoWorkSession::fresh("k"));
    archive.lastSessionKey = "k";
    ASSERT_TRUE(store.saveArchive(archive));
    const QByteArray bytes = readAll(file());
    // The output is compact with sorted keys, so lastSessionKey and recents open the file while
    // sessions and version close it. A fresh session writes its two empty sets and an empty group
    // list.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.startsWith(R"({"lastSessionKey":"k","recents":[{"displayName":"0.mov","fileSize":0,"sessionKey":"/v/0.mov|0","updatedAt":"2023-11-14T22:13:20Z","videoPath":"/v/0.mov"})"));
    EXPECT_TRUE(bytes.endsWith(R"("sessions":{"k":{"excludedEmbeddedStreamIndices":[],"selectedSubtitleEventIds":[],"subtitleGroups":[],"videoKey":"k"}},"version":2})"));
    const auto loaded = store.loadArchive();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->recents.size(), 10);
    EXPECT_EQ(loaded->recents.last(), recent(9));
    EXPECT_EQ(loaded->sessions, archive.sessions);
}

TEST_F(ArchiveTest, AFailedSaveLeavesTheFileWhole) {
    ProjectSessionArchive archive;
    archive.sessions.insert("k", VideoWorkSession::fresh("k"));
    ASSERT_TRUE(store.saveArchive(archive));
    const QByteArray before = readAll(file());
    // A regular file named blocker means blocker/project-sessions.json cannot be created, so that
    // store's save fails, and the archive saved first must stay byte-for-byte unchanged.
    ASSERT_TRUE(writeFile(dir.filePath("blocker"), "file"));
    const ProjectSessionStore blocked{dir.filePath("blocker/project-sessions.json")};
    EXPECT_FALSE(blocked.saveArchive(archive));
    EXPECT_EQ(readAll(file()), before);
}

TEST_F(ArchiveTest, UnreadableArchiveIsMovedAsideNotDeleted) {
    ASSERT_TRUE(writeFile(file(), "{broken"));
    // The unreadable file is renamed to the archive path plus ".unreadable-" and a suffix, and the
    // new path is returned.
    const auto moved = store.moveAsideUnreadableArchive();
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->startsWith(file() + ".unreadable-"));
    EXPECT_EQ(readAll(*moved), QByteArray("{broken"));
    EXPECT_FALSE(QFileInfo::exists(file()));
    ASSERT_TRUE(writeFile(file(), "{broken again"));
    // A second move picks a different name and leaves the first moved file as it was.
    const auto second = store.moveAsideUnreadableArchive();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *moved);
    EXPECT_EQ(readAll(*moved), QByteArray("{broken"));
}

TEST(ArchiveDefaultLocation, IsInTheDataFolder) {
    // A store made without a path resolves to project-sessions.json in the app data folder.
    const auto url = ProjectSessionStore{}.storeFilePath();
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, *AppFileSystem::appDataDirectory() + "/project-sessions.json");
}

// --- project file

NorvelinProjectFile sampleProject() {
    // The display name keeps an inner dot, and the audio index is set so that a non-default
    // session value takes part in the round trip.
    NorvelinProjectFile project;
    project.exportedAt = QDateTime::fromSecsSinceEpoch(1709647629, QTimeZone::utc());
    project.displayName = "Holiday Clip.final";
    project.sourceFileName = "Holiday Clip.final.mov";
    project.sourceFileSize = 5000;
    project.session = VideoWorkSession::fresh("/media/Holiday Clip.final.mov|5000");
    project.session.selectedAudioStreamIndex = 1;
    return project;
}

TEST(ProjectFileTest, WrittenIndentedSortedAndReadBackEqual) {
    QTemporaryDir dir;
    const NorvelinProjectFile project = sampleProject();
    ASSERT_TRUE(project.write(dir.filePath("p.norvelin")));
    const QByteArray bytes = readAll(dir.filePath("p.norvelin"));
    EXPECT_TRUE(bytes.contains('\n'));
    // Top-level keys are the lines indented by exactly four spaces and then a quote; mid(5) skips
    // those four spaces and the quote. Nested keys are indented further, so they are not
    // collected.
    QStringList order;
    for (const QByteArray& line : bytes.split('\n'))
        if (line.startsWith("    \"")) order << QString::fromUtf8(line.mid(5, line.indexOf('"', 5) - 5));
    // kind and version are written although sampleProject never sets them, and all seven keys
    // appear in sorted order.
    EXPECT_EQ(order, (QStringList{"displayName", "exportedAt", "kind", "session", "sourceFileName", "sourceFileSize", "version"}));
    EXPECT_TRUE(bytes.contains("\"exportedAt\": \"2024-03-05T14:07:09Z\""));
    const auto read = NorvelinProjectFile::read(dir.filePath("p.norvelin"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, project);
}

TEST(ProjectFileTest, AcceptanceRule) {
    struct Case {
        const char* kind;
        qint64 version;
        std::optional<NorvelinProjectFileError> error;
    };
    // The kind must match exactly, case included, and any version up to 2 is accepted, including 0
    // and -1. With both wrong, as in "other" with 3, the kind is what gets reported.
    const Case cases[] = {
        {"norvelin.project", 2, std::nullopt},
        {"norvelin.project", 0, std::nullopt},
        {"norvelin.project", -1, std::nullopt},
        {"norvelin.Project", 2, NorvelinProjectFileError::invalidKind("norvelin.Project")},
        {"norvelin.project", 3, NorvelinProjectFileError::unsupportedVersion(3)},
        {"other", 3, NorvelinProjectFileError::invalidKind("other")},
    };
    for (const Case& c : cases) {
        NorvelinProjectFile project = sampleProject();
        project.kind = c.kind;
        project.version = c.version;
        // Decoding succeeds in every case; only accept applies the rule.
        const auto decoded = NorvelinProjectFile::decode(project.encode());
        ASSERT_TRUE(decoded);
        const auto accepted = decoded->accept();
        EXPECT_EQ(accepted.has_value(), !c.error.has_value()) << c.kind << c.version;
        if (c.error) {
            ASSERT_TRUE(accepted.error().as<NorvelinProjectFileError>());
            EXPECT_EQ(*accepted.error().as<NorvelinProjectFileError>(), *c.error);
        }
    }
}

TEST(ProjectFileTest, DecodingFailuresAndOptionalSourceFields) {
    // The source name and size are optional: without them the decoded record has neither, and
    // encoding it writes no key starting with sourceFile.
    QJsonObject object = QJsonDocument::fromJson(sampleProject().encode()).object();
    object.remove("sourceFileName");
    object.remove("sourceFileSize");
    const auto withoutSource = NorvelinProjectFile::decode(QJsonDocument(object).toJson());
    ASSERT_TRUE(withoutSource);
    EXPECT_FALSE(withoutSource->sourceFileName);
    EXPECT_FALSE(withoutSource->encode().contains("sourceFile"));

    // Each of these five keys is required, so removing any one of them fails decoding.
    for (const char* key : {"session", "kind", "version", "exportedAt", "displayName"}) {
        QJsonObject missing = object;
        missing.remove(key);
        EXPECT_FALSE(NorvelinProjectFile::decode(QJsonDocument(missing).toJson())) << key;
    }
    // exportedAt must be a date string: a number or free text fails, as does input that is not
    // JSON.
    QJsonObject badDate = object;
    badDate.insert("exportedAt", 12);
    EXPECT_FALSE(NorvelinProjectFile::decode(QJsonDocument(badDate).toJson()));
    badDate.insert("exportedAt", "yesterday");
    EXPECT_FALSE(NorvelinProjectFile::decode(QJsonDocument(badDate).toJson()));
    EXPECT_FALSE(NorvelinProjectFile::decode("not json"));
}

TEST(ProjectFileTest, DisplayNameDropsOnlyTheLastExtension) {
    // Only the last extension goes: a leading dot does not start an extension, and in "a.b." the
    // empty extension after the final dot is dropped.
    EXPECT_EQ(projectDisplayName("Holiday Clip.final.mov"), "Holiday Clip.final");
    EXPECT_EQ(projectDisplayName("clip"), "clip");
    EXPECT_EQ(projectDisplayName(".hidden"), ".hidden");
    EXPECT_EQ(projectDisplayName("a.b."), "a.b");
}

} // namespace

namespace {

TEST(ArchiveNameCollision, AFileInTheArchivesPlaceIsKeptNotOverwritten) {
    QTemporaryDir dir;
    const ProjectSessionStore store{dir.filePath("project-sessions.json")};
    // The explicit length 29, four header bytes plus 25 characters, is needed because the text
    // begins with NUL bytes, which would otherwise end the string at once.
    const QByteArray video("\x00\x00\x00\x20" "ftypisom fake video bytes", 29);
    ASSERT_TRUE(writeFile(*store.filePath, video));
    ProjectSessionArchive archive;
    archive.sessions.insert("k", VideoWorkSession::fresh("k"));
    // A file that is not an archive sits where the archive goes; saving moves it aside under a
    // displaced- name instead of overwriting it, then writes the archive.
    ASSERT_TRUE(store.saveArchive(archive));
    EXPECT_EQ(store.loadArchive()->sessions.keys(), QStringList{"k"});
    const QStringList displaced = QDir(dir.path()).entryList({"project-sessions.json.displaced-*"});
    ASSERT_EQ(displaced.size(), 1);
    EXPECT_EQ(readAll(dir.filePath(displaced.first())), video);
    // An archive in its place is simply replaced.
    ASSERT_TRUE(store.saveArchive(archive));
    // The filter needs a further suffix, so it matches the displaced file but not the archive
    // itself; the count stays at one because a real archive is overwritten without being
    // displaced.
    EXPECT_EQ(QDir(dir.path()).entryList({"project-sessions.json.*"}).size(), 1);
}

TEST(ArchiveNameCollision, ReservedNamesInTheDataFolder) {
    // Matching ignores case. Names formed from the archive's name plus a suffix, such as a
    // moved-aside unreadable copy, are reserved too, but the same base name with another extension
    // is not.
    EXPECT_TRUE(AppFileSystem::isReservedFileName("project-sessions.json"));
    EXPECT_TRUE(AppFileSystem::isReservedFileName("Project-Sessions.JSON"));
    EXPECT_TRUE(AppFileSystem::isReservedFileName("project-sessions.json.unreadable-20240305T140709Z"));
    EXPECT_FALSE(AppFileSystem::isReservedFileName("project-sessions.mov"));
    EXPECT_FALSE(AppFileSystem::isReservedFileName("clip.mov"));
}

} // namespace

namespace {

TEST(ArchiveEncoding, MatchesQtsSortedCompactFormAndTheCacheNeverServesStaleBytes) {
    ProjectSessionArchive archive;
    // Keys with a quote, a backslash, non-ASCII letters, an emoji outside the Basic Multilingual
    // Plane and mixed letter case exercise escaping and sort order. The audio index is each key's
    // length in UTF-16 units, so the emoji counts as two.
    for (const QString& key : {QStringLiteral("/v/é\"q\\.mov|5"), QStringLiteral("/v/Z.mov|1"), QStringLiteral("/v/a.mov|-2"),
                               QStringLiteral("/v/😀.mov|3"), QStringLiteral("/v/\u00ff.mov|4")}) {
        VideoWorkSession session = VideoWorkSession::fresh(key);
        session.selectedAudioStreamIndex = key.size();
        archive.sessions.insert(key, session);
    }
    archive.lastSessionKey = "/v/\"last\".mov|1";
    archive.recents.append(ProjectRecentEntry{"k", "n", "/p", 1, QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())});

    // The reference form: QJsonObject sorts its keys itself, and Compact gives the layout that the
    // archive's encoder must match byte for byte.
    auto qtForm = [](const ProjectSessionArchive& a) {
        QJsonObject sessions;
        for (auto it = a.sessions.cbegin(); it != a.sessions.cend(); ++it) sessions.insert(it.key(), it.value().toJson());
        QJsonArray recents;
        for (const auto& r : a.recents) recents.append(r.toJson());
        QJsonObject object{{"version", 2}, {"sessions", sessions}, {"recents", recents}};
        if (a.lastSessionKey) object.insert("lastSessionKey", *a.lastSessionKey);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    // The same group identity in two sessions with different contents.
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = "subtitleGroups\":[]";
    SubtitleEvent event;
    event.text = SubtitleText::plain("\"subtitleGroups\":[]");
    group.document.events = {event};
    archive.sessions["/v/Z.mov|1"].subtitleGroups = {group};
    SubtitleGroup variant = group;
    variant.name = "other";
    archive.sessions["/v/a.mov|-2"].subtitleGroups = {variant, groupWithLook(CaptionAppearance::defaultAppearance())};

    // The cache is checked again after a session's audio index and group name change and after a
    // session is removed, so it must not hand back bytes for a session that has changed or is
    // gone.
    ProjectSessionEncodingCache cache;
    EXPECT_EQ(archive.encode(), qtForm(archive));
    EXPECT_EQ(archive.encode(&cache), qtForm(archive));
    archive.sessions["/v/Z.mov|1"].selectedAudioStreamIndex = 99;
    archive.sessions["/v/Z.mov|1"].subtitleGroups[0].name = "renamed";
    EXPECT_EQ(archive.encode(&cache), qtForm(archive));
    archive.sessions.remove("/v/a.mov|-2");
    EXPECT_EQ(archive.encode(&cache), qtForm(archive));
    EXPECT_TRUE(ProjectSessionArchive::decode(archive.encode(&cache)));
}

} // namespace
