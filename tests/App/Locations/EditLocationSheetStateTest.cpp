/*
 * Exercises the edit sheet's state object without a window. The fixture gives a scripted
 * coordinator one location and a keyring, opens the sheet in the view model's navigation and
 * builds the state from the view model's parts. The keyring read, the connection probe and the
 * save run apart from the test's thread, so checks on their outcome first wait until
 * hasReadStoredSecrets(), isTesting() or isSaving() has changed. Callbacks set on the coordinator
 * record what the sheet passes on and choose the answer: a result, an exception, or a wait at a
 * gate.
 */
#include "Views/Locations/EditLocationSheetState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/FakeCredentialStore.h"
#include "Support/EventLoopProbe.h"
#include "Support/ScriptedCoordinator.h"

#include "Engine/ResticEngineError.h"
#include "Security/CredentialStoreError.h"
#include "Security/InMemoryCredentialStore.h"

#include <QScopeGuard>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace halvet {
namespace {

using P = StorageProviderPreset;
using test::waitUntil;

// A keyring whose reads fail as a locked keyring's do, or wait at a gate.
class TestKeyring : public InMemoryCredentialStore
{
public:
    // The gate comes before the lock check, so with both set a read would first wait and then
    // fail. Only reads are affected: saveSecrets() is not overridden, so a test can still put
    // secrets into a locked keyring.
    RepositorySecrets loadSecrets(const QUuid &identifier) override
    {
        if (held)
            held->wait({});
        if (locked)
            throw CredentialStoreError::keychainFailure(2, QStringLiteral("the collection is locked"));
        return InMemoryCredentialStore::loadSecrets(identifier);
    }
    // Atomic because the test sets it on its own thread while reads run on another.
    std::atomic<bool> locked = false;
    // Not owned. Null means that reads do not wait; a gate set here must outlive the reads that
    // wait at it.
    test::Gate *held = nullptr;
};

// The hint differs from the access key IDs that tests store, such as AKIA or AKIAOLD, so a check
// can tell whether a value came from the profile or from the keyring.
RepositoryProfile s3Location(const QString &hint = QStringLiteral("AKIAHINT"))
{
    RepositoryProfile location = test::s3Location(QStringLiteral("Offsite"));
    location.s3AccessKeyIDHint = hint;
    // A fixed fingerprint lets the key line be compared word for word.
    location.keyFingerprint = QStringLiteral("0123456789abcdef");
    return location;
}

RepositoryProfile sftpLocation(SFTPAuthMethod method)
{
    return test::sftpLocation(QStringLiteral("NAS"), method);
}

class EditLocationSheetRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The coordinator gets its keyring before the view model is made from it. English is set
        // last because many checks compare whole sentences.
        coordinator = std::make_shared<test::ScriptedCoordinator>();
        coordinator->setCredentialStore(keyring);
        viewModel = environment.makeViewModel(coordinator);
        viewModel->settings().setAppLanguage(AppLanguage::en);
    }

    // The sheet for `location`, once its keyring read is done.
    std::unique_ptr<EditLocationSheetState> open(const RepositoryProfile &location,
                                                 const std::optional<RepositorySecrets> &stored)
    {
        // Without a value this only skips the save. It removes nothing, so an item stored earlier
        // under the same credentialID stays.
        if (stored)
            keyring->saveSecrets(*stored, location.credentialID, location.name);
        // The workspace is replaced, not extended: afterwards it holds this one location. The view
        // model must reload it before the sheet for its id is shown. Showing the sheet in the
        // navigation lets a test see later whether a save or a close has taken it away.
        coordinator->setWorkspace(test::workspaceOf({location}, {}));
        test::reloadWorkspace(*viewModel);
        viewModel->navigation().showSheet(ActiveSheet::editLocation(location.id));
        auto sheet
            = std::make_unique<EditLocationSheetState>(test::partsOf<EditLocationSheetState>(*viewModel), location);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(waitUntil([&] { return sheet->hasReadStoredSecrets(); }));
        return sheet;
    }

    // Members go in reverse order, so the view model is destroyed before the coordinator pointer
    // and the environment it was made from. The sheets are locals of the tests and go before all
    // of these.
    test::ViewModelEnvironment environment;
    std::shared_ptr<test::ScriptedCoordinator> coordinator;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
    // Made by its initializer because SetUp() already hands it to the coordinator. Both share
    // ownership, and the tests use this pointer to lock, hold or read the keyring.
    std::shared_ptr<TestKeyring> keyring = std::make_shared<TestKeyring>();
};

TEST_F(EditLocationSheetRulesTest, StoredSecretFlagsAreTrueOnlyForANonBlankStoredSecret)
{
    // The values stand in this order: master key, S3 access key ID, S3 secret, session value, SSH
    // password. An empty pair of braces leaves a value unset, which is not the same as the blank
    // secret in the next line.
    const RepositorySecrets withS3{QStringLiteral("key"), QStringLiteral("AKIA"), QStringLiteral("secret"), {}, {}};
    const RepositorySecrets blankS3{QStringLiteral("key"), QStringLiteral("AKIA"), QStringLiteral("  "), {}, {}};
    const RepositorySecrets withPassword{QStringLiteral("key"), {}, {}, {}, QStringLiteral("ssh pw")};
    const RepositorySecrets keyOnly{QStringLiteral("key"), {}, {}, {}, {}};
    // The first flag is the state of the keyring, the other two are the expected answers. The
    // locked case stores the same secret as the first case, so its false comes from the failed
    // read and not from a missing item.
    const struct
    {
        const char *name;
        RepositoryProfile location;
        std::optional<RepositorySecrets> stored;
        bool locked;
        bool s3Secret;
        bool sftpPassword;
    } cases[] = {
        {"S3 with its secret", s3Location(), withS3, false, true, false},
        {"S3 with a blank secret", s3Location(), blankS3, false, false, false},
        {"S3 without item", s3Location(), std::nullopt, false, false, false},
        {"S3 with a locked keyring", s3Location(), withS3, true, false, false},
        {"SFTP with its password", sftpLocation(SFTPAuthMethod::password), withPassword, false, false, true},
        {"SFTP with key login", sftpLocation(SFTPAuthMethod::sshKey), keyOnly, false, false, false},
        // A location whose keyring item holds no S3 secret never counts as having one.
        {"local", test::localLocation(QStringLiteral("Drive")), keyOnly, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before open(), because the read starts with the sheet. A failed read must still
        // count as done, or the wait in open() would run out.
        keyring->locked = c.locked;
        const auto sheet = open(c.location, c.stored);
        EXPECT_EQ(sheet->hasStoredS3Secret(), c.s3Secret);
        EXPECT_EQ(sheet->hasStoredSFTPPassword(), c.sftpPassword);
    }
}

TEST_F(EditLocationSheetRulesTest, TheStoredSecretRuleFollowsTheForm)
{
    // Before the read has answered, the secrets count as present: no hint flashes.
    test::Gate read;
    // Set before the sheet is built, so that its first read is caught. The pointer stays set for
    // the second sheet in this test, whose read passes the gate opened by then.
    keyring->held = &read;
    // Opens the gate on an early return too, so that no read is left waiting. Declared after the
    // gate, the guard runs while the gate still exists.
    const auto openRead = qScopeGuard([&] { read.open(); });
    const RepositoryProfile nas = sftpLocation(SFTPAuthMethod::sshKey);
    keyring->saveSecrets(RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}}, nas.credentialID, nas.name);
    coordinator->setWorkspace(test::workspaceOf({nas}, {}));
    viewModel->navigation().showSheet(ActiveSheet::editLocation(nas.id));
    // Built by hand because open() would wait for a read that is held at the gate.
    EditLocationSheetState sheet(test::partsOf<EditLocationSheetState>(*viewModel), nas);
    // The stored profile logs in with a key. Only the form now says password, so the checks below
    // show that the rule looks at the draft and not at the profile.
    sheet.form()->setSftpUsesPassword(true);
    EXPECT_TRUE(sheet.hasStoredSecretForCurrentDraft());
    EXPECT_EQ(sheet.storedSecretHint(), QString());
    read.open();
    ASSERT_TRUE(waitUntil([&] { return sheet.hasReadStoredSecrets(); }));

    // Password login without a stored password: the hint, and the password is required.
    EXPECT_FALSE(sheet.hasStoredSecretForCurrentDraft());
    // The form's edit mode goes along with the stored secret: false here, where the password has
    // to be typed, and true again below once key login needs none.
    EXPECT_FALSE(sheet.form()->editMode());
    EXPECT_EQ(sheet.storedSecretHint(),
              QStringLiteral("SSH password authentication requires a password in keyring; enter the SSH password below "
                             "and click Save Changes."));
    EXPECT_FALSE(sheet.saveEnabled());
    // Typing is enough to enable the save. The keyring still holds no password at this point.
    sheet.form()->setSftpPassword(QStringLiteral("pw"));
    EXPECT_TRUE(sheet.saveEnabled());
    // Back to key login: no hint, no stored secret needed.
    sheet.form()->setSftpUsesPassword(false);
    EXPECT_TRUE(sheet.hasStoredSecretForCurrentDraft());
    EXPECT_TRUE(sheet.form()->editMode());
    EXPECT_EQ(sheet.storedSecretHint(), QString());

    // The keyring holds the master key but no secret key.
    const auto s3 = open(s3Location(), RepositorySecrets{QStringLiteral("key"), QStringLiteral("AKIA"), {}, {}, {}});
    EXPECT_EQ(s3->storedSecretHint(),
              QStringLiteral("Repository metadata and 260-bit Master Key are stored; enter your S3 Secret Access Key and "
                             "click Save Changes to reconnect."));
    // The connection test needs a secret as well, stored or typed; the typed one enables it
    // without a save.
    EXPECT_FALSE(s3->testEnabled());
    s3->form()->setSecretAccessKey(QStringLiteral("typed"));
    EXPECT_TRUE(s3->testEnabled());
}

TEST_F(EditLocationSheetRulesTest, FormKeyLineAndTexts)
{
    const RepositorySecrets stored{QStringLiteral("key"), QStringLiteral("AKIA"), QStringLiteral("secret"), {}, {}};
    const auto sheet = open(s3Location(), stored);
    // The field is filled from the profile's hint, AKIAHINT, although the keyring item says AKIA.
    EXPECT_EQ(sheet->form()->draft().accessKeyID, QStringLiteral("AKIAHINT"));
    // The secret field stays empty although a secret is stored; edit mode is what tells the form
    // that it may be left so.
    EXPECT_EQ(sheet->form()->draft().secretAccessKey, QString());
    EXPECT_EQ(sheet->form()->draft().displayName, QStringLiteral("Offsite"));
    EXPECT_TRUE(sheet->form()->editMode());
    EXPECT_EQ(sheet->keyLine(), QStringLiteral("AES-256 · 0123456789abcdef · Stored in keyring"));
    EXPECT_EQ(sheet->focusToken(), QStringLiteral("aws_s3-ssh_key"));

    const auto drive = open(test::localLocation(QStringLiteral("Drive")), RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}});
    // Here the middle part reads "keyring" in place of a fingerprint, and it stays so in the
    // Chinese line below.
    EXPECT_EQ(drive->keyLine(), QStringLiteral("AES-256 · keyring · Stored in keyring"));
    // The sheet is already open: its texts follow the new language without being built again.
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(drive->keyLine(), QStringLiteral("AES-256 · keyring · 已安全存储于密钥环"));
    EXPECT_EQ(drive->texts().value(QStringLiteral("title")).toString(), QStringLiteral("编辑存储位置连接参数"));
}

TEST_F(EditLocationSheetRulesTest, TheTestUsesTheStoredSecretsWithTheTypedOnesOverThem)
{
    const RepositorySecrets stored{QStringLiteral("master key"), QStringLiteral("AKIAOLD"), QStringLiteral("stored secret"),
                                   QStringLiteral("session"), {}};
    const auto sheet = open(s3Location(), stored);
    // The probe writes one and reads the other from its own thread, both by reference. The test
    // touches them only while no probe runs: before a start, or after isTesting() has turned
    // false.
    RepositorySecrets probed;
    ConnectionProbeResult answer = ConnectionProbeResult::existingRepositoryUnlocked(4);
    coordinator->onProbeConnection = [&](const RepositoryBackend &, const RepositorySecrets &secrets, std::stop_token) {
        probed = secrets;
        return answer;
    };
    const auto runTest = [&] {
        sheet->startConnectionTest();
        ASSERT_TRUE(waitUntil([&] { return !sheet->isTesting(); }));
    };
    runTest();
    // Stored and typed values are merged one by one. Master key, secret and session value come
    // from the keyring as their fields are empty, while the form's AKIAHINT goes over the stored
    // AKIAOLD.
    EXPECT_EQ(probed, (RepositorySecrets{QStringLiteral("master key"), QStringLiteral("AKIAHINT"),
                                         QStringLiteral("stored secret"), QStringLiteral("session"), {}}));
    EXPECT_TRUE(sheet->testSuccess());
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Connected (4 snapshots)"));

    // The two fields are treated differently: the secret reaches the probe with its spaces, as
    // they may belong to it, while "  AKIANEW " arrives as "AKIANEW".
    sheet->form()->setSecretAccessKey(QStringLiteral(" typed secret "));
    sheet->form()->setAccessKeyID(QStringLiteral("  AKIANEW "));
    // An edit drops the earlier verdict, since it was about other values.
    EXPECT_FALSE(sheet->testStatusMessage());
    answer = ConnectionProbeResult::existingRepositoryRequiresKey();
    runTest();
    EXPECT_EQ(probed.s3SecretAccessKey, QStringLiteral(" typed secret "));
    EXPECT_EQ(probed.s3AccessKeyID, QStringLiteral("AKIANEW"));
    // Storage that can be reached is not yet a success: both this answer and the next have their
    // own line, and testSuccess() is false for an empty location.
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Storage reachable, but keyring Master Key mismatch"));
    answer = ConnectionProbeResult::emptyLocationReadyToInitialize();
    runTest();
    EXPECT_FALSE(sheet->testSuccess());
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Storage reachable, but no repo found at path"));
    // A typed secret is never kept in the keyring by a test.
    EXPECT_EQ(keyring->loadSecrets(sheet->repository().credentialID), stored);

    // An error line names no secret, stored or typed.
    coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &secrets,
                                        std::stop_token) -> ConnectionProbeResult {
        // Builds the worst case, a message that quotes both secrets: "denied for", the typed
        // secret, "and", the master key. The sheet's line must lose the two secrets but keep the
        // rest, so that the user still learns the reason.
        throw ResticEngineError::commandFailed(1, QStringLiteral("denied for ") + *secrets.s3SecretAccessKey
                                                      + QStringLiteral(" and ") + secrets.repositoryPassword);
    };
    runTest();
    EXPECT_FALSE(sheet->testStatusMessageText().contains(QStringLiteral("typed secret")));
    EXPECT_FALSE(sheet->testStatusMessageText().contains(QStringLiteral("master key")));
    EXPECT_TRUE(sheet->testStatusMessageText().contains(QStringLiteral("denied for ")));
}

TEST_F(EditLocationSheetRulesTest, ACancelledTestSaysSoAndALateVerdictIsDropped)
{
    const auto sheet = open(test::localLocation(QStringLiteral("Drive")), RepositorySecrets{QStringLiteral("k"), {}, {}, {}, {}});
    test::Gate late;
    // If an ASSERT ends the test early, this still lets the first probe go, before the gate itself
    // is destroyed.
    const auto openLate = qScopeGuard([&] { late.open(); });
    std::atomic<int> probes = 0;
    coordinator->onProbeConnection = [&](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
        // Only the first probe waits at the gate. The second passes, so it can finish while the
        // first is still held.
        if (++probes == 1)
            late.wait({});
        return ConnectionProbeResult::existingRepositoryUnlocked(probes == 1 ? 1 : 2);
    };
    sheet->startConnectionTest();
    // Makes sure that the probe is running when the cancel comes; otherwise the test could cancel
    // before the probe had begun.
    ASSERT_TRUE(waitUntil([&] { return late.hasWaiter(); }));
    sheet->cancelConnectionTest();
    // Holds at once, while the cancelled probe still waits at the gate: a cancel does not wait for
    // the probe to return.
    EXPECT_FALSE(sheet->isTesting());
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Connection test cancelled"));
    sheet->startConnectionTest();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isTesting(); }));
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Connected (2 snapshots)"));
    late.open();
    // The first probe's late answer has come back, and was dropped.
    ASSERT_TRUE(test::drainWorkers(*viewModel));
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Connected (2 snapshots)"));
}

TEST_F(EditLocationSheetRulesTest, TheSavePassesWhatTheFormHolds)
{
    struct Saved
    {
        QString name;
        RepositoryBackend backend;
        std::optional<RepositorySecrets> secrets;
        bool autoBackupOnMount = false;
        bool autoCheckEnabled = false;
    };
    // Emptied before a save and filled by the callback, so a value shows that the coordinator was
    // really called and does not stem from the save before.
    std::optional<Saved> saved;
    coordinator->onUpdateRepository = [&](const QUuid &, const QString &name, const RepositoryBackend &backend,
                                          const std::optional<RepositorySecrets> &secrets, bool autoBackupOnMount,
                                          bool autoCheckEnabled) {
        saved = Saved{name, backend, secrets, autoBackupOnMount, autoCheckEnabled};
        // Returns the workspace unchanged; this test looks at the arguments, not at what a save
        // does to the workspace.
        return coordinator->workspace();
    };
    const auto saveAndWait = [&](EditLocationSheetState &sheet) {
        saved.reset();
        ASSERT_TRUE(sheet.saveEnabled());
        sheet.save();
        ASSERT_TRUE(waitUntil([&] { return !sheet.isSaving(); }));
        ASSERT_TRUE(saved);
    };

    // A local location: no secrets, the switch, the preset's name for a blank one.
    RepositoryProfile drive = test::localLocation(QStringLiteral("Drive"), QStringLiteral("/media/ann/SSD/restic"));
    // Set on the profile and not touched in the form: the save has to carry it through as it was.
    drive.autoCheckEnabled = true;
    auto sheet = open(drive, RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}});
    sheet->form()->setDisplayName(QStringLiteral("   "));
    sheet->form()->setAutoBackupOnMount(true);
    saveAndWait(*sheet);
    // The blank name is replaced by the preset's name in the app language, English here.
    EXPECT_EQ(saved->name, QStringLiteral("External Drive / Local Folder"));
    // No value at all, unlike S3 below, which passes a set of secrets with unset parts.
    EXPECT_FALSE(saved->secrets);
    EXPECT_TRUE(saved->autoBackupOnMount);
    EXPECT_TRUE(saved->autoCheckEnabled);
    // A save that succeeds takes the sheet out of the navigation.
    EXPECT_FALSE(viewModel->navigation().activeSheet());
    bool logged = false;
    // The log may hold other entries too, so one that starts with these words is enough.
    for (const ActivityLogEntry &entry : viewModel->activity().activityLog())
        logged = logged || entry.message().startsWith(QStringLiteral("Updated connection parameters"));
    EXPECT_TRUE(logged);

    // S3 with the stored hint and a blank secret: the access key (trimmed), no secret, an empty
    // master key; never the switch.
    RepositoryProfile offsite = s3Location(QStringLiteral(" AKIAHINT "));
    // Turned on in the profile so that the false expected below must come from the save itself.
    offsite.autoBackupOnMount = true;
    sheet = open(offsite, RepositorySecrets{QStringLiteral("k"), QStringLiteral("AKIA"), QStringLiteral("s"), {}, {}});
    saveAndWait(*sheet);
    // Nothing is copied from the keyring: its master key "k", access key "AKIA" and secret "s" are
    // all absent. The access key is the trimmed hint.
    EXPECT_EQ(saved->secrets, (RepositorySecrets{QString(), QStringLiteral("AKIAHINT"), std::nullopt, std::nullopt,
                                                 std::nullopt}));
    EXPECT_FALSE(saved->autoBackupOnMount);
    sheet = open(offsite, std::nullopt);
    // As in the connection test, a typed secret keeps its spaces.
    sheet->form()->setSecretAccessKey(QStringLiteral(" new secret "));
    saveAndWait(*sheet);
    EXPECT_EQ(saved->secrets->s3SecretAccessKey, QStringLiteral(" new secret "));
}

TEST_F(EditLocationSheetRulesTest, AFailedSaveShowsInTheSheetAndALaterSaveCloses)
{
    // Read by the callback through a reference, so one callback serves both saves. It changes only
    // after the first save has ended.
    bool refuse = true;
    coordinator->onUpdateRepository = [&](const QUuid &, const QString &, const RepositoryBackend &,
                                          const std::optional<RepositorySecrets> &, bool, bool) {
        if (refuse)
            throw CredentialStoreError::keychainFailure(2, QStringLiteral("the collection is locked"));
        return coordinator->workspace();
    };
    const auto sheet = open(test::localLocation(QStringLiteral("Drive")), RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}});
    sheet->save();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSaving(); }));
    // The sheet shows the exception's own text, so the expected text is taken from an equal
    // exception.
    EXPECT_EQ(sheet->sheetErrorText(),
              QString::fromUtf8(CredentialStoreError::keychainFailure(2, QStringLiteral("the collection is locked")).what()));
    // The error belongs to the sheet alone: the window's error stays unset, the sheet stays open
    // and Save stays enabled for another try.
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    EXPECT_TRUE(viewModel->navigation().activeSheet());
    EXPECT_TRUE(sheet->saveEnabled());

    refuse = false;
    sheet->save();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSaving(); }));
    EXPECT_FALSE(viewModel->navigation().activeSheet());
}

TEST_F(EditLocationSheetRulesTest, ClosingClearsTheWindowsErrorAndStopsTheTest)
{
    const auto sheet = open(test::localLocation(QStringLiteral("Drive")), RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}});
    std::atomic<bool> stopped = false;
    // This probe ends when it is asked to stop and reports that through the flag.
    coordinator->onProbeConnection = test::ScriptedCoordinator::probeUntilStopped(stopped);
    sheet->startConnectionTest();
    // An error of the window, not of the sheet; the close has to clear this one as well.
    viewModel->activity().showError(QStringLiteral("older error"), QStringLiteral("older error"));
    sheet->close();
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    EXPECT_FALSE(viewModel->navigation().activeSheet());
    EXPECT_TRUE(sheet->isClosed());
    // The stop reaches the probe on its own thread, hence the wait. It also keeps the flag alive
    // until the probe has written it.
    EXPECT_TRUE(waitUntil([&] { return stopped.load(); }));
}

// A keyring read that waits for its unlock prompt holds no close: the sheet goes at once, and the
// answers are dropped when they come. Both reads count: the one at opening and the test's.
TEST_F(EditLocationSheetRulesTest, ClosingNeverWaitsForAKeyringRead)
{
    const RepositoryProfile location = test::localLocation(QStringLiteral("Drive"));
    coordinator->setWorkspace(test::workspaceOf({location}, {}));
    test::reloadWorkspace(*viewModel);
    viewModel->navigation().showSheet(ActiveSheet::editLocation(location.id));
    auto store = std::make_shared<test::FakeCredentialStore>();
    coordinator->setCredentialStore(store);
    // Held before the sheet is built, so that the read at opening is caught too. The fixture's
    // open() is no use here, as it waits for that read to end.
    store->calls.hold();
    auto sheet = std::make_unique<EditLocationSheetState>(test::partsOf<EditLocationSheetState>(*viewModel), location);
    // The reads are counted one after the other: the first belongs to the opening, the second to
    // the connection test started in between.
    ASSERT_TRUE(store->calls.waitForWaiting(1));
    sheet->startConnectionTest();
    ASSERT_TRUE(store->calls.waitForWaiting(2));

    // Should the close wait after all, the reads are let go after a bound: the test fails
    // instead of hanging.
    std::mutex lock;
    std::condition_variable_any never;
    std::atomic<bool> letGoByBound = false;
    // The predicate is never true, so the wait ends by the stop request or after ten seconds. In
    // the second case the flag records that the close was stuck. The thread is declared after the
    // mutex, the condition and the flag because its destructor joins it, which must happen while
    // they still exist.
    std::jthread bound([&](std::stop_token stop) {
        std::unique_lock guard(lock);
        (void)never.wait_for(guard, stop, std::chrono::seconds(10), [] { return false; });
        if (!stop.stop_requested()) {
            letGoByBound = true;
            store->calls.letGo();
        }
    });
    // Destroying the state is the close under test, with both reads still waiting.
    sheet.reset();
    EXPECT_FALSE(letGoByBound);
    // Stops and joins the helper before the reads are let go below, so letGo() is not called from
    // two threads at once.
    bound.request_stop();
    bound.join();

    // The reads end and let go of the keyring: only the test holds it then.
    coordinator->setCredentialStore(nullptr);
    store->calls.letGo();
    EXPECT_TRUE(waitUntil([&] { return store.use_count() == 1; }));
}

} // namespace
} // namespace halvet
