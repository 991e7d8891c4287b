#include "Support/ViewModelFixture.h"

#include "Support/EventLoopProbe.h"
#include "Support/ScriptedCoordinator.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "ViewModels/TrayStatusModel.h"

#include <QSignalSpy>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// One real view model over a scripted coordinator, with two locations and a manual plan; a
// check waits at the gate until the test opens it.
struct TrayScene
{
    TrayScene()
    {
        plan.schedule = PlanSchedule::manual;
        viewModel->settings().setAppLanguage(AppLanguage::en);
        coordinator->setWorkspace(workspaceOf({drive, cloud}, {plan}));
        reloadWorkspace(*viewModel);
        coordinator->onVerifyRepositoryIntegrity = [this](const QUuid &, const std::optional<QString> &,
                                                          std::stop_token stopToken) {
            checkGate.wait(stopToken);
            IntegrityCheckResult result;
            result.passed = true;
            return result;
        };
    }

    ~TrayScene()
    {
        // The work still running ends before the view model goes.
        checkGate.open();
        if (run)
            run->finish();
        waitUntil([this] { return !viewModel->backups().isBackingUp() && !viewModel->maintenance().isCheckingIntegrity(); });
    }

    void startBackup()
    {
        ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
        run = coordinator->waitForBackupRun(0);
        ASSERT_TRUE(run);
        ASSERT_TRUE(waitUntil([this] { return viewModel->backups().isBackingUp(); }));
    }

    void sendProgress(double fraction, const QString &file = QString())
    {
        run->send(statusLine(fraction, std::nullopt, std::nullopt, file));
        ASSERT_TRUE(waitUntil([&] {
            return viewModel->backups().backupPercentDone() == fraction
                && (file.isEmpty() || viewModel->backups().backupCurrentFile() == file);
        }));
    }

    // A run of the plan that fails with the message.
    void failRun(const BackupPlan &failing, const QString &message)
    {
        const qsizetype index = coordinator->backupRuns().size();
        ASSERT_TRUE(viewModel->backups().startBackup(failing.id, true));
        const std::shared_ptr<ScriptedBackupRun> failed = coordinator->waitForBackupRun(index);
        ASSERT_TRUE(failed);
        failed->fail(ResticEngineError::commandFailed(1, message));
        ASSERT_TRUE(waitUntil([&] {
            return !viewModel->backups().isBackingUp() && viewModel->backups().lastBackupErrorByPlanID().contains(failing.id);
        }));
    }

    void startCheck()
    {
        check = std::make_unique<AsyncTask<>>(viewModel->maintenance().runIntegrityCheck(drive.id, std::nullopt));
        ASSERT_TRUE(waitUntil([this] { return checkGate.hasWaiter(); }));
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
    RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    RepositoryProfile cloud = s3Location(QStringLiteral("Cloud"));
    BackupPlan plan = backupPlan(QStringLiteral("Work"), {drive.id});
    Gate checkGate;
    std::shared_ptr<ScriptedBackupRun> run;
    std::unique_ptr<AsyncTask<>> check;
};

// What the tray shows in each state, in both languages: a run or a check outranks a failure,
// and a failure the pause; the failure mark holds also while a run hides it.
TEST(TrayStatusModelTest, EachStateShowsItsIndicatorToolTipHeadlineAndFailureMarkInBothLanguages)
{
    struct Case
    {
        const char *what;
        std::function<void(TrayScene &)> enter;
        MenuBarIndicatorState state;
        bool failure;
        const char *en;
        const char *zh;
        // The popover's headline.
        const char *headlineEn;
        const char *headlineZh;
    };
    const auto locationFails = [](TrayScene &scene) {
        scene.viewModel->workspace().noteConnectionError(scene.drive.id, QStringLiteral("offline"));
    };
    const auto pause = [](TrayScene &scene) { scene.viewModel->scheduler().setPauseDuration(60); };
    const Case cases[] = {
        {"nothing", [](TrayScene &) {}, MenuBarIndicatorState::idle, false, "Halvet", "Halvet", "All Backups Up to Date",
         "所有备份计划已是最新"},
        {"a pause", pause, MenuBarIndicatorState::idle, false, "Halvet · Auto-backup paused", "Halvet · 自动备份已暂停",
         "Auto-Backup Paused", "自动备份已暂停"},
        {"a location's error", locationFails, MenuBarIndicatorState::failed, true,
         "Halvet · Last backup or check reported an issue", "Halvet · 上次备份或校验存在异常，点击查看详情",
         "Backup or Check Needs Attention", "上次备份或校验存在异常"},
        {"a location's error during a pause",
         [&](TrayScene &scene) {
             pause(scene);
             locationFails(scene);
         },
         MenuBarIndicatorState::failed, true, "Halvet · Last backup or check reported an issue",
         "Halvet · 上次备份或校验存在异常，点击查看详情", "Backup or Check Needs Attention", "上次备份或校验存在异常"},
        {"a backup at 42%",
         [](TrayScene &scene) {
             scene.startBackup();
             scene.sendProgress(0.42);
         },
         MenuBarIndicatorState::running, false, "Halvet · Backing up (42%)", "Halvet · 正在备份 (42%)", "Backing up · 42%",
         "正在备份 · 42%"},
        {"a backup while a location fails",
         [&](TrayScene &scene) {
             locationFails(scene);
             scene.startBackup();
         },
         MenuBarIndicatorState::running, true, "Halvet · Backing up (0%)", "Halvet · 正在备份 (0%)", "Backing up · 0%",
         "正在备份 · 0%"},
        {"a check", [](TrayScene &scene) { scene.startCheck(); }, MenuBarIndicatorState::running, false,
         "Halvet · Verifying repository integrity…", "Halvet · 正在校验仓库完整性…", "Verifying repository integrity…",
         "正在校验数据完整性…"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrayScene scene;
        c.enter(scene);
        if (::testing::Test::HasFatalFailure())
            return;
        const TrayStatusModel &tray = scene.viewModel->trayStatus();
        EXPECT_EQ(tray.indicatorState(), c.state);
        EXPECT_EQ(tray.hasRecentOrActiveFailure(), c.failure);
        EXPECT_EQ(tray.toolTip(), QString::fromUtf8(c.en));
        EXPECT_EQ(tray.headline(), QString::fromUtf8(c.headlineEn));

        // The language turns the tooltip and the headline, and tells once.
        ASSERT_TRUE(drainPostedEvents());
        QSignalSpy changes(&tray, &TrayStatusModel::changed);
        scene.viewModel->settings().setAppLanguage(AppLanguage::zhHans);
        ASSERT_TRUE(drainPostedEvents());
        EXPECT_EQ(tray.toolTip(), QString::fromUtf8(c.zh));
        EXPECT_EQ(tray.headline(), QString::fromUtf8(c.headlineZh));
        EXPECT_EQ(tray.indicatorState(), c.state);
        EXPECT_EQ(changes.count(), 1);
    }
}

// changed() tells once for each change of the indicator, the tooltip or the failure mark, and
// not for a change of the parts that leaves all three as they are. (A run that succeeds shows
// 100% while the workspace is read again, then ends.)
TEST(TrayStatusModelTest, ChangedTellsEachRealChangeOnce)
{
    TrayScene scene;
    BackupWorkbenchViewModel &viewModel = *scene.viewModel;
    const TrayStatusModel &tray = viewModel.trayStatus();
    QStringList told;
    QObject::connect(&tray, &TrayStatusModel::changed, [&] { told.append(tray.toolTip()); });
    struct Step
    {
        const char *what;
        std::function<void()> act;
        // The tooltips changed() told, in order.
        QStringList told;
    };
    const QString failed = QStringLiteral("Halvet · Last backup or check reported an issue");
    const QString paused = QStringLiteral("Halvet · Auto-backup paused");
    BackupPlan renamed = scene.plan;
    renamed.name = QStringLiteral("Office");
    const Step steps[] = {
        {"a line of the log",
         [&] { viewModel.activity().appendLog(ActivityLogEntry::Level::info, QStringLiteral("a line")); }, {}},
        {"a pause", [&] { viewModel.scheduler().setPauseDuration(60); }, {paused}},
        {"the language", [&] { viewModel.settings().setAppLanguage(AppLanguage::zhHans); },
         {QStringLiteral("Halvet · 自动备份已暂停")}},
        {"the language back", [&] { viewModel.settings().setAppLanguage(AppLanguage::en); }, {paused}},
        {"the pause lifted", [&] { viewModel.scheduler().setPauseDuration(std::nullopt); }, {QStringLiteral("Halvet")}},
        {"a backup starts", [&] { scene.startBackup(); }, {QStringLiteral("Halvet · Backing up (0%)")}},
        {"a progress line", [&] { scene.sendProgress(0.42); }, {QStringLiteral("Halvet · Backing up (42%)")}},
        {"a progress line within the same percent, on another file",
         [&] { scene.sendProgress(0.422, QStringLiteral("/home/ann/src/report.odt")); }, {}},
        {"a pause during the run", [&] { viewModel.scheduler().setPauseDuration(60); }, {}},
        // The failure mark alone changes.
        {"a location's error during the run",
         [&] { viewModel.workspace().noteConnectionError(scene.cloud.id, QStringLiteral("offline")); },
         {QStringLiteral("Halvet · Backing up (42%)")}},
        {"the run ends",
         [&] {
             scene.run->finish();
             ASSERT_TRUE(waitUntil([&] { return !viewModel.backups().isBackingUp(); }));
         },
         {QStringLiteral("Halvet · Backing up (100%)"), failed}},
        // The popover's line names the drive now, the first failed location.
        {"another location's error",
         [&] { viewModel.workspace().noteConnectionError(scene.drive.id, QStringLiteral("offline")); }, {failed}},
        {"a plan renamed",
         [&] {
             scene.coordinator->setWorkspace(workspaceOf({scene.drive, scene.cloud}, {renamed}));
             reloadWorkspace(viewModel);
         },
         {}},
        {"both errors cleared at once",
         [&] {
             viewModel.workspace().noteConnectionError(scene.cloud.id, std::nullopt);
             viewModel.workspace().noteConnectionError(scene.drive.id, std::nullopt);
         },
         {paused}},
    };
    ASSERT_TRUE(drainPostedEvents());
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        told.clear();
        step.act();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(drainPostedEvents());
        EXPECT_EQ(told, step.told);
    }
}

// The popover's line naming what failed: the location that misses its secrets (a location of
// the workspace), else the first failed plan in the workspace's order (not in the order a hash
// keeps), else the first failed location, a failed check counting as a failure.
TEST(TrayStatusModelTest, TheFailureLineNamesWhatFailedFirst)
{
    TrayScene scene;
    BackupWorkbenchViewModel &viewModel = *scene.viewModel;
    const TrayStatusModel &tray = viewModel.trayStatus();
    EXPECT_EQ(tray.failureLine(), QString());

    // The cloud's last check failed; then the drive, before it in the workspace, meets an error.
    QList<BackupPlan> plans;
    for (int i = 0; i < 6; ++i) {
        plans.append(backupPlan(QStringLiteral("Plan %1").arg(i), {scene.drive.id}));
        plans.last().schedule = PlanSchedule::manual;
    }
    scene.cloud.lastCheckHealthy = false;
    scene.coordinator->setWorkspace(workspaceOf({scene.drive, scene.cloud}, plans));
    reloadWorkspace(viewModel);
    EXPECT_EQ(tray.failureLine(), QStringLiteral("Cloud · Open dashboard for details"));
    viewModel.workspace().noteConnectionError(scene.drive.id, QStringLiteral("offline"));
    EXPECT_EQ(tray.failureLine(), QStringLiteral("Drive · Open dashboard for details"));

    // The plans' runs fail, the last plan's first.
    for (qsizetype i = plans.size() - 1; i >= 1; --i) {
        scene.failRun(plans[i], QStringLiteral("disk full %1").arg(i));
        if (::testing::Test::HasFatalFailure())
            return;
    }
    const QString firstPlansError = viewModel.backups().lastBackupErrorByPlanID().value(plans[1].id);
    EXPECT_TRUE(firstPlansError.contains(QStringLiteral("disk full 1"))) << firstPlansError.toStdString();
    EXPECT_EQ(tray.failureLine(), firstPlansError);

    // A location missing its secrets that the workspace does not have names nothing; the cloud does.
    viewModel.activity().reportError(
        std::make_exception_ptr(CoordinatorError::credentialsIncomplete(QUuid::createUuid(), QStringLiteral("Gone"))));
    EXPECT_EQ(tray.failureLine(), firstPlansError);
    viewModel.activity().reportError(
        std::make_exception_ptr(CoordinatorError::credentialsIncomplete(scene.cloud.id, QStringLiteral("Cloud"))));
    EXPECT_EQ(tray.failureLine(), QStringLiteral("Cloud · Credentials needed"));
    viewModel.settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(tray.failureLine(), QStringLiteral("Cloud · 需要补填访问密钥"));
}

// The backups are up to date only while every destination of an enabled plan can take its
// backup: one whose secrets are incomplete, or whose drive has been away past the plan's
// schedule, asks for attention and is named; a drive away within the schedule, or a plan switched
// off, does not.
TEST(TrayStatusModelTest, ADestinationOutOfReachPastItsScheduleIsNotUpToDate)
{
    ViewModelEnvironment environment;
    const auto coordinator = std::make_shared<ScriptedCoordinator>();
    bool drivePresent = false;
    const auto viewModel = environment.makeViewModel(coordinator, [&](BackupWorkbenchViewModel::Dependencies &dependencies) {
        dependencies.volumeAvailability = [&drivePresent](const RepositoryProfile &location) {
            return location.name != QStringLiteral("Drive") || drivePresent;
        };
    });
    viewModel->settings().setAppLanguage(AppLanguage::en);
    const TrayStatusModel &tray = viewModel->trayStatus();
    RepositoryProfile drive = localLocation(QStringLiteral("Drive"), QStringLiteral("/media/ann/Drive/restic"));
    RepositoryProfile cloud = s3Location(QStringLiteral("Cloud"));
    BackupPlan nightly = backupPlan(QStringLiteral("Nightly"), {drive.id, cloud.id});
    nightly.schedule = PlanSchedule::daily22;
    const QDateTime now = environment.clock->now();
    const auto show = [&](const std::optional<QDateTime> &lastBackupAtDrive, bool enabled) {
        drive.lastBackupAt = lastBackupAtDrive;
        cloud.lastBackupAt = now.addSecs(-3600);
        nightly.isEnabled = enabled;
        coordinator->setWorkspace(workspaceOf({drive, cloud}, {nightly}, true));
        reloadWorkspace(*viewModel);
        waitUntil([&] { return !viewModel->workspace().isVolumeAvailable(drive) == !drivePresent; });
    };

    // Backed up an hour ago: the drive is not due before tonight.
    show(now.addSecs(-3600), true);
    EXPECT_EQ(tray.headline(), QStringLiteral("All Backups Up to Date"));
    // Away for three days, past last night's 22:00.
    show(now.addDays(-3), true);
    EXPECT_EQ(tray.headline(), QStringLiteral("Backup or Check Needs Attention"));
    EXPECT_EQ(tray.failureLine(), QStringLiteral("Drive · Disk away, backup overdue"));
    // Nothing ran: the tooltip tells the drive away, not an issue a backup or a check reported.
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Halvet · Drive · Disk away, backup overdue"));
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(tray.failureLine(), QStringLiteral("Drive · 磁盘未连接，已错过备份"));
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Halvet · Drive · 磁盘未连接，已错过备份"));
    viewModel->settings().setAppLanguage(AppLanguage::en);
    // A plan switched off waits for nothing.
    show(now.addDays(-3), false);
    EXPECT_EQ(tray.headline(), QStringLiteral("All Backups Up to Date"));

    // The drive is back; the cloud's secrets are incomplete.
    drivePresent = true;
    coordinator->setCredentialsComplete(cloud.id, false);
    show(now.addDays(-3), true);
    EXPECT_TRUE(tray.hasRecentOrActiveFailure());
    EXPECT_EQ(tray.failureLine(), QStringLiteral("Cloud · Credentials needed"));
}

} // namespace
} // namespace halvet::test
