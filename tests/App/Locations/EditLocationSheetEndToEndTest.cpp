// The edit-location sheet over the real view model, coordinator and restic: tests and saves with
// the stored secrets kept or replaced.
#include "Views/Locations/EditLocationSheetState.h"
#include "Views/Locations/LocationDetailCardsState.h"
#include "Views/Locations/LocationDetailViewState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/CoordinatorHarness.h"
#include "Support/EngineTimeBound.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/S3TestServer.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"
#include "Support/RecoveryKitSample.h"

#include "Engine/ResticEngine.h"
#include "Security/CredentialStoreError.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::waitUntil;

using test::kResticLimit;

// The harness's keyring, whose reads can fail as a locked keyring's do.
class LockableKeyring : public InMemoryCredentialStore
{
public:
    RepositorySecrets loadSecrets(const QUuid &identifier) override
    {
        if (locked)
            throw CredentialStoreError::keychainFailure(2, QStringLiteral("the collection is locked"));
        return InMemoryCredentialStore::loadSecrets(identifier);
    }
    std::atomic<bool> locked = false;
};

class EditLocationSheetEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(test::TestPaths::resticExecutable()).isExecutable())
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        harness = std::make_unique<test::CoordinatorHarness>(
            std::make_shared<ResticEngine>(test::TestPaths::resticExecutable()),
            test::CoordinatorHarness::Workspace::jsonFile, nullptr, keyring);
        viewModel = environment.makeViewModel(
            std::shared_ptr<CoordinatorService>(&harness->coordinator(), [](CoordinatorService *) {}));
        viewModel->settings().setAppLanguage(AppLanguage::en);
    }

    RepositoryProfile create(const QString &name, const RepositoryBackend &backend, const RepositorySecrets &secrets)
    {
        test::EngineTimeBound bound(kResticLimit);
        const RepositoryProfile location = harness->coordinator().createStorageLocation(name, backend, secrets, bound.token());
        test::reloadWorkspace(*viewModel);
        return location;
    }

    std::unique_ptr<EditLocationSheetState> open(const RepositoryProfile &location)
    {
        viewModel->navigation().showSheet(ActiveSheet::editLocation(location.id));
        auto sheet
            = std::make_unique<EditLocationSheetState>(test::partsOf<EditLocationSheetState>(*viewModel), location);
        EXPECT_TRUE(waitUntil([&] { return sheet->hasReadStoredSecrets(); }));
        return sheet;
    }

    static void test(EditLocationSheetState &sheet)
    {
        ASSERT_TRUE(sheet.testEnabled());
        sheet.startConnectionTest();
        ASSERT_TRUE(waitUntil([&] { return !sheet.isTesting(); }, kResticLimit));
    }

    static void save(EditLocationSheetState &sheet)
    {
        ASSERT_TRUE(sheet.saveEnabled());
        sheet.save();
        ASSERT_TRUE(waitUntil([&] { return !sheet.isSaving(); }, kResticLimit));
    }

    RepositorySecrets stored(const RepositoryProfile &location) { return keyring->loadSecrets(location.credentialID); }

    test::PrivateRuntimeFolder runtime;
    test::ViewModelEnvironment environment;
    std::shared_ptr<LockableKeyring> keyring = std::make_shared<LockableKeyring>();
    std::unique_ptr<test::CoordinatorHarness> harness;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
};

TEST_F(EditLocationSheetEndToEndTest, ALocalLocationTestsRenamesAndMovesWithItsKeyKept)
{
    const QString key = QStringLiteral("local edit key 1");
    const RepositoryProfile drive = create(QStringLiteral("Drive"), RepositoryBackend::local(harness->makeFolder(QStringLiteral("drive"))),
                                           RepositorySecrets{key, {}, {}, {}, {}});
    // A backup and a check: the page shows the repository's snapshot, backup and check.
    const BackupPlan plan = harness->addPlan(QStringLiteral("Home"), {drive.id}, {harness->makeFolder(QStringLiteral("home"))});
    {
        test::EngineTimeBound bound(kResticLimit);
        EventStream<BackupProgressEvent> run = harness->coordinator().runBackup(plan.id);
        while (run.next(bound.token())) {
        }
        ASSERT_TRUE(harness->coordinator().verifyRepositoryIntegrity(drive.id, std::nullopt, bound.token()).passed);
    }
    test::reloadWorkspace(*viewModel);
    LocationDetailViewState page;
    page.attach(test::partsOf<LocationDetailViewState>(*viewModel), drive.id);
    LocationDetailCardsState &cards = *page.cards();
    EXPECT_NE(cards.snapshotText(), QStringLiteral("—"));
    EXPECT_TRUE(cards.lastBackupText().startsWith(QStringLiteral("Last backup: ")));
    EXPECT_TRUE(cards.checkStatusSummary().startsWith(QStringLiteral("✓ Verified Clean")));

    auto sheet = open(drive);
    test(*sheet);
    EXPECT_TRUE(sheet->testSuccess());
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Connected (1 snapshot)"));

    // Moved to an empty folder: the stored key finds no repository there.
    const QString elsewhere = harness->makeFolder(QStringLiteral("elsewhere"));
    sheet->form()->setLocalPath(elsewhere);
    EXPECT_FALSE(sheet->testStatusMessage());
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Storage reachable, but no repo found at path"));

    // The save asks first, then moves the location: nothing of the old repository shows.
    sheet->form()->setDisplayName(QStringLiteral("Moved"));
    save(*sheet);
    ASSERT_TRUE(sheet->isConfirmingSave());
    EXPECT_TRUE(viewModel->navigation().activeSheet());
    EXPECT_EQ(harness->workspace().repositories.first().name, QStringLiteral("Drive"));
    sheet->confirmSave();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSaving(); }, kResticLimit));
    EXPECT_FALSE(sheet->sheetError()) << sheet->sheetErrorText().toStdString();
    EXPECT_FALSE(viewModel->navigation().activeSheet());
    const RepositoryProfile saved = harness->workspace().repositories.first();
    EXPECT_EQ(saved.name, QStringLiteral("Moved"));
    EXPECT_EQ(saved.backend, RepositoryBackend::local(elsewhere));
    EXPECT_EQ(stored(saved).repositoryPassword, key);
    EXPECT_EQ(saved.keyFingerprint, drive.keyFingerprint);
    EXPECT_EQ(viewModel->workspace().workspaceState().repositories.first().name, QStringLiteral("Moved"));
    EXPECT_EQ(cards.snapshotText(), QStringLiteral("—"));
    EXPECT_EQ(cards.lastBackupText(), QStringLiteral("No snapshots yet"));
    EXPECT_EQ(cards.checkStatusSummary(), QStringLiteral("✓ Ready to verify"));

    // With another key in the keyring the repository does not open.
    keyring->saveSecrets(RepositorySecrets{QStringLiteral("other key"), {}, {}, {}, {}}, drive.credentialID, drive.name);
    sheet = open(drive);
    test(*sheet);
    EXPECT_FALSE(sheet->testSuccess());
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Storage reachable, but keyring Master Key mismatch"));
}

// "Complete Credentials" for a location whose master key the keyring lost: the sheet takes the
// key, from the field or from the recovery kit, lets it be saved only once a test opened the
// repository with it, and stores it. A keyring that is only locked is no missing key.
TEST_F(EditLocationSheetEndToEndTest, AMasterKeyTheKeyringLacksIsEnteredTestedAndStored)
{
    const QString key = QStringLiteral("lost master key 1");
    const QString folder = harness->makeFolder(QStringLiteral("drive"));
    const RepositoryProfile drive = create(QStringLiteral("Drive"), RepositoryBackend::local(folder), RepositorySecrets{key, {}, {}, {}, {}});

    keyring->locked = true;
    auto sheet = open(drive);
    keyring->locked = false;
    EXPECT_TRUE(sheet->isKeyringUnreadable());
    EXPECT_FALSE(sheet->entersMasterKey());
    EXPECT_TRUE(sheet->keyLine().endsWith(QStringLiteral(" · Keyring locked"))) << sheet->keyLine().toStdString();

    keyring->deleteSecrets(drive.credentialID);
    sheet = open(drive);
    EXPECT_TRUE(sheet->entersMasterKey());
    EXPECT_TRUE(sheet->keyLine().endsWith(QStringLiteral(" · Missing from keyring")));
    EXPECT_FALSE(sheet->testEnabled());
    EXPECT_FALSE(sheet->saveEnabled());
    EXPECT_EQ(sheet->saveBlockedReason(), QStringLiteral("Enter the master key first"));
    // No kit can be made of a key the keyring lacks: the sheet says why, and no panel opens.
    sheet->exportRecoveryKit();
    EXPECT_EQ(sheet->sheetErrorText(),
              QStringLiteral("The recovery kit needs the master key, which the keyring lacks: enter it above and save first."));
    EXPECT_TRUE(environment.filePanels->saveRequests().isEmpty());

    // A wrong key: the test says so, and Save stays off.
    sheet->key()->setImportPassphrase(QStringLiteral("not the key"));
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Storage reachable, but the master key entered does not match"));
    EXPECT_FALSE(sheet->saveEnabled());
    EXPECT_EQ(sheet->saveBlockedReason(), QStringLiteral("Test the connection with this master key first"));

    // The kit's key, tested: Save stores it; an edit of the key after the test needs a new one.
    QTemporaryDir kitFolder;
    ASSERT_TRUE(kitFolder.isValid());
    QFile kit(kitFolder.filePath(QStringLiteral("kit.pdf")));
    ASSERT_TRUE(kit.open(QIODevice::WriteOnly));
    kit.write(test::recoveryKitPDF(QStringLiteral("Drive"), RepositoryBackend::local(folder), key));
    kit.close();
    sheet->autofillFromRecoveryKitPDF(QUrl::fromLocalFile(kit.fileName()));
    ASSERT_TRUE(waitUntil([&] { return sheet->key()->importPassphrase() == key; }));
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Connected (0 snapshots)"));
    EXPECT_TRUE(sheet->saveEnabled());
    sheet->key()->setImportPassphrase(key + QStringLiteral(" "));
    EXPECT_FALSE(sheet->saveEnabled());
    sheet->key()->setImportPassphrase(key);
    test(*sheet);
    save(*sheet);
    EXPECT_FALSE(sheet->sheetError()) << sheet->sheetErrorText().toStdString();
    EXPECT_EQ(stored(drive).repositoryPassword, key);

    sheet = open(drive);
    EXPECT_FALSE(sheet->entersMasterKey());
    EXPECT_TRUE(sheet->keyLine().endsWith(QStringLiteral(" · Stored in keyring")));
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Connected (0 snapshots)"));
}

TEST_F(EditLocationSheetEndToEndTest, AnUnreadableKeyringItemRefusesTheSave)
{
    const RepositoryProfile drive = create(QStringLiteral("Drive"), RepositoryBackend::local(harness->makeFolder(QStringLiteral("drive"))),
                                           RepositorySecrets{QStringLiteral("kept key"), {}, {}, {}, {}});
    const auto sheet = open(drive);
    sheet->form()->setDisplayName(QStringLiteral("Renamed"));
    // The SFTP password field is the only secret a local form can carry: typed, it makes the
    // save pass secrets, whose empty master key must never replace the stored one.
    ProviderFormDraft draft = sheet->form()->draft();
    draft.sftpPassword = QStringLiteral("typed");
    sheet->form()->setDraft(draft);
    ASSERT_TRUE(sheet->updatedSecrets());
    keyring->locked = true;
    save(*sheet);
    keyring->locked = false;
    EXPECT_TRUE(sheet->sheetErrorText().contains(QStringLiteral("the collection is locked"))) << sheet->sheetErrorText().toStdString();
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    EXPECT_TRUE(viewModel->navigation().activeSheet());
    EXPECT_EQ(stored(drive).repositoryPassword, QStringLiteral("kept key"));
    EXPECT_EQ(harness->workspace().repositories.first().name, QStringLiteral("Drive"));
}

TEST_F(EditLocationSheetEndToEndTest, AnS3LocationKeepsOrReplacesItsStoredSecret)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    const QString prefix = QStringLiteral("edit-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const RepositorySecrets secrets{QStringLiteral("s3 edit key"), server->accessKeyID(), server->secretAccessKey(), {}, {}};
    const RepositoryProfile bucket = create(
        QStringLiteral("Bucket"),
        RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, server->endpointURL(), QString(),
                                              server->bucket(), prefix, S3BucketLookupStyle::path, 5)),
        secrets);

    auto sheet = open(bucket);
    EXPECT_TRUE(sheet->hasStoredS3Secret());
    EXPECT_EQ(sheet->form()->draft().accessKeyID, server->accessKeyID());
    EXPECT_EQ(sheet->storedSecretHint(), QString());
    // A blank secret field tests with the stored secret.
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Connected (0 snapshots)"));
    // A typed secret is tried but not kept (the test server takes any secret).
    sheet->form()->setSecretAccessKey(QStringLiteral("typed-secret-value-123"));
    test(*sheet);
    EXPECT_EQ(stored(bucket).s3SecretAccessKey, server->secretAccessKey());

    // Saved with the secret field blank: the stored secret and master key stay.
    sheet->form()->setSecretAccessKey(QString());
    sheet->form()->setDisplayName(QStringLiteral("Renamed Bucket"));
    save(*sheet);
    EXPECT_FALSE(sheet->sheetError()) << sheet->sheetErrorText().toStdString();
    EXPECT_EQ(stored(bucket), secrets);
    EXPECT_EQ(harness->workspace().repositories.first().name, QStringLiteral("Renamed Bucket"));

    // Saved with a typed secret: it replaces the stored one, the master key stays.
    sheet = open(harness->workspace().repositories.first());
    sheet->form()->setSecretAccessKey(QStringLiteral("replaced secret"));
    save(*sheet);
    EXPECT_EQ(stored(bucket).s3SecretAccessKey, QStringLiteral("replaced secret"));
    EXPECT_EQ(stored(bucket).repositoryPassword, secrets.repositoryPassword);
}

// A test in flight belongs to the values it was started with: an edit of them stops it; an
// edit of anything else lets it end.
TEST_F(EditLocationSheetEndToEndTest, AnEditOfTheTestedValuesStopsTheTest)
{
    const QString path = harness->makeFolder(QStringLiteral("drive"));
    const RepositoryProfile drive = create(QStringLiteral("Drive"), RepositoryBackend::local(path),
                                           RepositorySecrets{QStringLiteral("local edit key 2"), {}, {}, {}, {}});
    const auto sheet = open(drive);
    sheet->startConnectionTest();
    ASSERT_TRUE(sheet->isTesting());
    sheet->form()->setLocalPath(harness->makeFolder(QStringLiteral("elsewhere")));
    EXPECT_FALSE(sheet->isTesting());
    EXPECT_FALSE(sheet->testStatusMessage());

    sheet->form()->setLocalPath(path);
    sheet->startConnectionTest();
    sheet->form()->setDisplayName(QStringLiteral("Renamed"));
    EXPECT_TRUE(sheet->isTesting());
    ASSERT_TRUE(waitUntil([&] { return !sheet->isTesting(); }, kResticLimit));
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Connected (0 snapshots)"));
}

} // namespace
} // namespace halvet
