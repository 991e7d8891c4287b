/*
 * Runs the location page's unlock, check and prune through the view model and the real coordinator
 * with the installed restic on a repository in a local folder. A second restic client prepares the
 * repository from outside by adding snapshots and a stale lock. The steps share that repository
 * and run in sequence: the lock has to be gone before the check, and the check finished before the
 * prune.
 */
#include "Support/ViewModelFixture.h"

#include "Support/CoordinatorHarness.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/ResticTestRepository.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include "Engine/ResticEngine.h"
#include "Views/Locations/LocationDetailCardsState.h"
#include "Views/Locations/LocationDetailViewState.h"
#include "Views/Locations/LocationMaintenanceCardState.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

const QString kLocationPagePassword = QStringLiteral("correct horse battery staple");

// The location page's maintenance over the view model, the real coordinator and the real restic
// on a local repository.
TEST(LocationPageEndToEndTest, UnlockCheckAndPruneFromThePage)
{
    if (!QFileInfo(TestPaths::resticExecutable()).isExecutable())
        HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
    PrivateRuntimeFolder runtime;
    ASSERT_TRUE(runtime.isValid());
    CoordinatorHarness harness(std::make_shared<ResticEngine>(TestPaths::resticExecutable()),
                               CoordinatorHarness::Workspace::jsonFile);
    ViewModelEnvironment environment;
    // The harness outlives the view model, which only borrows its coordinator.
    const std::shared_ptr<CoordinatorService> borrowed(std::shared_ptr<void>(), &harness.coordinator());
    // The borrowed pointer has an empty owner, so it points at the harness's coordinator without
    // deleting it when the last copy goes.
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(borrowed);
    viewModel->settings().setAppLanguage(AppLanguage::en);

    const QString repository = harness.makeFolder(QStringLiteral("repository"));
    const std::optional<RepositoryProfile> location =
        await(viewModel->locations().createStorageLocation(QStringLiteral("Local"), RepositoryBackend::local(repository),
                                                           RepositorySecrets{kLocationPagePassword, {}, {}, {}, {}},
                                                           false, false),
              std::chrono::seconds(120));
    ASSERT_TRUE(location) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    const QString source = harness.makeFolder(QStringLiteral("source"));
    ResticTestRepository::writeFile(source + QStringLiteral("/notes.txt"), "notes\n");
    // This client opens the same repository with the same password, so what it writes is what the
    // page's operations find.
    ResticTestRepository cli(repository, kLocationPagePassword, harness.cacheDirectory());
    cli.backup({source});
    cli.backup({source});

    LocationDetailViewState page;
    page.attach(viewModel.get(), location->id);
    // Both references lead to state reached through the page, so they are taken after attach() and
    // used while the page exists.
    LocationMaintenanceCardState &card = *page.maintenance();
    LocationDetailCardsState &cards = *page.cards();
    EXPECT_EQ(page.statusText(), QStringLiteral("Ready"));

    // Unlock is restic's own unlock: it clears a lock whose process is gone.
    ASSERT_TRUE(cli.leaveStaleExclusiveLock());
    // Without a lock at this point, the later count of 0 would prove nothing.
    ASSERT_GE(cli.lockCount(), 1);
    ASSERT_TRUE(card.canUnlock());
    card.unlock();
    // unlock() only starts the work, so the newest log entry tells when it is done. The timeouts
    // are long because real restic processes run.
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
    // Checked without waiting: the page has to show the check as soon as it is started, and a
    // prune must not be offered alongside it.
    EXPECT_TRUE(cards.isCheckingThisLocation());
    EXPECT_FALSE(card.canPrune());
    ASSERT_TRUE(waitUntil([&] { return !viewModel->maintenance().isCheckingIntegrity(); }, std::chrono::seconds(120)));
    EXPECT_FALSE(page.showsErrorMessage()) << page.errorMessage().toStdString();
    EXPECT_TRUE(cards.checkStatusSummary().startsWith(QStringLiteral("✓ Verified Clean · ")))
        << cards.checkStatusSummary().toStdString();

    // A confirmed prune runs and leaves its summary on the card.
    card.choosePrunePreset(0);
    // The preset is chosen first because confirming starts the prune with it. The menu text has to
    // change at once, before restic is done.
    card.confirmPrune();
    EXPECT_EQ(card.pruneMenuText(), QStringLiteral("Pruning…"));
    ASSERT_TRUE(
        waitUntil([&] { return !viewModel->maintenance().isApplyingRetentionPrune(); }, std::chrono::seconds(120)));
    EXPECT_FALSE(page.showsErrorMessage()) << page.errorMessage().toStdString();
    EXPECT_TRUE(card.retentionSummary().startsWith(QStringLiteral("Retention prune complete: kept ")))
        << card.retentionSummary().toStdString();
    // The view model is destroyed here, while the runtime folder still exists, so that the next
    // line can see whether any folder with secrets was left behind.
    viewModel.reset();
    EXPECT_TRUE(runtime.secretFolders().isEmpty());
}

} // namespace
} // namespace halvet::test
