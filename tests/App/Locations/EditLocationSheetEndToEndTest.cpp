// The edit-location sheet over the real view model, coordinator and restic: tests and saves with
// the stored secrets kept or replaced.
#include "Views/Locations/EditLocationSheetState.h"
#include "Views/Locations/LocationDetailCardsState.h"
#include "Views/Locations/LocationDetailViewState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "Support/EventLoopProbe.h"
#include "Support/EngineTimeBound.h"
#include "Support/ResticTestRepository.h"
#include "Support/S3TestServer.h"
#include "Support/SftpTestServer.h"
#include "Support/ScopedEnvironment.h"
#include "Support/MissingTestTool.h"
#include "Support/RecoveryKitSample.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ViewHarness.h"

#include "Engine/SSHHostKeyScanner.h"
#include "Security/CredentialStoreError.h"
#include "Storage/SSHKnownHostsFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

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

class EditLocationSheetEndToEndTest : public test::ResticWorkbenchTest
{
protected:
    void SetUp() override { start({.credentials = keyring}); }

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

    // The sheet in a window tall enough that everything shows without scrolling; none when it
    // does not show.
    static std::unique_ptr<QQuickWindow> show(test::ViewHarness &views, EditLocationSheetState &sheet)
    {
        std::unique_ptr<QQuickWindow> window(views.loadWindowFromText(R"(
AppWindow {
    id: win
    width: 580; height: 1000
    required property EditLocationSheetState sheetState
    EditLocationSheet { anchors.fill: parent; sheetState: win.sheetState }
}
)", {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(&sheet))}}));
        if (!window || !views.show(window.get()))
            return nullptr;
        return window;
    }

    // Opens the sheet of the location in a window, types the path and presses Save.
    std::pair<std::unique_ptr<EditLocationSheetState>, std::unique_ptr<QQuickWindow>>
    openAndSave(test::ViewHarness &views, const RepositoryProfile &location, const QString &path)
    {
        auto sheet = open(location);
        std::unique_ptr<QQuickWindow> window = show(views, *sheet);
        EXPECT_TRUE(window);
        sheet->form()->setLocalPath(path);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->saveEnabled(); }, 5000));
        EXPECT_TRUE(window && click(window.get(), "saveButton"));
        return std::pair(std::move(sheet), std::move(window));
    }

    // Clicks the item of that name once it shows; whether there was one.
    static bool click(QQuickWindow *window, const char *name)
    {
        QQuickItem *item = test::ViewHarness::waitForItem(window, QString::fromUtf8(name));
        return item && test::clickCentre(window, item);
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

    std::shared_ptr<LockableKeyring> keyring = std::make_shared<LockableKeyring>();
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

    // Another prefix of the bucket, saved untested: the save tests it and asks.
    sheet = open(harness->workspace().repositories.first());
    sheet->form()->setSecretAccessKey(server->secretAccessKey());
    sheet->form()->setPrefix(prefix + QStringLiteral("-elsewhere"));
    ASSERT_TRUE(sheet->saveEnabled());
    sheet->save();
    ASSERT_TRUE(waitUntil([&] { return sheet->isConfirmingSave(); }, kResticLimit));
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Storage reachable, but no repo found at path"));
    sheet->closeSaveConfirmation();
    EXPECT_EQ(harness->workspace().repositories.first().backend, bucket.backend);
}

// New credentials alone, which the test found the server refusing, are saved only when the user
// says so; untested ones are saved at once, as before.
TEST_F(EditLocationSheetEndToEndTest, CredentialsTheServerRefusedAskBeforeTheyAreSaved)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    const QString prefix = QStringLiteral("refused-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const RepositorySecrets secrets{QStringLiteral("s3 refused key"), server->accessKeyID(), server->secretAccessKey(), {}, {}};
    const RepositoryProfile bucket = create(
        QStringLiteral("Bucket"),
        RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, server->endpointURL(), QString(),
                                              server->bucket(), prefix, S3BucketLookupStyle::path, 5)),
        secrets);
    test::ViewHarness views(AppLanguage::en, AppAppearance::light);

    auto sheet = open(bucket);
    std::unique_ptr<QQuickWindow> window = show(views, *sheet);
    ASSERT_TRUE(window);
    sheet->form()->setAccessKeyID(QStringLiteral("NOT-A-KNOWN-KEY"));
    test(*sheet);
    const QString refused = QStringLiteral("The storage server refused the credentials (The AWS Access Key Id you "
                                           "provided does not exist in our records.)");
    EXPECT_TRUE(sheet->testStatusMessageText().startsWith(refused)) << sheet->testStatusMessageText().toStdString();
    ASSERT_TRUE(click(window.get(), "saveButton"));
    ASSERT_TRUE(test::ViewHarness::waitForItem(window.get(), QStringLiteral("alertConfirm")));
    const QVariantMap question = sheet->saveQuestion();
    EXPECT_EQ(question.value(QStringLiteral("title")).toString(), QStringLiteral("The Server Refused These Credentials"));
    EXPECT_EQ(question.value(QStringLiteral("message")).toString(),
              QStringLiteral("The connection test: ") + sheet->testStatusMessageText()
                  + QStringLiteral("\nIf you save them, backups to this location fail until the server accepts them."));
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(sheet->saveQuestion().value(QStringLiteral("title")).toString(), QStringLiteral("服务器拒绝了这些凭据"));
    viewModel->settings().setAppLanguage(AppLanguage::en);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isConfirmingSave(); }, 5000));
    EXPECT_EQ(stored(bucket), secrets);

    // Save Anyway stores them.
    ASSERT_TRUE(click(window.get(), "saveButton"));
    QQuickItem *confirm = test::ViewHarness::waitForItem(window.get(), QStringLiteral("alertConfirm"));
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(test::clickCentre(window.get(), confirm));
    ASSERT_TRUE(waitUntil([&] { return !viewModel->navigation().activeSheet(); }, kResticLimit));
    EXPECT_EQ(stored(bucket).s3AccessKeyID, QStringLiteral("NOT-A-KNOWN-KEY"));
}

// Save Changes with a new address that no test has reached: the save tests it first (as Test
// would, its line in the card), saves at once when the repository opens, and asks when the test
// found no repository there or could not reach the address. A new name alone is saved untested.
TEST_F(EditLocationSheetEndToEndTest, SaveTestsANewAddressFirstAndAsksWhenNoRepositoryAnswers)
{
    const RepositorySecrets secrets{QStringLiteral("local edit key 3"), {}, {}, {}, {}};
    const RepositoryProfile drive = create(QStringLiteral("Drive"), RepositoryBackend::local(harness->makeFolder(QStringLiteral("drive"))), secrets);
    // Another repository the location's key opens, which no location reaches.
    const QString copy = harness->makeFolder(QStringLiteral("copy"));
    harness->coordinator().deleteRepository(create(QStringLiteral("Copy"), RepositoryBackend::local(copy), secrets).id);
    test::reloadWorkspace(*viewModel);
    const QString empty = harness->makeFolder(QStringLiteral("empty"));
    const QString unplugged = QStringLiteral("/media/halvet-test-nobody/Drive/backup");

    test::ViewHarness views(AppLanguage::en, AppAppearance::light);
    const auto location = [&] { return harness->workspace().repositories.first(); };
    const auto alert = [](QQuickWindow *window) { return test::ViewHarness::waitForItem(window, QStringLiteral("alertConfirm")); };

    {
        // No repository in the folder: the test says so and the save asks.
        const auto [sheet, window] = openAndSave(views, location(), empty);
        EXPECT_TRUE(sheet->isTesting());
        EXPECT_FALSE(sheet->saveEnabled());
        EXPECT_EQ(sheet->saveBlockedReason(), QStringLiteral("Testing the new address before saving…"));
        ASSERT_TRUE(alert(window.get()));
        EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Storage reachable, but no repo found at path"));
        EXPECT_EQ(sheet->saveQuestion().value(QStringLiteral("title")).toString(), QStringLiteral("No Repository at This Address"));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isConfirmingSave(); }, 5000));
        EXPECT_EQ(location().backend, drive.backend);
        EXPECT_TRUE(viewModel->navigation().activeSheet());
    }
    {
        // A drive that is not plugged in: the save names what the test met and asks; a second
        // Save asks again without another test, and Save Anyway stores the address.
        const auto [sheet, window] = openAndSave(views, location(), unplugged);
        ASSERT_TRUE(alert(window.get()));
        const QString reason = QStringLiteral("No restic repository found at ") + unplugged + QStringLiteral(".");
        EXPECT_EQ(sheet->testStatusMessageText(), reason);
        const QVariantMap question = sheet->saveQuestion();
        // The title names what the test met: an answer without a repository.
        EXPECT_EQ(question.value(QStringLiteral("title")).toString(), QStringLiteral("No Repository at This Address"));
        EXPECT_EQ(question.value(QStringLiteral("message")).toString(),
                  QStringLiteral("The connection test found no repository at the new address: ") + reason
                      + QStringLiteral("\nIf you save it, backups to this location fail until a repository is there."));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isConfirmingSave(); }, 5000));
        ASSERT_TRUE(click(window.get(), "saveButton"));
        EXPECT_FALSE(sheet->isTesting());
        ASSERT_TRUE(alert(window.get()));
        viewModel->settings().setAppLanguage(AppLanguage::zhHans);
        EXPECT_EQ(sheet->saveQuestion().value(QStringLiteral("title")).toString(), QStringLiteral("该地址未发现仓库"));
        EXPECT_TRUE(sheet->saveQuestion().value(QStringLiteral("message")).toString().startsWith(
            QStringLiteral("连接测试在新地址没有找到仓库：No restic repository found at ")));
        viewModel->settings().setAppLanguage(AppLanguage::en);
        ASSERT_TRUE(test::clickCentre(window.get(), alert(window.get())));
        ASSERT_TRUE(waitUntil([&] { return !viewModel->navigation().activeSheet(); }, kResticLimit));
        EXPECT_EQ(location().backend, RepositoryBackend::local(unplugged));
    }
    {
        // The repository opens with the stored key: saved without a question.
        const auto [sheet, window] = openAndSave(views, location(), copy);
        EXPECT_TRUE(sheet->isTesting());
        ASSERT_TRUE(waitUntil([&] { return !viewModel->navigation().activeSheet(); }, kResticLimit));
        EXPECT_FALSE(sheet->isConfirmingSave());
        EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Connected (0 snapshots)"));
        EXPECT_EQ(location().backend, RepositoryBackend::local(copy));
    }
    {
        // The same address (written another way) with a new name: saved untested.
        const auto [sheet, window] = openAndSave(views, location(), copy + QStringLiteral("/"));
        EXPECT_FALSE(sheet->isTesting());
        ASSERT_TRUE(waitUntil([&] { return !viewModel->navigation().activeSheet(); }, kResticLimit));
        EXPECT_FALSE(sheet->testStatusMessage());
    }
    EXPECT_EQ(stored(location()).repositoryPassword, secrets.repositoryPassword);
}

// In the real window: an address another location reaches (through a link to its folder) is
// refused as the import refuses it, naming that location, and nothing is saved; an address whose
// repository the location's key does not open asks before it is saved.
TEST_F(EditLocationSheetEndToEndTest, AnotherLocationsPlaceIsRefusedAndAnotherRepositoryAsksFirst)
{
    const RepositorySecrets secrets{QStringLiteral("local edit key 5"), {}, {}, {}, {}};
    const QString drivePath = harness->makeFolder(QStringLiteral("drive")) + QStringLiteral("/repo");
    const RepositoryProfile drive = create(QStringLiteral("Drive"), RepositoryBackend::local(drivePath), secrets);
    const RepositoryProfile other = create(QStringLiteral("Other"),
                                           RepositoryBackend::local(harness->makeFolder(QStringLiteral("other")) + QStringLiteral("/repo")),
                                           secrets);
    const QString linkToDrive = harness->makeFolder(QStringLiteral("links")) + QStringLiteral("/Drive");
    ASSERT_TRUE(QFile::link(drivePath, linkToDrive));
    // A repository under another key, which no location reaches.
    const QString foreign = harness->makeFolder(QStringLiteral("foreign")) + QStringLiteral("/repo");
    harness->coordinator().deleteRepository(
        create(QStringLiteral("Foreign"), RepositoryBackend::local(foreign), RepositorySecrets{QStringLiteral("another key"), {}, {}, {}, {}}).id);
    test::reloadWorkspace(*viewModel);

    test::ViewHarness views(AppLanguage::en, AppAppearance::light);
    const auto stored = [&] { return harness->workspace().repositories.last(); };
    {
        const auto opened = openAndSave(views, stored(), linkToDrive);
        EditLocationSheetState *const sheet = opened.first.get();
        ASSERT_TRUE(waitUntil([&] { return !sheet->isSaving() && !sheet->isTesting() && sheet->sheetError(); }, kResticLimit));
        EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Connected (0 snapshots)"));
        EXPECT_EQ(sheet->sheetErrorText().toStdString(), "Storage location 'Drive' already connects to this repository, so this "
                                                         "location is not moved there; nothing was saved.");
        EXPECT_TRUE(viewModel->navigation().activeSheet());
        EXPECT_EQ(stored().backend, other.backend);
    }
    {
        const auto opened = openAndSave(views, stored(), foreign);
        EditLocationSheetState *const sheet = opened.first.get();
        QQuickWindow *const window = opened.second.get();
        QQuickItem *confirm = test::ViewHarness::waitForItem(window, QStringLiteral("alertConfirm"));
        ASSERT_TRUE(confirm) << sheet->testStatusMessageText().toStdString() << " | " << sheet->isConfirmingSave() << " | "
                             << sheet->sheetErrorText().toStdString();
        EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Storage reachable, but keyring Master Key mismatch"));
        EXPECT_EQ(sheet->saveQuestion().value(QStringLiteral("title")).toString(), QStringLiteral("Another Repository at This Address"));
        viewModel->settings().setAppLanguage(AppLanguage::zhHans);
        EXPECT_EQ(sheet->saveQuestion().value(QStringLiteral("title")).toString(), QStringLiteral("该地址是另一个仓库"));
        viewModel->settings().setAppLanguage(AppLanguage::en);
        EXPECT_EQ(stored().backend, other.backend);
        ASSERT_TRUE(test::clickCentre(window, confirm));
        ASSERT_TRUE(waitUntil([&] { return !viewModel->navigation().activeSheet(); }, kResticLimit));
        EXPECT_EQ(stored().backend, RepositoryBackend::local(foreign));
        EXPECT_FALSE(stored().resticRepositoryID);
    }
    EXPECT_EQ(harness->workspace().repositories.first().backend, drive.backend);
}

// The server was reinstalled with a new key. The box shows each key's fingerprint as ssh prints
// it; a probe that finds another key than the pinned one says so, and Save replaces the pinned
// key only once the user says so.
TEST_F(EditLocationSheetEndToEndTest, AProbedKeyReplacesThePinnedOneOnlyWhenConfirmed)
{
    std::unique_ptr<test::SftpTestServer> server;
    try {
        if (!test::SftpTestServer::shared())
            HALVET_SKIP_WITHOUT_TOOL(test::SftpTestServer::unavailableReason().toStdString());
        server = std::make_unique<test::SftpTestServer>();
    } catch (const std::exception &error) {
        FAIL() << error.what();
    }
    QTemporaryDir emptyHome;
    const test::ScopedEnvironment home("HOME", emptyHome.path());
    SFTPBackendConfig config(server->host(), server->port(), server->user(),
                             server->repositoriesFolder() + QStringLiteral("/rekeyed-")
                                 + QUuid::createUuid().toString(QUuid::Id128).left(12),
                             SFTPAuthMethod::sshKey, server->clientKeyPath());
    const QString oldKey = server->hostPublicKeyLine();
    config.pinnedHostKeys = {oldKey};
    const RepositoryProfile nas = create(QStringLiteral("NAS"), RepositoryBackend::sftp(config),
                                         RepositorySecrets{QStringLiteral("nas edit key"), {}, {}, {}, {}});
    const QString pinnedFile = *harness->workspace().repositories.first().backend.sftpConfig()->knownHostsFilePath;
    server->restartWithNewHostKey();
    const QString newKey = server->hostPublicKeyLine();
    ASSERT_NE(newKey, oldKey);
    const QString oldPrint = SSHKnownHostsFile::fingerprint(oldKey);
    const QString newPrint = SSHKnownHostsFile::fingerprint(newKey);

    // ssh's refusal names the new key by the fingerprint the sheet shows.
    {
        test::EngineTimeBound bound(kResticLimit);
        try {
            harness->coordinator().listSnapshots(nas.id, bound.token());
            ADD_FAILURE() << "the changed key was accepted";
        } catch (const std::exception &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(newPrint)) << error.what();
        }
    }

    const auto sheet = open(harness->workspace().repositories.first());
    test::ViewHarness views(AppLanguage::en, AppAppearance::light);
    const std::unique_ptr<QQuickWindow> window = show(views, *sheet);
    ASSERT_TRUE(window);
    ProviderFormFieldsViewState &form = *sheet->form();
    ASSERT_TRUE(waitUntil([&] { return !form.hostKeys().isEmpty(); }));
    EXPECT_EQ(form.hostKeys(), (QVariantList{QVariantMap{{QStringLiteral("fingerprint"), oldPrint}, {QStringLiteral("key"), oldKey}}}));
    EXPECT_EQ(form.hostKeyChange(), QString());

    ASSERT_TRUE(click(window.get(), "probeButton"));
    ASSERT_TRUE(waitUntil([&] { return !form.isScanningSSH() && form.draft().scannedFingerprint; }, kResticLimit));
    EXPECT_EQ(form.hostKeys(), (QVariantList{QVariantMap{{QStringLiteral("fingerprint"), newPrint}, {QStringLiteral("key"), newKey}}}));
    const QString change = QStringLiteral("The server's key changed from ") + oldPrint + QStringLiteral(" to ") + newPrint
        + QStringLiteral(".");
    EXPECT_EQ(form.hostKeyChange(), change);
    QQuickItem *notice = test::ViewHarness::waitForItem(window.get(), QStringLiteral("hostKeyChange"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->property("text").toString(), change);

    // Save asks; Escape keeps the pinned key.
    ASSERT_TRUE(click(window.get(), "saveButton"));
    ASSERT_TRUE(test::ViewHarness::waitForItem(window.get(), QStringLiteral("alertConfirm")));
    const QVariantMap question = sheet->saveQuestion();
    EXPECT_EQ(question.value(QStringLiteral("title")).toString(), QStringLiteral("Replace the Server's Key?"));
    EXPECT_TRUE(question.value(QStringLiteral("message")).toString().startsWith(change + QLatin1Char('\n')));
    EXPECT_EQ(question.value(QStringLiteral("confirm")).toString(), QStringLiteral("Replace Key"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isConfirmingSave(); }, 5000));
    ASSERT_TRUE(test::drainWorkers(*viewModel));
    EXPECT_EQ(SSHKnownHostsFile::read(pinnedFile, server->host(), server->port()), QStringList{oldKey});
    EXPECT_TRUE(viewModel->navigation().activeSheet());

    // Replace Key: the location trusts the new key, and its repository opens again.
    ASSERT_TRUE(click(window.get(), "saveButton"));
    QQuickItem *replace = test::ViewHarness::waitForItem(window.get(), QStringLiteral("alertConfirm"));
    ASSERT_TRUE(replace);
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(form.hostKeyChange(), QStringLiteral("服务器的主机密钥已从 ") + oldPrint + QStringLiteral(" 变为 ") + newPrint
                                        + QStringLiteral("。"));
    EXPECT_EQ(sheet->saveQuestion().value(QStringLiteral("title")).toString(), QStringLiteral("替换服务器的主机密钥？"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return replace->property("text").toString() == QStringLiteral("替换密钥"); }, 5000));
    viewModel->settings().setAppLanguage(AppLanguage::en);
    ASSERT_TRUE(test::clickCentre(window.get(), replace));
    ASSERT_TRUE(waitUntil([&] { return !viewModel->navigation().activeSheet(); }, kResticLimit));
    const QString repinned = *harness->workspace().repositories.first().backend.sftpConfig()->knownHostsFilePath;
    EXPECT_EQ(SSHKnownHostsFile::read(repinned, server->host(), server->port()), QStringList{newKey});
    test::EngineTimeBound bound(kResticLimit);
    EXPECT_EQ(harness->coordinator().listSnapshots(nas.id, bound.token()).size(), 0);
}

// A location without a file of its own trusts the keys ssh knows in the user's known_hosts, read as
// ssh reads it: the old key under the server's hashed name (as ssh writes its own), or under a
// pattern that names the server among a certificate authority's line and a negated name. A probe
// that finds another key asks the same question as for a pinned key; a key a @revoked line names
// is never pinned.
TEST_F(EditLocationSheetEndToEndTest, AProbedKeyAsksAlsoWhenTheOldOneIsInTheUsersKnownHosts)
{
    if (!test::SftpTestServer::unavailableReason().isEmpty())
        HALVET_SKIP_WITHOUT_TOOL(test::SftpTestServer::unavailableReason().toStdString());
    const QByteArray otherKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl";
    const auto hashedName = [](const test::SftpTestServer &server) {
        const QString name = SSHKnownHostsFile::hostPattern(server.host(), server.port());
        const QByteArray salt = QByteArrayLiteral("sixteen byte salt!!!").left(20);
        return "|1|" + salt.toBase64() + '|'
            + QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1).toBase64();
    };
    // "[127.0.0.*]:<port>" for the server on 127.0.0.1.
    const auto pattern = [](const test::SftpTestServer &server) {
        return '[' + server.host().chopped(1).toUtf8() + "*]:" + QByteArray::number(server.port());
    };
    const struct
    {
        const char *name;
        // The user's known_hosts, from the server and its old and new keys.
        std::function<QByteArray(const test::SftpTestServer &, const QByteArray &, const QByteArray &)> knownHosts;
        bool newKeyRevoked;
    } cases[] = {
        {"hashed",
         [&](const test::SftpTestServer &server, const QByteArray &oldKey, const QByteArray &) {
             return "other.example " + otherKey + '\n' + hashedName(server) + ' ' + oldKey + '\n';
         },
         false},
        {"a pattern",
         [&](const test::SftpTestServer &server, const QByteArray &oldKey, const QByteArray &) {
             return "@cert-authority * " + otherKey + "\n!other.example," + pattern(server) + ' ' + oldKey + '\n';
         },
         false},
        {"the new key revoked",
         [&](const test::SftpTestServer &server, const QByteArray &oldKey, const QByteArray &newKey) {
             return pattern(server) + ' ' + oldKey + "\n@revoked * " + newKey + '\n';
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto server = std::make_unique<test::SftpTestServer>(); // its own: it gets a new host key below
        QTemporaryDir home;
        const test::ScopedEnvironment homeVariable("HOME", home.path());
        const QString oldKey = server->hostPublicKeyLine();
        const RepositoryProfile nas = harness->addLocation(
            QStringLiteral("NAS"),
            RepositoryBackend::sftp(SFTPBackendConfig(server->host(), server->port(), server->user(),
                                                      server->repositoriesFolder() + QStringLiteral("/unpinned"),
                                                      SFTPAuthMethod::sshKey, server->clientKeyPath())),
            RepositorySecrets{QStringLiteral("unpinned key"), {}, {}, {}, {}});
        server->restartWithNewHostKey();
        const QString newKey = server->hostPublicKeyLine();
        ASSERT_NE(newKey, oldKey);
        test::ResticTestRepository::writeFile(home.path() + QStringLiteral("/.ssh/known_hosts"),
                                              c.knownHosts(*server, oldKey.toUtf8(), newKey.toUtf8()));
        test::reloadWorkspace(*viewModel);

        const auto sheet = open(nas);
        test::ViewHarness views(AppLanguage::en, AppAppearance::light);
        const std::unique_ptr<QQuickWindow> window = show(views, *sheet);
        ASSERT_TRUE(window);
        ProviderFormFieldsViewState &form = *sheet->form();
        ASSERT_TRUE(waitUntil([&] { return !form.hostKeys().isEmpty(); }));
        EXPECT_EQ(form.hostKeys(), (QVariantList{QVariantMap{{QStringLiteral("fingerprint"), SSHKnownHostsFile::fingerprint(oldKey)},
                                                             {QStringLiteral("key"), oldKey}}}));
        ASSERT_TRUE(click(window.get(), "probeButton"));
        ASSERT_TRUE(waitUntil([&] { return !form.isScanningSSH() && form.draft().scannedFingerprint; }, kResticLimit));
        if (c.newKeyRevoked) {
            // The revoked key is neither shown nor pinned, nor asked about.
            EXPECT_EQ(form.hostKeyText(), QStringLiteral("Every host key the server offered is revoked in its known-hosts file."));
            EXPECT_TRUE(form.hostKeys().isEmpty());
            EXPECT_EQ(form.hostKeyChange(), QString());
            EXPECT_TRUE(form.draft().sftpProbedHostKeys.isEmpty());
            viewModel->settings().setAppLanguage(AppLanguage::zhHans);
            form.probeHost();
            ASSERT_TRUE(waitUntil([&] { return !form.isScanningSSH(); }, kResticLimit));
            EXPECT_EQ(form.hostKeyText(), QStringLiteral("服务器提供的主机公钥均已在 known_hosts 文件中吊销。"));
            viewModel->settings().setAppLanguage(AppLanguage::en);
            continue;
        }
        const QString change = QStringLiteral("The server's key changed from ") + SSHKnownHostsFile::fingerprint(oldKey)
            + QStringLiteral(" to ") + SSHKnownHostsFile::fingerprint(newKey) + QStringLiteral(".");
        EXPECT_EQ(form.hostKeyChange(), change);
        ASSERT_TRUE(click(window.get(), "saveButton"));
        ASSERT_TRUE(test::ViewHarness::waitForItem(window.get(), QStringLiteral("alertConfirm")));
        EXPECT_EQ(sheet->saveQuestion().value(QStringLiteral("title")).toString(), QStringLiteral("Replace the Server's Key?"));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isConfirmingSave(); }, 5000));
    }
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
