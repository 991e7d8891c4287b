#include "Support/Views/PartsOf.h"
#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "Support/HeldResticLock.h"
#include "Support/ResticTestRepository.h"

#include "Engine/PlanSnapshotTag.h"
#include "Views/Locations/LocationDetailCardsState.h"
#include "Views/Locations/LocationDetailViewState.h"
#include "Views/Locations/LocationMaintenanceCardState.h"

#include <QSysInfo>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace halvet::test {
namespace {

const QString kLocationPagePassword = QStringLiteral("correct horse battery staple");

// The location page's maintenance over the view model, the real coordinator and the real restic
// on a local repository: a location made through the view model.
class LocationPageEndToEndTest : public ResticWorkbenchTest
{
protected:
    void SetUp() override
    {
        ResticWorkbenchTest::SetUp();
        if (stopped())
            return;
        repository = harness->makeFolder(QStringLiteral("repository"));
        cli.emplace(repository, kLocationPagePassword, harness->cacheDirectory());
        location = await(viewModel->locations().createStorageLocation(
                             QStringLiteral("Local"), RepositoryBackend::local(repository),
                             RepositorySecrets{kLocationPagePassword, {}, {}, {}, {}}, false, false),
                         std::chrono::seconds(120));
        ASSERT_TRUE(location) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    }

    QString repository;
    std::optional<ResticTestRepository> cli;
    std::optional<RepositoryProfile> location;
};

TEST_F(LocationPageEndToEndTest, UnlockCheckAndPruneFromThePage)
{
    const QString source = harness->makeFolder(QStringLiteral("source"));
    ResticTestRepository::writeFile(source + QStringLiteral("/notes.txt"), "notes\n");
    cli->backup({source});
    cli->backup({source});

    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), location->id);
    LocationMaintenanceCardState &card = *page.maintenance();
    LocationDetailCardsState &cards = *page.cards();
    EXPECT_EQ(page.statusText(), QStringLiteral("Ready"));

    // Unlock is restic's own unlock: it clears a lock whose process is gone.
    ASSERT_TRUE(cli->leaveStaleExclusiveLock());
    ASSERT_GE(cli->lockCount(), 1);
    ASSERT_TRUE(card.canUnlock());
    card.unlock();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !viewModel->activity().activityLog().isEmpty()
                && viewModel->activity().activityLog().first().message() == QStringLiteral("Cleared stale repository locks.");
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(cli->lockCount(), 0);
    EXPECT_FALSE(page.showsErrorMessage());

    // Check Now runs a full check and shows it until it ends.
    ASSERT_TRUE(cards.canCheckNow());
    cards.checkNow();
    EXPECT_TRUE(cards.isCheckingThisLocation());
    EXPECT_FALSE(card.canPrune());
    ASSERT_TRUE(waitUntil([&] { return !viewModel->maintenance().isCheckingIntegrity(); }, std::chrono::seconds(120)));
    EXPECT_FALSE(page.showsErrorMessage()) << page.errorMessage().toStdString();
    EXPECT_TRUE(cards.checkStatusSummary().startsWith(QStringLiteral("✓ Verified Clean · ")))
        << cards.checkStatusSummary().toStdString();

    // A confirmed prune runs and leaves its summary on the card.
    card.choosePrunePreset(0);
    ASSERT_TRUE(waitUntil([&] { return card.showsPruneConfirmation(); }, std::chrono::seconds(60)));
    card.confirmPrune();
    EXPECT_EQ(card.pruneMenuText(), QStringLiteral("Pruning…"));
    ASSERT_TRUE(
        waitUntil([&] { return !viewModel->maintenance().isApplyingRetentionPrune(); }, std::chrono::seconds(120)));
    EXPECT_FALSE(page.showsErrorMessage()) << page.errorMessage().toStdString();
    EXPECT_TRUE(card.retentionSummary().startsWith(QStringLiteral("Retention prune complete: kept ")))
        << card.retentionSummary().toStdString();
}

// A lock that a running program holds is no stale lock: Unlock leaves it and says so, naming the
// program, in either language.
TEST_F(LocationPageEndToEndTest, UnlockSaysALockInUseIsNotStale)
{
    const std::unique_ptr<HeldResticLock> holder = cli->holdExclusiveLock();
    ASSERT_TRUE(holder->held());

    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), location->id);
    EXPECT_FALSE(await(viewModel->locations().unlockRepository(location->id), std::chrono::seconds(60)));
    const QString pid = QString::number(holder->processID());
    const QString host = QSysInfo::machineHostName();
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    ASSERT_TRUE(page.showsErrorMessage());
    EXPECT_EQ(page.errorMessage(),
              QStringLiteral("The repository's lock is in use by a running program (process %1 on %2, user %3), not "
                             "stale, so it was left in place. Try again once that program has finished.")
                  .arg(pid, host, user));
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(page.errorMessage(),
              QStringLiteral("仓库锁正被运行中的程序占用（主机 %1 上的进程 %2，用户 %3），并非陈旧锁，因此未清理。"
                             "请待该程序结束后再试。")
                  .arg(host, pid, user));
    EXPECT_EQ(cli->lockCount(), 1);
}

// A lock left by a program of another computer may still be in use there: Unlock leaves it, names
// that computer, and says when restic takes it for stale and what the user can do, in either
// language.
TEST_F(LocationPageEndToEndTest, UnlockSaysALockOfAnotherComputerIsLeftUntilItIsStale)
{
    if (!ResticTestRepository::canRunUnderAnotherHostName())
        GTEST_SKIP() << "restic cannot run under another host name here";
    const std::optional<qint64> killed = cli->leaveStaleExclusiveLock(QStringLiteral("halvet-other-box"));
    ASSERT_TRUE(killed);

    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), location->id);
    EXPECT_FALSE(await(viewModel->locations().unlockRepository(location->id), std::chrono::seconds(60)));
    const QString pid = QString::number(*killed);
    // restic reads the user's name from the user database, which the namespace maps to root.
    ASSERT_TRUE(page.showsErrorMessage());
    const QString user = page.errorMessage().section(QStringLiteral("user "), 1).section(QLatin1Char(')'), 0, 0);
    EXPECT_EQ(page.errorMessage(),
              QStringLiteral("The repository's lock belongs to another computer (process %1 on halvet-other-box, user "
                             "%2). Whether that program still runs cannot be seen from here, so the lock was left in "
                             "place. restic treats it as stale once it has gone 30 minutes without being refreshed: "
                             "let that computer finish its work, or choose Unlock again in 30 minutes.")
                  .arg(pid, user));
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(page.errorMessage(),
              QStringLiteral("仓库锁属于另一台电脑（主机 halvet-other-box 上的进程 %1，用户 %2），无法从本机得知该程序是否"
                             "仍在运行，因此未清理。restic 会在此锁 30 分钟未被刷新后将其视为陈旧锁：请等那台电脑上的"
                             "备份或维护结束，或在 30 分钟后再点「清理陈旧锁」。")
                  .arg(pid, user));
    EXPECT_EQ(cli->lockCount(), 1);
}

// A prune that meets another program's lock says whose lock it waits for, and goes on once the
// lock is gone.
TEST_F(LocationPageEndToEndTest, APruneSaysWhoseLockItWaitsFor)
{
    std::unique_ptr<HeldResticLock> holder = cli->holdExclusiveLock();
    ASSERT_TRUE(holder->held());
    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), location->id);
    LocationMaintenanceCardState &card = *page.maintenance();
    // The dry run reads past the lock.
    card.choosePrunePreset(0);
    ASSERT_TRUE(waitUntil([&] { return card.showsPruneConfirmation(); }, std::chrono::seconds(60)));
    card.confirmPrune();
    EXPECT_EQ(card.pruneMenuText(), QStringLiteral("Pruning…"));
    const QString expected = QStringLiteral("The repository is locked by another program (process %1 on %2, user %3); "
                                            "waiting for it to finish…")
                                 .arg(QString::number(holder->processID()), QSysInfo::machineHostName(),
                                      QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    ASSERT_TRUE(waitUntil([&] { return !card.pruneWaitText().isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(card.pruneWaitText(), expected);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), expected);

    holder.reset();
    ASSERT_TRUE(
        waitUntil([&] { return !viewModel->maintenance().isApplyingRetentionPrune(); }, std::chrono::seconds(150)));
    EXPECT_FALSE(page.showsErrorMessage()) << page.errorMessage().toStdString();
    EXPECT_TRUE(card.retentionSummary().startsWith(QStringLiteral("Retention prune complete: kept ")))
        << card.retentionSummary().toStdString();
    EXPECT_TRUE(card.pruneWaitText().isEmpty());
}

// A running prune stops at its Cancel Prune, as a check does at Cancel Check: restic ends at once
// (here while it waits for another program's lock), the page offers a prune again and the log
// says it was cancelled.
TEST_F(LocationPageEndToEndTest, ARunningPruneIsCancelled)
{
    std::unique_ptr<HeldResticLock> holder = cli->holdExclusiveLock();
    ASSERT_TRUE(holder->held());
    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), location->id);
    LocationMaintenanceCardState &card = *page.maintenance();
    EXPECT_FALSE(card.offersCancelPrune());
    card.choosePrunePreset(0);
    ASSERT_TRUE(waitUntil([&] { return card.showsPruneConfirmation(); }, std::chrono::seconds(60)));
    card.confirmPrune();
    EXPECT_TRUE(card.offersCancelPrune());
    EXPECT_EQ(card.cancelPruneText(), QStringLiteral("Cancel Prune"));
    ASSERT_TRUE(waitUntil([&] { return !card.pruneWaitText().isEmpty(); }, std::chrono::seconds(60)));

    card.cancelPrune();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->maintenance().isApplyingRetentionPrune(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(card.offersCancelPrune());
    EXPECT_TRUE(card.pruneWaitText().isEmpty());
    EXPECT_TRUE(card.retentionSummary().isEmpty());
    EXPECT_FALSE(page.showsErrorMessage()) << page.errorMessage().toStdString();
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Retention prune cancelled."));
    EXPECT_TRUE(holder->held());
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(card.cancelPruneText(), QStringLiteral("取消清理"));
}

// A prune of a location thins every computer's and every plan's snapshots there by the one preset,
// keep-all plans included. Its confirmation, worked out by a dry run before it shows, says how many
// go, of how many plans on how many computers (another computer's snapshots made outside any plan
// count among those, not among the plans' computers), and which keep-all plans lose some, in
// either language; the prune then removes just those.
TEST_F(LocationPageEndToEndTest, ThePruneConfirmationSaysWhatItReaches)
{
    const QString docs = harness->makeFolder(QStringLiteral("docs"));
    const QString photos = harness->makeFolder(QStringLiteral("photos"));
    ResticTestRepository::writeFile(docs + QStringLiteral("/letter.txt"), "letter");
    ResticTestRepository::writeFile(photos + QStringLiteral("/beach.jpg"), "jpeg");
    const auto savePlan = [&](const QString &name, const QString &source, RetentionPreset preset) {
        BackupPlan plan(QUuid::createUuid(), name, location->id);
        plan.sourcePaths = {source};
        plan.retentionPreset = preset;
        harness->coordinator().saveBackupPlan(plan);
        return plan;
    };
    const BackupPlan papers = savePlan(QStringLiteral("Papers"), docs, RetentionPreset::compact3d2w1m);
    const BackupPlan album = savePlan(QStringLiteral("Album"), photos, RetentionPreset::keepAll);
    await(viewModel->workspace().reloadWorkspace());
    const QString host = QSysInfo::machineHostName();
    const auto marksOf = [](const BackupPlan &plan) { return QStringList{QStringLiteral("halvet"), PlanSnapshotTag::of(plan.id)}; };
    cli->backupWithHistory(docs, host, 8, marksOf(papers));
    cli->backupWithHistory(photos, host, 8, marksOf(album));
    cli->backupWithHistory(docs, QStringLiteral("other-pc"), 8); // restic itself, on another computer
    // The snapshots of each plan's mark (none: no plan's), as restic lists them now.
    const auto countByPlan = [&] {
        QHash<QString, qint64> counts;
        for (const ResticSnapshot &snapshot : harness->coordinator().listSnapshots(location->id)) {
            const QStringList marks = snapshot.tags.value_or(QStringList()).filter(QStringLiteral("halvet-plan:"));
            ++counts[marks.value(0)];
        }
        return counts;
    };
    const QHash<QString, qint64> before = countByPlan();
    ASSERT_EQ(before.value(QString()), 8);

    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), location->id);
    LocationMaintenanceCardState &card = *page.maintenance();
    card.choosePrunePreset(0);
    EXPECT_TRUE(card.isWorkingOutPrune());
    EXPECT_EQ(card.pruneWorkingOutText(), QStringLiteral("Working out which snapshots this prune removes…"));
    EXPECT_FALSE(card.showsPruneConfirmation());
    ASSERT_TRUE(waitUntil([&] { return card.showsPruneConfirmation(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(card.isWorkingOutPrune());
    const QString english = card.pruneConfirmationMessage();
    const QString englishWarning = card.pruneConfirmationWarning();
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    const QString chinese = card.pruneConfirmationMessage();
    const QString chineseWarning = card.pruneConfirmationWarning();

    card.confirmPrune();
    ASSERT_TRUE(
        waitUntil([&] { return !viewModel->maintenance().isApplyingRetentionPrune(); }, std::chrono::seconds(120)));
    EXPECT_FALSE(page.showsErrorMessage()) << page.errorMessage().toStdString();
    const QHash<QString, qint64> after = countByPlan();
    const auto removed = [&](const QString &mark) { return before.value(mark) - after.value(mark); };
    const qint64 total = before.value(QString()) + before.value(PlanSnapshotTag::of(papers.id)) + before.value(PlanSnapshotTag::of(album.id));
    const qint64 gone = removed(QString()) + removed(PlanSnapshotTag::of(papers.id)) + removed(PlanSnapshotTag::of(album.id));
    ASSERT_GT(removed(QString()), 0);
    ASSERT_GT(removed(PlanSnapshotTag::of(papers.id)), 0);
    ASSERT_GT(removed(PlanSnapshotTag::of(album.id)), 0);
    EXPECT_EQ(english,
              QStringLiteral("This runs restic forget --prune on 'Local' with policy: Keep 3d · 2w · 1m.\n\nIt removes %1 of "
                             "the %2 snapshots there, made by 2 plans on 1 computer (and %3 made outside any plan); each "
                             "plan's snapshots are thinned by this policy, not by the plan's own. A plan's own retention thins only the "
                             "snapshots it made; only a manual prune like this one reaches the %4 snapshots here made outside "
                             "any plan.")
                  .arg(gone).arg(total).arg(removed(QString())).arg(before.value(QString())));
    EXPECT_EQ(englishWarning, QStringLiteral("Plans set to keep all snapshots lose some: 'Album' (%1).")
                                  .arg(removed(PlanSnapshotTag::of(album.id))));
    EXPECT_EQ(chinese,
              QStringLiteral("将对「Local」执行 保留 3 天 · 2 周 · 1 个月 并运行 restic forget --prune 回收未引用数据块。\n\n"
                             "将删除那里 %2 份快照中的 %1 份，由 1 台电脑上的 2 个计划生成（另有 %3 份不属于任何计划）；"
                             "各计划的快照都按此策略清理，而不按计划自己的策略。计划自己的保留策略只轮转它生成的快照；此位置有 %4 份快照"
                             "不属于任何计划，只有像这样的手动清理才会清理它们。")
                  .arg(gone).arg(total).arg(removed(QString())).arg(before.value(QString())));
    EXPECT_EQ(chineseWarning, QStringLiteral("设为保留全部快照的计划也会失去快照：「Album」（%1 份）。")
                                  .arg(removed(PlanSnapshotTag::of(album.id))));
}

} // namespace
} // namespace halvet::test
