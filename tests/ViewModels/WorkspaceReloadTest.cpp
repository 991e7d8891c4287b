/*
 * Drives a complete view model built over a scripted coordinator and checks what workspace
 * reloads, status refreshes, engine loading and the launch-at-login switch leave behind. A test
 * puts a workspace or a hook into the coordinator, awaits the matching view model call, then reads
 * the result back through the view model's parts. Much of that state is keyed by plan or location
 * ID, so the reload tests first fill it, assert that it is there, and only then take the plan or
 * location away. Without those first assertions, an empty result after the reload would prove
 * nothing.
 */
#include "Support/ViewModelFixture.h"

#include "Support/FieldHistory.h"
#include "Support/ScriptedCoordinator.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// Member order matters here: viewModel is built last from environment and coordinator, and is
// destroyed first, so its callback into unmounted never outlives the set.
class WorkspaceReloadTest : public ::testing::Test
{
protected:
    // Several tests compare whole English messages, so the language is fixed before each one
    // instead of depending on the machine's locale.
    void SetUp() override { viewModel->settings().setAppLanguage(AppLanguage::en); }

    void reload() { await(viewModel->workspace().reloadWorkspace()); }

    // Runs the plan to a failure, after a warning when one is given.
    void failRun(const BackupPlan &plan, const QString &warning = QString())
    {
        // The count before the start is the index the new run will get: 0 for a test's first run,
        // 1 for its second. Taking it after startBackup could point past the run to wait for.
        const qsizetype index = coordinator->backupRuns().size();
        ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
        const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(index);
        ASSERT_TRUE(run);
        if (!warning.isEmpty())
            run->send(BackupProgressEvent::completedWithWarnings(warning));
        // The warning goes out before the failure because the failure ends the run. A plan can
        // therefore hold a warning and an error from the same run.
        run->fail(ResticEngineError::commandFailed(1, QStringLiteral("failed")));
        // Waits until the view model has dealt with the failure, so a following start or assertion
        // sees settled state. A failed ASSERT in this helper leaves only the helper; the calling
        // test carries on.
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    // IDs of the locations that volumeAvailability reports as absent. It starts empty, so every
    // location counts as mounted until a test inserts its ID. The view model's view of it is
    // brought up to date through refreshVolumeAvailability.
    QSet<QUuid> unmounted;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(
        coordinator, [this](BackupWorkbenchViewModel::Dependencies &dependencies) {
            dependencies.volumeAvailability = [this](const RepositoryProfile &location) {
                return !unmounted.contains(location.id);
            };
        });
};

TEST_F(WorkspaceReloadTest, DeletedPlanLosesItsStateAndTheSelectionMovesOn)
{
    const RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    const BackupPlan first = backupPlan(QStringLiteral("First"), {drive.id});
    const BackupPlan second = backupPlan(QStringLiteral("Second"), {drive.id});
    coordinator->setWorkspace(workspaceOf({drive}, {first, second}));
    reload();
    // Second is selected because it is the plan about to be deleted; with First selected, the
    // selection would have no need to move.
    viewModel->navigation().selectSidebar(SidebarSelection::plan(second.id));
    // Both plans' last runs failed, Second's after a warning; Second's automatic start then waits
    // for mains power.
    failRun(second, QStringLiteral("warned"));
    failRun(first);
    const SystemEnvironmentSnapshot usual = environment.systemGuard->currentSnapshot();
    // The changed snapshot is in force only for the automatic start, which returns false and
    // leaves a deferral for Second. The usual snapshot is put back before the reloads.
    environment.systemGuard->setSnapshot({true, true, false, false, 15});
    EXPECT_FALSE(viewModel->backups().startBackup(second.id, false));
    environment.systemGuard->setSnapshot(usual);
    ASSERT_EQ(viewModel->backups().lastBackupErrorByPlanID().size(), 2);
    ASSERT_EQ(viewModel->backups().lastBackupWarningByPlanID().keys(), QList<QUuid>{second.id});
    ASSERT_EQ(viewModel->scheduler().runtimeDeferralByPlanID().keys(), QList<QUuid>{second.id});

    // Only Second disappears. First's error has to survive, which shows that the reload drops
    // entries by ID and does not simply empty the maps.
    coordinator->setWorkspace(workspaceOf({drive}, {first}));
    reload();
    EXPECT_EQ(viewModel->backups().lastBackupErrorByPlanID().keys(), QList<QUuid>{first.id});
    EXPECT_TRUE(viewModel->backups().lastBackupWarningByPlanID().isEmpty());
    EXPECT_TRUE(viewModel->scheduler().runtimeDeferralByPlanID().isEmpty());
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::plan(first.id));

    // The selection falls back step by step: from a deleted plan to a remaining plan, with no
    // plans left to a location, and with no locations left to nothing.
    coordinator->setWorkspace(workspaceOf({drive}, {}));
    reload();
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::location(drive.id));
    coordinator->setWorkspace(workspaceOf({}, {}));
    reload();
    EXPECT_FALSE(viewModel->navigation().sidebarSelection());
}

TEST_F(WorkspaceReloadTest, RemovedLocationLosesItsMarkersAndASelectedLocationStays)
{
    const RepositoryProfile kept = localLocation(QStringLiteral("Kept"));
    const RepositoryProfile gone = localLocation(QStringLiteral("Gone"));
    const BackupPlan plan = backupPlan(QStringLiteral("Plan"), {kept.id});
    coordinator->setWorkspace(workspaceOf({kept, gone}, {plan}));
    reload();
    // Gone was browsed, pruned, failed in a backup, lacks its secrets and is locked.
    viewModel->browser().openRestoreBrowser(gone.id);
    // Kept is selected after Gone's browser is opened, so the selection to be preserved is the
    // last one made.
    viewModel->navigation().selectSidebar(SidebarSelection::location(kept.id));
    coordinator->onApplyRetentionPolicy = [](const QUuid &, RetentionPreset preset, std::stop_token) {
        return ForgetPruneResult{preset, 3, 0, QDateTime::currentDateTimeUtc(), QString()};
    };
    await(viewModel->maintenance().runManualRetentionPrune(gone.id, RetentionPreset::standard7d4w6m));
    // The event is handed straight to the handler, so the failed destination needs no scripted
    // run.
    viewModel->backups().handleBackupEvent(
        BackupProgressEvent::destinationFailed(gone.id, gone.name, QStringLiteral("offline"), false), plan.id);
    viewModel->activity().reportError(std::make_exception_ptr(CoordinatorError::credentialsIncomplete(gone.id, gone.name)));
    // This error carries a path and a message but no location ID, so the ID is passed beside it
    // and becomes lockedRepositoryID. The missing-credentials marker from the report before it
    // must still stand, as the assertions below check.
    viewModel->activity().reportError(std::make_exception_ptr(ResticEngineError::repositoryLocked(
                               QStringLiteral("/srv/backup"), QStringLiteral("locked by PID 7"))),
                           gone.id);
    ASSERT_TRUE(viewModel->activity().isRepositoryLockedError());
    ASSERT_EQ(viewModel->activity().lockedRepositoryID(), gone.id);
    ASSERT_EQ(viewModel->activity().missingCredentialsErrorRepoID(), gone.id);
    ASSERT_EQ(viewModel->browser().restoreRepositoryID(), gone.id);
    ASSERT_TRUE(viewModel->workspace().runtimeConnectionErrorByRepoID().contains(gone.id));
    ASSERT_TRUE(viewModel->maintenance().lastRetentionSummaryByRepoID().contains(gone.id));

    // The plan and Kept stay as they were, so whatever changes in the assertions below comes from
    // Gone's removal.
    coordinator->setWorkspace(workspaceOf({kept}, {plan}));
    reload();
    EXPECT_FALSE(viewModel->activity().isRepositoryLockedError());
    EXPECT_FALSE(viewModel->activity().lockedRepositoryID());
    EXPECT_FALSE(viewModel->activity().missingCredentialsErrorRepoID());
    EXPECT_FALSE(viewModel->browser().restoreRepositoryID());
    EXPECT_TRUE(viewModel->workspace().runtimeConnectionErrorByRepoID().isEmpty());
    EXPECT_TRUE(viewModel->maintenance().lastRetentionSummaryByRepoID().isEmpty());
    // An exact key list checks both sides: Gone's entry is dropped and Kept still has one.
    EXPECT_EQ(viewModel->workspace().credentialCompletenessByRepoID().keys(), QList<QUuid>{kept.id});
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::location(kept.id));
}

TEST_F(WorkspaceReloadTest, FailedLoadIsReportedAndChangesNothing)
{
    const RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    coordinator->setWorkspace(workspaceOf({drive}, {}));
    reload();
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // as returning void and would not fit the hook.
    coordinator->onLoadWorkspaceState = []() -> PersistedWorkspaceState {
        throw std::runtime_error("workspace file unreadable");
    };
    reload();
    // The one location loaded earlier is still there: a load that throws does not replace the
    // state with an empty one, and the exception's text becomes the active error message.
    EXPECT_EQ(viewModel->workspace().workspaceState().repositories.size(), 1);
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), QStringLiteral("workspace file unreadable"));
}

TEST_F(WorkspaceReloadTest, CompletenessReloadClearsTheMissingMarkerOnlyWhenComplete)
{
    const RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    coordinator->setWorkspace(workspaceOf({drive}, {}));
    const auto reportMissing = [&](const QUuid &id) {
        viewModel->activity().reportError(
            std::make_exception_ptr(CoordinatorError::credentialsIncomplete(id, QStringLiteral("Drive"))));
    };
    reportMissing(drive.id);
    // A refresh that still finds the credentials incomplete must keep the marker; only the later
    // one, which finds them complete, clears it.
    coordinator->setCredentialsComplete(drive.id, false);
    await(viewModel->workspace().refreshCredentialCompleteness());
    EXPECT_EQ(viewModel->activity().missingCredentialsErrorRepoID(), drive.id);
    coordinator->setCredentialsComplete(drive.id, true);
    await(viewModel->workspace().refreshCredentialCompleteness());
    EXPECT_FALSE(viewModel->activity().missingCredentialsErrorRepoID());

    // This ID belongs to no location in the workspace. Drive is complete by now, so the marker
    // staying shows that one location's completeness does not clear a marker set for another ID.
    const QUuid elsewhere = QUuid::createUuid();
    reportMissing(elsewhere);
    await(viewModel->workspace().refreshCredentialCompleteness());
    EXPECT_EQ(viewModel->activity().missingCredentialsErrorRepoID(), elsewhere);
}

// Each step adds a stronger cause without removing the weaker ones, so the status seen is the one
// that wins. From strongest to weakest: unmounted, incomplete credentials, connection error,
// failed integrity check, connected.
TEST_F(WorkspaceReloadTest, ConnectionStatusTakesTheFirstRuleThatApplies)
{
    RepositoryProfile location = localLocation(QStringLiteral("Drive"));
    coordinator->setWorkspace(workspaceOf({location}, {}));
    reload();
    EXPECT_EQ(viewModel->workspace().connectionStatus(location), LocationConnectionStatus::connected());
    // The failures of the location in a backup's run.
    const auto failed = [&](const QString &message) {
        viewModel->backups().handleBackupEvent(BackupProgressEvent::destinationFailed(location.id, location.name, message, false),
                                     QUuid::createUuid());
    };
    // A failure with an empty message leaves the location connected.
    failed(QString());
    EXPECT_EQ(viewModel->workspace().connectionStatus(location), LocationConnectionStatus::connected());
    // Only the test's own copy changes, with no reload. The status follows it because
    // connectionStatus reads this flag from the profile it is given.
    location.lastCheckHealthy = false;
    EXPECT_EQ(viewModel->workspace().connectionStatus(location),
              LocationConnectionStatus::failedBackup(BackupFailureKind::damage,
                                                     QStringLiteral("Last integrity check failed"), {}));
    // Other work on the location met an error: it is the newest word on the location.
    viewModel->workspace().noteConnectionError(location.id, QStringLiteral("timed out"));
    EXPECT_EQ(viewModel->workspace().connectionStatus(location),
              LocationConnectionStatus::connectionError(QStringLiteral("timed out")));
    coordinator->setCredentialsComplete(location.id, false);
    await(viewModel->workspace().refreshCredentialCompleteness());
    EXPECT_EQ(viewModel->workspace().connectionStatus(location), LocationConnectionStatus::credentialsIncomplete());
    unmounted.insert(location.id);
    await(viewModel->workspace().refreshVolumeAvailability());
    EXPECT_EQ(viewModel->workspace().connectionStatus(location), LocationConnectionStatus::unmounted());
    // The causes are now taken away from the strongest down, leaving the failed check. The status
    // is asked for after the language change, so its message must come out in Chinese.
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    unmounted.clear();
    await(viewModel->workspace().refreshVolumeAvailability());
    coordinator->setCredentialsComplete(location.id, true);
    await(viewModel->workspace().refreshCredentialCompleteness());
    // A completed destination clears the "timed out" error noted earlier; otherwise that would
    // still hide the failed check.
    viewModel->backups().handleBackupEvent(BackupProgressEvent::destinationCompleted(location.id, location.name, std::nullopt),
                                 QUuid::createUuid());
    EXPECT_EQ(viewModel->workspace().connectionStatus(location).message(), QStringLiteral("最近一次数据完整性校验未通过"));
}

TEST_F(WorkspaceReloadTest, EngineDetailsAreLoggedAndAFailureKeepsTheLastGoodOnes)
{
    coordinator->setCacheSizeBytes(4096);
    await(viewModel->systemStatus().loadEngineInfo());
    ASSERT_TRUE(viewModel->systemStatus().binaryInfo());
    // The log keeps its newest entry first, so first() is the line written by the load just
    // awaited.
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Verified restic v0.18.0 (x86_64)"));
    EXPECT_EQ(viewModel->systemStatus().cacheSizeBytes(), 4096);

    coordinator->onLoadEngineInfo = [](std::stop_token) -> EngineBinaryInfo {
        throw ResticEngineError::binaryNotFound({QStringLiteral("/opt/restic")});
    };
    await(viewModel->systemStatus().loadEngineInfo());
    // The failed load leaves the earlier details in place and is recorded separately in
    // engineLoadError, so both can be read at once.
    EXPECT_EQ(viewModel->systemStatus().binaryInfo()->version, QStringLiteral("0.18.0"));
    ASSERT_TRUE(viewModel->systemStatus().engineLoadError());
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::error);
    EXPECT_TRUE(viewModel->activity().activityLog().first().message().startsWith(QStringLiteral("Binary verification failed: ")));
}

// restic is verified against the checksum recorded when it was installed: one that differs is
// no verified restic, though its details are still shown.
TEST_F(WorkspaceReloadTest, AnExecutableThatDiffersFromTheRecordedChecksumIsNotVerified)
{
    // The loaded checksum is 64 times 'a' in each case, the length of a SHA-256 in hex. With
    // nothing recorded there is nothing to compare, which counts as success; 64 times 'b' differs
    // and gives the error.
    const struct
    {
        const char *label;
        std::optional<QString> recorded;
        ActivityLogEntry::Level level;
        QString message;
    } cases[] = {
        {"nothing recorded", std::nullopt, ActivityLogEntry::Level::success, QStringLiteral("Verified restic v0.18.0 (x86_64)")},
        {"the same", QString(64, QLatin1Char('a')), ActivityLogEntry::Level::success,
         QStringLiteral("Verified restic v0.18.0 (x86_64)")},
        {"another", QString(64, QLatin1Char('b')), ActivityLogEntry::Level::error,
         QStringLiteral("Binary verification failed: its SHA-256 differs from the checksum recorded at installation")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        coordinator->onLoadEngineInfo = [&c](std::stop_token) {
            EngineBinaryInfo info;
            info.version = QStringLiteral("0.18.0");
            info.architectures = {QStringLiteral("x86_64")};
            info.sha256 = QString(64, QLatin1Char('a'));
            info.recordedSHA256 = c.recorded;
            return info;
        };
        await(viewModel->systemStatus().loadEngineInfo());
        ASSERT_TRUE(viewModel->systemStatus().binaryInfo());
        // Checked for the mismatch too: the details are stored even when the log entry is an
        // error.
        EXPECT_EQ(viewModel->systemStatus().binaryInfo()->recordedSHA256, c.recorded);
        EXPECT_EQ(viewModel->activity().activityLog().first().level(), c.level);
        EXPECT_EQ(viewModel->activity().activityLog().first().message(), c.message);
    }
}

TEST_F(WorkspaceReloadTest, LaunchAtLoginShowsTheRealState)
{
    viewModel->settings().setLaunchAtLogin(true);
    EXPECT_TRUE(viewModel->settings().launchAtLoginEnabled());
    EXPECT_TRUE(QFile::exists(environment.folder.filePath(QStringLiteral("autostart/app.halvet.Halvet.desktop"))));
    viewModel->settings().setLaunchAtLogin(false);
    EXPECT_FALSE(viewModel->settings().launchAtLoginEnabled());

    // A folder that cannot be written: the switch stays off and the failure is shown.
    QFile blocker(environment.folder.filePath(QStringLiteral("autostart")));
    // Switching on earlier created this folder, and a plain file can take its name only once it is
    // gone. With a file in its place no entry can be created beneath it, which holds even for a
    // user whom permissions would not stop.
    QDir(blocker.fileName()).removeRecursively();
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Recording starts just before the failing attempt, so the single change counted below belongs
    // to it.
    const FieldHistory<QString> errorChanges(viewModel->settings(), [&] { return viewModel->settings().launchAtLoginError(); });
    viewModel->settings().setLaunchAtLogin(true);
    EXPECT_FALSE(viewModel->settings().launchAtLoginEnabled());
    EXPECT_TRUE(viewModel->activity().activeErrorMessage());
    // The settings window learns why, beside the switch.
    EXPECT_EQ(errorChanges.changes(), 1);
    EXPECT_TRUE(viewModel->settings().launchAtLoginError().startsWith(QStringLiteral("Could not write the autostart entry ")))
        << viewModel->settings().launchAtLoginError().toStdString();
    // A change that works clears it.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    viewModel->settings().setLaunchAtLogin(true);
    EXPECT_TRUE(viewModel->settings().launchAtLoginEnabled());
    EXPECT_TRUE(viewModel->settings().launchAtLoginError().isEmpty());
}

} // namespace
} // namespace halvet::test
