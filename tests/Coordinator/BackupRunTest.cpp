/*
 * Tests whole backup runs of the coordinator, from runBackup() to the end of its event stream,
 * with a scripted engine in place of restic. A test adds locations and a plan to the harness, may
 * replace engine handlers, then usually lets run() drain the stream and compares events, final
 * error, recorded engine calls and stored workspace. Handlers run on another thread, so tests that
 * cancel or hold up a run first reach a known point through Signal or GateHolder. The fixture
 * shares the engine, profile store and keyring with the harness, which lets a test make them fail
 * while the coordinator uses them.
 */
#include "Coordinator/CoordinatorError.h"
#include "Coordinator/PerRepositoryGate.h"
#include "Support/EngineTimeBound.h"
#include "Engine/ResticEngineError.h"
#include "Storage/TildeExpansion.h"
#include "Support/CoordinatorHarness.h"
#include "Support/FakeBackupEngine.h"
#include "Support/FakeCredentialStore.h"
#include "Support/FlakyProfileStore.h"
#include "Support/MissingTestTool.h"
#include "Persistence/WorkspaceFileError.h"
#include "Security/CredentialStoreError.h"
#include "Services/CacheGovernorError.h"

#include <QDir>
#include <QSysInfo>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::CoordinatorHarness;
using test::EngineTimeBound;
using test::eventually;
using test::describeEvents;
using test::errorAs;
using test::FakeBackupEngine;

// A one-shot signal between a test and an engine handler running on another thread.
class Signal
{
public:
    // The flag stays set, so a wait() that begins after raise() returns at once. There is no way
    // to reset it: each round of a test needs a new Signal.
    void raise()
    {
        {
            // The inner block releases the mutex before the notification, so the woken thread does
            // not have to wait for it again.
            std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        m_changed.notify_all();
    }
    // False when the bound ran out first.
    bool wait(std::chrono::milliseconds bound = 10s)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before sleeping and after each wake-up, which covers both an
        // early raise() and a spurious wake-up.
        return m_changed.wait_for(lock, bound, [&] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};


// The end time is fixed, so a test can compare a location's lastBackupAt with
// summaryOf({}).backupEnd. Passing an empty optional makes a summary that names no snapshot.
BackupSummaryEvent summaryOf(std::optional<QString> snapshotID)
{
    BackupSummaryEvent summary;
    summary.snapshotID = std::move(snapshotID);
    summary.backupEnd = QDateTime::fromString(QStringLiteral("2026-05-01T12:00:00Z"), Qt::ISODate);
    summary.totalFilesProcessed = 3;
    return summary;
}

// The repository key is the first field; the other four stay empty, which is enough for a location
// in a local folder.
RepositorySecrets backupKeyOnly(const QString &key)
{
    return RepositorySecrets{key, {}, {}, {}, {}};
}

// Each test gets its own engine, store, keyring and in-memory workspace. The names map goes to
// describeEvents(), which turns events into short texts such as "started A 1/2" that name a
// location instead of its id.
class BackupRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cap is a stored setting outside the harness, so a value from an earlier test is
        // cleared first. An invalid QVariant stands for "not set".
        CoordinatorHarness::setStoredCacheCap(QVariant());
        source = harness.makeFolder(QStringLiteral("source"));
        // Every backup by default: one status line and a summary naming snapshot "snap-" + the
        // repository folder's name.
        engine->onBackup = [](const EngineConnection &connection, const QStringList &, const BackupOptions &,
                              const FakeBackupEngine::BackupYield &yield, std::stop_token) {
            yield(BackupProgressEvent::status(BackupStatusEvent{}));
            yield(BackupProgressEvent::summary(summaryOf(QStringLiteral("snap-") + QFileInfo(*connection.backend.localPath()).fileName())));
        };
    }

    // Makes a real folder, so the destination counts as available. Its last path part is the name,
    // which is how the default handler arrives at "snap-A" for a location named A. Passing
    // std::nullopt for the secrets leaves the location without a keyring item.
    RepositoryProfile addLocal(const QString &name, std::optional<RepositorySecrets> secrets = backupKeyOnly(QStringLiteral("key")))
    {
        const RepositoryProfile profile =
            harness.addLocation(name, RepositoryBackend::local(harness.makeFolder(QStringLiteral("repos/") + name)), secrets);
        names.insert(profile.id, name);
        return profile;
    }
    // A location on a removable drive that is not plugged in.
    RepositoryProfile addUnmounted(const QString &name)
    {
        // The fresh UUID keeps the path from matching a folder that happens to exist on the
        // machine. The secrets are complete, so a skip can be put down to the absent drive.
        const QString path = QStringLiteral("/media/halvet-absent-%1/%2").arg(QUuid::createUuid().toString(QUuid::Id128), name);
        const RepositoryProfile profile = harness.addLocation(name, RepositoryBackend::local(path), backupKeyOnly(QStringLiteral("key")));
        names.insert(profile.id, name);
        return profile;
    }

    // Every prune removes `removed` snapshots (read at each prune) and keeps 4; the snapshots
    // left are listed as "newest-after-prune".
    void scriptPrunes(const qint64 &removed)
    {
        // The handler keeps a reference to the caller's variable, which must therefore live until
        // the last run of the test has ended.
        engine->onForgetAndPrune = [&removed](const EngineConnection &, RetentionPreset preset,
                                              const std::optional<ForgetFilter> &, std::stop_token) {
            ForgetPruneResult result;
            result.preset = preset;
            result.removedSnapshotsCount = removed;
            result.keptSnapshotsCount = 4;
            return result;
        };
        // The id differs from the "snap-" ids of the backups, so a test can tell which of the two
        // was recorded last.
        engine->onListSnapshots = [](const EngineConnection &, std::stop_token) {
            ResticSnapshot newest;
            newest.id = QStringLiteral("newest-after-prune");
            return QList<ResticSnapshot>{newest};
        };
    }

    // Blocks until the stream ends and returns its events in order together with the final error,
    // if there is one. The 60 second bound is there so that a run that never ends does not hold up
    // the whole suite. Handlers may refer to locals of the test, because the run is over when this
    // returns.
    CoordinatorHarness::Drained<BackupProgressEvent> run(const QUuid &planID)
    {
        EngineTimeBound bound(60s);
        EventStream<BackupProgressEvent> stream = harness.coordinator().runBackup(planID);
        return CoordinatorHarness::drain(stream, bound.token());
    }

    // Reads the workspace again on each call, so it shows what a run recorded; the BackupPlan held
    // by the test is a copy and does not change. The result is empty for an unknown id, and the
    // tests dereference it directly because they stored the plan themselves.
    std::optional<BackupPlan> storedPlan(const QUuid &id)
    {
        for (const BackupPlan &plan : harness.workspace().plans) {
            if (plan.id == id)
                return plan;
        }
        return std::nullopt;
    }
    // Like storedPlan(), reads the current workspace, where a run records the last snapshot and
    // the time of the last backup.
    std::optional<RepositoryProfile> storedLocation(const QUuid &id)
    {
        for (const RepositoryProfile &profile : harness.workspace().repositories) {
            if (profile.id == id)
                return profile;
        }
        return std::nullopt;
    }

    std::shared_ptr<FakeBackupEngine> engine = std::make_shared<FakeBackupEngine>();
    std::shared_ptr<test::FlakyProfileStore> store = std::make_shared<test::FlakyProfileStore>();
    std::shared_ptr<test::FakeCredentialStore> keyring = std::make_shared<test::FakeCredentialStore>();
    // Built from the three members above it, so it must stay declared after them: members are
    // initialised in the order of declaration.
    CoordinatorHarness harness{engine, CoordinatorHarness::Workspace::inMemory, store, keyring};
    QHash<QUuid, QString> names;
    QString source;
};

// A skipped destination still counts in the numbering, so the folder starts as 2/2. The skip is an
// event and not an error, and one successful destination is enough for the plan to count as run.
TEST_F(BackupRunTest, AnUnmountedDriveIsSkippedAndTheNextDestinationRuns)
{
    const RepositoryProfile drive = addUnmounted(QStringLiteral("Drive"));
    const RepositoryProfile folder = addLocal(QStringLiteral("Folder"));
    const BackupPlan plan = harness.addPlan(QStringLiteral("Home"), {drive.id, folder.id}, {source});

    const auto result = run(plan.id);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(describeEvents(result.events, names),
              (QStringList{QStringLiteral("skipped Drive"), QStringLiteral("started Folder 2/2"), QStringLiteral("status"),
                           QStringLiteral("summary snap-Folder"), QStringLiteral("completed Folder snap-Folder")}));
    EXPECT_TRUE(storedPlan(plan.id)->lastRunAt);
    EXPECT_EQ(storedLocation(folder.id)->lastSnapshotID, QStringLiteral("snap-Folder"));
    EXPECT_EQ(storedLocation(folder.id)->lastBackupAt, summaryOf({}).backupEnd);
    EXPECT_EQ(engine->count(QStringLiteral("backup")), 1);
    EXPECT_EQ(engine->count(QStringLiteral("cleanupCache")), 1);

    // The engine got the connection as resolved and the plan's options at 8 updates a second.
    const FakeBackupEngine::Call call = engine->calls().first();
    // The skipped drive caused no engine call, so the first recorded call is the folder's backup.
    EXPECT_EQ(call.connection, (EngineConnection{folder.backend, backupKeyOnly(QStringLiteral("key")), harness.cacheDirectory()}));
    EXPECT_EQ(call.arguments, QStringList{source});
}

// Four entries go in and one comes out: "~" becomes the home directory, while the spaces, the
// empty string and the lone newline are dropped. Passed on, an empty entry would reach restic as a
// source of its own.
TEST_F(BackupRunTest, SourcesAreExpandedAndBlankEntriesDropped)
{
    const RepositoryProfile folder = addLocal(QStringLiteral("Folder"));
    const BackupPlan plan = harness.addPlan(QStringLiteral("P"), {folder.id},
                                            {QStringLiteral("~/Documents"), QStringLiteral("  "), QString(), QStringLiteral("\n")});
    ASSERT_FALSE(run(plan.id).error);
    EXPECT_EQ(engine->calls().first().arguments, QStringList{QDir::homePath() + QStringLiteral("/Documents")});
}

TEST_F(BackupRunTest, APlanWithoutSourcesOrDestinationsIsRefusedBeforeAnythingHappens)
{
    const RepositoryProfile folder = addLocal(QStringLiteral("Folder"));
    // The list itself is not empty, so the refusal has to come after blank entries are dropped.
    // The plan has no destinations either, and the expected error shows that the sources are
    // checked first.
    BackupPlan noSources = harness.addPlan(QStringLiteral("No sources"), {}, {QStringLiteral(" "), QString()});
    // Asks for the sleep inhibitor, so that the check at the end can notice one left behind by a
    // refused run.
    noSources.guards.preventSleepDuringBackup = true;
    harness.storePlan(noSources);
    BackupPlan allPaused = harness.addPlan(QStringLiteral("Paused"), {folder.id}, {source});
    // The plan does list a destination, but it is paused; what counts is the list left after
    // paused ones are taken out.
    allPaused.pausedDestinationIDs = {folder.id};
    allPaused.guards.preventSleepDuringBackup = true;
    harness.storePlan(allPaused);
    const QUuid unknown = QUuid::createUuid();

    const struct
    {
        QUuid plan;
        CoordinatorError expected;
    } cases[] = {
        {noSources.id, CoordinatorError::emptySourcePaths()},
        {allPaused.id, CoordinatorError::emptyDestinationIDs()},
        {unknown, CoordinatorError::planNotFound(unknown)},
    };
    for (const auto &c : cases) {
        const auto result = run(c.plan);
        EXPECT_TRUE(result.events.isEmpty());
        EXPECT_EQ(errorAs<CoordinatorError>(result.error), c.expected);
    }
    EXPECT_TRUE(engine->calls().isEmpty()); // no restic, no cache maintenance
    // The count is empty where no test logind is available, and then there is nothing to compare.
    if (const auto held = harness.heldSleepInhibitors()) {
        EXPECT_EQ(*held, 0);
    }
}

// A skip alone is no failure, as the test with one mounted folder shows. When nothing but skips
// remain, no backup was made, so the run must end with an error and the plan must not count as
// run.
TEST_F(BackupRunTest, EveryDestinationUnmountedEndsWithNoAvailableDestination)
{
    const RepositoryProfile a = addUnmounted(QStringLiteral("A"));
    const RepositoryProfile b = addUnmounted(QStringLiteral("B"));
    const BackupPlan plan = harness.addPlan(QStringLiteral("Weekend"), {a.id, b.id}, {source});

    const auto result = run(plan.id);
    EXPECT_EQ(describeEvents(result.events, names), (QStringList{QStringLiteral("skipped A"), QStringLiteral("skipped B")}));
    EXPECT_EQ(errorAs<CoordinatorError>(result.error), CoordinatorError::noAvailableDestinations(QStringLiteral("Weekend")));
    EXPECT_EQ(engine->count(QStringLiteral("cleanupCache")), 1); // maintenance still runs
    EXPECT_FALSE(storedPlan(plan.id)->lastRunAt);
}

TEST_F(BackupRunTest, PausedUnknownAndSecretlessDestinationsResolveAsTheRulesSay)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    const RepositoryProfile paused = addLocal(QStringLiteral("Paused"));
    const RepositoryProfile noItem = addLocal(QStringLiteral("NoItem"), std::nullopt);
    // Of these four ids two remain as destinations, which is why A is announced as 1/2 and not
    // 1/4.
    BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id, paused.id, QUuid::createUuid(), noItem.id}, {source});
    plan.pausedDestinationIDs = {paused.id};
    harness.storePlan(plan);

    const auto result = run(plan.id);
    // The unknown id and the paused one are not destinations; a missing keyring item shows up
    // as incomplete credentials, and the run still records its last run for A.
    EXPECT_EQ(describeEvents(result.events, names),
              (QStringList{QStringLiteral("started A 1/2"), QStringLiteral("status"), QStringLiteral("summary snap-A"),
                           QStringLiteral("completed A snap-A"), QStringLiteral("failed NoItem credentials")}));
    // NoItem fails before it is started, so it has no "started" event. As the only failure of the
    // run, its own error ends the stream, even though A succeeded.
    EXPECT_EQ(errorAs<CoordinatorError>(result.error),
              CoordinatorError::credentialsIncomplete(noItem.id, QStringLiteral("NoItem")));
    const auto *failed = result.events.last().as<BackupProgressEvent::DestinationFailed>();
    // as() gives a null pointer for an event of another kind, so this has to stop the test before
    // the pointer is used.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, CoordinatorError::credentialsIncomplete(noItem.id, QStringLiteral("NoItem")).description());
    EXPECT_TRUE(storedPlan(plan.id)->lastRunAt);
}

TEST_F(BackupRunTest, TwoResticFailuresEndWithBothMessagesInOrder)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    const RepositoryProfile b = addLocal(QStringLiteral("B"));
    // Throws after one status line for each destination. The failure of A must end A alone: B is
    // still started and fails with a message of its own, told apart by the folder path.
    engine->onBackup = [](const EngineConnection &connection, const QStringList &, const BackupOptions &,
                          const FakeBackupEngine::BackupYield &yield, std::stop_token) {
        yield(BackupProgressEvent::status(BackupStatusEvent{}));
        throw ResticEngineError::commandFailed(1, QStringLiteral("failed at ") + *connection.backend.localPath());
    };
    const BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id, b.id}, {source});

    const auto result = run(plan.id);
    EXPECT_EQ(describeEvents(result.events, names),
              (QStringList{QStringLiteral("started A 1/2"), QStringLiteral("status"), QStringLiteral("failed A"),
                           QStringLiteral("started B 2/2"), QStringLiteral("status"), QStringLiteral("failed B")}));
    const QString first = ResticEngineError::commandFailed(1, QStringLiteral("failed at ") + *a.backend.localPath()).description();
    const QString second = ResticEngineError::commandFailed(1, QStringLiteral("failed at ") + *b.backend.localPath()).description();
    // Two or more failures are folded into one error that keeps the messages in the plan's order,
    // and its description joins them with a line break.
    EXPECT_EQ(errorAs<CoordinatorError>(result.error), CoordinatorError::multipleDestinationFailures({first, second}));
    EXPECT_EQ(errorAs<CoordinatorError>(result.error)->description(), first + QLatin1Char('\n') + second);
    EXPECT_FALSE(storedPlan(plan.id)->lastRunAt);
    // The gate has to be released when a backup throws, too, or the next operation on A would wait
    // for it without end.
    EXPECT_FALSE(harness.coordinator().repositoryGate().isBusy(a.id));

    // One failure alone ends the stream with that very error.
    const BackupPlan single = harness.addPlan(QStringLiteral("Single"), {a.id}, {source});
    EXPECT_EQ(errorAs<ResticEngineError>(run(single.id).error),
              ResticEngineError::commandFailed(1, QStringLiteral("failed at ") + *a.backend.localPath()));
}

TEST_F(BackupRunTest, TheEnginesWarningsReachTheRunUnchangedAndInOrder)
{
    // restic skips a source that does not exist and says so only as a warning: the run must
    // carry it to the user, and still succeed.
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    const BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id}, {source});
    ResticStreamErrorEvent missing;
    missing.item = QStringLiteral("/home/u/Gone");
    missing.during = QStringLiteral("scan");
    missing.error = ResticStreamErrorEvent::ErrorDetail{QStringLiteral("source does not exist")};
    // The engine reports a warning, a summary and a closing remark, and throws nothing. That the
    // handler returns normally is what makes the destination a success.
    engine->onBackup = [&](const EngineConnection &, const QStringList &, const BackupOptions &,
                           const FakeBackupEngine::BackupYield &yield, std::stop_token) {
        yield(BackupProgressEvent::error(missing));
        yield(BackupProgressEvent::summary(summaryOf(QStringLiteral("s"))));
        // Arrives after the summary and must not disturb it: the destination still completes with
        // the summary's snapshot "s".
        yield(BackupProgressEvent::completedWithWarnings(QStringLiteral("some sources were skipped")));
    };

    const auto result = run(plan.id);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(describeEvents(result.events, names),
              (QStringList{QStringLiteral("started A 1/1"), QStringLiteral("error scan"), QStringLiteral("summary s"),
                           QStringLiteral("warnings"), QStringLiteral("completed A s")}));
    // Position 1 follows "started". The whole event is compared, so a field changed or lost on the
    // way would show.
    EXPECT_EQ(result.events.at(1).as<BackupProgressEvent::Error>()->event, missing);
}

TEST_F(BackupRunTest, TheSummaryIsRecordedBeforeItIsDelivered)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    // An older id is stored first, so that a summary delivered before it was recorded would be
    // caught showing "older".
    PersistedWorkspaceState state = harness.workspace();
    state.repositories.first().lastSnapshotID = QStringLiteral("older");
    harness.profileStore().save(state);
    // The plan is added after the save above. Saving that state later would put back a workspace
    // taken before the plan existed and so remove it.
    const BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id}, {source});

    // First with an id, then a summary without one.
    for (const std::optional<QString> &id : {std::optional<QString>(QStringLiteral("fresh")), std::optional<QString>()}) {
        // The id is captured by value, since the loop variable changes between the two rounds.
        engine->onBackup = [id](const EngineConnection &, const QStringList &, const BackupOptions &,
                                const FakeBackupEngine::BackupYield &yield, std::stop_token) {
            yield(BackupProgressEvent::summary(summaryOf(id)));
        };
        EngineTimeBound bound(30s);
        // Read event by event instead of through run(), because the stored location has to be
        // looked at when the summary arrives and not after the whole run.
        EventStream<BackupProgressEvent> stream = harness.coordinator().runBackup(plan.id);
        std::optional<QString> storedWhenDelivered;
        std::optional<BackupProgressEvent> completed;
        while (std::optional<BackupProgressEvent> event = stream.next(bound.token())) {
            if (event->is<BackupProgressEvent::Summary>())
                storedWhenDelivered = storedLocation(a.id)->lastSnapshotID;
            if (event->is<BackupProgressEvent::DestinationCompleted>())
                completed = event;
        }
        EXPECT_EQ(storedWhenDelivered, QStringLiteral("fresh")); // a summary without id keeps the last one
        ASSERT_TRUE(completed);
        // The completed event carries the id of this very summary. In the second round it is
        // therefore empty, although the location keeps "fresh" from the first.
        EXPECT_EQ(completed->as<BackupProgressEvent::DestinationCompleted>()->snapshotID, id);
        EXPECT_EQ(storedLocation(a.id)->lastBackupAt, summaryOf({}).backupEnd);
    }
}

// Runs one plan three times: without retention, with a prune that removes nothing, and with one
// that removes two snapshots. Engine calls add up over the runs, so the counts must be read with
// the earlier runs in mind.
TEST_F(BackupRunTest, RetentionFollowsEachSuccessfulDestinationAndOnlyForThisPlansSnapshots)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    // Written with a tilde and a trailing slash on purpose: the filter below must hold the
    // expanded path without the slash.
    BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id}, {source, QStringLiteral("~/Music/")});

    // Keep-all: no prune at all.
    ASSERT_FALSE(run(plan.id).error);
    EXPECT_EQ(engine->count(QStringLiteral("forgetAndPrune")), 0);

    plan.retentionPreset = RetentionPreset::standard7d4w6m;
    harness.storePlan(plan);
    qint64 removed = 0;
    scriptPrunes(removed);

    // Nothing removed: the event still comes, the snapshots are not listed again.
    auto result = run(plan.id);
    ASSERT_FALSE(result.error);
    // The first three events, started, status and summary, are left out. "-0 =4" stands for 0
    // snapshots removed and 4 kept.
    EXPECT_EQ(describeEvents(result.events, names).mid(3),
              (QStringList{QStringLiteral("completed A snap-A"), QStringLiteral("retention A"),
                           QStringLiteral("pruned A -0 =4")}));
    EXPECT_EQ(engine->count(QStringLiteral("listSnapshots")), 0);
    // operations() and calls() list the same calls in the same order, so the position found in one
    // is valid in the other.
    const FakeBackupEngine::Call forget = engine->calls().at(engine->operations().indexOf(QStringLiteral("forgetAndPrune")));
    ASSERT_TRUE(forget.filter);
    // Host and paths together limit the prune to snapshots of these folders from this machine.
    // Without the filter, a repository shared with other plans or machines would have their
    // snapshots thinned out by this plan's rule as well.
    EXPECT_EQ(forget.filter->host, QSysInfo::machineHostName());
    EXPECT_EQ(forget.filter->paths, (QStringList{source, QDir::homePath() + QStringLiteral("/Music")}));
    EXPECT_EQ(forget.arguments, QStringList{rawValue(RetentionPreset::standard7d4w6m)});

    // Snapshots removed: the newest remaining one becomes the location's last snapshot.
    removed = 2;
    // scriptPrunes() kept a reference to the variable, so the new value takes effect without
    // scripting the engine again.
    result = run(plan.id);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(describeEvents(result.events, names).last(), QStringLiteral("pruned A -2 =4"));
    // The same run recorded "snap-A" before the prune. Finding the listed id here shows that the
    // location was updated again afterwards, so it does not go on naming a snapshot the prune may
    // have removed.
    EXPECT_EQ(storedLocation(a.id)->lastSnapshotID, QStringLiteral("newest-after-prune"));
}

TEST_F(BackupRunTest, AFailedRetentionIsSkippedWithItsReasonAndTheBackupStands)
{
    // This key is repeated in the lock message below, so that the masking has something to remove.
    const RepositoryProfile a = addLocal(QStringLiteral("A"), backupKeyOnly(QStringLiteral("hunter2-long")));
    BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id}, {source});
    plan.retentionPreset = RetentionPreset::compact3d2w1m;
    harness.storePlan(plan);
    engine->onForgetAndPrune = [](const EngineConnection &, RetentionPreset, const std::optional<ForgetFilter> &,
                                  std::stop_token) -> ForgetPruneResult {
        // Retention comes after the backup has completed, so its failure becomes a "retention
        // skipped" event. It must not turn into the run's error, and the plan still counts as run.
        throw ResticEngineError::repositoryLocked(QStringLiteral("/r"), QStringLiteral("locked by PID 7 (hunter2-long)"));
    };

    const auto result = run(plan.id);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(describeEvents(result.events, names).mid(3),
              (QStringList{QStringLiteral("completed A snap-A"), QStringLiteral("retention A"),
                           QStringLiteral("retention skipped A")}));
    const auto *skipped = result.events.last().as<BackupProgressEvent::RetentionSkipped>();
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->name, QStringLiteral("A"));
    EXPECT_TRUE(skipped->message.startsWith(QStringLiteral("Repository at /r is currently locked.")))
        << skipped->message.toStdString();
    // Looks for just the first part of the key, so a key masked only in part fails as well.
    EXPECT_FALSE(skipped->message.contains(QStringLiteral("hunter2"))); // the repository key is masked
    // The lock kept it out: restic's words on it go with the event, masked too.
    ASSERT_TRUE(skipped->lockMessage);
    EXPECT_TRUE(skipped->lockMessage->startsWith(QStringLiteral("locked by PID 7 ("))) << skipped->lockMessage->toStdString();
    EXPECT_FALSE(skipped->lockMessage->contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(storedPlan(plan.id)->lastRunAt);
}

// A run saves several times: after the summary, after a prune that removed something, and for the
// plan's last run. Each case lets one of these fail, or all of them, and the run must still go
// through its remaining steps and report the store's error at the end.
TEST_F(BackupRunTest, ARecordThatCannotBeSavedFailsTheRunThoughTheBackupStands)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id}, {source});
    plan.retentionPreset = RetentionPreset::standard7d4w6m;
    harness.storePlan(plan);
    // Above zero, so that the run lists the snapshots after the prune and saves the newest one;
    // with 0 that save would not take place.
    const qint64 removed = 1;
    scriptPrunes(removed);
    // These predicates look at the state that is about to be saved; returning true makes that save
    // fail.
    const auto planRan = [](const PersistedWorkspaceState &state) { return state.plans.first().lastRunAt.has_value(); };
    const auto locationHas = [](const QString &snapshotID) {
        // Copies the id, because the returned function lives on in the table after the parameter
        // is gone.
        return [snapshotID](const PersistedWorkspaceState &state) {
            return state.repositories.first().lastSnapshotID == snapshotID;
        };
    };

    // Whichever save fails (on a full disk all of them), the plan must not look successfully run:
    // the run ends with the store's error, which backs the scheduler off.
    const struct
    {
        const char *name;
        std::function<bool(const PersistedWorkspaceState &)> failSaveOf;
        // True where the save that fails concerns the location: the later save of the plan
        // succeeds and lastRunAt is stored although the run ends with an error. False where saving
        // the plan is itself refused.
        bool planRecorded;
    } cases[] = {
        {"every save", [](const PersistedWorkspaceState &) { return true; }, false},
        {"the snapshot of the summary", locationHas(QStringLiteral("snap-A")), true},
        {"the newest snapshot after the prune", locationHas(QStringLiteral("newest-after-prune")), true},
        {"the plan's last run", planRan, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases may have stored a last run, which would make planRecorded look true
        // without this run having done anything.
        plan.lastRunAt.reset();
        harness.storePlan(plan);
        // Set only after the plan is stored, since "every save" would refuse that save too. It is
        // cleared right after the run, so that the next round can store the plan again.
        store->failSaveOf = c.failSaveOf;
        const auto result = run(plan.id);
        store->failSaveOf = nullptr;
        const auto error = errorAs<WorkspaceFileError>(result.error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), WorkspaceFileError::Kind::write);
        // The events are the same in each case. A record that cannot be saved holds back neither
        // the completed event nor the retention, and it shows in the final error alone.
        EXPECT_EQ(describeEvents(result.events, names),
                  (QStringList{QStringLiteral("started A 1/1"), QStringLiteral("status"), QStringLiteral("summary snap-A"),
                               QStringLiteral("completed A snap-A"), QStringLiteral("retention A"),
                               QStringLiteral("pruned A -1 =4")}));
        EXPECT_EQ(storedPlan(plan.id)->lastRunAt.has_value(), c.planRecorded);
        EXPECT_EQ(harness.coordinator().repositoryGate().activeOperationCount(), 0);
    }
}

TEST_F(BackupRunTest, ACacheThatCannotBeTrimmedIsAWarningOfTheRun)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    const BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id}, {source});
    CoordinatorHarness::setStoredCacheCap(QVariant(1));
    // Makes the trimming after the backup fail with a path in its error, so the warning can be
    // checked for that path.
    harness.cacheGovernor().capFailure =
        CacheGovernorError(CacheGovernorError::Kind::deletionFailed, harness.cacheDirectory() + QStringLiteral("/x"));

    const auto result = run(plan.id);
    // Both settings are undone before the checks, so a failing ASSERT cannot leave the stored cap
    // behind for other tests.
    harness.cacheGovernor().capFailure.reset();
    CoordinatorHarness::setStoredCacheCap(QVariant());
    EXPECT_FALSE(result.error);
    EXPECT_EQ(describeEvents(result.events, names).last(), QStringLiteral("error cache maintenance"));
    const auto *warning = result.events.last().as<BackupProgressEvent::Error>();
    // The error detail and its message are both optional, so each is tested before the next line
    // reads the text.
    ASSERT_TRUE(warning && warning->event.error && warning->event.error->message);
    EXPECT_TRUE(warning->event.error->message->contains(harness.cacheDirectory() + QStringLiteral("/x")));
    EXPECT_TRUE(storedPlan(plan.id)->lastRunAt);
}

TEST_F(BackupRunTest, AKeyringThatCannotBeReadFailsTheDestinationWithItsOwnError)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    const BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id}, {source});
    const CredentialStoreError locked = CredentialStoreError::keychainFailure(2, QStringLiteral("the collection is locked"));
    // Makes each load fail. That is another case than a missing item, which loads as nothing and
    // is reported as incomplete credentials.
    keyring->loadFailure = locked;

    const auto result = run(plan.id);
    keyring->loadFailure.reset();
    // Not "missing credentials": the user is not asked to type secrets the keyring still holds.
    EXPECT_EQ(describeEvents(result.events, names), QStringList{QStringLiteral("failed A")});
    EXPECT_EQ(result.events.last().as<BackupProgressEvent::DestinationFailed>()->message, locked.description());
    // Kept as the plan's failure there, a failure of the credentials, not of the connection.
    EXPECT_EQ(result.events.last().as<BackupProgressEvent::DestinationFailed>()->failure, BackupFailureKind::credentials);
    // A location keeps one outcome for each plan, since several plans can back up to it; this one
    // is looked up by the plan that failed.
    const DestinationOutcome kept = harness.workspace().repositories.first().lastOutcomeByPlan.value(plan.id);
    EXPECT_EQ(kept.kind, DestinationOutcome::Kind::failed);
    EXPECT_EQ(kept.failure, BackupFailureKind::credentials);
    EXPECT_EQ(kept.message, locked.description());
    EXPECT_EQ(errorAs<CredentialStoreError>(result.error), locked);
    // Cache maintenance may run or not; what matters is that no backup was attempted without the
    // secrets.
    EXPECT_TRUE(engine->calls().isEmpty() || engine->operations() == QStringList{QStringLiteral("cleanupCache")});
}

TEST_F(BackupRunTest, TheCacheCapComesFromTheStoredSetting)
{
    // The setting counts gigabytes of 2^30 bytes, so 10 becomes 10 * 1073741824 = 10737418240.
    // Unset, zero, negative and non-numeric values fall back to 4 gigabytes, 4294967296 bytes.
    // 2^40 gigabytes would be 2^70 bytes, more than a qint64 holds, so the result stops at the
    // largest value instead of wrapping round.
    const struct
    {
        QVariant stored;
        qint64 expected;
    } cases[] = {
        {QVariant(), 4294967296LL},
        {QVariant(0), 4294967296LL},
        {QVariant(-3), 4294967296LL},
        {QVariant(QStringLiteral("lots")), 4294967296LL},
        {QVariant(10), 10737418240LL},
        {QVariant(qint64(1) << 40), std::numeric_limits<qint64>::max()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(InProcessCoordinatorService::cacheCapBytes(c.stored), c.expected) << c.stored.toString().toStdString();
        // Takes the same value through the stored setting, so that reading it back is covered as
        // well as the conversion.
        CoordinatorHarness::setStoredCacheCap(c.stored);
        EXPECT_EQ(InProcessCoordinatorService::cacheCapBytes(InProcessCoordinatorService::storedCacheCapGigabytes()),
                  c.expected);
    }
    CoordinatorHarness::setStoredCacheCap(QVariant());
}

TEST_F(BackupRunTest, TheSleepInhibitorIsHeldForTheWholeRunAndReleasedOnEveryEnding)
{
    // Without a test logind there is no count to look at, and the test is skipped instead of
    // passing with nothing checked.
    if (!harness.heldSleepInhibitors())
        HALVET_SKIP_WITHOUT_TOOL("no test logind (python3-dbusmock)");
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    const RepositoryProfile unmounted = addUnmounted(QStringLiteral("U"));
    BackupPlan plan = harness.addPlan(QStringLiteral("Guarded"), {a.id}, {source});
    plan.guards.preventSleepDuringBackup = true;
    harness.storePlan(plan);
    BackupPlan allUnmounted = harness.addPlan(QStringLiteral("Away"), {unmounted.id}, {source});
    allUnmounted.guards.preventSleepDuringBackup = true;
    harness.storePlan(allUnmounted);
    BackupPlan unguarded = harness.addPlan(QStringLiteral("Unguarded"), {a.id}, {source});

    // Starts empty, so the comparison with 1 also fails when the backup handler was never entered.
    std::optional<qsizetype> heldDuringBackup;
    engine->onBackup = [&](const EngineConnection &, const QStringList &, const BackupOptions &,
                           const FakeBackupEngine::BackupYield &, std::stop_token) {
        heldDuringBackup = harness.heldSleepInhibitors();
    };
    // The first plan makes a backup; the second ends with an error because its only drive is
    // absent. Both ask for the inhibitor, and none may be held once the stream has ended.
    for (const QUuid &id : {plan.id, allUnmounted.id}) {
        run(id);
        EXPECT_EQ(harness.heldSleepInhibitors(), 0);
    }
    // The run with the absent drive never reaches the engine, so this is still the value seen
    // during the guarded backup.
    EXPECT_EQ(heldDuringBackup, 1);
    // The handler now overwrites the value: without the guard the same backup must run with no
    // inhibitor held.
    run(unguarded.id);
    EXPECT_EQ(heldDuringBackup, 0);
}

// Holds a repository's gate from another thread through a blocking unlock, until let go.
class GateHolder
{
public:
    GateHolder(InProcessCoordinatorService &coordinator, FakeBackupEngine &engine, const QUuid &repositoryID)
    {
        // Replaces the handler on the engine shared with the coordinator and captures this object,
        // so the holder has to outlive any unlock that uses it.
        engine.onUnlockStaleLocks = [this](const EngineConnection &, std::stop_token) {
            m_entered.raise();
            // The bound matters when a failed ASSERT ends the test early. A thread declared after
            // the holder and queued for the same gate is joined before the holder's destructor can
            // let go, and without the bound that join would never return.
            m_letGo.wait(30s);
        };
        // The id is copied into the thread, because the constructor's parameter is only a
        // reference that may be gone while the thread still runs.
        m_thread = std::jthread([&coordinator, repositoryID] { coordinator.unlockRepository(repositoryID); });
        // Waits until the handler has been entered, when the unlock already holds the gate.
        // Whatever the test starts next on this repository has to queue.
        m_entered.wait();
    }
    ~GateHolder() { letGo(); }
    // Called by the test and once more by the destructor. The second call does nothing new: the
    // signal is already raised and a joined thread is no longer joinable.
    void letGo()
    {
        m_letGo.raise();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Signal m_entered;
    Signal m_letGo;
    // Declared last, so it starts out after the signals exist and is destroyed before them.
    std::jthread m_thread;
};

TEST_F(BackupRunTest, CancellingWhileWaitingForTheGateEndsTheRunAndKeepsTheOtherWaitersInOrder)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    const RepositoryProfile b = addLocal(QStringLiteral("B"));
    // B comes first so that it has finished when the run stops at A. The run is then cancelled
    // with one success behind it, while it waits and not while it backs up.
    BackupPlan plan = harness.addPlan(QStringLiteral("P"), {b.id, a.id}, {source});
    plan.guards.preventSleepDuringBackup = true;
    harness.storePlan(plan);
    const PerRepositoryGate &gate = harness.coordinator().repositoryGate();

    GateHolder holder(harness.coordinator(), *engine, a.id);
    // Another operation queues for A first.
    std::atomic<bool> checkDone = false;
    std::jthread check([&] {
        harness.coordinator().verifyRepositoryIntegrity(a.id, std::nullopt);
        checkDone = true;
    });
    // Waiting for the count here fixes the order of the queue: the check is first, and the run
    // started below comes second.
    ASSERT_TRUE(eventually([&] { return gate.waiterCount(a.id) == 1; }));

    EngineTimeBound bound(60s);
    EventStream<BackupProgressEvent> stream = harness.coordinator().runBackup(plan.id);
    ASSERT_TRUE(eventually([&] { return gate.waiterCount(a.id) == 2; })); // B done, waiting for A
    stream.cancel();
    // Events sent before the cancellation can still be read, followed by the cancellation as the
    // error that ends the stream.
    const auto result = CoordinatorHarness::drain(stream, bound.token());
    EXPECT_EQ(errorAs<ResticEngineError>(result.error), ResticEngineError::cancelled());
    // "started" is sent before the gate is obtained, so it is A's only event although its backup
    // never began.
    EXPECT_EQ(describeEvents(result.events, names).last(), QStringLiteral("started A 2/2"));
    EXPECT_EQ(gate.waiterCount(a.id), 1); // the check still waits, first in line
    EXPECT_TRUE(storedPlan(plan.id)->lastRunAt);            // B succeeded: the plan ran
    // A cancelled run leaves out cache maintenance, unlike one that ends because no destination
    // was available.
    EXPECT_EQ(engine->count(QStringLiteral("cleanupCache")), 0);
    if (const auto held = harness.heldSleepInhibitors()) {
        EXPECT_EQ(*held, 0);
    }

    // Frees the gate for the check. Had the cancelled run left its place in the queue in disorder,
    // the check would not get its turn and the join would hang.
    holder.letGo();
    check.join();
    EXPECT_TRUE(checkDone);
    EXPECT_EQ(gate.activeOperationCount(), 0);
}

TEST_F(BackupRunTest, CancellingWhileResticRunsForTheLastDestinationSkipsEverythingAfterIt)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    const RepositoryProfile b = addLocal(QStringLiteral("B"));
    BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id, b.id}, {source});
    plan.retentionPreset = RetentionPreset::standard7d4w6m;
    plan.guards.preventSleepDuringBackup = true;
    harness.storePlan(plan);

    // The engine's stream may end normally or with the cancellation when restic is stopped.
    for (const bool endsNormally : {true, false}) {
        SCOPED_TRACE(endsNormally ? "engine stream ends normally" : "engine stream ends cancelled");
        harness.storePlan(plan); // not yet run
        Signal lastStarted;
        engine->onBackup = [&](const EngineConnection &connection, const QStringList &, const BackupOptions &,
                               const FakeBackupEngine::BackupYield &yield, std::stop_token stopToken) {
            yield(BackupProgressEvent::summary(summaryOf(QStringLiteral("s"))));
            // A returns after its summary, so it succeeds and is pruned. Only B goes on to raise
            // the signal and wait to be stopped.
            if (connection.backend != b.backend)
                return;
            lastStarted.raise();
            // waitUntilStopped() leaves by an exception once the token is stopped. Swallowing it
            // makes the handler return as if the backup had ended by itself, and the run must
            // still notice that it was cancelled.
            try {
                FakeBackupEngine::waitUntilStopped(stopToken);
            } catch (...) {
                if (!endsNormally)
                    throw;
            }
        };
        // The engine's counts carry over from one round to the next, so each round compares with
        // the number it started from.
        const qsizetype prunesBefore = engine->count(QStringLiteral("forgetAndPrune"));

        EngineTimeBound bound(60s);
        EventStream<BackupProgressEvent> stream = harness.coordinator().runBackup(plan.id);
        // B raises the signal after sending its summary, so the cancellation falls inside B's
        // backup with the summary already on its way.
        ASSERT_TRUE(lastStarted.wait());
        stream.cancel();
        const auto result = CoordinatorHarness::drain(stream, bound.token());
        EXPECT_EQ(errorAs<ResticEngineError>(result.error), ResticEngineError::cancelled());
        const QStringList events = describeEvents(result.events, names);
        // This is B's summary. Nothing may follow it: no completed event, no retention and no
        // failure, even when the handler ended normally.
        EXPECT_EQ(events.last(), QStringLiteral("summary s"));
        EXPECT_EQ(events.count(QStringLiteral("completed B s")), 0);
        EXPECT_EQ(engine->count(QStringLiteral("forgetAndPrune")), prunesBefore + 1); // A's only
        EXPECT_EQ(engine->count(QStringLiteral("cleanupCache")), 0);
        EXPECT_TRUE(storedPlan(plan.id)->lastRunAt); // A succeeded: the plan ran
        EXPECT_EQ(harness.coordinator().repositoryGate().activeOperationCount(), 0);
        if (const auto held = harness.heldSleepInhibitors()) {
            EXPECT_EQ(*held, 0);
        }
    }
}

TEST_F(BackupRunTest, DroppingTheStreamStopsTheRun)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    const BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id}, {source});
    Signal started;
    std::atomic<bool> stopped = false;
    engine->onBackup = [&](const EngineConnection &, const QStringList &, const BackupOptions &,
                           const FakeBackupEngine::BackupYield &, std::stop_token stopToken) {
        // Tells the test that the backup is under way; from here on only the stop token ends the
        // handler.
        started.raise();
        try {
            FakeBackupEngine::waitUntilStopped(stopToken);
        } catch (...) {
            // Reached only when the token was stopped, which is how the test knows the engine was
            // told to end.
            stopped = true;
            throw;
        }
    };
    {
        EventStream<BackupProgressEvent> stream = harness.coordinator().runBackup(plan.id);
        // Without this wait the stream could be dropped before the engine was entered, and the
        // flag would stay false.
        ASSERT_TRUE(started.wait());
    } // dropped here: waits for the run to end
    // The flag can be read straight away, because leaving the block above waited for the run and
    // with it for the handler.
    EXPECT_TRUE(stopped);
    EXPECT_EQ(harness.coordinator().repositoryGate().activeOperationCount(), 0);
    // Dropping the stream counts like a cancellation: no destination completed, so the plan is not
    // recorded as run.
    EXPECT_FALSE(storedPlan(plan.id)->lastRunAt);
}

TEST_F(BackupRunTest, DestinationsOfOneRunNeverOverlap)
{
    const RepositoryProfile a = addLocal(QStringLiteral("A"));
    const RepositoryProfile b = addLocal(QStringLiteral("B"));
    const BackupPlan plan = harness.addPlan(QStringLiteral("P"), {a.id, b.id}, {source});
    const PerRepositoryGate &gate = harness.coordinator().repositoryGate();
    QStringList heldDuring;
    engine->onBackup = [&](const EngineConnection &connection, const QStringList &, const BackupOptions &,
                           const FakeBackupEngine::BackupYield &, std::stop_token) {
        // Writes the destination, a colon and the gates held at that moment. "A:A" means that A
        // was backed up with A's gate alone; "A:AB" would mean both were held at once, and "A:"
        // that the backup ran without its gate.
        heldDuring << QStringLiteral("%1:%2%3").arg(QFileInfo(*connection.backend.localPath()).fileName())
                          .arg(gate.isBusy(a.id) ? QStringLiteral("A") : QString())
                          .arg(gate.isBusy(b.id) ? QStringLiteral("B") : QString());
    };
    ASSERT_FALSE(run(plan.id).error);
    // The order of the entries also shows that the destinations ran in the plan's order. Reading
    // the list here needs no lock, since run() returned after the stream had ended.
    EXPECT_EQ(heldDuring, (QStringList{QStringLiteral("A:A"), QStringLiteral("B:B")}));
}

} // namespace
} // namespace halvet
