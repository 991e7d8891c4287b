/*
 * Exercises snapshot reads and restores through the coordinator against a fake engine: where an
 * isolated restore puts its folder, what reaches the engine, what is refused before it, and how a
 * file's history is put together. The tests script the engine through its hooks and then read back
 * the calls it recorded. Several hooks also look at the repository gate while an operation runs,
 * and the tests look again afterwards, so a count of one has to fall back to zero. Plain reads
 * throw their errors, while a restore hands its error over through its stream, which must be
 * drained before the outcome is checked. The folder-name tests need just the service's static
 * functions, without engine or harness.
 */
#include "Coordinator/CoordinatorError.h"
#include "Coordinator/PerRepositoryGate.h"
#include "Support/EngineTimeBound.h"
#include "Engine/ResticEngineError.h"
#include "Support/CoordinatorHarness.h"
#include "Support/FakeBackupEngine.h"
#include "Support/ScopedUmask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::CoordinatorHarness;
using test::EngineTimeBound;
using test::errorAs;
using test::errorOf;
using test::FakeBackupEngine;

// Built in the system's own time zone because the folder name carries local time: 4 March 2026,
// 9:05:00 gives 20260304-090500 wherever the test runs. A UTC value would make the expected names
// depend on the machine.
const QDateTime fivePastNine(QDate(2026, 3, 4), QTime(9, 5, 0), QTimeZone::systemTimeZone());

TEST(IsolatedRestoreFolderTest, NameCarriesTheSnapshotAndTheLocalTimeAndCountsUpWhenTaken)
{
    const QString parent = QStringLiteral("/restore/here");
    // The ID passed below is 0123456789abcdef; its first eight characters, 01234567, go into the
    // name.
    const QString base = parent + QStringLiteral("/Halvet-Restore-01234567-20260304-090500");
    QStringList taken;
    // Stands in for the disk: a path is taken exactly when it is in the list. The list is captured
    // by reference, so names added between the calls below are seen by the next one.
    const auto exists = [&](const QString &path) { return taken.contains(path); };

    EXPECT_EQ(InProcessCoordinatorService::makeIsolatedRestoreDirectoryURL(parent, QStringLiteral("0123456789abcdef"),
                                                                           fivePastNine, exists),
              base);
    // The plain name counts as the first, so the first suffix is -2 and there is no -1.
    taken << base;
    EXPECT_EQ(InProcessCoordinatorService::makeIsolatedRestoreDirectoryURL(parent, QStringLiteral("0123456789abcdef"),
                                                                           fivePastNine, exists),
              base + QStringLiteral("-2"));
    taken << base + QStringLiteral("-2");
    EXPECT_EQ(InProcessCoordinatorService::makeIsolatedRestoreDirectoryURL(parent, QStringLiteral("0123456789abcdef"),
                                                                           fivePastNine, exists),
              base + QStringLiteral("-3"));
    // An ID shorter than eight characters goes into the name whole. That also makes a different
    // base name, so the names already taken don't matter and no suffix is added.
    EXPECT_EQ(InProcessCoordinatorService::makeIsolatedRestoreDirectoryURL(parent, QStringLiteral("abc"), fivePastNine,
                                                                           exists),
              parent + QStringLiteral("/Halvet-Restore-abc-20260304-090500"));
}

TEST(IsolatedRestoreFolderTest, ReservingCreatesAFolderWithTheUmasksModeAndNeverReusesAName)
{
    // The restored files are the user's: the folder holding them is as open as any new folder.
    const test::ScopedUmask umask(022);
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    // Same ID and time as in both calls below, so they compete for this one name.
    const QString base = parent.filePath(QStringLiteral("Halvet-Restore-01234567-20260304-090500"));
    // A dangling link where the first name would be: taken, and not followed.
    ASSERT_TRUE(QFile::link(parent.filePath(QStringLiteral("nowhere")), base));

    // Nothing but the disk tells the second call that a name is gone: the first call has already
    // created its folder, and so the second has to count one further.
    const QString first = InProcessCoordinatorService::reserveIsolatedRestoreDirectory(
        parent.path(), QStringLiteral("0123456789abcdef"), fivePastNine);
    const QString second = InProcessCoordinatorService::reserveIsolatedRestoreDirectory(
        parent.path(), QStringLiteral("0123456789abcdef"), fivePastNine);
    // QFileInfo::exists follows links and answers false for a dangling one, so a check by that
    // alone would take the base name for free. Starting at -2 shows that the link itself counts as
    // an occupant.
    EXPECT_EQ(first, base + QStringLiteral("-2"));
    EXPECT_EQ(second, base + QStringLiteral("-3"));
    // The link's target must still be absent; a folder here would mean that the reservation had
    // gone through the link.
    EXPECT_FALSE(QFileInfo::exists(parent.filePath(QStringLiteral("nowhere"))));
    struct stat info;
    // Asserted rather than expected, because the struct is uninitialised if stat fails and the
    // checks after it would read garbage.
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // A new folder asks for 0777 and the umask of 022 takes away the write bits of group and
    // others, leaving 0755. A private folder, such as one of mode 0700, would fail here.
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    // A missing parent is created.
    const QString nested = InProcessCoordinatorService::reserveIsolatedRestoreDirectory(
        parent.filePath(QStringLiteral("new/parent")), QStringLiteral("ff"), fivePastNine);
    EXPECT_TRUE(QFileInfo(nested).isDir());
}

// A snapshot taken at noon UTC on the given day of January 2026, so a higher day is a newer
// snapshot and the same day gives equal times. IDs shorter than eight characters, such as "new",
// are their own short ID, since left() returns the whole string then.
ResticSnapshot snapshot(const QString &id, int day)
{
    ResticSnapshot made;
    made.id = id;
    made.shortID = id.left(8);
    made.time = QDateTime(QDate(2026, 1, day), QTime(12, 0), Qt::UTC);
    return made;
}

// A file's node as a listing would give it, its name being the last component of the path. Size
// and time are optional so that a test can leave them out, which the comparison of versions has to
// cope with.
ResticNode node(const QString &path, std::optional<qint64> size, std::optional<QDateTime> mtime)
{
    ResticNode made;
    made.name = QFileInfo(path).fileName();
    made.type = QStringLiteral("file");
    made.path = path;
    made.size = size;
    made.mtime = mtime;
    return made;
}

// One coordinator over a fake engine, with a single local location registered before each test.
// The tests refer to the location by its ID and leave it to the coordinator to find the backend
// and the secrets.
class SnapshotReadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        location = harness.addLocation(QStringLiteral("Drive"), RepositoryBackend::local(harness.makeFolder(QStringLiteral("repo"))),
                                       RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}});
    }
    // The coordinator's own gate, not a copy, so a hook that calls this during an operation sees
    // the live count.
    const PerRepositoryGate &gate() { return harness.coordinator().repositoryGate(); }

    // Shared with the harness, so that hooks set here take effect in the coordinator and its calls
    // can be read back. It must stay declared above the harness: members are initialised in the
    // order of declaration, and the harness takes this pointer.
    std::shared_ptr<FakeBackupEngine> engine = std::make_shared<FakeBackupEngine>();
    CoordinatorHarness harness{engine};
    RepositoryProfile location;
};

TEST_F(SnapshotReadingTest, EveryReadIsCountedWhileItRunsAndUncountedAfterwardsEvenWhenItFails)
{
    // Empty until a hook runs. Comparing it with 1 therefore also proves that the engine was
    // reached, which a plain number starting at zero would not tell apart from a missing count.
    std::optional<qint64> countDuring;
    engine->onListSnapshots = [&](const EngineConnection &, std::stop_token) {
        countDuring = gate().activeOperationCount();
        return QList<ResticSnapshot>{};
    };
    engine->onFindSnapshotNodes = [&](const EngineConnection &, const QString &, const QString &,
                                      std::stop_token) -> QList<ResticNode> {
        // Read before the throw, so both halves of the rule are seen: counted while running, and
        // released again when the exception leaves the engine.
        countDuring = gate().activeOperationCount();
        throw ResticEngineError::commandFailed(1, QStringLiteral("find failed"));
    };
    harness.coordinator().listSnapshots(location.id);
    EXPECT_EQ(countDuring, 1);
    EXPECT_EQ(gate().activeOperationCount(), 0);

    // Cleared so that the count left by the listing can't pass for the one from the search.
    countDuring.reset();
    EXPECT_EQ(errorOf<ResticEngineError>([&] { harness.coordinator().findSnapshotNodes(location.id, QStringLiteral("s"), QStringLiteral("*.txt")); }),
              ResticEngineError::commandFailed(1, QStringLiteral("find failed")));
    EXPECT_EQ(countDuring, 1);
    EXPECT_EQ(gate().activeOperationCount(), 0);

    // A failed resolution counts nothing.
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(errorOf<CoordinatorError>([&] { harness.coordinator().listSnapshots(unknown); }),
              CoordinatorError::repositoryNotFound(unknown));
    EXPECT_EQ(gate().activeOperationCount(), 0);
}

TEST_F(SnapshotReadingTest, ReadsPassTheirArgumentsAndTheResolvedConnectionToTheEngine)
{
    harness.coordinator().listSnapshotDirectory(location.id, QStringLiteral("snap"), QStringLiteral("/home"), true);
    harness.coordinator().dumpFile(location.id, QStringLiteral("snap"), QStringLiteral("/home/a.txt"), QStringLiteral("/tmp/out"));
    const QList<FakeBackupEngine::Call> calls = engine->calls();
    ASSERT_EQ(calls.size(), 2);
    // The fake records the recursive flag as the word "recursive"; a listing that is not recursive
    // leaves an empty string in that place.
    EXPECT_EQ(calls.at(0).arguments, (QStringList{QStringLiteral("snap"), QStringLiteral("/home"), QStringLiteral("recursive")}));
    EXPECT_EQ(calls.at(1).arguments, (QStringList{QStringLiteral("snap"), QStringLiteral("/home/a.txt"), QStringLiteral("/tmp/out")}));
    // The caller gave just an ID. The backend, the stored secrets and the cache directory were all
    // put together by the coordinator on the way to the engine.
    EXPECT_EQ(calls.at(0).connection,
              (EngineConnection{location.backend, RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}}, harness.cacheDirectory()}));
}

TEST_F(SnapshotReadingTest, AnIsolatedRestoreGoesIntoAFreshFolderThatExistsBeforeResticRuns)
{
    const QString chosen = harness.makeFolder(QStringLiteral("chosen"));
    std::optional<bool> targetExistedWhenRestoreStarted;
    std::optional<qint64> countDuring;
    engine->onRestore = [&](const EngineConnection &, const QString &, const QStringList &, const QString &target,
                            RestoreOverwriteBehavior, const FakeBackupEngine::RestoreYield &yield, std::stop_token) {
        // Looked up inside the hook, since a folder made during or after the restore would look
        // the same once the stream has ended.
        targetExistedWhenRestoreStarted = QFileInfo(target).isDir();
        countDuring = gate().activeOperationCount();
        yield(RestoreProgressEvent::status(RestoreStatusEvent{}));
        yield(RestoreProgressEvent::summary(RestoreSummaryEvent{}));
    };

    // The isolated policy comes first, so the folder flag it checks can't be left over from
    // another policy's run.
    const struct
    {
        RestoreOverwriteBehavior policy;
        bool isolated;
    } cases[] = {
        {RestoreOverwriteBehavior::isolatedSubfolder, true},
        {RestoreOverwriteBehavior::skipExisting, false},
        {RestoreOverwriteBehavior::overwriteIfNewer, false},
        {RestoreOverwriteBehavior::overwriteAlways, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.policy).toStdString());
        // Made inside the loop, so each policy has a time bound of its own.
        EngineTimeBound bound(30s);
        EventStream<RestoreProgressEvent> stream = harness.coordinator().restorePaths(
            location.id, QStringLiteral("89abcdef0123"), {QStringLiteral("/home/a.txt")}, chosen, c.policy);
        // The restore is over once the stream is drained; the recorded call and the values set by
        // the hook are read after that.
        const auto drained = CoordinatorHarness::drain(stream, bound.token());
        EXPECT_FALSE(drained.error);
        EXPECT_EQ(drained.events.size(), 2);
        const FakeBackupEngine::Call call = engine->calls().last();
        // The fake's record of a restore holds the target at 1, the policy at 2 and the requested
        // paths from 3 on.
        const QString target = call.arguments.at(1);
        EXPECT_EQ(call.arguments.at(2), rawValue(c.policy)); // the policy as received, isolated included
        EXPECT_EQ(call.arguments.at(3), QStringLiteral("/home/a.txt"));
        if (c.isolated) {
            EXPECT_EQ(QFileInfo(target).dir().path(), chosen);
            // Eight characters of 89abcdef0123 and the dash after them. The time that follows
            // depends on when the test runs, so it is left open.
            EXPECT_TRUE(QFileInfo(target).fileName().startsWith(QStringLiteral("Halvet-Restore-89abcdef-")));
            EXPECT_EQ(targetExistedWhenRestoreStarted, true);
        } else {
            // Under the other policies the chosen folder itself is the target, with no subfolder
            // added.
            EXPECT_EQ(target, chosen);
        }
        EXPECT_EQ(countDuring, 1);
        EXPECT_EQ(gate().activeOperationCount(), 0);
    }
}

// A restore without a policy once overwrote whatever stood in the target: every caller now
// names its policy.
template <typename Service>
constexpr bool restoresWithoutAPolicy =
    requires(Service &service, const QUuid &id, const QString &text, const QStringList &paths) {
        // Well-formed only if a call with four arguments compiles, so a default for the policy or
        // an overload without one would turn this true. The service has to be a template
        // parameter: with a fixed type, the invalid call would be a compile error instead of
        // false. One string serves as both snapshot ID and target, as only the types matter.
        service.restorePaths(id, text, paths, text);
    };

TEST_F(SnapshotReadingTest, ThereIsNoRestoreWithoutAConflictPolicy)
{
    // The interface and the implementation are asked separately, because a default argument or an
    // overload could be added to either without the other.
    EXPECT_FALSE(restoresWithoutAPolicy<CoordinatorService>);
    EXPECT_FALSE(restoresWithoutAPolicy<InProcessCoordinatorService>);
}

TEST_F(SnapshotReadingTest, NothingIsWrittenIntoTheLocationsOwnRepository)
{
    // A dump onto the repository's config once replaced it and destroyed the repository.
    const QString repo = *location.backend.localPath();
    // Two folders and a config file make up the contents that the listing at the end compares
    // with.
    ASSERT_TRUE(QDir().mkpath(repo + QStringLiteral("/data")) && QDir().mkpath(repo + QStringLiteral("/snapshots")));
    QFile config(repo + QStringLiteral("/config"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly) && config.write("repository config") > 0);
    config.close();
    const QString outside = harness.makeFolder(QStringLiteral("outside"));
    // The path through this link has no trace of the repository in its text, so comparing strings
    // can't find it; the link has to be resolved.
    ASSERT_TRUE(QFile::link(repo + QStringLiteral("/data"), outside + QStringLiteral("/into-data")));
    const QString beside = harness.makeFolder(QStringLiteral("repo2")); // the repository's name is a prefix of it

    // Each path is tried as the target of both a restore and a dump, and the same answer is
    // expected from the two.
    const struct
    {
        const char *name;
        QString path;
        bool refused;
    } cases[] = {
        {"the repository folder", repo, true},
        {"its config", repo + QStringLiteral("/config"), true},
        {"its data folder", repo + QStringLiteral("/data"), true},
        {"a folder still to be made inside it", repo + QStringLiteral("/snapshots/new/deeper"), true},
        {"a way round through ..", outside + QStringLiteral("/../repo/config"), true},
        {"a link that leads inside", outside + QStringLiteral("/into-data/x"), true},
        {"a folder beside it whose name begins with its name", beside + QStringLiteral("/config"), false},
        {"the folder that holds it", QFileInfo(repo).path(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype callsBefore = engine->calls().size();
        // With the isolated policy the coordinator would make a subfolder in the target before
        // restic runs, so a refusal has to come ahead of that step.
        EventStream<RestoreProgressEvent> stream = harness.coordinator().restorePaths(
            location.id, QStringLiteral("0123456789ab"), {}, c.path, RestoreOverwriteBehavior::isolatedSubfolder);
        const auto restored = CoordinatorHarness::drain(stream);
        if (c.refused) {
            // The error names the path as the caller gave it, even where it runs through ".." or a
            // link and the real place differs.
            const CoordinatorError expected = CoordinatorError::destinationInsideRepository(c.path);
            EXPECT_EQ(errorOf<CoordinatorError>([&] {
                          harness.coordinator().dumpFile(location.id, QStringLiteral("s"), QStringLiteral("/a.txt"), c.path);
                      }),
                      expected);
            // The same error arrives in two ways: the dump throws it, the restore ends its stream
            // with it.
            EXPECT_EQ(errorAs<CoordinatorError>(restored.error), expected);
            // Refused before the engine was asked, for the restore and the dump alike.
            EXPECT_EQ(engine->calls().size(), callsBefore);
        } else {
            EXPECT_NO_THROW(harness.coordinator().dumpFile(location.id, QStringLiteral("s"), QStringLiteral("/a.txt"), c.path));
            EXPECT_FALSE(restored.error);
            // One call for the restore and one for the dump.
            EXPECT_EQ(engine->calls().size(), callsBefore + 2);
        }
    }
    // Entries come sorted by name, which is the default of entryList, so the order here is fixed.
    // An extra name would be a restore folder or a dump that landed in the repository.
    EXPECT_EQ(QDir(repo).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("config"), QStringLiteral("data"), QStringLiteral("snapshots")}));
    EXPECT_EQ(gate().activeOperationCount(), 0);
}

TEST_F(SnapshotReadingTest, ARestoreOfAnUnknownLocationReturnsAStreamThatEndsWithTheError)
{
    const QUuid unknown = QUuid::createUuid();
    // The call itself must not throw: the unknown ID surfaces when the stream is drained, so
    // callers have one place to handle a restore's errors.
    EventStream<RestoreProgressEvent> stream = harness.coordinator().restorePaths(
        unknown, QStringLiteral("s"), {}, harness.makeFolder(QStringLiteral("t")), RestoreOverwriteBehavior::skipExisting);
    const auto drained = CoordinatorHarness::drain(stream);
    EXPECT_EQ(errorAs<CoordinatorError>(drained.error), CoordinatorError::repositoryNotFound(unknown));
    EXPECT_TRUE(engine->calls().isEmpty());
}

TEST_F(SnapshotReadingTest, PurgingTheCacheIsRefusedWhileARestoreRuns)
{
    // Atomic because the hook sets it on another thread while the test polls it.
    std::atomic<bool> restoring = false;
    engine->onRestore = [&](const EngineConnection &, const QString &, const QStringList &, const QString &,
                            RestoreOverwriteBehavior, const FakeBackupEngine::RestoreYield &, std::stop_token stopToken) {
        restoring = true;
        // Keeps the restore running, and so counted, until it is told to stop; otherwise it could
        // be over before the purge is tried.
        FakeBackupEngine::waitUntilStopped(stopToken);
    };
    {
        EventStream<RestoreProgressEvent> stream = harness.coordinator().restorePaths(
            location.id, QStringLiteral("s"), {}, harness.makeFolder(QStringLiteral("t")), RestoreOverwriteBehavior::skipExisting);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Bounded, so a restore that never starts fails the assertion below instead of hanging the
        // test.
        while (!restoring && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(restoring);
        const auto refused = errorOf<CoordinatorError>([&] { harness.coordinator().purgeCache(); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->description(),
                  QStringLiteral("Cannot purge cache while a backup, check, prune, or restore operation is in progress."));
        // Has to come before the drain, which would otherwise wait on a restore that doesn't end
        // by itself.
        stream.cancel();
        EXPECT_EQ(errorAs<ResticEngineError>(CoordinatorHarness::drain(stream).error), ResticEngineError::cancelled());
    }
    // The restore has ended and its stream is gone, so nothing holds the purge back any more.
    EXPECT_NO_THROW(harness.coordinator().purgeCache());
}

// Builds file histories from canned data: a test fills the three members, and the hooks read them
// at the time of each call, so they can be changed between two histories. The search over several
// snapshots has no hook here, and the histories are then made from one folder listing per
// snapshot.
class FileVersionsTest : public SnapshotReadingTest
{
protected:
    void SetUp() override
    {
        SnapshotReadingTest::SetUp();
        engine->onListSnapshots = [this](const EngineConnection &, std::stop_token) { return snapshots; };
        engine->onListSnapshotDirectory = [this](const EngineConnection &, const QString &snapshotID,
                                                 const std::optional<QString> &, bool, std::stop_token) {
            // Asked first, so a snapshot marked as failing throws even if it has a listing. An ID
            // without a listing gives an empty list, which reads as a folder that lacks the file.
            if (failing.contains(snapshotID))
                throw ResticEngineError::commandFailed(1, QStringLiteral("tree missing"));
            return listings.value(snapshotID);
        };
    }
    // The default limit of 15 is what the tests with twenty snapshots count on.
    QList<SnapshotFileVersion> versions(const QString &path, int maxSnapshots = 15)
    {
        return harness.coordinator().listFileVersions(location.id, path, maxSnapshots);
    }

    QList<ResticSnapshot> snapshots;
    QHash<QString, QList<ResticNode>> listings;
    QStringList failing;
};

TEST_F(FileVersionsTest, EachSnapshotWithTheFileGivesOneVersionComparedWithTheNextOlderOne)
{
    const QDateTime t1(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    snapshots = {snapshot(QStringLiteral("c3333333"), 3), snapshot(QStringLiteral("b2222222"), 2),
                 snapshot(QStringLiteral("a1111111"), 1), snapshot(QStringLiteral("d0000000"), 1)};
    const QString file = QStringLiteral("/Documents/report.txt");
    listings[QStringLiteral("c3333333")] = {node(QStringLiteral("/Documents/other.txt"), 1, t1), node(file, 10, t1)};
    listings[QStringLiteral("b2222222")] = {node(QStringLiteral("/Documents/other.txt"), 1, t1)}; // missing here
    listings[QStringLiteral("a1111111")] = {node(file, 10, t1)};
    failing = {QStringLiteral("d0000000")}; // cannot be listed: contributes nothing

    // The path is tidied before use: spaces around it and the slashes at its end go, and a leading
    // slash is added, giving /Documents/report.txt.
    const QList<SnapshotFileVersion> found = versions(QStringLiteral("  Documents/report.txt// "));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0).snapshotID, QStringLiteral("c3333333"));
    EXPECT_EQ(found.at(0).shortSnapshotID, QStringLiteral("c3333333").left(8));
    // The snapshot in between lacks the file, so the comparison skips it and goes to the next one
    // that has it.
    EXPECT_FALSE(found.at(0).isModifiedFromOlder); // same size and time as in a1111111
    // With nothing older to compare with, a version counts as modified.
    EXPECT_TRUE(found.at(1).isModifiedFromOlder);  // the oldest found
    EXPECT_EQ(found.at(1).node.path, file);
    for (const FakeBackupEngine::Call &call : engine->calls()) {
        // The record also holds the listing of the snapshots, whose arguments differ.
        if (call.operation == QStringLiteral("listSnapshotDirectory")) {
            // Dropping the snapshot ID leaves the folder and the flag: the file's parent is what
            // gets listed, not the file and not the whole tree.
            EXPECT_EQ(call.arguments.mid(1), (QStringList{QStringLiteral("/Documents"), QString()})); // not recursive
        }
    }
    EXPECT_EQ(gate().activeOperationCount(), 0);
}

TEST_F(FileVersionsTest, FoldersAreListedAFewAtATimeAndTheVersionsStayNewestFirst)
{
    // Twenty snapshots from s20 down to s01, newest first; the zeros keep the IDs the same length.
    for (int day = 20; day >= 1; --day)
        snapshots.append(snapshot(QStringLiteral("s%1").arg(day, 2, 10, QLatin1Char('0')), day));
    std::atomic<int> running = 0;
    std::atomic<int> most = 0;
    engine->onListSnapshotDirectory = [&](const EngineConnection &, const QString &snapshotID,
                                          const std::optional<QString> &, bool, std::stop_token) {
        const int now = ++running;
        int seen = most.load();
        // Raises the maximum without a lock. A failed exchange reloads the value seen: with 3
        // running and 2 seen, another thread may store 4 first; then 4 is seen, 3 is no longer
        // greater, and the loop ends without lowering it.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The newer the snapshot, the longer its listing: the answers come out of order.
        const int day = snapshotID.mid(1).toInt();
        // From 60 ms for s20 down to 18 ms for s06, the last one within the limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(day * 3));
        --running;
        return QList<ResticNode>{node(QStringLiteral("/notes.txt"), day, {})};
    };

    const QList<SnapshotFileVersion> found = versions(QStringLiteral("/notes.txt"));
    // Fifteen of the twenty, s20 to s06. Their order has to come from the list of snapshots, since
    // the listings finish in another.
    ASSERT_EQ(found.size(), 15);
    for (int index = 0; index < 15; ++index)
        EXPECT_EQ(found.at(index).snapshotID, snapshots.at(index).id);
    // More than one at a time shows that the listings overlap; four is the most that may run at
    // once.
    EXPECT_GT(most.load(), 1);
    EXPECT_LE(most.load(), 4);
    EXPECT_EQ(gate().activeOperationCount(), 0);

    // A cancelled history stops every listing and ends as cancelled.
    std::atomic<bool> listing = false;
    engine->onListSnapshotDirectory = [&listing](const EngineConnection &, const QString &, const std::optional<QString> &,
                                                 bool, std::stop_token stopToken) -> QList<ResticNode> {
        listing = true;
        FakeBackupEngine::waitUntilStopped(stopToken);
        throw ResticEngineError::cancelled();
    };
    std::stop_source stop;
    // The history blocks the thread that asks for it, so the stop has to come from another one.
    // Waiting for a listing first makes sure that running work is cancelled, not a history that
    // has yet to begin.
    std::thread canceller([&] {
        // Stop once the listings run.
        test::eventually([&] { return listing.load(); });
        stop.request_stop();
    });
    EXPECT_EQ(errorOf<ResticEngineError>([&] {
                  harness.coordinator().listFileVersions(location.id, QStringLiteral("/notes.txt"), 15, stop.get_token());
              }),
              ResticEngineError::cancelled());
    // Joined before the stop source and the flag go out of scope, as the thread uses both;
    // destroying a thread that is still joinable would end the program.
    canceller.join();
    EXPECT_EQ(gate().activeOperationCount(), 0);
}

TEST_F(FileVersionsTest, SizeAndTimeDecideWhetherAVersionDiffers)
{
    const QDateTime t1(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    // Two absent times count as equal, but an absent and a present one differ, so a time that is
    // missing on one side is taken as a change.
    const struct
    {
        const char *name;
        ResticNode newer, older;
        bool modified;
    } cases[] = {
        {"same size, both times absent", node(QStringLiteral("/notes.txt"), 5, {}), node(QStringLiteral("/notes.txt"), 5, {}), false},
        {"other size", node(QStringLiteral("/notes.txt"), 6, t1), node(QStringLiteral("/notes.txt"), 5, t1), true},
        {"one time absent", node(QStringLiteral("/notes.txt"), 5, t1), node(QStringLiteral("/notes.txt"), 5, {}), true},
        {"other time", node(QStringLiteral("/notes.txt"), 5, t1.addSecs(1)), node(QStringLiteral("/notes.txt"), 5, t1), true},
    };
    snapshots = {snapshot(QStringLiteral("new"), 2), snapshot(QStringLiteral("old"), 1)};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        listings[QStringLiteral("new")] = {c.newer};
        listings[QStringLiteral("old")] = {c.older};
        const QList<SnapshotFileVersion> found = versions(QStringLiteral("/notes.txt"));
        ASSERT_EQ(found.size(), 2);
        // Only the newer version is checked: the older has nothing below it and is modified in
        // each case.
        EXPECT_EQ(found.at(0).isModifiedFromOlder, c.modified);
    }
    // A file at the root is looked up in "/".
    EXPECT_EQ(engine->calls().last().arguments.at(1), QStringLiteral("/"));
}

// One search over the kept snapshots answers for all of them; a stopped search stops the history,
// it does not fall back on listings.
TEST_F(FileVersionsTest, OneSearchOverTheKeptSnapshotsAnswersAndAStoppedOneEndsTheHistory)
{
    for (int day = 20; day >= 1; --day)
        snapshots.append(snapshot(QStringLiteral("s%1").arg(day, 2, 10, QLatin1Char('0')), day));
    QStringList searchedIDs;
    engine->onFindNodeInSnapshots = [&](const EngineConnection &, const QStringList &snapshotIDs, const QString &path,
                                        std::stop_token) {
        searchedIDs = snapshotIDs;
        // Found in every other snapshot, answered out of order.
        QHash<QString, ResticNode> found;
        // Of the fifteen IDs, indexes 13, 11 and so on down to 1 are answered: seven nodes, put in
        // oldest first. The hash keeps no order either, so the result can't take its order from
        // the answer.
        for (qsizetype index = snapshotIDs.size() - 2; index >= 1; index -= 2)
            found.insert(snapshotIDs.at(index), node(path, index, {}));
        return found;
    };
    const QList<SnapshotFileVersion> found = versions(QStringLiteral("docs/notes.txt/"));
    ASSERT_EQ(searchedIDs.size(), 15);
    for (int index = 0; index < 15; ++index)
        EXPECT_EQ(searchedIDs.at(index), snapshots.at(index).id);
    ASSERT_EQ(found.size(), 7);
    for (int index = 0; index < 7; ++index) {
        // Version 0 is snapshot 1, s19, and version 6 is snapshot 13, s07: newest first again.
        EXPECT_EQ(found.at(index).snapshotID, snapshots.at(1 + 2 * index).id);
        // The node repeats the path handed to the search, so this shows that the path was tidied
        // before restic was asked.
        EXPECT_EQ(found.at(index).node.path, QStringLiteral("/docs/notes.txt"));
    }
    // The eight snapshots that the search did not name are taken as lacking the file; they are not
    // listed to make sure.
    EXPECT_EQ(engine->count(QStringLiteral("listSnapshotDirectory")), 0);

    // The caller gives up while restic searches.
    std::stop_source stop;
    engine->onFindNodeInSnapshots = [&stop](const EngineConnection &, const QStringList &, const QString &,
                                            std::stop_token stopToken) -> QHash<QString, ResticNode> {
        // Stopping from inside the search fixes the moment without a second thread. The wait after
        // it ends only if the caller's stop reaches the token that the engine was given.
        stop.request_stop();
        FakeBackupEngine::waitUntilStopped(stopToken);
        throw ResticEngineError::cancelled();
    };
    EXPECT_EQ(errorOf<ResticEngineError>([&] {
                  harness.coordinator().listFileVersions(location.id, QStringLiteral("/notes.txt"), 15, stop.get_token());
              }),
              ResticEngineError::cancelled());
    // The count covers both histories, so it also shows that the cancelled search was not followed
    // by listings.
    EXPECT_EQ(engine->count(QStringLiteral("listSnapshotDirectory")), 0);
    EXPECT_EQ(gate().activeOperationCount(), 0);
}

TEST_F(FileVersionsTest, AtLeastOneSnapshotIsVisitedAndAFailedSnapshotListFails)
{
    snapshots = {snapshot(QStringLiteral("new"), 2), snapshot(QStringLiteral("old"), 1)};
    listings[QStringLiteral("new")] = {node(QStringLiteral("/a"), 1, {})};
    listings[QStringLiteral("old")] = {node(QStringLiteral("/a"), 1, {})};
    // Zero and negative limits are raised to one, so the newest snapshot alone is visited and
    // "old" stays out, although it has the file too.
    for (const int maxSnapshots : {0, -4}) {
        const QList<SnapshotFileVersion> found = versions(QStringLiteral("a"), maxSnapshots);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.first().snapshotID, QStringLiteral("new"));
    }

    // A folder that can't be listed costs the history one snapshot, but without the list of
    // snapshots there is nothing to build on, so this error reaches the caller unchanged.
    engine->onListSnapshots = [](const EngineConnection &, std::stop_token) -> QList<ResticSnapshot> {
        throw ResticEngineError::wrongPassword();
    };
    EXPECT_EQ(errorOf<ResticEngineError>([&] { versions(QStringLiteral("a")); }), ResticEngineError::wrongPassword());
    EXPECT_EQ(gate().activeOperationCount(), 0);
}

} // namespace
} // namespace halvet
