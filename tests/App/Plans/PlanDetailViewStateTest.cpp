/*
 * Checks what a backup plan's detail page shows and asks for, in English and Simplified Chinese.
 * Each test builds a PlanPage, changes its data, hands a whole Inputs value to PlanDetailViewState
 * and reads the outcome from one of the section objects that state owns: header, banners, progress
 * card, flow, policy strip or activity log. Requests travel the other way, through the Actions
 * callbacks, which PlanPage records in calls and sheets for the test to compare. An edit to the
 * fixture's plan, locations or statuses has to be followed by setInputs() to reach the state,
 * while change() edits the inputs the state already holds.
 */
#include "Storage/RepositoryBackend.h"
#include "Views/Components/PathProbeCache.h"
#include "Views/Plans/PlanDetailViewState.h"
#include "Views/Style/SymbolImageProvider.h"
#include "Views/Style/Theme.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

namespace halvet {
namespace {

AsyncTask<bool> planAnswer(bool value)
{
    // Taking value by value matters in a coroutine: the parameter is kept in the coroutine's own
    // frame, so the answer does not depend on the caller's variable still being there when the
    // task is awaited.
    co_return value;
}

// A plan with two destinations on a page whose actions record what they are asked.
struct PlanPage
{
    // Both locations get fresh ids on each run, so tests compare against nas.id and drive.id and
    // never against a literal. The names and paths are fixed because expected texts quote them.
    RepositoryProfile nas{QUuid::createUuid(), QStringLiteral("NAS"), RepositoryBackend::local(QStringLiteral("/srv/nas")),
                          QUuid::createUuid()};
    RepositoryProfile drive{QUuid::createUuid(), QStringLiteral("Drive"),
                            RepositoryBackend::local(QStringLiteral("/media/u/drive")), QUuid::createUuid()};
    // Built with no destinations and no sources; the constructor fills both in. Schedule, wake
    // catch-up and size limit keep BackupPlan's own defaults, and several expected texts rest on
    // these, such as "Daily 22:00" in the header.
    BackupPlan plan{QUuid::createUuid(), QStringLiteral("Docs"), QUuid(), QList<QUuid>{}};
    // Holds only the exceptions: a location without an entry here counts as connected.
    QHash<QUuid, LocationConnectionStatus> statuses;
    // A fixed clock, so that a pause ending 60 seconds before or after it falls on the same side
    // in each run.
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    PlanDetailViewState state;
    QStringList calls;
    QList<ActiveSheet> sheets;
    // Read at the moment an unlock is requested, so a test can let one attempt fail and the next
    // succeed on the same page.
    bool unlockAnswer = true;

    // The callbacks capture this and write to the members of this very object, so a PlanPage has
    // to stay where it was built; a copied or moved one would still record into the first.
    PlanPage()
    {
        plan.destinationIDs = {nas.id, drive.id};
        plan.sourcePaths = {QStringLiteral("~/Documents")};
        setInputs();
        PlanDetailViewState::Actions actions;
        actions.togglePlanEnabled = [this] { calls.append(QStringLiteral("toggle")); };
        // The tab is part of the recorded text, which lets a test tell apart the buttons that open
        // the same editor at different places.
        actions.openEditPlanEditor = [this](PlanEditorTab tab) { calls.append(QStringLiteral("edit:") + tab.id()); };
        actions.startBackup = [this] {
            calls.append(QStringLiteral("start"));
            // Reports the backup as started; no test here covers a start that is refused.
            return true;
        };
        actions.cancelActiveBackup = [this] { calls.append(QStringLiteral("cancel")); };
        actions.dismissFullDiskAccessBanner = [this] { calls.append(QStringLiteral("dismissFDA")); };
        // Sheets are kept as values in a list of their own, so a test can compare the whole sheet
        // including the location it is for. Their order relative to calls is not recorded.
        actions.openSheet = [this](const ActiveSheet &sheet) { sheets.append(sheet); };
        actions.unlockRepository = [this](QUuid id) {
            calls.append(QStringLiteral("unlock:") + id.toString(QUuid::WithoutBraces));
            return planAnswer(unlockAnswer);
        };
        actions.dismissError = [this] { calls.append(QStringLiteral("dismissError")); };
        actions.dismissWarning = [this] { calls.append(QStringLiteral("dismissWarning")); };
        actions.dismissSkippedRetentions = [this] { calls.append(QStringLiteral("dismissSkippedRetentions")); };
        actions.selectLocation = [this](const QUuid &id) { calls.append(QStringLiteral("select:") + id.toString(QUuid::WithoutBraces)); };
        actions.openRestoreBrowser = [this](const QUuid &id) { calls.append(QStringLiteral("restore:") + id.toString(QUuid::WithoutBraces)); };
        state.setActions(actions);
    }

    // Starts from the inputs the state now holds and overwrites only what the fixture owns. Fields
    // set through change(), such as isBackingUp or deferral, therefore survive a later
    // setInputs(), but language, plan, repositories, connectionStatus, now and formatRelativeDate
    // are put back to the fixture's values.
    PlanDetailViewState::Inputs inputs(AppLanguage language = AppLanguage::en) const
    {
        PlanDetailViewState::Inputs inputs = state.inputs();
        inputs.language = language;
        inputs.plan = plan;
        inputs.repositories = {nas, drive};
        // Captures a copy of statuses, so an entry added to the hash afterwards is seen only once
        // setInputs() has built a new callback.
        inputs.connectionStatus = [statuses = statuses](const RepositoryProfile &location) {
            return statuses.value(location.id, LocationConnectionStatus::connected());
        };
        inputs.now = [now = now] { return now; };
        // Ignores the date it is given, so expected texts need not follow the wording or the
        // locale of real relative dates.
        inputs.formatRelativeDate = [](const QDateTime &) { return QStringLiteral("yesterday"); };
        return inputs;
    }
    // The language falls back to English on each call without an argument, even when the page was
    // in Chinese just before.
    void setInputs(AppLanguage language = AppLanguage::en) { state.setInputs(inputs(language)); }
    // Edits a copy and hands it over in one go, so the state sees several changed fields as a
    // single update. The signal counts in the DestinationRows test depend on that. Unlike
    // setInputs(), it leaves the language and the repositories as they are.
    void change(const std::function<void(PlanDetailViewState::Inputs &)> &edit)
    {
        PlanDetailViewState::Inputs changed = state.inputs();
        edit(changed);
        state.setInputs(changed);
    }
    // Uses the same form without braces as the recording callbacks; with another form the
    // comparisons with calls would fail for equal ids.
    QString id(const RepositoryProfile &location) const { return location.id.toString(QUuid::WithoutBraces); }
};

// Takes the header through a plan that never ran, one with a last run, a disabled one and a global
// pause. The same header object is read throughout, so it has to follow each new set of inputs.
TEST(PlanDetailHeaderTest, SummaryLineAndNextRun)
{
    PlanPage page;
    PlanDetailHeaderState &header = *page.state.header();
    EXPECT_EQ(header.name(), QStringLiteral("Docs"));
    EXPECT_EQ(header.scheduleStatusText(), QStringLiteral("Schedule Enabled"));
    EXPECT_EQ(header.scheduleStatusColor(), Theme::shared()->green());
    EXPECT_EQ(header.summaryText(), QStringLiteral("Last run: Not yet run · Next: Daily 22:00 · Wake catch-up"));

    // One day back only makes the date present; the word "yesterday" comes from the fixture's
    // formatter. With catch-up off, the third part of the line goes away together with its
    // separator.
    page.plan.lastRunAt = page.now.addDays(-1);
    page.plan.wakeCatchUp = false;
    page.plan.schedule = PlanSchedule::manual;
    page.setInputs();
    EXPECT_EQ(header.summaryText(), QStringLiteral("Last run: yesterday · Next: Manual only"));

    page.plan.isEnabled = false;
    page.setInputs();
    EXPECT_EQ(header.scheduleStatusText(), QStringLiteral("Schedule Paused"));
    EXPECT_EQ(header.scheduleStatusColor(), Theme::shared()->secondary());
    EXPECT_EQ(header.nextRunLabel(), QStringLiteral("Schedule Paused"));

    // A pause that has not ended names every plan, disabled ones too; one that has ended counts
    // as none.
    page.change([&](auto &inputs) { inputs.schedulerPausedUntil = page.now.addSecs(60); });
    EXPECT_EQ(header.nextRunLabel(), QStringLiteral("Globally paused"));
    page.change([&](auto &inputs) { inputs.schedulerPausedUntil = page.now.addSecs(-60); });
    EXPECT_EQ(header.nextRunLabel(), QStringLiteral("Schedule Paused"));

    // The pause that ended a minute ago is still in the inputs, since setInputs() does not touch
    // it. The summary below thus also shows that an ended pause does not hide the next run of an
    // enabled plan.
    page.plan.isEnabled = true;
    page.plan.lastRunAt.reset();
    page.plan.wakeCatchUp = true;
    page.plan.schedule = PlanSchedule::daily22;
    page.setInputs(AppLanguage::zhHans);
    EXPECT_EQ(header.summaryText(), QStringLiteral("上次完成：尚未运行 · 下次计划：每日 22:00 · 休眠唤醒补跑"));
    EXPECT_EQ(header.scheduleStatusText(), QStringLiteral("自动备份已开启"));
}

// One button both starts and cancels. Which of the two it does follows from isBackingUp together
// with whose id is in activeBackupPlanID, and a blocked button must ask for nothing when it is
// triggered anyway.
TEST(PlanDetailHeaderTest, BackupButtonFollowsTheRuns)
{
    PlanPage page;
    PlanDetailHeaderState &header = *page.state.header();
    EXPECT_FALSE(header.showsCancel());
    EXPECT_TRUE(header.canBackUpNow());
    EXPECT_EQ(header.backupButtonText(), QStringLiteral("Back Up Now"));
    header.triggerBackupButton();
    EXPECT_EQ(page.calls, QStringList{QStringLiteral("start")});

    // Another plan's run: disabled here.
    page.change([](auto &inputs) {
        inputs.isBackingUp = true;
        inputs.activeBackupPlanID = QUuid::createUuid();
    });
    EXPECT_FALSE(header.showsCancel());
    EXPECT_FALSE(header.canBackUpNow());
    EXPECT_EQ(header.backUpBlockedReason(), QStringLiteral("Another plan is backing up"));
    // The count stays at the one "start" recorded earlier: triggering the blocked button neither
    // starts this plan nor cancels the other plan's run.
    header.triggerBackupButton();
    EXPECT_EQ(page.calls.size(), 1);

    // This plan's run: Cancel.
    page.change([&](auto &inputs) { inputs.activeBackupPlanID = page.plan.id; });
    EXPECT_TRUE(header.showsCancel());
    EXPECT_EQ(header.backupButtonText(), QStringLiteral("Cancel"));
    EXPECT_EQ(header.backupButtonSymbol(), QStringLiteral("stop.fill"));
    header.triggerBackupButton();
    EXPECT_EQ(page.calls.last(), QStringLiteral("cancel"));

    // No sources: disabled, even with nothing running; a disabled plan stays startable.
    page.plan.sourcePaths.clear();
    // isBackingUp carries over from the step before, so it has to be cleared separately. Otherwise
    // the running backup would still be in play and the missing sources would not be tested alone.
    page.setInputs();
    page.change([](auto &inputs) { inputs.isBackingUp = false; });
    EXPECT_FALSE(header.canBackUpNow());
    EXPECT_EQ(header.backUpBlockedReason(), QStringLiteral("Add a folder to back up first"));
    page.setInputs(AppLanguage::zhHans);
    EXPECT_EQ(header.backUpBlockedReason(), QStringLiteral("请先添加要备份的文件夹"));
    page.plan.sourcePaths = {QStringLiteral("~/a")};
    page.plan.isEnabled = false;
    page.setInputs();
    // activeBackupPlanID still names this plan here, but isBackingUp is false, so the leftover id
    // alone does not count as a run. The reason is empty whenever the button can be used.
    EXPECT_TRUE(header.canBackUpNow());
    EXPECT_EQ(header.backUpBlockedReason(), QString());

    header.editPlan();
    header.toggleSchedule();
    // Only the last two entries are compared, because the start and cancel requests from the
    // earlier steps are still in the list.
    EXPECT_EQ(page.calls.mid(page.calls.size() - 2), (QStringList{QStringLiteral("edit:sources"), QStringLiteral("toggle")}));
}

// Goes through the three reasons for putting off an automatic backup and switches language between
// them, so a text has to follow a change of either the reason or the language alone.
TEST(PlanDetailBannersTest, DeferralTexts)
{
    PlanPage page;
    PlanDetailBannersState &banners = *page.state.banners();
    EXPECT_FALSE(banners.showsDeferral());
    page.change([](auto &inputs) { inputs.deferral = GuardDecision::deferLowBattery(15); });
    EXPECT_TRUE(banners.showsDeferral());
    EXPECT_EQ(banners.deferralTitle(), QStringLiteral("Auto-Backup Paused: Battery at 15%"));
    EXPECT_EQ(banners.deferralDetail(), QStringLiteral("Connect power adapter to resume automatically."));
    // change() keeps the deferral in place, so only the language differs from the step before and
    // the 15% has to appear in the Chinese title too.
    page.change([](auto &inputs) { inputs.language = AppLanguage::zhHans; });
    EXPECT_EQ(banners.deferralTitle(), QStringLiteral("已暂停自动备份：电池电量 15% 且未接入电源"));
    page.change([](auto &inputs) { inputs.deferral = GuardDecision::deferNetworkOffline(); });
    EXPECT_EQ(banners.deferralTitle(), QStringLiteral("已推迟自动备份：当前无可用网络连接"));
    // The network guard is named after what NetworkManager reports: a metered connection.
    page.change([](auto &inputs) { inputs.deferral = GuardDecision::deferPersonalHotspot(); });
    EXPECT_EQ(banners.deferralTitle(), QStringLiteral("已暂停自动备份：当前连接为按流量计费的网络连接"));
    EXPECT_EQ(banners.deferralDetail(), QStringLiteral("为节省计费流量已推迟本次任务，网络不再按流量计费后将自动继续。"));
    page.change([](auto &inputs) { inputs.language = AppLanguage::en; });
    EXPECT_EQ(banners.deferralTitle(), QStringLiteral("Auto-Backup Paused: Metered Connection Detected"));
    EXPECT_EQ(banners.deferralDetail(), QStringLiteral("Deferred to save metered data; resumes once the connection is no longer metered."));
    // Starting anyway uses the same startBackup action as the header's button; the deferral is
    // still set when it is called.
    banners.backUpAnyway();
    EXPECT_EQ(page.calls, QStringList{QStringLiteral("start")});
}

// Guards against two mistakes that no text comparison would catch: a symbol name the image
// provider does not know, and two reasons sharing one symbol.
TEST(PlanDetailBannersTest, EveryDeferralShowsItsOwnSymbol)
{
    PlanPage page;
    PlanDetailBannersState &banners = *page.state.banners();
    QSet<QString> symbols;
    for (const GuardDecision &deferral :
         {GuardDecision::deferLowBattery(15), GuardDecision::deferPersonalHotspot(), GuardDecision::deferNetworkOffline()}) {
        page.change([&](auto &inputs) { inputs.deferral = deferral; });
        EXPECT_TRUE(SymbolImageProvider::hasSymbol(banners.deferralSymbol())) << banners.deferralTitle().toStdString();
        symbols.insert(banners.deferralSymbol());
    }
    // A set drops duplicates, so three entries mean three different names for the three deferrals.
    EXPECT_EQ(symbols.size(), 3);
}

// Covers which sources bring up the file access banner, what it lists, and the two inputs that
// hide it. The sources are listed as the plan writes them, with "~", and not as expanded paths.
TEST(PlanDetailBannersTest, FullDiskAccessNamesTheProtectedSourcesInThePlansOrder)
{
    PlanPage page;
    PlanDetailBannersState &banners = *page.state.banners();
    // The unprotected folder stands between two protected ones, so the expected text shows both
    // that it is left out and that the others keep their order: Documents before Desktop, which
    // sorting by name would turn round.
    page.plan.sourcePaths = {QStringLiteral("~/Documents"), QStringLiteral("/srv/data"), QStringLiteral("~/Desktop/x")};
    page.setInputs();
    page.change([](auto &inputs) {
        // The sources start with "~", so the home directory is fixed here to keep the account that
        // runs the test out of the result.
        inputs.homeDirectory = QStringLiteral("/home/u");
        inputs.hasFullDiskAccess = false;
    });
    EXPECT_TRUE(banners.showsFullDiskAccess());
    EXPECT_EQ(banners.fullDiskAccessDetail(),
              QStringLiteral("Protected folders detected (~/Documents, ~/Desktop/x). Auto-backup still runs, though Linux "
                             "may skip unreadable files until file access is granted."));
    page.change([](auto &inputs) { inputs.language = AppLanguage::zhHans; });
    EXPECT_TRUE(banners.fullDiskAccessDetail().startsWith(QStringLiteral("当前源目录包含受 Linux 隐私保护的路径（~/Documents、~/Desktop/x）。")));

    // Dismissing hides the banner although access is still missing. The next step undoes it and
    // grants access instead, so each of the two conditions is seen to hide the banner by itself.
    page.change([](auto &inputs) { inputs.fullDiskAccessBannerDismissed = true; });
    EXPECT_FALSE(banners.showsFullDiskAccess());
    page.change([](auto &inputs) {
        inputs.fullDiskAccessBannerDismissed = false;
        inputs.hasFullDiskAccess = true;
    });
    EXPECT_FALSE(banners.showsFullDiskAccess());

    // Sources outside the protected folders never ask; the home folder itself does.
    page.plan.sourcePaths = {QStringLiteral("/srv/data")};
    // homeDirectory and the cleared dismissal stay in the inputs across setInputs(), so only the
    // access flag needs to be set again.
    page.setInputs();
    page.change([](auto &inputs) { inputs.hasFullDiskAccess = false; });
    EXPECT_FALSE(banners.showsFullDiskAccess());
    page.plan.sourcePaths = {QStringLiteral("~")};
    page.setInputs();
    EXPECT_TRUE(banners.showsFullDiskAccess());

    // The two buttons go different ways: dismissing is an action of its own, while the guide is
    // opened as a sheet. That is why calls holds one entry and not two.
    banners.dismissFullDiskAccess();
    banners.openFullDiskAccessGuide();
    EXPECT_EQ(page.calls, QStringList{QStringLiteral("dismissFDA")});
    ASSERT_EQ(page.sheets.size(), 1);
    EXPECT_EQ(page.sheets[0], ActiveSheet::fdaGuide());
}

// Works out which recovery the error banner offers: unlocking and retrying, completing
// credentials, or none. The inputs build up from step to step, so a step must clear what it no
// longer wants.
TEST(PlanDetailBannersTest, ErrorBannerRecovery)
{
    PlanPage page;
    PlanDetailBannersState &banners = *page.state.banners();
    EXPECT_FALSE(banners.showsError());
    // An empty message still shows the banner.
    page.change([](auto &inputs) { inputs.activeErrorMessage = QString(); });
    EXPECT_TRUE(banners.showsError());
    EXPECT_EQ(banners.errorTitle(), QStringLiteral("Operation Error"));
    EXPECT_EQ(banners.recoveryText(), QString());

    // A lock without its location: nothing to unlock is guessed, not even the plan's first
    // destination.
    page.change([](auto &inputs) {
        inputs.activeErrorMessage = QStringLiteral("repository is already locked");
        inputs.isRepositoryLockedError = true;
    });
    EXPECT_EQ(banners.errorTitle(), QStringLiteral("Repository Locked"));
    EXPECT_EQ(banners.recoveryText(), QString());
    // With no recovery text the method has to do nothing. Joining the calls into the failure
    // message shows what was requested if it did act.
    banners.recover();
    EXPECT_TRUE(page.calls.isEmpty()) << page.calls.join(QLatin1Char(' ')).toStdString();
    // The locked location is the one unlocked; the backup starts again only when that worked.
    page.change([&](auto &inputs) { inputs.lockedRepositoryID = page.nas.id; });
    EXPECT_EQ(banners.recoveryText(), QStringLiteral("Unlock & Retry"));
    page.unlockAnswer = false;
    banners.recover();
    // A single entry means the failed unlock was not followed by a start. No event loop runs
    // between recover() and this line, so the coroutine has to get this far before recover()
    // returns.
    EXPECT_EQ(page.calls, QStringList{QStringLiteral("unlock:") + page.id(page.nas)});
    page.unlockAnswer = true;
    // Moves the lock to the plan's second destination, so an implementation that unlocked the
    // first one regardless would be noticed.
    page.change([&](auto &inputs) { inputs.lockedRepositoryID = page.drive.id; });
    banners.recover();
    // Skips the failed attempt at index 0. The order matters: the unlock comes before the start.
    EXPECT_EQ(page.calls.mid(1), (QStringList{QStringLiteral("unlock:") + page.id(page.drive), QStringLiteral("start")}));

    // A plan without destinations: no location to unlock, the missing secrets are offered.
    page.plan.destinationIDs.clear();
    page.setInputs();
    page.change([&](auto &inputs) {
        // isRepositoryLockedError is still true. Without a locked location it offers nothing,
        // which leaves room for the credentials recovery.
        inputs.lockedRepositoryID.reset();
        inputs.missingCredentialsErrorRepoID = page.drive.id;
    });
    EXPECT_EQ(banners.recoveryText(), QStringLiteral("Complete Credentials…"));
    banners.recover();
    ASSERT_EQ(page.sheets.size(), 1);
    // The sheet is for drive even though the plan has no destinations left: the location is looked
    // up among the stored repositories and not in the plan.
    EXPECT_EQ(page.sheets[0], ActiveSheet::editLocation(page.drive.id));
    // A location that is gone: no recovery button.
    page.change([](auto &inputs) { inputs.missingCredentialsErrorRepoID = QUuid::createUuid(); });
    EXPECT_EQ(banners.recoveryText(), QString());

    banners.dismissError();
    EXPECT_EQ(page.calls.last(), QStringLiteral("dismissError"));
}

// Covers the warning about files that could not be read, and when the progress card takes its
// place on the page.
TEST(PlanDetailBannersTest, SkippedFilesAndTheProgressSlot)
{
    PlanPage page;
    PlanDetailBannersState &banners = *page.state.banners();
    page.change([](auto &inputs) { inputs.lastBackupWarning = QStringLiteral("2 files could not be read"); });
    EXPECT_TRUE(banners.showsWarning());
    EXPECT_EQ(banners.warningDetail(), QStringLiteral("2 files could not be read"));
    banners.exportLogs();
    banners.dismissWarning();
    EXPECT_EQ(page.sheets, QList<ActiveSheet>{ActiveSheet::diagnosticLogs()});
    EXPECT_EQ(page.calls, QStringList{QStringLiteral("dismissWarning")});

    EXPECT_FALSE(banners.showsProgressCard());
    // Another plan's run must not bring up the card on this page; it appears only once the active
    // id is this plan's.
    page.change([](auto &inputs) {
        inputs.isBackingUp = true;
        inputs.activeBackupPlanID = QUuid::createUuid();
    });
    EXPECT_FALSE(banners.showsProgressCard());
    page.change([&](auto &inputs) { inputs.activeBackupPlanID = page.plan.id; });
    EXPECT_TRUE(banners.showsProgressCard());
}

// A retention the last run skipped shows with its reason; Unlock is offered only where a lock kept
// it out of a location that is still stored.
TEST(PlanDetailBannersTest, SkippedRetentionSaysWhyAndOffersUnlockForALock)
{
    PlanPage page;
    PlanDetailBannersState &banners = *page.state.banners();
    EXPECT_FALSE(banners.showsSkippedRetention());
    // The last field says whether a lock was the cause. It is false here, so the banner shows the
    // reason but gives no way to unlock.
    const SkippedRetention full{page.drive.id, page.drive.name, QStringLiteral("restic exited with status 1: disk full"), false};
    page.change([&](auto &inputs) { inputs.skippedRetentions = {full}; });
    EXPECT_TRUE(banners.showsSkippedRetention());
    EXPECT_EQ(banners.skippedRetentionTitle(), QStringLiteral("Auto-Prune Skipped After the Last Backup"));
    EXPECT_EQ(banners.skippedRetentionDetail(), QStringLiteral("The next backup prunes again."));
    EXPECT_EQ(banners.skippedRetentionCause(), QStringLiteral("'Drive': restic exited with status 1: disk full"));
    EXPECT_EQ(banners.skippedRetentionUnlockText(), QString());
    // Calling it with no unlock on offer has to leave the repository alone.
    banners.unlockForSkippedRetention();
    EXPECT_TRUE(page.calls.isEmpty());

    const SkippedRetention locked{page.nas.id, page.nas.name, QStringLiteral("Repository at /srv/nas is currently locked."), true};
    // The lock is second in the list, behind a failure of another kind. Unlock has to find the
    // locked entry instead of taking the first, while the cause text keeps both, one per line, in
    // list order.
    page.change([&](auto &inputs) { inputs.skippedRetentions = {full, locked}; });
    EXPECT_EQ(banners.skippedRetentionUnlockText(), QStringLiteral("Unlock"));
    EXPECT_EQ(banners.skippedRetentionDetail(),
              QStringLiteral("If the program that holds the lock has ended, Unlock removes its lock; the next backup then "
                             "prunes as usual."));
    EXPECT_EQ(banners.skippedRetentionCause(),
              QStringLiteral("'Drive': restic exited with status 1: disk full\n'NAS': Repository at /srv/nas is currently "
                             "locked."));
    page.setInputs(AppLanguage::zhHans);
    page.change([&](auto &inputs) { inputs.skippedRetentions = {full, locked}; });
    EXPECT_EQ(banners.skippedRetentionTitle(), QStringLiteral("上次备份后未执行自动轮转"));
    EXPECT_EQ(banners.skippedRetentionDetail(), QStringLiteral("若锁定仓库的程序已经结束，清理陈旧锁即可；下次备份时将照常自动轮转。"));
    EXPECT_EQ(banners.skippedRetentionCause(),
              QStringLiteral("「Drive」：restic exited with status 1: disk full\n「NAS」：Repository at /srv/nas is currently "
                             "locked."));
    EXPECT_EQ(banners.skippedRetentionUnlockText(), QStringLiteral("清理陈旧锁"));
    banners.unlockForSkippedRetention();
    // Unlike the error banner's recovery, which starts the backup after a successful unlock, this
    // one stops there. Only nas is unlocked; drive was skipped because its disk was full.
    EXPECT_EQ(page.calls, QStringList{QStringLiteral("unlock:") + page.id(page.nas)}); // no backup follows
    banners.dismissSkippedRetention();
    EXPECT_EQ(page.calls.last(), QStringLiteral("dismissSkippedRetentions"));

    // A location no longer stored offers nothing to unlock.
    page.change([&](auto &inputs) { inputs.repositories = {page.drive}; });
    EXPECT_EQ(banners.skippedRetentionUnlockText(), QString());
}

// The title's percentage is written as every percentage is (WholePercent).
TEST(PlanDetailProgressCardTest, TitleCounterBarAndFile)
{
    PlanPage page;
    PlanDetailProgressCardState &progress = *page.state.progress();
    page.change([](auto &inputs) {
        // Not-a-number compares false with everything, so a plain range check could let it through
        // to the title or the bar. Both have to treat it as zero.
        inputs.backupPercentDone = std::numeric_limits<double>::quiet_NaN();
        inputs.backupFilesDone = 1234;
        inputs.backupTotalFiles = 56789;
    });
    EXPECT_EQ(progress.title(), QStringLiteral("Encrypting & Uploading · 0%"));
    EXPECT_EQ(progress.barValue(), 0.0);
    // The counts are written without a thousands separator, in either language.
    EXPECT_EQ(progress.fileCounterText(), QStringLiteral("1234 / 56789 files"));
    EXPECT_EQ(progress.currentFileText(), QString());
    page.change([](auto &inputs) {
        inputs.backupPercentDone = 0.999;
        inputs.backupCurrentFile = QStringLiteral("/home/u/a.txt");
        inputs.language = AppLanguage::zhHans;
    });
    // The percentage is cut and not rounded: 0.999 gives 99%, so the title does not claim 100%
    // before the work is complete.
    EXPECT_EQ(progress.title(), QStringLiteral("正在加密备份 · 99%"));
    EXPECT_EQ(progress.currentFileText(), QStringLiteral("当前文件：/home/u/a.txt"));
    EXPECT_EQ(progress.fileCounterText(), QStringLiteral("1234 / 56789 文件"));
}

// First checks the label and the tint for each state through the static functions, then how rows
// and cards react when two destinations report at once.
TEST(PlanDetailProgressCardTest, DestinationRows)
{
    using State = DestinationProgressStatus::State;
    struct Case
    {
        State state;
        double percent;
        const char *en;
        const char *zh;
        StatusTint tint;
    };
    // The percentage counts only while uploading, where 0.379 is cut to 37% and not rounded to
    // 38%. The reason given to a failed state is not part of its label. Green is kept for a
    // finished destination and the secondary tint for a disk that is not there.
    const Case cases[] = {
        {State::queued(), 0, "Queued", "排队等待", StatusTint::accent},
        {State::uploading(), 0.379, "37%", "37%", StatusTint::accent},
        {State::done(), 1, "✓ Done", "✓ 已同步", StatusTint::green},
        {State::unmounted(), 0, "Disk Not Connected", "磁盘未连接 · 跳过", StatusTint::secondary},
        {State::credentialsIncomplete(), 0, "Credentials Needed", "待补填密钥 · 跳过", StatusTint::accent},
        {State::failed(QStringLiteral("no route")), 0, "✕ Failed", "✕ 连接失败", StatusTint::accent},
    };
    for (const Case &c : cases) {
        DestinationProgressStatus status;
        status.state = c.state;
        status.percentDone = c.percent;
        EXPECT_EQ(PlanDetailProgressCardState::destinationProgressLabel(status, AppLanguage::en), QString::fromUtf8(c.en));
        EXPECT_EQ(PlanDetailProgressCardState::destinationProgressLabel(status, AppLanguage::zhHans), QString::fromUtf8(c.zh));
        EXPECT_EQ(PlanDetailProgressCardState::destinationProgressTint(c.state), c.tint);
    }

    PlanPage page;
    // The spies have to exist before the inputs change, since they count only the signals sent
    // after they were made.
    QSignalSpy rowsChanged(page.state.progress(), &PlanDetailProgressCardState::rowsChanged);
    QSignalSpy cardsChanged(page.state.flow(), &PlanDetailFlowState::cardsChanged);
    page.change([&](auto &inputs) {
        DestinationProgressStatus first{page.nas.id, page.nas.name, StorageProviderPreset::local, State::uploading(), 0.5,
                                        {DestinationProgressStatus::Notice::Kind::serverRetrying,
                                         QStringLiteral("connection refused")}};
        DestinationProgressStatus second{page.drive.id, page.drive.name, StorageProviderPreset::local, State::unmounted(), 0,
                                         {}};
        inputs.destinationStatuses = {first, second};
        // The workspace notes the outage of the row's location.
        inputs.connectionStatus = [nas = page.nas.id](const RepositoryProfile &location) {
            return location.id == nas ? LocationConnectionStatus::serverNotAnswering(QStringLiteral("connection refused"))
                                      : LocationConnectionStatus::connected();
        };
    });
    // Stops the test here if the count is wrong, as the indexing below would otherwise read past
    // the end of the list.
    ASSERT_EQ(page.state.progress()->rows().size(), 2);
    // What holds a destination up shows on its row once, as its status, with restic's reason under it.
    EXPECT_EQ(page.state.progress()->rows()[0].toMap()[QStringLiteral("label")], QStringLiteral("Not Answering"));
    EXPECT_EQ(page.state.progress()->rows()[0].toMap()[QStringLiteral("notice")], QStringLiteral("connection refused"));
    EXPECT_TRUE(page.state.progress()->rows()[0].toMap()[QStringLiteral("noticeMonospaced")].toBool());
    // The second row was given no notice, so the field is empty; an unmounted disk is told by the
    // label alone.
    EXPECT_EQ(page.state.progress()->rows()[1].toMap()[QStringLiteral("notice")], QString());
    EXPECT_EQ(page.state.progress()->rows()[1].toMap()[QStringLiteral("name")], QStringLiteral("Drive"));
    // Exactly one signal, although both destination statuses and the connection callback changed
    // in the same update.
    EXPECT_EQ(rowsChanged.size(), 1);
    // The card of a destination whose server does not answer no longer says it is connected.
    EXPECT_EQ(cardsChanged.size(), 1);
    // Counts the matching cards, because a loop that found none would pass without having checked
    // anything.
    qsizetype nasCards = 0;
    for (const QVariant &card : page.state.flow()->cards()) {
        const QVariantMap fields = card.toMap();
        if (fields[QStringLiteral("id")] != page.nas.id.toString(QUuid::WithoutBraces))
            continue;
        ++nasCards;
        EXPECT_EQ(fields[QStringLiteral("pillText")], QStringLiteral("Not Answering"));
        EXPECT_EQ(fields[QStringLiteral("footerText")], QStringLiteral("connection refused"));
    }
    EXPECT_EQ(nasCards, 1);
    cardsChanged.clear();
    // Progress redraws neither the destination cards nor the rows when nothing of theirs changed.
    page.change([](auto &inputs) { inputs.backupFilesDone = 7; });
    // This spy was not cleared, so one is the signal from the first update and no more; the other
    // was cleared and must stay at zero.
    EXPECT_EQ(rowsChanged.size(), 1);
    EXPECT_EQ(cardsChanged.size(), 0);
}

// Covers how sources are counted and drawn, the exclusion line, and the editor tab behind each
// button of the flow.
TEST(PlanDetailFlowTest, SourcesAndExclusionSummary)
{
    PlanPage page;
    PlanDetailFlowState &flow = *page.state.flow();
    // Answers each path with the same default Entry, so the result does not depend on the disk of
    // the machine. The file and folder symbols checked below can then differ only because of the
    // paths themselves.
    page.state.pathProbes().setReader([](const QString &) { return PathProbeCache::Entry{}; });
    page.plan.sourcePaths = {QStringLiteral("~/.gitconfig"), QStringLiteral("~/Projects")};
    page.plan.useDeveloperExcludes = false;
    page.setInputs();
    EXPECT_EQ(flow.sourceCountText(), QStringLiteral("2 items"));
    ASSERT_EQ(flow.sourceRows().size(), 2);
    // Drops to a single source to check the singular "1 item", then puts the second one back for
    // the symbol checks.
    page.plan.sourcePaths.removeLast();
    page.setInputs();
    EXPECT_EQ(flow.sourceCountText(), QStringLiteral("1 item"));
    page.plan.sourcePaths.append(QStringLiteral("~/Projects"));
    page.setInputs();
    EXPECT_EQ(flow.sourceRows()[0].toMap()[QStringLiteral("symbol")], QStringLiteral("doc.text.fill"));
    EXPECT_EQ(flow.sourceRows()[1].toMap()[QStringLiteral("symbol")], QStringLiteral("folder.fill"));
    EXPECT_EQ(flow.exclusionSummary(), QStringLiteral("Custom exclusions"));

    page.plan.sourcePaths.clear();
    page.plan.useDeveloperExcludes = true;
    page.setInputs(AppLanguage::zhHans);
    EXPECT_EQ(flow.sourceCountText(), QStringLiteral("0 项"));
    EXPECT_TRUE(flow.sourceRows().isEmpty());
    // Names the large-file filter as well, although no limit was set here: the plan's default size
    // limit is above zero.
    EXPECT_EQ(flow.exclusionSummary(), QStringLiteral("已启用开发缓存与大文件过滤"));

    // Both buttons open the plan editor and differ only in the tab. Adding a copy leads to the
    // destinations and does not create a location by itself.
    flow.editExcludes();
    flow.addCopy();
    EXPECT_EQ(page.calls, (QStringList{QStringLiteral("edit:excludes"), QStringLiteral("edit:destinations")}));
}

// A source that is a link is backed up where it leads; its row says where. Other rows say nothing.
// What the plan page's source rows say of where each source leads, in order.
QStringList sourceLinkTargets(PlanPage &page)
{
    // Gets one entry for each row, with an empty string where a row names no target, so a position
    // in this list is the position of the source in the plan.
    QStringList targets;
    for (const QVariant &row : page.state.flow()->sourceRows())
        targets.append(row.toMap().value(QStringLiteral("linkTarget")).toString());
    return targets;
}

// Uses real links in a temporary directory and the cache's ordinary reader, unlike the test above,
// which replaces it.
TEST(PlanDetailFlowTest, ALinkedSourceShowsWhereItLeads)
{
    QTemporaryDir scratch;
    const QString real = scratch.filePath(QStringLiteral("disk/Documents"));
    // The folder is made before the link, so that the link leads to something that exists.
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = scratch.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QFile::link(real, link));
    PlanPage page;
    // The folder itself is listed as a second source to show that only the row of the link gets an
    // arrow.
    page.plan.sourcePaths = {link, real};
    page.setInputs();
    const auto linkTargets = [&] { return sourceLinkTargets(page); };
    // What the disk holds is not known as soon as the inputs are set, so the rows are read again
    // until the target appears or five seconds have passed. qWaitFor keeps the event loop running
    // meanwhile, which a plain sleep would not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return linkTargets().constFirst() == QStringLiteral("→ ") + real; }, 5000));
    EXPECT_EQ(linkTargets().constLast(), QString());
    EXPECT_EQ(page.state.flow()->sourceRows().constFirst().toMap().value(QStringLiteral("symbol")), QStringLiteral("folder.fill"));
}

// Sources whose links lead round in a loop (a loop of two links, a folder below it, a chain longer
// than the kernel follows) say so, in either language, instead of naming themselves as where they
// lead; a plain source beside them says nothing.
TEST(PlanDetailFlowTest, ASourceWhoseLinksLoopSaysSo)
{
    QTemporaryDir scratch;
    const QString present = scratch.filePath(QStringLiteral("present"));
    ASSERT_TRUE(QDir().mkpath(present));
    const QString loopA = scratch.filePath(QStringLiteral("loopa"));
    const QString loopB = scratch.filePath(QStringLiteral("loopb"));
    // This link is made before its target exists, which is allowed: a symbolic link only stores a
    // path. The next line closes the loop.
    ASSERT_TRUE(QFile::link(loopB, loopA));
    ASSERT_TRUE(QFile::link(loopA, loopB));
    QString chain = present;
    // Each link points to the one before it, and chain0 points to the real folder, so following
    // chain44 takes 45 steps. Linux gives up after 40 and reports the same error as for a true
    // loop, although this chain does end.
    for (int link = 0; link < 45; ++link) {
        const QString next = scratch.filePath(QStringLiteral("chain%1").arg(link));
        ASSERT_TRUE(QFile::link(chain, next));
        chain = next;
    }
    PlanPage page;
    page.plan.sourcePaths = {present, loopA, loopA + QStringLiteral("/below"), chain};
    page.setInputs();
    const auto linkTargets = [&] { return sourceLinkTargets(page); };
    const QString loops = QStringLiteral("↻ Its links lead round in a loop: nothing to back up");
    const QStringList expected{QString(), loops, loops, loops};
    // Waits for the whole list and not for one row, since the probes of the four sources need not
    // finish together. If time runs out, the message shows what the rows held.
    EXPECT_TRUE(QTest::qWaitFor([&] { return linkTargets() == expected; }, 10000))
        << linkTargets().join(QLatin1Char('|')).toStdString();
    // Checked without waiting: a change of language has to reword what is already known about the
    // sources and not wait for a new probe.
    page.setInputs(AppLanguage::zhHans);
    EXPECT_EQ(linkTargets().value(1), QStringLiteral("↻ 链接形成循环，没有可备份的内容"));
}

// The summary names the filters that act on Linux: the developer preset, and the size limit only
// when one is set; the cloud placeholder switch changes nothing there, and nothing in the text.
TEST(PlanDetailFlowTest, ExclusionSummaryNamesOnlyTheFiltersThatAct)
{
    struct Case
    {
        bool developer, cloud;
        qint64 sizeLimit;
        const char *en;
        const char *zh;
    };
    // The first two rows differ in the cloud switch and in the limit, 5 against 1, yet give one
    // text: only whether the limit is above zero counts. With the developer preset off, the text
    // stays the same even with a limit of 5.
    const Case cases[] = {
        {true, true, 5, "Dev caches & size filter active", "已启用开发缓存与大文件过滤"},
        {true, false, 1, "Dev caches & size filter active", "已启用开发缓存与大文件过滤"},
        {true, true, 0, "Dev caches filter active", "已启用开发缓存过滤"},
        {false, true, 5, "Custom exclusions", "自定义过滤规则"},
        {false, false, 0, "Custom exclusions", "自定义过滤规则"},
    };
    for (const Case &c : cases) {
        // Adds the values of the current case to a failure, since the lines below are the same for
        // each turn of the loop.
        SCOPED_TRACE(testing::Message() << "developer " << c.developer << ", cloud " << c.cloud << ", limit " << c.sizeLimit);
        PlanPage page;
        page.plan.useDeveloperExcludes = c.developer;
        page.plan.excludeCloudFiles = c.cloud;
        page.plan.maxFileSizeGB = c.sizeLimit;
        page.setInputs();
        EXPECT_EQ(page.state.flow()->exclusionSummary(), QString::fromUtf8(c.en));
        page.setInputs(AppLanguage::zhHans);
        EXPECT_EQ(page.state.flow()->exclusionSummary(), QString::fromUtf8(c.zh));
    }
}

// Puts one destination in each of four conditions on a single page, plus an id whose location is
// gone, and checks pill, subtitle, footer and button of each card.
TEST(PlanDetailFlowTest, DestinationCardsByStatus)
{
    PlanPage page;
    RepositoryProfile broken{QUuid::createUuid(), QStringLiteral("Broken"), RepositoryBackend::local(QStringLiteral("/srv/b")),
                             QUuid::createUuid()};
    RepositoryProfile locked{QUuid::createUuid(), QStringLiteral("Cloud"), RepositoryBackend::local(QStringLiteral("/srv/c")),
                             QUuid::createUuid()};
    // The location's newest snapshot is another plan's; the card shows this plan's own.
    page.nas.lastSnapshotID = QStringLiteral("9c3e5f1a0b2d4c6e");
    // The two ids differ from their first character, so the footer shows at once which of them was
    // used. The drive below gets only a location-wide id and none for this plan.
    page.nas.lastSnapshotIDByPlan.insert(page.plan.id, QStringLiteral("4f2a9c1e77d0aa"));
    page.drive.lastSnapshotID = QStringLiteral("0b7d22e5a1c3f480");
    page.drive.autoBackupOnMount = true;
    page.statuses[page.drive.id] = LocationConnectionStatus::unmounted();
    page.statuses[broken.id] = LocationConnectionStatus::connectionError(QStringLiteral("Last integrity check failed"));
    page.statuses[locked.id] = LocationConnectionStatus::credentialsIncomplete();
    const QUuid removed = QUuid::createUuid();
    // The removed id stands second, so a card list that stopped at it or left a gap would put the
    // later cards in the wrong place.
    page.plan.destinationIDs = {page.nas.id, removed, page.drive.id, broken.id, locked.id};
    page.setInputs();
    // Has to come after setInputs(), which sets the repositories back to nas and drive. Until then
    // the other two destinations have no stored location.
    page.change([&](auto &inputs) { inputs.repositories.append({broken, locked}); });

    const QVariantList cards = page.state.flow()->cards();
    ASSERT_EQ(cards.size(), 4); // the removed location has no card
    const QVariantMap connected = cards[0].toMap();
    EXPECT_EQ(connected[QStringLiteral("pillText")], QStringLiteral("Connected"));
    EXPECT_EQ(connected[QStringLiteral("subtitle")], QStringLiteral("/srv/nas"));
    EXPECT_EQ(connected[QStringLiteral("subtitleMonospaced")], true); // an address
    // The id is shortened to its first eight characters: 4f2a9c1e77d0aa becomes 4f2a9c1e.
    EXPECT_EQ(connected[QStringLiteral("footerText")], QStringLiteral("Latest 4f2a9c1e"));
    EXPECT_EQ(connected[QStringLiteral("action")], QStringLiteral("inspect"));

    const QVariantMap unmounted = cards[1].toMap();
    EXPECT_EQ(unmounted[QStringLiteral("pillText")], QStringLiteral("Disk Not Connected"));
    EXPECT_EQ(unmounted[QStringLiteral("pillFilled")], false);
    EXPECT_EQ(unmounted[QStringLiteral("pillOutlined")], true);
    EXPECT_EQ(unmounted[QStringLiteral("opacity")], 0.85);
    // The sentence takes the place of the path because this location has autoBackupOnMount set and
    // its disk is not there.
    EXPECT_EQ(unmounted[QStringLiteral("subtitle")], QStringLiteral("Auto-backup on mount"));
    EXPECT_EQ(unmounted[QStringLiteral("subtitleMonospaced")], false); // a sentence
    // Another plan's snapshot there, none of this plan's: "Ready" in the footer.
    EXPECT_EQ(unmounted[QStringLiteral("footerText")], QStringLiteral("Ready"));
    EXPECT_EQ(unmounted[QStringLiteral("action")], QStringLiteral("inspect"));

    const QVariantMap error = cards[2].toMap();
    EXPECT_EQ(error[QStringLiteral("pillText")], QStringLiteral("Connection Error"));
    // The footer repeats the reason carried by the status itself, in place of a snapshot.
    EXPECT_EQ(error[QStringLiteral("footerText")], QStringLiteral("Last integrity check failed"));
    EXPECT_EQ(error[QStringLiteral("actionText")], QStringLiteral("Edit Connection…"));
    EXPECT_EQ(error[QStringLiteral("pillColor")].value<QColor>(), Theme::shared()->red());

    const QVariantMap credentials = cards[3].toMap();
    EXPECT_EQ(credentials[QStringLiteral("pillText")], QStringLiteral("Credentials Needed"));
    EXPECT_EQ(credentials[QStringLiteral("footerText")], QStringLiteral("Missing secret key in keyring"));
    EXPECT_EQ(credentials[QStringLiteral("actionText")], QStringLiteral("Complete Credentials…"));

    page.setInputs(AppLanguage::zhHans);
    // Needed again: changing the language through setInputs() has dropped the two extra locations,
    // and cards 2 and 3 with them.
    page.change([&](auto &inputs) { inputs.repositories.append({broken, locked}); });
    const QVariantList chinese = page.state.flow()->cards();
    EXPECT_EQ(chinese[1].toMap()[QStringLiteral("footerText")], QStringLiteral("就绪"));
    EXPECT_EQ(chinese[3].toMap()[QStringLiteral("footerText")], QStringLiteral("密钥环缺少完整访问密钥"));

    // The cards hand ids over as text, and the actions receive them as QUuid, so these calls also
    // check that an id survives the way there and back.
    page.state.flow()->inspect(page.id(page.nas));
    page.state.flow()->restore(page.id(page.drive));
    page.state.flow()->editLocation(page.id(page.drive));
    EXPECT_EQ(page.calls, (QStringList{QStringLiteral("select:") + page.id(page.nas), QStringLiteral("restore:") + page.id(page.drive)}));
    EXPECT_EQ(page.sheets, QList<ActiveSheet>{ActiveSheet::editLocation(page.drive.id)});
}

// Checks the text that stands in for the cards, both for a plan without destinations and for one
// whose only destination can no longer be found.
TEST(PlanDetailFlowTest, TheTargetColumnSaysWhenThereIsNoCard)
{
    PlanPage page;
    PlanDetailFlowState &flow = *page.state.flow();
    EXPECT_FALSE(flow.showsNoDestinations());

    // No destination, or only one whose location was removed: no card, and the column says so.
    for (const QList<QUuid> &destinations : {QList<QUuid>{}, QList<QUuid>{QUuid::createUuid()}}) {
        // In the second turn the list is not empty, so the message has to depend on the cards that
        // can be shown and not on the number of ids in the plan.
        page.plan.destinationIDs = destinations;
        page.setInputs();
        EXPECT_TRUE(flow.cards().isEmpty());
        EXPECT_TRUE(flow.showsNoDestinations());
        EXPECT_EQ(flow.noDestinationsText(), QStringLiteral("No target locations yet. Click '+ Add Copy' to choose where this plan backs up."));
    }
    page.setInputs(AppLanguage::zhHans);
    EXPECT_EQ(flow.noDestinationsText(), QStringLiteral("尚未选择目标存储位置，点击「+ 添加多副本位置」选择备份写入的位置。"));

    page.plan.destinationIDs = {page.nas.id};
    page.setInputs();
    EXPECT_FALSE(flow.showsNoDestinations());
}

// Tries the eight combinations of the three guards through the static function, then reads the
// columns from a page.
TEST(PlanDetailPolicyStripTest, GuardSummaryAndColumns)
{
    struct Case
    {
        bool sleep, metered, battery;
        const char *en;
        const char *zh;
    };
    // The bytes C2 A0 are a no-break space in UTF-8. It stands before each dot and an ordinary
    // space after it, so a line can break after a dot but not begin with one. Plain spaces in the
    // expected text would look the same and fail. With the three guards off, the text is
    // "Standard" and not empty.
    const Case cases[] = {
        {true, true, true, "Sleep Guard\xC2\xA0· Metered Connection Pause\xC2\xA0· Battery Pause", "防休眠守护\xC2\xA0· 按流量计费的网络连接暂停\xC2\xA0· 低电量暂停"},
        {true, true, false, "Sleep Guard\xC2\xA0· Metered Connection Pause", "防休眠守护\xC2\xA0· 按流量计费的网络连接暂停"},
        {true, false, true, "Sleep Guard\xC2\xA0· Battery Pause", "防休眠守护\xC2\xA0· 低电量暂停"},
        {true, false, false, "Sleep Guard", "防休眠守护"},
        {false, true, true, "Metered Connection Pause\xC2\xA0· Battery Pause", "按流量计费的网络连接暂停\xC2\xA0· 低电量暂停"},
        {false, true, false, "Metered Connection Pause", "按流量计费的网络连接暂停"},
        {false, false, true, "Battery Pause", "低电量暂停"},
        {false, false, false, "Standard", "标准守护"},
    };
    for (const Case &c : cases) {
        PlanSystemGuards guards;
        guards.preventSleepDuringBackup = c.sleep;
        guards.pauseOnPersonalHotspot = c.metered;
        guards.pauseOnLowBattery20 = c.battery;
        EXPECT_EQ(PlanDetailPolicyStripState::guardSummaryText(guards, AppLanguage::en), QString::fromUtf8(c.en));
        EXPECT_EQ(PlanDetailPolicyStripState::guardSummaryText(guards, AppLanguage::zhHans), QString::fromUtf8(c.zh));
    }

    PlanPage page;
    // Manual and without catch-up give "Manual only · Exact"; the daily schedule with catch-up
    // replaces both halves further down.
    page.plan.schedule = PlanSchedule::manual;
    page.plan.wakeCatchUp = false;
    page.setInputs();
    QVariantList columns = page.state.policy()->columns();
    EXPECT_EQ(columns[0].toMap()[QStringLiteral("value")], QStringLiteral("Manual only · Exact"));
    // The plan's retention was not touched, so this is the text for BackupPlan's defaults.
    EXPECT_EQ(columns[2].toMap()[QStringLiteral("value")], QStringLiteral("Keep all snapshots"));
    EXPECT_EQ(columns[2].toMap()[QStringLiteral("helpTopic")], QStringLiteral("prune_snapshots"));
    page.plan.schedule = PlanSchedule::daily22;
    page.plan.wakeCatchUp = true;
    page.setInputs(AppLanguage::zhHans);
    // Read again because columns is a copy taken earlier and does not follow the page.
    columns = page.state.policy()->columns();
    EXPECT_EQ(columns[0].toMap()[QStringLiteral("value")], QStringLiteral("每日 22:00 · 唤醒补跑"));
    page.state.policy()->edit();
    EXPECT_EQ(page.calls, QStringList{QStringLiteral("edit:policy")});
}

// Covers the collapsed start, the limit of ten rows beside the full count, the wording and colour
// of entries, and the toggle.
TEST(PlanDetailActivityLogTest, TenNewestEntriesOfTheWholeLogWithTheirCount)
{
    PlanPage page;
    PlanDetailActivityLogState &log = *page.state.activityLog();
    EXPECT_FALSE(log.isExpanded());
    EXPECT_EQ(log.chevronSymbol(), QStringLiteral("chevron.right"));
    EXPECT_EQ(log.countText(), QStringLiteral("0"));
    EXPECT_TRUE(log.rows().isEmpty());

    const ActivityLogEntry::Level levels[] = {ActivityLogEntry::Level::error, ActivityLogEntry::Level::warning,
                                              ActivityLogEntry::Level::success, ActivityLogEntry::Level::info};
    QList<ActivityLogEntry> entries;
    // Local time, as the rows show local time: 15:04 then reads the same in whatever time zone the
    // test runs. The entries share this moment, so their order can come only from the list, where
    // index 0 is taken as the newest.
    const QDateTime at = QDateTime(QDate(2026, 3, 2), QTime(15, 4), Qt::LocalTime);
    // The four levels repeat in turn, so rows 0 to 3 show one each. With 37 entries, ten rows and
    // a count of 37 cannot be confused.
    for (int i = 0; i < 37; ++i)
        entries.append(ActivityLogEntry(QUuid::createUuid(), at, levels[i % 4], QStringLiteral("entry %1").arg(i)));
    // A line written in both languages, recorded in English.
    const DiagnosticLogRecord record{QUuid::createUuid(), at, DiagnosticLogRecord::Level::warning,
                                     QStringLiteral("Purged")};
    // Its level is a warning, just like the entry it replaces, which keeps the colour check for
    // row 1 valid.
    entries[1] = ActivityLogEntry::fromRecord(record, QStringLiteral("已清理"), QStringLiteral("Purged"));
    page.change([&](auto &inputs) { inputs.activityLog = entries; });
    EXPECT_EQ(log.countText(), QStringLiteral("37"));
    ASSERT_EQ(log.rows().size(), 10);
    const QVariantMap first = log.rows()[0].toMap();
    EXPECT_EQ(first[QStringLiteral("message")], QStringLiteral("entry 0"));
    EXPECT_EQ(first[QStringLiteral("time")], QStringLiteral("3:04 PM"));
    EXPECT_EQ(log.rows()[1].toMap()[QStringLiteral("message")], QStringLiteral("Purged"));
    const QColor colors[] = {Theme::shared()->red(), Theme::shared()->orange(), Theme::shared()->green(),
                             Theme::shared()->primary()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(log.rows()[i].toMap()[QStringLiteral("color")].value<QColor>(), colors[i]);
    page.change([](auto &inputs) { inputs.language = AppLanguage::zhHans; });
    EXPECT_EQ(log.rows()[0].toMap()[QStringLiteral("time")], QStringLiteral("15:04"));
    // This entry carries both wordings and follows the language, while the plain entry in the next
    // row keeps its only text. The log was not handed over again in between.
    EXPECT_EQ(log.rows()[1].toMap()[QStringLiteral("message")], QStringLiteral("已清理"));
    EXPECT_EQ(log.rows()[2].toMap()[QStringLiteral("message")], QStringLiteral("entry 2"));
    EXPECT_EQ(log.emptyText(), QStringLiteral("本次运行暂无日志记录。"));

    // Starts from the collapsed state checked at the top; the second call has to bring it back
    // there, and the symbol has to turn with it.
    log.toggle();
    EXPECT_TRUE(log.isExpanded());
    EXPECT_EQ(log.chevronSymbol(), QStringLiteral("chevron.down"));
    log.toggle();
    EXPECT_FALSE(log.isExpanded());
    log.exportLogs();
    EXPECT_EQ(page.sheets, QList<ActiveSheet>{ActiveSheet::diagnosticLogs()});
}

} // namespace
} // namespace halvet
