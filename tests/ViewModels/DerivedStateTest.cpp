#include "ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include "Engine/ResticEngineError.h"

#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

namespace halvet::test {
namespace {

class DerivedStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewModel->setAppLanguage(AppLanguage::en);
        viewModel->setWorkspaceState(workspaceOf({drive, cloud}, {first, second}));
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
    RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    RepositoryProfile cloud = s3Location(QStringLiteral("Cloud"));
    BackupPlan first = backupPlan(QStringLiteral("First"), {drive.id});
    BackupPlan second = backupPlan(QStringLiteral("Second"), {cloud.id});
};

TEST_F(DerivedStateTest, SelectedAndPrimaryPlan)
{
    EXPECT_EQ(viewModel->primaryPlan()->id, first.id);
    viewModel->setSidebarSelection(SidebarSelection::plan(second.id));
    EXPECT_EQ(viewModel->selectedPlan()->id, second.id);
    EXPECT_EQ(viewModel->primaryPlan()->id, second.id);
    viewModel->setSidebarSelection(SidebarSelection::location(cloud.id));
    EXPECT_FALSE(viewModel->selectedPlan());
    EXPECT_EQ(viewModel->selectedLocation()->id, cloud.id);
    EXPECT_EQ(viewModel->primaryPlan()->id, first.id);
    viewModel->setSidebarSelection(SidebarSelection::plan(QUuid::createUuid())); // deleted, not reconciled yet
    EXPECT_FALSE(viewModel->selectedPlan());
}

TEST_F(DerivedStateTest, FailuresOfRecordsThatExistColour)
{
    EXPECT_EQ(viewModel->menuBarIndicatorState(), MenuBarIndicatorState::idle);
    viewModel->setLastBackupErrorByPlanID({{QUuid::createUuid(), QStringLiteral("of a deleted plan")}});
    EXPECT_FALSE(viewModel->hasRecentOrActiveFailure());
    viewModel->setRuntimeConnectionErrorByRepoID({{cloud.id, QStringLiteral("offline")}});
    EXPECT_TRUE(viewModel->hasRecentOrActiveFailure());
    EXPECT_EQ(viewModel->menuBarToolTip(), QStringLiteral("Halvet · Last backup or check reported an issue"));
    viewModel->setRuntimeConnectionErrorByRepoID({});

    PersistedWorkspaceState state = viewModel->workspaceState();
    state.repositories[0].lastCheckHealthy = false;
    viewModel->setWorkspaceState(state);
    EXPECT_EQ(viewModel->menuBarIndicatorState(), MenuBarIndicatorState::failed);
    viewModel->setIsCheckingIntegrity(true);
    EXPECT_EQ(viewModel->menuBarIndicatorState(), MenuBarIndicatorState::running);
    EXPECT_EQ(viewModel->menuBarToolTip(), QStringLiteral("Halvet · Verifying repository integrity…"));
}

TEST_F(DerivedStateTest, PruneAloneIsNotRunningButIsInFlight)
{
    viewModel->setIsApplyingRetentionPrune(true);
    EXPECT_EQ(viewModel->menuBarIndicatorState(), MenuBarIndicatorState::idle);
    EXPECT_TRUE(viewModel->hasAnyOperationInFlight());
}

TEST_F(DerivedStateTest, ToolTipPercentAndPause)
{
    viewModel->setIsBackingUp(true);
    for (const auto &[fraction, percent] : {std::pair{0.125, "13"}, {0.004, "0"}, {1.5, "100"}, {-0.2, "0"}}) {
        viewModel->setBackupPercentDone(fraction);
        EXPECT_EQ(viewModel->menuBarToolTip(), QStringLiteral("Halvet · Backing up (%1%)").arg(QLatin1String(percent)));
    }
    viewModel->setIsBackingUp(false);
    viewModel->setSchedulerPausedUntil(environment.clock->now().addSecs(-3600));
    EXPECT_EQ(viewModel->menuBarToolTip(), QStringLiteral("Halvet"));
    viewModel->setSchedulerPausedUntil(environment.clock->now().addSecs(3600));
    EXPECT_EQ(viewModel->menuBarToolTip(), QStringLiteral("Halvet · Auto-backup paused"));
}

TEST_F(DerivedStateTest, PreviewCleanUpLeavesTheBrowsersWorkWhileItIsShown)
{
    const TaskHandlePtr preview = TaskHandle::make();
    const TaskHandlePtr browse = TaskHandle::make();
    viewModel->setActiveQuickLookTask(preview);
    viewModel->setActiveBrowseTask(browse);
    viewModel->setIsPreviewingQuickLook(true);
    viewModel->setIsLoadingNodes(true);
    viewModel->setSurface(WorkspaceSurface::restore);
    viewModel->cleanupTransientPreviews();
    EXPECT_TRUE(preview->isCancelled());
    EXPECT_FALSE(viewModel->activeQuickLookTask());
    EXPECT_FALSE(viewModel->isPreviewingQuickLook());
    EXPECT_EQ(viewModel->quickLookGeneration(), 1);
    EXPECT_FALSE(browse->isCancelled());
    EXPECT_TRUE(viewModel->isLoadingNodes());

    viewModel->setSurface(WorkspaceSurface::main);
    viewModel->cleanupTransientPreviews();
    EXPECT_TRUE(browse->isCancelled());
    EXPECT_FALSE(viewModel->activeBrowseTask());
    EXPECT_FALSE(viewModel->isLoadingNodes());
}

TEST_F(DerivedStateTest, TerminationCancelsEveryTaskOnce)
{
    const TaskHandlePtr integrity = TaskHandle::make();
    viewModel->setActiveIntegrityTask(integrity);
    viewModel->setIsCheckingIntegrity(true);
    viewModel->prepareForTermination();
    EXPECT_TRUE(viewModel->didPrepareForTermination());
    EXPECT_TRUE(integrity->isCancelled());
    EXPECT_FALSE(viewModel->activeIntegrityTask());
    // The flags stay: the process ends.
    EXPECT_TRUE(viewModel->isCheckingIntegrity());

    const TaskHandlePtr later = TaskHandle::make();
    viewModel->setActiveIntegrityTask(later);
    viewModel->prepareForTermination();
    EXPECT_FALSE(later->isCancelled());
}

TEST(TerminationTest, WaitsABoundedTimeForRunningWorkToEnd)
{
    ViewModelEnvironment environment;
    auto coordinator = std::make_shared<ScriptedCoordinator>();
    const RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    coordinator->setWorkspace(workspaceOf({drive}, {}));
    // Like restic, the check takes a while to clean up once it is asked to stop.
    std::atomic<int> cleanUpMilliseconds = 300;
    std::atomic<bool> ended = false;
    coordinator->onVerifyRepositoryIntegrity = [&](const QUuid &, const std::optional<QString> &,
                                                   std::stop_token stopToken) -> IntegrityCheckResult {
        Gate never;
        never.wait(stopToken);
        std::this_thread::sleep_for(std::chrono::milliseconds(cleanUpMilliseconds));
        ended = true;
        throw ResticEngineError::cancelled();
    };

    for (const auto &[cleanUp, grace, endsInTime] : {std::tuple{300, 5000, true}, std::tuple{1000, 200, false}}) {
        ended = false;
        cleanUpMilliseconds = cleanUp;
        auto viewModel = environment.makeViewModel(coordinator,
                                                   [grace](BackupWorkbenchViewModel::Dependencies &dependencies) {
                                                       dependencies.terminationGrace = std::chrono::milliseconds(grace);
                                                   });
        viewModel->runIntegrityCheck(drive.id, std::nullopt).detach();
        ASSERT_TRUE(waitUntil([&] { return viewModel->runningWorkCount() == 1; }));
        QElapsedTimer timer;
        timer.start();
        viewModel->prepareForTermination();
        EXPECT_EQ(ended.load(), endsInTime);
        EXPECT_LT(timer.elapsed(), endsInTime ? 5000 : 800);
    }
}

} // namespace
} // namespace halvet::test
