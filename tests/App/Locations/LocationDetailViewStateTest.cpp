/*
 * Checks what the detail page of a storage location shows and does: its header and banner, its
 * metric cards, and the maintenance card with its prune and removal confirmations. LocationPage
 * feeds a LocationDetailViewState one set of inputs and a set of actions that append to two lists,
 * calls and sheets. A test changes the page's fields, passes them on with setInputs, reads texts
 * and flags back, triggers a control and compares the lists. Changed fields of the location or the
 * plans reach the state at the next setInputs, which copies them. The prune's dry run answers from
 * a worker thread, so tests that need its result run the event loop with QTest::qWaitFor.
 */
#include "Storage/RepositoryBackend.h"
#include "Storage/S3BackendConfig.h"
#include "Views/Locations/LocationDetailCardsState.h"
#include "Views/Locations/LocationDetailViewState.h"
#include "Views/Locations/LocationMaintenanceCardState.h"
#include "Views/Style/StatusTint.h"
#include "Views/Style/Theme.h"

#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngineError.h"

#include <QTest>
#include <atomic>
#include <condition_variable>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace halvet {
namespace {

// A coroutine that finishes without awaiting anything. The removal test depends on this: it looks
// at the card straight after remove(), with no turn of the event loop in between.
AsyncTask<bool> locationAnswer(bool value)
{
    co_return value;
}

// The same for actions that return no value: the call is already recorded when the task is made,
// and the task has nothing left to wait for.
AsyncTask<> done()
{
    co_return;
}

// Ids are recorded without braces here, while backUpPlanNow records planID.toString(), which has
// them. An expected call must use the matching form or the comparison fails.
QString locationIdText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// A location with two plans on a page whose actions record what they are asked.
struct LocationPage
{
    // The location the page shows. Tests that change it must do so before setInputs, because the
    // inputs hold a copy.
    RepositoryProfile nas{QUuid::createUuid(), QStringLiteral("NAS"), RepositoryBackend::local(QStringLiteral("/srv/nas")),
                          QUuid::createUuid()};
    RepositoryProfile other{QUuid::createUuid(), QStringLiteral("Other"),
                            RepositoryBackend::local(QStringLiteral("/srv/other")), QUuid::createUuid()};
    // The destination lists are filled in the constructor, since they need the ids that nas and
    // other get when they are built.
    BackupPlan documents{QUuid::createUuid(), QStringLiteral("Documents"), QUuid(), QList<QUuid>{}};
    BackupPlan photos{QUuid::createUuid(), QStringLiteral("Photos"), QUuid(), QList<QUuid>{}};
    BackupPlan elsewhere{QUuid::createUuid(), QStringLiteral("Elsewhere"), QUuid(), QList<QUuid>{}};
    // Read through the connectionStatus callback when the state asks, not copied into the inputs
    // as the location and plans are.
    LocationConnectionStatus status = LocationConnectionStatus::connected();
    LocationDetailViewState state;
    QStringList calls;
    QList<ActiveSheet> sheets;
    // The answer of prepareRemoveStorageLocation. The action reads it when called, so a test can
    // switch it between two removals without a new setInputs.
    bool removable = true;
    // What the prune's dry run finds (on the card's own worker thread).
    std::function<RetentionPreview(std::stop_token)> dryRun = [](std::stop_token) { return RetentionPreview{}; };

    LocationPage()
    {
        // Seen from nas, the plans cover three relations: documents backs up to it, photos has it
        // paused, and elsewhere does not name it in either list. The linked-plan and removal texts
        // are checked against this split.
        documents.destinationIDs = {nas.id, other.id};
        photos.destinationIDs = {other.id};
        photos.pausedDestinationIDs = {nas.id};
        elsewhere.destinationIDs = {other.id};
        setInputs([](LocationDetailViewState::Inputs &) {});
        LocationDetailViewState::Actions actions;
        // The actions and the status callback capture this, so a page has to stay at the address
        // where it was built: copying or moving it would leave them recording into the old object.
        actions.openSheet = [this](const ActiveSheet &sheet) { sheets.append(sheet); };
        actions.openRestoreBrowser = [this](const QUuid &id) { calls.append(QStringLiteral("restore:") + locationIdText(id)); };
        actions.dismissError = [this] { calls.append(QStringLiteral("dismissError")); };
        // The tab is recorded beside the plan's name, so a test can tell that the editor opened on
        // the right tab and not just for the right plan.
        actions.openEditPlanEditor = [this](const BackupPlan &plan, PlanEditorTab tab) {
            calls.append(QStringLiteral("editPlan:") + plan.name + QLatin1Char(':') + tab.id());
        };
        actions.dismissSoleDestinationAlert = [this] { calls.append(QStringLiteral("soleAlert:off")); };
        actions.toggleAutoBackupOnMount = [this](const RepositoryProfile &location, bool enabled) {
            calls.append(QStringLiteral("mount:") + location.name + (enabled ? QStringLiteral(":on") : QStringLiteral(":off")));
        };
        actions.toggleAutoCheck = [this](const RepositoryProfile &location) { calls.append(QStringLiteral("autoCheck:") + location.name); };
        actions.runIntegrityCheck = [this](QUuid id) {
            calls.append(QStringLiteral("check:") + locationIdText(id));
            return done();
        };
        actions.exportRecoveryKit = [this](const RepositoryProfile &location) { calls.append(QStringLiteral("kit:") + location.name); };
        // The preset goes into the record in its raw form, after the location id, so one string
        // proves both what was pruned and with which policy.
        actions.runManualRetentionPrune = [this](QUuid id, RetentionPreset preset) {
            calls.append(QStringLiteral("prune:") + locationIdText(id) + QLatin1Char(':') + rawValue(preset));
            return done();
        };
        actions.backUpPlanNow = [this](const QUuid &planID) { calls.append(QStringLiteral("backUp:") + planID.toString()); };
        actions.unlockRepository = [this](QUuid id) {
            calls.append(QStringLiteral("unlock:") + locationIdText(id));
            return locationAnswer(true);
        };
        actions.prepareRemoveStorageLocation = [this](const RepositoryProfile &location) {
            calls.append(QStringLiteral("prepareRemove:") + location.name);
            return locationAnswer(removable);
        };
        actions.confirmRemoveStorageLocation = [this](const RepositoryProfile &location) {
            calls.append(QStringLiteral("remove:") + location.name);
            return done();
        };
        // Returns a copy of dryRun. A test may replace the field before choosing a preset, and a
        // run already started keeps the function it was given, even while the page is being
        // destroyed.
        actions.retentionPreviewer = [this](const QUuid &, RetentionPreset) { return dryRun; };
        state.setActions(actions);
    }

    // Starts from fresh inputs each time and applies adjust last, so the callback can override the
    // page's values but nothing carries over from an earlier call. A test that switches the
    // language and then changes something else has to set the language again, or the texts fall
    // back to English.
    void setInputs(const std::function<void(LocationDetailViewState::Inputs &)> &adjust)
    {
        LocationDetailViewState::Inputs inputs;
        inputs.location = nas;
        inputs.repositories = {nas, other};
        inputs.plans = {documents, photos, elsewhere};
        // Ignores its argument: both locations report the same status, so a test sets one field to
        // drive the page.
        inputs.connectionStatus = [this](const RepositoryProfile &) { return status; };
        // A fixed answer keeps the time texts independent of the clock. It is not translated,
        // which is why Chinese expectations further down contain "2 hours ago".
        inputs.formatRelativeDate = [](const QDateTime &) { return QStringLiteral("2 hours ago"); };
        adjust(inputs);
        state.setInputs(inputs);
    }

    LocationDetailCardsState &cards() { return *state.cards(); }
    LocationMaintenanceCardState &card() { return *state.maintenance(); }
};

// Resolves a tint through the shared theme's palette, so that expectations can name a tint and
// hold for whichever palette that theme has.
QColor tint(StatusTint tint)
{
    return statusColor(tint, Theme::shared()->palette());
}

TEST(LocationDetailPageTest, PillAndBannerFollowTheStatus)
{
    // One status with all that the header and banner must derive from it. Empty banner fields mean
    // that no banner is expected, and an empty bannerButton means a banner without an action.
    struct Case
    {
        LocationConnectionStatus status;
        bool hasSnapshot;
        QString pill;
        StatusTint tint;
        // Both opacities are compared for exact equality, so the state has to yield the very same
        // literals: a filled pill has 0.14 and no border, the disconnected one no fill and a
        // border of 0.35.
        qreal fill;
        qreal border;
        QString banner;
        QString bannerTitle;
        QString bannerDetail;
        QString bannerButton;
        bool prominent;
    };
    const QString failed = QStringLiteral("Last integrity check failed");
    // The first two rows differ just in whether the location has a snapshot: a connected location
    // with one reads "Connected", without one "Ready". The two rows built from the failed text
    // expect it back unchanged as the banner's detail.
    const Case cases[] = {
        {LocationConnectionStatus::connected(), true, "Connected", StatusTint::green, 0.14, 0, "", "", "", "", false},
        {LocationConnectionStatus::connected(), false, "Ready", StatusTint::green, 0.14, 0, "", "", "", "", false},
        {LocationConnectionStatus::unmounted(), true, "Disk Not Connected", StatusTint::secondary, 0, 0.35, "unmounted",
         "Storage Location Status: Disk Not Connected", "Connect drive to browse snapshots, verify, or restore.", "", false},
        {LocationConnectionStatus::credentialsIncomplete(), true, "Credentials Needed", StatusTint::orange, 0.14, 0,
         "credentialsIncomplete", "Access Credentials Required",
         "Keyring is missing required credentials (such as Secret Access Key). Add them before running backups or "
         "browsing snapshots.",
         "Complete Credentials…", true},
        {LocationConnectionStatus::connectionError(failed), true, "Connection Error", StatusTint::red, 0.14, 0,
         "connectionError", "Recent Connection or Backup Error", failed, "Edit Connection…", false},
        {LocationConnectionStatus::repositoryLocked(failed), true, "Repository Locked", StatusTint::orange, 0.14, 0,
         "repositoryLocked", "Repository Locked", failed, "Unlock", false},
    };
    // A new page for each row keeps the lists empty at the start, so the counts after the button
    // are 0 or 1 and owe nothing to the row before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pill.toStdString());
        LocationPage page;
        page.status = c.status;
        // Has to come before setInputs, which takes its copy of nas.
        page.nas.lastSnapshotID = c.hasSnapshot ? std::optional(QStringLiteral("abc")) : std::nullopt;
        page.setInputs([&](LocationDetailViewState::Inputs &inputs) { inputs.location = page.nas; });
        LocationDetailViewState &state = page.state;
        EXPECT_EQ(state.statusText(), c.pill);
        EXPECT_EQ(state.statusTint(), tint(c.tint));
        EXPECT_EQ(state.statusFillOpacity(), c.fill);
        EXPECT_EQ(state.statusBorderOpacity(), c.border);
        EXPECT_EQ(state.bannerKind(), c.banner);
        EXPECT_EQ(state.bannerTitle(), c.bannerTitle);
        EXPECT_EQ(state.bannerDetail(), c.bannerDetail);
        EXPECT_EQ(state.bannerButtonText(), c.bannerButton);
        EXPECT_EQ(state.bannerButtonProminent(), c.prominent);
        EXPECT_EQ(state.bannerDetailSelectable(), c.status.isError());

        // Every banner button leads to the edit sheet of this location, but a lock's, which
        // unlocks it: a lock is no fault of the connection.
        const bool locked = c.status.kind() == LocationConnectionStatus::Kind::repositoryLocked;
        // Triggered for rows without a button too: there the call must leave both lists untouched.
        state.triggerBannerButton();
        // The condition groups as (no button, or locked) ? 0 : 1. For the locked row it expects no
        // sheet, and the next check expects one unlock call instead.
        EXPECT_EQ(page.sheets.size(), c.bannerButton.isEmpty() || locked ? 0 : 1);
        EXPECT_EQ(page.calls.filter(QStringLiteral("unlock:")).size(), locked ? 1 : 0);
    }

    LocationPage page;
    page.status = LocationConnectionStatus::credentialsIncomplete();
    page.setInputs([](LocationDetailViewState::Inputs &inputs) { inputs.language = AppLanguage::zhHans; });
    EXPECT_EQ(page.state.statusText(), QStringLiteral("待补填密钥"));
    EXPECT_EQ(page.state.bannerTitle(), QStringLiteral("需要补填访问密钥"));
    EXPECT_EQ(page.state.bannerButtonText(), QStringLiteral("立即补填密钥…"));
    // Changing the field is not enough by itself: the test passes new inputs with another
    // statusRevision along with the new status.
    page.status = LocationConnectionStatus::connected();
    page.setInputs([&](LocationDetailViewState::Inputs &inputs) {
        // Repeated because setInputs began again from default inputs, which are English.
        inputs.language = AppLanguage::zhHans;
        // Without a snapshot id a connected location would show the words for "Ready" instead.
        inputs.location->lastSnapshotID = QStringLiteral("abc");
        inputs.statusRevision = 1;
    });
    EXPECT_EQ(page.state.statusText(), QStringLiteral("连接正常"));
}

// A kept failure tells its cause in both languages, with its one action: the connection's settings
// only for refused credentials, the plan's backup again for a killed or cut-off run, a new check
// for damage, none where neither helps (no Edit Connection, no Unlock).
TEST(LocationDetailPageTest, EachFailureKindHasItsWordsAndItsOneAction)
{
    // This id belongs to none of the page's plans, so a backUp call that carries it must have
    // taken it from the status.
    const QUuid plan = QUuid::createUuid();
    // The message is the raw text of the failure. In Chinese, the credentials, damage and other
    // rows keep that text below a translated line, while the remaining rows replace it with a
    // translation alone, which for permission and a full disk still names the path or the drive.
    const struct Case {
        BackupFailureKind kind;
        QString message;
        const char *pill;
        const char *zhPill;
        const char *title;
        const char *zhDetail;
        const char *button;
        // The beginning of the one call the button must make. "check:" stops before the id, so it
        // matches whichever location is checked; an empty value means that neither a backup nor a
        // check may start.
        QString call;
        int sheets;
    } cases[] = {
        {BackupFailureKind::credentials, QStringLiteral("Incorrect repository Master Key or no matching key slot found."),
         "Credentials Refused", "凭据被拒绝", "Last Backup Failed: Credentials Refused",
         "存储服务器、仓库或密钥环未接受或未提供此位置的凭据，上次备份未完成。\nIncorrect repository Master Key or no "
         "matching key slot found.",
         "Edit Connection…", {}, 1},
        {BackupFailureKind::permission,
         QStringLiteral("The repository at /srv/nas cannot be written by this user (permission denied)."),
         "Permission Denied", "无写入权限", "Last Backup Failed: Permission Denied",
         "当前用户无法写入位于 /srv/nas 的仓库（权限被拒绝）。", "", {}, 0},
        {BackupFailureKind::diskFull, QStringLiteral("The drive 'NAS' is full: nothing more could be saved to it"),
         "Disk Full", "磁盘已满", "Last Backup Failed: Disk Full", "磁盘「NAS」已满：无法再向其保存任何内容", "", {}, 0},
        {BackupFailureKind::signal, QStringLiteral("restic was stopped by signal 9 (killed) before it finished"),
         "Backup Killed", "备份被终止", "Last Backup Failed: Backup Killed",
         "上次备份时 restic 在完成前被外部信号终止，未生成新快照。", "Back Up Now",
         QStringLiteral("backUp:") + plan.toString(), 0},
        {BackupFailureKind::cutOff, DestinationOutcome::cutOffMessage(), "Backup Cut Off", "备份被中断",
         "Last Backup Failed: Backup Cut Off", "上次备份在结束前被中断，最新的文件可能还不在任何快照中。", "Back Up Now",
         QStringLiteral("backUp:") + plan.toString(), 0},
        {BackupFailureKind::sourcesMissing, QStringLiteral("restic exited with status 1: Fatal: all source directories/files do not exist"),
         "Sources Missing", "源路径缺失", "Last Backup Failed: Sources Missing", "计划的所有源路径都不存在，未生成快照。", "",
         {}, 0},
        {BackupFailureKind::damage, QStringLiteral("Fatal: repository contains errors"), "Repository Damaged", "仓库已损坏",
         "Repository Damaged",
         "仓库中的数据已损坏。\nFatal: repository contains errors\n\n请再次校验以确认；之后可用 restic 自带的命令修复仓库："
         "restic repair index · restic repair packs · restic repair snapshots",
         "Check Again", QStringLiteral("check:"), 0},
        {BackupFailureKind::other, QStringLiteral("restic exited with status 1: boom"), "Backup Failed", "备份失败",
         "Last Backup Failed: Backup Failed", "上次备份失败。\nrestic exited with status 1: boom", "", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pill);
        LocationPage page;
        // The status carries the kind, the message and the plan together, so the banner's words
        // and the target of its button come from one value.
        page.status = LocationConnectionStatus::failedBackup(c.kind, c.message, plan);
        page.setInputs([&](LocationDetailViewState::Inputs &inputs) { inputs.location = page.nas; });
        LocationDetailViewState &state = page.state;
        EXPECT_EQ(state.statusText(), QString::fromUtf8(c.pill));
        EXPECT_EQ(state.statusTint(), tint(StatusTint::red));
        EXPECT_EQ(state.bannerKind(), QStringLiteral("backupFailed"));
        EXPECT_EQ(state.bannerTitle(), QString::fromUtf8(c.title));
        // Compares just the beginning, because the English detail may add advice after the raw
        // message. The Chinese detail below is compared whole.
        EXPECT_TRUE(state.bannerDetail().startsWith(c.message));
        EXPECT_EQ(state.bannerButtonText(), QString::fromUtf8(c.button));
        state.triggerBannerButton();
        EXPECT_EQ(page.sheets.size(), c.sheets);
        EXPECT_TRUE(page.calls.filter(QStringLiteral("unlock:")).isEmpty());
        // The expected call is escaped before it goes into the pattern, since a plan id is
        // recorded with braces and those have a meaning of their own in a regular expression. The
        // leading ^ keeps a match from starting in the middle of another call.
        if (c.call.isEmpty())
            EXPECT_TRUE(page.calls.filter(QRegularExpression(QStringLiteral("^(backUp|check):"))).isEmpty()) << page.calls.join(' ').toStdString();
        else
            EXPECT_EQ(page.calls.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(c.call))).size(), 1)
                << page.calls.join(' ').toStdString();

        // The same state switches language after its button was used. The failure is unchanged, so
        // the pill and detail must be worded anew from the same kind and message.
        page.setInputs([&](LocationDetailViewState::Inputs &inputs) {
            inputs.language = AppLanguage::zhHans;
            inputs.statusRevision = 1;
        });
        EXPECT_EQ(state.statusText(), QString::fromUtf8(c.zhPill));
        EXPECT_EQ(state.bannerDetail(), QString::fromUtf8(c.zhDetail));
    }
}

// While this location's own prune waits for another program's lock, the wait is told once, in
// the prune's card with the lock's holder: a lock an earlier run met is not told again in the
// header and its banner. Another location's prune leaves the lock where it is.
TEST(LocationDetailPageTest, APruneWaitingForALockTellsTheWaitOnce)
{
    // The text names the same holder as the ResticLockHolder below. The header shows the lock
    // through the status, the prune's card through the notice, so both would tell it if nothing
    // held one back.
    const QString lock = QStringLiteral("unable to create lock in backend: repository is already locked exclusively by "
                                        "PID 4242 on laptop by alice");
    // The two passes differ just in which location is being pruned; the status says locked in
    // both.
    for (const bool here : {true, false}) {
        SCOPED_TRACE(here ? "this location's prune" : "another location's prune");
        LocationPage page;
        page.status = LocationConnectionStatus::repositoryLocked(lock);
        page.setInputs([&](LocationDetailViewState::Inputs &inputs) {
            // The flag says that a prune runs, the id says where, and the notice says that it
            // waits. Only the id decides whether this page tells the wait.
            inputs.isApplyingRetentionPrune = true;
            inputs.pruningRepositoryID = here ? page.nas.id : page.other.id;
            inputs.pruneLockWait = ResticLockNotice{ResticLockNotice::Kind::waiting, lock,
                                                    ResticLockHolder{QStringLiteral("4242"), QStringLiteral("laptop"),
                                                                     QStringLiteral("alice")}};
        });
        // With the lock left out of the header, the pill falls back to the words of a connected
        // location. nas has no snapshot here, so that is "Ready" and not "Connected".
        EXPECT_EQ(page.state.statusText(), here ? QStringLiteral("Ready") : QStringLiteral("Repository Locked"));
        EXPECT_EQ(page.state.bannerTitle(), here ? QString() : QStringLiteral("Repository Locked"));
        // Built from the holder's fields: process 4242, host laptop and user alice go into the
        // sentence, not the raw lock text. For another location's prune the card stays silent,
        // since the header still tells of the lock.
        EXPECT_EQ(page.card().pruneWaitText(),
                  here ? QStringLiteral("The repository is locked by another program (process 4242 on laptop, user "
                                        "alice); waiting for it to finish…")
                       : QString());
    }
}

// Follows the header's controls to their actions, then repeats some of them on a page whose
// location has gone.
TEST(LocationDetailPageTest, HeaderErrorRowAndTheirActions)
{
    LocationPage page;
    LocationDetailViewState &state = page.state;
    EXPECT_EQ(state.name(), QStringLiteral("NAS"));
    EXPECT_EQ(state.address(), QStringLiteral("/srv/nas"));
    EXPECT_EQ(state.presetRaw(), QStringLiteral("local"));
    // With no active error the row must be hidden, so its later appearance is due to the message
    // alone.
    EXPECT_FALSE(state.showsErrorMessage());

    page.setInputs([](LocationDetailViewState::Inputs &inputs) { inputs.activeErrorMessage = QStringLiteral("boom"); });
    EXPECT_TRUE(state.showsErrorMessage());
    EXPECT_EQ(state.errorMessage(), QStringLiteral("boom"));
    state.dismissError();
    // Opens a sheet, so it leaves its trace in sheets and not in calls. That is why the expected
    // calls go straight from dismissError to the restore entries.
    state.editConnection();
    state.browseAndRestore();
    // The card's button and the header's lead to the same restore browser, hence the same entry
    // twice.
    page.cards().browseSnapshots();
    // An assertion that ends the test, because first() on an empty list is not allowed.
    ASSERT_EQ(page.sheets.size(), 1);
    EXPECT_EQ(page.sheets.first(), ActiveSheet::editLocation(page.nas.id));
    EXPECT_EQ(page.calls, (QStringList{QStringLiteral("dismissError"), QStringLiteral("restore:") + locationIdText(page.nas.id),
                                       QStringLiteral("restore:") + locationIdText(page.nas.id)}));

    // A location that is gone leaves a page that does nothing.
    page.calls.clear();
    page.sheets.clear();
    // Clears just the location; the plans and repositories still mention nas. The page has to go
    // by the missing location and not find it again through those lists.
    page.setInputs([](LocationDetailViewState::Inputs &inputs) { inputs.location.reset(); });
    EXPECT_FALSE(state.hasLocation());
    EXPECT_EQ(state.bannerKind(), QString());
    state.editConnection();
    state.browseAndRestore();
    page.cards().checkNow();
    // Not even the question whether the location may be removed is asked, or prepareRemove would
    // show up in calls.
    page.card().remove();
    EXPECT_TRUE(page.calls.isEmpty());
    EXPECT_TRUE(page.sheets.isEmpty());
}

// A plan is linked when it names the location as a destination or as a paused one. The result
// keeps the order of the plans in the inputs.
TEST(LocationDetailPageTest, LinkedPlansCountEachPlanOnceAndMarkPausedOnes)
{
    LocationPage page;
    // Documents backs up to it, Photos has it paused, Elsewhere does not use it.
    QList<QString> names;
    for (const BackupPlan &plan : page.state.linkedPlans())
        names.append(plan.name);
    EXPECT_EQ(names, (QList<QString>{QStringLiteral("Documents"), QStringLiteral("Photos")}));
    EXPECT_EQ(page.cards().linkedPlansLine(), QStringLiteral("Documents · Photos (Sync Paused)"));

    // In both lists: once, and shown as paused.
    page.documents.pausedDestinationIDs = {page.nas.id};
    // The changed plan reaches the state through this call, which copies it. Counting both lists
    // separately would give three entries; two are expected.
    page.setInputs([&](LocationDetailViewState::Inputs &inputs) { inputs.plans = {page.documents, page.photos}; });
    EXPECT_EQ(page.state.linkedPlans().size(), 2);
    page.setInputs([&](LocationDetailViewState::Inputs &inputs) {
        inputs.plans = {page.documents, page.photos};
        inputs.language = AppLanguage::zhHans;
    });
    EXPECT_EQ(page.cards().linkedPlansLine(), QStringLiteral("Documents (已暂停同步) · Photos (已暂停同步)"));

    // elsewhere names just the other location, so the line must say that nothing is linked,
    // although a plan exists.
    page.setInputs([&](LocationDetailViewState::Inputs &inputs) { inputs.plans = {page.elsewhere}; });
    EXPECT_EQ(page.cards().linkedPlansLine(), QStringLiteral("Unlinked; always ready for snapshot browse & restore"));
}

TEST(LocationDetailCardsTest, MetricTexts)
{
    LocationPage page;
    LocationDetailCardsState &cards = page.cards();
    // Never backed up nor checked, no fingerprint.
    EXPECT_EQ(cards.snapshotText(), QStringLiteral("—"));
    EXPECT_EQ(cards.lastBackupText(), QStringLiteral("No snapshots yet"));
    // A location that was never checked counts as ready and is green, not as failed or unknown.
    EXPECT_EQ(cards.checkStatusSummary(), QStringLiteral("✓ Ready to verify"));
    EXPECT_EQ(cards.checkStatusColor(), tint(StatusTint::green));
    EXPECT_EQ(cards.keyFingerprintText(), QStringLiteral("AES-256 · keyring"));
    EXPECT_EQ(cards.autoCheckText(), QStringLiteral("Auto Check"));

    struct Case
    {
        std::optional<QString> snapshot;
        QString shown;
    };
    // The id is cut to its first eight characters. Seven and eight characters are the two sides of
    // that limit and stay whole, while "0123456789abcdef" becomes "01234567".
    for (const Case &c : {Case{QStringLiteral("1234567"), QStringLiteral("1234567")},
                          Case{QStringLiteral("12345678"), QStringLiteral("12345678")},
                          Case{QStringLiteral("0123456789abcdef"), QStringLiteral("01234567")}}) {
        page.setInputs([&](LocationDetailViewState::Inputs &inputs) { inputs.location->lastSnapshotID = c.snapshot; });
        EXPECT_EQ(cards.snapshotText(), c.shown);
    }

    // Sets all the fields that were empty above in one go, with a failed check, so that the
    // summary has to show the failure beside its time.
    page.setInputs([](LocationDetailViewState::Inputs &inputs) {
        inputs.location->lastBackupAt = QDateTime::currentDateTimeUtc();
        inputs.location->lastCheckAt = QDateTime::currentDateTimeUtc();
        inputs.location->lastCheckHealthy = false;
        inputs.location->keyFingerprint = QStringLiteral("9f86d081884c7d65");
        inputs.location->autoCheckEnabled = true;
    });
    EXPECT_EQ(cards.lastBackupText(), QStringLiteral("Last backup: 2 hours ago"));
    EXPECT_EQ(cards.checkStatusSummary(), QStringLiteral("✕ Check Failed · 2 hours ago"));
    EXPECT_EQ(cards.checkStatusColor(), tint(StatusTint::red));
    EXPECT_EQ(cards.keyFingerprintText(), QStringLiteral("AES-256 · 9f86d081884c7d65"));
    EXPECT_EQ(cards.autoCheckText(), QStringLiteral("✓ Auto Check On"));

    // lastCheckHealthy is not set here and the false from the call before is gone with the old
    // inputs, so the same check time now reads as passed.
    page.setInputs([](LocationDetailViewState::Inputs &inputs) {
        inputs.language = AppLanguage::zhHans;
        inputs.location->lastBackupAt = QDateTime::currentDateTimeUtc();
        inputs.location->lastCheckAt = QDateTime::currentDateTimeUtc();
    });
    EXPECT_EQ(cards.lastBackupText(), QStringLiteral("最近备份：2 hours ago"));
    EXPECT_EQ(cards.checkStatusSummary(), QStringLiteral("✓ 校验通过 · 2 hours ago"));
}

// The row depends on the path of the backend. /media and /run/media are the usual places where
// Linux desktops mount removable drives, and a match is expected both for the mount point itself
// and for a folder below it.
TEST(LocationDetailCardsTest, TheDriveRowIsOnlyForRemovableDrives)
{
    struct Case
    {
        RepositoryBackend backend;
        bool shown;
    };
    const Case cases[] = {
        {RepositoryBackend::local(QStringLiteral("/media/ann/Drive/restic")), true},
        {RepositoryBackend::local(QStringLiteral("/run/media/ann/Drive")), true},
        {RepositoryBackend::local(QStringLiteral("/srv/backup")), false},
        {RepositoryBackend::s3(S3BackendConfig::awsS3(QStringLiteral("eu-west-1"), QStringLiteral("bucket"))), false},
    };
    for (const Case &c : cases) {
        LocationPage page;
        // Changes the copy in the inputs and leaves page.nas as it was.
        page.setInputs([&](LocationDetailViewState::Inputs &inputs) { inputs.location->backend = c.backend; });
        EXPECT_EQ(page.cards().showsAutoMountRow(), c.shown) << c.backend.resticURI().toStdString();
    }

    LocationPage page;
    // These three calls pass straight to their actions with the page's location. The switch hands
    // on the wanted value, whereas the automatic check is merely toggled, so its action receives
    // no on or off.
    page.cards().setAutoBackupOnMount(true);
    page.cards().toggleAutoCheck();
    page.cards().exportRecoveryKit();
    EXPECT_EQ(page.calls, (QStringList{QStringLiteral("mount:NAS:on"), QStringLiteral("autoCheck:NAS"),
                                       QStringLiteral("kit:NAS")}));
}

// What the view model would refuse, and so what the page offers.
TEST(LocationDetailCardsTest, CheckPruneAndUnlockAreOfferedOnlyWhenTheyCanRun)
{
    // What else is running, and whether it runs on this location or on the other one. The
    // distinction matters for backups, but not for checks and prunes, which block everywhere.
    enum Busy { idle, checkingThis, checkingOther, pruningThis, pruningOther, backingUpThis, backingUpOther };
    struct Case
    {
        LocationConnectionStatus status;
        Busy busy;
        bool check;
        bool prune;
        // Depends on the status alone: it is offered for a connected location and one with a
        // connection error, even while something runs, but not for an unmounted one or one lacking
        // credentials.
        bool unlock;
        QString pruneLabel;
        // Why a greyed check or prune waits, said once: in the prune's card while a prune runs,
        // else in the check's.
        QString checkReason = {};
        QString pruneReason = {};
    };
    const QString backupHere = QStringLiteral("A backup is writing to this location; you can check or prune it when it ends.");
    const QString checkRuns = QStringLiteral("An integrity check is running; you can start a check or a prune when it ends.");
    const QString pruneRuns = QStringLiteral("A retention prune is running; you can start a check or another prune when it ends.");
    const QString prune = QStringLiteral("Prune Snapshots…");
    const QString pruning = QStringLiteral("Pruning…");
    const LocationConnectionStatus connected = LocationConnectionStatus::connected();
    const LocationConnectionStatus error = LocationConnectionStatus::connectionError(QStringLiteral("x"));
    // A running check or prune holds back both actions even if it works on the other location,
    // while a backup does so just on this one. The label says "Pruning…" for this location's own
    // prune. In the last row the location is unmounted, and no reason is given although a prune
    // runs: the reasons belong to locations that could otherwise be used.
    const Case cases[] = {
        {connected, idle, true, true, true, prune},
        {error, idle, true, true, true, prune},
        {LocationConnectionStatus::unmounted(), idle, false, false, false, prune},
        {LocationConnectionStatus::credentialsIncomplete(), idle, false, false, false, prune},
        {connected, checkingThis, false, false, true, prune, checkRuns, {}},
        {connected, checkingOther, false, false, true, prune, checkRuns, {}},
        {connected, pruningThis, false, false, true, pruning, {}, pruneRuns},
        {connected, pruningOther, false, false, true, prune, {}, pruneRuns},
        {connected, backingUpThis, false, false, true, prune, backupHere, {}},
        {error, backingUpThis, false, false, true, prune, backupHere, {}},
        {connected, backingUpOther, true, true, true, prune},
        {LocationConnectionStatus::unmounted(), pruningThis, false, false, false, pruning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.busy)) + " " + c.status.name().toStdString());
        LocationPage page;
        page.status = c.status;
        page.setInputs([&](LocationDetailViewState::Inputs &inputs) {
            // When idle this picks the other location, but it is not used, because an id is set
            // below just together with its flag.
            const QUuid target = c.busy == checkingThis || c.busy == pruningThis || c.busy == backingUpThis ? page.nas.id
                                                                                                            : page.other.id;
            inputs.isCheckingIntegrity = c.busy == checkingThis || c.busy == checkingOther;
            inputs.isApplyingRetentionPrune = c.busy == pruningThis || c.busy == pruningOther;
            inputs.isBackingUp = c.busy == backingUpThis || c.busy == backingUpOther;
            if (inputs.isCheckingIntegrity)
                inputs.checkingRepositoryID = target;
            if (inputs.isApplyingRetentionPrune)
                inputs.pruningRepositoryID = target;
            if (inputs.isBackingUp)
                inputs.activeBackupRepositoryID = target;
        });
        // First what is offered, then further down what happens when the controls are used all the
        // same. Both must follow the same columns.
        EXPECT_EQ(page.cards().canCheckNow(), c.check);
        EXPECT_EQ(page.card().canPrune(), c.prune);
        EXPECT_EQ(page.card().canUnlock(), c.unlock);
        EXPECT_EQ(page.card().pruneMenuText(), c.pruneLabel);
        EXPECT_EQ(page.cards().isCheckingThisLocation(), c.busy == checkingThis);
        EXPECT_EQ(page.cards().checkNowBlockedReason(), c.checkReason);
        EXPECT_EQ(page.card().pruneBlockedReason(), c.pruneReason);

        // A control that is off does nothing when it is reached anyway.
        page.cards().checkNow();
        page.card().choosePrunePreset(0);
        page.card().unlock();
        EXPECT_EQ(page.calls.filter(QStringLiteral("check:")).size(), c.check ? 1 : 0);
        // Can be read at once: the dry run answers from a worker thread and no events are
        // processed in between, so an accepted choice still shows as being worked out. A refused
        // one does not start at all.
        EXPECT_EQ(page.card().isWorkingOutPrune(), c.prune);
        EXPECT_EQ(page.calls.filter(QStringLiteral("unlock:")).size(), c.unlock ? 1 : 0);
    }
}

// Follows one prune from choice to action. Nothing is pruned on the choice itself: the dry run
// must answer, the confirmation must show, and confirmPrune must be called.
TEST(LocationMaintenanceCardTest, ThePruneWaitsForItsDryRunAndItsConfirmation)
{
    LocationPage page;
    LocationMaintenanceCardState &card = page.card();
    // The order matters, as choosePrunePreset takes an index into this list: 0 is the shortest
    // policy, 1 the standard one, 2 the longest.
    EXPECT_EQ(card.pruneOptions(), (QStringList{QStringLiteral("Keep 3d · 2w · 1m"), QStringLiteral("Keep 7d · 4w · 6m"),
                                                QStringLiteral("Keep 14d · 8w · 12m · 3y")}));
    EXPECT_FALSE(card.showsPruneConfirmation());
    // Processes events while it waits, which lets the worker's answer reach the card. It gives up
    // after five seconds and returns false.
    const auto confirmationShows = [&] { return QTest::qWaitFor([&] { return card.showsPruneConfirmation(); }, 5000); };

    // The confirmation shows once the dry run has answered.
    card.choosePrunePreset(1);
    EXPECT_TRUE(card.isWorkingOutPrune());
    EXPECT_FALSE(card.showsPruneConfirmation());
    // Ends the test on a timeout, since the checks that follow read the confirmation's contents.
    ASSERT_TRUE(confirmationShows());
    EXPECT_FALSE(card.isWorkingOutPrune());
    EXPECT_TRUE(card.pruneWorkingOutText().isEmpty());
    EXPECT_EQ(card.pendingPrunePreset(), RetentionPreset::standard7d4w6m);
    EXPECT_EQ(card.pruneConfirmationTitle(), QStringLiteral("Confirm Retention Prune?"));
    // The page's default dry run returns an empty preview, so the message says that nothing is
    // removed, yet it still names the location and the policy.
    EXPECT_EQ(card.pruneConfirmationMessage(),
              QStringLiteral("This runs restic forget --prune on 'NAS' with policy: Keep 7d · 4w · 6m.\n\nNothing is "
                             "removed: the policy keeps every snapshot there. A plan's own retention thins only the snapshots it made."));
    // Cancelled or dismissed: nothing pending, nothing run; the same choice asks again.
    card.closePruneConfirmation();
    EXPECT_FALSE(card.showsPruneConfirmation());
    card.choosePrunePreset(1);
    ASSERT_TRUE(confirmationShows());

    // The alert closes before it reports its action: the presented preset still runs, once.
    card.closePruneConfirmation();
    // Closing hides the confirmation but must not forget the preset it presented, or this call
    // would have nothing to run.
    card.confirmPrune();
    EXPECT_FALSE(card.showsPruneConfirmation());
    EXPECT_EQ(page.calls, QStringList{QStringLiteral("prune:") + locationIdText(page.nas.id) + QLatin1Char(':')
                                      + rawValue(RetentionPreset::standard7d4w6m)});
    // The first confirmation used up the preset, so a repeated one adds no second prune.
    card.confirmPrune();
    EXPECT_EQ(page.calls.size(), 1);

    // There are three options, so 7 lies past the end of the list. Such an index is ignored: no
    // dry run starts and no confirmation shows.
    card.choosePrunePreset(7);
    EXPECT_FALSE(card.isWorkingOutPrune());
    EXPECT_FALSE(card.showsPruneConfirmation());

    page.setInputs([](LocationDetailViewState::Inputs &inputs) { inputs.language = AppLanguage::zhHans; });
    card.choosePrunePreset(2);
    // Read before the wait, as the text is there just while the dry run is under way.
    EXPECT_EQ(card.pruneWorkingOutText(), QStringLiteral("正在计算此次清理会删除哪些快照…"));
    ASSERT_TRUE(confirmationShows());
    EXPECT_EQ(card.pruneConfirmationMessage(),
              QStringLiteral("将对「NAS」执行 保留 14 天 · 8 周 · 12 个月 · 3 年 并运行 restic forget --prune 回收未引用数据块。\n\n"
                             "不会删除任何快照：此策略保留那里的全部快照。计划自己的保留策略只轮转它生成的快照。"));
    EXPECT_EQ(card.pruneConfirmText(), QStringLiteral("立即清理并回收空间"));

    EXPECT_TRUE(card.retentionSummary().isEmpty());
    // The summary comes from the inputs and not from the card's own steps: the prune confirmed
    // above left it empty until this line.
    page.setInputs([](LocationDetailViewState::Inputs &inputs) { inputs.lastRetentionSummary = QStringLiteral("kept 3"); });
    EXPECT_EQ(card.retentionSummary(), QStringLiteral("kept 3"));
}

// A dry run that has not answered: Cancel stops it, and another preset chosen stops it and works
// out the new one; neither answer of the stopped runs shows a confirmation. The card's closing
// stops the run too.
TEST(LocationMaintenanceCardTest, AStoppedDryRunShowsNothing)
{
    // Counts the runs that saw their stop. It is atomic because worker threads raise it while this
    // thread reads it, and it is declared before the page so that it outlives the page.
    std::atomic<int> stopped = 0;
    // On the heap so that the test can destroy the page in the middle, while a dry run is still
    // waiting.
    auto page = std::make_unique<LocationPage>();
    page->dryRun = [&](std::stop_token stopToken) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate is false every time, so nothing but a stop request ends the wait. A stop
        // that comes before the wait begins is not missed either, since this form of wait looks at
        // the token first.
        wake.wait(lock, stopToken, [] { return false; });
        if (stopToken.stop_requested()) {
            ++stopped;
            // Ends a stopped run with an error, not a result. The card must not take that for a
            // failed dry run and show it in a confirmation.
            throw ResticEngineError::cancelled();
        }
        return RetentionPreview{};
    };
    LocationMaintenanceCardState &card = page->card();
    card.choosePrunePreset(0);
    EXPECT_EQ(card.pruneWorkingOutText(), QStringLiteral("Working out which snapshots this prune removes…"));
    card.cancelWorkingOutPrune();
    EXPECT_FALSE(card.isWorkingOutPrune());
    // The card lets go at once, but the worker counts on its own thread, so the test waits for the
    // count before it starts the next run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped == 1; }, 5000));

    card.choosePrunePreset(0);
    // Chosen while the run for preset 0 still waits. The count of 2 is that older run being
    // stopped; the new one is blocked in the same way, so the card must still be working.
    card.choosePrunePreset(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped == 2; }, 5000));
    EXPECT_TRUE(card.isWorkingOutPrune());
    // Destroys the card along with the page, so the reference named card must not be used after
    // this. The third count shows that the last run was told to stop.
    page.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped == 3; }, 5000));
}

// What the confirmation says the prune reaches, from what the dry run found: how many of how many
// go, of how many computers and plans (a plan of another computer counts, snapshots no plan made
// are named apart), and the plans of this workspace that keep all and lose some; or why it could
// not be told.
TEST(LocationMaintenanceCardTest, TheConfirmationSaysWhatThePruneReaches)
{
    // The id of a plan the page does not list, as a plan on another computer would be. It counts
    // among the plans, but no name is known for it.
    const QUuid foreignPlan = QUuid::createUuid();
    // Makes snapshots that differ in their id and share host and plan. Without a plan they get no
    // tags, which is how the message comes to count them as made outside any plan.
    const auto snapshots = [](int count, const QString &host, const std::optional<QUuid> &plan) {
        QList<ResticSnapshot> made;
        for (int index = 0; index < count; ++index) {
            ResticSnapshot snapshot;
            snapshot.id = QUuid::createUuid().toString(QUuid::Id128);
            snapshot.hostname = host;
            if (plan)
                snapshot.tags = QStringList{QStringLiteral("halvet"), PlanSnapshotTag::of(*plan)};
            made.append(snapshot);
        }
        return made;
    };
    // Common to the rows because each chooses preset 0. What differs is the sentence about what
    // the dry run found.
    const QString prefix = QStringLiteral("This runs restic forget --prune on 'NAS' with policy: Keep 3d · 2w · 1m.\n\n");
    struct Case
    {
        const char *name;
        // Takes the page as an argument because plan ids are new for each page, and the snapshots
        // must carry the ids of the page under test.
        std::function<RetentionPreview(const LocationPage &)> found;
        QString english;
        // The loss of the plans set to keep all, on a line of its own.
        QString warning = {};
    };
    const QString laptop = QStringLiteral("laptop");
    const QString desktop = QStringLiteral("desktop");
    // In a preview the first list is what stays and the second is what goes. The first row keeps 3
    // and removes 2, hence "2 of the 5". The last row throws instead, and the error's own text
    // must appear in the message, still behind the common prefix.
    const Case cases[] = {
        {"only snapshots no plan made",
         [&](const LocationPage &) { return RetentionPreview{snapshots(3, laptop, std::nullopt), snapshots(2, laptop, std::nullopt)}; },
         QStringLiteral("It removes 2 of the 5 snapshots there, made outside any plan on 1 computer. A plan's own retention thins only the "
                        "snapshots it made; only a manual prune like this one reaches the 5 snapshots here made outside "
                        "any plan.")},
        {"one plan",
         [&](const LocationPage &page) { return RetentionPreview{snapshots(1, laptop, page.documents.id), snapshots(1, laptop, page.documents.id)}; },
         QStringLiteral("It removes 1 of the 2 snapshots there, made by 1 plan on 1 computer; each plan's snapshots are "
                        "thinned by this policy, not by the plan's own. A plan's own retention thins only the snapshots it made.")},
        {"plans of two computers, a keep-all plan among them",
         [&](const LocationPage &page) {
             // Two stay and 3 + 2 + 1 + 1 = 7 go, which makes 7 of 9. The plans are documents,
             // photos and the foreign one, the hosts laptop and desktop, and one snapshot has no
             // plan. The warning names photos with its 2 lost snapshots, as it is set to keep all;
             // documents also loses some but has a thinning policy of its own.
             return RetentionPreview{snapshots(2, laptop, page.documents.id),
                                     snapshots(3, laptop, page.documents.id) + snapshots(2, laptop, page.photos.id)
                                         + snapshots(1, desktop, foreignPlan) + snapshots(1, desktop, std::nullopt)};
         },
         QStringLiteral("It removes 7 of the 9 snapshots there, made by 3 plans on 2 computers (and 1 made outside any "
                        "plan); each plan's snapshots are thinned by this policy, not by the plan's own. A plan's own retention thins "
                        "only the snapshots it made; only a manual prune like this one reaches the 1 snapshot here made "
                        "outside any plan."),
         QStringLiteral("Plans set to keep all snapshots lose some: 'Photos' (2).")},
        {"the dry run failed",
         [&](const LocationPage &) -> RetentionPreview { throw std::runtime_error("Fatal: unable to open config file"); },
         QStringLiteral("What it removes could not be worked out: Fatal: unable to open config file")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocationPage page;
        page.documents.retentionPreset = RetentionPreset::compact3d2w1m;
        page.photos.retentionPreset = RetentionPreset::keepAll;
        // Adjusts nothing, but is needed to bring the presets just set into the state's copies of
        // the plans.
        page.setInputs([](LocationDetailViewState::Inputs &) {});
        // Runs on the card's worker thread and reads the page by reference. The wait below keeps
        // the page alive until the answer is in.
        page.dryRun = [&page, found = c.found](std::stop_token) { return found(page); };
        page.card().choosePrunePreset(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.card().showsPruneConfirmation(); }, 5000));
        // Compared as standard strings so that a mismatch is printed as readable text.
        EXPECT_EQ(page.card().pruneConfirmationMessage().toStdString(), (prefix + c.english).toStdString());
        EXPECT_EQ(page.card().pruneConfirmationWarning(), c.warning);
    }

    LocationPage page;
    page.documents.retentionPreset = RetentionPreset::compact3d2w1m;
    page.photos.retentionPreset = RetentionPreset::keepAll;
    page.setInputs([](LocationDetailViewState::Inputs &inputs) { inputs.language = AppLanguage::zhHans; });
    // Takes the row by its position: this must stay the one with plans of two computers, or the
    // Chinese figures below no longer fit.
    page.dryRun = [&](std::stop_token) { return cases[2].found(page); };
    page.card().choosePrunePreset(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.card().showsPruneConfirmation(); }, 5000));
    EXPECT_EQ(page.card().pruneConfirmationMessage(),
              QStringLiteral("将对「NAS」执行 保留 3 天 · 2 周 · 1 个月 并运行 restic forget --prune 回收未引用数据块。\n\n"
                             "将删除那里 9 份快照中的 7 份，由 2 台电脑上的 3 个计划生成（另有 1 份不属于任何计划）；"
                             "各计划的快照都按此策略清理，而不按计划自己的策略。计划自己的保留策略只轮转它生成的快照；此位置有 1 份快照不属于"
                             "任何计划，只有像这样的手动清理才会清理它们。"));
    EXPECT_EQ(page.card().pruneConfirmationWarning(), QStringLiteral("设为保留全部快照的计划也会失去快照：「Photos」（2 份）。"));
}

// remove() asks first and shows the confirmation just when the answer is yes; confirmRemove() then
// does the removal and closes the confirmation itself.
TEST(LocationMaintenanceCardTest, RemovalAsksTheViewModelFirstAndNamesTheLinkedPlans)
{
    LocationPage page;
    LocationMaintenanceCardState &card = page.card();
    // With a refusal the request is still recorded, but the card must show nothing.
    page.removable = false;
    card.remove();
    EXPECT_FALSE(card.showsRemoveConfirmation());
    page.removable = true;
    card.remove();
    EXPECT_TRUE(card.showsRemoveConfirmation());
    EXPECT_EQ(card.removeConfirmationTitle(), QStringLiteral("Remove 'NAS' from This Computer?"));
    card.closeRemoveConfirmation();
    EXPECT_FALSE(card.showsRemoveConfirmation());
    card.remove();
    card.confirmRemove();
    EXPECT_FALSE(card.showsRemoveConfirmation());
    // Three requests, of which the first was refused, the second closed and the third confirmed.
    // So there is one removal, and it comes last.
    EXPECT_EQ(page.calls, (QStringList{QStringLiteral("prepareRemove:NAS"), QStringLiteral("prepareRemove:NAS"),
                                       QStringLiteral("prepareRemove:NAS"), QStringLiteral("remove:NAS")}));

    // The message depends on two facts. Without linked plans it is the short one, whether or not
    // this is the only location. With linked plans it says that they are unlinked, or that they go
    // too when no other location is left.
    struct Case
    {
        bool onlyLocation;
        bool linked;
        AppLanguage language;
        QString message;
    };
    const Case cases[] = {
        {true, true, AppLanguage::en,
         "This removes the local configuration and keyring credentials on this computer. Because it is your only "
         "storage location, the linked plans (Documents, Photos) will also be removed. Remote or disk encrypted backup "
         "data is NOT deleted."},
        {true, true, AppLanguage::zhHans,
         "此操作将从本机移除该存储位置的配置及密钥环密钥；由于它是本机唯一的存储位置，关联计划（Documents、Photos）也会一并移除。"
         "远端或磁盘上的加密备份数据不会被删除，后续可凭主密钥重新导入。"},
        {true, false, AppLanguage::en,
         "This only removes the local configuration and keyring credentials on this computer. Remote or disk "
         "encrypted backup data is NOT deleted."},
        {false, false, AppLanguage::zhHans,
         "此操作仅从本机移除该存储位置的配置及密钥环密钥，不会删除远端或磁盘上的加密备份数据，后续可随时凭主密钥重新导入。"},
        {false, true, AppLanguage::en,
         "This removes the local configuration and keyring credentials on this computer and unlinks it from backup "
         "plans: Documents, Photos. Remote or disk encrypted backup data is NOT deleted."},
    };
    for (const Case &c : cases) {
        page.setInputs([&](LocationDetailViewState::Inputs &inputs) {
            inputs.language = c.language;
            // Leaves nas as the one repository. Otherwise both stay, and the linked plans still
            // have another location.
            if (c.onlyLocation)
                inputs.repositories = {page.nas};
            // Leaves a plan that does not use this location. In the linked rows all three plans
            // are passed, and the message must name Documents and Photos but not Elsewhere; a
            // paused plan counts as linked.
            if (!c.linked)
                inputs.plans = {page.elsewhere};
        });
        EXPECT_EQ(card.removeConfirmationMessage(), c.message);
    }
}

// The inputs say whether this alert shows, which plans it lists and which location it names. The
// state makes the words and the one action from them.
TEST(LocationDetailPageTest, SoleDestinationAlert)
{
    LocationPage page;
    LocationDetailViewState &state = page.state;
    page.setInputs([&](LocationDetailViewState::Inputs &inputs) {
        inputs.isShowingSoleDestinationAlert = true;
        inputs.soleDestinationAlertPlans = {page.documents, page.photos};
        inputs.soleDestinationBlockedRepoName = QStringLiteral("NAS");
    });
    EXPECT_TRUE(state.showsSoleDestinationAlert());
    EXPECT_EQ(state.soleDestinationTitle(), QStringLiteral("Cannot Remove 'NAS' Yet"));
    EXPECT_EQ(state.soleDestinationMessage(), QStringLiteral("These backup plans rely on this as their sole destination: "
                                                             "Documents, Photos. Switch or add another destination first."));
    EXPECT_EQ(state.switchPlanTargetText(), QStringLiteral("Switch Plan Target…"));
    // The alert is dismissed before the editor opens. With two plans listed, the editor opens for
    // the first, Documents, on its destinations tab.
    state.switchPlanTarget();
    EXPECT_EQ(page.calls, (QStringList{QStringLiteral("soleAlert:off"), QStringLiteral("editPlan:Documents:destinations")}));

    // The alert's fields are given again, since new inputs start without them.
    page.setInputs([&](LocationDetailViewState::Inputs &inputs) {
        inputs.language = AppLanguage::zhHans;
        inputs.isShowingSoleDestinationAlert = true;
        inputs.soleDestinationAlertPlans = {page.documents, page.photos};
        inputs.soleDestinationBlockedRepoName = QStringLiteral("NAS");
    });
    EXPECT_EQ(state.soleDestinationTitle(), QStringLiteral("无法直接移除「NAS」"));
    EXPECT_EQ(state.soleDestinationMessage(),
              QStringLiteral("以下备份计划目前仅绑定了这 1 个目标位置：Documents、Photos。请先为该计划切换或添加另一个目标位置，再移除此记录。"));

    // Without plans the alert has only Cancel.
    page.calls.clear();
    page.setInputs([](LocationDetailViewState::Inputs &inputs) { inputs.isShowingSoleDestinationAlert = true; });
    EXPECT_TRUE(state.switchPlanTargetText().isEmpty());
    // With no plan to edit, the call still dismisses the alert and must not reach for a first plan
    // in the empty list.
    state.switchPlanTarget();
    EXPECT_EQ(page.calls, QStringList{QStringLiteral("soleAlert:off")});
}

} // namespace
} // namespace halvet
