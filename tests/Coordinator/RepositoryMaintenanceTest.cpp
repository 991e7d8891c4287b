/*
 * Runs the coordinator's upkeep of a stored location (check, prune, unlock, recovery kit export)
 * against a fake engine whose hooks play restic's part. A test sets a hook, calls the coordinator,
 * then looks at three things: the error that comes out, what the stored record now says, and
 * whether the repository gate is empty again. Hooks also run while the gate is held, so tests use
 * them to keep an operation going while another one queues. The kit tests read the exported PDF
 * back through the parser, and the last test checks which leftover password folders go when a
 * coordinator is set up.
 */
#include "Coordinator/CoordinatorError.h"
#include "Coordinator/PerRepositoryGate.h"
#include "Support/EngineTimeBound.h"
#include "Engine/ResticEngineError.h"
#include "Security/CredentialStoreError.h"
#include "Security/EphemeralPasswordFile.h"
#include "Security/RecoveryKitPDFParser.h"
#include "Support/CoordinatorHarness.h"
#include "Support/FakeBackupEngine.h"
#include "Support/FlakyProfileStore.h"
#include "Persistence/WorkspaceFileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <utime.h>

namespace halvet {
namespace {

using namespace std::chrono_literals;
using test::CoordinatorHarness;
using test::EngineTimeBound;
using test::eventually;
using test::errorAs;
using test::errorOf;
using test::FakeBackupEngine;


// A repository password and nothing else, which is all a local location needs here.
const RepositorySecrets maintenanceKey{QStringLiteral("master-key-1"), {}, {}, {}, {}};

// Starts with one local location whose last snapshot is "before". That mark tells a run that
// recorded nothing from one that recorded a new snapshot or cleared the field.
class RepositoryMaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        location = harness.addLocation(QStringLiteral("Drive"), RepositoryBackend::local(harness.makeFolder(QStringLiteral("repo"))),
                                       maintenanceKey);
        // The state is a copy, so the change counts only once it is saved back.
        PersistedWorkspaceState state = harness.workspace();
        state.repositories.first().lastSnapshotID = QStringLiteral("before");
        harness.profileStore().save(state);
    }
    // Reads the record afresh, as the location field keeps the values from SetUp. The tests that
    // call this have a single location, so the first record is the right one.
    RepositoryProfile stored()
    {
        return harness.workspace().repositories.first();
    }
    const PerRepositoryGate &gate() { return harness.coordinator().repositoryGate(); }

    // The engine and the store are declared above the harness because its initialiser takes them.
    // Sharing them lets a test change hooks and failures while the coordinator uses them. Hooks
    // capture a test's locals by reference, so an operation must have ended before the test body
    // returns.
    std::shared_ptr<FakeBackupEngine> engine = std::make_shared<FakeBackupEngine>();
    std::shared_ptr<test::FlakyProfileStore> store = std::make_shared<test::FlakyProfileStore>();
    CoordinatorHarness harness{engine, CoordinatorHarness::Workspace::inMemory, store};
    RepositoryProfile location;
};

// A finished check stores the engine's own time and verdict. A failed one is stored only if its
// error says that the repository is damaged; a wrong password, a lock, a timeout or a stop leaves
// the earlier verdict and its time in place.
TEST_F(RepositoryMaintenanceTest, ACheckRecordsItsResultAndAFailedCheckOnlyWhenResticFoundDamage)
{
    const QDateTime checkedAt(QDate(2026, 2, 1), QTime(3, 0), Qt::UTC);
    // Hands the subset back in the result, so the "5%" below shows that the argument reached the
    // engine.
    engine->onCheckRepository = [&](const EngineConnection &, const std::optional<QString> &subset, std::stop_token) {
        return IntegrityCheckResult{true, QStringLiteral("no errors were found"), checkedAt, subset};
    };
    const IntegrityCheckResult result = harness.coordinator().verifyRepositoryIntegrity(location.id, QStringLiteral("5%"));
    EXPECT_EQ(result.readDataSubset, QStringLiteral("5%"));
    EXPECT_EQ(stored().lastCheckAt, checkedAt);
    EXPECT_TRUE(stored().lastCheckHealthy);

    // Errors that say nothing about the data leave the stored state as it was.
    for (const ResticEngineError &error : {ResticEngineError::wrongPassword(),
                                           ResticEngineError::repositoryLocked(QStringLiteral("r"), QStringLiteral("m")),
                                           ResticEngineError::timedOut(5), ResticEngineError::cancelled()}) {
        // The body only throws, so without the written return type the lambda would return void
        // and not fit a hook that gives a result.
        engine->onCheckRepository = [&](const EngineConnection &, const std::optional<QString> &,
                                        std::stop_token) -> IntegrityCheckResult { throw error; };
        EXPECT_EQ(errorOf<ResticEngineError>([&] { harness.coordinator().verifyRepositoryIntegrity(location.id, std::nullopt); }),
                  error);
        EXPECT_EQ(stored().lastCheckAt, checkedAt);
        EXPECT_TRUE(stored().lastCheckHealthy);
    }

    // Damage found: unhealthy, stamped now, the gate free, the error passed on.
    const ResticEngineError damage = ResticEngineError::commandFailed(1, QStringLiteral("Fatal: repository contains errors"));
    engine->onCheckRepository = [&](const EngineConnection &, const std::optional<QString> &,
                                    std::stop_token) -> IntegrityCheckResult { throw damage; };
    // One second of slack, so that a stamp cut to whole seconds still passes: with the clock at
    // 12:00:05.7 the limit is 12:00:04.7, and a stamp of 12:00:05 is late enough.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    EXPECT_EQ(errorOf<ResticEngineError>([&] { harness.coordinator().verifyRepositoryIntegrity(location.id, std::nullopt); }),
              damage);
    EXPECT_FALSE(stored().lastCheckHealthy);
    ASSERT_TRUE(stored().lastCheckAt);
    EXPECT_GE(*stored().lastCheckAt, before);
    EXPECT_EQ(gate().activeOperationCount(), 0);
}

// The backup hook keeps the repository held until letBackupEnd is set. The check is seen waiting
// at the gate before that, with the engine not yet called, and must reach the engine only after
// the backup hook has left.
TEST_F(RepositoryMaintenanceTest, ACheckWaitsUntilTheBackupOfItsRepositoryHasReleasedIt)
{
    const BackupPlan plan = harness.addPlan(QStringLiteral("P"), {location.id}, {harness.makeFolder(QStringLiteral("src"))});
    std::atomic<bool> backupRunning = false;
    std::atomic<bool> letBackupEnd = false;
    std::atomic<bool> checkRanDuringBackup = false;
    engine->onBackup = [&](const EngineConnection &, const QStringList &, const BackupOptions &,
                           const FakeBackupEngine::BackupYield &, std::stop_token) {
        backupRunning = true;
        while (!letBackupEnd)
            std::this_thread::sleep_for(2ms);
        backupRunning = false;
    };
    engine->onCheckRepository = [&](const EngineConnection &, const std::optional<QString> &, std::stop_token) {
        // Taken inside the check itself, as the flag is false again by the time the test could
        // look.
        checkRanDuringBackup = backupRunning.load();
        return IntegrityCheckResult{true, QString(), QDateTime::currentDateTimeUtc(), std::nullopt};
    };

    EventStream<BackupProgressEvent> stream = harness.coordinator().runBackup(plan.id);
    ASSERT_TRUE(eventually([&] { return backupRunning.load(); }));
    // On its own thread, because the call blocks until the backup has let go of the repository.
    std::jthread check([&] { harness.coordinator().verifyRepositoryIntegrity(location.id, std::nullopt); });
    ASSERT_TRUE(eventually([&] { return gate().waiterCount(location.id) == 1; }));
    EXPECT_EQ(engine->count(QStringLiteral("checkRepository")), 0);
    letBackupEnd = true;
    EXPECT_FALSE(CoordinatorHarness::drain(stream).error);
    check.join();
    EXPECT_EQ(engine->count(QStringLiteral("checkRepository")), 1);
    EXPECT_FALSE(checkRanDuringBackup);
}

// After a prune the coordinator lists what is left and stores the newest id, or clears it when the
// list is empty. Cache cleanup follows once the gate is free, so that it does not hold up the next
// operation on the repository.
TEST_F(RepositoryMaintenanceTest, ARetentionRunRecordsTheNewestRemainingSnapshotAndThenMaintainsTheCache)
{
    // The hooks read these two by reference, so setting them anew before a run changes what that
    // run removes and leaves.
    qint64 removed = 0;
    QList<ResticSnapshot> remaining;
    engine->onForgetAndPrune = [&](const EngineConnection &, RetentionPreset preset, const std::optional<ForgetFilter> &filter,
                                   std::stop_token) {
        EXPECT_FALSE(filter); // a prune the user starts covers the whole repository
        EXPECT_TRUE(gate().isBusy(location.id));
        ForgetPruneResult result;
        result.preset = preset;
        result.removedSnapshotsCount = removed;
        result.keptSnapshotsCount = remaining.size();
        return result;
    };
    engine->onListSnapshots = [&](const EngineConnection &, std::stop_token) { return remaining; };
    // Starts empty, so a cleanup that never ran does not pass for one that saw a count of 0.
    std::optional<qint64> countDuringCleanup;
    engine->onCleanupCache = [&](const std::optional<QString> &, std::stop_token) {
        countDuringCleanup = gate().activeOperationCount();
    };

    // Keep all: nothing listed, nothing recorded, the cache still maintained.
    ForgetPruneResult result = harness.coordinator().applyRetentionPolicy(location.id, RetentionPreset::keepAll);
    EXPECT_EQ(result.removedSnapshotsCount, 0);
    EXPECT_EQ(engine->count(QStringLiteral("listSnapshots")), 0);
    EXPECT_EQ(stored().lastSnapshotID, QStringLiteral("before"));
    EXPECT_EQ(countDuringCleanup, 0); // the gate was released first

    ResticSnapshot newest;
    newest.id = QStringLiteral("newest");
    remaining = {newest};
    removed = 3;
    result = harness.coordinator().applyRetentionPolicy(location.id, RetentionPreset::deep14d8w12m3y);
    EXPECT_EQ(result.removedSnapshotsCount, 3);
    EXPECT_EQ(stored().lastSnapshotID, QStringLiteral("newest"));

    remaining = {};
    harness.coordinator().applyRetentionPolicy(location.id, RetentionPreset::compact3d2w1m);
    EXPECT_FALSE(stored().lastSnapshotID); // every snapshot went
    // One cleanup for each of the three runs so far, keep-all included.
    EXPECT_EQ(engine->count(QStringLiteral("cleanupCache")), 3);
    EXPECT_EQ(gate().activeOperationCount(), 0);

    // A listing that fails or is stopped tells nothing about what is left: the last known
    // snapshot stays.
    remaining = {newest};
    // The run before cleared the id. This one puts "newest" back, so the loop has something that a
    // failed listing could wrongly wipe.
    harness.coordinator().applyRetentionPolicy(location.id, RetentionPreset::compact3d2w1m);
    ASSERT_EQ(stored().lastSnapshotID, QStringLiteral("newest"));
    for (const ResticEngineError &error : {ResticEngineError::commandFailed(1, QStringLiteral("Fatal: unable to open")),
                                           ResticEngineError::cancelled()}) {
        SCOPED_TRACE(error.description().toStdString());
        engine->onListSnapshots = [&](const EngineConnection &, std::stop_token) -> QList<ResticSnapshot> { throw error; };
        // The prune itself went through, so its result of 3 removed is returned and the listing
        // error is not passed on.
        result = harness.coordinator().applyRetentionPolicy(location.id, RetentionPreset::compact3d2w1m);
        EXPECT_EQ(result.removedSnapshotsCount, 3);
        EXPECT_EQ(stored().lastSnapshotID, QStringLiteral("newest"));
    }
}

// When the work succeeds but its outcome cannot be stored, the caller gets the write error instead
// of a result. When the work itself found damage, that error wins over the failed save.
TEST_F(RepositoryMaintenanceTest, AResultThatCannotBeSavedFailsTheOperation)
{
    engine->onCheckRepository = [](const EngineConnection &, const std::optional<QString> &, std::stop_token) {
        return IntegrityCheckResult{true, QStringLiteral("no errors were found"), QDateTime::currentDateTimeUtc(), {}};
    };
    engine->onForgetAndPrune = [](const EngineConnection &, RetentionPreset preset, const std::optional<ForgetFilter> &,
                                  std::stop_token) {
        ForgetPruneResult result;
        result.preset = preset;
        result.removedSnapshotsCount = 2;
        return result;
    };
    // Set after SetUp has saved its state, so just the saves of the operations under test fail.
    store->failSave = true;

    const auto check = errorOf<WorkspaceFileError>([&] { harness.coordinator().verifyRepositoryIntegrity(location.id, std::nullopt); });
    ASSERT_TRUE(check);
    EXPECT_EQ(check->kind(), WorkspaceFileError::Kind::write);
    EXPECT_TRUE(errorOf<WorkspaceFileError>([&] { harness.coordinator().applyRetentionPolicy(location.id, RetentionPreset::compact3d2w1m); }));
    EXPECT_EQ(engine->count(QStringLiteral("cleanupCache")), 1); // the prune still cleaned the cache up
    EXPECT_EQ(gate().activeOperationCount(), 0);

    // A check that found damage reports the damage, not the mark it could not save.
    const ResticEngineError damage = ResticEngineError::commandFailed(1, QStringLiteral("Fatal: repository contains errors"));
    engine->onCheckRepository = [&](const EngineConnection &, const std::optional<QString> &,
                                    std::stop_token) -> IntegrityCheckResult { throw damage; };
    EXPECT_EQ(errorOf<ResticEngineError>([&] { harness.coordinator().verifyRepositoryIntegrity(location.id, std::nullopt); }),
              damage);
    store->failSave = false;
    EXPECT_EQ(stored().lastSnapshotID, QStringLiteral("before"));
}

// Three ways for a gated operation to fail: in the engine, for want of credentials, and by a stop
// before it starts. After the engine failure and after the stop the count of active operations
// must be 0, or the repository would stay blocked for later work.
TEST_F(RepositoryMaintenanceTest, GatedOperationsNeedCompleteCredentialsAndGiveTheGateBackOnFailure)
{
    engine->onUnlockStaleLocks = [](const EngineConnection &, std::stop_token) {
        throw ResticEngineError::commandFailed(1, QStringLiteral("unlock failed"));
    };
    EXPECT_EQ(errorOf<ResticEngineError>([&] { harness.coordinator().unlockRepository(location.id); }),
              ResticEngineError::commandFailed(1, QStringLiteral("unlock failed")));
    EXPECT_EQ(gate().activeOperationCount(), 0);

    harness.credentials().deleteSecrets(location.credentialID);
    const CoordinatorError missing = CoordinatorError::credentialsIncomplete(location.id, location.name);
    EXPECT_EQ(errorOf<CoordinatorError>([&] { harness.coordinator().unlockRepository(location.id); }), missing);
    EXPECT_EQ(errorOf<CoordinatorError>([&] { harness.coordinator().applyRetentionPolicy(location.id, RetentionPreset::keepAll); }),
              missing);
    EXPECT_EQ(errorOf<CoordinatorError>([&] { harness.coordinator().listSnapshots(location.id); }), missing);
    // Still the one call from the start of the test: missing credentials end the second unlock
    // before it reaches the engine.
    EXPECT_EQ(engine->count(QStringLiteral("unlockStaleLocks")), 1);

    // An already cancelled caller never gets the gate and runs nothing.
    harness.credentials().saveSecrets(maintenanceKey, location.credentialID, location.name);
    // The key is back in place, so the stop is the one reason left for a refusal.
    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_EQ(errorOf<ResticEngineError>([&] { harness.coordinator().unlockRepository(location.id, cancelled.get_token()); }),
              ResticEngineError::cancelled());
    EXPECT_EQ(engine->count(QStringLiteral("unlockStaleLocks")), 1);
    EXPECT_EQ(gate().activeOperationCount(), 0);
}

// A waiter that is stopped never owned the repository, so its way out must not release it. If it
// did, the gate would look free while the holder's unlock is still running.
TEST_F(RepositoryMaintenanceTest, ACancelledWaitForTheGateReleasesNothing)
{
    std::atomic<bool> holding = false;
    std::atomic<bool> letGo = false;
    engine->onUnlockStaleLocks = [&](const EngineConnection &, std::stop_token) {
        holding = true;
        while (!letGo)
            std::this_thread::sleep_for(2ms);
    };
    std::jthread holder([&] { harness.coordinator().unlockRepository(location.id); });
    ASSERT_TRUE(eventually([&] { return holding.load(); }));

    std::stop_source cancel;
    std::optional<ResticEngineError> waiterError;
    std::jthread waiter([&] {
        // Written by the waiter's thread and read after its join, so it needs no lock.
        waiterError = errorOf<ResticEngineError>(
            [&] { harness.coordinator().verifyRepositoryIntegrity(location.id, std::nullopt, cancel.get_token()); });
    });
    ASSERT_TRUE(eventually([&] { return gate().waiterCount(location.id) == 1; }));
    cancel.request_stop();
    waiter.join();
    EXPECT_EQ(waiterError, ResticEngineError::cancelled());
    EXPECT_TRUE(gate().isBusy(location.id)); // still the holder's
    letGo = true;
    holder.join();
    EXPECT_EQ(gate().activeOperationCount(), 0);
    // The stopped check left the queue without calling the engine, even after the holder let go.
    EXPECT_EQ(engine->count(QStringLiteral("checkRepository")), 0);
}

// -- Recovery kit ---------------------------------------------------------------------------------

TEST_F(RepositoryMaintenanceTest, TheKitCarriesTheStoredAddressKeyAndS3Details)
{
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    // Has to lie under the home folder so that its path can be written with "~". With a home of
    // /home/ann, a folder /home/ann/.halvet-kit-abc123 is typed as ~/.halvet-kit-abc123, and the
    // kit must give the full path back.
    QTemporaryDir home(QDir::homePath() + QStringLiteral("/.halvet-kit-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    const QString typed = QStringLiteral("~/") + QDir::home().relativeFilePath(home.path());
    engine->onBinaryInfo = [](std::stop_token) -> EngineBinaryInfo {
        throw ResticEngineError::binaryNotFound({QStringLiteral("/nowhere/restic")});
    };

    // A local location written with "~": the kit names the expanded path; no restic needed.
    const RepositoryProfile local = harness.addLocation(QStringLiteral("Home drive"), RepositoryBackend::local(typed), maintenanceKey);
    const QString localKit = output.filePath(QStringLiteral("local.pdf"));
    harness.coordinator().exportRecoveryKitPDF(local.id, localKit);
    const ParsedRecoveryKit parsedLocal = RecoveryKitPDFParser::parse(localKit);
    EXPECT_EQ(parsedLocal.resticRepositoryURI, home.path());
    EXPECT_EQ(parsedLocal.masterKey, maintenanceKey.repositoryPassword);
    EXPECT_EQ(parsedLocal.providerName, QStringLiteral("External Drive / Local Folder"));

    // S3 with an empty region and incomplete transport secrets: still exported, without region,
    // with the addressing style; the secret key never goes in.
    const RepositoryProfile s3 = harness.addLocation(
        QStringLiteral("Cloud"),
        RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::rustFS, QStringLiteral("https://s3.example.com"), QString(),
                                              QStringLiteral("bucket"), QStringLiteral("p"), S3BucketLookupStyle::path, 5)),
        RepositorySecrets{QStringLiteral("s3-master-key"), QStringLiteral("AKIAKIT"), std::nullopt, {}, {}});
    const QString s3Kit = output.filePath(QStringLiteral("s3.pdf"));
    harness.coordinator().exportRecoveryKitPDF(s3.id, s3Kit);
    // Read from the PDF's bytes to get at the region and the lookup style in the code's payload.
    // The lambda keeps the file open just for the read.
    const std::optional<QRPayloadJSON> qr = RecoveryKitPDFParser::extractQRPayload([&] {
        QFile file(s3Kit);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }());
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->key, QStringLiteral("s3-master-key"));
    // The empty region is left out of the payload, not written as an empty text.
    EXPECT_FALSE(qr->region);
    EXPECT_EQ(qr->lookup, rawValue(S3BucketLookupStyle::path));
    EXPECT_EQ(RecoveryKitPDFParser::parse(s3Kit).providerName, QStringLiteral("RustFS / Custom S3"));
    EXPECT_EQ(RecoveryKitPDFParser::parse(s3Kit).s3AccessKeyIDHint, QStringLiteral("AKIAKIT"));
    EXPECT_EQ(gate().activeOperationCount(), 0);
}

TEST_F(RepositoryMaintenanceTest, AKitWithoutAKeyIsRefused)
{
    QTemporaryDir output;
    const QString kit = output.filePath(QStringLiteral("kit.pdf"));
    // A key of blanks counts as no key. The export is refused before a file appears, so nobody is
    // left with a kit that opens nothing.
    harness.credentials().saveSecrets(RepositorySecrets{QStringLiteral("  "), {}, {}, {}, {}}, location.credentialID,
                                      location.name);
    EXPECT_EQ(errorOf<CoordinatorError>([&] { harness.coordinator().exportRecoveryKitPDF(location.id, kit); }),
              CoordinatorError::credentialsIncomplete(location.id, location.name));
    EXPECT_FALSE(QFileInfo::exists(kit));

    // No keyring item at all: the store's own error.
    harness.credentials().deleteSecrets(location.credentialID);
    // Unlike unlock, which reports a deleted item as incomplete credentials, the export lets the
    // keyring error through.
    const auto missing = errorOf<CredentialStoreError>([&] { harness.coordinator().exportRecoveryKitPDF(location.id, kit); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, CredentialStoreError::itemNotFound(location.credentialID));
}

// -- Construction ---------------------------------------------------------------------------------

TEST(CoordinatorConstructionTest, LeftoverPasswordFoldersAreSweptOnlyWhenOld)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The sweep looks below this variable's folder, so it is pointed at a temporary one before the
    // coordinator is made. Until it is restored at the end, use EXPECT and not ASSERT: a failed
    // ASSERT returns at once and would leave the changed value to later tests.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    const auto makeFolder = [&](const QString &name, qint64 ageSeconds) {
        const QString folder = runtime.filePath(name);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/pw.key"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret");
        file.close();
        // The folder is dated back last, because creating the key file in it sets its modification
        // time to now.
        const time_t then = time(nullptr) - ageSeconds;
        const struct utimbuf times{then, then};
        ::utime(QFile::encodeName(folder).constData(), &times);
        return folder;
    };
    // Ages in seconds: 601 must go and 30 must stay, so the test places the limit somewhere
    // between the two. The young folder may belong to a run still in progress. The third has
    // another prefix and is swept for its age as well.
    const QString old = makeFolder(QStringLiteral("halvet-pw-") + QUuid::createUuid().toString(QUuid::WithoutBraces), 601);
    const QString young = makeFolder(QStringLiteral("halvet-pw-") + QUuid::createUuid().toString(QUuid::WithoutBraces), 30);
    const QString oldPreview = makeFolder(QStringLiteral("halvet-ql-") + QUuid::createUuid().toString(QUuid::WithoutBraces), 4000);

    {
        // Making the harness is what triggers the sweep; nothing else is called on it.
        CoordinatorHarness harness(std::make_shared<FakeBackupEngine>());
        EXPECT_FALSE(QFileInfo::exists(old));
        EXPECT_FALSE(QFileInfo::exists(oldPreview));
        EXPECT_TRUE(QFileInfo::exists(young));
    }
    // An unset variable also reads as empty, so it is removed again rather than set to an empty
    // text.
    if (saved.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
} // namespace halvet
