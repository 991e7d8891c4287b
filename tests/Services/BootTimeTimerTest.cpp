#include "Platform/BootTimeTimer.h"

#include "Support/EventLoopProbe.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <ctime>

using namespace halvet;
using namespace std::chrono_literals;
using halvet::test::passTimerIntervals;

TEST(BootTimeTimerTest, RepeatsUntilStopped)
{
    BootTimeTimer timer;
    EXPECT_FALSE(timer.isActive());
    QSignalSpy ticks(&timer, &BootTimeTimer::timeout);

    const auto started = BootTimeTimer::bootTimeNow();
    timer.start(20ms);
    EXPECT_TRUE(timer.isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 3; }, 5000));
    EXPECT_GE(BootTimeTimer::bootTimeNow() - started, 60ms);
    EXPECT_TRUE(timer.isActive());

    timer.stop();
    EXPECT_FALSE(timer.isActive());
    const auto counted = ticks.count();
    // As long as the timer would have fired four more times.
    ASSERT_TRUE(passTimerIntervals(20ms, 4));
    EXPECT_EQ(ticks.count(), counted);
}

TEST(BootTimeTimerTest, ExpirationsMissedWhileBusyFireOnceAndStopDropsPending)
{
    BootTimeTimer timer;
    QSignalSpy ticks(&timer, &BootTimeTimer::timeout);
    timer.start(10ms);
    // The event loop is blocked for several intervals, as after a resume from a long sleep.
    timespec busy{0, 60'000'000};
    ::nanosleep(&busy, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks.count(), 1);

    // A stop right after expirations piled up leaves nothing to deliver.
    ::nanosleep(&busy, nullptr);
    timer.stop();
    ASSERT_TRUE(passTimerIntervals(10ms, 3));
    EXPECT_EQ(ticks.count(), 1);
}

TEST(BootTimeTimerTest, RestartTakesTheNewInterval)
{
    BootTimeTimer timer;
    QSignalSpy ticks(&timer, &BootTimeTimer::timeout);
    timer.start(1h);
    timer.start(10ms);
    EXPECT_TRUE(ticks.wait(5000));
    // A stop from the slot ends the repetition.
    QObject::connect(&timer, &BootTimeTimer::timeout, &timer, &BootTimeTimer::stop);
    EXPECT_TRUE(ticks.wait(5000));
    EXPECT_FALSE(timer.isActive());
    const auto counted = ticks.count();
    ASSERT_TRUE(passTimerIntervals(10ms, 4));
    EXPECT_EQ(ticks.count(), counted);
}
