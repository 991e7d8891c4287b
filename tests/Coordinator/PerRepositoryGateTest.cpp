/*
 * Checks a gate that gives a repository to one holder at a time and queues the rest, with callers
 * on real threads. In the queue tests the test holds the repository itself, lines callers up one
 * by one behind it, then releases and watches who gets in. An admitted caller adds its name to a
 * shared list and holds on until told to let go, so the list shows the order of the hand-overs.
 * The other tests stop a caller before, during or after its wait, and follow the count of active
 * operations, which adds held repositories and reads.
 */
#include "Coordinator/PerRepositoryGate.h"
#include "Engine/ResticEngineError.h"
#include "Support/CoordinatorHarness.h"

#include <QUuid>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::eventually;


// A caller on a thread of its own that queues for a repository, notes when it got in (or that
// it was cancelled), and holds the repository until told to let go.
class Caller
{
public:
    // The gate, the list and its lock are captured by address, so they must outlive this object;
    // the repository and the name are copied. The thread's own stop token goes unused: a wait is
    // cancelled through m_cancel, so destroying the jthread does not cancel a queued caller.
    Caller(PerRepositoryGate &gate, const QUuid &repository, char name, std::vector<char> &admissions,
           std::mutex &admissionsLock)
        : m_thread([this, gate = &gate, repository, name, admissions = &admissions,
                    admissionsLock = &admissionsLock](std::stop_token) {
            try {
                gate->acquire(repository, m_cancel.get_token());
            } catch (const ResticEngineError &error) {
                std::lock_guard lock(m_lock);
                m_error = error;
                return;
            }
            {
                // The name goes in while the repository is still held. The next caller gets in
                // after the release below at the earliest, so the list order is the admission
                // order.
                std::lock_guard lock(*admissionsLock);
                admissions->push_back(name);
            }
            std::unique_lock lock(m_lock);
            // m_mayRelease stays set, so a letGo that comes before this wait is not lost.
            m_letGo.wait(lock, [&] { return m_mayRelease; });
            gate->release(repository);
        })
    {
    }
    ~Caller() { letGo(); }

    void cancel() { m_cancel.request_stop(); }
    void letGo()
    {
        {
            std::lock_guard lock(m_lock);
            m_mayRelease = true;
        }
        m_letGo.notify_all();
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::optional<ResticEngineError> error()
    {
        std::lock_guard lock(m_lock);
        return m_error;
    }

private:
    std::stop_source m_cancel;
    std::mutex m_lock;
    std::condition_variable m_letGo;
    bool m_mayRelease = false;
    std::optional<ResticEngineError> m_error;
    // Declared last: the thread uses the other members as soon as it starts, and is joined before
    // they are destroyed.
    std::jthread m_thread;
};

class PerRepositoryGateTest : public ::testing::Test
{
protected:
    // The repository must already be held. Were it free, the caller would get in without queuing,
    // the count would not rise from 0 to 1, and the expectation would fail.
    std::unique_ptr<Caller> queue(char name, const QUuid &repository)
    {
        const qint64 before = gate.waiterCount(repository);
        auto caller = std::make_unique<Caller>(gate, repository, name, admissions, admissionsLock);
        // Wait until it stands in the queue, so the arrival order is the order of these calls.
        EXPECT_TRUE(eventually([&] { return gate.waiterCount(repository) == before + 1; }));
        return caller;
    }
    std::vector<char> admitted()
    {
        std::lock_guard lock(admissionsLock);
        return admissions;
    }

    PerRepositoryGate gate;
    const QUuid repoA = QUuid::createUuid();
    const QUuid repoB = QUuid::createUuid();
    std::vector<char> admissions;
    std::mutex admissionsLock;
};

// The test's own release admits A, A's admits B and B's admits C. Each step lets in exactly one,
// so the list grows 1, 2, 3 while the repository stays busy.
TEST_F(PerRepositoryGateTest, WaitersGetTheRepositoryInArrivalOrderAndItStaysBusyBetweenThem)
{
    gate.acquire(repoA);
    auto a = queue('A', repoA);
    auto b = queue('B', repoA);
    auto c = queue('C', repoA);
    EXPECT_EQ(gate.activeOperationCount(), 1); // one held repository, however many wait

    gate.release(repoA);
    ASSERT_TRUE(eventually([&] { return admitted().size() == 1; }));
    EXPECT_TRUE(gate.isBusy(repoA));
    EXPECT_EQ(gate.waiterCount(repoA), 2);
    a->letGo();
    ASSERT_TRUE(eventually([&] { return admitted().size() == 2; }));
    EXPECT_TRUE(gate.isBusy(repoA));
    b->letGo();
    ASSERT_TRUE(eventually([&] { return admitted().size() == 3; }));
    c->letGo();
    // letGo does not wait for the release, so the checks below need the thread to have ended.
    c->join();

    EXPECT_EQ(admitted(), (std::vector<char>{'A', 'B', 'C'}));
    EXPECT_FALSE(gate.isBusy(repoA));
    EXPECT_EQ(gate.waiterCount(repoA), 0);
    EXPECT_EQ(gate.activeOperationCount(), 0);
}

TEST_F(PerRepositoryGateTest, DifferentRepositoriesDoNotWaitForEachOther)
{
    gate.acquire(repoA);
    gate.acquire(repoB); // returns at once although A is held
    EXPECT_EQ(gate.activeOperationCount(), 2);
    gate.release(repoA);
    gate.release(repoB);
    EXPECT_EQ(gate.activeOperationCount(), 0);
}

// With B gone from the middle the waiter count drops from 3 to 2, and A's release must go to C
// without stopping at the empty place.
TEST_F(PerRepositoryGateTest, ACancelledWaiterLeavesTheQueueAndTheOthersKeepTheirOrder)
{
    gate.acquire(repoA);
    auto a = queue('A', repoA);
    auto b = queue('B', repoA);
    auto c = queue('C', repoA);

    b->cancel();
    b->join();
    ASSERT_TRUE(b->error().has_value());
    EXPECT_EQ(b->error()->kind(), ResticEngineError::Kind::cancelled);
    EXPECT_EQ(gate.waiterCount(repoA), 2);
    EXPECT_TRUE(gate.isBusy(repoA)); // the holder keeps it

    gate.release(repoA);
    ASSERT_TRUE(eventually([&] { return admitted().size() == 1; }));
    a->letGo();
    ASSERT_TRUE(eventually([&] { return admitted().size() == 2; }));
    c->letGo();
    c->join();
    EXPECT_EQ(admitted(), (std::vector<char>{'A', 'C'}));
    EXPECT_FALSE(gate.isBusy(repoA));
}

TEST_F(PerRepositoryGateTest, AnAlreadyCancelledCallerIsRefusedAndNothingChanges)
{
    std::stop_source stopped;
    stopped.request_stop();

    // The free pass comes first and must leave the repository free. The held pass takes it once,
    // and the release after the loop gives that back.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "repository held" : "repository free");
        if (held)
            gate.acquire(repoA);
        try {
            gate.acquire(repoA, stopped.get_token());
            ADD_FAILURE() << "acquire did not fail";
        } catch (const ResticEngineError &error) {
            EXPECT_EQ(error.kind(), ResticEngineError::Kind::cancelled);
            EXPECT_EQ(error.description(), QStringLiteral("Operation was cancelled."));
        }
        EXPECT_EQ(gate.isBusy(repoA), held);
        EXPECT_EQ(gate.waiterCount(repoA), 0);
    }
    gate.release(repoA);
    EXPECT_EQ(gate.activeOperationCount(), 0);
}

TEST_F(PerRepositoryGateTest, AStopAfterTheHandOverLeavesTheCallerHoldingAndItsReleaseFreesTheRepository)
{
    gate.acquire(repoA);
    std::stop_source cancel;
    std::atomic<bool> admitted = false;
    std::atomic<bool> mayRelease = false;
    std::jthread waiter([&] {
        // Must return normally although a stop follows the hand-over: a throw would leave the
        // thread function uncaught and end the whole test process.
        gate.acquire(repoA, cancel.get_token());
        admitted = true;
        while (!mayRelease)
            std::this_thread::sleep_for(1ms);
        gate.release(repoA);
    });
    ASSERT_TRUE(eventually([&] { return gate.waiterCount(repoA) == 1; }));

    gate.release(repoA);    // handed over...
    cancel.request_stop();  // ...and only then cancelled
    ASSERT_TRUE(eventually([&] { return admitted.load(); }));
    EXPECT_TRUE(gate.isBusy(repoA));
    mayRelease = true;
    waiter.join();

    EXPECT_FALSE(gate.isBusy(repoA));
    EXPECT_EQ(gate.waiterCount(repoA), 0);
    EXPECT_EQ(gate.activeOperationCount(), 0);
    gate.acquire(repoA); // free again: returns at once
    gate.release(repoA);
}

TEST_F(PerRepositoryGateTest, ReadsAreCountedNeverWaitAndNeverGoBelowZero)
{
    gate.release(repoA); // nobody holds it: nothing happens
    EXPECT_EQ(gate.activeOperationCount(), 0);

    gate.endRead();
    EXPECT_EQ(gate.activeOperationCount(), 0);

    gate.acquire(repoA);
    gate.beginRead(); // a read of the held repository does not wait
    gate.beginRead();
    EXPECT_EQ(gate.activeOperationCount(), 3);
    gate.release(repoA);
    EXPECT_EQ(gate.activeOperationCount(), 2);
    // Three ends for two reads: the count goes 1, 0 and stays at 0.
    gate.endRead();
    gate.endRead();
    gate.endRead();
    EXPECT_EQ(gate.activeOperationCount(), 0);
    gate.beginRead();
    EXPECT_EQ(gate.activeOperationCount(), 1); // the extra endRead left no debt behind
    gate.endRead();
}

} // namespace
} // namespace halvet
