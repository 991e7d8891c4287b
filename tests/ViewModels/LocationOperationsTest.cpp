/*
 * Drives the storage location operations of the view model (kit export, creation, import, removal,
 * unlocking and switches) against a scripted coordinator, so no restic process is involved. A test
 * sets the coordinator's workspace or replaces one of its handlers, calls an operation, and then
 * reads the outcome from the view model's workspace, activity, navigation and backup parts.
 * Operations that return a task are awaited; those that only start work are followed by polling
 * with waitUntil. The activity log is read through its first entry, which is the newest.
 */
#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"

#include <QSignalSpy>
#include <atomic>
#include <mutex>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// Members are initialised in the order they are declared: the view model needs the environment and
// the coordinator, and the plans need the ids of the locations. Destruction runs the other way, so
// the view model goes before what it was built from. Work writes to both locations and Docs only
// to the NAS, a difference most of the removal and unlock checks rest on.
class LocationOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests compare whole messages, so the language is fixed before anything is logged.
        viewModel->settings().setAppLanguage(AppLanguage::en);
        coordinator->setWorkspace(workspaceOf({drive, nas}, {work, docs}));
        // Setting the coordinator's workspace does not by itself update the view model; the reload
        // is what brings the two locations and plans into it.
        await(viewModel->workspace().reloadWorkspace());
    }

    RepositorySecrets secrets() const
    {
        RepositorySecrets secrets;
        secrets.repositoryPassword = QStringLiteral("correct horse");
        return secrets;
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
    RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    RepositoryProfile nas = localLocation(QStringLiteral("NAS"), QStringLiteral("/srv/nas"));
    BackupPlan work = backupPlan(QStringLiteral("Work"), {drive.id, nas.id});
    BackupPlan docs = backupPlan(QStringLiteral("Docs"), {nas.id});
};

TEST_F(LocationOperationsTest, RecoveryKitFileNames)
{
    // A run of replaced characters becomes a single dash: the colon, space and slash in "NAS:
    // /backup" give "NAS-backup". When nothing but such characters is left, the name falls back to
    // "Repository".
    EXPECT_EQ(LocationOperations::recoveryKitFileName(QStringLiteral("My NAS: /backup")),
              QStringLiteral("Halvet-Recovery-Kit-My-NAS-backup.pdf"));
    EXPECT_EQ(LocationOperations::recoveryKitFileName(QStringLiteral(" / \\ ")),
              QStringLiteral("Halvet-Recovery-Kit-Repository.pdf"));
    // What the file dialog reads otherwise (quotes, wildcards) or a USB drive refuses becomes "-";
    // other letters, CJK among them, stay.
    const std::pair<const char *, const char *> names[] = {
        {"Jo's \"USB\" 盘 #2", "Halvet-Recovery-Kit-Jo's-USB-盘-#2.pdf"},
        {"a*b?c<d>e|f", "Halvet-Recovery-Kit-a-b-c-d-e-f.pdf"},
        {"line\nbreak\ttab", "Halvet-Recovery-Kit-line-break-tab.pdf"},
        {"\"\"", "Halvet-Recovery-Kit-Repository.pdf"},
        {"备份 (旧) 😀", "Halvet-Recovery-Kit-备份-(旧)-😀.pdf"},
    };
    for (const auto &[name, fileName] : names)
        EXPECT_EQ(LocationOperations::recoveryKitFileName(QString::fromUtf8(name)), QString::fromUtf8(fileName)) << name;

    // Without a location given, the first location's kit is offered.
    std::mutex lock;
    // The handler writes this and the wait below polls it, both under the lock, so the export may
    // run on another thread than the test.
    std::optional<QUuid> exported;
    coordinator->onExportRecoveryKitPDF = [&](const QUuid &locationID, const QString &, std::stop_token) {
        std::lock_guard guard(lock);
        exported = locationID;
    };
    // The answer has to be queued before the export is started, because the panel is asked during
    // that call: the request count is checked right after it without waiting.
    environment.filePanels->answerNext(QStringLiteral("/tmp/kit.pdf"));
    viewModel->locations().exportRecoveryKitWithPanel(std::nullopt);
    ASSERT_EQ(environment.filePanels->saveRequests().size(), 1);
    EXPECT_EQ(environment.filePanels->saveRequests().first().proposedFileName,
              QStringLiteral("Halvet-Recovery-Kit-Drive.pdf"));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(lock);
        return exported.has_value();
    }));
    // The drive is the first location in the workspace from SetUp, so its id is expected although
    // none was passed.
    EXPECT_EQ(exported, drive.id);
    coordinator->setWorkspace(workspaceOf({}, {}));
    await(viewModel->workspace().reloadWorkspace());
    // With no locations there is no kit to offer, so the panel is not opened again and the request
    // count stays at 1.
    viewModel->locations().exportRecoveryKitWithPanel(std::nullopt);
    EXPECT_EQ(environment.filePanels->saveRequests().size(), 1);
}

TEST_F(LocationOperationsTest, CreateAndImportWithAndWithoutTheMountTrigger)
{
    const std::optional<RepositoryProfile> plain = await(viewModel->locations().createStorageLocation(
        QStringLiteral("Plain"), RepositoryBackend::local(QStringLiteral("/srv/plain")), secrets(), false, false));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->autoBackupOnMount);
    // Creating a location with the trigger off must get by without any updateRepository call.
    EXPECT_EQ(coordinator->callCount(QStringLiteral("updateRepository")), 0);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Initialized storage location 'Plain'."));
    // The two locations from SetUp plus the new one. The list is read without another reload, so
    // creating a location has to update the view model's workspace itself.
    EXPECT_EQ(viewModel->workspace().workspaceState().repositories.size(), 3);

    const std::optional<RepositoryProfile> triggered = await(viewModel->locations().createStorageLocation(
        QStringLiteral("Triggered"), RepositoryBackend::local(QStringLiteral("/srv/t")), secrets(), true, true));
    ASSERT_TRUE(triggered);
    EXPECT_TRUE(triggered->autoBackupOnMount);
    // The returned profile alone would not show that the workspace took the flag over, so the
    // entry added last is checked too.
    EXPECT_TRUE(viewModel->workspace().workspaceState().repositories.last().autoBackupOnMount);
    // The recovery kit was offered.
    EXPECT_EQ(environment.filePanels->saveRequests().size(), 1);

    // The count in the message comes from the coordinator, which has no snapshots scripted here.
    const auto imported = await(viewModel->locations().importStorageLocation(
        QStringLiteral("Old"), RepositoryBackend::local(QStringLiteral("/srv/old")), secrets(), false));
    ASSERT_TRUE(imported);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(),
              QStringLiteral("Imported storage location 'Old' (0 snapshots)."));
}

TEST_F(LocationOperationsTest, RemovalIsRefusedWhileAPlanWritingToItRuns)
{
    // Docs writes only to the NAS, and its run stays open until finish() is called below, so the
    // NAS is busy during both removal attempts.
    ASSERT_TRUE(viewModel->backups().startBackup(docs.id, true));
    EXPECT_FALSE(await(viewModel->locations().prepareRemoveStorageLocation(nas)));
    EXPECT_EQ(
        viewModel->activity().activeErrorMessage(),
        QStringLiteral("'NAS' has an active backup, maintenance, or restore task. Wait or cancel it before removing."));
    // The running backup is checked first: a refusal for that reason must not get as far as asking
    // the coordinator about sole destinations.
    EXPECT_EQ(coordinator->callCount(QStringLiteral("checkPlansWithSoleDestination")), 0);
    // Docs does not write to the drive.
    EXPECT_TRUE(await(viewModel->locations().prepareRemoveStorageLocation(drive)));
    // The run is ended and waited for so that the fixture is not torn down in the middle of a
    // backup.
    coordinator->waitForBackupRun(0)->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
}

TEST_F(LocationOperationsTest, PlansThatWouldLoseTheirOnlyDestinationAreNamedFirst)
{
    // With other locations the removal is blocked by the alert, which wakes the location page
    // and the windows that follow the part's every change.
    QSignalSpy alert(&viewModel->locations(), &LocationOperations::isShowingSoleDestinationAlertChanged);
    // Both spies are created before the call, since a spy records only what is emitted after it is
    // connected.
    QSignalSpy derived(&viewModel->locations(), &LocationOperations::changed);
    EXPECT_FALSE(await(viewModel->locations().prepareRemoveStorageLocation(nas)));
    EXPECT_TRUE(viewModel->locations().isShowingSoleDestinationAlert());
    // The alert's own signal is expected exactly once. The general signal may also fire for other
    // changes, so only a lower bound is checked for it.
    EXPECT_EQ(alert.count(), 1);
    EXPECT_GE(derived.count(), 1);
    EXPECT_EQ(viewModel->locations().soleDestinationBlockedRepoName(), QStringLiteral("NAS"));
    // Work writes to the NAS as well but would still have the drive, so only Docs is named.
    ASSERT_EQ(viewModel->locations().soleDestinationAlertPlans().size(), 1);
    EXPECT_EQ(viewModel->locations().soleDestinationAlertPlans().first().id, docs.id);

    // The only location may go, but the confirmation names the plans that go with it.
    viewModel->locations().dismissSoleDestinationAlert();
    // Now the NAS is the only location and Docs the only plan, so there is no other location to
    // move the plan to.
    coordinator->setWorkspace(workspaceOf({nas}, {docs}));
    await(viewModel->workspace().reloadWorkspace());
    EXPECT_TRUE(await(viewModel->locations().prepareRemoveStorageLocation(nas)));
    EXPECT_FALSE(viewModel->locations().isShowingSoleDestinationAlert());
    // The same list serves both outcomes: it explains the block when the alert is shown, and here
    // it feeds the confirmation while the alert stays hidden.
    ASSERT_EQ(viewModel->locations().soleDestinationAlertPlans().size(), 1);
    EXPECT_EQ(viewModel->locations().soleDestinationAlertPlans().first().name, QStringLiteral("Docs"));

    // Selecting the location first makes the later check meaningful: the removal has to clear a
    // selection that would point at a location that no longer exists.
    viewModel->navigation().selectSidebar(SidebarSelection::location(nas.id));
    await(viewModel->locations().confirmRemoveStorageLocation(nas));
    EXPECT_TRUE(viewModel->workspace().workspaceState().repositories.isEmpty());
    // Docs goes together with its only destination.
    EXPECT_TRUE(viewModel->workspace().workspaceState().plans.isEmpty());
    EXPECT_FALSE(viewModel->navigation().sidebarSelection());
    EXPECT_EQ(viewModel->activity().activityLog().first().message(),
              QStringLiteral("Removed storage location 'NAS' (remote data kept intact)."));
}

TEST_F(LocationOperationsTest, RemovingTheBrowsersLocationLeavesTheBrowserEvenWhenRefused)
{
    // The browser lists the drive's snapshots until it is stopped.
    Gate never;
    // Atomic because the handler that writes it and the test that polls it may run on different
    // threads.
    std::atomic<bool> listingStopped = false;
    coordinator->onListSnapshots = [&](const QUuid &, std::stop_token stopToken) -> QList<ResticSnapshot> {
        // Nothing opens the gate, so the wait ends only when a stop is requested and then returns
        // false, which turns listingStopped to true.
        listingStopped = !never.wait(stopToken);
        throw ResticEngineError::cancelled();
    };
    viewModel->browser().openRestoreBrowser(drive.id);
    // The removal must not begin before the listing is blocked in the gate, or the test would not
    // show that a running listing is stopped.
    ASSERT_TRUE(waitUntil([&] { return never.hasWaiter(); }));
    // The coordinator turns the deletion down, as it would for a plan that has no other
    // destination.
    coordinator->onDeleteRepository = [](const QUuid &) -> PersistedWorkspaceState {
        throw CoordinatorError::repositoryIsSoleDestination({QStringLiteral("Work")});
    };
    await(viewModel->locations().confirmRemoveStorageLocation(drive));
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
    EXPECT_FALSE(viewModel->browser().restoreRepositoryID());
    EXPECT_TRUE(waitUntil([&] { return listingStopped.load(); }));
    // The handler refers to the gate and the flag, which are locals of this test, so the listing
    // has to be over before the test returns.
    EXPECT_TRUE(waitUntil([&] { return !viewModel->browser().isLoadingSnapshots(); }));
    EXPECT_TRUE(viewModel->activity().activeErrorMessage());
    // The refused removal leaves both locations in the workspace.
    EXPECT_EQ(viewModel->workspace().workspaceState().repositories.size(), 2);
}

TEST_F(LocationOperationsTest, UnlockClearsAPlanErrorOnlyWithoutOtherFailingDestinations)
{
    // Both plans failed: Work on the offline drive and the locked NAS, Docs on the locked NAS.
    const QString locked =
        ResticEngineError::repositoryLocked(QStringLiteral("/srv/nas"), QStringLiteral("locked by PID 7")).description();
    // Starts a backup of the plan, reports the given destinations as failed and then fails the
    // whole run with the lock error. The assertions inside leave only this lambda, not the test,
    // so the state it should have produced is asserted again after both calls.
    const auto failRun = [&](const BackupPlan &plan, const QList<std::pair<RepositoryProfile, QString>> &failures) {
        // The run about to start gets the next index, which is the number of runs so far: 0 for
        // Work and 1 for Docs.
        const qsizetype index = coordinator->backupRuns().size();
        ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
        const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(index);
        ASSERT_TRUE(run);
        for (const auto &[location, message] : failures)
            run->send(BackupProgressEvent::destinationFailed(location.id, location.name, message, false, 0, false,
                                                             message == locked));
        // The event's last argument was true only for the locked message, so the offline drive is
        // not reported as locked. The run as a whole still ends with the lock error, which is what
        // the activity part shows.
        run->fail(ResticEngineError::repositoryLocked(QStringLiteral("/srv/nas"), QStringLiteral("locked by PID 7")));
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    };
    failRun(work, {{drive, QStringLiteral("offline")}, {nas, locked}});
    failRun(docs, {{nas, locked}});
    ASSERT_TRUE(viewModel->activity().isRepositoryLockedError());
    ASSERT_EQ(viewModel->activity().lockedRepositoryID(), nas.id);
    ASSERT_TRUE(viewModel->workspace().isFailing(drive));
    ASSERT_TRUE(viewModel->workspace().isFailing(nas));
    ASSERT_EQ(viewModel->backups().lastBackupErrorByPlanID().size(), 2);
    EXPECT_TRUE(await(viewModel->locations().unlockRepository(nas.id)));
    EXPECT_FALSE(viewModel->activity().isRepositoryLockedError());
    EXPECT_FALSE(viewModel->activity().lockedRepositoryID());
    EXPECT_TRUE(viewModel->workspace().isFailing(drive));
    // Two plans had an error. Docs failed only on the NAS, so unlocking that clears its entry;
    // Work also failed on the drive, which is still offline, so its entry stays.
    EXPECT_EQ(viewModel->backups().lastBackupErrorByPlanID().keys(), QList<QUuid>{work.id});
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Cleared stale repository locks."));

    coordinator->onUnlockRepository = [](const QUuid &, std::stop_token) {
        throw ResticEngineError::commandFailed(1, QStringLiteral("Fatal: unable to open repository"));
    };
    // A failing unlock is reported through the result and the error message; the exception does
    // not reach the caller.
    EXPECT_FALSE(await(viewModel->locations().unlockRepository(nas.id)));
    EXPECT_TRUE(viewModel->activity().activeErrorMessage());
}

TEST_F(LocationOperationsTest, SwitchesChangeOnlyTheirFlagOnTheStoredLocation)
{
    // The page still holds the location as it was before a rename.
    const RepositoryProfile staleCopy = drive;
    // The change is made in the coordinator alone, with no reload, so the view model's own
    // workspace is as outdated as the page's copy. Writing either back as a whole would undo the
    // rename, the new path and the check flag.
    PersistedWorkspaceState renamed = coordinator->workspace();
    renamed.repositories[0].name = QStringLiteral("Renamed drive");
    renamed.repositories[0].backend = RepositoryBackend::local(QStringLiteral("/srv/moved"));
    renamed.repositories[0].autoCheckEnabled = true;
    coordinator->setWorkspace(renamed);

    viewModel->locations().toggleAutoBackupOnMount(staleCopy, true);
    // The toggle returns nothing to await. The log is empty up to here, so its first entry marks
    // the end of the operation.
    ASSERT_TRUE(waitUntil([&] { return !viewModel->activity().activityLog().isEmpty(); }));
    RepositoryProfile stored = coordinator->workspace().repositories[0];
    EXPECT_EQ(stored.name, QStringLiteral("Renamed drive"));
    EXPECT_EQ(stored.backend, RepositoryBackend::local(QStringLiteral("/srv/moved")));
    EXPECT_TRUE(stored.autoBackupOnMount);
    EXPECT_TRUE(stored.autoCheckEnabled);
    // The view model takes over the stored state, and with it the rename it had not seen. The
    // message below therefore uses the new name.
    EXPECT_EQ(viewModel->workspace().workspaceState(), coordinator->workspace());
    EXPECT_EQ(viewModel->activity().activityLog().first().message(),
              QStringLiteral("Updated connection parameters and keyring secrets for 'Renamed drive'."));

    // The check switch flips what the page showed (off), on the stored record only.
    viewModel->locations().toggleAutoCheck(staleCopy);
    // The count covers both switches: the mount trigger made the first call and the check makes
    // the second.
    ASSERT_TRUE(waitUntil([&] { return coordinator->callCount(QStringLiteral("setWorkspaceSwitch")) == 2; }));
    // The call is counted before the view model has necessarily taken in its result, so the
    // workspaces are waited for separately.
    ASSERT_TRUE(waitUntil([&] { return viewModel->workspace().workspaceState() == coordinator->workspace(); }));
    stored = coordinator->workspace().repositories[0];
    // The page showed off, so the switch asks for on, and the stored flag was already on. Flipping
    // the stored value instead would have turned it off.
    EXPECT_TRUE(stored.autoCheckEnabled);
    EXPECT_TRUE(stored.autoBackupOnMount);
    EXPECT_EQ(stored.name, QStringLiteral("Renamed drive"));
}

} // namespace
} // namespace halvet::test
