/*
 * Drives the state behind the sheet that adds or imports a storage location, from first opening to
 * submission, and checks what it shows, what it refuses and what it leaves behind. The fixture
 * builds a view model over a scripted coordinator, and each test opens the sheet through the
 * navigation, fills its form and key, then looks at the sheet, the workspace and the navigation.
 * Probes, kit readings and submissions end later than the call that starts them, so tests wait
 * with waitUntil before judging a result. Where the order of events matters, a gate or a held pipe
 * keeps the work unfinished until the test has made its move. Handlers on the coordinator must be
 * set before the action that calls them.
 */
#include "Views/Locations/AddRepositorySheetState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/EventLoopProbe.h"
#include "Support/FileDialogDriver.h"
#include "Support/HeldPipe.h"
#include "Support/RecoveryKitSample.h"
#include "Support/ScriptedCoordinator.h"

#include "Engine/ResticEngineError.h"
#include "Security/MasterKeyGenerator.h"
#include "Services/FilePicker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using P = StorageProviderPreset;
using Mode = AddRepositorySheetState::Mode;
using test::waitUntil;

// The map is fetched anew at each call, so a language switched between two calls shows in the
// second. An unknown key yields an empty string, not a failure.
QString text(const AddRepositorySheetState &state, const char *key)
{
    return state.texts().value(QString::fromUtf8(key)).toString();
}

// A complete local form: the connection test and the submission only wait for the key.
void fillLocal(AddRepositorySheetState &state, const QString &path = QStringLiteral("/srv/backups"))
{
    // The preset comes first because picking one resets the form; a path set before it would be
    // lost.
    state.pickPreset(QStringLiteral("local"));
    state.form()->setLocalPath(path);
}

// The sheet over a view model whose coordinator the test scripts.
class AddRepositorySheetRulesTest : public ::testing::Test
{
protected:
    // The coordinator must exist before the view model that is built on it. The language is pinned
    // to English because the expected texts are literals; tests of the Chinese texts switch it
    // themselves.
    void SetUp() override
    {
        coordinator = std::make_shared<test::ScriptedCoordinator>();
        viewModel = environment.makeViewModel(coordinator);
        viewModel->settings().setAppLanguage(AppLanguage::en);
    }

    // The navigation and the state get the same draft, so the active sheet and the object under
    // test agree. The caller owns the state; the navigation holds only the description of the
    // sheet, which is why a test can destroy one while the other stays.
    std::unique_ptr<AddRepositorySheetState> open(std::optional<PlanDraft> returnDraft = std::nullopt)
    {
        viewModel->navigation().showSheet(ActiveSheet::addLocation(returnDraft));
        return std::make_unique<AddRepositorySheetState>(
            test::partsOf<AddRepositorySheetState>(*viewModel), returnDraft);
    }

    // Submits a complete local form whose location is created at once, while the reload of the
    // workspace after it waits at the gate.
    void submitHeldAtReload(AddRepositorySheetState &sheet, test::Gate &reload)
    {
        // The gate is taken by reference and waited on after this returns, so the caller must keep
        // it alive and open it before its test ends. The workspace is read after the gate opens
        // and so already holds the created location.
        fillLocal(sheet);
        sheet.key()->setConfirmed(true);
        coordinator->onLoadWorkspaceState = [this, &reload] {
            reload.wait({});
            return coordinator->workspace();
        };
        sheet.submit();
    }

    // Members are destroyed in reverse order: the view model goes first, while the coordinator and
    // the environment it was made from still exist.
    test::ViewModelEnvironment environment;
    std::shared_ptr<test::ScriptedCoordinator> coordinator;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
};

TEST_F(AddRepositorySheetRulesTest, AFreshSheet)
{
    const auto sheet = open();
    EXPECT_EQ(sheet->mode(), Mode::initialize);
    // A sheet nobody has touched already has a provider and a generated key, yet cannot be
    // submitted: the form lacks its connection and the key is unconfirmed.
    EXPECT_EQ(sheet->form()->draft().preset, P::cloudflareR2);
    const QVariantList tiles = sheet->tiles();
    ASSERT_EQ(tiles.size(), 8);
    EXPECT_EQ(tiles.first().toMap().value(QStringLiteral("preset")).toString(), QStringLiteral("cloudflare_r2"));
    EXPECT_TRUE(tiles.first().toMap().value(QStringLiteral("selected")).toBool());
    EXPECT_TRUE(sheet->key()->useRandomKey());
    EXPECT_TRUE(sheet->key()->masterKey().startsWith(QStringLiteral("HALV-")));
    EXPECT_FALSE(sheet->key()->confirmed());
    EXPECT_FALSE(sheet->submitEnabled());
    EXPECT_EQ(text(*sheet, "subtitle"), QStringLiteral("Add or import unlimited storage locations."));
    EXPECT_EQ(text(*sheet, "cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(text(*sheet, "submit"), QStringLiteral("Save Storage Location"));
    // The token is built from the mode, the preset, an SSH part and whether the random key is in
    // use. A later test gets "initialize-local-ssh_key-false" after picking the local preset and a
    // custom key.
    EXPECT_EQ(sheet->focusToken(), QStringLiteral("initialize-cloudflare_r2-ssh_key-true"));

    // An empty draft is still a draft: its mere presence, not its content, switches the texts to
    // those for returning to a plan.
    const auto fromPlan = open(PlanDraft(std::nullopt, std::nullopt, QString()));
    EXPECT_EQ(text(*fromPlan, "subtitle"), QStringLiteral("Returns directly to your unsaved backup plan upon saving."));
    EXPECT_EQ(text(*fromPlan, "cancel"), QStringLiteral("← Back to Plan"));
    EXPECT_EQ(text(*fromPlan, "submit"), QStringLiteral("Save & Select Location"));
    // The sheet is already open here, so this checks that its texts and its form follow the
    // setting without being rebuilt.
    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    EXPECT_EQ(text(*fromPlan, "submit"), QStringLiteral("保存并选用此位置"));
    EXPECT_EQ(fromPlan->form()->language(), AppLanguage::zhHans);
}

TEST_F(AddRepositorySheetRulesTest, TilesResetTheFormAndTheCustomPresetShowsAsRustFS)
{
    const auto sheet = open();
    sheet->form()->editR2AccountID(QStringLiteral("account"));
    // This tile is the one already selected. Picking it again must still reset the form, so the
    // account ID typed above is gone.
    sheet->pickPreset(QStringLiteral("cloudflare_r2"));
    EXPECT_EQ(sheet->form()->draft().r2AccountID, QString());

    ProviderFormDraft custom = sheet->form()->draft();
    // The custom preset is put in through the draft, as it has no selected tile of its own. The
    // loop compares both ways: the rustfs tile must be selected and each other tile must not be.
    custom.applyDefaults(P::customS3, AppLanguage::en);
    sheet->form()->setDraft(custom);
    for (const QVariant &tile : sheet->tiles()) {
        const QVariantMap entry = tile.toMap();
        EXPECT_EQ(entry.value(QStringLiteral("selected")).toBool(),
                  entry.value(QStringLiteral("preset")).toString() == QStringLiteral("rustfs"));
    }
}

// The key's own rules are KeyDraft's; the sheet submits only the key in effect, confirmed.
TEST_F(AddRepositorySheetRulesTest, TheSheetSubmitsTheConfirmedKeyOfItsMode)
{
    const auto sheet = open();
    fillLocal(*sheet);
    KeyDraft &key = *sheet->key();
    key.setConfirmed(true);
    ASSERT_TRUE(sheet->canSubmit());
    // A confirmation belongs to the key it was given for. A regenerated key is a different one, so
    // the user has to confirm again before the sheet can be submitted.
    key.regenerate();
    EXPECT_FALSE(sheet->canSubmit());
    key.setConfirmed(true);
    // The key was confirmed just before, so the switch itself must be what drops the confirmation;
    // otherwise a passphrase typed later would count as already confirmed.
    sheet->setMode(Mode::importExisting);
    EXPECT_TRUE(key.importing());
    EXPECT_FALSE(key.confirmed());
    key.setImportPassphrase(QStringLiteral("existing"));
    key.setConfirmed(true);
    EXPECT_TRUE(sheet->canSubmit());
    EXPECT_EQ(sheet->modeRaw(), QStringLiteral("importExisting"));
    // Going back by the raw name must act like setMode: the key leaves import and the confirmation
    // given to the passphrase does not carry over to the generated key.
    sheet->setModeRaw(QStringLiteral("initialize"));
    EXPECT_FALSE(key.importing());
    EXPECT_FALSE(sheet->canSubmit());

    // A key of blanks never submits.
    key.setUseRandomKey(false);
    EXPECT_EQ(sheet->focusToken(), QStringLiteral("initialize-local-ssh_key-false"));
    // Length does not make up for content: the key is confirmed and the form is complete, so the
    // blanks alone must block the submission.
    key.setMasterKey(QStringLiteral("                      "));
    key.setConfirmed(true);
    EXPECT_FALSE(sheet->canSubmit());
}

// The footer says why the primary button is disabled: the first of what is missing, in the
// order of the sheet, and nothing once it is enabled or while it submits.
TEST_F(AddRepositorySheetRulesTest, TheDisabledPrimaryButtonSaysWhy)
{
    const auto sheet = open();
    KeyDraft &key = *sheet->key();
    const QString connection = QStringLiteral("Fill in the connection first");
    const QString confirmation = QStringLiteral("Confirm that the key is stored safely first");
    struct Case
    {
        const char *name;
        std::function<void()> change;
        QString reason;
    };
    // The cases build on each other and cannot be reordered: each change acts on the state the
    // earlier ones left. The third expects no reason because the key confirmed in the second stays
    // confirmed while the form is filled; the last empties the path while the key is unconfirmed
    // too, and the connection is named because it comes first.
    const QList<Case> cases{
        {"a fresh sheet: its form is empty", [] {}, connection},
        {"a key confirmed before the form is filled", [&] { key.setConfirmed(true); }, connection},
        {"the form filled after that", [&] { fillLocal(*sheet); }, QString()},
        {"a new key is not confirmed", [&] { key.regenerate(); }, confirmation},
        {"a custom key left blank", [&] { key.setUseRandomKey(false); key.setMasterKey(QStringLiteral("  ")); },
         QStringLiteral("Enter a master key first")},
        {"a blank passphrase of an existing repository", [&] { sheet->setMode(Mode::importExisting); },
         QStringLiteral("Enter the repository passphrase first")},
        {"the passphrase typed", [&] { key.setImportPassphrase(QStringLiteral("existing")); }, confirmation},
        {"the connection emptied again", [&] { sheet->form()->setLocalPath(QString()); }, connection},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(sheet->submitBlockedReason(), c.reason);
        // The reason and the button are two views of one rule: the button is enabled exactly when
        // there is no reason.
        EXPECT_EQ(sheet->submitEnabled(), c.reason.isEmpty());
    }

    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    // The last case left the connection empty, so the same reason must now come in the new
    // language with no further change to the form.
    EXPECT_EQ(sheet->submitBlockedReason(), QStringLiteral("请先填写存储位置的连接信息"));

    // While it submits the button is disabled with a spinner beside it, and no reason.
    test::Gate create;
    // Creation is held at the gate, which keeps the sheet submitting long enough to be looked at.
    // The handler refers to a local gate, so the test opens it and waits for the end of the
    // submission.
    coordinator->onCreateStorageLocation = [&](const QString &, const RepositoryBackend &, const RepositorySecrets &) {
        create.wait({});
    };
    const auto submitting = open();
    fillLocal(*submitting);
    submitting->key()->setConfirmed(true);
    submitting->submit();
    ASSERT_TRUE(submitting->isSubmitting());
    EXPECT_FALSE(submitting->submitEnabled());
    EXPECT_EQ(submitting->submitBlockedReason(), QString());
    create.open();
    EXPECT_TRUE(waitUntil([&] { return !submitting->isSubmitting(); }));
}

TEST_F(AddRepositorySheetRulesTest, TheModeClearsTheTestAndTheErrorButKeepsTheForm)
{
    const auto sheet = open();
    fillLocal(*sheet);
    sheet->startConnectionTest();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isTesting(); }));
    ASSERT_TRUE(sheet->testStatusMessage());
    sheet->setMode(Mode::importExisting);
    // The message is an optional: after the switch there must be none at all, since a verdict
    // depends on the mode it was asked in.
    EXPECT_FALSE(sheet->testStatusMessage());
    EXPECT_EQ(sheet->form()->localPath(), QStringLiteral("/srv/backups"));

    // Typing one character removes the result line.
    sheet->startConnectionTest();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isTesting(); }));
    ASSERT_TRUE(sheet->testStatusMessage());
    sheet->form()->setLocalPath(QStringLiteral("/srv/backups2"));
    EXPECT_FALSE(sheet->testStatusMessage());
}

// A kit whose reading ends after the switch to a new repository was read for the other mode: it
// fills nothing and confirms no key, least of all the generated one the user has not seen.
TEST_F(AddRepositorySheetRulesTest, AKitReadEndingInTheOtherModeIsDropped)
{
    const QString key = MasterKeyGenerator::generateRecoveryKey(13);
    const QByteArray kit = test::recoveryKitPDF(QStringLiteral("Kit Drive"),
                                                RepositoryBackend::local(QStringLiteral("/srv/kit-drive")), key);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A reader of this file gets nothing until release is called, so the mode switch below is
    // certain to fall within the reading and does not depend on timing.
    test::HeldPipe slowKit(folder.filePath(QStringLiteral("slow.pdf")));
    ASSERT_TRUE(slowKit.isMade());

    const auto sheet = open();
    sheet->setMode(Mode::importExisting);
    sheet->beginRecoveryKitAutofill();
    sheet->autofillFromRecoveryKitPDF(QUrl::fromLocalFile(folder.filePath(QStringLiteral("slow.pdf"))));
    ASSERT_TRUE(sheet->key()->isReadingRecoveryKit());
    sheet->setMode(Mode::initialize);
    slowKit.release(kit);
    // The reading must end even though its result is dropped. Only after that do the checks below
    // mean something, as before it the sheet would be unchanged anyway.
    ASSERT_TRUE(waitUntil([&] { return !sheet->key()->isReadingRecoveryKit(); }));
    // The kit describes a local repository, so a preset still at its default shows that the kit
    // did not reach the form.
    EXPECT_EQ(sheet->form()->draft().preset, P::cloudflareR2);
    EXPECT_EQ(sheet->form()->draft().displayName, QString());
    EXPECT_EQ(sheet->key()->importPassphrase(), QString());
    EXPECT_FALSE(sheet->key()->confirmed());
    EXPECT_FALSE(sheet->key()->recoveryKitNotice());
    EXPECT_FALSE(sheet->sheetError());

    // The same kit read in the mode it is for fills the sheet.
    QFile file(folder.filePath(QStringLiteral("kit.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kit);
    file.close();
    sheet->setMode(Mode::importExisting);
    sheet->autofillFromRecoveryKitPDF(QUrl::fromLocalFile(file.fileName()));
    ASSERT_TRUE(waitUntil([&] { return !sheet->key()->isReadingRecoveryKit(); }));
    EXPECT_EQ(sheet->form()->draft().localPath, QStringLiteral("/srv/kit-drive"));
    EXPECT_EQ(sheet->key()->importPassphrase(), key);
    EXPECT_TRUE(sheet->key()->confirmed());
}

// "Fill from recovery kit" opens the application's picker of one PDF file; the kit picked there
// fills the sheet.
TEST_F(AddRepositorySheetRulesTest, AKitPickedInThePickerFillsTheSheet)
{
    const QString key = MasterKeyGenerator::generateRecoveryKey(13);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("kit.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::recoveryKitPDF(QStringLiteral("Kit Drive"), RepositoryBackend::local(QStringLiteral("/srv/kit-drive")), key));
    file.close();

    const auto sheet = open();
    sheet->setMode(Mode::importExisting);
    sheet->chooseRecoveryKit();
    ASSERT_NE(sheet->key()->recoveryKitPicker(), nullptr);
    QFileDialog *dialog = sheet->key()->recoveryKitPicker()->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose Recovery Kit PDF"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PDF (*.pdf)")});
    test::FileDialogDriver driver(*dialog);
    ASSERT_TRUE(driver.showFolder(folder.path(), {QStringLiteral("kit.pdf")}));
    ASSERT_TRUE(driver.select({QStringLiteral("kit.pdf")}));
    // QFileDialog makes accept protected while QDialog declares it public. The call through the
    // base class is virtual, so the file dialog's own handling still runs.
    static_cast<QDialog *>(dialog)->accept();
    // The filled form is awaited first, since the reading may not have begun right after the
    // dialog is accepted and waiting for its end alone could succeed at once.
    ASSERT_TRUE(waitUntil([&] { return sheet->form()->draft().localPath == QStringLiteral("/srv/kit-drive"); }));
    ASSERT_TRUE(waitUntil([&] { return !sheet->key()->isReadingRecoveryKit(); }));
    EXPECT_EQ(sheet->key()->importPassphrase(), key);
    EXPECT_TRUE(sheet->key()->confirmed());
}

TEST_F(AddRepositorySheetRulesTest, VerdictsByModeAndProbeResult)
{
    const auto sheet = open();
    fillLocal(*sheet);
    // The handler reads this variable by reference, so each case below only replaces the value.
    // Each test is waited for before the next case writes it again.
    ConnectionProbeResult answer = ConnectionProbeResult::existingRepositoryUnlocked(3);
    coordinator->onProbeConnection = [&](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
        return answer;
    };
    // The same probe result is judged by mode: an empty location is a success for a new repository
    // and a failure for an import. A locked repository also depends on the passphrase: "wrong" was
    // tried and failed, while blanks count as none entered, so finding the repository is already a
    // success.
    const struct
    {
        ConnectionProbeResult result;
        Mode mode;
        const char *passphrase;
        bool success;
        const char *message;
    } cases[] = {
        {ConnectionProbeResult::existingRepositoryUnlocked(3), Mode::initialize, "", false,
         "Existing repo found (3 snapshots); switch to Import or change prefix"},
        {ConnectionProbeResult::existingRepositoryUnlocked(3), Mode::importExisting, "pw", true, "✓ Verified (3 snapshots)"},
        {ConnectionProbeResult::emptyLocationReadyToInitialize(), Mode::initialize, "", true,
         "✓ Reachable & ready to initialize"},
        {ConnectionProbeResult::emptyLocationReadyToInitialize(), Mode::importExisting, "pw", false,
         "Reachable, but no existing repo at this path (switch to New Repo)"},
        {ConnectionProbeResult::existingRepositoryRequiresKey(), Mode::initialize, "", false,
         "Existing encrypted repo at path; switch to Import or change prefix"},
        {ConnectionProbeResult::existingRepositoryRequiresKey(), Mode::importExisting, "wrong", false,
         "Storage reachable, but repository passphrase is incorrect"},
        {ConnectionProbeResult::existingRepositoryRequiresKey(), Mode::importExisting, "  ", true,
         "✓ Repo detected; enter passphrase below"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        answer = c.result;
        sheet->setMode(c.mode);
        sheet->key()->setImportPassphrase(QString::fromUtf8(c.passphrase));
        sheet->startConnectionTest();
        // Label and button must change within the call itself: no events are processed between the
        // start and these checks.
        EXPECT_EQ(text(*sheet, "test"), QStringLiteral("Testing…"));
        EXPECT_FALSE(sheet->testEnabled());
        ASSERT_TRUE(waitUntil([&] { return !sheet->isTesting(); }));
        EXPECT_EQ(sheet->testSuccess(), c.success);
        EXPECT_EQ(sheet->testStatusMessageText(), QString::fromUtf8(c.message));
    }
}

TEST_F(AddRepositorySheetRulesTest, OnlyTheNewestTestWritesAndItsErrorIsRedacted)
{
    const auto sheet = open();
    fillLocal(*sheet);
    sheet->setMode(Mode::importExisting);
    const QString passphrase = QStringLiteral("correct horse battery staple");
    sheet->key()->setImportPassphrase(passphrase);

    test::Gate firstAnswer;
    // Both are atomic because the probe handler runs on worker threads while the test reads them.
    std::atomic<int> probes = 0;
    std::atomic<bool> firstStopped = false;
    coordinator->onProbeConnection = [&](const RepositoryBackend &, const RepositorySecrets &secrets,
                                         std::stop_token stopToken) -> ConnectionProbeResult {
        // The first call is held back and the second fails at once. Had the first answer been
        // accepted, 7 snapshots in import mode would replace the error with a success.
        if (++probes == 1) {
            // The first test answers late, ignoring the stop, as a probe past its last check does.
            firstStopped = !firstAnswer.wait({}) || stopToken.stop_requested();
            return ConnectionProbeResult::existingRepositoryUnlocked(7);
        }
        // The error quotes the password on purpose: the checks below want the message kept and the
        // passphrase taken out of it.
        throw ResticEngineError::commandFailed(1, QStringLiteral("Fatal: unable to open repo with password ")
                                                      + secrets.repositoryPassword);
    };
    // A failed ASSERT returns from the test early. The guard then still opens the gate, so the
    // first probe is not left waiting; it is declared after the gate and so runs before the gate
    // is destroyed.
    const auto openGate = qScopeGuard([&] { firstAnswer.open(); });
    sheet->startConnectionTest();
    // The first probe must have reached the gate before the cancel, or the second one could be
    // counted as number one.
    ASSERT_TRUE(waitUntil([&] { return firstAnswer.hasWaiter(); }));
    // The user cancels the first test and starts another.
    sheet->cancelConnectionTest();
    sheet->startConnectionTest();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isTesting(); }));
    const QString verdict = sheet->testStatusMessageText();
    EXPECT_FALSE(verdict.contains(passphrase)) << verdict.toStdString();
    EXPECT_TRUE(verdict.contains(QStringLiteral("Fatal: unable to open repo"))) << verdict.toStdString();

    firstAnswer.open();
    ASSERT_TRUE(waitUntil([&] { return firstStopped.load() || probes == 2; }));
    // The first probe's late answer has come back, and was dropped.
    ASSERT_TRUE(test::drainWorkers(*viewModel));
    EXPECT_EQ(sheet->testStatusMessageText(), verdict);
    EXPECT_TRUE(firstStopped);
}

TEST_F(AddRepositorySheetRulesTest, CancelStopsTheProbeAndSaysSo)
{
    const auto sheet = open();
    fillLocal(*sheet);
    std::atomic<bool> stopped = false;
    coordinator->onProbeConnection = test::ScriptedCoordinator::probeUntilStopped(stopped);
    sheet->startConnectionTest();
    ASSERT_TRUE(sheet->isTesting());
    sheet->cancelConnectionTest();
    // Cancelling takes effect at once for the sheet; the probe itself notices the stop later,
    // which is why its flag is waited for.
    EXPECT_FALSE(sheet->isTesting());
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Connection test cancelled"));
    EXPECT_TRUE(waitUntil([&] { return stopped.load(); }));

    // Closing the sheet stops a running test too.
    sheet->startConnectionTest();
    // The flag is still true from the first probe. Without the reset the wait after closing would
    // succeed without the second probe having stopped.
    stopped = false;
    sheet->cancelAndReturn();
    EXPECT_TRUE(waitUntil([&] { return stopped.load(); }));
    EXPECT_FALSE(viewModel->navigation().activeSheet());
}

TEST_F(AddRepositorySheetRulesTest, ClosingTheSheetStopsTheHostKeyProbe)
{
    const auto sheet = open();
    std::atomic<bool> stopped = false;
    // The scanner ends only when it is asked to stop, so the flag proves that the request arrived.
    // It then returns a host key all the same, giving the form an answer it has to drop.
    sheet->form()->setHostKeyScanner([&](const QString &, int, std::stop_token stopToken) {
        while (!stopToken.stop_requested())
            QThread::msleep(2);
        stopped = true;
        return QStringLiteral("nas ssh-ed25519 AAAA");
    });
    // The preset comes before the host, because picking it resets the form.
    sheet->pickPreset(QStringLiteral("sftp"));
    sheet->form()->setSftpHost(QStringLiteral("nas"));
    sheet->form()->probeHost();
    ASSERT_TRUE(sheet->form()->isScanningSSH());
    // The window shows another sheet: the probe stops and writes nothing into the form.
    viewModel->navigation().showSheet(ActiveSheet::diagnosticLogs());
    EXPECT_TRUE(waitUntil([&] { return stopped.load(); }));
    EXPECT_FALSE(sheet->form()->isScanningSSH());
    // The stopped probe's answer has come back, and was dropped.
    ASSERT_TRUE(test::drainWorkers(*sheet->form()));
    EXPECT_FALSE(sheet->form()->draft().scannedFingerprint);
}

TEST_F(AddRepositorySheetRulesTest, CancelReturnsToThePlanEditorWithTheDraftUnchanged)
{
    // The draft carries a name and a source so that the comparison at the end would notice lost
    // content and not just a missing draft.
    PlanDraft draft(std::nullopt, std::nullopt, QStringLiteral("Laptop"));
    draft.sources = {QStringLiteral("~/src")};
    const auto sheet = open(draft);
    // An error from before is put up first, so its absence afterwards shows that leaving the sheet
    // clears it.
    viewModel->activity().showError(QStringLiteral("old error"), QStringLiteral("old error"));
    sheet->cancelAndReturn();
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    ASSERT_TRUE(viewModel->navigation().activeSheet());
    EXPECT_EQ(viewModel->navigation().activeSheet()->kind(), ActiveSheet::Kind::planEditor);
    EXPECT_EQ(viewModel->navigation().activeSheet()->draft(), draft);
    EXPECT_TRUE(sheet->isClosed());
}

TEST_F(AddRepositorySheetRulesTest, AFailedMountTriggerIsAWarningAndTheSubmissionCompletes)
{
    const auto sheet = open();
    fillLocal(*sheet, QStringLiteral("/media/alice/SSD/Backups"));
    sheet->form()->setAutoBackupOnMount(true);
    sheet->key()->setConfirmed(true);
    // Turning on backup at mount is a separate update after the creation, so this failure arrives
    // when the location already exists. Treating it as a failed submission would invite the user
    // to submit again and create the location twice.
    coordinator->onUpdateRepository = [](const QUuid &, const QString &, const RepositoryBackend &,
                                          const std::optional<RepositorySecrets> &, bool, bool) -> PersistedWorkspaceState {
        throw std::runtime_error("The workspace file could not be written.");
    };
    sheet->submit();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSubmitting(); }));
    EXPECT_FALSE(sheet->sheetError());
    ASSERT_EQ(viewModel->workspace().workspaceState().repositories.size(), 1);
    const QUuid created = viewModel->workspace().workspaceState().repositories.first().id;
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::location(created));
    EXPECT_FALSE(viewModel->navigation().activeSheet());
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    bool warned = false;
    // The log is the one place where the failure shows: the sheet closes without an error, and the
    // view model reports none.
    for (const ActivityLogEntry &entry : viewModel->activity().activityLog())
        warned = warned || (entry.level() == ActivityLogEntry::Level::warning
                            && entry.message().contains(QStringLiteral("auto-backup on mount could not be turned on")));
    EXPECT_TRUE(warned);
    // The failed update must not cause a second attempt at the creation.
    EXPECT_EQ(coordinator->callCount(QStringLiteral("createStorageLocation")), 1);
}

TEST_F(AddRepositorySheetRulesTest, ASheetClosedDuringTheSubmissionMovesTheWindowNowhere)
{
    const auto sheet = open();
    test::Gate loaded;
    submitHeldAtReload(*sheet, loaded);
    // Once the reload waits at the gate the creation is done, so what follows happens between the
    // creation and the end of the submission.
    ASSERT_TRUE(waitUntil([&] { return loaded.hasWaiter(); }));
    // The user opens something else meanwhile.
    viewModel->navigation().showSheet(ActiveSheet::diagnosticLogs());
    viewModel->navigation().selectSidebar(SidebarSelection::plan(QUuid::createUuid()));
    // The selection is read back and compared with itself later, so the test depends only on the
    // submission not changing it.
    const auto selection = viewModel->navigation().sidebarSelection();
    loaded.open();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSubmitting(); }));
    EXPECT_EQ(viewModel->navigation().activeSheet(), ActiveSheet::diagnosticLogs());
    // Closing the sheet does not undo the submission: the location is still added, only the window
    // stays where the user went.
    EXPECT_EQ(viewModel->workspace().workspaceState().repositories.size(), 1);
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), selection);
}

TEST_F(AddRepositorySheetRulesTest, ASheetGoneDuringTheSubmissionIsNotTouched)
{
    auto sheet = open();
    test::Gate loaded;
    submitHeldAtReload(*sheet, loaded);
    ASSERT_TRUE(waitUntil([&] { return loaded.hasWaiter(); }));
    // The state is destroyed while its submission is still running. The rest must go on without
    // touching it, and the location must still reach the workspace.
    sheet.reset();
    loaded.open();
    EXPECT_TRUE(waitUntil([&] { return viewModel->workspace().workspaceState().repositories.size() == 1; }));
    ASSERT_TRUE(test::drainWorkers(*viewModel));
    // The navigation still names the sheet, since nothing closed it and the state that would have
    // done so after the submission is gone.
    EXPECT_EQ(viewModel->navigation().activeSheet(), ActiveSheet::addLocation(std::nullopt));
}

// A plan backs up "Documents", a link to another folder. A repository folder typed through the
// folder it leads to, through a link to that link, or through a second name of its parent (a
// drive mounted twice) lies inside it all the same, and the plan's run leaves it out: the sheet
// warns of it once the disk has told where the links lead, for the plan it returns to and for a
// stored plan alike.
TEST_F(AddRepositorySheetRulesTest, AFolderReachedThroughLinksInsideAPlansSourceIsWarnedOf)
{
    QTemporaryDir scratch;
    // The temporary folder may itself lie behind a link. Starting from its real path leaves the
    // links made below as the only ones in play.
    const QString root = QFileInfo(scratch.path()).canonicalFilePath();
    // Documents leads to drive/Docs, Hop leads there through Documents, and media is a second name
    // of drive. Only drive and drive/Docs are real folders; the Halvet folders typed later do not
    // exist, so the sheet has to place paths whose last part is missing.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/drive/Docs")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/drive/Docs"), root + QStringLiteral("/Documents")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Documents"), root + QStringLiteral("/Hop")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/drive"), root + QStringLiteral("/media")));
    const QString source = root + QStringLiteral("/Documents");
    coordinator->setWorkspace(test::workspaceOf({test::localLocation(QStringLiteral("NAS"))},
                                                {test::backupPlan(QStringLiteral("Home"), {}, {source})}));
    test::reloadWorkspace(*viewModel);
    PlanDraft returning(std::nullopt, std::nullopt, QString());
    returning.sources = {source};

    // Both texts name the source as the plan writes it, through the link, and not the folder it
    // leads to.
    const QString ofStored = QStringLiteral("This folder lies inside '%1', which the plan 'Home' backs up: that plan's "
                                            "backups leave the repository's folder out.")
                                 .arg(source);
    const QString ofReturning = QStringLiteral("This folder lies inside '%1', which this plan backs up: its backups leave "
                                               "the repository's folder out.")
                                    .arg(source);
    // media/Docs is drive/Docs, the source's own target, so the source folder itself counts as
    // inside. media/Halvet is drive/Halvet, beside Docs and not in it, so it gives no warning.
    const struct
    {
        QString typed;
        bool inside;
    } cases[] = {
        {root + QStringLiteral("/drive/Docs/Halvet"), true},
        {root + QStringLiteral("/Hop/Halvet"), true},
        {root + QStringLiteral("/media/Docs"), true},
        {root + QStringLiteral("/media/Halvet"), false},
    };
    // With the draft given, both the stored plan and the returning one back up the same source.
    // The expected text then is that of the returning plan, so it takes precedence.
    for (const std::optional<PlanDraft> &draft : {std::optional<PlanDraft>(), std::optional<PlanDraft>(returning)}) {
        const auto sheet = open(draft);
        const QString warning = draft ? ofReturning : ofStored;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            fillLocal(*sheet, c.typed);
            const QString expected = c.inside ? warning : QString();
            EXPECT_TRUE(waitUntil([&] { return sheet->form()->localPathWarning() == expected; }))
                << sheet->form()->localPathWarning().toStdString();
        }
    }
}

} // namespace
} // namespace halvet
