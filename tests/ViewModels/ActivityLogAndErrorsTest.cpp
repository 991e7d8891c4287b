#include "ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "Services/DiagnosticLogStore.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace halvet::test {
namespace {

class ActivityLogAndErrorsTest : public ::testing::Test
{
protected:
    void SetUp() override { viewModel->setAppLanguage(AppLanguage::en); }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
};

TEST_F(ActivityLogAndErrorsTest, KeepsTheNewest200LinesAsTheFileHasThem)
{
    for (int i = 1; i <= 201; ++i)
        viewModel->appendLog(ActivityLogEntry::Level::info, QStringLiteral("line %1").arg(i));
    const QList<ActivityLogEntry> &log = viewModel->activityLog();
    ASSERT_EQ(log.size(), 200);
    EXPECT_EQ(log.first().message(), QStringLiteral("line 201"));
    EXPECT_EQ(log.last().message(), QStringLiteral("line 2"));

    viewModel->appendLog(ActivityLogEntry::Level::warning, QStringLiteral("two\nlines with key AKIAIOSFODNN7EXAMPLE"));
    const ActivityLogEntry newest = viewModel->activityLog().first();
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

TEST_F(ActivityLogAndErrorsTest, IncompleteSecretsAreAWarningThatMarksTheLocation)
{
    const QUuid photos = QUuid::createUuid();
    viewModel->reportError(
        std::make_exception_ptr(CoordinatorError::credentialsIncomplete(photos, QStringLiteral("Photos"))));
    const QString expected = QStringLiteral(
        "Storage location 'Photos' is missing required credentials. Complete them in Edit Connection to resume.");
    EXPECT_EQ(viewModel->activeErrorMessage(), expected);
    EXPECT_EQ(viewModel->credentialCompletenessByRepoID().value(photos, true), false);
    EXPECT_EQ(viewModel->missingCredentialsErrorRepoID(), photos);
    EXPECT_EQ(viewModel->activityLog().first().level(), ActivityLogEntry::Level::warning);
    EXPECT_EQ(viewModel->activityLog().first().message(), expected);
}

TEST_F(ActivityLogAndErrorsTest, ErrorTextIsRedactedBeforeItIsShown)
{
    viewModel->reportError(std::make_exception_ptr(
        std::runtime_error("connect https://alice:pa55@host.example failed for AKIAIOSFODNN7EXAMPLE")));
    ASSERT_TRUE(viewModel->activeErrorMessage());
    EXPECT_FALSE(viewModel->activeErrorMessage()->contains(QStringLiteral("pa55")));
    EXPECT_FALSE(viewModel->activeErrorMessage()->contains(QStringLiteral("IOSFODNN7EXAMPLE")));
    EXPECT_EQ(viewModel->activityLog().first().level(), ActivityLogEntry::Level::error);
    EXPECT_FALSE(viewModel->isRepositoryLockedError());
}

TEST_F(ActivityLogAndErrorsTest, LockNamesTheRepositoryAtWork)
{
    const auto lockError = std::make_exception_ptr(
        ResticEngineError::repositoryLocked(QStringLiteral("/srv/a"), QStringLiteral("repository is already locked")));
    const QUuid backingUp = QUuid::createUuid();
    const QUuid checking = QUuid::createUuid();
    const RepositoryProfile selected = localLocation(QStringLiteral("Selected"));
    viewModel->setWorkspaceState(workspaceOf({selected}, {}));
    viewModel->setSidebarSelection(SidebarSelection::location(selected.id));

    struct Case
    {
        std::optional<QUuid> backup;
        std::optional<QUuid> check;
        std::optional<QUuid> expected;
    };
    for (const Case &c : {Case{backingUp, checking, backingUp}, Case{std::nullopt, checking, checking},
                          Case{std::nullopt, std::nullopt, selected.id}}) {
        viewModel->setLockedRepositoryID(std::nullopt);
        viewModel->setActiveBackupRepositoryID(c.backup);
        viewModel->setCheckingRepositoryID(c.check);
        viewModel->reportError(lockError);
        EXPECT_TRUE(viewModel->isRepositoryLockedError());
        EXPECT_EQ(viewModel->lockedRepositoryID(), c.expected);
    }
    // A repository already named stays.
    viewModel->setActiveBackupRepositoryID(backingUp);
    viewModel->reportError(lockError);
    EXPECT_EQ(viewModel->lockedRepositoryID(), selected.id);
}

} // namespace
} // namespace halvet::test
