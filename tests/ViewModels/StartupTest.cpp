/*
 * Follows a view model from bootstrap to the backups that events of the machine set off: a drive
 * being mounted or the computer waking. The tests edit a mount table file, tell the watcher to
 * rescan it, and read the outcome from the activity log and from the runs the scripted coordinator
 * received. The availability of the drive is a flag of the fixture, which has to change together
 * with that file. Tests with several cases build a new coordinator and view model for each case
 * but share one environment, so what a case leaves there must be reset first.
 */
#include "Support/ViewModelFixture.h"

#include "Support/DBusMockBus.h"
#include "Support/LogCapture.h"
#include "Support/ScriptedCoordinator.h"

#include "Platform/MountInfoWatcher.h"
#include "Services/DiagnosticLogStore.h"

#include <QDBusVariant>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>

namespace halvet::test {
namespace {

// The view models are locals of the tests, so they are gone before the environment and the
// coordinator that they use.
class StartupTest : public ::testing::Test
{
protected:
    std::unique_ptr<BackupWorkbenchViewModel> makeViewModel(const std::optional<QDBusConnection> &systemBus = {})
    {
        auto viewModel = environment.makeViewModel(
            coordinator, [&](BackupWorkbenchViewModel::Dependencies &dependencies) {
                // A location counts as available if it has no local path or lies outside /media/;
                // below /media/ the fixture's flag decides. A server folder under /srv/ is thus
                // there in every test, whatever happens to the drive.
                dependencies.volumeAvailability = [this](const RepositoryProfile &location) {
                    return !location.backend.localPath()
                        || !location.backend.localPath()->startsWith(QStringLiteral("/media/")) || driveMounted;
                };
                if (systemBus)
                    dependencies.systemBus = *systemBus;
            });
        // The log texts compared in these tests are the English ones, unless a test asks an entry
        // for another language.
        viewModel->settings().setAppLanguage(AppLanguage::en);
        return viewModel;
    }

    // The drive appears in the mount table and the watcher is told.
    void mountDrive(BackupWorkbenchViewModel &viewModel)
    {
        // Set before the rescan, because the rescan makes the view model ask whether the drive's
        // locations are available.
        driveMounted = true;
        QFile mountInfo(environment.mountInfoPath());
        ASSERT_TRUE(mountInfo.open(QIODevice::Append));
        // The mount point in this line is the folder under which driveLocation places its
        // locations; that is how a mount is matched to them. The two must stay the same.
        mountInfo.write("120 29 8:17 / /media/ann/Drive rw,nosuid,nodev shared:70 - ext4 /dev/sdb1 rw\n");
        mountInfo.close();
        // The watcher is looked up among the view model's children, so the tests call this after
        // bootstrap. The explicit rescan spares them any wait for a notification about the file.
        MountInfoWatcher *watcher = viewModel.findChild<MountInfoWatcher *>();
        ASSERT_TRUE(watcher);
        watcher->rescan();
    }

    // The drive leaves the mount table and the watcher is told.
    void unmountDrive(BackupWorkbenchViewModel &viewModel)
    {
        // As with mounting, the flag changes before the watcher is told, so that a check made
        // during the rescan already finds the drive gone.
        driveMounted = false;
        QFile mountInfo(environment.mountInfoPath());
        // Empties the whole table, not just the drive's line. That fits a test that began with
        // startWithDriveUnplugged, where the drive is the sole entry.
        ASSERT_TRUE(mountInfo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mountInfo.close();
        MountInfoWatcher *watcher = viewModel.findChild<MountInfoWatcher *>();
        ASSERT_TRUE(watcher);
        watcher->rescan();
    }

    static RepositoryProfile driveLocation(const QString &name)
    {
        // The name becomes the last folder, so Locked and Open are two locations on one drive, and
        // a single mount makes both available.
        RepositoryProfile location = localLocation(name, QStringLiteral("/media/ann/Drive/") + name);
        location.autoBackupOnMount = true;
        return location;
    }

    static BackupPlan manualPlan(const QString &name, const QList<QUuid> &destinations)
    {
        BackupPlan plan = backupPlan(name, destinations);
        // The schedule never makes a manual plan due, so a backup of it comes from a mount or from
        // a direct start.
        plan.schedule = PlanSchedule::manual;
        return plan;
    }

    // A server folder and a drive, each the destination of one manual plan.
    struct ServerAndDrive
    {
        // The order of the members matters twice: the plans take the ids of the locations declared
        // above them, and the tests unpack the four by position.
        RepositoryProfile server = localLocation(QStringLiteral("Server"), QStringLiteral("/srv/server"));
        RepositoryProfile drive = driveLocation(QStringLiteral("Drive"));
        BackupPlan other = manualPlan(QStringLiteral("Other"), {server.id});
        BackupPlan onDrive = manualPlan(QStringLiteral("On the drive"), {drive.id});
    };

    // A started view model over the coordinator serving these records, the drive not mounted.
    std::unique_ptr<BackupWorkbenchViewModel> startWithDriveUnplugged(const ServerAndDrive &records)
    {
        coordinator->setWorkspace(workspaceOf({records.server, records.drive}, {records.other, records.onDrive}));
        // An earlier case of the same test may have left the drive mounted. The flag and the table
        // are both put back before the view model exists, since a drive already listed at its
        // start would not count as newly mounted later.
        driveMounted = false;
        QFile emptyMountTable(environment.mountInfoPath());
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function has to return a view model.
        EXPECT_TRUE(emptyMountTable.open(QIODevice::WriteOnly | QIODevice::Truncate));
        emptyMountTable.close();
        auto viewModel = makeViewModel();
        await(viewModel->bootstrap());
        return viewModel;
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    // Atomic, so that the availability callback may read it on another thread while a test changes
    // it.
    std::atomic<bool> driveMounted = false;
};

TEST_F(StartupTest, RunsOnceAndSeedsTheActivityLogFromTheDiagnosticLog)
{
    {
        // The store lives in a scope of its own and is gone before the view model opens the same
        // file.
        DiagnosticLogStore store(environment.diagnosticLogFile());
        for (int i = 1; i <= 500; ++i) {
            store.append(DiagnosticLogRecord::Level::info, QStringLiteral("line %1").arg(i),
                         QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC).addSecs(i));
        }
    }
    coordinator->setWorkspace(workspaceOf({localLocation(QStringLiteral("Drive"))}, {}, true));
    const auto viewModel = makeViewModel();
    await(viewModel->bootstrap());
    const QList<ActivityLogEntry> &log = viewModel->activity().activityLog();
    ASSERT_EQ(log.size(), 200);
    EXPECT_EQ(log[0].message(), QStringLiteral("Verified restic v0.18.0 (x86_64)"));
    EXPECT_EQ(log[1].message(), QStringLiteral("line 500"));
    EXPECT_EQ(log.last().message(), QStringLiteral("line 302"));
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
    EXPECT_TRUE(viewModel->hasBootstrapped());

    // A second bootstrap must neither ask for the engine again nor add a second watcher, which
    // would report every mount twice.
    await(viewModel->bootstrap());
    EXPECT_EQ(coordinator->callCount(QStringLiteral("loadEngineInfo")), 1);
    EXPECT_EQ(viewModel->findChildren<MountInfoWatcher *>().size(), 1);
}

TEST_F(StartupTest, FirstRunOpensTheOnboardingWizard)
{
    {
        // The coordinator still serves the workspace it was made with, no location having been
        // set, and that is what brings up the wizard.
        const auto viewModel = makeViewModel();
        await(viewModel->bootstrap());
        EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::onboarding);
        // Only the lines start-up writes itself.
        EXPECT_EQ(viewModel->activity().activityLog().size(), 1);
    }
    // Here a location exists, and that alone is enough for the main surface.
    coordinator->setWorkspace(workspaceOf({localLocation(QStringLiteral("Drive"))}, {}, false));
    const auto viewModel = makeViewModel();
    await(viewModel->bootstrap());
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::main);
}

TEST_F(StartupTest, MountedDriveStartsTheFirstPlanThatCanRun)
{
    const RepositoryProfile locked = driveLocation(QStringLiteral("Locked"));
    const RepositoryProfile open = driveLocation(QStringLiteral("Open"));
    const BackupPlan waiting = manualPlan(QStringLiteral("Waiting"), {locked.id});
    const BackupPlan ready = manualPlan(QStringLiteral("Ready"), {open.id});
    const BackupPlan alsoReady = manualPlan(QStringLiteral("Also ready"), {open.id});
    coordinator->setWorkspace(workspaceOf({locked, open}, {waiting, ready, alsoReady}));
    // The first plan in the list writes to this location, so it has to be passed over for one that
    // can run.
    coordinator->setCredentialsComplete(locked.id, false);
    const auto viewModel = makeViewModel();
    await(viewModel->bootstrap());
    ASSERT_FALSE(viewModel->backups().isBackingUp());

    mountDrive(*viewModel);
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().isBackingUp(); }));
    EXPECT_EQ(viewModel->backups().activeBackupPlanID(), ready.id);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(),
              QStringLiteral("External drive mounted (/media/ann/Drive); starting auto-backup."));
    const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    // The plan after the started one was ready too. Looking once the run has ended shows that the
    // mount does not work through the remaining plans.
    EXPECT_EQ(coordinator->backupRuns().size(), 1);
}

// A mount's guards decide once per plan it starts, on the machine's reading of that moment: no
// line of a reading nobody made.
TEST_F(StartupTest, AMountLogsOnlyTheGuardsDecisionOnTheRealReading)
{
    const RepositoryProfile drive = driveLocation(QStringLiteral("Drive"));
    const BackupPlan onDrive = manualPlan(QStringLiteral("On the drive"), {drive.id});
    coordinator->setWorkspace(workspaceOf({drive}, {onDrive}));
    SystemEnvironmentSnapshot onBattery;
    onBattery.isOnACPower = false;
    // A charge of 64% is allowed by the guards and easy to recognise, so the captured line proves
    // which reading the decision was based on.
    onBattery.batteryPercentage = 64;
    environment.systemGuard->setSnapshot(onBattery);
    const auto viewModel = makeViewModel();
    await(viewModel->bootstrap());

    // Capturing begins after bootstrap, which keeps lines written during start-up out of the
    // count.
    const LogCapture guards(QStringLiteral("halvet.guards"), QStringLiteral("halvet.guards.debug=true"));
    mountDrive(*viewModel);
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().isBackingUp(); }));
    const QStringList lines = guards.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("allow - ")) && lines.first().contains(QStringLiteral("on mains no, battery 64%")))
        << lines.first().toStdString();
    const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
}

TEST_F(StartupTest, MountWhileBusyOrPausedOnlyRefreshes)
{
    const RepositoryProfile open = driveLocation(QStringLiteral("Open"));
    coordinator->setWorkspace(workspaceOf({open}, {manualPlan(QStringLiteral("Ready"), {open.id})}));
    const auto viewModel = makeViewModel();
    await(viewModel->bootstrap());
    // The pause is what holds the drive's plan back here; its location is available and its
    // destination could be used.
    viewModel->scheduler().setPauseDuration(60);
    QSignalSpy drivesChanged(&viewModel->systemStatus(), &SystemStatusModel::drivesChanged);
    QSignalSpy mountTableChanged(viewModel.get(), &BackupWorkbenchViewModel::mountTableChanged);
    mountDrive(*viewModel);
    // The signal has arrived by the time the rescan returns. The refreshed list of drives comes
    // later, so the next line waits for it, and only then does the absence of a backup mean
    // something.
    EXPECT_EQ(mountTableChanged.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return drivesChanged.count() == 1; }));
    EXPECT_FALSE(viewModel->backups().isBackingUp());
}

// One backup, check or prune runs at a time: a drive mounted meanwhile says it waits, and its
// manual plan (which the scheduler never starts) backs up once the running work has ended.
TEST_F(StartupTest, ADriveMountedWhileOtherWorkRunsBacksUpWhenItEnds)
{
    const ServerAndDrive records;
    const auto &[server, drive, other, onDrive] = records;

    const struct
    {
        const char *work;
        // Starts the work, whose restic part waits at the gate (a backup waits for its finish).
        std::function<void(BackupWorkbenchViewModel &)> start;
    } cases[] = {
        {"backup", [&](BackupWorkbenchViewModel &viewModel) { EXPECT_TRUE(viewModel.backups().startBackup(other.id, true)); }},
        {"check", [&](BackupWorkbenchViewModel &viewModel) {
             // Detached, because the check ends when the gate opens; waiting for it here would
             // keep the test from mounting the drive in the meantime.
             viewModel.maintenance().runIntegrityCheck(server.id, std::nullopt).detach();
         }},
        {"prune", [&](BackupWorkbenchViewModel &viewModel) {
             viewModel.maintenance().runManualRetentionPrune(server.id, RetentionPreset::compact3d2w1m).detach();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.work);
        // Declared before the view model and so destroyed after it, since the coordinator's
        // callbacks refer to this gate.
        Gate maintenance;
        // With a new coordinator the numbering of runs starts at 0 again for each case.
        coordinator = std::make_shared<ScriptedCoordinator>();
        coordinator->onVerifyRepositoryIntegrity = [&](const QUuid &, const std::optional<QString> &,
                                                       std::stop_token stopToken) {
            maintenance.wait(stopToken);
            return IntegrityCheckResult{};
        };
        coordinator->onApplyRetentionPolicy = [&](const QUuid &, RetentionPreset, std::stop_token stopToken) {
            maintenance.wait(stopToken);
            return ForgetPruneResult{};
        };
        const auto viewModel = startWithDriveUnplugged(records);
        ASSERT_FALSE(viewModel->backups().isBackingUp());

        c.start(*viewModel);
        std::shared_ptr<ScriptedBackupRun> running;
        // A backup shows as active as soon as it has been started. A check or a prune shows no
        // backup, so the test waits until its callback stands at the gate; otherwise the drive
        // could be mounted before the work is under way.
        if (viewModel->backups().isBackingUp())
            running = coordinator->waitForBackupRun(0);
        else
            ASSERT_TRUE(waitUntil([&] { return maintenance.hasWaiter(); }));
        mountDrive(*viewModel);
        ASSERT_TRUE(waitUntil([&] {
            return viewModel->activity().activityLog().first().message()
                == QStringLiteral("External drive mounted (/media/ann/Drive); the auto-backup starts when the running "
                                  "task ends.");
        }));
        EXPECT_NE(viewModel->backups().activeBackupPlanID(), onDrive.id);

        // The number of runs so far is also the index of the next one: 1 after the backup case, 0
        // after the check and the prune, which are not backup runs.
        const qsizetype driveRun = coordinator->backupRuns().size();
        if (running)
            running->finish();
        else
            maintenance.open();
        // The view model's event loop runs while the drive's backup is awaited.
        ASSERT_TRUE(waitUntil([&] { return coordinator->backupRuns().size() > driveRun; }));
        const std::shared_ptr<ScriptedBackupRun> run = coordinator->backupRuns().at(driveRun);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->planID(), onDrive.id);
        ASSERT_TRUE(waitUntil([&] { return viewModel->backups().activeBackupPlanID() == onDrive.id; }));
        EXPECT_EQ(viewModel->activity().activityLog().first().message(),
                  QStringLiteral("External drive mounted (/media/ann/Drive); starting auto-backup."));
        run->finish();
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
        // The waiting mount is used up by one start; the end of the drive's own backup must not
        // set off another.
        EXPECT_EQ(coordinator->backupRuns().size(), driveRun + 1);
    }
}

// A drive that waited for other work was promised a backup: when none starts after all, the log
// says why.
TEST_F(StartupTest, ADriveThatWaitedSaysWhyItsBackupDidNotStart)
{
    const ServerAndDrive records;
    const auto &[server, drive, other, onDrive] = records;

    const struct
    {
        const char *change;
        // What happens while the other work runs.
        std::function<void(BackupWorkbenchViewModel &)> meanwhile;
        QString reason;
    } cases[] = {
        {"paused", [](BackupWorkbenchViewModel &viewModel) { viewModel.scheduler().setPauseDuration(60); },
         QStringLiteral("scheduled backups are paused.")},
        {"battery low",
         [this](BackupWorkbenchViewModel &) {
             // The reading changes after the drive has been told to wait, so the refusal can come
             // only from a decision made anew when the other work ends.
             SystemEnvironmentSnapshot onBattery;
             onBattery.isOnACPower = false;
             onBattery.batteryPercentage = 15;
             environment.systemGuard->setSnapshot(onBattery);
         },
         QStringLiteral("the battery is low (15%).")},
        {"location removed",
         [&](BackupWorkbenchViewModel &viewModel) {
             // The plan for the drive stays in the workspace while its location goes, so the plan
             // is left without a destination that exists.
             coordinator->setWorkspace(workspaceOf({server}, {other, onDrive}));
             reloadWorkspace(viewModel);
         },
         QStringLiteral("the drive or its backup locations are no longer available.")},
        {"drive unplugged",
         [&](BackupWorkbenchViewModel &viewModel) {
             // The log is judged when the running backup ends, so the view model must have noticed
             // the missing drive before this step returns.
             unmountDrive(viewModel);
             ASSERT_TRUE(waitUntil([&] {
                 return !viewModel.workspace().isVolumeAvailable(*viewModel.workspace().locationWithID(drive.id));
             }));
         },
         QStringLiteral("the drive or its backup locations are no longer available.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        coordinator = std::make_shared<ScriptedCoordinator>();
        // The battery case leaves 15% behind in the shared environment; without the reset the
        // cases after it would be refused for the battery instead of their own reason.
        environment.systemGuard->setSnapshot({});
        const auto viewModel = startWithDriveUnplugged(records);

        ASSERT_TRUE(viewModel->backups().startBackup(other.id, true));
        const std::shared_ptr<ScriptedBackupRun> running = coordinator->waitForBackupRun(0);
        ASSERT_TRUE(running);
        mountDrive(*viewModel);
        ASSERT_TRUE(waitUntil([&] {
            return viewModel->activity().activityLog().first().message().endsWith(
                QStringLiteral("the auto-backup starts when the running task ends."));
        }));

        // Has to come after the promise in the log and before the running work ends, because the
        // end is when the waiting drive is looked at again.
        c.meanwhile(*viewModel);
        running->finish();
        const QString expected = QStringLiteral("External drive (/media/ann/Drive): the auto-backup did not start: ")
            + c.reason;
        // The entry is awaited together with the end of the backup, as the explanation is written
        // after the running work is over.
        ASSERT_TRUE(waitUntil([&] {
            return !viewModel->backups().isBackingUp()
                && viewModel->activity().activityLog().first().message() == expected;
        })) << viewModel->activity().activityLog().first().message().toStdString();
        EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::warning);
        EXPECT_TRUE(viewModel->activity().activityLog().first().message(AppLanguage::zhHans).startsWith(
            QStringLiteral("移动硬盘 (/media/ann/Drive) 的自动增量备份未启动：")));
        // The one run is that of the other plan; the drive's plan never reached the coordinator.
        EXPECT_EQ(coordinator->backupRuns().size(), 1);
    }
}

// The line of a drive that waited names the guard that held its plan back, as that guard decided
// for the plan: a plan that writes only to the drive never waits for the network.
TEST_F(StartupTest, ADriveThatWaitedNamesTheGuardThatHeldItsPlanBack)
{
    const auto reading = [](bool online, bool metered, std::optional<int> battery) {
        SystemEnvironmentSnapshot snapshot;
        snapshot.isNetworkOnline = online;
        snapshot.isExpensiveOrHotspotNetwork = metered;
        // A charge means the machine runs on battery, no value means it is on mains. The rows
        // below therefore state both with one argument.
        snapshot.isOnACPower = !battery;
        snapshot.batteryPercentage = battery;
        return snapshot;
    };
    const QString started = QStringLiteral("External drive mounted (/media/ann/Drive); starting auto-backup.");
    const QString offline = QStringLiteral("the network is offline.");
    const QString metered = QStringLiteral("the network connection is metered.");
    const QString battery = QStringLiteral("the battery is low (15%).");

    const struct
    {
        const char *name;
        SystemEnvironmentSnapshot reading;
    } environments[] = {
        {"offline, 15 %", reading(false, false, 15)},
        {"metered, 15 %", reading(true, true, 15)},
        {"offline, on mains", reading(false, false, std::nullopt)},
        {"metered, on mains", reading(true, true, std::nullopt)},
        {"online, 15 %", reading(true, false, 15)},
    };
    const struct
    {
        const char *name;
        bool toS3Too;
        // As the names of the rows show, the second flag switches the metered guard and the third
        // the battery guard.
        PlanSystemGuards guards;
        // What the log says, per environment in the order above.
        QStringList said;
    } plans[] = {
        {"drive only", false, {}, {battery, battery, started, started, battery}},
        {"drive and S3", true, {}, {offline, metered, offline, metered, battery}},
        {"drive only, no battery guard", false, {true, true, false}, {started, started, started, started, started}},
        {"drive and S3, no metered guard", true, {true, false, true}, {offline, battery, offline, started, battery}},
    };
    for (const auto &plan : plans) {
        for (int e = 0; e < int(std::size(environments)); ++e) {
            SCOPED_TRACE(std::string(plan.name) + ", " + environments[e].name);
            // A copy for each combination, as the guards and destinations of the drive's plan are
            // changed below.
            ServerAndDrive records;
            records.onDrive.guards = plan.guards;
            const RepositoryProfile bucket = s3Location(QStringLiteral("Bucket"));
            // The bucket is part of the workspace in every combination. What differs is whether
            // the drive's plan writes to it, and so whether the state of the network concerns that
            // plan.
            if (plan.toS3Too)
                records.onDrive.destinationIDs.append(bucket.id);
            coordinator = std::make_shared<ScriptedCoordinator>();
            // Goes back to the default reading, so that the other plan's backup can start whatever
            // the previous combination left behind.
            environment.systemGuard->setSnapshot({});
            const auto viewModel = startWithDriveUnplugged(records);
            coordinator->setWorkspace(
                workspaceOf({records.server, records.drive, bucket}, {records.other, records.onDrive}));
            reloadWorkspace(*viewModel);

            ASSERT_TRUE(viewModel->backups().startBackup(records.other.id, true));
            const std::shared_ptr<ScriptedBackupRun> running = coordinator->waitForBackupRun(0);
            ASSERT_TRUE(running);
            mountDrive(*viewModel);
            ASSERT_TRUE(waitUntil([&] {
                return viewModel->activity().activityLog().first().message().endsWith(
                    QStringLiteral("the auto-backup starts when the running task ends."));
            }));
            // Set while the drive waits. The other backup is already running and is not affected,
            // so this reading decides about the drive's plan alone.
            environment.systemGuard->setSnapshot(environments[e].reading);
            running->finish();

            const QString &said = plan.said.at(e);
            // A start has a complete line of its own, whereas a refusal is the common beginning
            // followed by the reason.
            const QString expected = said == started
                ? started
                : QStringLiteral("External drive (/media/ann/Drive): the auto-backup did not start: ") + said;
            ASSERT_TRUE(waitUntil([&] {
                return viewModel->activity().activityLog().first().message() == expected;
            })) << viewModel->activity().activityLog().first().message().toStdString();
            if (said == started) {
                // Run 0 was the other plan's, so the drive's backup is run 1. It is ended here
                // before the view model goes away.
                const std::shared_ptr<ScriptedBackupRun> driveRun = coordinator->waitForBackupRun(1);
                ASSERT_TRUE(driveRun);
                EXPECT_EQ(driveRun->planID(), records.onDrive.id);
                driveRun->finish();
                ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
            } else {
                EXPECT_EQ(coordinator->backupRuns().size(), 1);
            }
        }
    }
}

TEST_F(StartupTest, WakeFromSleepCatchesUpOnPlansThatTakePart)
{
    DBusMockBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"))) << bus.errorString().toStdString();

    const RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    BackupPlan notCatchingUp = backupPlan(QStringLiteral("No catch-up"), {drive.id});
    notCatchingUp.schedule = PlanSchedule::hourly;
    notCatchingUp.wakeCatchUp = false;
    // Both plans ran just now, so neither is due during bootstrap and the check before the wake
    // finds no backup.
    notCatchingUp.lastRunAt = environment.clock->now();
    BackupPlan catchingUp = notCatchingUp;
    // The copy needs an id of its own, or the two plans could not be told apart when the active
    // one is compared.
    catchingUp.id = QUuid::createUuid();
    catchingUp.name = QStringLiteral("Catch-up");
    catchingUp.wakeCatchUp = true;
    // The plan that does not take part stands first, so it would be the one to start if the wake
    // ignored the setting.
    coordinator->setWorkspace(workspaceOf({drive}, {notCatchingUp, catchingUp}));
    const auto viewModel = makeViewModel(bus.connection());
    await(viewModel->bootstrap());
    ASSERT_FALSE(viewModel->backups().isBackingUp());

    // Two hours make both hourly plans overdue; the catch-up setting is the difference that
    // remains between them.
    environment.clock->advance(2 * 3600);
    // logind sends PrepareForSleep with true before the computer sleeps and with false after it
    // has woken, so false is the value that stands for the wake. The mock takes the interface, the
    // signal's name, its signature and a list of variants.
    const QDBusMessage reply = bus.callMock(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("EmitSignal"),
        {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
         QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(false))})});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().isBackingUp(); }));
    EXPECT_EQ(viewModel->backups().activeBackupPlanID(), catchingUp.id);
    // The computer, not the system, woke: the Linux word of the line in both languages.
    const ActivityLogEntry &woke = viewModel->activity().activityLog().at(1);
    // The entry is read from index 1 because the log puts the newest first and a later line
    // already stands above it.
    EXPECT_EQ(woke.message(AppLanguage::en), QStringLiteral("Computer woke from sleep; checking overdue backup schedules…"));
    EXPECT_EQ(woke.message(AppLanguage::zhHans), QStringLiteral("检测到电脑从休眠唤醒，正在检查错过的备份计划…"));
    const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
}

} // namespace
} // namespace halvet::test
