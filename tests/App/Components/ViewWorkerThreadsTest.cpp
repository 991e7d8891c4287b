#include "Views/Components/ViewWorkerThreads.h"

#include "Support/AwaitTask.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace halvet {
namespace {

using test::waitUntil;

// A view whose work may block closes without waiting for it: the work is asked to stop and runs
// out on its own thread.
TEST(ViewWorkerThreadsTest, TheEndNeverWaitsForTheWork)
{
    std::atomic<bool> release = false;
    std::atomic<bool> stopped = false;
    std::atomic<int> stage = 0;
    auto workers = std::make_unique<ViewWorkerThreads>();
    workers->threads().start([&](std::stop_token stopToken) {
        stage = 1;
        while (!release)
            std::this_thread::yield();
        stopped = stopToken.stop_requested();
        stage = 2;
    });
    ASSERT_TRUE(waitUntil([&] { return stage == 1; }));
    workers.reset();
    EXPECT_EQ(stage, 1);
    release = true;
    ASSERT_TRUE(waitUntil([&] { return stage == 2; }));
    EXPECT_TRUE(stopped);
}

} // namespace
} // namespace halvet
