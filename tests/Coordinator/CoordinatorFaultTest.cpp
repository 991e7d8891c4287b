#include "CoordinatorEndToEndFixture.h"

#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngineError.h"
#include "Security/MasterKeyGenerator.h"
#include "Support/EngineErrorCapture.h"
#include "Support/HeldResticLock.h"
#include "Support/LogCapture.h"
#include "Support/S3TestServer.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TcpForwarder.h"
#include "Support/ToldNotices.h"
#include "Support/MissingTestTool.h"

#include <QRandomGenerator>
#include <QSysInfo>
#include <future>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::CoordinatorHarness;
using test::describeEvents;
using test::EngineTimeBound;
using test::errorAs;
using test::keyOnly;
using test::ResticTestRepository;

// How the coordinator's log says the operation on the record ended ("done", "failed", "stopped");
// empty while it has not.
QString loggedEnding(const test::LogCapture &log, const char *operation, const QUuid &recordID)
{
    const QString prefix = QStringLiteral("halvet.coordinator: %1 %2 - ")
                               .arg(QLatin1String(operation), recordID.toString(QUuid::WithoutBraces));
    for (const QString &line : log.lines()) {
        if (line.startsWith(prefix) && !line.endsWith(QLatin1String("begins")))
            return line.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
    }
    return QString();
}

// Backups that go wrong with real restic: each must end its stream with a typed error, leave the
// workspace file valid and the repository usable, and the next run must succeed.
class CoordinatorFaultTest : public test::CoordinatorEndToEndFixture
{
protected:
    // A location, a plan backing `source` up to it, and the names for describeEvents.
    std::pair<RepositoryProfile, BackupPlan> locationWithPlan(const QString &name, const RepositoryBackend &backend,
                                                              const RepositorySecrets &secrets, const QString &source)
    {
        EngineTimeBound bound(120s);
        const RepositoryProfile location = coordinator().createStorageLocation(name, backend, secrets, bound.token());
        names.insert(location.id, name);
        BackupPlan plan(QUuid::createUuid(), name + QStringLiteral(" Plan"), location.id);
        plan.sourcePaths = {source};
        plan.guards.preventSleepDuringBackup = true;
        coordinator().saveBackupPlan(plan);
        return {location, plan};
    }

    // The run failed without leaving anything half-recorded.
    void expectNothingRecorded(const RepositoryProfile &location, const BackupPlan &plan)
    {
        expectWorkspaceFileValidWithout({});
        EXPECT_FALSE(storedPlan(plan.id).lastRunAt);
        EXPECT_FALSE(storedLocation(location.id).lastSnapshotID);
        EXPECT_EQ(coordinator().repositoryGate().activeOperationCount(), 0);
    }

    // A location on a new local repository "Drive" with the key, a plan backing one small file
    // up to it, and restic on that repository.
    struct LocalDrive
    {
        RepositoryProfile location;
        BackupPlan plan;
        ResticTestRepository cli;
    };
    LocalDrive localDriveWithPlan(const QString &key)
    {
        const QString repoPath = harness->makeFolder(QStringLiteral("drive")) + QStringLiteral("/repo");
        const auto [location, plan] = locationWithPlan(QStringLiteral("Drive"), RepositoryBackend::local(repoPath),
                                                       keyOnly(key), harness->makeFolder(QStringLiteral("source")));
        ResticTestRepository::writeFile(plan.sourcePaths.first() + QStringLiteral("/a.txt"), "a");
        return {location, plan, ResticTestRepository(repoPath, key, harness->cacheDirectory())};
    }

    // A location "Bucket" on a new repository of the S3 test server, reached through the link,
    // and a plan backing up 64 MB of data that neither compresses nor deduplicates, so that
    // writing and reading it back take a while.
    std::pair<RepositoryProfile, BackupPlan> bucketWithBigPlan(const test::S3TestServer &server,
                                                               const test::TcpForwarder &link)
    {
        const RepositoryBackend backend = RepositoryBackend::s3(S3BackendConfig(
            StorageProviderPreset::customS3, QStringLiteral("https://127.0.0.1:%1").arg(link.port()), QString(),
            server.bucket(), QStringLiteral("fault-") + QUuid::createUuid().toString(QUuid::Id128).left(12),
            S3BucketLookupStyle::path, 5));
        const RepositorySecrets secrets{QStringLiteral("s3-fault-key"), server.accessKeyID(), server.secretAccessKey(), {}, {}};
        const QString source = harness->makeFolder(QStringLiteral("big"));
        QByteArray noise(64 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        ResticTestRepository::writeFile(source + QStringLiteral("/noise.bin"), noise);
        return locationWithPlan(QStringLiteral("Bucket"), backend, secrets, source);
    }

    void expectNextRunSucceeds(const RepositoryProfile &location, const BackupPlan &plan)
    {
        const auto next = runBackup(plan.id, 180s);
        ASSERT_FALSE(next.error) << describeEvents(next.events, names).join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(storedPlan(plan.id).lastRunAt);
        EXPECT_TRUE(storedLocation(location.id).lastSnapshotID);
        expectWorkspaceFileValidWithout({});
    }
};

TEST_F(CoordinatorFaultTest, TheS3ServerGoingAwayInTheMiddleOfABackup)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    // restic reaches the server through a forwarder that can cut it off and bring it back.
    test::TcpForwarder link(server->port());
    const auto [location, plan] = bucketWithBigPlan(*server, link);

    EngineTimeBound bound(180s);
    EventStream<BackupProgressEvent> stream = coordinator().runBackup(plan.id);
    QList<BackupProgressEvent> events;
    while (std::optional<BackupProgressEvent> event = stream.next(bound.token())) {
        events.append(*event);
        if (event->is<BackupProgressEvent::Status>())
            break; // restic has opened the repository and is reading the files
    }
    link.stop();
    // restic keeps retrying a server it cannot reach (for many minutes) and the run says so at
    // once; it stays open until the user gives up on it.
    while (std::optional<BackupProgressEvent> event = stream.next(bound.token())) {
        events.append(*event);
        if (event->is<BackupProgressEvent::BackendRetrying>())
            break;
    }
    ASSERT_TRUE(events.last().is<BackupProgressEvent::BackendRetrying>());
    EXPECT_FALSE(events.last().as<BackupProgressEvent::BackendRetrying>()->reason.isEmpty());
    stream.cancel();
    const auto rest = CoordinatorHarness::drain(stream, bound.token());
    events.append(rest.events);
    EXPECT_EQ(errorAs<ResticEngineError>(rest.error), ResticEngineError::cancelled());
    const QStringList described = describeEvents(events, names);
    EXPECT_EQ(described.first(), QStringLiteral("started Bucket 1/1"));
    EXPECT_FALSE(described.join(QLatin1Char('|')).contains(QStringLiteral("completed")));
    expectNothingRecorded(location, plan);
    if (const auto held = harness->heldSleepInhibitors()) {
        EXPECT_EQ(*held, 0);
    }

    link.start();
    expectNextRunSucceeds(location, plan);
}

// The S3 server goes away while a check reads the repository's data back: the refused connection
// is an answer no retry changes, so the check ends at once with it (not after the many minutes
// restic would retry), the location keeps its last verdict and the repository is free for the
// next work; once the server is back a check passes.
TEST_F(CoordinatorFaultTest, TheS3ServerGoingAwayInTheMiddleOfACheckEndsItKeepingTheVerdict)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    test::TcpForwarder link(server->port());
    const auto [location, plan] = bucketWithBigPlan(*server, link);
    const auto backup = runBackup(plan.id, 180s);
    ASSERT_FALSE(backup.error) << describeEvents(backup.events, names).join(QStringLiteral(" | ")).toStdString();
    EngineTimeBound bound(240s);
    ASSERT_TRUE(coordinator().verifyRepositoryIntegrity(location.id, std::nullopt, bound.token()).passed);
    ASSERT_TRUE(storedLocation(location.id).lastCheckHealthy);

    const std::int64_t before = link.bytesFromServer();
    auto check = std::async(std::launch::async, [&] {
        return test::engineErrorOf(
            [&] { coordinator().verifyRepositoryIntegrity(location.id, QStringLiteral("100%"), bound.token()); });
    });
    // Cut once restic has read some of the 64 MB of data packs.
    while (link.bytesFromServer() - before < (8 << 20) && check.wait_for(1ms) != std::future_status::ready) {
    }
    ASSERT_NE(check.wait_for(0ms), std::future_status::ready) << "the check ended before its server went away";
    link.stop();
    EXPECT_EQ(check.get(), ResticEngineError::serverUnreachable(location.backend.resticURI(),
                                                                QStringLiteral("connection refused by 127.0.0.1:%1")
                                                                    .arg(link.port())));
    EXPECT_TRUE(storedLocation(location.id).lastCheckHealthy);
    EXPECT_EQ(coordinator().repositoryGate().activeOperationCount(), 0);

    link.start();
    EXPECT_TRUE(coordinator().verifyRepositoryIntegrity(location.id, std::nullopt, bound.token()).passed);
    EXPECT_FALSE(bound.expired());
}

// A plan's first destination is an S3 server that refuses connections: restic's first request
// gets that answer, so the destination fails at once (no minutes of retrying hold the plan's
// other destinations "Queued") and the next destination, a local drive, is backed up.
TEST_F(CoordinatorFaultTest, AFirstDestinationThatRefusesLetsTheNextRun)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    test::TcpForwarder link(server->port());
    const auto [bucket, bucketPlan] = bucketWithBigPlan(*server, link);
    const LocalDrive drive = localDriveWithPlan(QStringLiteral("drive key for two destinations"));
    BackupPlan plan = bucketPlan;
    plan.destinationIDs = {bucket.id, drive.location.id};
    plan.sourcePaths = drive.plan.sourcePaths;
    coordinator().saveBackupPlan(plan);

    link.stop();
    const auto run = runBackup(plan.id, 120s);
    const QStringList described = describeEvents(run.events, names);
    ASSERT_GE(described.size(), 3) << described.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(described.first(), QStringLiteral("started Bucket 1/2"));
    EXPECT_TRUE(described.contains(QStringLiteral("started Drive 2/2"))) << described.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(described.last().startsWith(QStringLiteral("completed Drive"))) << described.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(described.join(QLatin1Char('|')).contains(QStringLiteral("completed Bucket")));
    EXPECT_EQ(errorAs<ResticEngineError>(run.error),
              ResticEngineError::serverUnreachable(bucket.backend.resticURI(),
                                                   QStringLiteral("connection refused by 127.0.0.1:%1").arg(link.port())));
    EXPECT_TRUE(storedLocation(drive.location.id).lastSnapshotID);
    EXPECT_FALSE(storedLocation(bucket.id).lastSnapshotID);
    EXPECT_EQ(drive.cli.snapshots().size(), 1);
}

TEST_F(CoordinatorFaultTest, AWrongKeyInTheKeyring)
{
    const QString key = MasterKeyGenerator::generateRecoveryKey(8);
    const QString repoPath = harness->makeFolder(QStringLiteral("drive")) + QStringLiteral("/repo");
    const auto [location, plan] = locationWithPlan(QStringLiteral("Drive"), RepositoryBackend::local(repoPath), keyOnly(key),
                                                   harness->makeFolder(QStringLiteral("source")));
    ResticTestRepository::writeFile(plan.sourcePaths.first() + QStringLiteral("/a.txt"), "a");
    harness->credentials().saveSecrets(keyOnly(QStringLiteral("a key that opens nothing")), location.credentialID,
                                       location.name);

    const test::LogCapture log(QStringLiteral("halvet.coordinator"), QStringLiteral("halvet.coordinator.debug=true"));
    const auto run = runBackup(plan.id);
    EXPECT_EQ(errorAs<ResticEngineError>(run.error), ResticEngineError::wrongPassword());
    EXPECT_EQ(loggedEnding(log, "runBackup", plan.id), QStringLiteral("failed"));
    EXPECT_EQ(describeEvents(run.events, names), (QStringList{QStringLiteral("started Drive 1/1"), QStringLiteral("failed Drive")}));
    EXPECT_EQ(run.events.last().as<BackupProgressEvent::DestinationFailed>()->message,
              ResticEngineError::wrongPassword().description());
    EXPECT_FALSE(run.events.last().as<BackupProgressEvent::DestinationFailed>()->repositoryLocked);
    expectNothingRecorded(location, plan);

    // The user types the right key into the location's form.
    coordinator().updateRepository(location.id, location.name, location.backend, keyOnly(key), false, false);
    EXPECT_EQ(storedLocation(location.id).keyFingerprint, MasterKeyGenerator::keyFingerprint(key));
    expectNextRunSucceeds(location, plan);
}

// A restic of this computer that was killed (SIGKILL) left its lock behind: by restic's own rule it
// is stale, and the backup removes it and goes on at once, saying whose lock it was.
TEST_F(CoordinatorFaultTest, ARepositoryLeftLockedByAKilledRestic)
{
    const auto [location, plan, cli] = localDriveWithPlan(QStringLiteral("locked-repository-key"));
    const std::optional<qint64> killed = cli.leaveStaleExclusiveLock();
    ASSERT_TRUE(killed);

    const auto run = runBackup(plan.id, 180s);
    const QStringList described = describeEvents(run.events, names);
    ASSERT_FALSE(run.error) << described.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(described.mid(0, 2), (QStringList{QStringLiteral("started Drive 1/1"), QStringLiteral("stale lock removed")}));
    EXPECT_FALSE(described.contains(QStringLiteral("waiting for a lock")));
    EXPECT_TRUE(run.events.at(1).as<BackupProgressEvent::StaleLockRemoved>()->message.contains(
        QStringLiteral("PID %1 on %2 by ").arg(*killed).arg(QSysInfo::machineHostName())));
    EXPECT_EQ(run.events.at(1).as<BackupProgressEvent::StaleLockRemoved>()->holder,
              test::HeldResticLock::onThisComputer(*killed));
    EXPECT_TRUE(described.last().startsWith(QStringLiteral("completed Drive "))) << described.last().toStdString();
    EXPECT_EQ(cli.lockCount(), 0);
    EXPECT_TRUE(storedPlan(plan.id).lastRunAt);
    EXPECT_TRUE(storedLocation(location.id).lastSnapshotID);
}

// The lock of a restic on another computer says nothing of whether that restic still runs: the
// backup waits its minute for it, then gives up; Unlock leaves it too.
TEST_F(CoordinatorFaultTest, ARepositoryLockedFromAnotherComputer)
{
    if (!ResticTestRepository::canRunUnderAnotherHostName())
        GTEST_SKIP() << "no unprivileged user and UTS namespaces here";
    const auto [location, plan, cli] = localDriveWithPlan(QStringLiteral("locked-repository-key"));
    ASSERT_TRUE(cli.leaveStaleExclusiveLock(QStringLiteral("elsewhere")));

    const auto run = runBackup(plan.id, 180s);
    const auto error = errorAs<ResticEngineError>(run.error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResticEngineError::Kind::repositoryLocked) << error->description().toStdString();
    EXPECT_EQ(describeEvents(run.events, names),
              (QStringList{QStringLiteral("started Drive 1/1"), QStringLiteral("waiting for a lock"),
                           QStringLiteral("failed Drive")}));
    // The destination's failure is marked as the lock's, which names the other computer.
    EXPECT_TRUE(run.events.last().as<BackupProgressEvent::DestinationFailed>()->repositoryLocked);
    ASSERT_TRUE(error->lockHolder());
    EXPECT_EQ(error->lockHolder()->host, QStringLiteral("elsewhere"));
    EXPECT_EQ(run.events.at(1).as<BackupProgressEvent::LockWaiting>()->holder, error->lockHolder());
    expectNothingRecorded(location, plan);

    EngineTimeBound bound(60s);
    try {
        coordinator().unlockRepository(location.id, bound.token());
        ADD_FAILURE() << "another computer's lock was taken for a stale one";
    } catch (const ResticEngineError &unlockError) {
        EXPECT_EQ(unlockError.kind(), ResticEngineError::Kind::lockInUse) << unlockError.description().toStdString();
        EXPECT_TRUE(unlockError.message().contains(QStringLiteral(" on elsewhere by "))) << unlockError.message().toStdString();
        EXPECT_EQ(unlockError.lockHolder(), error->lockHolder());
    }
    EXPECT_EQ(cli.lockCount(), 1);
}

// The retention after a backup that meets another program's lock says whose lock it waits for, as
// the backup does; a cancel during that wait keeps what the backup did.
TEST_F(CoordinatorFaultTest, TheRetentionSaysWhoseLockItWaitsForAndACancelKeepsTheBackup)
{
    auto [location, plan, cli] = localDriveWithPlan(QStringLiteral("retention-lock-key"));
    plan.retentionPreset = RetentionPreset::compact3d2w1m;
    coordinator().saveBackupPlan(plan);
    // Old snapshots of the plan for the retention to remove.
    cli.backupWithHistory(plan.sourcePaths.first(), QSysInfo::machineHostName(), 6, {PlanSnapshotTag::of(plan.id)});
    // A program reading the repository: the backup goes on beside it, the retention must wait.
    const std::unique_ptr<test::HeldResticLock> holder = cli.holdSharedLock();
    ASSERT_TRUE(holder->held());

    EngineTimeBound bound(180s);
    const test::LogCapture log(QStringLiteral("halvet.coordinator"), QStringLiteral("halvet.coordinator.debug=true"));
    EventStream<BackupProgressEvent> stream = coordinator().runBackup(plan.id);
    QList<BackupProgressEvent> events;
    while (std::optional<BackupProgressEvent> event = stream.next(bound.token())) {
        events.append(*event);
        if (event->is<BackupProgressEvent::LockWaiting>())
            break;
    }
    const QStringList described = describeEvents(events, names);
    ASSERT_EQ(described.last(), QStringLiteral("waiting for a lock")) << described.join(QStringLiteral(" | ")).toStdString();
    ASSERT_GE(described.size(), 3);
    EXPECT_TRUE(described.at(described.size() - 3).startsWith(QStringLiteral("completed Drive ")));
    EXPECT_EQ(described.at(described.size() - 2), QStringLiteral("retention Drive"));
    EXPECT_TRUE(events.last().as<BackupProgressEvent::LockWaiting>()->message.contains(
        QStringLiteral("PID %1 on %2 by ").arg(holder->processID()).arg(QSysInfo::machineHostName())));
    EXPECT_EQ(events.last().as<BackupProgressEvent::LockWaiting>()->holder, holder->holder());

    stream.cancel();
    const auto rest = CoordinatorHarness::drain(stream, bound.token());
    EXPECT_EQ(errorAs<ResticEngineError>(rest.error), ResticEngineError::cancelled());
    EXPECT_EQ(loggedEnding(log, "runBackup", plan.id), QStringLiteral("stopped"));
    // The backup's snapshot is recorded and the plan counts as run; nothing was pruned.
    const QList<ResticSnapshot> snapshots = coordinator().listSnapshots(location.id, bound.token());
    EXPECT_EQ(snapshots.size(), 7);
    EXPECT_EQ(storedLocation(location.id).lastSnapshotID, snapshots.first().id);
    EXPECT_TRUE(storedPlan(plan.id).lastRunAt);
    EXPECT_EQ(cli.lockCount(), 1); // the holder's only
    EXPECT_FALSE(bound.expired());
}

} // namespace
} // namespace halvet
