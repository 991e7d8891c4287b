#include "CoordinatorEndToEndFixture.h"
#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "Persistence/InMemoryProfileStore.h"
#include "Persistence/WorkspaceFileError.h"
#include "Security/CredentialStoreError.h"
#include "Security/MasterKeyGenerator.h"
#include "Storage/SFTPConfigError.h"
#include "Support/CoordinatorHarness.h"
#include "Support/FlakyProfileStore.h"
#include "Support/FakeBackupEngine.h"
#include "Support/LogCapture.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::CoordinatorHarness;
using test::errorOf;
using test::FakeBackupEngine;
using test::FlakyProfileStore;
using test::keyOnly;

// A keyring whose reads can fail as a locked keyring does.
class LockedKeyring : public InMemoryCredentialStore
{
public:
    // Only the read is overridden: saving goes straight to the base class, so a test can fill the
    // keyring, lock it, and later unlock it to look at what is really stored. The flag is looked
    // at on each call, so it takes effect in the middle of a test.
    RepositorySecrets loadSecrets(const QUuid &identifier) override
    {
        if (locked)
            throw CredentialStoreError::keychainFailure(2, QStringLiteral("the collection is locked"));
        return InMemoryCredentialStore::loadSecrets(identifier);
    }
    // Starts unlocked, because the fixtures store their items before a test begins. A test that
    // locks the keyring has to unlock it again before it reads an item for its own checks, or the
    // check itself throws.
    bool locked = false;
};

// The fields are filled by position: key, S3 access key ID, S3 secret key, session token, SFTP
// password. Leaving the last four empty gives what a local folder or an SFTP server with key login
// has stored, so the result can be compared as a whole with a cleaned item.
RepositorySecrets recordKeyOnly(const QString &key)
{
    return RepositorySecrets{key, {}, {}, {}, {}};
}

// The session token is optional in its own right: absent and empty are different inputs to an
// update. An absent token keeps the stored one, an empty one removes it, so the default here must
// stay nullopt and not become an empty string.
RepositorySecrets s3Secrets(const QString &key, const QString &accessKeyID, const QString &secretKey,
                            std::optional<QString> sessionToken = std::nullopt)
{
    return RepositorySecrets{key, accessKeyID, secretKey, std::move(sessionToken), {}};
}

// Everything but the bucket and the region is fixed, so two calls with the same bucket describe
// the same repository and a call with another bucket describes a move. The move test relies on
// that: "bucket-a" to "bucket-b" is the only difference it makes.
RepositoryBackend s3Backend(const QString &bucket, const QString &region = QStringLiteral("us-east-1"))
{
    return RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3,
                                                 QStringLiteral("https://s3.example.com"), region, bucket,
                                                 QStringLiteral("halvet"), S3BucketLookupStyle::automatic, 5));
}

// Host, port, login name and folder stay the same, so that two of these backends differ in the
// login method alone. The method decides whether a stored SFTP password is kept or dropped.
RepositoryBackend sftpBackend(SFTPAuthMethod method)
{
    return RepositoryBackend::sftp(
        SFTPBackendConfig(QStringLiteral("nas.local"), 22, QStringLiteral("backup"), QStringLiteral("/srv/restic"), method));
}

// The short ID is the first eight characters of the full one, so "bbbbbbbb22" gives "bbbbbbbb".
// The sample IDs are longer than that on purpose of the checks: a record that took the short ID
// instead of the full one would not match.
ResticSnapshot recordSnapshot(const QString &id, const QDateTime &time, const QStringList &paths)
{
    ResticSnapshot made;
    made.id = id;
    made.shortID = id.left(8);
    made.time = time;
    made.paths = paths;
    return made;
}

// The members are built in the order they are declared, and that order matters: the harness is
// given the three doubles, and the coordinator is a reference into the harness. Moving the harness
// above them would hand it pointers not yet constructed. GoogleTest makes a new fixture object for
// each test, so failure flags and stored records do not carry over from one test to the next.
class LocationAndPlanRecordsTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeBackupEngine> engine = std::make_shared<FakeBackupEngine>();
    std::shared_ptr<FlakyProfileStore> store = std::make_shared<FlakyProfileStore>();
    std::shared_ptr<LockedKeyring> keyring = std::make_shared<LockedKeyring>();
    CoordinatorHarness harness{engine, CoordinatorHarness::Workspace::inMemory, store, keyring};
    InProcessCoordinatorService &coordinator = harness.coordinator();
};

// -- The simple operations ------------------------------------------------------------------------

TEST_F(LocationAndPlanRecordsTest, CredentialCompletenessAnswersForEveryLocationAndNeverFails)
{
    // One location with all it needs and three that each lack something different: a key that is
    // only blanks, no keyring item, and an S3 login with an access key ID but no secret key. The
    // last has a usable repository key, so it shows that the answer depends on the backend too.
    const RepositoryProfile complete = harness.addLocation(QStringLiteral("Drive"), RepositoryBackend::local(QStringLiteral("/srv/a")),
                                                           recordKeyOnly(QStringLiteral("key")));
    const RepositoryProfile blankKey = harness.addLocation(QStringLiteral("Blank"), RepositoryBackend::local(QStringLiteral("/srv/b")),
                                                           recordKeyOnly(QStringLiteral("   ")));
    const RepositoryProfile noItem = harness.addLocation(QStringLiteral("NoItem"), RepositoryBackend::local(QStringLiteral("/srv/c")),
                                                         std::nullopt);
    const RepositoryProfile s3NoSecret = harness.addLocation(QStringLiteral("Cloud"), s3Backend(QStringLiteral("b")),
                                                             RepositorySecrets{QStringLiteral("key"), QStringLiteral("AKIA"), {}, {}, {}});

    const QHash<QUuid, bool> answers = coordinator.loadRepositoryCredentialCompleteness();
    EXPECT_EQ(answers.size(), 4);
    EXPECT_TRUE(answers.value(complete.id));
    // The default of true makes a missing entry fail the check. With the usual default of false, a
    // location left out of the answer would look the same as one reported incomplete, and those
    // two mean different things to the caller.
    EXPECT_FALSE(answers.value(blankKey.id, true));
    EXPECT_FALSE(answers.value(noItem.id, true));
    EXPECT_FALSE(answers.value(s3NoSecret.id, true));

    // A keyring that does not give the item (locked, silent) tells nothing of it: not known yet.
    keyring->locked = true;
    EXPECT_FALSE(coordinator.loadRepositoryCredentialCompleteness().contains(complete.id));
    // With the workspace unreadable there are no locations to answer for, and the result is an
    // empty hash instead of an exception.
    store->failLoad = true;
    EXPECT_TRUE(coordinator.loadRepositoryCredentialCompleteness().isEmpty());
}

// The answer is optional and never an exception here. A location without an item, an unknown ID, a
// locked keyring and an unreadable workspace all give nullopt, so a caller cannot tell from the
// result which of them it met.
TEST_F(LocationAndPlanRecordsTest, ALocationsSecretsAreReadFromItsOwnItemAndNeverFail)
{
    const RepositorySecrets cloudSecrets = s3Secrets(QStringLiteral("key"), QStringLiteral("AKIA"), QStringLiteral("secret"));
    const RepositoryProfile cloud = harness.addLocation(QStringLiteral("Cloud"), s3Backend(QStringLiteral("b")), cloudSecrets);
    const RepositoryProfile drive = harness.addLocation(QStringLiteral("Drive"), RepositoryBackend::local(QStringLiteral("/srv/a")),
                                                        keyOnly(QStringLiteral("drive key")));
    const RepositoryProfile noItem = harness.addLocation(QStringLiteral("NoItem"), RepositoryBackend::local(QStringLiteral("/srv/c")),
                                                         std::nullopt);

    EXPECT_EQ(coordinator.loadRepositorySecrets(cloud.id), cloudSecrets);
    EXPECT_EQ(coordinator.loadRepositorySecrets(drive.id), keyOnly(QStringLiteral("drive key")));
    EXPECT_EQ(coordinator.loadRepositorySecrets(noItem.id), std::nullopt);
    EXPECT_EQ(coordinator.loadRepositorySecrets(QUuid::createUuid()), std::nullopt);

    keyring->locked = true;
    EXPECT_EQ(coordinator.loadRepositorySecrets(drive.id), std::nullopt);
    // Unlocked again before the store is made to fail, so that the nullopt below can come only
    // from the workspace that does not load.
    keyring->locked = false;
    store->failLoad = true;
    EXPECT_EQ(coordinator.loadRepositorySecrets(drive.id), std::nullopt);
}

TEST_F(LocationAndPlanRecordsTest, OnboardingFlagIsStoredBothWays)
{
    EXPECT_TRUE(coordinator.setOnboardingCompleted(true).onboardingCompleted);
    EXPECT_TRUE(harness.workspace().onboardingCompleted);
    // Turned off after having been on, so the second call has to write a real change. The returned
    // state is then compared as a whole with the stored one, since callers go on working with what
    // the call returns.
    const PersistedWorkspaceState returned = coordinator.setOnboardingCompleted(false);
    EXPECT_FALSE(returned.onboardingCompleted);
    EXPECT_EQ(returned, harness.workspace());
}

// -- Creating and importing -----------------------------------------------------------------------

TEST_F(LocationAndPlanRecordsTest, CreatingStoresTheSecretsAndAFullRecordAfterRestic)
{
    // The engine answers with an ID of the test's own, so that finding "repo-id-1" in the record
    // later proves it came from restic's answer to the initialisation and was not made up by the
    // coordinator.
    engine->onInitRepository = [](const EngineConnection &, std::stop_token) {
        return ResticInitResult{QStringLiteral("initialized"), QStringLiteral("repo-id-1"), QStringLiteral("r")};
    };
    // The access key ID ends in a space on purpose: it must arrive at the engine, in the keyring
    // and in the record's hint exactly as typed. This differs from the repository key, where
    // surrounding whitespace is refused.
    const RepositorySecrets secrets = s3Secrets(QStringLiteral("master key"), QStringLiteral("AKIA EXACT "),
                                                QStringLiteral("secret"));
    const RepositoryBackend backend = s3Backend(QStringLiteral("bucket"));

    // The second source is only blanks. The plan is expected to hold both strings as given, with
    // the tilde not expanded and the blank entry not dropped, so a caller that wants a tidy list
    // has to tidy it beforehand.
    const auto [location, plan] = coordinator.createAndInitializeRepository(
        QStringLiteral("Office"), backend, secrets, {QStringLiteral("~/Documents"), QStringLiteral("  ")});

    // restic got the backend as given, the secrets and the application's cache folder.
    ASSERT_EQ(engine->count(QStringLiteral("initRepository")), 1);
    const EngineConnection connection = engine->calls().first().connection;
    EXPECT_EQ(connection, (EngineConnection{backend, secrets, harness.cacheDirectory()}));

    EXPECT_EQ(location.name, QStringLiteral("Office"));
    EXPECT_EQ(location.backend, backend);
    // The keyring item has an identifier of its own. Secrets must be looked up by credentialID, as
    // the check further down does; looking them up by the location's ID would find nothing.
    EXPECT_NE(location.credentialID, location.id);
    EXPECT_EQ(location.resticRepositoryID, QStringLiteral("repo-id-1"));
    EXPECT_EQ(location.keyFingerprint, MasterKeyGenerator::keyFingerprint(QStringLiteral("master key")));
    EXPECT_EQ(location.s3AccessKeyIDHint, QStringLiteral("AKIA EXACT "));
    // A new location has no history and both switches off, yet it counts as healthy although no
    // check has run. A reader of the record therefore has to look at lastCheckAt to know whether a
    // check stands behind that answer.
    EXPECT_FALSE(location.lastBackupAt || location.lastSnapshotID || location.lastCheckAt);
    EXPECT_FALSE(location.autoBackupOnMount || location.autoCheckEnabled);
    EXPECT_TRUE(location.lastCheckHealthy);
    EXPECT_EQ(keyring->loadSecrets(location.credentialID), secrets);

    // The plan made along with the location takes its name from it, "Office" giving "Office Plan",
    // and has that location as its one destination. The checks that follow pin the defaults a new
    // plan starts with, so a changed default shows up here.
    EXPECT_EQ(plan.name, QStringLiteral("Office Plan"));
    EXPECT_EQ(plan.destinationIDs, QList<QUuid>{location.id});
    EXPECT_TRUE(plan.pausedDestinationIDs.isEmpty());
    EXPECT_EQ(plan.sourcePaths, (QStringList{QStringLiteral("~/Documents"), QStringLiteral("  ")}));
    EXPECT_TRUE(plan.isEnabled && plan.useDeveloperExcludes && plan.excludeCloudFiles && plan.excludeCaches);
    EXPECT_EQ(plan.maxFileSizeGB, 5);
    EXPECT_EQ(plan.tags, QStringList{QStringLiteral("halvet")});
    EXPECT_EQ(plan.schedule, PlanSchedule::daily22);
    EXPECT_TRUE(plan.wakeCatchUp);
    EXPECT_EQ(plan.guards, (PlanSystemGuards{true, true, true}));
    EXPECT_EQ(plan.retentionPreset, RetentionPreset::keepAll);
    EXPECT_FALSE(plan.lastRunAt);

    const PersistedWorkspaceState stored = harness.workspace();
    EXPECT_EQ(stored.repositories, QList<RepositoryProfile>{location});
    EXPECT_EQ(stored.plans, QList<BackupPlan>{plan});
}

TEST_F(LocationAndPlanRecordsTest, AFailedInitialisationStoresNothing)
{
    engine->onInitRepository = [](const EngineConnection &, std::stop_token) -> ResticInitResult {
        throw ResticEngineError::repositoryAlreadyInitialized(QStringLiteral("/srv/repo"));
    };
    // The engine's error has to reach the caller with its kind intact, so that the caller can tell
    // an existing repository from other failures. No record may be left behind for a repository
    // that this call did not make.
    const auto error = errorOf<ResticEngineError>([&] {
        coordinator.createStorageLocation(QStringLiteral("Drive"), RepositoryBackend::local(QStringLiteral("/srv/repo")),
                                          recordKeyOnly(QStringLiteral("k")));
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResticEngineError::Kind::repositoryAlreadyInitialized);
    EXPECT_TRUE(harness.workspace().repositories.isEmpty());
}

TEST_F(LocationAndPlanRecordsTest, InputResticWouldMisreadIsRefusedBeforeAnythingRunsOrIsStored)
{
    // This record gives the update operation something to aim at. Without it, an update could fail
    // because the location is unknown, before it ever looked at the input. Its key and the whole
    // workspace are compared at the end to show that the refused updates left them alone.
    const RepositoryProfile stored = harness.addLocation(QStringLiteral("Drive"), RepositoryBackend::local(QStringLiteral("/srv/stored")),
                                                         recordKeyOnly(QStringLiteral("stored key")));
    const PersistedWorkspaceState before = harness.workspace();
    // Each row has one bad value and a good one beside it, so the expected error can have one
    // cause only. The key of three spaces counts as surrounded by whitespace, not as missing,
    // while a folder path of three spaces counts as empty.
    const struct
    {
        const char *name;
        RepositoryBackend backend;
        QString key;
        CoordinatorError expected;
    } cases[] = {
        {"a key with a leading space", RepositoryBackend::local(QStringLiteral("/srv/new")), QStringLiteral(" key"),
         CoordinatorError::keyWithSurroundingWhitespace()},
        {"a key with a trailing line break", RepositoryBackend::local(QStringLiteral("/srv/new")), QStringLiteral("key\n"),
         CoordinatorError::keyWithSurroundingWhitespace()},
        {"a key of spaces only", RepositoryBackend::local(QStringLiteral("/srv/new")), QStringLiteral("   "),
         CoordinatorError::keyWithSurroundingWhitespace()},
        {"a folder path of spaces", RepositoryBackend::local(QStringLiteral("   ")), QStringLiteral("key"),
         CoordinatorError::emptyLocationPath()},
        {"an empty folder path", RepositoryBackend::local(QString()), QStringLiteral("key"), CoordinatorError::emptyLocationPath()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Creating, importing and updating have to refuse the same input with the same error. The
        // lambdas take the row by reference and run within the same pass of the loop, so the
        // reference stays valid.
        const std::function<void()> operations[] = {
            [&] { coordinator.createStorageLocation(QStringLiteral("New"), c.backend, recordKeyOnly(c.key)); },
            [&] { coordinator.importStorageLocation(QStringLiteral("New"), c.backend, recordKeyOnly(c.key)); },
            [&] { coordinator.updateRepository(stored.id, QStringLiteral("New"), c.backend, recordKeyOnly(c.key), false, false); },
        };
        // Probing and verifying a connection are held to the path rule only. For the rows with
        // whitespace around the key this test makes no claim about these two calls.
        if (c.expected.kind() != CoordinatorError::Kind::keyWithSurroundingWhitespace) {
            EXPECT_EQ(errorOf<CoordinatorError>([&] { coordinator.probeConnection(c.backend, recordKeyOnly(c.key)); }), c.expected);
            EXPECT_EQ(errorOf<CoordinatorError>([&] { coordinator.verifyConnection(c.backend, recordKeyOnly(c.key)); }), c.expected);
        }
        for (const auto &operation : operations)
            EXPECT_EQ(errorOf<CoordinatorError>(operation), c.expected);
    }
    // This has to stand before the creation below, which succeeds and so does reach the engine. An
    // empty call list proves that the input was judged before restic was asked anything, not
    // turned down by restic.
    EXPECT_TRUE(engine->calls().isEmpty());
    EXPECT_EQ(harness.workspace(), before);
    EXPECT_EQ(keyring->loadSecrets(stored.credentialID), recordKeyOnly(QStringLiteral("stored key")));

    // Spaces inside a key are the key's own.
    EXPECT_NO_THROW(coordinator.createStorageLocation(QStringLiteral("Spaced"), RepositoryBackend::local(QStringLiteral("/srv/s")),
                                                      recordKeyOnly(QStringLiteral("correct horse battery staple"))));
}

TEST_F(LocationAndPlanRecordsTest, SFTPDetailsSshWouldTakeForOptionsAreRefusedBeforeAnythingIsStored)
{
    // Stored, such a host made the next load refuse the whole workspace file.
    CoordinatorHarness onFile(engine, CoordinatorHarness::Workspace::jsonFile);
    // The starting location is a valid one, so that the update in each row has a real record to
    // change, and the file holds something that must still load afterwards.
    const RepositoryProfile stored = onFile.addLocation(QStringLiteral("NAS"), sftpBackend(SFTPAuthMethod::sshKey),
                                                        recordKeyOnly(QStringLiteral("key")));
    const PersistedWorkspaceState before = onFile.coordinator().loadWorkspaceState();
    const struct
    {
        const char *name;
        QString host;
        QString username;
        SFTPConfigError::Kind expected;
    } cases[] = {
        {"a host that is an option", QStringLiteral("-oProxyCommand=touch /tmp/halvet-owned"), QStringLiteral("backup"),
         SFTPConfigError::Kind::unsafeHost},
        {"a login name that is an option", QStringLiteral("nas.local"), QStringLiteral("-lroot"),
         SFTPConfigError::Kind::unsafeUsername},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the valid settings with the row's values put in. Each row repeats one of the
        // stored values, so exactly one field differs: the first row changes the host, the second
        // the login name. That ties the expected error kind to that field.
        SFTPBackendConfig config = *stored.backend.sftpConfig();
        config.host = c.host;
        config.username = c.username;
        const RepositoryBackend backend = RepositoryBackend::sftp(config);
        const std::function<void()> operations[] = {
            [&] { onFile.coordinator().updateRepository(stored.id, stored.name, backend, std::nullopt, false, false); },
            [&] { onFile.coordinator().createStorageLocation(QStringLiteral("New"), backend, recordKeyOnly(QStringLiteral("key"))); },
            [&] { onFile.coordinator().importStorageLocation(QStringLiteral("New"), backend, recordKeyOnly(QStringLiteral("key"))); },
        };
        for (const auto &operation : operations) {
            const auto error = errorOf<SFTPConfigError>(operation);
            EXPECT_TRUE(error && error->kind() == c.expected);
        }
    }
    // Loading through the coordinator again shows two things at once: the file can still be read,
    // and its content is what it was before the refused operations.
    EXPECT_EQ(onFile.coordinator().loadWorkspaceState(), before);
    EXPECT_TRUE(engine->calls().isEmpty());
}

TEST_F(LocationAndPlanRecordsTest, AFailedLocationSaveLeavesNoKeyInTheKeyring)
{
    // Remembers the identifiers under which secrets were saved. The failing calls return no
    // location, so the test has no other way to learn which keyring item to look for.
    struct RecordingKeyring : InMemoryCredentialStore
    {
        void saveSecrets(const RepositorySecrets &secrets, const QUuid &identifier, const QString &label) override
        {
            // Noted before the base class is called, so an attempt counts even if the saving
            // itself were to fail.
            saved.append(identifier);
            InMemoryCredentialStore::saveSecrets(secrets, identifier, label);
        }
        QList<QUuid> saved;
    };
    auto recording = std::make_shared<RecordingKeyring>();
    CoordinatorHarness local(engine, CoordinatorHarness::Workspace::inMemory, store, recording);
    const std::function<void()> creations[] = {
        [&] {
            local.coordinator().createStorageLocation(QStringLiteral("New"), RepositoryBackend::local(QStringLiteral("/srv/new")),
                                                      recordKeyOnly(QStringLiteral("k")));
        },
        [&] {
            local.coordinator().importStorageLocation(QStringLiteral("Old"), RepositoryBackend::local(QStringLiteral("/srv/old")),
                                                      recordKeyOnly(QStringLiteral("k")));
        },
    };
    // The first pass lets the workspace load and fails the save; the second fails the load. The
    // order matters: in the second pass nothing new is recorded, so the check that the list is not
    // empty, and the look at its last entry, lean on what the first pass left there.
    for (const auto &[failLoad, failSave] : {std::pair{false, true}, std::pair{true, false}}) {
        for (const auto &create : creations) {
            store->failLoad = failLoad;
            store->failSave = failSave;
            EXPECT_TRUE(errorOf<WorkspaceFileError>(create));
            // Both flags are cleared before the next creation and before the final look at the
            // workspace, which would otherwise meet the same failure as the call under test.
            store->failLoad = store->failSave = false;
            ASSERT_FALSE(recording->saved.isEmpty());
            // In the first pass the item had been written before the workspace save failed, so its
            // absence here means the coordinator took it out again. Without that, a key would stay
            // in the keyring with no location pointing to it.
            EXPECT_FALSE(recording->hasSecrets(recording->saved.last()));
        }
    }
    // Both read the workspace before anything else (a creation before restic makes a repository
    // the workspace could not record): with the workspace unreadable neither reaches the keyring.
    EXPECT_EQ(recording->saved.size(), 2);
    EXPECT_TRUE(local.workspace().repositories.isEmpty());
}

TEST_F(LocationAndPlanRecordsTest, ImportTakesTheNewestSnapshotForTheRecordAndThePlansSources)
{
    const QDateTime newest = QDateTime::fromString(QStringLiteral("2026-03-02T10:00:00Z"), Qt::ISODate);
    // The handler holds the time by reference, which is fine as long as it is replaced before the
    // test ends. It lists the newest snapshot first and a second one a day older with other paths,
    // so a mix of the two lists would be noticed in the plan's sources.
    engine->onVerifyConnection = [&](const EngineConnection &, std::stop_token) {
        return QList<ResticSnapshot>{
            recordSnapshot(QStringLiteral("bbbbbbbb22"), newest, {QStringLiteral("/home/u/Photos"), QStringLiteral("/home/u/Docs")}),
            recordSnapshot(QStringLiteral("aaaaaaaa11"), newest.addDays(-1), {QStringLiteral("/old")})};
    };

    const auto [location, plan, snapshots] = coordinator.importExistingRepository(
        QStringLiteral("Archive"), RepositoryBackend::local(QStringLiteral("/srv/archive")), recordKeyOnly(QStringLiteral("k")), {});
    EXPECT_EQ(snapshots.size(), 2);
    // The repository ID expected here is the one the engine double gives for an address, "id-"
    // followed by restic's URI. An import has to ask for it, since it never initialises a
    // repository and so gets no ID from that step.
    EXPECT_EQ(location.resticRepositoryID, QStringLiteral("id-") + RepositoryBackend::local(QStringLiteral("/srv/archive")).resticURI());
    EXPECT_EQ(location.lastBackupAt, newest);
    EXPECT_EQ(location.lastSnapshotID, QStringLiteral("bbbbbbbb22"));
    EXPECT_EQ(plan.sourcePaths, (QStringList{QStringLiteral("/home/u/Photos"), QStringLiteral("/home/u/Docs")}));
    EXPECT_EQ(plan.name, QStringLiteral("Archive Plan"));
    EXPECT_EQ(engine->count(QStringLiteral("initRepository")), 0);

    // Given sources win; a repository without snapshots leaves the record's backup fields empty.
    engine->onVerifyConnection = nullptr;
    // With the handler gone the double falls back to its own answer, for which the test expects no
    // snapshots. An import of an empty repository still succeeds, and its plan simply has no
    // sources yet.
    const auto [empty, emptyPlan, none] = coordinator.importExistingRepository(
        QStringLiteral("Empty"), RepositoryBackend::local(QStringLiteral("/srv/empty")), recordKeyOnly(QStringLiteral("k")), {});
    EXPECT_FALSE(empty.lastBackupAt || empty.lastSnapshotID);
    EXPECT_TRUE(emptyPlan.sourcePaths.isEmpty());
    const auto given = std::get<1>(coordinator.importExistingRepository(
        QStringLiteral("Given"), RepositoryBackend::local(QStringLiteral("/srv/given")), recordKeyOnly(QStringLiteral("k")),
        {QStringLiteral("/data")}));
    EXPECT_EQ(given.sourcePaths, QStringList{QStringLiteral("/data")});
    EXPECT_EQ(harness.workspace().repositories.size(), 3);
}

TEST_F(LocationAndPlanRecordsTest, AFailedPlanSaveKeepsTheNewLocation)
{
    // The location's save succeeds, the plan's fails.
    struct FailSecondSave : InMemoryProfileStore
    {
        void save(const PersistedWorkspaceState &state) override
        {
            // The counter is raised before it is compared, so the first save (the location) goes
            // through, the second (the plan) throws, and later ones would work again. Another save
            // placed ahead of these two would move the failure to the location and change what the
            // test proves.
            if (++saves == 2)
                throw WorkspaceFileError(WorkspaceFileError::Kind::write, QStringLiteral("p"), QStringLiteral("full"));
            InMemoryProfileStore::save(state);
        }
        int saves = 0;
    };
    auto secondFails = std::make_shared<FailSecondSave>();
    CoordinatorHarness local(engine, CoordinatorHarness::Workspace::inMemory, secondFails);
    EXPECT_TRUE(errorOf<WorkspaceFileError>([&] {
        local.coordinator().createAndInitializeRepository(QStringLiteral("X"), RepositoryBackend::local(QStringLiteral("/x")),
                                                          recordKeyOnly(QStringLiteral("k")), {});
    }));
    // The first save is not undone when the second fails: the location's repository has already
    // been made, and dropping its record would leave the user without an entry for it. The caller
    // gets the error and a location with no plan.
    EXPECT_EQ(local.workspace().repositories.size(), 1);
    EXPECT_TRUE(local.workspace().plans.isEmpty());
}

// -- Changing a location --------------------------------------------------------------------------

class UpdateRepositoryTest : public LocationAndPlanRecordsTest
{
protected:
    // Gives the record a value other than the default in each field that describes the repository,
    // with lastCheckHealthy false because a new record has true. Only then can a test tell a field
    // that was reset from one that was never set. The values are written straight to the store,
    // since no coordinator call under test should be needed to get there.
    void SetUp() override
    {
        s3 = harness.addLocation(QStringLiteral("Cloud"), s3Backend(QStringLiteral("bucket-a")),
                                 s3Secrets(QStringLiteral("old key"), QStringLiteral("AKIAOLD"), QStringLiteral("old secret"),
                                           QStringLiteral("old token")));
        PersistedWorkspaceState state = harness.workspace();
        RepositoryProfile &stored = state.repositories.first();
        stored.resticRepositoryID = QStringLiteral("rid");
        stored.keyFingerprint = MasterKeyGenerator::keyFingerprint(QStringLiteral("old key"));
        stored.s3AccessKeyIDHint = QStringLiteral("AKIAOLD");
        stored.lastBackupAt = QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00Z"), Qt::ISODate);
        stored.lastSnapshotID = QStringLiteral("snap");
        stored.lastCheckAt = QDateTime::fromString(QStringLiteral("2026-01-02T00:00:00Z"), Qt::ISODate);
        stored.lastCheckHealthy = false;
        harness.profileStore().save(state);
        // The reference points into the local state, so the record is copied out before that state
        // goes away. Tests compare against this copy, which is equal to what the store now holds.
        s3 = stored;
    }
    // Reads through the keyring double, so it throws while that is locked. Tests that lock it call
    // this before locking and after unlocking.
    RepositorySecrets storedSecrets() { return keyring->loadSecrets(s3.credentialID); }

    // The record as it was at the start of the test; an update does not refresh it. Its ID and
    // credentialID can still be used after updates, because those two never change, not even when
    // the location moves to another address.
    RepositoryProfile s3;
};

TEST_F(UpdateRepositoryTest, SameSettingsChangeOnlyTheSwitchesAndLeaveTheKeyringAlone)
{
    const RepositorySecrets before = storedSecrets();
    // Passing no secrets leaves the item alone here because the backend is unchanged. It is not a
    // promise in general: when the backend leaves S3, the same nullopt still leads to a cleaned
    // item being saved.
    const PersistedWorkspaceState result = coordinator.updateRepository(s3.id, s3.name, s3.backend, std::nullopt, true, true);
    RepositoryProfile expected = s3;
    expected.autoBackupOnMount = true;
    expected.autoCheckEnabled = true;
    EXPECT_EQ(result.repositories.first(), expected);
    EXPECT_EQ(harness.workspace(), result);
    EXPECT_EQ(storedSecrets(), before);
}

TEST_F(UpdateRepositoryTest, MovingClearsTheRepositoryStateButRenamingDoesNot)
{
    // The new name is the only difference, so all that describes the repository has to survive,
    // the failed health check included. Losing that would make a damaged repository look sound
    // after a rename.
    PersistedWorkspaceState renamed = coordinator.updateRepository(s3.id, QStringLiteral("Renamed"), s3.backend,
                                                                   std::nullopt, false, false);
    EXPECT_EQ(renamed.repositories.first().name, QStringLiteral("Renamed"));
    EXPECT_EQ(renamed.repositories.first().resticRepositoryID, QStringLiteral("rid"));
    EXPECT_EQ(renamed.repositories.first().lastSnapshotID, QStringLiteral("snap"));
    EXPECT_TRUE(renamed.repositories.first().lastCheckAt);
    EXPECT_EQ(renamed.repositories.first().lastBackupAt, s3.lastBackupAt);
    EXPECT_FALSE(renamed.repositories.first().lastCheckHealthy);

    // The name is the one just stored, so only the bucket changes. The backup and check history
    // belongs to the repository in the old bucket and must not be shown for the new one.
    const PersistedWorkspaceState moved = coordinator.updateRepository(s3.id, QStringLiteral("Renamed"),
                                                                       s3Backend(QStringLiteral("bucket-b")),
                                                                       std::nullopt, false, false);
    const RepositoryProfile &record = moved.repositories.first();
    // Nothing of the old repository stays; the identity of the one at the new address is read at once.
    EXPECT_EQ(record.resticRepositoryID, QStringLiteral("id-") + s3Backend(QStringLiteral("bucket-b")).resticURI());
    EXPECT_FALSE(record.lastSnapshotID || record.lastCheckAt || record.lastBackupAt);
    EXPECT_TRUE(record.lastCheckHealthy);
    // The location stays the same record for the rest of the program: plans refer to it by ID and
    // its keyring item is found by credentialID, so a move must keep both.
    EXPECT_EQ(record.id, s3.id);
    EXPECT_EQ(record.credentialID, s3.credentialID);
    EXPECT_EQ(record.createdAt, s3.createdAt);
}

TEST_F(UpdateRepositoryTest, SecretsAreMergedFieldByField)
{
    // The rows build on each other, because each update works on what the previous one stored. The
    // third gives neither a key nor an access key ID and still expects "new key" and "AKIANEW",
    // which the second row put there. Reordering the rows breaks their expected values. The SFTP
    // password in the third row is dropped because the backend is S3.
    const struct
    {
        const char *name;
        RepositorySecrets given;
        RepositorySecrets expected;
        std::optional<QString> expectedHint;
        QString expectedFingerprintKey;
    } cases[] = {
        {"empty key keeps the stored key",
         RepositorySecrets{QString(), {}, {}, {}, {}},
         s3Secrets(QStringLiteral("old key"), QStringLiteral("AKIAOLD"), QStringLiteral("old secret"), QStringLiteral("old token")),
         QStringLiteral("AKIAOLD"), QStringLiteral("old key")},
        {"new key and access key replace",
         RepositorySecrets{QStringLiteral("new key"), QStringLiteral("AKIANEW"), QString(), {}, {}},
         s3Secrets(QStringLiteral("new key"), QStringLiteral("AKIANEW"), QStringLiteral("old secret"), QStringLiteral("old token")),
         QStringLiteral("AKIANEW"), QStringLiteral("new key")},
        {"empty session token removes it",
         RepositorySecrets{QString(), {}, QStringLiteral("new secret"), QString(), QStringLiteral("ignored")},
         s3Secrets(QStringLiteral("new key"), QStringLiteral("AKIANEW"), QStringLiteral("new secret")),
         QStringLiteral("AKIANEW"), QStringLiteral("new key")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PersistedWorkspaceState result = coordinator.updateRepository(s3.id, s3.name, s3.backend, c.given, false, false);
        EXPECT_EQ(storedSecrets(), c.expected);
        // The hint and the fingerprint have to follow the merged secrets, not the ones given. In
        // the first row the given key is empty, and a fingerprint of that would no longer match
        // the key in use.
        EXPECT_EQ(result.repositories.first().s3AccessKeyIDHint, c.expectedHint);
        EXPECT_EQ(result.repositories.first().keyFingerprint, MasterKeyGenerator::keyFingerprint(c.expectedFingerprintKey));
    }
}

// The steps form one chain on the same record: S3 to a local folder, then to SFTP with a password,
// then an update with an empty password, then SFTP with key login. Each expected item follows from
// the one before, and the repository key "old key" must come through all of them.
TEST_F(UpdateRepositoryTest, LeavingS3RemovesItsCredentialsAndTheHint)
{
    // Without updated secrets: the cleaned secrets are saved.
    PersistedWorkspaceState result = coordinator.updateRepository(s3.id, s3.name, RepositoryBackend::local(QStringLiteral("/srv/r")),
                                                                  std::nullopt, false, false);
    EXPECT_EQ(storedSecrets(), recordKeyOnly(QStringLiteral("old key")));
    EXPECT_FALSE(result.repositories.first().s3AccessKeyIDHint);

    // To a password SFTP server with updated secrets: only the SFTP password is taken over.
    result = coordinator.updateRepository(s3.id, s3.name, sftpBackend(SFTPAuthMethod::password),
                                          RepositorySecrets{QString(), QStringLiteral("AKIA"), QStringLiteral("s"), {},
                                                            QStringLiteral("ssh pw")},
                                          false, false);
    EXPECT_EQ(storedSecrets(), (RepositorySecrets{QStringLiteral("old key"), {}, {}, {}, QStringLiteral("ssh pw")}));
    // An empty SFTP password keeps the stored one; key login drops it.
    coordinator.updateRepository(s3.id, s3.name, sftpBackend(SFTPAuthMethod::password),
                                 RepositorySecrets{QString(), {}, {}, {}, QString()}, false, false);
    EXPECT_EQ(storedSecrets().sftpPassword, QStringLiteral("ssh pw"));
    coordinator.updateRepository(s3.id, s3.name, sftpBackend(SFTPAuthMethod::sshKey), std::nullopt, false, false);
    EXPECT_EQ(storedSecrets(), recordKeyOnly(QStringLiteral("old key")));
}

TEST_F(UpdateRepositoryTest, AKeyringFailureNeverReplacesTheStoredKey)
{
    const RepositorySecrets before = storedSecrets();
    const PersistedWorkspaceState workspaceBefore = harness.workspace();
    keyring->locked = true;

    // The form's empty "keep current key" field must not become the key.
    const auto error = errorOf<CredentialStoreError>([&] {
        coordinator.updateRepository(s3.id, QStringLiteral("New name"), s3.backend,
                                     RepositorySecrets{QString(), {}, {}, {}, {}}, false, false);
    });
    ASSERT_TRUE(error);
    // An item that cannot be read must not be treated as one that does not exist. If it were, the
    // empty key of the form would be merged into nothing and saved, and the repository could no
    // longer be opened with what is stored. So the read error is passed on and the new name is not
    // saved either.
    EXPECT_EQ(error->kind(), CredentialStoreError::Kind::keychainFailure);
    keyring->locked = false;
    EXPECT_EQ(storedSecrets(), before);
    EXPECT_EQ(harness.workspace(), workspaceBefore);
}

TEST_F(UpdateRepositoryTest, AMissingItemIsRebuiltFromTheForm)
{
    // The counterpart of the locked keyring: here the item is known to be gone, so there is
    // nothing to protect, and the values typed into the form become the whole new item under the
    // same credentialID.
    keyring->deleteSecrets(s3.credentialID);
    coordinator.updateRepository(s3.id, s3.name, s3.backend,
                                 s3Secrets(QStringLiteral("typed key"), QStringLiteral("AKIATYPED"), QStringLiteral("typed secret")),
                                 false, false);
    EXPECT_EQ(storedSecrets(), s3Secrets(QStringLiteral("typed key"), QStringLiteral("AKIATYPED"), QStringLiteral("typed secret")));
}

TEST_F(UpdateRepositoryTest, AFailedSaveGivesTheKeyringItsPreviousSecretsBack)
{
    const RepositorySecrets before = storedSecrets();
    const PersistedWorkspaceState workspaceBefore = harness.workspace();
    // The rows cover the ways an update can touch the item before the workspace is saved:
    // replacing it, cleaning it without any secrets given, and creating it where there was none.
    // Each has its own previous state to return to.
    const struct
    {
        const char *name;
        bool itemMissing;
        RepositoryBackend backend;
        std::optional<RepositorySecrets> given;
    } cases[] = {
        {"a new key", false, s3.backend, s3Secrets(QStringLiteral("new key"), QStringLiteral("AKIANEW"), QStringLiteral("new secret"))},
        {"leaving S3 drops its credentials", false, RepositoryBackend::local(QStringLiteral("/srv/r")), std::nullopt},
        {"a missing item rebuilt from the form", true, s3.backend,
         s3Secrets(QStringLiteral("typed key"), QStringLiteral("AKIATYPED"), QStringLiteral("typed secret"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.itemMissing)
            keyring->deleteSecrets(s3.credentialID);
        // Only saving fails, so the update can read the workspace and get as far as the keyring.
        // The flag is cleared straight after the call, before the workspace is read for the
        // comparison.
        store->failSave = true;
        EXPECT_TRUE(errorOf<WorkspaceFileError>(
            [&] { coordinator.updateRepository(s3.id, QStringLiteral("New name"), c.backend, c.given, false, false); }));
        store->failSave = false;
        EXPECT_EQ(harness.workspace(), workspaceBefore);
        // For this row the previous state is no item at all, so giving it back means deleting what
        // the update had just written from the form. The original secrets are then saved again, so
        // that the fixture is whole for any row added after this one.
        if (c.itemMissing) {
            EXPECT_FALSE(keyring->hasSecrets(s3.credentialID));
            keyring->saveSecrets(before, s3.credentialID, s3.name);
        } else {
            EXPECT_EQ(storedSecrets(), before);
        }
    }
}

TEST_F(UpdateRepositoryTest, UnknownLocationFailsAndWritesNothing)
{
    // Both switches are passed as true, so a record made or changed by mistake would differ from
    // the state kept here. The error carries the ID that was asked for.
    const PersistedWorkspaceState before = harness.workspace();
    const QUuid unknown = QUuid::createUuid();
    const auto error = errorOf<CoordinatorError>(
        [&] { coordinator.updateRepository(unknown, QStringLiteral("x"), s3.backend, std::nullopt, true, true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, CoordinatorError::repositoryNotFound(unknown));
    EXPECT_EQ(harness.workspace(), before);
}

// -- Switches -------------------------------------------------------------------------------------

TEST_F(UpdateRepositoryTest, EachSwitchTurnsOnlyItsOwnFlag)
{
    // The plan has its only destination paused. That is a detail a switch could easily lose if it
    // went through a general plan save, and the comparison of whole states below would show it.
    BackupPlan plan = harness.addPlan(QStringLiteral("P"), {s3.id}, {QStringLiteral("/home/ann")});
    plan.pausedDestinationIDs = {s3.id};
    harness.storePlan(plan);
    const RepositorySecrets secrets = storedSecrets();

    struct Case
    {
        const char *name;
        WorkspaceSwitch which;
        QUuid record;
        bool on;
        // Applied to a copy of the current workspace to get the expected one. As the whole states
        // are compared, a switch that changed anything besides its own flag would fail, without
        // the test naming the other fields.
        std::function<void(PersistedWorkspaceState &)> expectedChange;
    };
    // The rows run on one workspace and add up: when the mount switch is turned off in the third
    // row, the check switch from the second must still be on. The last row turns off a plan that
    // is already off and expects no change, so the call sets a value and does not flip it.
    const Case cases[] = {
        {"mount on", WorkspaceSwitch::autoBackupOnMount, s3.id, true,
         [](PersistedWorkspaceState &state) { state.repositories[0].autoBackupOnMount = true; }},
        {"check on", WorkspaceSwitch::autoCheck, s3.id, true,
         [](PersistedWorkspaceState &state) { state.repositories[0].autoCheckEnabled = true; }},
        {"mount off", WorkspaceSwitch::autoBackupOnMount, s3.id, false,
         [](PersistedWorkspaceState &state) { state.repositories[0].autoBackupOnMount = false; }},
        {"plan off", WorkspaceSwitch::planEnabled, plan.id, false,
         [](PersistedWorkspaceState &state) { state.plans[0].isEnabled = false; }},
        {"plan off again", WorkspaceSwitch::planEnabled, plan.id, false, [](PersistedWorkspaceState &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PersistedWorkspaceState expected = harness.workspace();
        c.expectedChange(expected);
        EXPECT_EQ(coordinator.setWorkspaceSwitch(c.which, c.record, c.on), expected);
        EXPECT_EQ(harness.workspace(), expected);
    }
    EXPECT_EQ(storedSecrets(), secrets);

    // A record that is gone is not brought back, and nothing is written.
    const PersistedWorkspaceState before = harness.workspace();
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(errorOf<CoordinatorError>([&] { coordinator.setWorkspaceSwitch(WorkspaceSwitch::autoCheck, unknown, true); }),
              CoordinatorError::repositoryNotFound(unknown));
    // The ID exists, but it is a location's, and this switch belongs to plans. The lookup goes by
    // the kind of switch, so the error is that of a missing plan.
    EXPECT_EQ(errorOf<CoordinatorError>([&] { coordinator.setWorkspaceSwitch(WorkspaceSwitch::planEnabled, s3.id, true); }),
              CoordinatorError::planNotFound(s3.id));
    EXPECT_EQ(harness.workspace(), before);
}

// -- Plans ----------------------------------------------------------------------------------------

TEST_F(LocationAndPlanRecordsTest, SavingAPlanKeepsThePausesOfItsOwnDestinations)
{
    // None of these IDs belongs to a stored location. Saving a plan does not check that its
    // destinations exist, so the test needs no locations to look at the pauses alone.
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), x = QUuid::createUuid();
    BackupPlan first(QUuid::createUuid(), QStringLiteral("First"), QUuid(), QList<QUuid>{a, b});
    // One paused ID that is a destination and one that is not: {x, b} against the destinations {a,
    // b} leaves {b}.
    first.pausedDestinationIDs = {x, b};
    PersistedWorkspaceState saved = coordinator.saveBackupPlan(first);
    ASSERT_EQ(saved.plans.size(), 1);
    // The pause of B survives the save; X is not a destination of the plan and goes.
    EXPECT_EQ(saved.plans.first().pausedDestinationIDs, QList<QUuid>{b});
    EXPECT_EQ(harness.workspace(), saved);

    // A second plan is stored before the first is saved again. With one plan only, replacing in
    // place and removing then appending would give the same list; with two, the order tells them
    // apart.
    const BackupPlan second(QUuid::createUuid(), QStringLiteral("Second"), a);
    coordinator.saveBackupPlan(second);
    first.name = QStringLiteral("First, renamed");
    first.pausedDestinationIDs = {};
    saved = coordinator.saveBackupPlan(first);
    ASSERT_EQ(saved.plans.size(), 2);
    EXPECT_EQ(saved.plans.at(0).name, QStringLiteral("First, renamed")); // replaced in place
    EXPECT_EQ(saved.plans.at(1).id, second.id);
}

TEST_F(LocationAndPlanRecordsTest, DeletingAnUnknownPlanSavesTheWorkspaceUnchanged)
{
    const BackupPlan plan(QUuid::createUuid(), QStringLiteral("P"), QUuid::createUuid());
    coordinator.saveBackupPlan(plan);
    const PersistedWorkspaceState before = harness.workspace();
    // Deleting a plan that is not there is not an error, unlike updating an unknown location. The
    // caller gets the current workspace back, so deleting twice does no harm.
    EXPECT_EQ(coordinator.deleteBackupPlan(QUuid::createUuid()), before);
    EXPECT_TRUE(coordinator.deleteBackupPlan(plan.id).plans.isEmpty());
}

// -- Removing a location --------------------------------------------------------------------------

class DeleteRepositoryTest : public LocationAndPlanRecordsTest
{
protected:
    // Two locations are needed, because the rule for removal depends on whether others remain:
    // with another one left, a plan that uses only the removed location blocks the removal.
    void SetUp() override
    {
        a = harness.addLocation(QStringLiteral("A"), RepositoryBackend::local(QStringLiteral("/srv/a")), recordKeyOnly(QStringLiteral("ka")));
        b = harness.addLocation(QStringLiteral("B"), RepositoryBackend::local(QStringLiteral("/srv/b")), recordKeyOnly(QStringLiteral("kb")));
    }
    RepositoryProfile a, b;
};

TEST_F(DeleteRepositoryTest, ASoleDestinationBlocksTheRemovalAndChangesNothing)
{
    harness.addPlan(QStringLiteral("Documents"), {a.id}, {QStringLiteral("/d")});
    BackupPlan both = harness.addPlan(QStringLiteral("Both"), {a.id, b.id}, {QStringLiteral("/d")});
    both.pausedDestinationIDs = {b.id};
    harness.storePlan(both);
    harness.addPlan(QStringLiteral("Photos"), {a.id}, {QStringLiteral("/p")});

    // A plan with [A, B] does not depend on A alone, paused or not.
    const QList<BackupPlan> dependents = coordinator.checkPlansWithSoleDestination(a.id);
    ASSERT_EQ(dependents.size(), 2);
    EXPECT_EQ(dependents.at(0).name, QStringLiteral("Documents"));
    EXPECT_EQ(dependents.at(1).name, QStringLiteral("Photos"));

    const PersistedWorkspaceState before = harness.workspace();
    const auto error = errorOf<CoordinatorError>([&] { coordinator.deleteRepository(a.id); });
    ASSERT_TRUE(error);
    // The error names the plans that stand in the way, in the same order as the check above, so
    // that the user can be told which ones to change first.
    EXPECT_EQ(*error, CoordinatorError::repositoryIsSoleDestination({QStringLiteral("Documents"), QStringLiteral("Photos")}));
    EXPECT_EQ(harness.workspace(), before);
    EXPECT_TRUE(keyring->hasSecrets(a.credentialID));
}

TEST_F(DeleteRepositoryTest, RemovalTakesTheLocationOutOfEveryPlan)
{
    BackupPlan shared = harness.addPlan(QStringLiteral("Shared"), {a.id, b.id}, {QStringLiteral("/d")});
    shared.pausedDestinationIDs = {a.id};
    harness.storePlan(shared);
    const BackupPlan draft = harness.addPlan(QStringLiteral("Draft"), {}, {});

    // The removed ID has to leave both lists of the shared plan. A pause left behind would refer
    // to a destination that the plan no longer has, the same state that saving a plan cleans up.
    const PersistedWorkspaceState result = coordinator.deleteRepository(a.id);
    EXPECT_EQ(result.repositories.size(), 1);
    EXPECT_EQ(result.repositories.first().id, b.id);
    ASSERT_EQ(result.plans.size(), 2);
    EXPECT_EQ(result.plans.at(0).destinationIDs, QList<QUuid>{b.id});
    EXPECT_TRUE(result.plans.at(0).pausedDestinationIDs.isEmpty());
    // A plan that had no destination before is not this removal's business.
    EXPECT_EQ(result.plans.at(1).id, draft.id);
    EXPECT_FALSE(keyring->hasSecrets(a.credentialID));
    EXPECT_TRUE(keyring->hasSecrets(b.credentialID));
    EXPECT_EQ(harness.workspace(), result);
}

TEST_F(DeleteRepositoryTest, RemovingTheLastLocationRemovesThePlansThatUsedOnlyIt)
{
    // B goes first, while no plan uses it, so that A becomes the last location. The plan is added
    // only then. With B still there, the same plan would have blocked the removal of A; now it is
    // removed together with it.
    coordinator.deleteRepository(b.id);
    harness.addPlan(QStringLiteral("Only A"), {a.id}, {QStringLiteral("/d")});
    keyring->deleteSecrets(a.credentialID); // an item that is already gone is no obstacle
    const PersistedWorkspaceState result = coordinator.deleteRepository(a.id);
    EXPECT_TRUE(result.repositories.isEmpty());
    EXPECT_TRUE(result.plans.isEmpty());
}

TEST_F(DeleteRepositoryTest, AFailedSaveKeepsTheKeyringItem)
{
    const PersistedWorkspaceState before = harness.workspace();
    store->failSave = true;
    // The workspace has to be saved before the keyring item is deleted. The other way round, a
    // failed save would leave a location in the workspace whose key is gone. Updates work in the
    // opposite order, writing the keyring first, and so need to put the old secrets back.
    EXPECT_TRUE(errorOf<WorkspaceFileError>([&] { coordinator.deleteRepository(a.id); }));
    store->failSave = false;
    EXPECT_EQ(harness.workspace(), before);
    EXPECT_TRUE(keyring->hasSecrets(a.credentialID)); // the location still has its key
}

} // namespace
} // namespace halvet
