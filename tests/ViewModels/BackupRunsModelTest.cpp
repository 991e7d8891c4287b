#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

using Event = BackupProgressEvent;
using State = DestinationProgressStatus::State;

class BackupRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewModel->settings().setAppLanguage(AppLanguage::en);
        coordinator->setWorkspace(workspaceOf({drive, cloud, spare}, {work, photos}));
        await(viewModel->workspace().reloadWorkspace());
    }

    // Starts the plan and returns the coordinator's side of the run.
    std::shared_ptr<ScriptedBackupRun> start(const std::optional<QUuid> &planID, bool byUser = true)
    {
        const qsizetype runs = coordinator->backupRuns().size();
        if (!viewModel->backups().startBackup(planID, byUser))
            return nullptr;
        return coordinator->waitForBackupRun(runs);
    }

    void waitUntilSettled()
    {
        ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));
    }

    QStringList logMessages(qsizetype newest) const
    {
        QStringList messages;
        for (const ActivityLogEntry &entry : viewModel->activity().activityLog().mid(0, newest))
            messages.prepend(entry.message());
        return messages;
    }

    static BackupStatusEvent status(double percent, std::optional<qint64> filesDone = std::nullopt,
                                    std::optional<QStringList> currentFiles = std::nullopt)
    {
        BackupStatusEvent event;
        event.percentDone = percent;
        event.filesDone = filesDone;
        event.totalFiles = filesDone ? std::optional<qint64>(100) : std::nullopt;
        event.currentFiles = currentFiles;
        return event;
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    QSet<QUuid> unmounted;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(
        coordinator, [this](BackupWorkbenchViewModel::Dependencies &dependencies) {
            dependencies.volumeAvailability = [this](const RepositoryProfile &location) {
                return !unmounted.contains(location.id);
            };
        });
    RepositoryProfile drive = localLocation(QStringLiteral("Drive"));
    RepositoryProfile cloud = s3Location(QStringLiteral("Cloud"));
    RepositoryProfile spare = localLocation(QStringLiteral("Spare"));
    BackupPlan work = backupPlan(QStringLiteral("Work"), {drive.id, cloud.id, spare.id});
    BackupPlan photos = backupPlan(QStringLiteral("Photos"), {drive.id});
};

TEST_F(BackupRunTest, WhichPlanAStartMeans)
{
    // No id: the primary plan (the first plan without a selection, else the selected one).
    auto run = start(std::nullopt);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->planID(), work.id);
    run->finish();
    waitUntilSettled();

    viewModel->navigation().selectSidebar(SidebarSelection::plan(photos.id));
    run = start(std::nullopt);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->planID(), photos.id);
    run->finish();
    waitUntilSettled();

    // A plan that no longer exists starts nothing (not the primary plan).
    EXPECT_FALSE(viewModel->backups().startBackup(QUuid::createUuid(), true));
    EXPECT_FALSE(viewModel->backups().isBackingUp());
    EXPECT_EQ(coordinator->callCount(QStringLiteral("runBackup")), 2);

    coordinator->setWorkspace(workspaceOf({drive}, {}));
    await(viewModel->workspace().reloadWorkspace());
    EXPECT_FALSE(viewModel->backups().startBackup(std::nullopt, true));
}

TEST_F(BackupRunTest, RefusalsWhileOtherWorkRuns)
{
    struct Case
    {
        const char *name;
        bool checking;
        bool pruning;
        bool byUser;
        bool expectBanner;
    };
    const Case cases[] = {
        {"check, user", true, false, true, true},
        {"prune, user", false, true, true, true},
        {"check, automatic", true, false, false, false},
        {"prune, automatic", false, true, false, false},
    };
    // The check or prune waits at the gate until the case is done.
    std::shared_ptr<Gate> gate;
    coordinator->onVerifyRepositoryIntegrity = [&](const QUuid &, const std::optional<QString> &,
                                                   std::stop_token stopToken) {
        gate->wait(stopToken);
        IntegrityCheckResult result;
        result.passed = true;
        return result;
    };
    coordinator->onApplyRetentionPolicy = [&](const QUuid &, RetentionPreset preset, std::stop_token stopToken) {
        gate->wait(stopToken);
        return ForgetPruneResult{preset, 1, 0, QDateTime::currentDateTimeUtc(), QString()};
    };
    for (const Case &c : cases) {
        gate = std::make_shared<Gate>();
        MaintenanceModel &maintenance = viewModel->maintenance();
        AsyncTask<> running = c.checking
            ? maintenance.runIntegrityCheck(spare.id, std::nullopt)
            : maintenance.runManualRetentionPrune(spare.id, RetentionPreset::standard7d4w6m);
        ASSERT_TRUE(waitUntil([&] { return gate->hasWaiter(); })) << c.name;
        viewModel->activity().dismissError();
        const qsizetype logged = viewModel->activity().activityLog().size();
        EXPECT_FALSE(viewModel->backups().startBackup(work.id, c.byUser)) << c.name;
        EXPECT_EQ(viewModel->activity().activeErrorMessage().has_value(), c.expectBanner) << c.name;
        EXPECT_EQ(viewModel->activity().activityLog().size(), logged) << c.name;
        viewModel->activity().dismissError();
        gate->open();
        await(std::move(running));
    }
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), std::nullopt);

    auto run = start(work.id);
    ASSERT_TRUE(run);
    const qsizetype logged = viewModel->activity().activityLog().size();
    EXPECT_FALSE(viewModel->backups().startBackup(photos.id, true));
    EXPECT_EQ(viewModel->backups().activeBackupPlanID(), work.id);
    EXPECT_EQ(viewModel->activity().activityLog().size(), logged);
    run->finish();
    waitUntilSettled();
}

TEST_F(BackupRunTest, AutomaticStartsAreDeferredByTheGuards)
{
    environment.systemGuard->setSnapshot({true, true, false, false, 15});
    EXPECT_FALSE(viewModel->backups().startBackup(photos.id, false));
    EXPECT_EQ(viewModel->scheduler().runtimeDeferralByPlanID().value(photos.id), GuardDecision::deferLowBattery(15));
    auto run = start(photos.id, true);
    ASSERT_TRUE(run);
    EXPECT_FALSE(viewModel->scheduler().runtimeDeferralByPlanID().contains(photos.id));
    run->finish();
    waitUntilSettled();

    // Offline: a plan of local folders runs; one with a reachable S3 destination waits.
    environment.systemGuard->setSnapshot({true, false, false, true, std::nullopt});
    run = start(photos.id, false);
    ASSERT_TRUE(run);
    run->finish();
    waitUntilSettled();
    EXPECT_FALSE(viewModel->backups().startBackup(work.id, false));
    EXPECT_EQ(viewModel->scheduler().runtimeDeferralByPlanID().value(work.id), GuardDecision::deferNetworkOffline());

    // The same rule as the scheduler: an S3 destination whose secrets are incomplete is not one
    // the run can use, so it does not make the run need the network.
    coordinator->setCredentialsComplete(cloud.id, false);
    await(viewModel->workspace().refreshCredentialCompleteness());
    run = start(work.id, false);
    ASSERT_TRUE(run);
    run->finish();
    waitUntilSettled();
}

TEST_F(BackupRunTest, RowsForTheActiveDestinations)
{
    BackupPlan paused = work;
    paused.pausedDestinationIDs = {cloud.id};
    coordinator->saveBackupPlan(paused);
    await(viewModel->workspace().reloadWorkspace());
    unmounted.insert(drive.id);
    await(viewModel->workspace().refreshVolumeAvailability());
    coordinator->setCredentialsComplete(spare.id, false);
    await(viewModel->workspace().refreshCredentialCompleteness());

    auto run = start(work.id);
    ASSERT_TRUE(run);
    const QList<DestinationProgressStatus> rows = viewModel->backups().destinationStatuses();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, drive.id);
    EXPECT_EQ(rows[0].state, State::unmounted());
    EXPECT_EQ(rows[1].id, spare.id);
    EXPECT_EQ(rows[1].state, State::credentialsIncomplete());
    EXPECT_EQ(rows[1].preset, StorageProviderPreset::local);
    EXPECT_EQ(logMessages(1), QStringList{QStringLiteral("Starting backup plan 'Work'…")});
    run->finish();
    waitUntilSettled();
}

TEST_F(BackupRunTest, EventsMoveTheFiguresAndTheRows)
{
    auto run = start(work.id);
    ASSERT_TRUE(run);
    run->send(Event::status(status(0.3, 30)));
    run->send(Event::destinationStarted(drive.id, drive.name, 1, 3));
    run->send(Event::status(status(0.5, 50, QStringList{QStringLiteral("/home/ann/src/a.txt")})));
    run->send(Event::status(status(0.6, std::nullopt, QStringList{})));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().backupPercentDone() == 0.6; }));
    EXPECT_EQ(viewModel->backups().activeBackupRepositoryID(), drive.id);
    EXPECT_EQ(viewModel->backups().backupFilesDone(), 50);
    EXPECT_EQ(viewModel->backups().backupTotalFiles(), 100);
    EXPECT_EQ(viewModel->backups().backupCurrentFile(), QStringLiteral("/home/ann/src/a.txt"));
    EXPECT_EQ(viewModel->backups().destinationStatuses()[0].state, State::uploading());
    EXPECT_EQ(viewModel->backups().destinationStatuses()[0].percentDone, 0.6);
    EXPECT_EQ(viewModel->backups().destinationStatuses()[1].percentDone, 0.0);

    BackupSummaryEvent summary;
    summary.totalFilesProcessed = 120;
    summary.dataAdded = 1500000;
    summary.snapshotID = QString(64, QLatin1Char('a'));
    run->send(Event::summary(summary));
    run->send(Event::destinationCompleted(drive.id, drive.name, summary.snapshotID));
    summary.snapshotID.reset();
    run->send(Event::summary(summary));
    run->send(Event::destinationSkippedUnmounted(spare.id, spare.name));
    run->send(Event::retentionPruned(drive.id, drive.name, 3, 10, work.name));
    run->send(Event::verboseStatus(
        BackupVerboseStatusEvent{QStringLiteral("new"), QStringLiteral("/a"), {}, {}, {}, {}, {}, {}}));
    run->send(Event::unknown(QStringLiteral("odd"), QStringLiteral("{}")));
    run->finish();
    waitUntilSettled();

    EXPECT_EQ(logMessages(5),
              (QStringList{QStringLiteral("Snapshot aaaaaaaa: 120 files, +1.5 MB"),
                           QStringLiteral("Snapshot n/a: 120 files, +1.5 MB"),
                           QStringLiteral("'Spare' disk not connected; skipped."),
                           QStringLiteral("Auto-pruned 'Work' on 'Drive': kept 10 of its snapshots, removed 3."),
                           QStringLiteral("[new] /a")}));
    EXPECT_EQ(viewModel->backups().destinationStatuses()[0].state, State::done());
    EXPECT_EQ(viewModel->backups().destinationStatuses()[2].state, State::unmounted());
    EXPECT_EQ(viewModel->backups().backupFilesDone(), 120);
    EXPECT_EQ(viewModel->backups().backupPercentDone(), 1.0);
    EXPECT_FALSE(viewModel->backups().activeBackupRepositoryID());
    EXPECT_FALSE(viewModel->backups().activeBackupPlanID());
    EXPECT_TRUE(viewModel->backups().lastBackupSummary());
}

TEST_F(BackupRunTest, SkippedFilesAreLoggedUpToFiftyAndThenFolded)
{
    auto run = start(work.id);
    ASSERT_TRUE(run);
    for (int i = 0; i < 60; ++i) {
        ResticStreamErrorEvent error;
        error.item = QStringLiteral("/f%1").arg(i);
        error.error = ResticStreamErrorEvent::ErrorDetail{QStringLiteral("permission denied")};
        run->send(Event::error(error));
    }
    run->send(Event::error(ResticStreamErrorEvent{}));
    run->finish();
    waitUntilSettled();
    const QStringList skipped = logMessages(60).filter(QStringLiteral("kipped"));
    ASSERT_EQ(skipped.size(), 51);
    EXPECT_EQ(skipped.first(), QStringLiteral("Skipped /f0: permission denied"));
    EXPECT_EQ(skipped.last(), QStringLiteral("Additional skipped unreadable file entries omitted in this run."));
    EXPECT_EQ(viewModel->backups().skippedFileLogCountInCurrentRun(), 61);

    // A new run counts from zero; an error without item and message logs the fallbacks.
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    run = start(work.id);
    ASSERT_TRUE(run);
    run->send(Event::error(ResticStreamErrorEvent{}));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().skippedFileLogCountInCurrentRun() == 1; }));
    viewModel->settings().setAppLanguage(AppLanguage::en);
    run->finish();
    waitUntilSettled();
    EXPECT_TRUE(logMessages(3).contains(QStringLiteral("已跳过 未知文件：无法读取")));
}

// A run that skipped unreadable items warns with how many and the first few, and one that met
// sources that do not exist names them, in either language and again in the other after a change
// of language; a warning without either shows the engine's text as it is.
TEST_F(BackupRunTest, TheSkippedFilesWarningCountsAndNamesTheFirstItemsInBothLanguages)
{
    const QString english = QStringLiteral("Snapshot created with skipped unreadable files: 1200 items (/a, /b, /c and 1197 more).");
    const QString chinese = QStringLiteral("已生成快照，但跳过了 1200 个无法读取的项目（/a、/b、/c 等）。");
    struct Case
    {
        AppLanguage language;
        Event warning;
        QString shown;
        QString logged;
        QString afterSwitch; // shown after a switch to the other language
    } cases[] = {
        {AppLanguage::en, Event::completedWithWarnings(english, 1200, {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}),
         english, english, chinese},
        {AppLanguage::zhHans, Event::completedWithWarnings(english, 1200, {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}),
         chinese, chinese, english},
        {AppLanguage::zhHans, Event::completedWithWarnings(QStringLiteral("Snapshot created with skipped unreadable files: 2 items (/a, /b)."), 2,
                                                          {QStringLiteral("/a"), QStringLiteral("/b")}),
         QStringLiteral("已生成快照，但跳过了 2 个无法读取的项目（/a、/b）。"), QStringLiteral("已生成快照，但跳过了 2 个无法读取的项目（/a、/b）。"),
         QStringLiteral("Snapshot created with skipped unreadable files: 2 items (/a, /b).")},
        {AppLanguage::zhHans, Event::completedWithWarnings(QStringLiteral("Snapshot created with skipped unreadable files: 1 item."), 1, {}),
         QStringLiteral("已生成快照，但跳过了 1 个无法读取的项目。"), QStringLiteral("已生成快照，但跳过了 1 个无法读取的项目。"),
         QStringLiteral("Snapshot created with skipped unreadable files: 1 item.")},
        {AppLanguage::zhHans, Event::completedWithWarnings(QStringLiteral("Snapshot created, but these sources do not exist and were not backed up: /m, /n"), 0, {},
                                                          {QStringLiteral("/m"), QStringLiteral("/n")}),
         QStringLiteral("已生成快照，但以下源路径不存在，未被备份：/m、/n"), QStringLiteral("已生成快照，但以下源路径不存在，未被备份：/m、/n"),
         QStringLiteral("Snapshot created, but these sources do not exist and were not backed up: /m, /n")},
        {AppLanguage::en, Event::completedWithWarnings(QStringLiteral("Snapshot created with skipped unreadable files: 1 item (/a). These sources do not exist and were not backed up: /m"), 1,
                                                      {QStringLiteral("/a")}, {QStringLiteral("/m")}),
         QStringLiteral("Snapshot created with skipped unreadable files: 1 item (/a). These sources do not exist and were not backed up: /m"),
         QStringLiteral("Snapshot created with skipped unreadable files: 1 item (/a). These sources do not exist and were not backed up: /m"),
         QStringLiteral("已生成快照，但跳过了 1 个无法读取的项目（/a）。以下源路径不存在，未被备份：/m")},
        {AppLanguage::zhHans, Event::completedWithWarnings(QStringLiteral("some sources were skipped")),
         QStringLiteral("some sources were skipped"), QStringLiteral("some sources were skipped"),
         QStringLiteral("some sources were skipped")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        viewModel->settings().setAppLanguage(c.language);
        auto run = start(work.id);
        ASSERT_TRUE(run);
        run->send(c.warning);
        run->finish();
        waitUntilSettled();
        EXPECT_EQ(viewModel->backups().lastBackupWarningByPlanID().value(work.id), c.shown);
        EXPECT_TRUE(logMessages(5).contains(c.logged)) << logMessages(5).join(QLatin1Char('\n')).toStdString();
        viewModel->settings().setAppLanguage(c.language == AppLanguage::en ? AppLanguage::zhHans : AppLanguage::en);
        EXPECT_EQ(viewModel->backups().lastBackupWarningByPlanID().value(work.id), c.afterSwitch);
    }
}

TEST_F(BackupRunTest, DestinationFailuresMarkTheLocation)
{
    auto run = start(work.id);
    ASSERT_TRUE(run);
    run->send(Event::destinationFailed(cloud.id, cloud.name, QStringLiteral("ignored"), true));
    const QString lockMessage = ResticEngineError::repositoryLocked(QStringLiteral("/srv/backup"),
                                                                    QStringLiteral("locked by PID 7"))
                                    .description();
    run->send(Event::destinationFailed(drive.id, drive.name, lockMessage, false, 0, false, true, BackupFailureKind::lock));
    run->send(Event::destinationFailed(
        spare.id, spare.name, QStringLiteral("write failed: block device gone, clock skew, key AKIAIOSFODNN7EXAMPLE"),
        false));
    ASSERT_TRUE(waitUntil([&] {
        return viewModel->workspace().isFailing(drive) && viewModel->workspace().isFailing(spare);
    }));
    EXPECT_EQ(viewModel->workspace().credentialCompletenessByRepoID().value(cloud.id), false);
    EXPECT_EQ(viewModel->activity().missingCredentialsErrorRepoID(), cloud.id);
    EXPECT_EQ(viewModel->backups().destinationStatuses()[1].state, State::credentialsIncomplete());
    // Only the event's mark of the engine's lock error marks a lock, not any text with "lock" in
    // it; the location's status then names the lock, not the connection.
    EXPECT_TRUE(viewModel->activity().isRepositoryLockedError());
    EXPECT_EQ(viewModel->activity().lockedRepositoryID(), drive.id);
    EXPECT_EQ(viewModel->workspace().connectionStatus(drive),
              LocationConnectionStatus::failedBackup(BackupFailureKind::lock, lockMessage, work.id));
    EXPECT_EQ(viewModel->workspace().connectionStatus(drive).kind(), LocationConnectionStatus::Kind::repositoryLocked);
    EXPECT_EQ(viewModel->workspace().connectionStatus(spare).kind(), LocationConnectionStatus::Kind::backupFailed);
    const QString spareError = viewModel->workspace().connectionStatus(spare).message();
    EXPECT_FALSE(spareError.contains(QStringLiteral("IOSFODNN7EXAMPLE")));
    EXPECT_EQ(viewModel->backups().destinationStatuses()[2].state, State::failed(spareError));

    // A completed destination clears only its own lock.
    run->send(Event::destinationCompleted(spare.id, spare.name, std::nullopt));
    run->send(Event::destinationCompleted(drive.id, drive.name, std::nullopt));
    run->fail(CoordinatorError::multipleDestinationFailures({QStringLiteral("a"), QStringLiteral("b")}));
    waitUntilSettled();
    EXPECT_FALSE(viewModel->activity().lockedRepositoryID());
    EXPECT_FALSE(viewModel->activity().isRepositoryLockedError());
    EXPECT_FALSE(viewModel->workspace().runtimeConnectionErrorByRepoID().contains(drive.id));
}

// While restic retries a server that does not answer, or waits for another program's lock, the
// destination's row says so and the log tells when it begins; progress again clears it.
TEST_F(BackupRunTest, AWaitingDestinationSaysWhatItWaitsFor)
{
    using Notice = DestinationProgressStatus::Notice;
    auto run = start(work.id);
    ASSERT_TRUE(run);
    const auto noticeOf = [&](qsizetype row) { return viewModel->backups().destinationStatuses()[row].notice; };
    const qsizetype logged = viewModel->activity().activityLog().size();

    run->send(Event::destinationStarted(drive.id, drive.name, 1, 3));
    run->send(Event::lockWaiting(
        QStringLiteral("unable to create lock in backend: repository is already locked exclusively by PID 4242 on laptop "
                       "by alice (UID 1000, GID 1000)\nlock was created at 2026-12-17 18:24:51 (3.02s ago)"),
        ResticLockHolder{QStringLiteral("4242"), QStringLiteral("laptop"), QStringLiteral("alice")}));
    ASSERT_TRUE(waitUntil([&] { return noticeOf(0).kind == Notice::Kind::lockWaiting; }));
    EXPECT_EQ(DestinationProgressStatus::noticeText(noticeOf(0), AppLanguage::en),
              QStringLiteral("The repository is locked by another program (process 4242 on laptop, user alice); waiting "
                             "for it to finish…"));
    EXPECT_EQ(DestinationProgressStatus::noticeText(noticeOf(0), AppLanguage::zhHans),
              QStringLiteral("仓库正被另一个程序锁定（主机 laptop 上的进程 4242，用户 alice），正在等待其结束…"));
    run->send(Event::status(status(0.1)));
    ASSERT_TRUE(waitUntil([&] { return noticeOf(0).kind == Notice::Kind::none; }));

    // restic repeats its retrying with growing pauses: the log tells of it once.
    run->send(Event::backendRetrying(QStringLiteral("connection refused")));
    run->send(Event::status(status(0.1)));
    run->send(Event::backendRetrying(QStringLiteral("connection refused")));
    ASSERT_TRUE(waitUntil([&] { return noticeOf(0).kind == Notice::Kind::serverRetrying; }));
    run->send(Event::status(status(0.1)));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().destinationStatuses()[0].percentDone == 0.1; }));
    EXPECT_EQ(noticeOf(0), (Notice{Notice::Kind::serverRetrying, QStringLiteral("connection refused")}));
    EXPECT_EQ(DestinationProgressStatus::noticeText(noticeOf(0), AppLanguage::zhHans),
              QStringLiteral("服务器无响应，正在重试：“connection refused”"));
    // The location itself does not answer, wherever it shows, while this lasts.
    const auto statusOfDrive = [&] { return viewModel->workspace().connectionStatus(drive); };
    EXPECT_EQ(statusOfDrive(), LocationConnectionStatus::serverNotAnswering(QStringLiteral("connection refused")));
    run->send(Event::backendResumed());
    ASSERT_TRUE(waitUntil([&] { return noticeOf(0).kind == Notice::Kind::none; }));
    EXPECT_EQ(statusOfDrive(), LocationConnectionStatus::connected());

    // A destination that ends has nothing more to wait for.
    run->send(Event::backendRetrying(QStringLiteral("i/o timeout")));
    run->send(Event::destinationFailed(drive.id, drive.name, QStringLiteral("Fatal: unable to save snapshot"), false));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().destinationStatuses()[0].state.kind == State::Kind::failed; }));
    EXPECT_EQ(noticeOf(0).kind, Notice::Kind::none);
    EXPECT_EQ(statusOfDrive().kind(), LocationConnectionStatus::Kind::backupFailed);
    EXPECT_EQ(logMessages(viewModel->activity().activityLog().size() - logged),
              (QStringList{QStringLiteral("The repository is locked by another program (process 4242 on laptop, user alice); "
                                          "waiting for it to finish…"),
                           QStringLiteral("The server does not answer; retrying: connection refused"),
                           QStringLiteral("The server answers again; uploading resumes."),
                           QStringLiteral("The server does not answer; retrying: i/o timeout"),
                           QStringLiteral("'Drive' sync failed: Fatal: unable to save snapshot")}));
    run->finish();
    waitUntilSettled();
}

// restic says nothing while the server holds its requests open: a destination whose bytes and
// files have not moved for a minute does not answer, wherever it shows, with how long, until they
// move again; restic's own retries say more and stay, and after its backup the destination's
// retention is not its progress.
TEST_F(BackupRunTest, ADestinationWhoseProgressStandsStillForAMinuteDoesNotAnswer)
{
    using Notice = DestinationProgressStatus::Notice;
    auto run = start(work.id);
    ASSERT_TRUE(run);
    const auto noticeOf = [&](qsizetype row) { return viewModel->backups().destinationStatuses()[row].notice; };
    const auto statusOfDrive = [&] { return viewModel->workspace().connectionStatus(drive); };
    const auto progress = [](qint64 bytes, qint64 files) {
        BackupStatusEvent event = status(0.5, files);
        event.bytesDone = bytes;
        return Event::status(event);
    };
    const qsizetype logged = viewModel->activity().activityLog().size();

    run->send(Event::destinationStarted(drive.id, drive.name, 1, 3));
    run->send(progress(100, 1));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().destinationStatuses()[0].percentDone == 0.5; }));
    environment.clock->advance(59);
    run->send(progress(100, 1));
    run->send(Event::status(status(0.5)));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().backupFilesDone() == 1; }));
    EXPECT_EQ(noticeOf(0).kind, Notice::Kind::none);
    EXPECT_EQ(statusOfDrive(), LocationConnectionStatus::connected());

    // A minute: the tick says so without a line of restic's; each further minute counts on.
    environment.clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return noticeOf(0).kind == Notice::Kind::serverSilent; }));
    EXPECT_EQ(noticeOf(0).silentMinutes, 1);
    EXPECT_EQ(statusOfDrive(), LocationConnectionStatus::serverNotAnswering(QStringLiteral("No answer for 1 min")));
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(statusOfDrive(), LocationConnectionStatus::serverNotAnswering(QStringLiteral("已 1 分钟无响应")));
    viewModel->settings().setAppLanguage(AppLanguage::en);
    EXPECT_EQ(DestinationProgressStatus::noticeText(noticeOf(0), AppLanguage::zhHans),
              QStringLiteral("服务器无响应，已 1 分钟没有进展"));
    environment.clock->advance(125);
    ASSERT_TRUE(waitUntil([&] { return noticeOf(0).silentMinutes == 3; }));
    EXPECT_EQ(statusOfDrive(), LocationConnectionStatus::serverNotAnswering(QStringLiteral("No answer for 3 min")));

    // The bytes move: it answers again.
    run->send(progress(200, 1));
    ASSERT_TRUE(waitUntil([&] { return noticeOf(0).kind == Notice::Kind::none; }));
    EXPECT_EQ(statusOfDrive(), LocationConnectionStatus::connected());

    // restic's own retry is said in its words, the silence not over it.
    run->send(Event::backendRetrying(QStringLiteral("i/o timeout")));
    environment.clock->advance(120);
    ASSERT_TRUE(waitUntil([&] { return noticeOf(0).kind == Notice::Kind::serverRetrying; }));
    run->send(Event::backendResumed());
    ASSERT_TRUE(waitUntil([&] { return noticeOf(0).kind == Notice::Kind::serverSilent; }));
    run->send(progress(300, 2));
    ASSERT_TRUE(waitUntil([&] { return noticeOf(0).kind == Notice::Kind::none; }));

    // After its backup the destination's retention is not its progress: the row prunes.
    run->send(Event::summary(BackupSummaryEvent{}));
    run->send(Event::retentionStarted(drive.id, drive.name));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().destinationStatuses()[0].state == State::pruning(); }));
    environment.clock->advance(120);
    run->send(Event::destinationCompleted(drive.id, drive.name, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().destinationStatuses()[0].state == State::done(); }));
    EXPECT_EQ(noticeOf(0).kind, Notice::Kind::none);
    EXPECT_EQ(logMessages(viewModel->activity().activityLog().size() - logged).mid(0, 6),
              (QStringList{QStringLiteral("The server does not answer; nothing has moved for 1 min"),
                           QStringLiteral("The server answers again; uploading resumes."),
                           QStringLiteral("The server does not answer; retrying: i/o timeout"),
                           QStringLiteral("The server answers again; uploading resumes."),
                           QStringLiteral("The server does not answer; nothing has moved for 2 min"),
                           QStringLiteral("The server answers again; uploading resumes.")}));
    run->finish();
    waitUntilSettled();
}

// After its backup a destination's row says that the retention runs and what it waits for; a lock
// that a program of this computer left when it ended is removed, and the log names that program.
// A retention that did not happen stays with the plan, with its reason, until the next run of the
// plan, its dismissal, or the unlock of the location whose lock kept it out.
TEST_F(BackupRunTest, TheRetentionAfterABackupSaysWhatItWaitsForAndWhyItWasSkipped)
{
    using Notice = DestinationProgressStatus::Notice;
    auto run = start(work.id);
    ASSERT_TRUE(run);
    const auto rowOf = [&](qsizetype row) { return viewModel->backups().destinationStatuses()[row]; };
    const qsizetype logged = viewModel->activity().activityLog().size();
    const QString lockedBy = QStringLiteral("unable to create lock in backend: repository is already locked by PID 4242 "
                                            "on laptop by alice (UID 1000, GID 1000)");

    run->send(Event::destinationStarted(drive.id, drive.name, 1, 3));
    run->send(Event::staleLockRemoved(
        QStringLiteral("unable to create lock in backend: repository is already locked exclusively by PID 977 on laptop "
                       "by alice"),
        ResticLockHolder{QStringLiteral("977"), QStringLiteral("laptop"), QStringLiteral("alice")}));
    run->send(Event::destinationCompleted(drive.id, drive.name, std::nullopt));
    run->send(Event::retentionStarted(drive.id, drive.name));
    ASSERT_TRUE(waitUntil([&] { return rowOf(0).state == State::pruning(); }));
    run->send(Event::lockWaiting(lockedBy, ResticLockHolder{QStringLiteral("4242"), QStringLiteral("laptop"),
                                                            QStringLiteral("alice")}));
    ASSERT_TRUE(waitUntil([&] { return rowOf(0).notice.kind == Notice::Kind::retentionLockWaiting; }));
    EXPECT_EQ(DestinationProgressStatus::noticeText(rowOf(0).notice, AppLanguage::en),
              QStringLiteral("Auto-prune waits for another program (process 4242 on laptop, user alice) to release the "
                             "repository's lock…"));
    EXPECT_EQ(DestinationProgressStatus::noticeText(rowOf(0).notice, AppLanguage::zhHans),
              QStringLiteral("自动轮转正在等待另一个程序（主机 laptop 上的进程 4242，用户 alice）释放仓库锁…"));

    const QString skippedFor = ResticEngineError::repositoryLocked(QStringLiteral("/srv/drive"), lockedBy).description();
    run->send(Event::retentionSkipped(drive.id, drive.name, skippedFor, lockedBy));
    run->send(Event::destinationStarted(spare.id, spare.name, 3, 3));
    run->send(Event::destinationCompleted(spare.id, spare.name, std::nullopt));
    run->send(Event::retentionStarted(spare.id, spare.name));
    run->send(Event::retentionSkipped(spare.id, spare.name, QStringLiteral("restic exited with status 1: disk full")));
    run->finish();
    waitUntilSettled();
    EXPECT_EQ(rowOf(0).state, State::done());
    EXPECT_EQ(rowOf(0).notice.kind, Notice::Kind::none);
    EXPECT_EQ(logMessages(viewModel->activity().activityLog().size() - logged),
              (QStringList{QStringLiteral("Removed the stale repository lock left by a program that has ended (process 977 "
                                          "on laptop, user alice); going on."),
                           QStringLiteral("Auto-prune waits for another program (process 4242 on laptop, user alice) to "
                                          "release the repository's lock…"),
                           QStringLiteral("Auto-prune of 'Drive' skipped: ") + skippedFor,
                           QStringLiteral("Auto-prune of 'Spare' skipped: restic exited with status 1: disk full")}));
    EXPECT_EQ(viewModel->backups().skippedRetentionsByPlanID().value(work.id),
              (QList<SkippedRetention>{{drive.id, drive.name, lockedBy, true},
                                       {spare.id, spare.name, QStringLiteral("restic exited with status 1: disk full"), false}}));
    // The backup stands: the run succeeded, and only the lock marks the drive.
    EXPECT_FALSE(viewModel->backups().lastBackupErrorByPlanID().contains(work.id));
    EXPECT_EQ(viewModel->workspace().connectionStatus(drive).kind(), LocationConnectionStatus::Kind::repositoryLocked);
    EXPECT_FALSE(viewModel->workspace().runtimeConnectionErrorByRepoID().contains(spare.id));

    // Unlocking the drive is the way out of its skip; the other one stays.
    ASSERT_TRUE(await(viewModel->locations().unlockRepository(drive.id)));
    EXPECT_EQ(viewModel->backups().skippedRetentionsByPlanID().value(work.id),
              (QList<SkippedRetention>{{spare.id, spare.name, QStringLiteral("restic exited with status 1: disk full"), false}}));
    viewModel->backups().dismissSkippedRetentions(work.id);
    EXPECT_FALSE(viewModel->backups().skippedRetentionsByPlanID().contains(work.id));

    // A new run of the plan starts without the last one's skips.
    run = start(work.id);
    ASSERT_TRUE(run);
    run->send(Event::retentionSkipped(drive.id, drive.name, skippedFor, lockedBy));
    run->finish();
    waitUntilSettled();
    ASSERT_EQ(viewModel->backups().skippedRetentionsByPlanID().value(work.id).size(), 1);
    run = start(work.id);
    ASSERT_TRUE(run);
    EXPECT_FALSE(viewModel->backups().skippedRetentionsByPlanID().contains(work.id));
    run->finish();
    waitUntilSettled();
}

TEST_F(BackupRunTest, SuccessFailureAndCancellationEndings)
{
    // Failure: failure time now, the plan's redacted error, the banner.
    auto run = start(work.id);
    ASSERT_TRUE(run);
    run->fail(ResticEngineError::commandFailed(1, QStringLiteral("Fatal: wrong key AKIAIOSFODNN7EXAMPLE")));
    waitUntilSettled();
    EXPECT_EQ(viewModel->scheduler().lastScheduledBackupFailureByPlanID().value(work.id), environment.clock->now());
    const QString planError = viewModel->backups().lastBackupErrorByPlanID().value(work.id);
    EXPECT_TRUE(planError.startsWith(QStringLiteral("restic exited with status 1")));
    EXPECT_FALSE(planError.contains(QStringLiteral("IOSFODNN7EXAMPLE")));
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), planError);

    // Success: the failure time and the plan's error go, the workspace is read again.
    const qsizetype loads = coordinator->callCount(QStringLiteral("loadWorkspaceState"));
    run = start(work.id);
    ASSERT_TRUE(run);
    EXPECT_FALSE(viewModel->backups().lastBackupErrorByPlanID().contains(work.id));
    run->finish();
    waitUntilSettled();
    EXPECT_FALSE(viewModel->scheduler().lastScheduledBackupFailureByPlanID().contains(work.id));
    EXPECT_EQ(viewModel->backups().backupPercentDone(), 1.0);
    EXPECT_GT(coordinator->callCount(QStringLiteral("loadWorkspaceState")), loads);

    // Cancellation: the run is stopped at once, and settles as cancelled.
    run = start(work.id);
    ASSERT_TRUE(run);
    run->send(Event::destinationStarted(drive.id, drive.name, 1, 3));
    run->send(Event::status(status(0.4)));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().backupPercentDone() == 0.4; }));
    viewModel->backups().cancelActiveBackup();
    EXPECT_TRUE(waitUntil([&] { return run->wasStopped(); }));
    EXPECT_TRUE(viewModel->backups().isBackingUp());
    waitUntilSettled();
    EXPECT_TRUE(run->wasStopped());
    EXPECT_EQ(viewModel->activity().activityLog().first().message(),
              QStringLiteral("Backup cancelled safely; existing snapshots intact."));
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::warning);
    EXPECT_EQ(viewModel->backups().backupPercentDone(), 0.4);
    EXPECT_FALSE(viewModel->scheduler().lastScheduledBackupFailureByPlanID().contains(work.id));
    EXPECT_FALSE(viewModel->backups().lastBackupErrorByPlanID().contains(work.id));
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
}

} // namespace
} // namespace halvet::test
