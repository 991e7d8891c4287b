// The activity part alone, over a real diagnostic log: what an error of each kind shows and marks,
// which marks outlive what closes the banner, and where the records read back from the log go.
#include "Support/PartFixture.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace halvet::test {
namespace {

class ActivityFeedTest : public ::testing::Test
{
protected:
    void SetUp() override { parts.settings().setAppLanguage(AppLanguage::en); }

    PartFixture parts;
    ActivityFeed &activity = parts.activity();
    // Made now, so that it hears of the secrets the activity part finds missing.
    WorkspaceModel &workspace = parts.workspace();
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
};

// The banner's text in English and, after a change of language, in Chinese; the log's line; the
// marks of a location whose secrets are missing and of a locked repository. A lock is marked only
// on the repository the failed operation names, and a lock another program holds now is no stale
// lock: no unlock is offered for either.
TEST_F(ActivityFeedTest, WhatAnErrorOfEachKindShowsAndMarks)
{
    const QString lockedText = ResticEngineError::repositoryLocked(QStringLiteral("/srv/a"),
                                                                   QStringLiteral("repository is already locked"))
                                   .description();
    const QString inUseText
        = ResticEngineError::lockInUse(QStringLiteral("/srv/a"), QStringLiteral("locked by restic backup (PID 7)"))
              .description();
    struct Case
    {
        const char *kind;
        std::exception_ptr error;
        // The repository the failed operation worked on.
        std::optional<QUuid> repositoryID;
        QString english;
        QString chinese;
        ActivityLogEntry::Level level = ActivityLogEntry::Level::error;
        std::optional<QUuid> missingCredentials = std::nullopt;
        bool locked = false;
        std::optional<QUuid> lockedRepository = std::nullopt;
    };
    const Case cases[] = {
        {.kind = "secrets missing",
         .error = std::make_exception_ptr(CoordinatorError::credentialsIncomplete(b, QStringLiteral("Photos"))),
         .repositoryID = b,
         .english = QStringLiteral("Storage location 'Photos' is missing required credentials. Complete them in "
                                   "Edit Connection to resume."),
         .chinese = QStringLiteral("存储位置「Photos」尚未补填完整访问密钥，请先补填保存后即可正常备份与访问。"),
         .level = ActivityLogEntry::Level::warning,
         .missingCredentials = b},
        {.kind = "a location of the repository exists",
         .error = std::make_exception_ptr(CoordinatorError::locationAlreadyExists(a, QStringLiteral("Jo's drive"))),
         .repositoryID = std::nullopt,
         .english = QStringLiteral("Storage location 'Jo's drive' already connects to this repository, so it is not "
                                   "imported again; it is selected."),
         .chinese = QStringLiteral("存储位置「Jo's drive」已连接此仓库，无需重复导入；已为您选中它。"),
         .level = ActivityLogEntry::Level::warning},
        {.kind = "a lock on the repository worked on",
         .error = std::make_exception_ptr(ResticEngineError::repositoryLocked(
             QStringLiteral("/srv/a"), QStringLiteral("repository is already locked"))),
         .repositoryID = a,
         .english = lockedText,
         .chinese = lockedText,
         .locked = true,
         .lockedRepository = a},
        {.kind = "a lock of an operation that names no repository",
         .error = std::make_exception_ptr(ResticEngineError::repositoryLocked(
             QStringLiteral("/srv/a"), QStringLiteral("repository is already locked"))),
         .repositoryID = std::nullopt,
         .english = lockedText,
         .chinese = lockedText},
        {.kind = "a lock another program holds",
         .error = std::make_exception_ptr(ResticEngineError::lockInUse(
             QStringLiteral("/srv/a"), QStringLiteral("locked by restic backup (PID 7)"))),
         .repositoryID = a,
         .english = inUseText,
         .chinese = inUseText},
        {.kind = "a wrong password",
         .error = std::make_exception_ptr(ResticEngineError::wrongPassword()),
         .repositoryID = a,
         .english = ResticEngineError::wrongPassword().description(),
         .chinese = ResticEngineError::wrongPassword().description()},
        {.kind = "something that is no error of ours",
         .error = std::make_exception_ptr(42),
         .repositoryID = a,
         .english = QStringLiteral("Unknown error."),
         .chinese = QStringLiteral("Unknown error.")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.kind);
        parts.settings().setAppLanguage(AppLanguage::en);
        activity.dismissError();
        activity.clearRepositoryLock();
        activity.noteMissingCredentials(std::nullopt);

        activity.reportError(test.error, test.repositoryID);
        EXPECT_EQ(activity.activeErrorMessage(), test.english);
        ASSERT_FALSE(activity.activityLog().isEmpty());
        const ActivityLogEntry line = activity.activityLog().first();
        EXPECT_EQ(line.level(), test.level);
        EXPECT_EQ(line.message(AppLanguage::en), test.english);
        EXPECT_EQ(line.message(AppLanguage::zhHans), test.chinese);
        EXPECT_EQ(activity.missingCredentialsErrorRepoID(), test.missingCredentials);
        EXPECT_EQ(activity.isRepositoryLockedError(), test.locked);
        EXPECT_EQ(activity.lockedRepositoryID(), test.lockedRepository);

        // The part follows the language by itself: no root is here to tell it.
        parts.settings().setAppLanguage(AppLanguage::zhHans);
        EXPECT_EQ(activity.activeErrorMessage(), test.chinese);
    }
    // Only the location whose secrets are missing is marked so in the workspace.
    EXPECT_EQ(workspace.credentialCompletenessByRepoID(), (QHash<QUuid, bool>{{b, false}}));
}

// What closes the banner, what empties it and what forgets a location each leave the marks the
// others still need: a closed banner keeps the repository to unlock from the location's page, an
// operation that starts afresh keeps the banner's offer to unlock, a removed location takes only
// its own marks.
TEST_F(ActivityFeedTest, WhichMarksOutliveWhatClosesTheBanner)
{
    struct Case
    {
        const char *step;
        std::function<void()> apply;
        bool message = true;
        bool locked = true;
        std::optional<QUuid> lockedRepository;
        std::optional<QUuid> missingCredentials;
    };
    const Case cases[] = {
        {.step = "the banner closed",
         .apply = [&] { activity.dismissError(); },
         .message = false,
         .locked = false,
         .lockedRepository = a,
         .missingCredentials = b},
        {.step = "an operation starts afresh",
         .apply = [&] { activity.clearErrorMessage(); },
         .message = false,
         .lockedRepository = a,
         .missingCredentials = b},
        {.step = "the repository unlocked",
         .apply = [&] { activity.clearRepositoryLock(); },
         .locked = false,
         .lockedRepository = std::nullopt,
         .missingCredentials = b},
        {.step = "the locked repository forgotten",
         .apply = [&] { activity.forgetLockedRepository(); },
         .lockedRepository = std::nullopt,
         .missingCredentials = b},
        {.step = "the location with missing secrets removed",
         .apply = [&] { activity.forgetRemovedLocations({a}); },
         .lockedRepository = a,
         .missingCredentials = std::nullopt},
        {.step = "the locked location removed",
         .apply = [&] { activity.forgetRemovedLocations({b}); },
         .locked = false,
         .lockedRepository = std::nullopt,
         .missingCredentials = b},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.step);
        activity.reportError(std::make_exception_ptr(ResticEngineError::repositoryLocked(
                                 QStringLiteral("/srv/a"), QStringLiteral("repository is already locked"))),
                             a);
        activity.noteMissingCredentials(b);
        test.apply();
        EXPECT_EQ(activity.activeErrorMessage().has_value(), test.message);
        EXPECT_EQ(activity.isRepositoryLockedError(), test.locked);
        EXPECT_EQ(activity.lockedRepositoryID(), test.lockedRepository);
        EXPECT_EQ(activity.missingCredentialsErrorRepoID(), test.missingCredentials);
    }
}

// At start-up the log is filled from the diagnostic log, read on a worker thread: the lines logged
// while it was read stay in front, and the log keeps its length.
TEST_F(ActivityFeedTest, RecordsReadBackGoBehindTheLinesLoggedMeanwhile)
{
    for (int i = 1; i <= 300; ++i) {
        parts.logStore->append(DiagnosticLogRecord::Level::info, QStringLiteral("earlier %1").arg(i),
                               parts.clock->now().addSecs(i - 1000));
    }
    const QList<DiagnosticLogRecord> records = parts.logStore->loadRecentRecords(int(ActivityFeed::maximumLength));
    activity.appendLog(ActivityLogEntry::Level::info, QStringLiteral("first meanwhile"));
    activity.appendLog(ActivityLogEntry::Level::warning, QStringLiteral("其次"), QStringLiteral("second meanwhile"));

    activity.seed(records);
    const QList<ActivityLogEntry> &log = activity.activityLog();
    ASSERT_EQ(log.size(), ActivityFeed::maximumLength);
    EXPECT_EQ(log[0].message(), QStringLiteral("second meanwhile"));
    EXPECT_EQ(log[0].message(AppLanguage::zhHans), QStringLiteral("其次"));
    EXPECT_EQ(log[1].message(), QStringLiteral("first meanwhile"));
    EXPECT_EQ(log[2].message(), QStringLiteral("earlier 300"));
    EXPECT_EQ(log[2].level(), ActivityLogEntry::Level::info);
    EXPECT_EQ(log.last().message(), QStringLiteral("earlier 103"));
}

} // namespace
} // namespace halvet::test
