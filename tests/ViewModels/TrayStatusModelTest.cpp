#include "Support/ViewModelFixture.h"

#include "Support/EventLoopProbe.h"
#include "Support/ScriptedCoordinator.h"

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
TEST(TrayStatusModelTest, EachStateShowsItsIndicatorToolTipAndFailureMarkInBothLanguages)
{
    struct Case
    {
        const char *what;
        std::function<void(TrayScene &)> enter;
        MenuBarIndicatorState state;
        bool failure;
        const char *en;
        const char *zh;
    };
    const auto locationFails = [](TrayScene &scene) {
        scene.viewModel->workspace().noteConnectionError(scene.drive.id, QStringLiteral("offline"));
    };
    const auto pause = [](TrayScene &scene) { scene.viewModel->scheduler().setPauseDuration(60); };
    const Case cases[] = {
        {"nothing", [](TrayScene &) {}, MenuBarIndicatorState::idle, false, "Halvet", "Halvet"},
        {"a pause", pause, MenuBarIndicatorState::idle, false, "Halvet · Auto-backup paused", "Halvet · 自动备份已暂停"},
        {"a location's error", locationFails, MenuBarIndicatorState::failed, true,
         "Halvet · Last backup or check reported an issue", "Halvet · 上次备份或校验存在异常，点击查看详情"},
        {"a location's error during a pause",
         [&](TrayScene &scene) {
             pause(scene);
             locationFails(scene);
         },
         MenuBarIndicatorState::failed, true, "Halvet · Last backup or check reported an issue",
         "Halvet · 上次备份或校验存在异常，点击查看详情"},
        {"a backup at 42%",
         [](TrayScene &scene) {
             scene.startBackup();
             scene.sendProgress(0.42);
         },
         MenuBarIndicatorState::running, false, "Halvet · Backing up (42%)", "Halvet · 正在备份 (42%)"},
        {"a backup while a location fails",
         [&](TrayScene &scene) {
             locationFails(scene);
             scene.startBackup();
         },
         MenuBarIndicatorState::running, true, "Halvet · Backing up (0%)", "Halvet · 正在备份 (0%)"},
        {"a check", [](TrayScene &scene) { scene.startCheck(); }, MenuBarIndicatorState::running, false,
         "Halvet · Verifying repository integrity…", "Halvet · 正在校验仓库完整性…"},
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

        // The language turns the tooltip, and tells only when its text differs.
        ASSERT_TRUE(drainPostedEvents());
        QSignalSpy changes(&tray, &TrayStatusModel::changed);
        scene.viewModel->settings().setAppLanguage(AppLanguage::zhHans);
        ASSERT_TRUE(drainPostedEvents());
        EXPECT_EQ(tray.toolTip(), QString::fromUtf8(c.zh));
        EXPECT_EQ(tray.indicatorState(), c.state);
        EXPECT_EQ(changes.count(), qstrcmp(c.en, c.zh) == 0 ? 0 : 1);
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
        {"another location's error",
         [&] { viewModel.workspace().noteConnectionError(scene.drive.id, QStringLiteral("offline")); }, {}},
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

} // namespace
} // namespace halvet::test
