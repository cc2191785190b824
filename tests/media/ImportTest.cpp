#include "MediaFixtures.h"
#include "media/MediaThreads.h"
#include "media/MediaToolService.h"
#include "media/Playability.h"
#include "media/VideoProcessService.h"
#include "support/QuitInChild.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Everything one import reported, in order.
struct ImportLog {
    std::vector<std::string> events;
    std::vector<double> progress;
    std::optional<VideoMetadata> working;
    std::optional<VideoMetadata> finished;
    std::optional<MediaError> failure;
    bool ended() const { return finished || failure; }
};

std::shared_ptr<ImportJob> start(const QString& path, ImportLog& log) {
    auto job = VideoProcessService::importVideo(path);
    QObject::connect(job.get(), &ImportJob::analyzing, [&log] { log.events.push_back("analyzing"); });
    QObject::connect(job.get(), &ImportJob::creatingPreview, [&log] { log.events.push_back("creatingPreview"); });
    QObject::connect(job.get(), &ImportJob::workingVideoReady, [&log](const VideoMetadata& v) {
        log.events.push_back("working");
        log.working = v;
    });
    QObject::connect(job.get(), &ImportJob::backgroundProgress, [&log](double v) { log.progress.push_back(v); });
    QObject::connect(job.get(), &ImportJob::finished, [&log](const VideoMetadata& v) {
        log.events.push_back("finished");
        log.finished = v;
    });
    QObject::connect(job.get(), &ImportJob::failed, [&log](const MediaError& e) {
        log.events.push_back("failed");
        log.failure = e;
    });
    return job;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs = kPatientMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) QTest::qWait(20);
    return done();
}

ImportLog importAndWait(const QString& path) {
    ImportLog log;
    auto job = start(path, log);
    EXPECT_TRUE(waitUntil([&] { return log.ended(); }));
    return log;
}

using Events = std::vector<std::string>;

} // namespace

TEST(Import, ShortVideoIsHandedOverThenCopiedOnce) {
    const QString source = copyTo(mediaFixture("multi.mkv"), scratchFolder("import") + "/Clip.mkv");
    ImportLog log = importAndWait(source);
    ASSERT_FALSE(log.failure) << log.failure->description().toStdString();
    EXPECT_EQ(log.events, (Events{"analyzing", "working", "finished"}));
    EXPECT_EQ(log.working->url.toLocalFile(), source);
    EXPECT_EQ(log.working->audios.size(), 2);
    EXPECT_EQ(log.working->subtitles.size(), 2);
    ASSERT_FALSE(log.progress.empty());
    EXPECT_EQ(log.progress.front(), 0.0);
    EXPECT_EQ(log.progress.back(), 1.0);
    const QString copy = log.finished->url.toLocalFile();
    EXPECT_EQ(copy, dataFolder() + "/Clip.mkv");
    EXPECT_EQ(readAll(copy), readAll(source));
    EXPECT_EQ(log.finished->subtitles.size(), 2);
    EXPECT_NE(log.finished->id, log.working->id);
    // The export reads the streams from the record instead of probing the copy again.
    ASSERT_TRUE(log.finished->container);
    EXPECT_EQ(log.finished->container->path, copy);
    QStringList types;
    for (const ContainerStream& s : log.finished->container->streams) types << s.codecType + ":" + s.codecName;
    EXPECT_EQ(types, (QStringList{"video:h264", "audio:aac", "audio:aac", "subtitle:subrip", "subtitle:ass"}));
    EXPECT_EQ(log.finished->container->streams[1].title, "Speech");

    ImportLog again = importAndWait(source);
    EXPECT_EQ(again.progress, std::vector<double>{1.0}); // the copy is already there
    EXPECT_EQ(again.finished->url.toLocalFile(), copy);
}

TEST(Import, LongUnplayableVideoGetsPreviewThenProxy) {
    const QString source = copyTo(mediaFixture("long_ffv1.mkv"), scratchFolder("long") + "/Long.mkv");
    ImportLog log = importAndWait(source);
    ASSERT_FALSE(log.failure) << log.failure->description().toStdString();
    EXPECT_EQ(log.events, (Events{"analyzing", "creatingPreview", "working", "finished"}));
    EXPECT_EQ(log.working->url.toLocalFile(), dataFolder() + "/Long-preview.mp4");
    EXPECT_EQ(VideoProcessService::previewSource(log.working->url.toLocalFile()), QFileInfo(source).absoluteFilePath());
    EXPECT_EQ(log.working->fileType, "mp4");
    EXPECT_EQ(log.working->fileSize, QFileInfo(source).size());
    // The clip plays, while the user sees the file picked: its name and its whole length.
    EXPECT_EQ(log.working->fileName.toStdString(), "Long-preview.mp4");
    EXPECT_EQ(log.working->displayName().toStdString(), "Long.mkv");
    EXPECT_NEAR(log.working->duration.seconds(), 70, 1);
    ASSERT_GE(log.progress.size(), 2u);
    EXPECT_EQ(log.progress.back(), 1.0);
    for (size_t i = 1; i < log.progress.size(); ++i) EXPECT_GT(log.progress[i], log.progress[i - 1]);
    const QString proxy = log.finished->url.toLocalFile();
    EXPECT_TRUE(proxy.endsWith("-norvelin.mp4"));
    EXPECT_NEAR(log.finished->duration.seconds(), 70, 1);
    // The proxy carries no subtitle streams; they stay listed and are read from the original.
    ASSERT_EQ(log.finished->subtitles.size(), 1);
    // An export muxes the original, so the record keeps the original's streams.
    ASSERT_TRUE(log.finished->container);
    EXPECT_EQ(log.finished->container->path, QFileInfo(source).absoluteFilePath());
    ASSERT_EQ(log.finished->container->streams.size(), 3);
    EXPECT_EQ(log.finished->container->streams[0].codecName, "ffv1");
    auto srt = MediaToolService::extractSubtitleStream(proxy, log.finished->subtitles[0].streamIndex, "srt");
    ASSERT_TRUE(srt) << srt.error().description().toStdString();
    EXPECT_TRUE(srt->contains("Segunda linha"));
}

namespace {

// The inode of a file (0 when it is not there): a clip cut again is a new file under the same name.
quint64 inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

// Runs the import of path until its working video is ready, then drops it.
// The job is dropped once the video works, which cancels its playback copy; the cancelled work is let
// end before the next step, so none of it outlives the test's folders or the process.
ImportLog importUntilWorking(const QString& path) {
    ImportLog log;
    {
        auto job = start(path, log);
        EXPECT_TRUE(waitUntil([&] { return log.working || log.failure; }));
    }
    mediaThreadPool()->waitForDone();
    return log;
}

} // namespace

// An interrupted import resumed with its source in place opens on the clip it cut before, at once;
// another file later found at that path (a second card in one reader) gets a clip of its own and leaves
// the first one's as it was.
TEST(Import, AResumedImportTakesItsClipAndAnotherFileAtThePathGetsItsOwn) {
    const QString source = copyTo(mediaFixture("long_ffv1.mkv"), scratchFolder("reader") + "/VID_0001.mkv");
    const ImportLog first = importUntilWorking(source);
    ASSERT_TRUE(first.working);
    const QString clip = first.working->url.toLocalFile();
    const quint64 inode = inodeOf(clip);
    ASSERT_NE(inode, 0u);
    const auto content = VideoProcessService::contentKey(source);
    ASSERT_TRUE(content);
    EXPECT_EQ(first.working->contentKey, *content);

    const ImportLog again = importUntilWorking(source);
    ASSERT_TRUE(again.working);
    EXPECT_EQ(again.events, (Events{"analyzing", "working"}));
    EXPECT_EQ(again.working->url.toLocalFile(), clip);
    EXPECT_EQ(inodeOf(clip), inode) << "the clip was cut again";
    EXPECT_NEAR(again.working->duration.seconds(), 70, 1); // the source's length, not the clip's
    EXPECT_EQ(again.working->displayName().toStdString(), "VID_0001.mkv");

    // The other card's file at the same path: refused by the player, so it is previewed too.
    ASSERT_TRUE(QFile::remove(source));
    copyTo(mediaFixture("long.webm"), source);
    Playability::setPredicate([](const FFProbeResult&) { return false; });
    const ImportLog other = importUntilWorking(source);
    Playability::setPredicate({});
    ASSERT_TRUE(other.working);
    EXPECT_EQ(other.events, (Events{"analyzing", "creatingPreview", "working"}));
    EXPECT_NE(other.working->url.toLocalFile(), clip);
    EXPECT_NE(other.working->contentKey, first.working->contentKey);
    EXPECT_EQ(inodeOf(clip), inode);
    EXPECT_EQ(VideoProcessService::previewSourceContentKey(clip), *content);
    EXPECT_EQ(VideoProcessService::existingPreviewClip(source, *content), clip);
    EXPECT_EQ(VideoProcessService::existingPreviewClip(source, other.working->contentKey),
              other.working->url.toLocalFile());
}

TEST(Import, PlayabilityDecidesThePath) {
    // The same long WebM: played directly, or previewed when the player is said to refuse it.
    const QString source = copyTo(mediaFixture("long.webm"), scratchFolder("webm") + "/Web.webm");
    Playability::setPredicate([](const FFProbeResult&) { return false; });
    ImportLog refused = importAndWait(source);
    Playability::setPredicate({});
    EXPECT_EQ(refused.events, (Events{"analyzing", "creatingPreview", "working", "finished"}));
    ImportLog played = importAndWait(source);
    EXPECT_EQ(played.events, (Events{"analyzing", "working", "finished"}));
    EXPECT_EQ(played.finished->url.toLocalFile(), dataFolder() + "/Web.webm");
}

TEST(Import, LongAudioWithoutPictureIsCopiedLikeAPlayableFile) {
    // Nothing to preview: the file is copied and played as it is.
    for (const QString& name : {QStringLiteral("Talk.wav"), QStringLiteral("Talk.mp3")}) {
        SCOPED_TRACE(name.toStdString());
        const QString source = scratchFolder("audio") + "/" + name;
        QString error;
        ASSERT_TRUE(runFfmpeg({"-y", "-f", "lavfi", "-i", "sine=frequency=300:duration=65", "-ac", "1", "-ar", "8000", source},
                              &error))
            << error.toStdString();
        ImportLog log = importAndWait(source);
        ASSERT_FALSE(log.failure) << log.failure->description().toStdString();
        EXPECT_EQ(log.events, (Events{"analyzing", "working", "finished"}));
        EXPECT_EQ(log.finished->url.toLocalFile(), dataFolder() + "/" + name);
        EXPECT_NEAR(log.finished->duration.seconds(), 65, 1);
    }
}

TEST(Import, FailuresAreReadable) {
    ImportLog missing = importAndWait("/nonexistent/video.mp4");
    EXPECT_EQ(missing.events, Events{"failed"});
    ASSERT_TRUE(missing.failure);
    EXPECT_EQ(missing.failure->as<VideoProcessError>() ? *missing.failure->as<VideoProcessError>()
                                                       : VideoProcessError::copyFailed,
              VideoProcessError::sourceNotAccessible);
    EXPECT_FALSE(missing.failure->description().isEmpty());

    const QString garbage = scratchFolder("badimport") + "/bad.mp4";
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a video");
    f.close();
    ImportLog bad = importAndWait(garbage);
    EXPECT_EQ(bad.events, (Events{"analyzing", "failed"}));
    ASSERT_TRUE(bad.failure);
    EXPECT_FALSE(bad.failure->description().trimmed().isEmpty());
}

TEST(Import, CancelledImportReportsNothingMore) {
    const QString source = copyTo(mediaFixture("short.mp4"), scratchFolder("cancelimport") + "/Cancel.mp4");
    ImportLog log;
    auto job = start(source, log);
    QObject::connect(job.get(), &ImportJob::analyzing, job.get(), [&] { job->cancel(); });
    ASSERT_TRUE(waitUntil([&] { return !log.events.empty(); }));
    mediaThreadPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.events, Events{"analyzing"});
    EXPECT_TRUE(log.progress.empty());
}

TEST(Import, PickedFileInsideTheDataFolderIsKept) {
    const QString inside = copyTo(mediaFixture("short.mp4"), dataFolder() + "/Inside.mp4");
    const QByteArray bytes = readAll(inside);
    ImportLog log = importAndWait(inside);
    ASSERT_TRUE(log.finished);
    EXPECT_EQ(log.finished->url.toLocalFile(), inside);
    EXPECT_EQ(log.progress, std::vector<double>{1.0});
    ASSERT_TRUE(VideoProcessService::removeWorkspaceFiles(inside));
    EXPECT_EQ(readAll(inside), bytes);
}

TEST(Import, SameNamedVideosKeepSeparateCopies) {
    const QString dir = scratchFolder("twins");
    const QString first = copyTo(mediaFixture("short.mp4"), dir + "/a/Twin.mp4");
    const QString second = copyTo(mediaFixture("rot.mp4"), dir + "/b/Twin.mp4");
    ImportLog a = importAndWait(first);
    ImportLog b = importAndWait(second);
    ASSERT_TRUE(a.finished && b.finished);
    EXPECT_NE(a.finished->url, b.finished->url);
    EXPECT_EQ(readAll(a.finished->url.toLocalFile()), readAll(first));
    EXPECT_EQ(readAll(b.finished->url.toLocalFile()), readAll(second));
    // The second copy is named apart in the data folder; both records still name the file picked.
    EXPECT_EQ(b.finished->fileName, QFileInfo(b.finished->url.toLocalFile()).fileName());
    EXPECT_NE(b.finished->fileName, "Twin.mp4");
    EXPECT_EQ(a.finished->displayName(), "Twin.mp4");
    EXPECT_EQ(b.finished->displayName(), "Twin.mp4");
}

TEST(Import, CopiesNamedLikeAPreviewOrProxySurviveAnotherVideosImport) {
    const QString dir = scratchFolder("lookalikes");
    for (const QString& name : {QStringLiteral("Trailer-preview.mp4"), QStringLiteral("Trailer-proxy.mp4")}) {
        SCOPED_TRACE(name.toStdString());
        const QString picked = copyTo(mediaFixture("short.mp4"), dir + "/" + name);
        ImportLog log = importAndWait(picked);
        ASSERT_TRUE(log.finished);
        const QString copy = log.finished->url.toLocalFile();
        // Another video named Trailer gets its preview clip and its proxy name.
        const QString other = copyTo(mediaFixture("rot.mp4"), dir + "/Trailer.mkv");
        auto preview = VideoProcessService::previewPath(other);
        ASSERT_TRUE(preview);
        ASSERT_TRUE(MediaToolService::createPreviewClip(other, *preview, 2, {}, kPatientPreviewLimits));
        ASSERT_TRUE(MediaToolService::proxyPath(other));
        EXPECT_EQ(readAll(copy), readAll(picked));
    }
}

TEST(Import, DroppingTheJobCancelsIt) {
    const QString source = copyTo(mediaFixture("long_ffv1.mkv"), scratchFolder("dropped") + "/Dropped.mkv");
    bool started = false;
    {
        auto job = VideoProcessService::importVideo(source);
        QObject::connect(job.get(), &ImportJob::analyzing, [&] { started = true; });
        ASSERT_TRUE(waitUntil([&] { return started; }));
    }
    // The preview or proxy under way stops, and leaves no file behind.
    mediaThreadPool()->waitForDone();
    EXPECT_TRUE(QDir(dataFolder()).entryList({"Dropped*"}, QDir::Files).isEmpty())
        << QDir(dataFolder()).entryList({"Dropped*"}, QDir::Files).join(' ').toStdString();
}

// The owner's last handle may go inside any of the job's reports: nothing follows it, nothing breaks.
TEST(ImportJobLifetime, AnOwnerMayDropTheJobInsideItsReports) {
    const QString dir = scratchFolder("dropinside");
    const QString video = copyTo(mediaFixture("short.mp4"), dir + "/DropInside.mp4");
    struct Case {
        const char* name;
        QString path;
        std::string dropAt;
        Events expected;
    };
    const std::vector<Case> cases{{"at the start", video, "analyzing", {"analyzing"}},
                                  {"at the end", video, "finished", {"analyzing", "working", "finished"}},
                                  {"at a failure", dir + "/missing.mp4", "failed", {"failed"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportLog log;
        bool destroyed = false;
        auto job = start(c.path, log);
        QObject::connect(job.get(), &QObject::destroyed, [&] { destroyed = true; });
        auto dropAt = [&](const std::string& event) {
            return [&, event] {
                if (c.dropAt == event) job.reset();
            };
        };
        QObject::connect(job.get(), &ImportJob::analyzing, dropAt("analyzing"));
        QObject::connect(job.get(), &ImportJob::finished, dropAt("finished"));
        QObject::connect(job.get(), &ImportJob::failed, dropAt("failed"));
        ASSERT_TRUE(waitUntil([&] { return destroyed; }));
        mediaThreadPool()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(log.events, c.expected);
    }
}

// Run in a child process by the test below: the process quits while the jobs' queued reports are
// still waiting, so the queue is cleared with the application and drops the last handles.
TEST(ImportJobLifetime, DISABLED_QuitsWithJobsInEveryState) {
    const QString dir = scratchFolder("quit");
    const QString video = copyTo(mediaFixture("short.mp4"), dir + "/Quit.mp4");
    const QString probing = dir + "/probing";
    const QString slowProbe = writeFakeTool("slow-ffprobe", QStringLiteral("touch '%1'; exec sleep 30").arg(probing));

    auto finishedQueued = VideoProcessService::importVideo(video);
    auto failedQueued = VideoProcessService::importVideo(dir + "/missing.mp4");
    auto cancelled = VideoProcessService::importVideo(video);
    cancelled->cancel();
    auto notStarted = VideoProcessService::importVideo(video); // kept until the end of the test
    mediaThreadPool()->waitForDone();
    // Still probing when the process quits.
    MediaToolService::setToolPath(MediaTool::ffprobe, slowProbe);
    auto running = VideoProcessService::importVideo(video);
    // Its probe started; the event loop is not run, so the reports stay queued.
    QDeadlineTimer starting(kPatientMs);
    while (!QFileInfo::exists(probing) && !starting.hasExpired()) QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(probing)) << "the probe never started";
    // Only the queued reports hold these now.
    finishedQueued.reset();
    failedQueued.reset();
    cancelled.reset();
    running.reset();
    mediaThreadPool()->waitForDone();
    MediaToolService::setToolPath(MediaTool::ffprobe, {});
}

TEST(ImportJobLifetime, QuittingWithJobsInEveryStateEndsTheProcess) { test::expectDisabledTestQuitsCleanly(QStringLiteral("ImportJobLifetime.DISABLED_QuitsWithJobsInEveryState")); }
