#include "Support/ViewModelFixture.h"

#include "Support/PartChanges.h"
#include "Support/ScriptedCoordinator.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

class MaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewModel->settings().setAppLanguage(AppLanguage::en);
        coordinator->setWorkspace(workspaceOf({first, second}, {toFirst}));
        await(viewModel->workspace().reloadWorkspace());
    }

    // Checks pass once the gate opens.
    void holdChecksAt(Gate &gate)
    {
        coordinator->onVerifyRepositoryIntegrity = [&gate](const QUuid &, const std::optional<QString> &subset,
                                                           std::stop_token stopToken) {
            gate.wait(stopToken);
            return IntegrityCheckResult{true, QString(), QDateTime::currentDateTimeUtc(), subset};
        };
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
    RepositoryProfile first = localLocation(QStringLiteral("First"));
    RepositoryProfile second = localLocation(QStringLiteral("Second"), QStringLiteral("/srv/second"));
    BackupPlan toFirst = backupPlan(QStringLiteral("To First"), {first.id});
};

TEST_F(MaintenanceTest, OneCheckOrPruneAtATimeAndNotOnTheLocationBeingBackedUp)
{
    Gate gate;
    holdChecksAt(gate);
    AsyncTask<> check = viewModel->maintenance().runIntegrityCheck(first.id, std::nullopt);
    EXPECT_TRUE(viewModel->maintenance().isCheckingIntegrity());
    EXPECT_EQ(viewModel->maintenance().checkingRepositoryID(), first.id);
    ASSERT_TRUE(waitUntil([&] { return gate.hasWaiter(); }));
    await(viewModel->maintenance().runIntegrityCheck(second.id, std::nullopt));
    await(viewModel->maintenance().runManualRetentionPrune(second.id, RetentionPreset::standard7d4w6m));
    EXPECT_EQ(viewModel->maintenance().checkingRepositoryID(), first.id);
    gate.open();
    await(std::move(check));
    EXPECT_FALSE(viewModel->maintenance().isCheckingIntegrity());
    EXPECT_FALSE(viewModel->maintenance().checkingRepositoryID());
    EXPECT_EQ(coordinator->callCount(QStringLiteral("verifyRepositoryIntegrity")), 1);
    EXPECT_EQ(coordinator->callCount(QStringLiteral("applyRetentionPolicy")), 0);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Integrity check passed with 0 errors."));

    // A backup writing to the first location refuses its check, not the second's.
    ASSERT_TRUE(viewModel->backups().startBackup(toFirst.id, true));
    const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    run->send(BackupProgressEvent::destinationStarted(first.id, first.name, 1, 1));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().activeBackupRepositoryID() == first.id; }));
    await(viewModel->maintenance().runIntegrityCheck(first.id, std::nullopt));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("verifyRepositoryIntegrity")), 1);
    await(viewModel->maintenance().runIntegrityCheck(second.id, std::nullopt));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("verifyRepositoryIntegrity")), 2);
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
}

// The location page follows maintenance()'s signals, the windows that follow every part follow
// their changed(): a check's start and end, on the gate, and a prune's summary reach both.
TEST_F(MaintenanceTest, ChecksAndSummariesWakeTheirFollowers)
{
    QSignalSpy checking(&viewModel->maintenance(), &MaintenanceModel::isCheckingIntegrityChanged);
    QSignalSpy checked(&viewModel->maintenance(), &MaintenanceModel::checkingRepositoryIDChanged);
    QSignalSpy summary(&viewModel->maintenance(), &MaintenanceModel::lastRetentionSummaryByRepoIDChanged);
    test::PartChanges derived(*viewModel);
    Gate gate;
    holdChecksAt(gate);
    AsyncTask<> check = viewModel->maintenance().runIntegrityCheck(first.id, std::nullopt);
    EXPECT_TRUE(viewModel->gate().isRunning(OperationGate::Operation::integrityCheck));
    EXPECT_EQ(checking.count(), 1);
    EXPECT_EQ(checked.count(), 1);
    EXPECT_GE(derived.count(), 1);
    gate.open();
    await(std::move(check));
    EXPECT_EQ(checking.count(), 2);
    EXPECT_EQ(checked.count(), 2);

    derived.clear();
    await(viewModel->maintenance().runManualRetentionPrune(first.id, RetentionPreset::standard7d4w6m));
    EXPECT_GE(summary.count(), 1);
    EXPECT_TRUE(viewModel->maintenance().lastRetentionSummaryByRepoID().contains(first.id));
    EXPECT_GE(derived.count(), 1);
}

TEST_F(MaintenanceTest, CheckFailuresMarkTheLocation)
{
    coordinator->onVerifyRepositoryIntegrity = [&](const QUuid &id, const std::optional<QString> &,
                                                   std::stop_token) -> IntegrityCheckResult {
        throw CoordinatorError::credentialsIncomplete(id, QStringLiteral("First"));
    };
    await(viewModel->maintenance().runIntegrityCheck(first.id, std::nullopt));
    EXPECT_EQ(viewModel->workspace().credentialCompletenessByRepoID().value(first.id), false);
    EXPECT_EQ(viewModel->activity().missingCredentialsErrorRepoID(), first.id);
    EXPECT_FALSE(viewModel->workspace().runtimeConnectionErrorByRepoID().contains(first.id));

    coordinator->onVerifyRepositoryIntegrity = [&](const QUuid &, const std::optional<QString> &,
                                                   std::stop_token) -> IntegrityCheckResult {
        throw ResticEngineError::timedOut(30);
    };
    await(viewModel->maintenance().runIntegrityCheck(second.id, std::nullopt));
    EXPECT_TRUE(viewModel->workspace().runtimeConnectionErrorByRepoID().value(second.id).startsWith(
        QStringLiteral("Connection timed out")));
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), viewModel->workspace().runtimeConnectionErrorByRepoID().value(second.id));

    coordinator->onVerifyRepositoryIntegrity = {};
    await(viewModel->maintenance().runIntegrityCheck(second.id, std::nullopt));
    EXPECT_FALSE(viewModel->workspace().runtimeConnectionErrorByRepoID().contains(second.id));
    EXPECT_TRUE(viewModel->maintenance().lastIntegrityResult());
}

TEST_F(MaintenanceTest, CancelledWorkOnlyWarns)
{
    coordinator->onVerifyRepositoryIntegrity = [&](const QUuid &, const std::optional<QString> &,
                                                   std::stop_token) -> IntegrityCheckResult {
        throw ResticEngineError::cancelled();
    };
    coordinator->onApplyRetentionPolicy = [&](const QUuid &, RetentionPreset, std::stop_token) -> ForgetPruneResult {
        throw ResticEngineError::cancelled();
    };
    await(viewModel->maintenance().runIntegrityCheck(first.id, std::nullopt));
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Integrity check cancelled."));
    await(viewModel->maintenance().runManualRetentionPrune(first.id, RetentionPreset::standard7d4w6m));
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Retention prune cancelled."));
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::warning);
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    EXPECT_TRUE(viewModel->workspace().runtimeConnectionErrorByRepoID().isEmpty());
    EXPECT_TRUE(viewModel->workspace().credentialCompletenessByRepoID().value(first.id, true));
    EXPECT_FALSE(viewModel->maintenance().isCheckingIntegrity() || viewModel->maintenance().isApplyingRetentionPrune());
}

TEST_F(MaintenanceTest, PruneSummaryAndAFailedPrune)
{
    coordinator->setCacheSizeBytes(777);
    coordinator->onApplyRetentionPolicy = [&](const QUuid &, RetentionPreset preset, std::stop_token) {
        return ForgetPruneResult{preset, 10, 3, QDateTime::currentDateTimeUtc(), QString()};
    };
    await(viewModel->maintenance().runManualRetentionPrune(first.id, RetentionPreset::standard7d4w6m));
    const QString summary = QStringLiteral("Retention prune complete: kept 10 snapshots, removed 3.");
    EXPECT_EQ(viewModel->maintenance().lastRetentionSummaryByRepoID().value(first.id), summary);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), summary);
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::success);
    EXPECT_EQ(viewModel->systemStatus().cacheSizeBytes(), 777);
    // The summary follows the language chosen afterwards.
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(viewModel->maintenance().lastRetentionSummaryByRepoID().value(first.id),
              QStringLiteral("快照保留清理完成：保留 10 份快照，已回收 3 份过期快照。"));
    viewModel->settings().setAppLanguage(AppLanguage::en);
    EXPECT_EQ(viewModel->maintenance().lastRetentionSummaryByRepoID().value(first.id), summary);

    coordinator->onApplyRetentionPolicy = [&](const QUuid &, RetentionPreset, std::stop_token) -> ForgetPruneResult {
        throw ResticEngineError::commandFailed(1, QStringLiteral("Fatal: repository locked"));
    };
    viewModel->activity().showError(QStringLiteral("older"), QStringLiteral("older"));
    await(viewModel->maintenance().runManualRetentionPrune(first.id, RetentionPreset::standard7d4w6m));
    EXPECT_FALSE(viewModel->maintenance().lastRetentionSummaryByRepoID().contains(first.id));
    EXPECT_TRUE(viewModel->activity().activeErrorMessage()->startsWith(QStringLiteral("restic exited with status 1")));
    EXPECT_FALSE(viewModel->maintenance().isApplyingRetentionPrune());
    EXPECT_FALSE(viewModel->maintenance().pruningRepositoryID());
}

} // namespace
} // namespace halvet::test
