/*
 * Checks the tray popover's state on two routes. Some tests build an Inputs value by hand and pass
 * it to the static functions, or to a state object whose actions write into a list, so the results
 * are there at once. The others attach the popover to a real view model over a scripted
 * coordinator and let changes travel through it, which is why they wait for most values instead of
 * reading them straight away.
 */
#include "Persistence/PlanSchedule.h"
#include "Storage/RepositoryBackend.h"
#include "Support/ScriptedCoordinator.h"
#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"
#include "ViewModels/TrayStatusModel.h"
#include "Views/Shell/MenuBarViewState.h"

#include "App/HalvetAppDelegate.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

// A workspace of two locations and two plans, nothing running, and the clock at a fixed time.
struct TrayWorkspace
{
    RepositoryProfile photos{QUuid::createUuid(), QStringLiteral("Photos drive"), RepositoryBackend::local(QStringLiteral("/media/a/photos")),
                             QUuid::createUuid()};
    RepositoryProfile nas{QUuid::createUuid(), QStringLiteral("NAS"), RepositoryBackend::local(QStringLiteral("/srv/nas")), QUuid::createUuid()};
    // The plans have no destinations until inputs() has run, so a test that copies one of them
    // directly must call inputs() first.
    BackupPlan documents{QUuid::createUuid(), QStringLiteral("Documents"), QUuid()};
    BackupPlan pictures{QUuid::createUuid(), QStringLiteral("Pictures"), QUuid()};

    // Returns a fresh value on each call, so a test may change it without touching the next case.
    // Documents goes to both locations and is the primary plan, Pictures goes to the NAS alone.
    // The primary plan is a copy beside the list: a change to inputs.primaryPlan does not reach
    // inputs.plans, nor the other way round. The two callbacks ignore their argument, so each
    // location is connected and each date reads "2 hours ago" unless a test replaces them.
    MenuBarViewState::Inputs inputs(AppLanguage language = AppLanguage::en)
    {
        documents.destinationIDs = {photos.id, nas.id};
        pictures.destinationIDs = {nas.id};
        MenuBarViewState::Inputs inputs;
        inputs.now = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
        inputs.plans = {documents, pictures};
        inputs.repositories = {photos, nas};
        inputs.primaryPlan = documents;
        inputs.connectionStatus = [](const RepositoryProfile &) { return LocationConnectionStatus::connected(); };
        inputs.formatRelativeDate = [](const QDateTime &) { return QStringLiteral("2 hours ago"); };
        inputs.language = language;
        return inputs;
    }
};

// The headline and the line naming what failed are the tray status's (TrayStatusModelTest); the
// popover chooses its colour and its subtitle.
TEST(MenuBarViewStateTest, TheFirstRuleThatAppliesChoosesColourAndSubtitle)
{
    TrayWorkspace workspace;
    struct Case
    {
        const char *what;
        std::function<void(MenuBarViewState::Inputs &)> change;
        StatusTint tint;
        const char *subtitle;
    };
    // A failure normally comes as the mark together with the line that names it. One case below
    // sets the mark alone, to show that the two are used separately: the mark gives the colour,
    // the line gives the subtitle.
    const auto fails = [](MenuBarViewState::Inputs &i) {
        i.hasRecentOrActiveFailure = true;
        i.failureLine = QStringLiteral("NAS · Open dashboard for details");
    };
    // Read together, the cases give the order of the rules: running work comes before a failure, a
    // failure before a pause, a pause before the idle state. A pause changes the colour only; the
    // subtitle stays what it would be without it. It counts while its end lies after inputs.now,
    // so an end 3600 seconds ahead is orange and one a second past is green again. The counts come
    // from the two lists, with the singular for one: removing the last of each leaves "1 plan · 1
    // location".
    const Case cases[] = {
        {"idle, no last run", [](auto &) {}, StatusTint::green, "2 plans · 2 locations"},
        {"backing up", [](auto &i) { i.isBackingUp = true; i.backupPercentDone = 0.42; i.backupCurrentFile = QStringLiteral("/home/a/x.txt"); },
         StatusTint::accent, "/home/a/x.txt"},
        {"backing up, no file", [](auto &i) { i.isBackingUp = true; i.backupPercentDone = 0.999; }, StatusTint::accent, "Encrypting…"},
        {"checking", [](auto &i) { i.isCheckingIntegrity = true; }, StatusTint::accent, "Checking encrypted pack integrity…"},
        {"failure and backup at once: the backup wins",
         [&](auto &i) { fails(i); i.isBackingUp = true; i.backupPercentDone = 0.1; }, StatusTint::accent, "Encrypting…"},
        {"a failure", fails, StatusTint::red, "NAS · Open dashboard for details"},
        {"a failure during a pause", [&](auto &i) { fails(i); i.schedulerPausedUntil = i.now.addSecs(3600); }, StatusTint::red,
         "NAS · Open dashboard for details"},
        {"a failure that names nothing: the next rules",
         [](auto &i) { i.hasRecentOrActiveFailure = true; i.primaryPlan->lastRunAt = i.now.addSecs(-7200); }, StatusTint::red,
         "Last: 2 hours ago"},
        {"paused", [](auto &i) { i.schedulerPausedUntil = i.now.addSecs(3600); }, StatusTint::orange, "2 plans · 2 locations"},
        {"pause that has ended", [](auto &i) { i.schedulerPausedUntil = i.now.addSecs(-1); }, StatusTint::green,
         "2 plans · 2 locations"},
        {"last run known", [](auto &i) { i.primaryPlan->lastRunAt = i.now.addSecs(-7200); }, StatusTint::green, "Last: 2 hours ago"},
        {"no plans", [](auto &i) { i.plans.clear(); i.primaryPlan.reset(); }, StatusTint::green, "0 plans · 2 locations"},
        {"one plan, one location", [](auto &i) { i.plans.removeLast(); i.repositories.removeLast(); }, StatusTint::green,
         "1 plan · 1 location"},
    };
    for (const auto &[what, change, tint, subtitle] : cases) {
        SCOPED_TRACE(what);
        auto inputs = workspace.inputs();
        change(inputs);
        EXPECT_EQ(MenuBarViewState::statusTint(inputs), tint);
        EXPECT_EQ(MenuBarViewState::subtitleText(inputs), QString::fromUtf8(subtitle));
    }
    // The idle inputs again, in the language where the counts need no singular form.
    EXPECT_EQ(MenuBarViewState::subtitleText(workspace.inputs(AppLanguage::zhHans)), QStringLiteral("2 个计划 · 2 个存储位置"));
}

// The popover's headline and the tray's tooltip write a run's percentage alike, on the way a
// progress line takes through the real view model: 0.999 is 99 % in both (the popover used to
// cut it to 99 while the tooltip rounded it to 100), and so are the ends and a fraction that
// binary floating point cannot hold (0.29).
TEST(MenuBarViewStateTest, ThePopoverAndTheTooltipShowOnePercentage)
{
    test::ViewModelEnvironment environment;
    // The scripted coordinator hands out runs that the test feeds by hand, so each fraction
    // arrives exactly when the test sends it.
    const auto coordinator = std::make_shared<test::ScriptedCoordinator>();
    const auto viewModel = environment.makeViewModel(coordinator);
    viewModel->settings().setAppLanguage(AppLanguage::en);
    const RepositoryProfile drive = test::localLocation(QStringLiteral("Drive"));
    const BackupPlan work = test::backupPlan(QStringLiteral("Work"), {drive.id});
    coordinator->setWorkspace(test::workspaceOf({drive}, {work}));
    test::reloadWorkspace(*viewModel);
    MenuBarViewState popover;
    // The two host callbacks stay empty, since nothing here opens the dashboard or quits.
    popover.attach(test::partsOf<MenuBarViewState>(*viewModel), {}, {});
    ASSERT_TRUE(viewModel->backups().startBackup(work.id, true));
    const std::shared_ptr<test::ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);

    struct Case
    {
        double fraction;
        const char *percent;
    };
    // The fractions are cut, not rounded: 0.995 is 99.5 % and shows 99, where rounding would give
    // 100, so 100 appears only for the finished 1.0. Cutting alone is not enough either, because
    // 0.29 * 100 comes out just below 29 in a double and would show 28.
    const Case cases[] = {{0.0, "0"}, {0.004, "0"}, {0.29, "29"}, {0.5, "50"}, {0.995, "99"}, {0.999, "99"}, {1.0, "100"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fraction);
        run->send(test::statusLine(c.fraction));
        const QString headline = QStringLiteral("Backing up · %1%").arg(QLatin1String(c.percent));
        EXPECT_TRUE(test::waitUntil([&] { return popover.headline() == headline; })) << popover.headline().toStdString();
        // The tooltip is read without a wait of its own: the headline's arrival is taken as the
        // sign that the view model has the progress line.
        EXPECT_EQ(viewModel->trayStatus().toolTip(), QStringLiteral("Halvet · Backing up (%1%)").arg(QLatin1String(c.percent)));
    }
    // No new progress line is sent after the switch, so both texts must be written again from the
    // last fraction, 1.0.
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_TRUE(test::waitUntil([&] { return popover.headline() == QStringLiteral("正在备份 · 100%"); }));
    EXPECT_EQ(viewModel->trayStatus().toolTip(), QStringLiteral("Halvet · 正在备份 (100%)"));
    // Ends the run and waits for the view model to notice, so that no backup is still active when
    // the test's objects are destroyed.
    run->finish();
    EXPECT_TRUE(test::waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
}

// The tray measures a pause on the clock the view model set it by, not on the machine's: with the
// view model's clock months behind the machine's, an hour's pause still runs.
TEST(MenuBarViewStateTest, APauseIsMeasuredOnTheViewModelsClock)
{
    test::ViewModelEnvironment environment;
    const auto viewModel = environment.makeViewModel(std::make_shared<test::ScriptedCoordinator>());
    viewModel->settings().setAppLanguage(AppLanguage::en);
    viewModel->scheduler().setPauseDuration(60);
    // The inputs are read from the parts directly; no popover has to be attached for this.
    const MenuBarViewState::Inputs inputs = MenuBarViewState::inputsFrom(test::partsOf<MenuBarViewState>(*viewModel));
    EXPECT_EQ(inputs.now, environment.clock->now());
    // Measured on the machine's clock, months ahead, the pause would have ended long ago and the
    // colour would be green.
    EXPECT_EQ(MenuBarViewState::statusTint(inputs), StatusTint::orange);
    EXPECT_EQ(inputs.headline, QStringLiteral("Auto-Backup Paused"));
}

// The popover follows what it derives through one signal each: the sidebar's selection and the
// workspace decide the primary plan and the location "Restore Files…" opens (the navigation's
// selection), and a failure colours it (the tray status's failure mark).
TEST(MenuBarViewStateTest, ThePopoverFollowsTheSelectionAndTheFailureMark)
{
    test::ViewModelEnvironment environment;
    const auto coordinator = std::make_shared<test::ScriptedCoordinator>();
    const auto viewModel = environment.makeViewModel(coordinator);
    viewModel->settings().setAppLanguage(AppLanguage::en);
    RepositoryProfile drive = test::localLocation(QStringLiteral("Drive"));
    RepositoryProfile nas = test::localLocation(QStringLiteral("NAS"));
    BackupPlan work = test::backupPlan(QStringLiteral("Work"), {drive.id});
    BackupPlan photos = test::backupPlan(QStringLiteral("Photos"), {nas.id});
    coordinator->setWorkspace(test::workspaceOf({drive, nas}, {work, photos}));
    test::reloadWorkspace(*viewModel);
    MenuBarViewState popover;
    popover.attach(test::partsOf<MenuBarViewState>(*viewModel), {}, {});
    // The starting point before the test selects anything: the first plan of the workspace is the
    // primary one.
    ASSERT_EQ(popover.inputs().primaryPlan->id, work.id);

    viewModel->navigation().selectSidebar(SidebarSelection::plan(photos.id));
    EXPECT_TRUE(test::waitUntil([&] { return popover.inputs().primaryPlan->id == photos.id; }));
    // Selecting a location changes two things at once. Drive becomes the target for restoring, and
    // Photos stops being the primary plan: Work takes over again, being both the first plan and
    // the one that backs up to Drive.
    viewModel->navigation().selectSidebar(SidebarSelection::location(drive.id));
    EXPECT_TRUE(test::waitUntil([&] { return MenuBarViewState::restoreTarget(popover.inputs()) == drive.id; }));
    EXPECT_EQ(popover.inputs().primaryPlan->id, work.id);

    // The primary plan as the workspace has it now.
    work.name = QStringLiteral("Office");
    // The identifiers are the same as before and only the name differs, so a popover that compared
    // the primary plan by identifier would keep showing the old name.
    coordinator->setWorkspace(test::workspaceOf({drive, nas}, {work, photos}));
    test::reloadWorkspace(*viewModel);
    EXPECT_TRUE(test::waitUntil([&] { return popover.inputs().primaryPlan->name == QStringLiteral("Office"); }));

    EXPECT_EQ(popover.headline(), QStringLiteral("All Backups Up to Date"));
    // The failing location is neither the selected one nor a destination of the primary plan, yet
    // the popover must turn to it and name it. The headline checked just before shows that the
    // change comes from this call.
    viewModel->workspace().noteConnectionError(nas.id, QStringLiteral("offline"));
    EXPECT_TRUE(test::waitUntil([&] { return popover.headline() == QStringLiteral("Backup or Check Needs Attention"); }));
    EXPECT_EQ(popover.subtitle(), QStringLiteral("NAS · Open dashboard for details"));
}

// Each control of the popover reaches the part it acts on.
TEST(MenuBarViewStateTest, TheControlsActOnTheParts)
{
    test::ViewModelEnvironment environment;
    const auto coordinator = std::make_shared<test::ScriptedCoordinator>();
    const auto viewModel = environment.makeViewModel(coordinator);
    RepositoryProfile drive = test::localLocation(QStringLiteral("Drive"));
    BackupPlan work = test::backupPlan(QStringLiteral("Work"), {drive.id});
    coordinator->setWorkspace(test::workspaceOf({drive}, {work}));
    test::reloadWorkspace(*viewModel);
    MenuBarViewState popover;
    QStringList host;
    // The host's two callbacks write to one list, so their order can be checked along with their
    // number.
    popover.attach(test::partsOf<MenuBarViewState>(*viewModel), [&] { host << QStringLiteral("dashboard"); },
                   [&] { host << QStringLiteral("quit"); });
    int settingsShown = 0;
    viewModel->navigation().setOpenSettingsWindowHandler([&] { ++settingsShown; });

    popover.pauseOneHour();
    EXPECT_TRUE(viewModel->scheduler().isPaused());
    popover.resumeSchedule();
    EXPECT_FALSE(viewModel->scheduler().isPaused());
    popover.pauseUntilMorning();
    EXPECT_TRUE(viewModel->scheduler().isPaused());
    // Another tab is chosen first; otherwise finding the general tab afterwards would not prove
    // that openSettings() selects it.
    viewModel->navigation().selectSettingsTab(SettingsTab::cache);
    popover.openSettings();
    EXPECT_EQ(viewModel->navigation().settingsTab(), SettingsTab::general);
    EXPECT_EQ(settingsShown, 1);
    popover.restoreFiles();
    EXPECT_EQ(viewModel->browser().restoreRepositoryID(), drive.id);
    popover.openApp();
    popover.quit();
    // openApp() accounts for one of the two "dashboard" entries; the other comes from a control
    // used before it.
    EXPECT_EQ(host, (QStringList{QStringLiteral("dashboard"), QStringLiteral("dashboard"), QStringLiteral("quit")}));

    // The primary button starts the primary plan's backup (the pause notwithstanding), then
    // cancels it.
    ASSERT_TRUE(test::waitUntil([&] { return popover.primaryButtonEnabled(); }));
    // The same button starts and cancels, depending on what the popover knows at that moment. The
    // test therefore waits for primaryButtonCancels() before pressing it again; a press before the
    // popover has learnt of the run would not be a cancel.
    popover.triggerPrimaryButton();
    const std::shared_ptr<test::ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->planID(), work.id);
    ASSERT_TRUE(test::waitUntil([&] { return popover.primaryButtonCancels(); }));
    popover.triggerPrimaryButton();
    // Both ends are checked: the run itself was told to stop, and the view model no longer counts
    // a backup as active.
    EXPECT_TRUE(test::waitUntil([&] { return run->wasStopped() && !viewModel->backups().isBackingUp(); }));
}

// Builds the rows with planRowsOf() and changes the same inputs step by step, so later checks rest
// on the earlier changes: Pictures stays disabled until it is removed.
TEST(MenuBarViewStateTest, PlanRowsShowScheduleRunButtonsAndDestinations)
{
    TrayWorkspace workspace;
    auto inputs = workspace.inputs();
    inputs.plans[1].isEnabled = false;
    // Documents now has three destination identifiers, but its row shows two: one without a
    // location in the workspace is left out instead of giving an empty entry.
    inputs.plans[0].destinationIDs.append(QUuid::createUuid()); // a location that is gone
    inputs.connectionStatus = [&workspace](const RepositoryProfile &location) {
        return location.id == workspace.nas.id ? LocationConnectionStatus::credentialsIncomplete() : LocationConnectionStatus::unmounted();
    };
    auto rows = MenuBarViewState::planRowsOf(inputs);
    ASSERT_EQ(rows.size(), 2);
    // The fixture sets no schedule, so this is the one a new plan starts with.
    EXPECT_EQ(rows[0].scheduleStatus, nextSummaryText(PlanSchedule::daily22, AppLanguage::en));
    EXPECT_EQ(rows[1].scheduleStatus, QStringLiteral("Paused"));
    EXPECT_TRUE(rows[0].showsRunButton);
    EXPECT_TRUE(rows[1].showsRunButton); // a disabled plan keeps its "Run"
    ASSERT_EQ(rows[0].destinations.size(), 2);
    EXPECT_EQ(rows[0].destinations[0].name, QStringLiteral("Photos drive"));
    // The dot and the text have separate colours. A disk that is not connected has a gray dot and
    // secondary text, while missing credentials are orange in both.
    EXPECT_EQ(rows[0].destinations[0].dot, StatusTint::gray);
    EXPECT_EQ(rows[0].destinations[0].statusText, QStringLiteral("Disk Not Connected"));
    EXPECT_EQ(rows[0].destinations[0].statusTint, StatusTint::secondary);
    EXPECT_EQ(rows[0].destinations[1].dot, StatusTint::orange);
    EXPECT_EQ(rows[0].destinations[1].statusText, QStringLiteral("Credentials Needed"));
    EXPECT_EQ(rows[0].destinations[1].statusTint, StatusTint::orange);

    // A pause of the whole scheduler replaces the schedule text of each row, including the
    // "Paused" of the disabled plan.
    inputs.schedulerPausedUntil = inputs.now.addSecs(60);
    rows = MenuBarViewState::planRowsOf(inputs);
    EXPECT_EQ(rows[0].scheduleStatus, QStringLiteral("Globally paused"));
    EXPECT_EQ(rows[1].scheduleStatus, QStringLiteral("Globally paused"));

    inputs.isBackingUp = true;
    // The row's run button goes for either of two reasons: a backup is running, or, as checked
    // next, only one plan is left and the primary button is there for it.
    EXPECT_FALSE(MenuBarViewState::planRowsOf(inputs)[0].showsRunButton);
    inputs.isBackingUp = false;
    inputs.plans.removeLast();
    EXPECT_FALSE(MenuBarViewState::planRowsOf(inputs)[0].showsRunButton);

    auto error = workspace.inputs(AppLanguage::zhHans);
    error.connectionStatus = [](const RepositoryProfile &) { return LocationConnectionStatus::connectionError(QStringLiteral("x")); };
    const auto destination = MenuBarViewState::planRowsOf(error)[0].destinations[0];
    EXPECT_EQ(destination.statusText, QStringLiteral("连接异常"));
    EXPECT_EQ(destination.dot, StatusTint::red);
}

// Uses recorded calls in place of the real parts, so it checks which action a control calls and
// with what argument, not what the action then does.
TEST(MenuBarViewStateTest, PrimaryButtonAndActions)
{
    TrayWorkspace workspace;
    MenuBarViewState state;
    QStringList calls;
    // Designated initializers have to follow the order in which Actions declares its members, so a
    // member moved there must move here as well.
    state.setActions({
        .cancelActiveBackup = [&] { calls << QStringLiteral("cancel"); },
        .startBackup = [&](std::optional<QUuid> plan) { calls << (plan ? QStringLiteral("start ") + plan->toString() : QStringLiteral("start primary")); },
        .setPauseDuration = [&](std::optional<int> minutes) { calls << (minutes ? QStringLiteral("pause %1").arg(*minutes) : QStringLiteral("resume")); },
        .pauseUntilMorning8AM = [&] { calls << QStringLiteral("until morning"); },
        .openGeneralSettings = [&] { calls << QStringLiteral("settings"); },
        .openRestoreBrowser = [&](const QUuid &location) { calls << QStringLiteral("restore ") + location.toString(); },
        .openDashboard = [&] { calls << QStringLiteral("dashboard"); },
        .quit = [&] { calls << QStringLiteral("quit"); },
    });

    auto inputs = workspace.inputs();
    state.setInputs(inputs);
    EXPECT_EQ(state.primaryButtonText(), QStringLiteral("Run Primary"));
    EXPECT_TRUE(state.primaryButtonEnabled());
    state.triggerPrimaryButton();
    // The identifier goes in as text without braces and reaches the action as a QUuid, whose
    // toString() adds them; the expected entry is therefore written with braces.
    state.runPlan(workspace.pictures.id.toString(QUuid::WithoutBraces));
    state.pauseOneHour();
    state.resumeSchedule();
    state.pauseUntilMorning();
    state.openSettings();
    state.openApp();
    state.quit();
    // The primary button passes no plan and leaves the choice to the action, while a row's button
    // names its plan. Pausing and resuming share one action: 60 minutes for the pause, no value
    // for the resume.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("start primary"), QStringLiteral("start ") + workspace.pictures.id.toString(),
                                  QStringLiteral("pause 60"), QStringLiteral("resume"), QStringLiteral("until morning"),
                                  QStringLiteral("settings"), QStringLiteral("dashboard"), QStringLiteral("quit")}));

    calls.clear();
    inputs.isBackingUp = true;
    // A fraction above the whole range must not overfill the bar: 1.7 is reported as 1.0.
    inputs.backupPercentDone = 1.7;
    state.setInputs(inputs);
    EXPECT_EQ(state.primaryButtonText(), QStringLiteral("Cancel"));
    EXPECT_TRUE(state.showsProgress());
    EXPECT_EQ(state.progress(), 1.0);
    state.triggerPrimaryButton();
    EXPECT_EQ(calls, QStringList{QStringLiteral("cancel")});

    inputs = workspace.inputs();
    // With one plan there is nothing to tell apart, so the button reads "Back Up" instead of "Run
    // Primary".
    inputs.plans = {workspace.documents};
    state.setInputs(inputs);
    EXPECT_EQ(state.primaryButtonText(), QStringLiteral("Back Up"));
    inputs.plans.clear();
    // While an integrity check runs the button is disabled, and the progress bar stays hidden
    // because it belongs to backups.
    inputs.isCheckingIntegrity = true;
    state.setInputs(inputs);
    EXPECT_EQ(state.primaryButtonText(), QStringLiteral("Back Up"));
    EXPECT_FALSE(state.primaryButtonEnabled());
    EXPECT_FALSE(state.showsProgress());
}

// "Restore Files…" used to open the browser on the primary plan's first destination even when
// that identifier named no location any more; it now skips such identifiers.
TEST(MenuBarViewStateTest, RestoreFilesOpensTheFirstLocationThatExists)
{
    // The target is looked for in a fixed order: the selected location, then the primary plan's
    // first destination that exists, then the first location of the workspace, and nothing if
    // there is none. Each step below removes or adds one of these to bring the next rule into
    // play.
    TrayWorkspace workspace;
    auto inputs = workspace.inputs();
    EXPECT_EQ(MenuBarViewState::restoreTarget(inputs), workspace.photos.id);
    // The first identifier matches no location, so the search goes on to the second, the NAS.
    inputs.primaryPlan->destinationIDs = {QUuid::createUuid(), workspace.nas.id};
    EXPECT_EQ(MenuBarViewState::restoreTarget(inputs), workspace.nas.id);
    // The primary plan still leads to the NAS, so getting Photos drive here shows that the
    // selection comes first.
    inputs.selectedLocation = workspace.photos;
    EXPECT_EQ(MenuBarViewState::restoreTarget(inputs), workspace.photos.id);
    inputs.selectedLocation.reset();
    inputs.primaryPlan->destinationIDs = {QUuid::createUuid()};
    EXPECT_EQ(MenuBarViewState::restoreTarget(inputs), workspace.photos.id); // the first location
    inputs.primaryPlan.reset();
    inputs.repositories.clear();
    EXPECT_EQ(MenuBarViewState::restoreTarget(inputs), std::nullopt);

    MenuBarViewState state;
    QStringList calls;
    MenuBarViewState::Actions actions;
    actions.openRestoreBrowser = [&](const QUuid &) { calls << QStringLiteral("restore"); };
    actions.openDashboard = [&] { calls << QStringLiteral("dashboard"); };
    state.setActions(actions);
    // These inputs have neither a plan nor a location left, so there is no target. The control is
    // shown as disabled, but restoreFiles() can still be called and then opens the dashboard, not
    // the browser.
    state.setInputs(inputs);
    EXPECT_FALSE(state.restoreFilesEnabled());
    state.restoreFiles();
    EXPECT_EQ(calls, QStringList{QStringLiteral("dashboard")});
}

// The texts need nothing but the language, so the other inputs keep their defaults. Setting the
// inputs a second time on the same object shows that the texts follow the language and are not
// fixed at the first call.
TEST(MenuBarViewStateTest, ControlTextsInBothLanguages)
{
    MenuBarViewState state;
    MenuBarViewState::Inputs inputs;
    inputs.language = AppLanguage::zhHans;
    state.setInputs(inputs);
    EXPECT_EQ(state.resumeScheduleText(), QStringLiteral("恢复自动调度"));
    EXPECT_EQ(state.pauseOneHourText(), QStringLiteral("暂停 1 小时"));
    EXPECT_EQ(state.pauseUntilMorningText(), QStringLiteral("暂停至明早"));
    EXPECT_EQ(state.settingsText(), QStringLiteral("设置…"));
    EXPECT_EQ(state.restoreFilesText(), QStringLiteral("恢复历史文件…"));
    EXPECT_EQ(state.openAppText(), QStringLiteral("打开主窗口"));
    EXPECT_EQ(state.quitText(), QStringLiteral("退出"));
    EXPECT_EQ(state.runText(), QStringLiteral("备份"));
    inputs.language = AppLanguage::en;
    state.setInputs(inputs);
    EXPECT_EQ(state.resumeScheduleText(), QStringLiteral("Resume Schedule"));
    EXPECT_EQ(state.pauseOneHourText(), QStringLiteral("Pause 1h"));
    EXPECT_EQ(state.pauseUntilMorningText(), QStringLiteral("Until Morning"));
    EXPECT_EQ(state.restoreFilesText(), QStringLiteral("Restore Files…"));
    EXPECT_EQ(state.openAppText(), QStringLiteral("Open App"));
    EXPECT_EQ(state.quitText(), QStringLiteral("Quit"));
    EXPECT_EQ(state.runText(), QStringLiteral("Run"));
}

} // namespace
} // namespace halvet
