#include "state/GlobalAppState.h"

#include <gtest/gtest.h>

#include <thread>

using namespace norvelin;

#if NORVELIN_STRICT_CHECKS
// The shared store lives on the application's thread; a worker reaching it is stopped in every build CI
// runs, not only in debug builds.
TEST(GlobalAppStateDeathTest, TheSharedStoreStopsAWorkerThreadThatReachesIt) {
    EXPECT_DEATH(
        {
            std::thread worker([] { GlobalAppState::shared(); });
            worker.join();
        },
        "GlobalAppState::shared: used off the application's thread");
}
#endif
