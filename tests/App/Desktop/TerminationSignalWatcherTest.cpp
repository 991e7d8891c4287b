/*
 * Raises real signals in the test process and checks that the one active watcher reports each
 * through the event loop, with its signal number.
 */
#include "App/TerminationSignalWatcher.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <csignal>

namespace halvet {
namespace {

TEST(TerminationSignalWatcherTest, ATerminationSignalArrivesOnTheEventLoop)
{
    TerminationSignalWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());
    // Only one watcher handles the signals of the process.
    TerminationSignalWatcher second;
    EXPECT_FALSE(second.isWatching());

    QSignalSpy requested(&watcher, &TerminationSignalWatcher::terminationRequested);
    // The watcher has to be active by now, since SIGTERM's default action would end the test
    // process.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(requested.wait(2000));
    EXPECT_EQ(requested.takeFirst().at(0).toInt(), SIGTERM);
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(requested.wait(2000));
    EXPECT_EQ(requested.takeFirst().at(0).toInt(), SIGHUP);
}

} // namespace
} // namespace halvet
