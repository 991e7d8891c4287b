#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/CoordinatorHarness.h"
#include "Support/HeldResticLock.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/ResticTestRepository.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include "Engine/ResticEngine.h"
#include "Views/Locations/LocationDetailCardsState.h"
#include "Views/Locations/LocationDetailViewState.h"
#include "Views/Locations/LocationMaintenanceCardState.h"

#include <QFileInfo>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace halvet::test {
namespace {

const QString kLocationPagePassword = QStringLiteral("correct horse battery staple");

// The location page's maintenance over the view model, the real coordinator and the real restic
// on a local repository: a location made through the view model.
class LocationPageEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(TestPaths::resticExecutable()).isExecutable())
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        ASSERT_TRUE(runtime.isValid());
        viewModel->settings().setAppLanguage(AppLanguage::en);
        location = await(viewModel->locations().createStorageLocation(
                             QStringLiteral("Local"), RepositoryBackend::local(repository),
                             RepositorySecrets{kLocationPagePassword, {}, {}, {}, {}}, false, false),
                         std::chrono::seconds(120));
        ASSERT_TRUE(location) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    }
    void TearDown() override
    {
        viewModel.reset();
        EXPECT_TRUE(runtime.secretFolders().isEmpty());
    }

    PrivateRuntimeFolder runtime;
    CoordinatorHarness harness{std::make_shared<ResticEngine>(TestPaths::resticExecutable()),
                               CoordinatorHarness::Workspace::jsonFile};
    ViewModelEnvironment environment;
    // The harness outlives the view model, which only borrows its coordinator.
    std::unique_ptr<BackupWorkbenchViewModel> viewModel
        = environment.makeViewModel(std::shared_ptr<CoordinatorService>(std::shared_ptr<void>(), &harness.coordinator()));
    const QString repository = harness.makeFolder(QStringLiteral("repository"));
    const ResticTestRepository cli{repository, kLocationPagePassword, harness.cacheDirectory()};
    std::optional<RepositoryProfile> location;
};

TEST_F(LocationPageEndToEndTest, UnlockCheckAndPruneFromThePage)
{
    const QString source = harness.makeFolder(QStringLiteral("source"));
    ResticTestRepository::writeFile(source + QStringLiteral("/notes.txt"), "notes\n");
    cli.backup({source});
    cli.backup({source});

    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), location->id);
    LocationMaintenanceCardState &card = *page.maintenance();
    LocationDetailCardsState &cards = *page.cards();
    EXPECT_EQ(page.statusText(), QStringLiteral("Ready"));

    // Unlock is restic's own unlock: it clears a lock whose process is gone.
    ASSERT_TRUE(cli.leaveStaleExclusiveLock());
    ASSERT_GE(cli.lockCount(), 1);
    ASSERT_TRUE(card.canUnlock());
    card.unlock();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !viewModel->activity().activityLog().isEmpty()
                && viewModel->activity().activityLog().first().message() == QStringLiteral("Cleared stale repository locks.");
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(cli.lockCount(), 0);
    EXPECT_FALSE(page.showsErrorMessage());

    // Check Now runs a full check and shows it until it ends.
    ASSERT_TRUE(cards.canCheckNow());
    cards.checkNow();
    EXPECT_TRUE(cards.isCheckingThisLocation());
    EXPECT_FALSE(card.canPrune());
    ASSERT_TRUE(waitUntil([&] { return !viewModel->maintenance().isCheckingIntegrity(); }, std::chrono::seconds(120)));
    EXPECT_FALSE(page.showsErrorMessage()) << page.errorMessage().toStdString();
    EXPECT_TRUE(cards.checkStatusSummary().startsWith(QStringLiteral("✓ Verified Clean · ")))
        << cards.checkStatusSummary().toStdString();

    // A confirmed prune runs and leaves its summary on the card.
    card.choosePrunePreset(0);
    card.confirmPrune();
    EXPECT_EQ(card.pruneMenuText(), QStringLiteral("Pruning…"));
    ASSERT_TRUE(
        waitUntil([&] { return !viewModel->maintenance().isApplyingRetentionPrune(); }, std::chrono::seconds(120)));
    EXPECT_FALSE(page.showsErrorMessage()) << page.errorMessage().toStdString();
    EXPECT_TRUE(card.retentionSummary().startsWith(QStringLiteral("Retention prune complete: kept ")))
        << card.retentionSummary().toStdString();
}

// A lock that a running program holds is no stale lock: Unlock leaves it and says so, naming the
// program, in either language.
TEST_F(LocationPageEndToEndTest, UnlockSaysALockInUseIsNotStale)
{
    const std::unique_ptr<HeldResticLock> holder = cli.holdExclusiveLock();
    ASSERT_TRUE(holder->held());

    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), location->id);
    EXPECT_FALSE(await(viewModel->locations().unlockRepository(location->id), std::chrono::seconds(60)));
    const QString pid = QString::number(holder->processID());
    const QString host = QSysInfo::machineHostName();
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    ASSERT_TRUE(page.showsErrorMessage());
    EXPECT_EQ(page.errorMessage(),
              QStringLiteral("The repository's lock is in use by a running program (process %1 on %2, user %3), not "
                             "stale, so it was left in place. Try again once that program has finished.")
                  .arg(pid, host, user));
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(page.errorMessage(),
              QStringLiteral("仓库锁正被运行中的程序占用（主机 %1 上的进程 %2，用户 %3），并非陈旧锁，因此未清理。"
                             "请待该程序结束后再试。")
                  .arg(host, pid, user));
    EXPECT_EQ(cli.lockCount(), 1);
}

// A prune that meets another program's lock says whose lock it waits for, and goes on once the
// lock is gone.
TEST_F(LocationPageEndToEndTest, APruneSaysWhoseLockItWaitsFor)
{
    std::unique_ptr<HeldResticLock> holder = cli.holdExclusiveLock();
    ASSERT_TRUE(holder->held());
    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), location->id);
    LocationMaintenanceCardState &card = *page.maintenance();
    card.choosePrunePreset(0);
    card.confirmPrune();
    EXPECT_EQ(card.pruneMenuText(), QStringLiteral("Pruning…"));
    const QString expected = QStringLiteral("The repository is locked by another program (process %1 on %2, user %3); "
                                            "waiting for it to finish…")
                                 .arg(QString::number(holder->processID()), QSysInfo::machineHostName(),
                                      QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    ASSERT_TRUE(waitUntil([&] { return !card.pruneWaitText().isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(card.pruneWaitText(), expected);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), expected);

    holder.reset();
    ASSERT_TRUE(
        waitUntil([&] { return !viewModel->maintenance().isApplyingRetentionPrune(); }, std::chrono::seconds(150)));
    EXPECT_FALSE(page.showsErrorMessage()) << page.errorMessage().toStdString();
    EXPECT_TRUE(card.retentionSummary().startsWith(QStringLiteral("Retention prune complete: kept ")))
        << card.retentionSummary().toStdString();
    EXPECT_TRUE(card.pruneWaitText().isEmpty());
}

} // namespace
} // namespace halvet::test
