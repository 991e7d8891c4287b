/*
 * Drives the location page's state objects over a view model whose coordinator answers from the
 * test, so no restic process decides when work starts or ends. The fixture fills a workspace of
 * two locations and two plans, loads it into the view model and attaches one page to the first
 * location. Each test then acts through the page's cards or the view model and reads the outcome
 * back from both. One test covers when a prune is refused or allowed; the other covers status,
 * banner, automatic check and removal.
 */
#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include "Views/Locations/LocationDetailCardsState.h"
#include "Views/Locations/LocationDetailViewState.h"
#include "Views/Locations/LocationMaintenanceCardState.h"

#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// The location page over a view model whose coordinator the test scripts: for what needs a
// timing restic cannot give on cue (a check that waits while a prune is confirmed).
class LocationPageTest : public ::testing::Test
{
protected:
    // The order matters: the scripted workspace must be in place before the reload reads it, and
    // the reload must end before the page is attached to a location of that workspace. The
    // language is set because the tests compare English texts word for word.
    void SetUp() override
    {
        viewModel->settings().setAppLanguage(AppLanguage::en);
        coordinator->setWorkspace(workspaceOf({first, second}, {plan, both}));
        await(viewModel->workspace().reloadWorkspace());
        page.attach(test::partsOf<LocationDetailViewState>(*viewModel), first.id);
    }

    // Members are built in this order and destroyed in reverse. The view model's initializer needs
    // the environment and the coordinator, the plans read the ids of the locations above them, and
    // the page comes last so that it goes before the view model it is attached to.
    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
    RepositoryProfile first = localLocation(QStringLiteral("First"));
    RepositoryProfile second = localLocation(QStringLiteral("Second"), QStringLiteral("/srv/second"));
    BackupPlan plan = backupPlan(QStringLiteral("Documents"), {first.id});
    BackupPlan both = backupPlan(QStringLiteral("Both"), {first.id, second.id});
    LocationDetailViewState page;
};

TEST_F(LocationPageTest, APruneConfirmedWhileACheckRunsIsRefusedAloud)
{
    LocationMaintenanceCardState &card = *page.maintenance();
    card.choosePrunePreset(0);
    ASSERT_TRUE(waitUntil([&] { return card.showsPruneConfirmation(); }));

    // While the confirmation shows, a check of another location starts.
    Gate gate;
    // The scripted check blocks on the gate, so it runs for as long as the test needs. It captures
    // the local gate by reference, so the check has to end before this test's scope does.
    coordinator->onVerifyRepositoryIntegrity = [&](const QUuid &, const std::optional<QString> &subset,
                                                   std::stop_token stopToken) {
        gate.wait(stopToken);
        return IntegrityCheckResult{true, QString(), QDateTime::currentDateTimeUtc(), subset};
    };
    // The check runs on the second location, yet the first one's page loses both prune and check:
    // a running check counts for all locations here, not just its own.
    AsyncTask<> check = viewModel->maintenance().runIntegrityCheck(second.id, std::nullopt);
    EXPECT_FALSE(card.canPrune());
    EXPECT_FALSE(page.cards()->canCheckNow());

    // The confirmation was opened before the check began, so it can still be confirmed although
    // canPrune() is now false. The refusal is read without waiting, as confirmPrune() settles it
    // before it returns.
    card.confirmPrune();
    EXPECT_FALSE(card.showsPruneConfirmation());
    EXPECT_FALSE(viewModel->maintenance().isApplyingRetentionPrune());
    EXPECT_EQ(page.errorMessage(), QStringLiteral("The prune of 'First' did not start: another prune or an integrity "
                                                  "check is running, or this location is being backed up. Try again "
                                                  "when it has finished."));
    // The gate opens before the await, which would otherwise wait for a check that cannot end. The
    // call count of 0 afterwards shows that the refused prune was dropped, not queued until the
    // check was over.
    gate.open();
    await(std::move(check));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("applyRetentionPolicy")), 0);
    EXPECT_TRUE(card.canPrune());

    // A backup writing to this location refuses it too; one writing elsewhere does not.
    ASSERT_TRUE(viewModel->backups().startBackup(both.id, true));
    const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    // The plan writes to both locations in turn. With destination 1 of 2 active the first location
    // cannot be pruned; once destination 2 of 2 starts it can, though the same backup is still
    // running.
    run->send(BackupProgressEvent::destinationStarted(first.id, first.name, 1, 2));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().activeBackupRepositoryID() == first.id; }));
    EXPECT_FALSE(card.canPrune());
    run->send(BackupProgressEvent::destinationStarted(second.id, second.name, 2, 2));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().activeBackupRepositoryID() == second.id; }));
    EXPECT_TRUE(card.canPrune());
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));

    // The earlier refusal's message is cleared first, so that showsErrorMessage() below speaks for
    // this prune alone.
    page.dismissError();
    coordinator->onApplyRetentionPolicy = [&](const QUuid &, RetentionPreset preset, std::stop_token) {
        return ForgetPruneResult{preset, 4, 2, QDateTime::currentDateTimeUtc(), QString()};
    };
    card.choosePrunePreset(0);
    ASSERT_TRUE(waitUntil([&] { return card.showsPruneConfirmation(); }));
    card.confirmPrune();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->maintenance().isApplyingRetentionPrune(); }));
    EXPECT_FALSE(page.showsErrorMessage());
    EXPECT_EQ(card.retentionSummary(), QStringLiteral("Retention prune complete: kept 4 snapshots, removed 2."));
}

TEST_F(LocationPageTest, ThePageFollowsTheViewModelAndActsThroughIt)
{
    EXPECT_EQ(page.statusText(), QStringLiteral("Ready"));
    // A backup's run reached the location and failed there.
    viewModel->backups().handleBackupEvent(BackupProgressEvent::destinationFailed(
                                     first.id, first.name, QStringLiteral("Fatal: wrong password or no key found"), false, 0,
                                     false, false, BackupFailureKind::connection),
                                 plan.id);
    EXPECT_EQ(page.statusText(), QStringLiteral("Connection Error"));
    EXPECT_EQ(page.bannerDetail(), QStringLiteral("Fatal: wrong password or no key found"));
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(page.statusText(), QStringLiteral("连接异常"));
    viewModel->settings().setAppLanguage(AppLanguage::en);

    // After a connection failure the banner's button leads to editing this location. The sheet is
    // closed again so that the later look at activeSheet() cannot be met by this one.
    page.triggerBannerButton();
    ASSERT_TRUE(viewModel->navigation().activeSheet());
    EXPECT_EQ(*viewModel->navigation().activeSheet(), ActiveSheet::editLocation(first.id));
    viewModel->navigation().closeSheet();

    // The stored switch changes once the location was saved and read again.
    page.cards()->toggleAutoCheck();
    ASSERT_TRUE(waitUntil([&] { return page.location().autoCheckEnabled; }));
    EXPECT_EQ(page.cards()->autoCheckText(), QStringLiteral("✓ Auto Check On"));

    // The only destination of a plan, with another location there: the alert, no confirmation.
    page.maintenance()->remove();
    ASSERT_TRUE(waitUntil([&] { return page.showsSoleDestinationAlert(); }));
    EXPECT_FALSE(page.maintenance()->showsRemoveConfirmation());
    EXPECT_EQ(page.soleDestinationTitle(), QStringLiteral("Cannot Remove 'First' Yet"));
    // Switching the target closes the alert and opens the plan editor with a draft that already
    // stands on its destinations tab.
    page.switchPlanTarget();
    EXPECT_FALSE(viewModel->locations().isShowingSoleDestinationAlert());
    ASSERT_TRUE(viewModel->navigation().activeSheet());
    EXPECT_EQ(viewModel->navigation().activeSheet()->kind(), ActiveSheet::Kind::planEditor);
    ASSERT_TRUE(viewModel->navigation().activeSheet()->draft());
    EXPECT_EQ(viewModel->navigation().activeSheet()->draft()->activeTab, PlanEditorTab::destinations);
    viewModel->navigation().closeSheet();

    // Not the sole destination: the confirmation, then the removal.
    LocationDetailViewState secondPage;
    // The second location serves only the plan that also writes to the first, so removing it
    // leaves no plan without a destination. Of the two locations one remains.
    secondPage.attach(test::partsOf<LocationDetailViewState>(*viewModel), second.id);
    secondPage.maintenance()->remove();
    ASSERT_TRUE(waitUntil([&] { return secondPage.maintenance()->showsRemoveConfirmation(); }));
    secondPage.maintenance()->confirmRemove();
    ASSERT_TRUE(waitUntil([&] { return !secondPage.hasLocation(); }));
    EXPECT_EQ(viewModel->workspace().workspaceState().repositories.size(), 1);
}

} // namespace
} // namespace halvet::test
