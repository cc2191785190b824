// The start's removal of preview clips that no saved work reaches: a clip of an interrupted import
// stays while its recent entry names it or its source; every other clip goes, with its group files.
#include "app/LeftoverCleanup.h"
#include "app/UnreachablePreviewClips.h"
#include "media/SubtitlesService.h"
#include "media/VideoProcessService.h"
#include "state/SessionKey.h"
#include "storage/ProjectSessionArchive.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace norvelin;
using namespace norvelin::test;

namespace {

ProjectRecentEntry entryFor(const QString& key, const QString& videoPath) {
    ProjectRecentEntry entry;
    entry.sessionKey = key;
    entry.displayName = QFileInfo(videoPath).fileName();
    entry.videoPath = videoPath;
    entry.fileSize = 1234;
    entry.updatedAt = QDateTime::currentDateTimeUtc();
    return entry;
}

// The record of a video at `path`, as an import makes it.
VideoMetadata record(const QString& path, qint64 size) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(path);
    video.fileName = QFileInfo(path).fileName();
    video.fileType = QFileInfo(path).suffix().toLower();
    video.fileSize = size;
    return video;
}

} // namespace

TEST(PreviewClipSweep, OnlyClipsNoSavedWorkReachesAreRemovedAtStart) {
    QTemporaryDir folder, elsewhere;
    const auto at = [&](const char* name) { return QDir(folder.path()).filePath(QString::fromUtf8(name)); };
    const QString source = QDir(elsewhere.path()).filePath(QStringLiteral("Aula.avi"));
    ASSERT_TRUE(writeFile(source, "source"));
    struct Case {
        const char* clip;
        bool kept;
    };
    const Case cases[] = {
        {"Aula-preview.mp4", true},       // its entry names the source
        {"Palestra-preview.mp4", true},   // its entry names the clip, as earlier versions wrote it
        {"Filme-preview.mp4", true},      // a video of the user's, named by its session
        {"Concluido-preview.mp4", false}, // the import finished: nothing names it
        {"Perdido-preview.mp4", false},   // its interrupted import's entry is gone
    };
    for (const Case& c : cases) ASSERT_TRUE(writeFile(at(c.clip), "clip"));
    const QString unfinished = at("Aula-preview.mp4.tmp.mp4");
    ASSERT_TRUE(writeFile(unfinished, "partial"));
    // A link to a clip is never followed, nor removed.
    const QString link = at("Ligado-preview.mp4");
    ASSERT_TRUE(QFile::link(at("Concluido-preview.mp4"), link));

    ProjectSessionArchive archive;
    archive.recents << entryFor(QStringLiteral("import|Aula|avi"), source)
                    << entryFor(QStringLiteral("import|Palestra|mkv"), at("Palestra-preview.mp4"))
                    << entryFor(at("Outro.mp4") + QStringLiteral("|10"), at("Outro.mp4"));
    VideoWorkSession session;
    session.videoKey = at("Filme-preview.mp4") + QStringLiteral("|4");
    archive.sessions.insert(session.videoKey, session);
    ASSERT_TRUE(ProjectSessionStore{at("project-sessions.json")}.saveArchive(archive));

    EXPECT_EQ(removeUnreachablePreviewClips(folder.path()), 2);
    for (const Case& c : cases) EXPECT_EQ(QFile::exists(at(c.clip)), c.kept) << c.clip;
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFile::exists(source));
    EXPECT_TRUE(QFile::exists(unfinished)); // the start's other rules see to unfinished clips

    // The start's clean-up runs it; while the archive cannot be read, every clip stays.
    ASSERT_TRUE(writeFile(at("Outra-preview.mp4"), "clip"));
    EXPECT_GE(LeftoverCleanup::removeLeftovers(folder.path()), 1);
    EXPECT_FALSE(QFile::exists(at("Outra-preview.mp4")));
    ASSERT_TRUE(writeFile(at("Outra-preview.mp4"), "clip"));
    ASSERT_TRUE(writeFile(at("project-sessions.json"), "{not json"));
    EXPECT_EQ(removeUnreachablePreviewClips(folder.path()), 0);
    EXPECT_TRUE(QFile::exists(at("Outra-preview.mp4")));
}

// Two cards' files of one name each have a clip, the second under a name keyed by its path, and each
// clip has a record of the file it was cut from: both stay while their entries name the sources. A
// clip nothing reaches goes with its record, and a record whose clip has gone goes too.
TEST(PreviewClipSweep, ClipsOfSameNamedVideosStayWithTheirRecords) {
    QTemporaryDir folder, elsewhere;
    const auto at = [&](const QString& name) { return QDir(folder.path()).filePath(name); };
    const auto card = [&](const char* name) { return QDir(elsewhere.path()).filePath(QString::fromUtf8(name)); };
    const QString first = card("card1/VID_0001.avi"), second = card("card2/VID_0001.avi"), third = card("card3/VID_0001.avi");
    const QString firstClip = at(VideoProcessService::previewFileName(first));
    const QString secondClip = at(VideoProcessService::keyedPreviewFileName(second));
    const QString droppedClip = at(VideoProcessService::keyedPreviewFileName(third));
    const QString orphanRecord = VideoProcessService::previewSourceRecordPath(at(QStringLiteral("Gone-preview.mp4")));
    for (const QString& clip : {firstClip, secondClip, droppedClip}) {
        ASSERT_TRUE(writeFile(clip, "clip"));
        ASSERT_TRUE(writeFile(VideoProcessService::previewSourceRecordPath(clip), "{}"));
    }
    ASSERT_TRUE(writeFile(orphanRecord, "{}"));

    ProjectSessionArchive archive;
    archive.recents << entryFor(QStringLiteral("import|VID_0001|avi"), second)
                    << entryFor(QStringLiteral("import|VID_0001|avi|") + first, first);
    ASSERT_TRUE(ProjectSessionStore{at(QStringLiteral("project-sessions.json"))}.saveArchive(archive));

    EXPECT_EQ(removeUnreachablePreviewClips(folder.path()), 3);
    for (const QString& clip : {firstClip, secondClip}) {
        EXPECT_TRUE(QFile::exists(clip)) << clip.toStdString();
        EXPECT_TRUE(QFile::exists(VideoProcessService::previewSourceRecordPath(clip))) << clip.toStdString();
    }
    EXPECT_FALSE(QFile::exists(droppedClip));
    EXPECT_FALSE(QFile::exists(VideoProcessService::previewSourceRecordPath(droppedClip)));
    EXPECT_FALSE(QFile::exists(orphanRecord));
}

// A clip is kept by the source it records and that source's content, not by its name: after the first
// card's import moved onto its playback copy, the second card's entry (same base name, another folder)
// keeps only its own clip. The first card's plain clip, a clip of another file once at the second
// card's path, and the group subtitle files written beside them go; the kept clip's stay.
TEST(PreviewClipSweep, ClipsAreKeptByTheirRecordedSourceNotByTheirName) {
    QTemporaryDir folder, elsewhere;
    const auto at = [&](const QString& name) { return QDir(folder.path()).filePath(name); };
    const QString first = QDir(elsewhere.path()).filePath(QStringLiteral("card1/DCIM/VID_0001.avi"));
    const QString second = QDir(elsewhere.path()).filePath(QStringLiteral("card2/DCIM/VID_0001.avi"));
    const QString firstClip = at(VideoProcessService::previewFileName(first));
    const QString secondClip = at(VideoProcessService::keyedPreviewFileName(second));
    const QString earlierClip = at(VideoProcessService::contentKeyedPreviewFileName(second, QStringLiteral("cccccccccccc")));
    const struct {
        QString clip;
        QString source;
        QString content;
        bool kept;
    } clips[] = {
        {firstClip, first, QStringLiteral("aaaaaaaaaaaa"), false},
        {secondClip, second, QStringLiteral("bbbbbbbbbbbb"), true},
        {earlierClip, second, QStringLiteral("cccccccccccc"), false},
    };
    const auto groupFile = [](const QString& clip) {
        return clip.chopped(4) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
               + QStringLiteral(".ass");
    };
    QStringList groupFiles;
    for (const auto& c : clips) {
        ASSERT_TRUE(writeFile(c.clip, "clip"));
        VideoProcessService::recordPreviewSource(c.clip, c.source, c.content);
        ASSERT_EQ(VideoProcessService::previewSourceContentKey(c.clip), c.content);
        groupFiles << groupFile(c.clip);
        ASSERT_TRUE(writeFile(groupFiles.last(), "[Script Info]"));
    }
    // One of a clip gone before, whose record is still there.
    const QString goneClip = at(QStringLiteral("Antigo-preview.mp4"));
    const QString orphanGroupFile = groupFile(goneClip);
    ASSERT_TRUE(writeFile(orphanGroupFile, "[Script Info]"));
    VideoProcessService::recordPreviewSource(goneClip, QDir(elsewhere.path()).filePath(QStringLiteral("Antigo.avi")));
    // The first card's project now opens on its playback copy.
    const QString copy = at(QStringLiteral("VID_0001-aaaaaaaaaaaa-norvelin.mp4"));
    ASSERT_TRUE(writeFile(copy, "copy"));

    ProjectSessionArchive archive;
    ProjectRecentEntry interrupted = entryFor(QStringLiteral("import|VID_0001|avi"), second);
    interrupted.displayName = QFileInfo(secondClip).fileName();
    interrupted.contentKey = QStringLiteral("bbbbbbbbbbbb");
    archive.recents << interrupted << entryFor(copy + QStringLiteral("|4"), copy);
    VideoWorkSession session;
    session.videoKey = copy + QStringLiteral("|4");
    archive.sessions.insert(session.videoKey, session);
    ASSERT_TRUE(ProjectSessionStore{at(QStringLiteral("project-sessions.json"))}.saveArchive(archive));

    EXPECT_EQ(removeUnreachablePreviewClips(folder.path()), 8);
    for (int i = 0; i < int(std::size(clips)); ++i) {
        const auto& c = clips[i];
        EXPECT_EQ(QFile::exists(c.clip), c.kept) << c.clip.toStdString();
        EXPECT_EQ(QFile::exists(VideoProcessService::previewSourceRecordPath(c.clip)), c.kept) << c.clip.toStdString();
        EXPECT_EQ(QFile::exists(groupFiles[i]), c.kept) << groupFiles[i].toStdString();
    }
    EXPECT_FALSE(QFile::exists(orphanGroupFile));
    EXPECT_FALSE(QFile::exists(VideoProcessService::previewSourceRecordPath(goneClip)));
    EXPECT_TRUE(QFile::exists(copy));
}

// A video of the user's named like a clip, in another container, is no clip: its group files stay at
// every start. A clip nothing reaches goes with its group files.
TEST(PreviewClipSweep, AVideoNamedLikeAClipKeepsItsGroupFiles) {
    QTemporaryDir folder;
    const auto at = [&](const QString& name) { return QDir(folder.path()).filePath(name); };
    const VideoMetadata trailer = record(at(QStringLiteral("Trailer-preview.mkv")), 7);
    const VideoMetadata clip = record(at(QStringLiteral("Aula-preview.mp4")), 4);
    ASSERT_TRUE(writeFile(at(trailer.fileName), "a video"));
    ASSERT_TRUE(writeFile(at(clip.fileName), "clip"));
    const QString trailerGroupFile = at(SubtitlesService::groupSubtitleFileName(QUuid::createUuid(), trailer));
    const QString clipGroupFile = at(SubtitlesService::groupSubtitleFileName(QUuid::createUuid(), clip));
    ASSERT_TRUE(writeFile(trailerGroupFile, "[Script Info]"));
    ASSERT_TRUE(writeFile(clipGroupFile, "[Script Info]"));

    ProjectSessionArchive archive;
    VideoWorkSession session;
    session.videoKey = at(trailer.fileName) + QStringLiteral("|7");
    archive.sessions.insert(session.videoKey, session);
    archive.recents << entryFor(session.videoKey, at(trailer.fileName));
    ASSERT_TRUE(ProjectSessionStore{at(QStringLiteral("project-sessions.json"))}.saveArchive(archive));

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        LeftoverCleanup::removeLeftovers(folder.path());
        EXPECT_TRUE(QFile::exists(at(trailer.fileName)));
        EXPECT_TRUE(QFile::exists(trailerGroupFile));
        EXPECT_FALSE(QFile::exists(at(clip.fileName)));
        EXPECT_FALSE(QFile::exists(clipGroupFile));
    }
}

// The user's own Trailer-preview.mkv, with a saved group, has the stem of the clip Trailer-preview.mp4 of
// an unplayable Trailer.avi. Once the AVI's copy has finished, the starts remove the clip and the group
// file written while it was open, and keep the MKV's, whether its import finished or was interrupted.
TEST(PreviewClipSweep, AVideoWithTheStemOfAClipKeepsItsGroupFilesWhenTheClipGoes) {
    const auto groupOf = [](const QUuid& id) {
        SubtitleGroup group;
        group.id = id;
        group.name = QStringLiteral("Legendas");
        group.origin = SubtitleGroupOrigin::manual();
        return group;
    };
    struct Case {
        const char* name;
        bool copied; // the MKV's import finished; else it was interrupted before its copy
    };
    for (const Case& c : {Case{"copied", true}, Case{"interrupted", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder, elsewhere;
        const auto at = [&](const QString& name) { return QDir(folder.path()).filePath(name); };
        const QString avi = QDir(elsewhere.path()).filePath(QStringLiteral("Trailer.avi"));
        const QString picked = QDir(elsewhere.path()).filePath(QStringLiteral("Trailer-preview.mkv"));
        ASSERT_TRUE(writeFile(avi, "an unplayable video"));
        ASSERT_TRUE(writeFile(picked, "a video of the user's"));
        const VideoMetadata mkv = record(c.copied ? at(QStringLiteral("Trailer-preview.mkv")) : picked, 7);
        if (c.copied) {
            ASSERT_TRUE(writeFile(videoFilePath(mkv), "a video of the user's"));
        }
        const VideoMetadata clip = record(at(QStringLiteral("Trailer-preview.mp4")), 4);
        const VideoMetadata aviCopy = record(at(QStringLiteral("Trailer.avi")), 9);
        ASSERT_TRUE(writeFile(videoFilePath(clip), "clip"));
        VideoProcessService::recordPreviewSource(videoFilePath(clip), avi, QStringLiteral("aaaaaaaaaaaa"));
        ASSERT_TRUE(writeFile(videoFilePath(aviCopy), "copy"));

        // The AVI's group was written beside its clip while the clip was open, and beside its copy since.
        const QUuid mkvGroup = QUuid::createUuid(), aviGroup = QUuid::createUuid();
        const QString mkvGroupFile = at(SubtitlesService::groupSubtitleFileName(mkvGroup, mkv));
        const QString clipGroupFile = at(SubtitlesService::groupSubtitleFileName(aviGroup, clip));
        const QString copyGroupFile = at(SubtitlesService::groupSubtitleFileName(aviGroup, aviCopy));
        ASSERT_EQ(QFileInfo(mkvGroupFile).fileName().chopped(41), QFileInfo(clipGroupFile).fileName().chopped(41));
        for (const QString& file : {mkvGroupFile, clipGroupFile, copyGroupFile}) ASSERT_TRUE(writeFile(file, "[Script Info]"));

        ProjectSessionArchive archive;
        VideoWorkSession mkvSession = VideoWorkSession::fresh(c.copied ? sessionKey(mkv) : provisionalSessionKey(picked));
        mkvSession.subtitleGroups = {groupOf(mkvGroup)};
        VideoWorkSession aviSession = VideoWorkSession::fresh(sessionKey(aviCopy));
        aviSession.subtitleGroups = {groupOf(aviGroup)};
        for (const VideoWorkSession& session : {mkvSession, aviSession}) archive.sessions.insert(session.videoKey, session);
        archive.recents << entryFor(mkvSession.videoKey, videoFilePath(mkv)) << entryFor(aviSession.videoKey, videoFilePath(aviCopy));
        ASSERT_TRUE(ProjectSessionStore{at(QStringLiteral("project-sessions.json"))}.saveArchive(archive));

        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            LeftoverCleanup::removeLeftovers(folder.path());
            EXPECT_FALSE(QFile::exists(videoFilePath(clip)));
            EXPECT_FALSE(QFile::exists(clipGroupFile));
            EXPECT_TRUE(QFile::exists(mkvGroupFile)) << "the group file of the user's Trailer-preview.mkv was removed";
            EXPECT_TRUE(QFile::exists(copyGroupFile));
            EXPECT_TRUE(QFile::exists(videoFilePath(mkv)));
        }
    }
}
