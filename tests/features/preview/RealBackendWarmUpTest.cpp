// The real backend makes the first player only once the player warm-up is done: a player made before it
// would start the media framework and reach the audio server in the GUI thread. ctest runs each test in a
// process of its own, so the warm-up starts here.
#include "PreviewFixture.h"
#include "app/ShellParts.h"

#include "features/preview/PreviewPlayerBackend.h"
#include "features/preview/VideoPreviewModel.h"
#include "playback/PlayerWarmUp.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace norvelin::test
