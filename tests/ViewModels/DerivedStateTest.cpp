/*
 * Checks state that the view model computes from other state: the selected and primary plan, the
 * tray's indicator and tooltip, and which operations count as running. The fixture loads two
 * locations and two plans through a scripted coordinator whose checks and prunes block at a gate,
 * so a test can look at the state while an operation is under way. The usual order is to start the
 * operation, wait until the gate has a waiter, assert, then open the gate and await the task. The
 * last two tests leave their gates shut and end the work by stopping it.
 */
#include "Support/ViewModelFixture.h"

#include "Support/BrowserFixture.h"
#include "Support/PartChanges.h"
#include "Support/ScriptedCoordinator.h"

#include "ViewModels/TrayStatusModel.h"

#include "Engine/ResticEngineError.h"

#include <QSignalSpy>
#include <atomic>

#include <gtest/gtest.h>

namespace halvet::test {
namespace {

class DerivedStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tooltips are compared as exact English text, so the language may not depend on the
        // machine's locale.
        viewModel->settings().setAppLanguage(AppLanguage::en);
        coordinator->setWorkspace(workspaceOf({drive, cloud}, {first, second}));
        reloadWorkspace(*viewModel);
        // A check or prune waits at the gate until the test opens it (or stops it).
        coordinator->onVerifyRepositoryIntegrity = [this](const QUuid &, const std::optional<QString> &,
                                                          std::stop_token stopToken) {
            // The wait gives true when the gate was opened and false when the stop token ended it,
            // so the negation records a stop. The flag is atomic because it is written where the
            // operation runs and read by the test.
            maintenanceStopped = !maintenanceGate.wait(stopToken);
            IntegrityCheckResult result;
            result.passed = true;
            return result;
        };
        coordinator->onApplyRetentionPolicy = [this](const QUuid &, RetentionPreset preset, std::stop_token stopToken) {
            maintenanceStopped = !maintenanceGate.wait(stopToken);
            return ForgetPruneResult{preset, 1, 0, QDateTime::currentDateTimeUtc(), QString()};
        };
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
    RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    RepositoryProfile cloud = s3Location(QStringLiteral("Cloud"));
    // The plans take the identifiers of drive and cloud, so those two must be declared above them.
    // First backs up to Drive alone and Second to Cloud alone.
    BackupPlan first = backupPlan(QStringLiteral("First"), {drive.id});
    BackupPlan second = backupPlan(QStringLiteral("Second"), {cloud.id});
    Gate maintenanceGate;
    std::atomic<bool> maintenanceStopped = false;
};

TEST_F(DerivedStateTest, SelectedAndPrimaryPlan)
{
    const NavigationModel &navigation = viewModel->navigation();
    QSignalSpy selectionChanges(&navigation, &NavigationModel::selectionChanged);
    // Nothing is selected yet, so the primary plan falls back to the first in the workspace. A
    // selected plan takes its place; a selected location does not, and the fallback returns.
    EXPECT_EQ(navigation.primaryPlan()->id, first.id);
    viewModel->navigation().selectSidebar(SidebarSelection::plan(second.id));
    EXPECT_EQ(selectionChanges.count(), 1);
    EXPECT_EQ(navigation.selectedPlan()->id, second.id);
    EXPECT_EQ(navigation.primaryPlan()->id, second.id);
    viewModel->navigation().selectSidebar(SidebarSelection::location(cloud.id));
    EXPECT_EQ(selectionChanges.count(), 2);
    EXPECT_FALSE(navigation.selectedPlan());
    EXPECT_EQ(navigation.selectedLocation()->id, cloud.id);
    EXPECT_EQ(navigation.primaryPlan()->id, first.id);

    // The selection is read in the workspace as it is now: a renamed first plan is the primary
    // plan under its new name, and its followers hear of it.
    BackupPlan renamed = first;
    // The copy keeps the identifier, so the reload brings the same plan with a new name. That
    // alone must raise the third selectionChanges signal, though no selection was made.
    renamed.name = QStringLiteral("Renamed");
    coordinator->setWorkspace(workspaceOf({drive, cloud}, {renamed, second}));
    reloadWorkspace(*viewModel);
    EXPECT_EQ(selectionChanges.count(), 3);
    EXPECT_EQ(navigation.primaryPlan()->name, QStringLiteral("Renamed"));

    // A selection may name a plan the workspace lacks. selectedPlan is then empty rather than
    // stale, and primaryPlan falls back to the first plan.
    viewModel->navigation().selectSidebar(SidebarSelection::plan(QUuid::createUuid())); // deleted, not reconciled yet
    EXPECT_FALSE(navigation.selectedPlan());
    EXPECT_EQ(navigation.primaryPlan()->id, first.id);
    // The root reads the navigation's.
    EXPECT_EQ(viewModel->navigation().primaryPlan()->id, first.id);
}

TEST_F(DerivedStateTest, FailuresOfRecordsThatExistColour)
{
    EXPECT_EQ(viewModel->trayStatus().indicatorState(), MenuBarIndicatorState::idle);
    // The events are handed in directly, without a backup run. The failure is kept for this plan
    // and location until a completion for the same pair clears it.
    viewModel->backups().handleBackupEvent(
        BackupProgressEvent::destinationFailed(cloud.id, cloud.name, QStringLiteral("offline"), false), second.id);
    EXPECT_TRUE(viewModel->trayStatus().hasRecentOrActiveFailure());
    EXPECT_EQ(viewModel->trayStatus().toolTip(), QStringLiteral("Halvet · Last backup or check reported an issue"));
    viewModel->backups().handleBackupEvent(BackupProgressEvent::destinationCompleted(cloud.id, cloud.name, std::nullopt),
                                 second.id);
    EXPECT_FALSE(viewModel->trayStatus().hasRecentOrActiveFailure());

    PersistedWorkspaceState state = coordinator->workspace();
    // Index 0 is Drive, while the check below runs on Cloud. Drive's failed check therefore still
    // stands during that check, which shows that running takes precedence over failed.
    state.repositories[0].lastCheckHealthy = false;
    coordinator->setWorkspace(state);
    reloadWorkspace(*viewModel);
    EXPECT_EQ(viewModel->trayStatus().indicatorState(), MenuBarIndicatorState::failed);
    AsyncTask<> check = viewModel->maintenance().runIntegrityCheck(cloud.id, std::nullopt);
    // The call returns before the work has reached the script. Waiting for the gate's waiter makes
    // sure that the check is under way when the indicator is read.
    ASSERT_TRUE(waitUntil([&] { return maintenanceGate.hasWaiter(); }));
    EXPECT_EQ(viewModel->trayStatus().indicatorState(), MenuBarIndicatorState::running);
    EXPECT_EQ(viewModel->trayStatus().toolTip(), QStringLiteral("Halvet · Verifying repository integrity…"));
    // The gate must open before the await: the check cannot finish while it is shut, and the await
    // would not return.
    maintenanceGate.open();
    await(std::move(check));
}

TEST_F(DerivedStateTest, PruneAloneIsNotRunningButIsInFlight)
{
    AsyncTask<> prune = viewModel->maintenance().runManualRetentionPrune(drive.id, RetentionPreset::standard7d4w6m);
    ASSERT_TRUE(waitUntil([&] { return maintenanceGate.hasWaiter(); }));
    // A prune leaves the tray idle, unlike the check above, yet it counts as an operation in
    // flight. Code that must not interrupt work has to ask hasAnyOperationInFlight, not the
    // indicator.
    EXPECT_EQ(viewModel->trayStatus().indicatorState(), MenuBarIndicatorState::idle);
    EXPECT_TRUE(viewModel->hasAnyOperationInFlight());
    maintenanceGate.open();
    await(std::move(prune));
    EXPECT_FALSE(viewModel->hasAnyOperationInFlight());
}

TEST_F(DerivedStateTest, ToolTipPercentAndPause)
{
    ASSERT_TRUE(viewModel->backups().startBackup(first.id, true));
    // The index counts the coordinator's backup runs from 0. The result is null if no run came,
    // hence the assertion before it is used.
    const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    // The percentage is cut, not rounded, and kept within 0 to 100: 0.125 is 12.5 and shows 12,
    // 0.999 shows 99 instead of a premature 100, 1.5 shows 100 and -0.2 shows 0.
    for (const auto &[fraction, percent] : {std::pair{0.125, "12"}, {0.999, "99"}, {0.004, "0"}, {1.5, "100"}, {-0.2, "0"}}) {
        viewModel->backups().handleBackupEvent(statusLine(fraction), first.id);
        EXPECT_EQ(viewModel->trayStatus().toolTip(), QStringLiteral("Halvet · Backing up (%1%)").arg(QLatin1String(percent)));
    }
    // The backup has to be over first, as its progress would otherwise fill the tooltip where the
    // pause is expected.
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    // A pause that has run out, then one that holds.
    viewModel->scheduler().setPauseDuration(60);
    // The clock is the test's own, so two hours pass without waiting. The expired pause must
    // vanish from the tooltip although nothing has cleared it.
    environment.clock->set(environment.clock->now().addSecs(2 * 3600));
    EXPECT_EQ(viewModel->trayStatus().toolTip(), QStringLiteral("Halvet"));
    viewModel->scheduler().setPauseDuration(60);
    EXPECT_EQ(viewModel->trayStatus().toolTip(), QStringLiteral("Halvet · Auto-backup paused"));
}

TEST_F(DerivedStateTest, PreviewCleanUpLeavesTheBrowsersWorkWhileItIsShown)
{
    // The browser lists a folder and the preview extracts a file, each until stopped.
    Gate listing;
    // Each operation has its own gate and its own flag, so the test can tell which of the two was
    // stopped.
    Gate dumping;
    std::atomic<bool> listingStopped = false;
    std::atomic<bool> dumpingStopped = false;
    coordinator->onListSnapshots = [](const QUuid &, std::stop_token) {
        return QList<ResticSnapshot>{snapshotOf(QStringLiteral("aaaaaaaa11111111"), {QStringLiteral("/docs")})};
    };
    coordinator->onListSnapshotDirectory = [&](const QUuid &, const QString &, const std::optional<QString> &, bool,
                                               std::stop_token stopToken) -> QList<ResticNode> {
        // This gate is never opened, so the wait ends through the stop token, and the script then
        // reports a cancellation as a stopped listing would.
        listingStopped = !listing.wait(stopToken);
        throw ResticEngineError::cancelled();
    };
    coordinator->onDumpFile = [&](const QUuid &, const QString &, const QString &, const QString &,
                                  std::stop_token stopToken) {
        dumpingStopped = !dumping.wait(stopToken);
        throw ResticEngineError::cancelled();
    };
    viewModel->browser().openRestoreBrowser(drive.id);
    // The listing must be under way before the preview starts, or the clean-up below would not
    // meet both at once.
    ASSERT_TRUE(waitUntil([&] { return listing.hasWaiter(); }));
    ASSERT_TRUE(viewModel->browser().isLoadingNodes());
    viewModel->browser().previewNodeWithQuickLook(nodeAt(QStringLiteral("/docs/a.txt")), QStringLiteral("aaaaaaaa11111111"));
    ASSERT_TRUE(waitUntil([&] { return dumping.hasWaiter(); }));
    ASSERT_TRUE(viewModel->browser().isPreviewingQuickLook());

    // The clean-up depends on the surface shown: on the restore surface it ends the preview alone,
    // elsewhere it ends the listing as well.
    ASSERT_EQ(viewModel->navigation().surface(), WorkspaceSurface::restore);
    viewModel->browser().cleanupTransientPreviews();
    EXPECT_FALSE(viewModel->browser().isPreviewingQuickLook());
    // The preview flag drops at once, but the extraction notices its stop token a little later, so
    // this is polled.
    EXPECT_TRUE(waitUntil([&] { return dumpingStopped.load(); }));
    // The abandoned extraction shows nothing.
    EXPECT_FALSE(viewModel->browser().quickLookController()->previewURL());
    EXPECT_FALSE(viewModel->browser().isPreviewingQuickLook());
    // The folder's listing goes on while the browser is on screen.
    EXPECT_TRUE(viewModel->browser().isLoadingNodes());
    EXPECT_FALSE(listingStopped);

    // Leaving the surface comes before the second clean-up, which may now stop the listing that
    // the first one spared.
    viewModel->navigation().showSurface(WorkspaceSurface::main);
    viewModel->browser().cleanupTransientPreviews();
    EXPECT_FALSE(viewModel->browser().isLoadingNodes());
    EXPECT_TRUE(waitUntil([&] { return listingStopped.load(); }));
}

TEST_F(DerivedStateTest, TerminationCancelsEveryTaskOnce)
{
    AsyncTask<> check = viewModel->maintenance().runIntegrityCheck(drive.id, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return maintenanceGate.hasWaiter(); }));
    viewModel->prepareForTermination();
    EXPECT_TRUE(viewModel->didPrepareForTermination());
    // Read without polling: prepareForTermination must return only after the stopped check has
    // left the gate.
    EXPECT_TRUE(maintenanceStopped);
    // The flags stay: the process ends.
    EXPECT_TRUE(viewModel->maintenance().isCheckingIntegrity());

    // A second call does nothing.
    QSignalSpy stopping(viewModel.get(), &BackupWorkbenchViewModel::isStoppingChanged);
    // The spy watches the root's signal and this counter the changes of its parts, so a repeated
    // shutdown that touched either would show.
    test::PartChanges changes(*viewModel);
    viewModel->prepareForTermination();
    EXPECT_TRUE(viewModel->didPrepareForTermination());
    EXPECT_EQ(stopping.count(), 0);
    EXPECT_EQ(changes.count(), 0);
}

} // namespace
} // namespace halvet::test
