// The session archive read without decoding its sessions: checked against the full decoder (Qt's
// JSON parser and the session records), which stays the reference for what the file means.
#include "support/TestEnvironment.h"
#include "storage/ProjectSessionArchive.h"
#include "storage/ProjectSessionWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>

using namespace norvelin;
using norvelin::test::readAll;
using norvelin::test::writeFile;

namespace {

// Builds a group of `events` events one second apart, each 900 ms long (event 2 spans 2000 to 2900
// ms). The text holds a quote, a backslash and a tab, so the encoders must escape it. Only event 1
// gets an appearance override, so overridden and plain events sit side by side.
SubtitleGroup groupWithEvents(const QString& name, int events) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = name;
    for (int i = 0; i < events; ++i) {
        SubtitleEvent event;
        event.start = Duration::fromMilliseconds(i * 1000);
        event.end = Duration::fromMilliseconds(i * 1000 + 900);
        event.text = SubtitleText::plain(QStringLiteral("linha \"%1\"\\ com\ttab").arg(i));
        if (i == 1) {
            CaptionAppearanceOverride o;
            o.fontScale = CaptionFieldOverride<double>::set(0.04);
            event.appearanceOverride = o;
        }
        group.document.events.append(event);
    }
    return group;
}

// The three keys need escaping: one has a quote and a backslash, one has accented letters and a
// character outside the basic plane. A fourth, fresh session with no groups adds the empty case.
// Excluded stream indices are given out of order.
ProjectSessionArchive sampleArchive() {
    ProjectSessionArchive archive;
    for (const QString& key : {QStringLiteral("/v/a.mov|1"), QStringLiteral("/v/q\"uote\\d.mov|2"),
                               QStringLiteral("/v/\u00e9t\u00e9 \U0001F600.mov|3")}) {
        VideoWorkSession session = VideoWorkSession::fresh(key);
        session.subtitleGroups = {groupWithEvents(key, 3)};
        session.activeSubtitleSelection = SubtitleGroupSelection::userGroup(session.subtitleGroups[0].id);
        session.selectedAudioStreamIndex = 1;
        session.excludedEmbeddedStreamIndices = {4, 2};
        session.selectedSubtitleEventIds = {session.subtitleGroups[0].document.events[0].id};
        archive.sessions.insert(key, session);
    }
    archive.sessions.insert("/v/empty.mov|4", VideoWorkSession::fresh("/v/empty.mov|4"));
    archive.lastSessionKey = "/v/a.mov|1";
    archive.recents.append(ProjectRecentEntry{"/v/a.mov|1", "a.mov", "/v/a.mov", 1,
                                              QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc())});
    return archive;
}

// Both readers read `text`: the one that keeps sessions as text is never stricter than the full
// decoder, never accepts what it refuses without the refusal coming back when the session is
// decoded, and gives the same content.
void expectAgreement(const QByteArray& text) {
    // Attaches the input text to any failure, so the damaged copy that broke agreement can be
    // seen.
    SCOPED_TRACE(text.toStdString());
    const auto full = ProjectSessionArchive::decode(text);
    const auto stored = StoredProjectSessionArchive::decode(text);
    QJsonParseError parseError;
    // Qt's parser is the reference for well-formedness: whatever it rejects, the stored reader
    // must reject too, whatever the full decoder says.
    QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        EXPECT_FALSE(stored) << "badly formed JSON was accepted";
        return;
    }
    if (!stored) {
        EXPECT_FALSE(full) << "refused: " << stored.error().description().toStdString();
        // If the full decoder accepted, the expectation above has already failed, and returning
        // here keeps `full.error()` from being read on a success.
        if (full) return;
        // Both refusals must fall in the same category: either both are `ProjectSessionStoreError`
        // or neither is.
        EXPECT_EQ(stored.error().is<ProjectSessionStoreError>(), full.error().is<ProjectSessionStoreError>());
        return;
    }
    bool everySessionDecodes = true;
    // Sessions are kept as text, so a fault inside one only shows when it is decoded. The `&&`
    // stops decoding after the first failure.
    for (const StoredSession& session : stored->sessions) everySessionDecodes = everySessionDecodes && session.decode();
    if (!full) {
        EXPECT_FALSE(everySessionDecodes) << "accepted what the full decoder refuses";
        return;
    }
    ASSERT_TRUE(everySessionDecodes);
    EXPECT_EQ(stored->lastSessionKey, full->lastSessionKey);
    EXPECT_EQ(stored->recents, full->recents);
    ASSERT_EQ(stored->sessions.keys(), full->sessions.keys());
    // An event whose identity cannot be read gets a fresh one on every reading: such a session is
    // only compared with itself as far as that goes.
    const auto again = ProjectSessionArchive::decode(text);
    for (auto it = stored->sessions.cbegin(); it != stored->sessions.cend(); ++it) {
        if (again->sessions.value(it.key()) != full->sessions.value(it.key())) continue;
        // `value()` is reached only after the assertion above established that every session
        // decodes.
        EXPECT_EQ(it->decode().value(), full->sessions.value(it.key())) << it.key().toStdString();
    }
}

// Unedited, the stored archive writes back exactly the input bytes, because no session was turned
// into a value.
TEST(StoredArchive, ReadsWhatTheFullDecoderReadsAndWritesTheSameBytes) {
    const ProjectSessionArchive archive = sampleArchive();
    const QByteArray text = archive.encode();
    expectAgreement(text);
    const auto stored = StoredProjectSessionArchive::decode(text);
    ASSERT_TRUE(stored);
    // A fresh read leaves every session as text; decoding happens only on request.
    for (const StoredSession& session : stored->sessions) EXPECT_FALSE(session.isDecoded());
    EXPECT_EQ(stored->encode(), text);

    // A session given as a value is encoded as the full encoder does; the others stay as they were.
    StoredProjectSessionArchive edited = *stored;
    ProjectSessionArchive expected = archive;
    VideoWorkSession changed = archive.sessions.value("/v/a.mov|1");
    changed.subtitleGroups[0].name = "renamed";
    // A session given as a value is re-encoded. The expected archive gets the same change, so the
    // full encoder supplies the reference bytes.
    edited.sessions.insert("/v/a.mov|1", StoredSession(changed));
    expected.sessions.insert("/v/a.mov|1", changed);
    ProjectSessionEncodingCache cache;
    EXPECT_EQ(edited.encode(&cache), expected.encode());
    // A second encoding with the now-filled cache must give the same bytes as the first.
    EXPECT_EQ(edited.encode(&cache), expected.encode());
    qsizetype size = 0;
    // `encodePieces` yields views that together make up the encoding. Only the sum of their sizes
    // is checked here, against the full encoding's length.
    for (QByteArrayView piece : edited.encodePieces(&cache).pieces) size += piece.size();
    EXPECT_EQ(size, expected.encode().size());
}

TEST(StoredArchive, TextFromElsewhereIsKeptAsItIs) {
    // Indented by hand or by another tool: read the same, written back unchanged.
    const QByteArray indented = QJsonDocument::fromJson(sampleArchive().encode()).toJson(QJsonDocument::Indented);
    expectAgreement(indented);
    const auto stored = StoredProjectSessionArchive::decode(indented);
    ASSERT_TRUE(stored);
    const QByteArray written = stored->encode();
    const QByteArrayView session = stored->sessions.value("/v/a.mov|1").text();
    // A newline inside the kept text shows that the indented original was kept, not re-encoded
    // compactly. The next check finds it verbatim in the written archive.
    EXPECT_TRUE(session.contains('\n'));
    EXPECT_TRUE(QByteArrayView(written).contains(session));
    const auto reread = ProjectSessionArchive::decode(written);
    ASSERT_TRUE(reread);
    // Writing back keeps the meaning: re-reading gives the same sessions as reading the indented
    // text.
    EXPECT_EQ(reread->sessions, ProjectSessionArchive::decode(indented)->sessions);
}

// The table covers whitespace, nulls, unknown members, escaped keys and member names, number forms
// and a wrong version. It also has wrong container types, a missing videoKey, malformed numbers,
// literals, commas and escapes, a raw tab, duplicate members, trailing bytes, empty input, a
// top-level array and cut-off text.
TEST(StoredArchive, FormTable) {
    const QList<QByteArray> texts = {
        R"({"version":2})",
        R"( {"version":2 , "sessions" : { } , "recents" : [ ] } )",
        R"({"version":2,"sessions":null,"unknown":[1,{"a":[true,false,null]}]})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":null}}})",
        R"({"version":2,"sessions":{"k\u0041":{"videoKey":"k"}},"lastSessionKey":"k\u00e9\n"})",
        R"({"version":2,"sess\u0069ons":{"k":{"videoKey":"k"}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[{"id":1e5,"x":-0.5E-3}]}}})",
        R"({"version":3,"sessions":{"k":{"videoKey":"k"}}})",
        R"({"version":2,"sessions":[]})",
        R"({"version":2,"sessions":{"k":[]}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":{}}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":"x"}}})",
        R"({"version":2,"sessions":{"k":{"subtitleGroups":[]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[{"id":"nope"}]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[{"id":01}]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[{"id":1.}]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[{"id":-}]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[{"id":1e}]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[tru]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[1,]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[{"a":1,}]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[{"a" 1}]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[{1:1}]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":["\x"]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":["\u12G4"]}}})",
        "{\"version\":2,\"sessions\":{\"k\":{\"videoKey\":\"k\",\"subtitleGroups\":[\"a\tb\"]}}}",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[["unclosed"]}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"first"},"k":{"videoKey":"second"}}})",
        R"({"version":2,"sessions":{"k":{"videoKey":"a"}},"sessions":{"j":{"videoKey":"b"}}})",
        R"({"version":3,"version":2,"lastSessionKey":"a","lastSessionKey":"b"})",
        R"({"version":2,"sessions":{"k":{"videoKey":"k","videoKey":5}}})",
        R"({"version":2} x)",
        R"({"version":2}})",
        R"({"version":2)",
        "",
        "   ",
        R"(["version",2])",
        R"({"version":2,"sessions":{"k":{"videoKey":"k")",
        R"({"version":2,"sessions":{"k":{"videoKey":"k\)",
    };
    // No verdict is stated per entry: each only has to get the same answer from both readers.
    for (const QByteArray& text : texts) expectAgreement(text);
    // Nesting as deep as Qt's parser allows, and one deeper.
    for (int depth : {1000, 1100}) {
        // The brackets sit inside four open containers (archive, sessions, session,
        // subtitleGroups), so the deepest level is `depth` + 4, e.g. 1004 for 1000.
        const QByteArray deep = R"({"version":2,"sessions":{"k":{"videoKey":"k","subtitleGroups":[)" + QByteArray(depth, '[')
                                + QByteArray(depth, ']') + "]}}}";
        expectAgreement(deep);
    }
}

// Every shortening of a real archive, and every byte of it replaced by each of a few characters
// that matter to JSON: the two readers agree on every one.
TEST(StoredArchive, AgreesWithTheFullDecoderOnEveryDamagedCopy) {
    // One group of two events plus an empty second session keeps the sweep to one copy per length
    // and at most 14 per byte.
    ProjectSessionArchive archive;
    VideoWorkSession session = VideoWorkSession::fresh("/v/a.mov|1");
    session.subtitleGroups = {groupWithEvents("g", 2)};
    session.selectedAudioStreamIndex = 12;
    archive.sessions.insert(session.videoKey, session);
    archive.sessions.insert("/v/b.mov|2", VideoWorkSession::fresh("/v/b.mov|2"));
    archive.lastSessionKey = "/v/a.mov|1";
    const QByteArray text = archive.encode();
    // Every prefix, from empty to one byte short, so each copy is unterminated at a different
    // point.
    for (qsizetype length = 0; length < text.size(); ++length) expectAgreement(text.left(length));
    for (qsizetype at = 0; at < text.size(); ++at) {
        for (char c : {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '0', '-', 'e', 'n', '\x01'}) {
            // Putting back the same byte would give the undamaged text, so it is skipped.
            if (text.at(at) == c) continue;
            QByteArray damaged = text;
            damaged[at] = c;
            expectAgreement(damaged);
            // Stops at the first failing copy, so the output shows one case instead of many
            // repeats of one fault.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A legacy session carries `selectedTemplate` beside its groups; reading it must move the
// template's appearance into the group's default style.
TEST(StoredArchive, LegacyLookIsMovedIntoTheGroupsAsItIsRead) {
    CaptionAppearance templateLook = CaptionAppearance::defaultAppearance();
    templateLook.fontFamily = "Montserrat";
    templateLook.fontScale = 0.05;
    SubtitleGroup group = groupWithEvents("g", 1);
    // The group starts with the default appearance, while the template's look differs in font
    // family and scale. So the assertion below can only pass if the template's look replaced it.
    group.defaultStyle = CaptionAppearance::defaultAppearance();
    const QJsonObject session{
        {"videoKey", "k"},
        {"subtitleGroups", QJsonArray{group.toJson()}},
        {"selectedTemplate", QJsonObject{{"id", "builtin.x"}, {"name", "X"}, {"appearance", templateLook.toJson()}}}};
    const QJsonObject archive{{"version", 2}, {"sessions", QJsonObject{{"k", session}}}};
    const QByteArray text = QJsonDocument(archive).toJson(QJsonDocument::Compact);
    expectAgreement(text);
    const auto full = ProjectSessionArchive::decode(text);
    const auto stored = StoredProjectSessionArchive::decode(text);
    ASSERT_TRUE(full);
    ASSERT_TRUE(stored);
    ASSERT_EQ(full->sessions.value("k").subtitleGroups.value(0).defaultStyle, templateLook);
    // Written in the migrated form, as the full decoder's archive is.
    EXPECT_EQ(stored->encode(), full->encode());
    EXPECT_FALSE(stored->encode().contains("selectedTemplate"));
}

// --- the writer thread

class WriterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The `data` folder does not exist when a test begins, so a successful write means the store
    // made it.
    QString file() const { return dir.filePath("data/project-sessions.json"); }
    // Archives differ only in `lastSessionKey`, so the file on disk tells which write came last.
    static StoredProjectSessionArchive withLastKey(int n) {
        StoredProjectSessionArchive archive;
        archive.lastSessionKey = QString::number(n);
        archive.sessions.insert("k", StoredSession(VideoWorkSession::fresh("k")));
        return archive;
    }
};

TEST_F(WriterTest, WritesInOrderCoalescedAndEndsWithTheLast) {
    ProjectSessionWriter writer(ProjectSessionStore{file()});
    // 200 writes are handed over without waiting; the file must end with the last one, "199".
    for (int n = 0; n < 200; ++n) writer.write(withLastKey(n));
    EXPECT_TRUE(writer.waitUntilWritten());
    EXPECT_TRUE(writer.isIdle());
    const auto onDisk = ProjectSessionStore{file()}.loadArchive();
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->lastSessionKey, "199");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.filePath("data")).entryList(QDir::Files | QDir::Hidden), QStringList{"project-sessions.json"});
}

// The writer goes out of scope without being waited on, yet the file holds the second archive, so
// its destruction finishes the writes handed over.
TEST_F(WriterTest, GoingAwayWritesWhatWasHandedOver) {
    {
        ProjectSessionWriter writer(ProjectSessionStore{file()});
        writer.write(withLastKey(1));
        writer.write(withLastKey(2));
    }
    const auto onDisk = ProjectSessionStore{file()}.loadArchive();
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->lastSessionKey, "2");
}

TEST_F(WriterTest, AFailedWriteIsReportedAndKeepsTheOldFile) {
    // A plain file named `blocker` sits where the store needs a folder, so the write cannot create
    // its file.
    ASSERT_TRUE(writeFile(dir.filePath("blocker"), "a file where a folder should be"));
    // Atomic so reading the count here is well defined whichever thread calls the callback.
    std::atomic<int> failures = 0;
    ProjectSessionWriter blocked(ProjectSessionStore{dir.filePath("blocker/project-sessions.json")},
                                 [&](const StorageError&) { ++failures; });
    blocked.write(withLastKey(1));
    EXPECT_FALSE(blocked.waitUntilWritten());
    EXPECT_EQ(failures, 1);
    // The failed write leaves the blocking file's bytes unchanged.
    EXPECT_EQ(readAll(dir.filePath("blocker")), QByteArray("a file where a folder should be"));

    ProjectSessionWriter writer(ProjectSessionStore{file()});
    EXPECT_TRUE(writer.waitUntilWritten()); // nothing handed over: nothing to wait for
    // A writer that was handed nothing creates no file.
    EXPECT_FALSE(QFileInfo::exists(file()));
}

} // namespace
