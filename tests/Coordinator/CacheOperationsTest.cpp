/*
 * Drives the coordinator's cache size, purge and maintenance calls against real folders on disk,
 * while a fake engine records the calls meant for restic and runs hooks at chosen moments. The
 * hooks create the overlaps: a test holds or starts an operation inside one, then checks that
 * purging is refused or trimming left out. The cache is filled to a known size, so the byte count
 * alone shows whether anything was deleted.
 */
#include "Coordinator/CoordinatorError.h"
#include "Coordinator/PerRepositoryGate.h"
#include "Support/CoordinatorHarness.h"
#include "Support/FakeBackupEngine.h"
#include "Support/ResticTestRepository.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>

namespace halvet {
namespace {

using test::CoordinatorHarness;
using test::errorOf;
using test::eventually;
using test::FakeBackupEngine;
using test::ResticTestRepository;

// The coordinator's cache operations over the real cache governor, with restic's own clean-up
// played by the fake engine.
class CacheOperationsTest : public ::testing::Test
{
protected:
    // Ten top-level entries of 1 KiB each, the first the oldest.
    void fillCache()
    {
        for (int entry = 0; entry < 10; ++entry) {
            // Entry 0 is dated 20 days back and entry 9 only 11 days back, so age order equals
            // number order. The total is 10 * 1024 = 10240 bytes.
            ResticTestRepository::writeFile(harness.cacheDirectory() + QStringLiteral("/repo%1/data").arg(entry),
                                            QByteArray(1024, 'x'), QDateTime::currentDateTimeUtc().addDays(entry - 20));
        }
    }
    InProcessCoordinatorService &coordinator() { return harness.coordinator(); }

    // Must stay above the harness: members are initialised in declaration order, and the harness
    // takes this pointer. The fixture keeps its own share to set hooks and read the recorded
    // calls.
    std::shared_ptr<FakeBackupEngine> engine = std::make_shared<FakeBackupEngine>();
    CoordinatorHarness harness{engine};
};

TEST_F(CacheOperationsTest, WithoutACacheFolderEverythingIsANoOp)
{
    EXPECT_EQ(coordinator().currentCacheSizeBytes(), 0);
    EXPECT_NO_THROW(coordinator().purgeCache());
    EXPECT_NO_THROW(coordinator().maintainCache(4096));
    // The single entry shows that maintainCache asks the engine to clean up even when there is no
    // folder, while purgeCache and the size query never reach the engine.
    EXPECT_EQ(engine->operations(), QStringList{QStringLiteral("cleanupCache")});
    EXPECT_EQ(engine->calls().first().arguments, QStringList{harness.cacheDirectory()});
}

TEST_F(CacheOperationsTest, MaintenanceCleansUpThenTrimsToTheCap)
{
    fillCache();
    EXPECT_EQ(coordinator().currentCacheSizeBytes(), 10 * 1024);

    // A missing, zero or negative cap all mean "no limit". The clean-up still runs, but nothing is
    // trimmed; if 0 were taken as a real cap, this round would empty the cache.
    for (const std::optional<qint64> &noCap : {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(-1)}) {
        coordinator().maintainCache(noCap);
        EXPECT_EQ(coordinator().currentCacheSizeBytes(), 10 * 1024);
    }
    EXPECT_EQ(engine->count(QStringLiteral("cleanupCache")), 3);

    // Going from 10240 to 4096 bytes takes six entries of 1024, so repo0 to repo5 go and repo6 to
    // repo9 stay. The two checks below look at both ends of that range.
    coordinator().maintainCache(4 * 1024);
    EXPECT_EQ(coordinator().currentCacheSizeBytes(), 4 * 1024);
    EXPECT_FALSE(QFileInfo::exists(harness.cacheDirectory() + QStringLiteral("/repo0"))); // oldest first
    EXPECT_TRUE(QFileInfo::exists(harness.cacheDirectory() + QStringLiteral("/repo9")));

    coordinator().purgeCache();
    // A purge removes the cache folder itself, not just its content, and the size then reads as 0,
    // as it does when no folder was ever made.
    EXPECT_FALSE(QFileInfo::exists(harness.cacheDirectory()));
    EXPECT_EQ(coordinator().currentCacheSizeBytes(), 0);
}

TEST_F(CacheOperationsTest, NothingIsTouchedWhileARepositoryIsHeld)
{
    fillCache();
    const RepositoryProfile location = harness.addLocation(
        QStringLiteral("Drive"), RepositoryBackend::local(harness.makeFolder(QStringLiteral("repo"))),
        RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}});
    // These flags are shared between threads, hence atomic. They are declared before the thread so
    // that they outlive it.
    std::atomic<bool> holding = false;
    std::atomic<bool> letGo = false;
    // While this hook spins, unlockRepository cannot finish, so its repository stays held for as
    // long as the test needs.
    engine->onUnlockStaleLocks = [&](const EngineConnection &, std::stop_token) {
        holding = true;
        while (!letGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    std::jthread holder([&] { coordinator().unlockRepository(location.id); });
    // Without this wait the purge below could run before the repository is held, and would then
    // succeed.
    ASSERT_TRUE(eventually([&] { return holding.load(); }));

    EXPECT_EQ(errorOf<CoordinatorError>([&] { coordinator().purgeCache(); }),
              CoordinatorError::operationInProgress(
                  QStringLiteral("Cannot purge cache while a backup, check, prune, or restore operation is in progress.")));
    // Unlike the purge, maintenance does not throw when a repository is held. It returns having
    // skipped both the engine's clean-up and the trim to 1024 bytes.
    coordinator().maintainCache(1024);
    EXPECT_EQ(engine->count(QStringLiteral("cleanupCache")), 0);
    EXPECT_EQ(coordinator().currentCacheSizeBytes(), 10 * 1024);

    letGo = true;
    // Setting the flag only lets the hook return. The join makes sure unlockRepository has ended
    // and given up its hold before the purge is tried again.
    holder.join();
    EXPECT_NO_THROW(coordinator().purgeCache());
}

TEST_F(CacheOperationsTest, AReadThatStartsDuringTheCleanUpKeepsTheCapFromBeingApplied)
{
    fillCache();
    const RepositoryProfile location = harness.addLocation(
        QStringLiteral("Drive"), RepositoryBackend::local(harness.makeFolder(QStringLiteral("repo"))),
        RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}});
    // Keeps the restore running until it is told to stop, so it is still active when maintainCache
    // gets from the clean-up to the trim.
    engine->onRestore = [](const EngineConnection &, const QString &, const QStringList &, const QString &,
                           RestoreOverwriteBehavior, const FakeBackupEngine::RestoreYield &, std::stop_token stopToken) {
        FakeBackupEngine::waitUntilStopped(stopToken);
    };
    // Lives outside the hook so that the stream, and with it the restore, lasts beyond the
    // clean-up.
    std::optional<EventStream<RestoreProgressEvent>> restore;
    // The restore starts after maintenance has begun, so a check made only at the start would miss
    // it. Waiting for a count of 1 matters because the restore may register after restorePaths has
    // returned.
    engine->onCleanupCache = [&](const std::optional<QString> &, std::stop_token) {
        restore.emplace(coordinator().restorePaths(location.id, QStringLiteral("s"), {}, harness.makeFolder(QStringLiteral("t")),
                                                   RestoreOverwriteBehavior::overwriteAlways));
        EXPECT_TRUE(eventually([&] { return coordinator().repositoryGate().activeOperationCount() == 1; }));
    };
    coordinator().maintainCache(1024);
    // A cap of 1024 would have left a single entry; all ten are still there.
    EXPECT_EQ(coordinator().currentCacheSizeBytes(), 10 * 1024);
    // The engine's hook returns only on a stop request, so the restore is cancelled before its
    // stream is dropped.
    restore->cancel();
    restore.reset();
}

TEST_F(CacheOperationsTest, ConnectionTestsAndNewLocationsCountAsReadsWhileResticRuns)
{
    // Each of them runs restic on the shared cache: a purge must wait until it is done.
    fillCache();
    // Optional, so that a hook that never ran differs from any real answer: an empty value equals
    // neither 1 nor true, and the case fails.
    std::optional<qint64> countDuring;
    std::optional<bool> purgeRefused;
    // Called from inside an engine hook, so it sees the gate in mid-operation. The purge is
    // refused by an exception instead of blocking, which is why it can be called here without a
    // deadlock.
    const auto duringRestic = [&] {
        countDuring = coordinator().repositoryGate().activeOperationCount();
        try {
            coordinator().purgeCache();
            purgeRefused = false;
        } catch (const CoordinatorError &) {
            purgeRefused = true;
        }
    };
    // This hook and the next report through the same lambda, so a case is measured whichever of
    // the two engine calls it makes.
    engine->onVerifyConnection = [&](const EngineConnection &, std::stop_token) {
        duringRestic();
        return QList<ResticSnapshot>{};
    };
    engine->onInitRepository = [&](const EngineConnection &, std::stop_token) {
        duringRestic();
        return ResticInitResult{QStringLiteral("initialized"), QStringLiteral("id"), QStringLiteral("r")};
    };
    const RepositorySecrets secrets{QStringLiteral("key"), {}, {}, {}, {}};
    // A folder with a "config" entry, so that the probe asks restic.
    const QString existing = harness.makeFolder(QStringLiteral("existing"));
    ResticTestRepository::writeFile(existing + QStringLiteral("/config"), "x");
    const RepositoryBackend backend = RepositoryBackend::local(existing);
    // Another one for the import: the location just made reaches the first.
    const QString other = harness.makeFolder(QStringLiteral("other"));
    ResticTestRepository::writeFile(other + QStringLiteral("/config"), "x");

    const struct
    {
        const char *name;
        std::function<void()> operation;
    } cases[] = {
        {"verifying", [&] { coordinator().verifyConnection(backend, secrets); }},
        {"probing", [&] { coordinator().probeConnection(backend, secrets); }},
        {"creating", [&] { coordinator().createStorageLocation(QStringLiteral("New"), backend, secrets); }},
        {"importing", [&] { coordinator().importStorageLocation(QStringLiteral("Old"), RepositoryBackend::local(other), secrets); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's answers, which would otherwise pass for this one if its hook
        // were never reached.
        countDuring.reset();
        purgeRefused.reset();
        c.operation();
        EXPECT_EQ(countDuring, 1);
        EXPECT_EQ(purgeRefused, true);
        // The read must be given back when the call returns, or later purges would still be
        // refused.
        EXPECT_EQ(coordinator().repositoryGate().activeOperationCount(), 0);
    }
    EXPECT_EQ(coordinator().currentCacheSizeBytes(), 10 * 1024);
}

} // namespace
} // namespace halvet
