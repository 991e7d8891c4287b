#include "Support/AwaitTask.h"

#include "ViewModels/TaskHandle.h"
#include "ViewModels/WorkerThreads.h"

#include <QObject>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace halvet::test {
namespace {

// Counts how many of its kind are alive, to see a coroutine frame go.
struct FrameProbe
{
    explicit FrameProbe(int &alive)
        : m_alive(alive)
    {
        ++m_alive;
    }
    ~FrameProbe() { --m_alive; }
    int &m_alive;
};

class AsyncTaskTest : public ::testing::Test
{
protected:
    AsyncTask<int> doubledOnWorker(QObject *guard, int value)
    {
        const auto doubled = [value](std::stop_token) { return value * 2; };
        const int result = co_await threads.run(guard, std::stop_token(), doubled);
        co_return result;
    }

    AsyncTask<int> sumOfTwoWaits(QObject *guard)
    {
        const int first = co_await doubledOnWorker(guard, 10);
        const int second = co_await doubledOnWorker(guard, 11);
        co_return first + second;
    }

    AsyncTask<> failing(QObject *guard)
    {
        const auto fail = [](std::stop_token) { throw std::runtime_error("worker failed"); };
        co_await threads.run(guard, std::stop_token(), fail);
    }

    AsyncTask<> waitThenMark(QObject *guard, int &alive, bool &continued, std::atomic<bool> &release)
    {
        FrameProbe probe(alive);
        const auto waitForRelease = [&release](std::stop_token) {
            while (!release)
                std::this_thread::yield();
        };
        co_await threads.run(guard, std::stop_token(), waitForRelease);
        continued = true;
    }

    AsyncTask<> outerWaiting(QObject *guard, int &alive, bool &continued, std::atomic<bool> &release)
    {
        FrameProbe probe(alive);
        co_await waitThenMark(guard, alive, continued, release);
        continued = true;
    }

    WorkerThreads threads;
};

TEST_F(AsyncTaskTest, ResultsAndErrorsComeBackOnTheGuiThread)
{
    QObject guard;
    EXPECT_EQ(await(doubledOnWorker(&guard, 21)), 42);
    EXPECT_EQ(await(sumOfTwoWaits(&guard)), 42);
    EXPECT_THROW(await(failing(&guard)), std::runtime_error);
}

TEST_F(AsyncTaskTest, DroppedTaskRunsToItsEnd)
{
    QObject guard;
    int alive = 0;
    bool continued = false;
    std::atomic<bool> release = true;
    outerWaiting(&guard, alive, continued, release).detach();
    EXPECT_EQ(alive, 2);
    ASSERT_TRUE(waitUntil([&] { return alive == 0; }));
    EXPECT_TRUE(continued);
}

TEST_F(AsyncTaskTest, TasksOfAGoneGuardAreDestroyedWithoutResuming)
{
    auto guard = std::make_unique<QObject>();
    int alive = 0;
    bool continued = false;
    std::atomic<bool> release = false;
    outerWaiting(guard.get(), alive, continued, release).detach();
    EXPECT_EQ(alive, 2);
    guard.reset();
    release = true;
    ASSERT_TRUE(threads.waitForAll(std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return alive == 0; }));
    EXPECT_FALSE(continued);
}

TEST_F(AsyncTaskTest, CancellingTheTaskStopsItsWork)
{
    const TaskHandlePtr task = TaskHandle::make();
    std::atomic<bool> stopped = false;
    threads.start(
        [&stopped](std::stop_token stopToken) {
            while (!stopToken.stop_requested())
                std::this_thread::yield();
            stopped = true;
        },
        task->token());
    EXPECT_FALSE(threads.waitForAll(std::chrono::milliseconds(50)));
    task->cancel();
    EXPECT_TRUE(threads.waitForAll(std::chrono::seconds(5)));
    EXPECT_TRUE(stopped);
}

TEST_F(AsyncTaskTest, WorkStartedAfterStopAllIsStoppedAtOnce)
{
    threads.stopAll();
    std::atomic<bool> sawStop = false;
    threads.start([&sawStop](std::stop_token stopToken) { sawStop = stopToken.stop_requested(); });
    EXPECT_TRUE(threads.waitForAll(std::chrono::seconds(5)));
    EXPECT_TRUE(sawStop);
}

} // namespace
} // namespace halvet::test
