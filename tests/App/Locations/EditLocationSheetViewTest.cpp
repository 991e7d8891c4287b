/*
 * Loads the edit sheet's QML in a window over a live state object and works it as a user would,
 * with clicks and key presses. The fixture opens a location as the active sheet and builds the
 * state; the window gets that state as its sheetState property, and items are found by name.
 * Results are read from three places: the items in the window, the navigation's active sheet, and
 * the coordinator's workspace and count of updateRepository calls. Bindings, probes and saves take
 * effect later, so most checks on them wait. A test deletes its window itself, before the state
 * shown in it goes.
 */
#include "Views/Locations/EditLocationSheetState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/EventLoopProbe.h"
#include "Support/ScriptedCoordinator.h"
#include "Support/Views/ItemLookup.h"
#include "Support/ViewModels/ScriptedFilePanels.h"
#include "Support/Views/ViewHarness.h"

#include "Security/InMemoryCredentialStore.h"

#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// The property is required, so it must be passed when the window is loaded. The name win is needed
// in the binding: a bare sheetState would mean the sheet's own property and bind it to itself.
const QByteArray editSheetWindowQml = R"(
AppWindow {
    id: win
    width: 580; height: 530
    required property EditLocationSheetState sheetState
    EditLocationSheet { anchors.fill: parent; sheetState: win.sheetState }
}
)";

QQuickItem *editSheetItem(QQuickWindow *window, const char *name)
{
    return test::findItem(window, QString::fromUtf8(name));
}

// Returns nothing so that ASSERT can be used. A failed ASSERT leaves only this helper; the test
// goes on and the failure names the item.
void click(QQuickWindow *window, const char *name)
{
    ASSERT_TRUE(test::ViewHarness::click(window, QString::fromUtf8(name))) << name;
}

class EditLocationSheetViewTest : public ::testing::Test
{
protected:
    // Sets no language: a test that compares texts sets it itself.
    void SetUp() override
    {
        coordinator = std::make_shared<test::ScriptedCoordinator>();
        coordinator->setCredentialStore(keyring);
        viewModel = environment.makeViewModel(coordinator);
    }

    // Stores no secrets. What the keyring should hold must be saved before the call, because the
    // read starts when the state is built.
    std::unique_ptr<EditLocationSheetState> open(const RepositoryProfile &location)
    {
        coordinator->setWorkspace(test::workspaceOf({location}, {}));
        test::reloadWorkspace(*viewModel);
        // Makes the sheet the active one, so that a later check can tell by the navigation whether
        // it was closed.
        viewModel->navigation().showSheet(ActiveSheet::editLocation(location.id));
        auto sheet
            = std::make_unique<EditLocationSheetState>(test::partsOf<EditLocationSheetState>(*viewModel), location);
        EXPECT_TRUE(test::waitUntil([&] { return sheet->hasReadStoredSecrets(); }));
        return sheet;
    }

    // The sheet in a window tall enough that everything shows without scrolling.
    static QQuickWindow *showTall(test::ViewHarness &harness, EditLocationSheetState &state)
    {
        // The state is passed as a plain QObject pointer, the form in which a QVariant hands an
        // object to QML.
        QQuickWindow *window = harness.loadWindowFromText(
            editSheetWindowQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(&state))}});
        // Null stands for a failed load as well as a failed show, so callers assert on the result
        // before they use it.
        if (!window)
            return nullptr;
        // The QML asks for a height of 530. The clicks need their items within the visible part of
        // the window.
        window->resize(580, 1000);
        return harness.show(window) ? window : nullptr;
    }

    // The view model is destroyed before the coordinator pointer and the environment, as members
    // go in reverse order.
    test::ViewModelEnvironment environment;
    std::shared_ptr<test::ScriptedCoordinator> coordinator;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
    std::shared_ptr<InMemoryCredentialStore> keyring = std::make_shared<InMemoryCredentialStore>();
};

TEST_F(EditLocationSheetViewTest, LoadsInEveryLanguageAndAppearanceForEveryKindOfLocation)
{
    const RepositoryProfile offsite = test::s3Location(QStringLiteral("Offsite"));
    for (const auto &variant : test::ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        // The language is set twice per variant: here for the texts that the state makes, and in
        // the harness for the window.
        viewModel->settings().setAppLanguage(variant.language);
        // Every kind in one variant, the one with the most to show in all of them.
        QList<RepositoryProfile> locations = {offsite};
        // English in light appearance gets three locations, the other variants get the S3 one
        // alone.
        if (variant.language == AppLanguage::en && variant.appearance == AppAppearance::light)
            locations += {test::localLocation(QStringLiteral("Drive")), test::sftpLocation(QStringLiteral("NAS"), SFTPAuthMethod::sshKey)};
        for (const RepositoryProfile &location : std::as_const(locations)) {
            SCOPED_TRACE(location.name.toStdString());
            // Declared before the harness, so the state outlives both the harness and the window
            // that shows it.
            const auto state = open(location);
            test::ViewHarness harness(variant.language, variant.appearance);
            QQuickWindow *window = harness.loadWindowFromText(
                editSheetWindowQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(state.get()))}});
            ASSERT_TRUE(harness.show(window));
            // An S3 location without a stored secret shows the hint; the others do not.
            EXPECT_EQ(editSheetItem(window, "storedSecretHint")->isVisible(), location.name == QStringLiteral("Offsite"));
            if (location.name == QStringLiteral("NAS")) {
                // The profile logs in with a key, so the hint is hidden at first. Password login
                // without a stored password brings it up, and the binding has to follow the form
                // while the window is open.
                state->form()->setSftpUsesPassword(true);
                EXPECT_TRUE(QTest::qWaitFor([&] { return editSheetItem(window, "storedSecretHint")->isVisible(); }, 5000));
                state->form()->setSftpUsesPassword(false);
            }
            // Takes a picture of the window, which makes the scene render; a null image would mean
            // that nothing could be drawn.
            EXPECT_FALSE(window->grabWindow().isNull());
            delete window;
        }
    }
}

TEST_F(EditLocationSheetViewTest, ControlsDriveTheState)
{
    viewModel->settings().setAppLanguage(AppLanguage::en);
    RepositoryProfile location = test::localLocation(QStringLiteral("Drive"), QStringLiteral("/srv/drive"));
    location.keyFingerprint = QStringLiteral("0123456789abcdef");
    // The master key must be in the keyring before open(), or the key line below would not say
    // that it is stored.
    keyring->saveSecrets(RepositorySecrets{QStringLiteral("drive key"), {}, {}, {}, {}}, location.credentialID, location.name);
    const auto state = open(location);
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = showTall(harness, *state);
    ASSERT_TRUE(window);
    // Clicks go to positions in the window, so the layout must have come to rest first.
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));

    EXPECT_EQ(editSheetItem(window, "keyLine")->property("text").toString(),
              QStringLiteral("AES-256 · 0123456789abcdef · Stored in keyring"));
    click(window, "testButton");
    // No probe callback is set in this test, so the verdict comes from the scripted coordinator's
    // own answer: storage without a repository.
    ASSERT_TRUE(test::waitUntil([&] { return !state->isTesting(); }));
    EXPECT_EQ(editSheetItem(window, "testVerdict")->property("text").toString(),
              QStringLiteral("Storage reachable, but no repo found at path"));

    click(window, "exportKitButton");
    // The click ends at the scripted file panel, which records the request instead of opening a
    // dialog.
    EXPECT_EQ(environment.filePanels->saveRequests().size(), 1);

    // A blank path keeps Save disabled.
    state->form()->setLocalPath(QString());
    // The button follows the form through a binding, so both changes of the path are waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editSheetItem(window, "saveButton")->isEnabled(); }, 5000));
    state->form()->setLocalPath(QStringLiteral("/srv/moved"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editSheetItem(window, "saveButton")->isEnabled(); }, 5000));
    // The new address is tested first; its test finds no repository, and the save asks.
    click(window, "saveButton");
    QQuickItem *saveAnyway = test::ViewHarness::waitForItem(window, QStringLiteral("alertConfirm"));
    ASSERT_TRUE(saveAnyway);
    ASSERT_TRUE(test::clickCentre(window, saveAnyway));
    ASSERT_TRUE(test::waitUntil([&] { return !viewModel->navigation().activeSheet(); }));
    // Without a callback for the update, the scripted coordinator applies it itself, so the new
    // path shows in its workspace.
    EXPECT_EQ(coordinator->workspace().repositories.constFirst().backend, RepositoryBackend::local(QStringLiteral("/srv/moved")));
    delete window;

    viewModel->navigation().showSheet(ActiveSheet::editLocation(location.id));
    // Puts the original location back into the workspace and builds a second state, this time to
    // try the close button.
    const auto again = open(location);
    window = harness.loadWindowFromText(
        editSheetWindowQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(again.get()))}});
    ASSERT_TRUE(harness.show(window));
    click(window, "sheetCloseButton");
    // No wait is needed: the click closes the sheet directly, without a worker in between.
    EXPECT_FALSE(viewModel->navigation().activeSheet());
    delete window;
}

// Values whose test found no repository are saved only when the user says so in the alert:
// Escape and Return (the default button before the action) keep the sheet, unsaved.
TEST_F(EditLocationSheetViewTest, AnAddressWithoutARepositoryIsSavedOnlyWhenConfirmed)
{
    viewModel->settings().setAppLanguage(AppLanguage::en);
    const RepositoryProfile location = test::localLocation(QStringLiteral("Drive"), QStringLiteral("/srv/drive"));
    keyring->saveSecrets(RepositorySecrets{QStringLiteral("drive key"), {}, {}, {}, {}}, location.credentialID, location.name);
    const auto state = open(location);
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = showTall(harness, *state);
    ASSERT_TRUE(window);
    // Changed before the test is run, so the tested address and the one to be saved are the same.
    // The save can then ask at once instead of testing first.
    state->form()->setLocalPath(QStringLiteral("/srv/empty"));
    click(window, "testButton");
    ASSERT_TRUE(test::waitUntil([&] { return !state->isTesting(); }));
    ASSERT_EQ(state->testStatusMessageText(), QStringLiteral("Storage reachable, but no repo found at path"));

    // Looks the button up afresh at every call, because the alert's items come and go; a null
    // result means that it is not shown.
    const auto alertButton = [&](const char *name) { return test::findItem(window, QString::fromUtf8(name)); };
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        click(window, "saveButton");
        // The button alone is not enough: until the focus is in the popup, the key press would go
        // to the sheet behind it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return alertButton("alertConfirm") && test::ViewHarness::focusIsInPopup(window); }, 5000));
        EXPECT_EQ(state->texts().value(QStringLiteral("saveConfirmTitle")).toString(),
                  QStringLiteral("No Repository at This Address"));
        EXPECT_EQ(alertButton("alertConfirm")->property("text").toString(), QStringLiteral("Save Anyway"));
        QTest::keyClick(window, key);
        // Both must be over before the next round, the state's question and the alert's item, or
        // the next click on Save could meet the old alert.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state->isConfirmingSave() && !alertButton("alertConfirm"); }, 5000));
        // A save wrongly started by the key would still be on its way; after the workers have
        // drained, a count of 0 is certain.
        ASSERT_TRUE(test::drainWorkers(*viewModel));
        EXPECT_EQ(coordinator->callCount(QStringLiteral("updateRepository")), 0);
        EXPECT_TRUE(viewModel->navigation().activeSheet());
    }

    click(window, "saveButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alertButton("alertConfirm") != nullptr; }, 5000));
    ASSERT_TRUE(test::clickCentre(window, alertButton("alertConfirm")));
    ASSERT_TRUE(test::waitUntil([&] { return !viewModel->navigation().activeSheet(); }));
    // Exactly one call for three clicks on Save: the two dismissed alerts added none.
    EXPECT_EQ(coordinator->callCount(QStringLiteral("updateRepository")), 1);
    EXPECT_EQ(coordinator->workspace().repositories.constFirst().backend, RepositoryBackend::local(QStringLiteral("/srv/empty")));
    delete window;

    // A test that found the repository saves without a word.
    coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
        return ConnectionProbeResult::existingRepositoryUnlocked(3);
    };
    // Opened from the workspace as the save left it, so the location now has the path /srv/empty.
    const auto again = open(coordinator->workspace().repositories.constFirst());
    again->startConnectionTest();
    ASSERT_TRUE(test::waitUntil([&] { return !again->isTesting(); }));
    ASSERT_TRUE(again->testSuccess());
    again->save();
    // Checked right after save(), without a wait: the question would have been raised by then.
    EXPECT_FALSE(again->isConfirmingSave());
    ASSERT_TRUE(test::waitUntil([&] { return !viewModel->navigation().activeSheet(); }));
    // The confirmed save above and this one.
    EXPECT_EQ(coordinator->callCount(QStringLiteral("updateRepository")), 2);

    viewModel->settings().setAppLanguage(AppLanguage::zhHans);
    // The state still answers after its sheet has closed, and its texts follow the language set
    // just before.
    const QVariantMap texts = again->texts();
    EXPECT_EQ(texts.value(QStringLiteral("saveConfirmTitle")).toString(), QStringLiteral("该地址未发现仓库"));
    EXPECT_EQ(texts.value(QStringLiteral("saveConfirm")).toString(), QStringLiteral("仍然保存"));
}

// The key card and the hint say, each for its own secret, whether the keyring holds it.
TEST_F(EditLocationSheetViewTest, TheSheetSaysPerSecretWhatTheKeyringHolds)
{
    const QString storedKey = QStringLiteral("AES-256 · 0123456789abcdef · Stored in keyring");
    const QString missingKey = QStringLiteral("AES-256 · 0123456789abcdef · Missing from keyring");
    const QString secretOnlyMissing = QStringLiteral(
        "Repository metadata and 260-bit Master Key are stored; enter your S3 Secret Access Key and click Save Changes to "
        "reconnect.");
    const QString bothMissing = QStringLiteral(
        "Repository metadata is stored; the keyring lacks the Master Key and the S3 Secret Access Key: enter both below "
        "and click Save Changes.");
    // An empty hint means that none is shown. With "secret only" the key line reports the missing
    // master key while the hint stays away: the hint appears only if the S3 secret is missing, and
    // then its wording depends on whether the master key is missing too. An empty master key in an
    // existing item counts as missing, as "access key only" shows.
    const struct
    {
        const char *name;
        std::optional<RepositorySecrets> stored;
        QString keyLine;
        QString hint;
    } cases[] = {
        {"no keyring item", std::nullopt, missingKey, bothMissing},
        {"access key only", RepositorySecrets{QString(), QStringLiteral("AKIAHINT"), {}, {}, {}}, missingKey, bothMissing},
        {"master key only", RepositorySecrets{QStringLiteral("k"), QStringLiteral("AKIAHINT"), {}, {}, {}}, storedKey,
         secretOnlyMissing},
        {"secret only", RepositorySecrets{QString(), QStringLiteral("AKIAHINT"), QStringLiteral("s"), {}, {}}, missingKey,
         QString()},
        {"everything", RepositorySecrets{QStringLiteral("k"), QStringLiteral("AKIAHINT"), QStringLiteral("s"), {}, {}},
         storedKey, QString()},
    };
    viewModel->settings().setAppLanguage(AppLanguage::en);
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        RepositoryProfile location = test::s3Location(QStringLiteral("Offsite"));
        location.keyFingerprint = QStringLiteral("0123456789abcdef");
        // Equal to the access key ID in the stored items, so the cases differ only in the master
        // key and the secret.
        location.s3AccessKeyIDHint = QStringLiteral("AKIAHINT");
        if (entry.stored)
            keyring->saveSecrets(*entry.stored, location.credentialID, location.name);
        // The state is new in each round, and its window is deleted at the end of the round,
        // before the state goes.
        const auto state = open(location);
        QQuickWindow *window = showTall(harness, *state);
        ASSERT_TRUE(window);
        // On failure the text actually shown is printed, since the wait itself reports only that
        // its time ran out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return editSheetItem(window, "keyLine")->property("text").toString() == entry.keyLine; }, 5000))
            << editSheetItem(window, "keyLine")->property("text").toString().toStdString();
        QQuickItem *hint = editSheetItem(window, "storedSecretHint");
        // Checks the item and the state separately: the item must be hidden exactly when the
        // state's text is empty.
        EXPECT_EQ(hint->isVisible(), !entry.hint.isEmpty());
        EXPECT_EQ(state->storedSecretHint(), entry.hint);
        delete window;
    }
}

TEST_F(EditLocationSheetViewTest, ReturnSavesUnlessTheFieldTakesIt)
{
    viewModel->settings().setAppLanguage(AppLanguage::en);
    RepositoryProfile location = test::s3Location(QStringLiteral("Offsite"));
    location.s3AccessKeyIDHint = QStringLiteral("AKIAHINT");
    // With all secrets stored, the sheet can be saved as it opens. That matters for the first
    // half: Return in the bucket field must leave the sheet open although a save would be
    // possible.
    keyring->saveSecrets(RepositorySecrets{QStringLiteral("k"), QStringLiteral("AKIAHINT"), QStringLiteral("s"), {}, {}},
                         location.credentialID, location.name);
    const auto state = open(location);
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = showTall(harness, *state);
    ASSERT_TRUE(window);
    ASSERT_TRUE(state->saveEnabled());

    // Return in the bucket field completes the bucket; the sheet stays.
    click(window, "bucketField");
    // Without the focus in the field, Return would go elsewhere and the check would say nothing
    // about the field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editSheetItem(window, "bucketField")->hasActiveFocus(); }, 5000));
    QTest::keyClick(window, Qt::Key_Return);
    // A save would run on the view model's worker: none ran.
    ASSERT_TRUE(test::drainWorkers(*viewModel));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("updateRepository")), 0);
    EXPECT_TRUE(viewModel->navigation().activeSheet());

    // This field does not take Return, so the key reaches the sheet and saves. The address is
    // unchanged, and the sheet closes without a question.
    click(window, "displayNameField");
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !viewModel->navigation().activeSheet(); }));
    EXPECT_EQ(coordinator->callCount(QStringLiteral("updateRepository")), 1);
    delete window;
}

} // namespace
} // namespace halvet
