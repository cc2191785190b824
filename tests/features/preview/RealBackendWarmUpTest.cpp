// The real backend makes the first player only once the player warm-up is done: a player made before it
// would start the media framework and reach the audio server in the GUI thread. ctest runs each test in a
// process of its own, so the warm-up starts here. A warm-up held past its patience in the media framework
// leaves the preview saying its player is late, until it ends.
#include "PreviewFixture.h"
#include "app/ShellParts.h"

#include "features/preview/PreviewPlayerBackend.h"
#include "features/preview/VideoPreviewModel.h"
#include "playback/PlayerWarmUp.h"
#include "support/HeldAudioSink.h"
#include "support/TestEnvironment.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>

namespace norvelin::test {
namespace {

class RealBackend : public PreviewStateTest {};

TEST_F(RealBackend, TheFirstVideoWaitsForThePlayerWarmUp) {
    if (PlayerWarmUp::isDone()) GTEST_SKIP() << "the warm-up already ran in this process: run this test alone";
    const QString path = makePatternVideo(dir.path());
    ASSERT_FALSE(path.isEmpty()) << "ffmpeg could not make the test video";
    QtPreviewPlayerBackend backend;

    // Asked directly: the answer comes after the warm-up, never at once.
    QObject context;
    std::optional<bool> warmWhenReady;
    backend.whenPlayersCanBeMade(&context, [&] { warmWhenReady = PlayerWarmUp::isDone(); });
    EXPECT_FALSE(warmWhenReady.has_value()) << "players were said to be ready before the warm-up ended";

    // Through the preview, the video open from the start: its player is made after the warm-up.
    VideoPreviewModel model(*state, backend);
    bool madeBeforeWarmUp = false;
    QObject::connect(&model, &VideoPreviewModel::playerStateChanged, &model, [&] {
        if (model.activePlayerPath() && !PlayerWarmUp::isDone()) madeBeforeWarmUp = true;
    });
    state->setImportedVideo(patternVideo(path));
    model.appear();
    ASSERT_TRUE(waitFor([&] { return warmWhenReady.has_value() && model.activePlayerPath() == std::optional(path); }))
        << "answered: " << warmWhenReady.has_value() << ", the preview's player: " << model.activePlayerPath().value_or(QStringLiteral("none")).toStdString()
        << ", warm-up done: " << PlayerWarmUp::isDone();
    EXPECT_TRUE(*warmWhenReady) << "players were said to be ready before the warm-up ended";
    EXPECT_FALSE(madeBeforeWarmUp) << "the preview made its player before the warm-up ended";
    PlayerWarmUp::waitForWorker();
}

// The child: the warm-up is held in an audio sink that does not open until the test lets it go, past
// the warm-up's patience (as on a heavily loaded machine).
TEST_F(RealBackend, DISABLED_WaitsForAPlayerWarmUpHeldPastItsPatience) {
    const QString path = makePatternVideo(dir.path());
    ASSERT_FALSE(path.isEmpty()) << "ffmpeg could not make the test video";
    QtPreviewPlayerBackend backend;
    VideoPreviewModel model(*state, backend);
    state->setImportedVideo(patternVideo(path));
    model.appear();
    const QString mark = qEnvironmentVariable(kHeldSinkMark.toLatin1().constData());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(mark); }, 150000)) << "the warm-up never reached the audio sink";
    ASSERT_TRUE(waitFor([] { return PlayerWarmUp::isOverdue(); }, 150000)) << "the warm-up never counted as overdue";

    // Late is no failure: the preview says so and goes on loading, with no player made meanwhile.
    ASSERT_TRUE(waitFor([&] { return model.isPlayerStartLate() || model.loadFailure().has_value(); }))
        << "the preview does not say its player is late";
    EXPECT_FALSE(model.loadFailure().has_value()) << "told as a video that cannot play: " << model.loadFailure()->toStdString();
    EXPECT_TRUE(model.isPlayerLoading());
    EXPECT_EQ(model.player(), nullptr);

    // Once the warm-up ends, the same video plays, not picked again.
    QFile release(qEnvironmentVariable(kHeldSinkRelease.toLatin1().constData()));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    ASSERT_TRUE(waitFor([&] { return model.activePlayerPath() == std::optional(path) || model.loadFailure().has_value(); }))
        << "the preview's player never came; warm-up done: " << PlayerWarmUp::isDone();
    EXPECT_EQ(model.activePlayerPath(), std::optional(path))
        << "failure: " << model.loadFailure().value_or(QString()).toStdString();
    EXPECT_TRUE(PlayerWarmUp::isDone());
    EXPECT_FALSE(model.isPlayerStartLate());
    EXPECT_FALSE(model.isPlayerLoading());

    // And so does the next video.
    const QString next = dir.filePath(QStringLiteral("next.mp4"));
    ASSERT_TRUE(QFile::copy(path, next));
    state->setImportedVideo(previewVideo(next, 640, 360, 4));
    ASSERT_TRUE(waitFor([&] { return model.activePlayerPath() == std::optional(next); }))
        << "no player for the next video; failure: " << model.loadFailure().value_or(QString()).toStdString();
    PlayerWarmUp::waitForWorker();
}

TEST(RealBackendHeld, APreviewWhosePlayerWarmUpIsHeldPastItsPatienceSaysItIsLateAndPlaysOnceItEnds) {
    const QString mark = QDir(sandboxRoot()).filePath(QStringLiteral("held"));
    const QString release = QDir(sandboxRoot()).filePath(QStringLiteral("release"));
    const ChildRun child =
        runWithHeldAudioSink(QStringLiteral("RealBackend.DISABLED_WaitsForAPlayerWarmUpHeldPastItsPatience"), mark, release, 580000);
    ASSERT_TRUE(child.ended) << "the child never ended:\n" << child.output.toStdString();
    EXPECT_EQ(child.status, QProcess::NormalExit);
    EXPECT_EQ(child.code, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test.")) << "the child ran no test:\n" << child.output.toStdString();
}

} // namespace
} // namespace norvelin::test
