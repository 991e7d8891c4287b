#include "Support/ViewModelFixture.h"

#include "Support/PartChanges.h"
#include "Support/ScriptedCoordinator.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "Services/DiagnosticLogStore.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace halvet::test {
namespace {

class ActivityLogAndErrorsTest : public ::testing::Test
{
protected:
    void SetUp() override { viewModel->settings().setAppLanguage(AppLanguage::en); }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
};

TEST_F(ActivityLogAndErrorsTest, KeepsTheNewest200LinesAsTheFileHasThem)
{
    for (int i = 1; i <= 201; ++i)
        viewModel->activity().appendLog(ActivityLogEntry::Level::info, QStringLiteral("line %1").arg(i));
    const QList<ActivityLogEntry> &log = viewModel->activity().activityLog();
    ASSERT_EQ(log.size(), 200);
    EXPECT_EQ(log.first().message(), QStringLiteral("line 201"));
    EXPECT_EQ(log.last().message(), QStringLiteral("line 2"));

    viewModel->activity().appendLog(ActivityLogEntry::Level::warning, QStringLiteral("two\nlines with key AKIAIOSFODNN7EXAMPLE"));
    const ActivityLogEntry newest = viewModel->activity().activityLog().first();
    EXPECT_FALSE(newest.message().contains(QLatin1Char('\n')));
    EXPECT_FALSE(newest.message().contains(QStringLiteral("IOSFODNN7EXAMPLE")));
    EXPECT_TRUE(newest.message().startsWith(QStringLiteral("two lines with key AKIA")));

    // The file receives the same line (termination writes what is queued).
    viewModel->prepareForTermination();
    DiagnosticLogStore store(environment.diagnosticLogFile());
    const QList<DiagnosticLogRecord> records = store.loadRecordsForReport(false, 1);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().message, newest.message());
    EXPECT_EQ(records.first().level, DiagnosticLogRecord::Level::warning);
}

// Start-up reads the log file while lines are logged; the file keeps no ids, so a line written
// before the read finished comes back as a record of its own and must not show twice.
TEST_F(ActivityLogAndErrorsTest, ALineLoggedWhileTheFileIsReadShowsOnce)
{
    viewModel->activity().appendLog(ActivityLogEntry::Level::warning, QStringLiteral("meanwhile"));
    viewModel->prepareForTermination();
    const QList<DiagnosticLogRecord> records
        = DiagnosticLogStore(environment.diagnosticLogFile()).loadRecordsForReport(false, int(ActivityFeed::maximumLength));
    ASSERT_EQ(records.size(), 1);
    ASSERT_EQ(records.first().message, QStringLiteral("meanwhile"));

    viewModel->activity().seed(records);
    const QList<ActivityLogEntry> &log = viewModel->activity().activityLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.first().message(), QStringLiteral("meanwhile"));
}

// A line wakes those who follow the log, not the screens that follow every other field.
TEST_F(ActivityLogAndErrorsTest, ALineWakesOnlyTheLogsFollowers)
{
    QSignalSpy log(&viewModel->activity(), &ActivityFeed::activityLogChanged);
    test::PartChanges fields(*viewModel);
    viewModel->activity().appendLog(ActivityLogEntry::Level::info, QStringLiteral("a line"));
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(fields.count(), 0);
    // A failure of a backup's destination is a line and a field (here its secrets found incomplete).
    viewModel->backups().handleBackupEvent(
        BackupProgressEvent::destinationFailed(QUuid::createUuid(), QStringLiteral("NAS"), QStringLiteral("offline"), true),
        QUuid::createUuid());
    EXPECT_EQ(log.count(), 2);
    EXPECT_GE(fields.count(), 1);
}

// A line the application writes in both languages is shown in the language chosen later; the file
// keeps the one chosen when it was written, and restic's own words have a single form.
TEST_F(ActivityLogAndErrorsTest, LinesFollowTheChosenLanguageAndTheFileKeepsTheWrittenOne)
{
    viewModel->scheduler().setPauseDuration(30);
    viewModel->activity().appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已跳过 key AKIAIOSFODNN7EXAMPLE\n下一行"),
                         QStringLiteral("Skipped key AKIAIOSFODNN7EXAMPLE\nnext line"));
    viewModel->backups().handleBackupEvent(BackupProgressEvent::verboseStatus(BackupVerboseStatusEvent{
                                     QStringLiteral("new"), QStringLiteral("/home/a/b"), {}, {}, {}, {}, {}, {}}),
                                 QUuid::createUuid());
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    const QList<ActivityLogEntry> log = viewModel->activity().activityLog();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[2].message(AppLanguage::zhHans), QStringLiteral("已暂停自动调度 30 分钟。"));
    EXPECT_EQ(log[2].message(AppLanguage::en), QStringLiteral("Scheduled backups paused for 30 minutes."));
    EXPECT_EQ(log[2].message(), QStringLiteral("Scheduled backups paused for 30 minutes."));
    // Both forms are redacted and made one line, as the record is.
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        EXPECT_FALSE(log[1].message(language).contains(QStringLiteral("IOSFODNN7EXAMPLE")));
        EXPECT_FALSE(log[1].message(language).contains(QLatin1Char('\n')));
    }
    EXPECT_TRUE(log[1].message(AppLanguage::zhHans).startsWith(QStringLiteral("已跳过 key AKIA")));
    EXPECT_EQ(log[0].message(AppLanguage::zhHans), QStringLiteral("[new] /home/a/b"));
    EXPECT_EQ(log[0].message(AppLanguage::en), QStringLiteral("[new] /home/a/b"));

    viewModel->prepareForTermination();
    DiagnosticLogStore store(environment.diagnosticLogFile());
    const QList<DiagnosticLogRecord> records = store.loadRecordsForReport(false, 3);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[2].message, QStringLiteral("Scheduled backups paused for 30 minutes."));
    EXPECT_EQ(records[1].message, log[1].message(AppLanguage::en));
}

TEST_F(ActivityLogAndErrorsTest, IncompleteSecretsAreAWarningThatMarksTheLocation)
{
    const QUuid photos = QUuid::createUuid();
    viewModel->activity().reportError(
        std::make_exception_ptr(CoordinatorError::credentialsIncomplete(photos, QStringLiteral("Photos"))));
    const QString expected = QStringLiteral(
        "Storage location 'Photos' is missing required credentials. Complete them in Edit Connection to resume.");
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), expected);
    EXPECT_EQ(viewModel->workspace().credentialCompletenessByRepoID().value(photos, true), false);
    EXPECT_EQ(viewModel->activity().missingCredentialsErrorRepoID(), photos);
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::warning);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), expected);

    // The banner follows the language chosen afterwards, until another message replaces it.
    const QString chinese = QStringLiteral("存储位置「Photos」尚未补填完整访问密钥，请先补填保存后即可正常备份与访问。");
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), chinese);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(AppLanguage::zhHans), chinese);
    viewModel->settings().setAppLanguage(AppLanguage::en);
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), expected);
    viewModel->activity().reportError(std::make_exception_ptr(std::runtime_error("disk full")));
    const std::optional<QString> english = viewModel->activity().activeErrorMessage();
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), english);
}

TEST_F(ActivityLogAndErrorsTest, ErrorTextIsRedactedBeforeItIsShown)
{
    viewModel->activity().reportError(std::make_exception_ptr(
        std::runtime_error("connect https://alice:pa55@host.example failed for AKIAIOSFODNN7EXAMPLE")));
    ASSERT_TRUE(viewModel->activity().activeErrorMessage());
    EXPECT_FALSE(viewModel->activity().activeErrorMessage()->contains(QStringLiteral("pa55")));
    EXPECT_FALSE(viewModel->activity().activeErrorMessage()->contains(QStringLiteral("IOSFODNN7EXAMPLE")));
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::error);
    EXPECT_FALSE(viewModel->activity().isRepositoryLockedError());
}

TEST_F(ActivityLogAndErrorsTest, ALockIsMarkedOnTheRepositoryOfTheFailedOperation)
{
    const auto lockError = std::make_exception_ptr(
        ResticEngineError::repositoryLocked(QStringLiteral("/srv/a"), QStringLiteral("repository is already locked")));
    const RepositoryProfile a = localLocation(QStringLiteral("A"), QStringLiteral("/srv/a"));
    const RepositoryProfile b = localLocation(QStringLiteral("B"), QStringLiteral("/srv/b"));
    const BackupPlan toB = backupPlan(QStringLiteral("To B"), {b.id});
    coordinator->setWorkspace(workspaceOf({a, b}, {toB}));
    await(viewModel->workspace().reloadWorkspace());
    viewModel->navigation().selectSidebar(SidebarSelection::location(b.id));
    coordinator->onVerifyRepositoryIntegrity = [&](const QUuid &, const std::optional<QString> &,
                                                   std::stop_token) -> IntegrityCheckResult {
        std::rethrow_exception(lockError);
    };
    coordinator->onApplyRetentionPolicy = [&](const QUuid &, RetentionPreset, std::stop_token) -> ForgetPruneResult {
        std::rethrow_exception(lockError);
    };

    // A backup writes to B (and B was named by an earlier lock) while an operation on A fails.
    struct Case
    {
        const char *operation;
        std::function<AsyncTask<>()> run;
    };
    const Case cases[] = {
        {"check", [&] { return viewModel->maintenance().runIntegrityCheck(a.id, std::nullopt); }},
        {"prune",
         [&] { return viewModel->maintenance().runManualRetentionPrune(a.id, RetentionPreset::compact3d2w1m); }},
    };
    ASSERT_TRUE(viewModel->backups().startBackup(toB.id, true));
    const std::shared_ptr<ScriptedBackupRun> run = coordinator->waitForBackupRun(0);
    ASSERT_TRUE(run);
    run->send(BackupProgressEvent::destinationStarted(b.id, b.name, 1, 1));
    ASSERT_TRUE(waitUntil([&] { return viewModel->backups().activeBackupRepositoryID() == b.id; }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        // The earlier lock of B, its banner closed.
        viewModel->activity().reportError(lockError, b.id);
        viewModel->activity().dismissError();
        ASSERT_EQ(viewModel->activity().lockedRepositoryID(), b.id);
        ASSERT_FALSE(viewModel->activity().isRepositoryLockedError());
        await(c.run());
        EXPECT_TRUE(viewModel->activity().isRepositoryLockedError());
        EXPECT_EQ(viewModel->activity().lockedRepositoryID(), a.id);
    }
    run->finish();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->backups().isBackingUp(); }));

    // A lock error of no particular repository marks none: no unlock is offered for a guess.
    viewModel->activity().reportError(lockError);
    EXPECT_EQ(viewModel->activity().activeErrorMessage(), ResticEngineError::repositoryLocked(QStringLiteral("/srv/a"), QStringLiteral("repository is already locked")).description());
    EXPECT_FALSE(viewModel->activity().isRepositoryLockedError());
    EXPECT_FALSE(viewModel->activity().lockedRepositoryID());
}

} // namespace
} // namespace halvet::test
