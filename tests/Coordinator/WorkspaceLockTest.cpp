#include "Support/CoordinatorHarness.h"
#include "Support/FakeBackupEngine.h"
#include "Support/FakeCredentialStore.h"

#include <QDir>
#include <QFile>
#include <future>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::CallHold;
using test::CoordinatorHarness;
using test::FakeBackupEngine;

// A keyring call may wait up to half a minute for the user's unlock prompt, and a walk or a
// trim of restic's cache takes as long as the disk needs. Neither may keep anyone else from the
// workspace: while one of them is held, the workspace can still be read and changed.
class WorkspaceLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        location = harness.addLocation(QStringLiteral("Drive"), RepositoryBackend::local(harness.makeFolder(QStringLiteral("repo"))),
                                       RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}});
        plan = harness.addPlan(QStringLiteral("P"), {location.id}, {harness.makeFolder(QStringLiteral("source"))});
    }

    // Starts `operation` on its own thread with `hold` held, and waits until it waits there.
    std::future<void> heldAt(CallHold &hold, std::function<void()> operation)
    {
        hold.hold();
        std::future<void> running = std::async(std::launch::async, std::move(operation));
        EXPECT_TRUE(hold.waitForWaiting());
        return running;
    }

    // Whether the workspace could be read and changed while the held operation waited; lets the
    // operation go then.
    bool workspaceFreeWhileHeld(CallHold &hold)
    {
        std::future<void> plain = std::async(std::launch::async, [this] {
            harness.coordinator().loadWorkspaceState();
            harness.coordinator().setOnboardingCompleted(true);
        });
        const bool free = plain.wait_for(5s) == std::future_status::ready;
        hold.letGo();
        plain.get();
        return free;
    }

    std::shared_ptr<FakeBackupEngine> engine = std::make_shared<FakeBackupEngine>();
    std::shared_ptr<test::FakeCredentialStore> keyring = std::make_shared<test::FakeCredentialStore>();
    CoordinatorHarness harness{engine, CoordinatorHarness::Workspace::inMemory, {}, keyring};
    RepositoryProfile location;
    BackupPlan plan;
};

TEST_F(WorkspaceLockTest, AKeyringWaitingForItsPromptDoesNotHoldTheWorkspace)
{
    InProcessCoordinatorService &coordinator = harness.coordinator();
    const RepositorySecrets secrets{QStringLiteral("other key"), {}, {}, {}, {}};
    const RepositoryBackend elsewhere = RepositoryBackend::local(harness.makeFolder(QStringLiteral("new")));
    const struct
    {
        const char *name;
        std::function<void()> operation;
    } cases[] = {
        {"resolving a location", [&] { coordinator.listSnapshots(location.id); }},
        {"resolving a plan's destinations",
         [&] {
             EventStream<BackupProgressEvent> stream = coordinator.runBackup(plan.id);
             CoordinatorHarness::drain(stream);
         }},
        {"asking for complete credentials", [&] { coordinator.loadRepositoryCredentialCompleteness(); }},
        {"reading a location's secrets", [&] { coordinator.loadRepositorySecrets(location.id); }},
        {"storing a new location", [&] { coordinator.createStorageLocation(QStringLiteral("New"), elsewhere, secrets); }},
        {"changing a location's secrets",
         [&] { coordinator.updateRepository(location.id, QStringLiteral("Drive"), location.backend, secrets, false, false); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::future<void> held = heldAt(keyring->calls, c.operation);
        EXPECT_TRUE(workspaceFreeWhileHeld(keyring->calls));
        held.get();
    }

    // Removing a location forgets its key last, outside the workspace step too.
    coordinator.deleteBackupPlan(plan.id);
    std::future<void> removal = heldAt(keyring->calls, [&] { coordinator.deleteRepository(location.id); });
    EXPECT_TRUE(workspaceFreeWhileHeld(keyring->calls));
    removal.get();
    EXPECT_FALSE(keyring->hasSecrets(location.credentialID));
}

TEST_F(WorkspaceLockTest, AWalkOrTrimOfTheCacheDoesNotHoldTheWorkspace)
{
    InProcessCoordinatorService &coordinator = harness.coordinator();
    test::FakeCacheGovernor &cache = harness.cacheGovernor();
    QDir().mkpath(harness.cacheDirectory());
    QFile file(harness.cacheDirectory() + QStringLiteral("/pack"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    const struct
    {
        const char *name;
        std::function<void()> operation;
    } cases[] = {
        {"measuring", [&] { coordinator.currentCacheSizeBytes(); }},
        {"trimming to the cap", [&] { coordinator.maintainCache(1); }},
        {"purging", [&] { coordinator.purgeCache(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::future<void> held = heldAt(cache.calls, c.operation);
        EXPECT_TRUE(workspaceFreeWhileHeld(cache.calls));
        held.get();
    }
}

} // namespace
} // namespace halvet
