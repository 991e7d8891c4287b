// The plan screens over the real view model, coordinator and restic: a plan made in the editor
// backs up to a local repository and to a drive that is not plugged in, and its page follows
// the run.
#include "Support/Views/ResticScreensTest.h"

#include "Views/Plans/PlanDetailBannersState.h"
#include "Views/Plans/PlanDetailProgressCardState.h"

#include "Support/EngineTimeBound.h"
#include "Support/HeldResticLock.h"
#include "Support/LogCapture.h"
#include "Support/ResticTestRepository.h"

#include "Engine/PlanSnapshotTag.h"

#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimer>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace halvet::test {
namespace {

const QString kPassword = QStringLiteral("plan page end to end key");

// What the page showed at one moment of the run.
struct PageMoment
{
    bool showsCard = false;
    QString title;
    QString counter;
    QString currentFile;
    QStringList rowLabels;
    bool showsCancel = false;
};

QString field(const QVariant &row, const char *key)
{
    return row.toMap().value(QString::fromUtf8(key)).toString();
}

class PlanPageEndToEndTest : public ResticScreensTest
{
protected:
    // Files with content restic cannot squeeze, so that the upload takes a moment.
    QString makeSource(int files)
    {
        const QString source = harness->makeFolder(QStringLiteral("source"));
        for (int index = 0; index < files; ++index) {
            QByteArray data(256 * 1024, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
            ResticTestRepository::writeFile(source + QStringLiteral("/file-%1.bin").arg(index), data);
        }
        return source;
    }

    // A location on a new local repository named `name`, a plan backing `source` up to it by the
    // preset, and the plan's page.
    std::pair<RepositoryProfile, BackupPlan> planWithPage(const QString &source, RetentionPreset preset)
    {
        const std::optional<RepositoryProfile> nas = await(
            viewModel->locations().createStorageLocation(QStringLiteral("Home NAS"),
                                                         RepositoryBackend::local(harness->makeFolder(QStringLiteral("nas"))),
                                                         RepositorySecrets{kPassword, {}, {}, {}, {}}, false, false),
            kResticLimit);
        EXPECT_TRUE(nas) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
        BackupPlan plan = harness->addPlan(QStringLiteral("Documents"), {nas ? nas->id : QUuid()}, {source});
        plan.retentionPreset = preset;
        plan.guards.preventSleepDuringBackup = false;
        harness->storePlan(plan);
        await(viewModel->workspace().reloadWorkspace());
        viewModel->navigation().selectSidebar(SidebarSelection::plan(plan.id));
        EXPECT_TRUE(waitUntil([&] { return content->planPage() && content->planPage()->hasPlan(); }));
        return {nas.value_or(RepositoryProfile()), plan};
    }

    // The page's activity log, newest first.
    static QStringList logOf(PlanDetailViewState &page)
    {
        page.activityLog()->setExpanded(true);
        QStringList messages;
        for (const QVariant &row : page.activityLog()->rows())
            messages.append(field(row, "message"));
        return messages;
    }

    PageMoment moment(PlanDetailViewState &page) const
    {
        PageMoment now;
        now.showsCard = page.banners()->showsProgressCard();
        now.title = page.progress()->title();
        now.counter = page.progress()->fileCounterText();
        now.currentFile = page.progress()->currentFileText();
        for (const QVariant &row : page.progress()->rows())
            now.rowLabels.append(field(row, "label"));
        now.showsCancel = page.header()->showsCancel();
        return now;
    }

};

TEST_F(PlanPageEndToEndTest, APlanBacksUpToALocalRepositoryAndSkipsTheUnpluggedDrive)
{
    constexpr int kFiles = 40;
    const QString source = makeSource(kFiles);
    const RepositorySecrets secrets{kPassword, {}, {}, {}, {}};
    const std::optional<RepositoryProfile> nas = await(
        viewModel->locations().createStorageLocation(QStringLiteral("Home NAS"),
                                         RepositoryBackend::local(harness->makeFolder(QStringLiteral("nas"))), secrets, false, false),
        kResticLimit);
    ASSERT_TRUE(nas) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    // A drive under the removable-media root that is not mounted.
    const QString absentDrive = QStringLiteral("/media/halvet-absent-%1/Halvet").arg(QUuid::createUuid().toString(QUuid::Id128));
    const RepositoryProfile drive =
        harness->addLocation(QStringLiteral("Travel SSD"), RepositoryBackend::local(absentDrive), secrets);
    await(viewModel->workspace().reloadWorkspace());
    ASSERT_EQ(viewModel->workspace().connectionStatus(drive), LocationConnectionStatus::unmounted());

    // The plan is made in the editor: the source typed, the drive switched on as a second copy.
    viewModel->plans().openNewPlanEditor();
    ASSERT_TRUE(waitUntil([&] { return content->planEditor() != nullptr; }));
    PlanEditorSheetState &editor = *content->planEditor();
    editor.setName(QStringLiteral("Documents"));
    editor.sources()->setManualPathInput(source);
    editor.sources()->commitManualPath();
    editor.destinations()->setDestination(drive.id.toString(QUuid::WithoutBraces), true);
    editor.policy()->setGuard(1, false); // no sleep guard on a test machine
    editor.save();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->navigation().activeSheet(); }));
    ASSERT_EQ(harness->workspace().plans.size(), 1);
    const BackupPlan plan = harness->workspace().plans.first();
    EXPECT_EQ(plan.destinationIDs, (QList<QUuid>{nas->id, drive.id}));

    // Its page, before the first run.
    ASSERT_TRUE(waitUntil([&] { return content->planPage() && content->planPage()->hasPlan(); }));
    PlanDetailViewState &page = *content->planPage();
    EXPECT_EQ(page.header()->name(), QStringLiteral("Documents"));
    EXPECT_TRUE(page.header()->summaryText().startsWith(QStringLiteral("Last run: Not yet run · ")));
    ASSERT_EQ(page.flow()->cards().size(), 2);
    EXPECT_EQ(field(page.flow()->cards()[0], "pillText"), QStringLiteral("Ready"));
    EXPECT_EQ(field(page.flow()->cards()[1], "pillText"), QStringLiteral("Disk Not Connected"));
    EXPECT_FALSE(page.banners()->showsProgressCard());
    ASSERT_TRUE(page.header()->canBackUpNow());

    // What the page shows each time it is drawn after its progress changed.
    QList<PageMoment> moments;
    bool pending = false;
    const auto record = [&] {
        if (std::exchange(pending, true))
            return;
        QTimer::singleShot(0, &page, [&] {
            pending = false;
            moments.append(moment(page));
        });
    };
    QObject::connect(page.progress(), &PlanDetailProgressCardState::changed, record);
    QObject::connect(page.progress(), &PlanDetailProgressCardState::rowsChanged, record);

    page.header()->triggerBackupButton();
    // At once: the card with one row per destination, the drive's already skipped.
    ASSERT_TRUE(viewModel->backups().isBackingUp());
    EXPECT_TRUE(page.banners()->showsProgressCard());
    EXPECT_TRUE(page.header()->showsCancel());
    EXPECT_EQ(moment(page).rowLabels, (QStringList{QStringLiteral("Queued"), QStringLiteral("Disk Not Connected")}));
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage()->toStdString();

    // While it ran: the NAS row uploaded with a percentage and the card's title followed it.
    const auto uploading = std::find_if(moments.cbegin(), moments.cend(), [](const PageMoment &m) {
        return m.showsCard && m.rowLabels.size() == 2 && m.rowLabels[0].endsWith(QLatin1Char('%'));
    });
    ASSERT_NE(uploading, moments.cend());
    EXPECT_TRUE(uploading->title.startsWith(QStringLiteral("Encrypting & Uploading · ")));
    EXPECT_TRUE(uploading->showsCancel);
    for (const PageMoment &m : moments) {
        if (!m.showsCard)
            continue;
        EXPECT_EQ(m.rowLabels.value(1), QStringLiteral("Disk Not Connected"));
        const int percent = m.title.section(QStringLiteral(" · "), 1).chopped(1).toInt();
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
    const bool namedAFile = std::any_of(moments.cbegin(), moments.cend(), [&](const PageMoment &m) {
        return m.showsCard && m.currentFile.startsWith(QStringLiteral("File: ") + source);
    });
    const bool sawRestic = std::any_of(moments.cbegin(), moments.cend(), [&](const PageMoment &m) {
        return m.showsCard && m.counter.endsWith(QStringLiteral(" / %1 files").arg(kFiles));
    });
    EXPECT_TRUE(namedAFile || sawRestic);

    // After the run: no card, the rows' outcome, the NAS with its snapshot, the drive still out.
    EXPECT_FALSE(page.banners()->showsProgressCard());
    EXPECT_FALSE(page.header()->showsCancel());
    EXPECT_TRUE(page.header()->canBackUpNow());
    const PageMoment last = moment(page);
    EXPECT_EQ(last.rowLabels, (QStringList{QStringLiteral("✓ Done"), QStringLiteral("Disk Not Connected")}));
    EXPECT_EQ(last.title, QStringLiteral("Encrypting & Uploading · 100%"));
    EXPECT_EQ(last.counter, QStringLiteral("%1 / %1 files").arg(kFiles));
    const std::optional<QString> snapshot = harness->workspace().repositories.first().lastSnapshotID;
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(field(page.flow()->cards()[0], "pillText"), QStringLiteral("Connected"));
    EXPECT_EQ(field(page.flow()->cards()[0], "footerText"), QStringLiteral("Latest ") + snapshot->left(8));
    EXPECT_EQ(field(page.flow()->cards()[1], "pillText"), QStringLiteral("Disk Not Connected"));
    EXPECT_FALSE(page.header()->summaryText().contains(QStringLiteral("Not yet run")));
    EXPECT_FALSE(page.banners()->showsError());
    EXPECT_FALSE(page.banners()->showsWarning());

    // The activity log, newest first: the start, the skipped drive and the snapshot.
    page.activityLog()->setExpanded(true);
    QStringList messages;
    for (const QVariant &row : page.activityLog()->rows())
        messages.append(field(row, "message"));
    const qsizetype started = messages.indexOf(QStringLiteral("Starting backup plan 'Documents'…"));
    const qsizetype snapshotLine = messages.indexOf(
        QRegularExpression(QStringLiteral("Snapshot %1: %2 files, \\+.*").arg(snapshot->left(8)).arg(kFiles)));
    const qsizetype skipped = messages.indexOf(QStringLiteral("'Travel SSD' disk not connected; skipped."));
    ASSERT_GE(started, 0) << messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_GE(snapshotLine, 0) << messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_GE(skipped, 0) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(snapshotLine, started);
    EXPECT_LT(skipped, snapshotLine);
    EXPECT_EQ(page.activityLog()->countText(), QString::number(viewModel->activity().activityLog().size()));
}

// Two plans back up to one location and a third never ran there. Each plan's card shows the
// plan's own newest snapshot, not the location's newest (the other plan's); the plan that never
// ran shows none. Restore → opens the browser on the plan's own snapshot; the location's page
// keeps the location's newest.
TEST_F(PlanPageEndToEndTest, EachPlansCardShowsAndRestoresItsOwnLatestSnapshot)
{
    const RepositorySecrets secrets{kPassword, {}, {}, {}, {}};
    const std::optional<RepositoryProfile> nas = await(
        viewModel->locations().createStorageLocation(QStringLiteral("Home NAS"),
                                                     RepositoryBackend::local(harness->makeFolder(QStringLiteral("nas"))),
                                                     secrets, false, false),
        kResticLimit);
    ASSERT_TRUE(nas) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    const QString docs = harness->makeFolder(QStringLiteral("docs"));
    const QString photos = harness->makeFolder(QStringLiteral("photos"));
    ResticTestRepository::writeFile(docs + QStringLiteral("/letter.txt"), "letter");
    ResticTestRepository::writeFile(photos + QStringLiteral("/beach.jpg"), "jpeg");
    const auto savePlan = [&](const QString &name, const QString &source) {
        BackupPlan plan(QUuid::createUuid(), name, nas->id);
        plan.sourcePaths = {source};
        plan.guards.preventSleepDuringBackup = false;
        harness->coordinator().saveBackupPlan(plan);
        return plan;
    };
    const BackupPlan papers = savePlan(QStringLiteral("Papers"), docs);
    const BackupPlan album = savePlan(QStringLiteral("Album"), photos);
    const BackupPlan idle = savePlan(QStringLiteral("Idle"), docs);
    await(viewModel->workspace().reloadWorkspace());
    for (const BackupPlan &plan : {papers, album}) {
        ASSERT_TRUE(viewModel->backups().startBackup(plan.id, true));
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
        ASSERT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage()->toStdString();
    }
    // restic's own word on whose snapshot is whose.
    const QList<ResticSnapshot> snapshots = harness->coordinator().listSnapshots(nas->id);
    ASSERT_EQ(snapshots.size(), 2);
    const auto snapshotOf = [&](const BackupPlan &plan) {
        for (const ResticSnapshot &snapshot : snapshots) {
            if (snapshot.tags.value_or(QStringList()).contains(PlanSnapshotTag::of(plan.id)))
                return snapshot.id;
        }
        return QString();
    };
    ASSERT_EQ(snapshots.first().id, snapshotOf(album));
    ASSERT_FALSE(snapshotOf(papers).isEmpty());

    const auto pageOf = [&](const BackupPlan &plan) -> PlanDetailViewState * {
        viewModel->navigation().selectSidebar(SidebarSelection::plan(plan.id));
        if (!waitUntil([&] { return content->planPage() && content->planPage()->plan().id == plan.id; }))
            return nullptr;
        return content->planPage();
    };
    const QList<std::pair<BackupPlan, QString>> footers{
        {papers, QStringLiteral("Latest ") + snapshotOf(papers).left(8)},
        {album, QStringLiteral("Latest ") + snapshotOf(album).left(8)},
        {idle, QStringLiteral("Ready")},
    };
    for (const auto &[plan, footer] : footers) {
        SCOPED_TRACE(plan.name.toStdString());
        PlanDetailViewState *page = pageOf(plan);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->flow()->cards().size(), 1);
        EXPECT_EQ(field(page->flow()->cards()[0], "pillText"), QStringLiteral("Connected"));
        EXPECT_EQ(field(page->flow()->cards()[0], "footerText"), footer);
    }

    // Restore → of the plan that did not back up last: the browser on its own snapshot.
    PlanDetailViewState *page = pageOf(papers);
    ASSERT_TRUE(page);
    page->flow()->restore(nas->id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(waitUntil([&] { return viewModel->browser().selectedSnapshotID() == snapshotOf(papers); }, kResticLimit));
    EXPECT_EQ(viewModel->browser().restoreRepositoryID(), nas->id);
    EXPECT_EQ(viewModel->navigation().surface(), WorkspaceSurface::restore);
    // A plan with no snapshot of its own there (another plan's of the same folder is not its):
    // the browser lists the location's snapshots with none chosen.
    page = pageOf(idle);
    ASSERT_TRUE(page);
    page->flow()->restore(nas->id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isLoadingSnapshots() && !viewModel->browser().snapshots().isEmpty(); },
                          kResticLimit));
    EXPECT_EQ(viewModel->browser().selectedSnapshotID(), std::nullopt);

    // The location's page: its newest snapshot, the other plan's, also in the browser it opens.
    viewModel->navigation().selectSidebar(SidebarSelection::location(nas->id));
    ASSERT_TRUE(waitUntil([&] { return content->locationPage() && content->locationPage()->hasLocation(); }));
    EXPECT_EQ(content->locationPage()->location().lastSnapshotID, snapshotOf(album));
    content->locationPage()->browseAndRestore();
    ASSERT_TRUE(waitUntil([&] { return viewModel->navigation().surface() == WorkspaceSurface::restore; }));
    ASSERT_TRUE(waitUntil([&] { return viewModel->browser().selectedSnapshotID() == snapshotOf(album); }, kResticLimit));
}

// A run killed on this computer (SIGKILL) left restic's lock behind: the next backup removes it at
// once instead of waiting for a program that no longer exists, and the log names that program.
TEST_F(PlanPageEndToEndTest, ABackupAfterAKilledRunRemovesItsLockAndSaysWhose)
{
    const QString source = makeSource(2);
    const auto [nas, plan] = planWithPage(source, RetentionPreset::keepAll);
    PlanDetailViewState &page = *content->planPage();
    ResticTestRepository cli(*nas.backend.localPath(), kPassword, harness->cacheDirectory());
    const std::optional<qint64> killed = cli.leaveStaleExclusiveLock();
    ASSERT_TRUE(killed);

    page.header()->triggerBackupButton();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage()->toStdString();
    const QStringList log = logOf(page);
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    EXPECT_TRUE(log.contains(QStringLiteral("Removed the stale repository lock left by a program that has ended "
                                            "(process %1 on %2, user %3); going on.")
                                 .arg(QString::number(*killed), QSysInfo::machineHostName(), user)))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("waiting")).isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(cli.lockCount(), 0);
    EXPECT_TRUE(harness->workspace().repositories.first().lastSnapshotID);
}

// The retention after the backup meets another program's lock: the destination's row says that the
// retention waits and for whom, in either language; Cancel then keeps what the backup did, and
// every row ends with the run (the second destination never began).
TEST_F(PlanPageEndToEndTest, TheRetentionSaysWhatItWaitsForAndACancelKeepsTheBackup)
{
    const QString source = makeSource(2);
    auto [nas, plan] = planWithPage(source, RetentionPreset::compact3d2w1m);
    const std::optional<RepositoryProfile> spare = await(
        viewModel->locations().createStorageLocation(QStringLiteral("Spare"),
                                                     RepositoryBackend::local(harness->makeFolder(QStringLiteral("spare"))),
                                                     RepositorySecrets{kPassword, {}, {}, {}, {}}, false, false),
        kResticLimit);
    ASSERT_TRUE(spare);
    plan.destinationIDs.append(spare->id);
    harness->storePlan(plan);
    await(viewModel->workspace().reloadWorkspace());
    PlanDetailViewState &page = *content->planPage();
    ResticTestRepository cli(*nas.backend.localPath(), kPassword, harness->cacheDirectory());
    cli.backupWithHistory(source, QSysInfo::machineHostName(), 6, {PlanSnapshotTag::of(plan.id)});
    const std::unique_ptr<HeldResticLock> holder = cli.holdSharedLock();
    ASSERT_TRUE(holder->held());
    const QString pid = QString::number(holder->processID());
    const QString host = QSysInfo::machineHostName();
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const auto row = [&] { return page.progress()->rows().value(0); };

    page.header()->triggerBackupButton();
    const QString waits = QStringLiteral("Auto-prune waits for another program (process %1 on %2, user %3) to release the "
                                         "repository's lock…")
                              .arg(pid, host, user);
    ASSERT_TRUE(waitUntil([&] { return field(row(), "notice") == waits; }, kResticLimit))
        << field(row(), "label").toStdString() << " " << field(row(), "notice").toStdString();
    EXPECT_EQ(field(row(), "label"), QStringLiteral("Auto-Pruning…"));
    EXPECT_EQ(logOf(page).first(), waits);
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    ASSERT_TRUE(waitUntil([&] { return field(row(), "label") == QStringLiteral("正在自动轮转…"); }));
    EXPECT_EQ(field(row(), "notice"),
              QStringLiteral("自动轮转正在等待另一个程序（主机 %1 上的进程 %2，用户 %3）释放仓库锁…").arg(host, pid, user));
    viewModel->settings().setAppLanguage(AppLanguage::en);

    ASSERT_TRUE(page.header()->showsCancel());
    page.header()->triggerBackupButton();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }, kResticLimit));
    EXPECT_EQ(logOf(page).first(), QStringLiteral("Backup cancelled safely; existing snapshots intact."));
    QStringList ends;
    for (const DestinationProgressStatus &status : viewModel->backups().destinationStatuses())
        ends.append(status.stateName() + QLatin1Char(' ') + status.noticeName());
    EXPECT_EQ(ends, (QStringList{QStringLiteral("done "), QStringLiteral("stopped ")}));
    EXPECT_EQ(PlanDetailProgressCardState::destinationProgressLabel(viewModel->backups().destinationStatuses().value(1),
                                                                    AppLanguage::zhHans),
              QStringLiteral("已停止"));
    // The backup's snapshot stays recorded and the plan ran; nothing was pruned.
    const std::optional<QString> snapshot = harness->workspace().repositories.first().lastSnapshotID;
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(field(page.flow()->cards()[0], "footerText"), QStringLiteral("Latest ") + snapshot->left(8));
    EXPECT_FALSE(page.header()->summaryText().contains(QStringLiteral("Not yet run"))) << page.header()->summaryText().toStdString();
    EXPECT_FALSE(page.banners()->showsSkippedRetention());
}

// No backup starts while a check runs: a due plan on the checked location waits, its page says for
// what (with no way to set the wait aside), the scheduler's log says why, and the plan starts as
// soon as the check ends, not at the loop's next evaluation.
TEST_F(PlanPageEndToEndTest, ADuePlanWaitsForTheRunningCheckAndStartsWhenItEnds)
{
    LogCapture log(QStringLiteral("halvet.scheduler"), QStringLiteral("halvet.scheduler.debug=true"));
    const QString source = makeSource(160);
    auto [nas, plan] = planWithPage(source, RetentionPreset::keepAll);
    ResticTestRepository cli(*nas.backend.localPath(), kPassword, harness->cacheDirectory());
    cli.backup({source});
    plan.schedule = PlanSchedule::hourly;
    harness->storePlan(plan);
    await(viewModel->workspace().reloadWorkspace());
    PlanDetailViewState &page = *content->planPage();
    PlanDetailBannersState &banners = *page.banners();
    // What the banner said while the check ran, as the page would read it.
    QStringList said;
    QObject::connect(&banners, &PlanDetailBannersState::changed, &page, [&] {
        const QString now = banners.deferralTitle() + QStringLiteral(" | ") + banners.deferralDetail()
            + (banners.showsBackUpAnyway() ? QStringLiteral(" | ") + banners.backUpAnywayText() : QString());
        if (banners.showsDeferral() && (said.isEmpty() || said.last() != now))
            said.append(now);
    });

    // The whole of the data read back: the check takes a while.
    viewModel->scheduler().startSchedulerLoop();
    AsyncTask<> check = viewModel->maintenance().runIntegrityCheck(nas.id, QStringLiteral("100%"));
    ASSERT_TRUE(viewModel->maintenance().isCheckingIntegrity());
    await(viewModel->scheduler().evaluateDueSchedules(false));
    EXPECT_EQ(viewModel->scheduler().runtimeDeferralByPlanID().value(plan.id), GuardDecision::deferIntegrityCheck(nas.id));
    EXPECT_FALSE(viewModel->backups().isBackingUp());
    EXPECT_FALSE(log.lines().filter(QStringLiteral("waits: an integrity check of location")).isEmpty())
        << log.lines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !said.isEmpty(); }));
    EXPECT_EQ(said.first(), QStringLiteral("Auto-Backup Waiting for the Integrity Check | An integrity check of 'Home NAS' "
                                           "is running, and no backup starts during it; the backup starts by itself "
                                           "once it ends."));
    // The read-back of the whole repository is still going on.
    ASSERT_TRUE(banners.showsDeferral());
    EXPECT_FALSE(banners.showsBackUpAnyway());
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(banners.deferralTitle(), QStringLiteral("自动备份正在等待完整性校验结束"));
    EXPECT_EQ(banners.deferralDetail(),
              QStringLiteral("「Home NAS」正在执行完整性校验，校验期间不能开始备份；校验结束后将自动开始。"));
    viewModel->settings().setAppLanguage(AppLanguage::en);

    // The check ends: the plan backs up at once, with the real restic.
    ASSERT_TRUE(waitUntil([&] { return check.isDone(); }, kResticLimit));
    ASSERT_TRUE(waitUntil(
        [&] { return harness->workspace().plans.first().lastRunAt.has_value() && !viewModel->backups().isBackingUp(); },
        kResticLimit))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(log.lines().filter(QStringLiteral("the check or prune ended")).isEmpty());
    EXPECT_EQ(cli.snapshots().size(), 2);
    EXPECT_FALSE(banners.showsDeferral());
    EXPECT_FALSE(viewModel->scheduler().runtimeDeferralByPlanID().contains(plan.id));
}

} // namespace
} // namespace halvet::test
