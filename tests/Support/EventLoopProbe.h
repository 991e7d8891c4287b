#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>

namespace halvet::test {

// Proofs that the GUI thread's event loop has had its chance, for tests that show that something
// does not happen: first wait for the positive event that the step in question was taken (a
// worker ended, a signal came), then for one of these, then assert that nothing changed.

// Runs the event loop until a call posted now has come back: everything posted to the GUI thread
// before it (a worker's result, a deferred refresh, a queued signal) has been delivered by then.
// Whether it came back within the limit.
inline bool drainPostedEvents(std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto arrived = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [arrived] { *arrived = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *arrived; }, int(limit.count()));
}

// Runs the event loop until the owner's worker threads (a view model's, anything with a
// `runningWorkCount()`) have all returned and what they posted back has been delivered: a result
// that arrives late has arrived by then. Whether both happened within the limit.
template <typename Owner>
bool drainWorkers(const Owner &owner, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return QTest::qWaitFor([&] { return owner.runningWorkCount() == 0; }, int(limit.count())) && drainPostedEvents(limit);
}

// Runs the event loop until a timer of that interval, started now, has fired `count` times: as
// long as a timer of the code under test with the same interval would have needed to fire as
// often, however slowly the loaded machine runs the loop. Whether it fired so often within the
// limit.
inline bool passTimerIntervals(std::chrono::milliseconds interval, int count,
                               std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    QTimer reference;
    reference.setTimerType(Qt::PreciseTimer);
    int fired = 0;
    QObject::connect(&reference, &QTimer::timeout, [&] { ++fired; });
    reference.start(interval);
    return QTest::qWaitFor([&] { return fired >= count; }, int(limit.count()));
}

} // namespace halvet::test
