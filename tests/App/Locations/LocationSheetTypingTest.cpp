// Keystrokes into the real add-location and edit-location sheets: the buttons the form turns off
// say why beside them, a master key the keyring lacks is asked for, and a folder inside what a
// plan backs up is warned of.
#include "Views/Locations/AddRepositorySheetState.h"
#include "Views/Locations/EditLocationSheetState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ViewHarness.h"

#include "Security/InMemoryCredentialStore.h"

#include <QQuickWindow>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// Drives two QML sheets with real key and mouse events and checks what they show. Both tests
// follow the same path: a scripted coordinator is given a workspace, a sheet state is built over
// the view model, and a small QML window is loaded around that state. Text then goes in through
// typeInto, and the outcome is read back through shownText and the buttons' enabled flags. The
// refused values and their messages are one shared table, so both sheets are held to the same
// wording. The state has to outlive its window, so each window is deleted while its state still
// exists.
const QByteArray typingAddSheetQml = R"(
AppWindow {
    id: win
    width: 660; height: 1400
    required property AddRepositorySheetState sheetState
    AddRepositorySheet { anchors.fill: parent; sheetState: win.sheetState }
}
)";

const QByteArray typingEditSheetQml = R"(
AppWindow {
    id: win
    width: 580; height: 1200
    required property EditLocationSheetState sheetState
    EditLocationSheet { anchors.fill: parent; sheetState: win.sheetState }
}
)";

// Looks the item up afresh on each call. Several checks below use the result without a null test,
// so a name passed there has to exist in the loaded sheet.
QQuickItem *typedItem(QQuickWindow *window, const char *name)
{
    return test::findItem(window, QString::fromUtf8(name));
}

// Replaces the field's text by typing, as a person does: a click into it (again while the sheet,
// just opened, keeps the focus off its fields), select all, type.
void typeInto(QQuickWindow *window, const char *field, const QString &text)
{
    QQuickItem *item = typedItem(window, field);
    ASSERT_NE(item, nullptr) << field;
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The click point is worked out once, before the polling starts, so the layout should have
    // settled by the time this is called.
    const QPoint center = item->mapToScene({item->width() / 2, item->height() / 2}).toPoint();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Runs on each poll: a click that did not give the field the focus is repeated until one
        // does or the five seconds are over. A field that already has the focus is not clicked at
        // all.
        if (!item->hasActiveFocus())
            QTest::mouseClick(window, Qt::LeftButton, {}, center);
        return item->hasActiveFocus();
    }, 5000)) << field;
    // Select all and Backspace run even when the new text is empty, which is how the tests clear a
    // field.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    // Each character goes through toLatin1, which yields zero for anything outside Latin-1, so the
    // typed texts have to stay within that range.
    for (const QChar character : text)
        QTest::keyClick(window, character.toLatin1());
}

// A missing item, a hidden item and an empty text all come back as an empty string. Comparing with
// QString() therefore means that the user sees no text there, whichever of the three is the cause.
QString shownText(QQuickWindow *window, const char *name)
{
    QQuickItem *item = typedItem(window, name);
    return item && item->isVisible() ? item->property("text").toString() : QString();
}

// One refused value: the field it is typed into, the line expected for it and the item that shows
// that line. The name labels a failure in the test's trace.
struct TypedRow
{
    const char *name;
    const char *field;
    QString text;
    QString line; // the form's own line
    const char *lineItem; // under the host row, or under the user row
};

// Expected for a path typed into the field and also for one that is already stored when the edit
// sheet opens.
const QString badKeyPath = QStringLiteral(
    "The private key path cannot be passed to ssh: it must not hold both a single and a double quote, nor end with a "
    "backslash.");
const QString badPort = QStringLiteral("The port must be a number from 1 to 65535.");

// Every refused value is typed key by key in SFTPFieldTypingTest; here what the footer says of one
// of each field.
const TypedRow refusedRows[] = {
    {"a key path with both quotes", "keyPathField", QStringLiteral("~/.ssh/it's \"mine\""), badKeyPath, "sftpProblem"},
    {"port 99999", "portField", QStringLiteral("99999"), badPort, "sftpProblem"},
};

TEST(LocationSheetTypingTest, TheAddSheetNamesWhatItRefusesAndWhyItWaits)
{
    test::ViewModelEnvironment environment;
    auto coordinator = std::make_shared<test::ScriptedCoordinator>();
    const RepositoryProfile offsite = test::s3Location(QStringLiteral("Offsite"));
    // The plan's source folder, /home/ann/Documents, and its name, Home, come back in the folder
    // warning checked at the end of this test.
    coordinator->setWorkspace(test::workspaceOf(
        {offsite}, {test::backupPlan(QStringLiteral("Home"), {offsite.id}, {QStringLiteral("/home/ann/Documents")})}));
    const auto viewModel = environment.makeViewModel(coordinator);
    test::reloadWorkspace(*viewModel);
    viewModel->settings().setAppLanguage(AppLanguage::en);
    viewModel->navigation().showSheet(ActiveSheet::addLocation(std::nullopt));
    // Built directly by the test and handed to its own window, and declared before the harness, so
    // it is destroyed after it.
    AddRepositorySheetState state(test::partsOf<AddRepositorySheetState>(*viewModel), std::nullopt);
    state.key()->setConfirmed(true);
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindowFromText(
        typingAddSheetQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(&state))}});
    ASSERT_TRUE(harness.show(window));
    ASSERT_TRUE(test::ViewHarness::click(window, QStringLiteral("tile-sftp")));
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));
    typeInto(window, "hostField", QStringLiteral("nas.local"));
    typeInto(window, "userField", QStringLiteral("admin"));
    typeInto(window, "remotePathField", QStringLiteral("/volume1/backups"));
    // Host, user and remote path are enough to turn the test button on; port and key path are
    // still empty here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedItem(window, "testButton")->isEnabled(); }, 5000));
    // With the key confirmed, no reason is left beside the submit button, so a reason that appears
    // later comes from the connection fields.
    state.key()->setConfirmed(true);
    EXPECT_EQ(shownText(window, "submitBlockedReason"), QString());

    // A port that is no port stops a running test: restic would have been given port 22.
    std::atomic<bool> stopped = false;
    // The scripted probe does not finish by itself, so the test is still running when the port is
    // typed. It reports its stop through the flag.
    coordinator->onProbeConnection = test::ScriptedCoordinator::probeUntilStopped(stopped);
    ASSERT_TRUE(test::ViewHarness::click(window, QStringLiteral("testButton")));
    ASSERT_TRUE(state.isTesting());
    // Zero lies just below the accepted range of 1 to 65535.
    typeInto(window, "portField", QStringLiteral("0"));
    // The state has to leave testing as soon as the key is handled, so this is checked without
    // waiting; the probe itself may take a moment to notice the stop.
    EXPECT_FALSE(state.isTesting());
    EXPECT_TRUE(test::waitUntil([&] { return stopped.load(); }));
    // A stopped test leaves no verdict behind, neither success nor failure.
    EXPECT_FALSE(state.testStatusMessage());
    // An empty port is accepted, so the rows below start from a form without a problem.
    typeInto(window, "portField", QString());

    // Each row clears its field at the end. Both rows report through the same item, so a value
    // left behind would mix its problem with the next row's.
    for (const TypedRow &row : refusedRows) {
        SCOPED_TRACE(row.name);
        typeInto(window, row.field, row.text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(window, row.lineItem) == row.line; }, 5000))
            << shownText(window, row.lineItem).toStdString();
        EXPECT_FALSE(typedItem(window, "testButton")->isEnabled());
        EXPECT_FALSE(typedItem(window, "submitButton")->isEnabled());
        EXPECT_EQ(shownText(window, "submitBlockedReason"), QStringLiteral("Correct the connection first"));
        typeInto(window, row.field, QString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(window, row.lineItem).isEmpty(); }, 5000));
        EXPECT_TRUE(typedItem(window, "testButton")->isEnabled());
    }

    // A folder inside what a stored plan backs up is warned of as it is typed, in the room the
    // drive's row keeps: the key's box below stays where it is.
    ASSERT_TRUE(test::ViewHarness::click(window, QStringLiteral("tile-local")));
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));
    QQuickItem *keyBox = typedItem(window, "keyConfirmedBox");
    QQuickItem *pathField = typedItem(window, "localPathField");
    ASSERT_TRUE(keyBox && pathField);
    // Measured from the path's field: the sheet may scroll to the field typed into.
    const auto keyBoxTopBelowPath = [&] { return test::sceneTop(keyBox) - test::sceneTop(pathField); };
    // The distance while no warning shows; the two later measurements are compared with it
    // exactly.
    const qreal keyBoxTop = keyBoxTopBelowPath();
    typeInto(window, "localPathField", QStringLiteral("/home/ann/Documents/Backups"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return shownText(window, "localPathWarning")
            == QStringLiteral("This folder lies inside '/home/ann/Documents', which the plan 'Home' backs up: that "
                              "plan's backups leave the repository's folder out.");
    }, 5000)) << shownText(window, "localPathWarning").toStdString();
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));
    EXPECT_EQ(keyBoxTopBelowPath(), keyBoxTop);
    // This path begins with the same characters as /home/ann/Documents but is a sibling folder,
    // not one inside it. A plain text prefix comparison would warn here; the expected result is no
    // warning.
    typeInto(window, "localPathField", QStringLiteral("/home/ann/Documents-2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(window, "localPathWarning").isEmpty(); }, 5000));
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));
    EXPECT_EQ(keyBoxTopBelowPath(), keyBoxTop);
    delete window;
}

// A stored location the form refuses opens with its line and Save's reason; typing a refused
// value into a good one does the same, and a master key the keyring lacks is asked for.
TEST(LocationSheetTypingTest, TheEditSheetSaysWhySaveIsOff)
{
    test::ViewModelEnvironment environment;
    auto coordinator = std::make_shared<test::ScriptedCoordinator>();
    auto keyring = std::make_shared<InMemoryCredentialStore>();
    // The test keeps its own handle on the store, so it decides which locations have a stored key.
    coordinator->setCredentialStore(keyring);
    const auto viewModel = environment.makeViewModel(coordinator);
    viewModel->settings().setAppLanguage(AppLanguage::en);
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);

    RepositoryProfile good = test::sftpLocation(QStringLiteral("NAS"), SFTPAuthMethod::sshKey);
    RepositoryProfile refused = test::sftpLocation(QStringLiteral("Old NAS"), SFTPAuthMethod::sshKey);
    // The configuration is copied, changed and wrapped in a new backend. The new path holds both a
    // single and a double quote, which is what badKeyPath describes.
    SFTPBackendConfig written = *refused.backend.sftpConfig();
    written.identityFilePath = QStringLiteral("~/.ssh/it's \"mine\"");
    refused.backend = RepositoryBackend::sftp(written);
    const RepositoryProfile keyless = test::localLocation(QStringLiteral("Drive"));
    // The third location, keyless, is left out on purpose: its sheet has to ask for the master key
    // at the end of the test.
    for (const RepositoryProfile &location : {good, refused})
        keyring->saveSecrets(RepositorySecrets{QStringLiteral("key"), {}, {}, {}, {}}, location.credentialID, location.name);
    coordinator->setWorkspace(test::workspaceOf({good, refused, keyless}, {}));
    test::reloadWorkspace(*viewModel);

    // Assigning the new state destroys the previous one, so the caller has to delete the earlier
    // window before calling this again.
    const auto show = [&](const RepositoryProfile &location, std::unique_ptr<EditLocationSheetState> &state) {
        viewModel->navigation().showSheet(ActiveSheet::editLocation(location.id));
        state = std::make_unique<EditLocationSheetState>(test::partsOf<EditLocationSheetState>(*viewModel), location);
        // Waits for the keyring before the window is loaded, so the checks do not see the sheet in
        // its interim state. EXPECT is used because ASSERT cannot be used in a lambda that returns
        // a value.
        EXPECT_TRUE(test::waitUntil([&] { return state->hasReadStoredSecrets(); }));
        QQuickWindow *window = harness.loadWindowFromText(
            typingEditSheetQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(state.get()))}});
        EXPECT_TRUE(harness.show(window));
        return window;
    };

    std::unique_ptr<EditLocationSheetState> state;
    QQuickWindow *window = show(refused, state);
    // Nothing has been typed yet: the stored path alone brings up the line.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(window, "sftpProblem") == badKeyPath; }, 5000));
    EXPECT_FALSE(typedItem(window, "saveButton")->isEnabled());
    EXPECT_FALSE(typedItem(window, "testButton")->isEnabled());
    EXPECT_EQ(shownText(window, "saveBlockedReason"), QStringLiteral("Correct the connection first"));
    delete window;

    window = show(good, state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedItem(window, "saveButton")->isEnabled(); }, 5000));
    EXPECT_EQ(shownText(window, "saveBlockedReason"), QString());
    for (const TypedRow &row : refusedRows) {
        SCOPED_TRACE(row.name);
        typeInto(window, row.field, row.text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(window, row.lineItem) == row.line; }, 5000))
            << shownText(window, row.lineItem).toStdString();
        EXPECT_FALSE(typedItem(window, "saveButton")->isEnabled());
        EXPECT_EQ(shownText(window, "saveBlockedReason"), QStringLiteral("Correct the connection first"));
        typeInto(window, row.field, QString());
        // An emptied key path or port is accepted again, so Save comes back before the next row
        // starts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return typedItem(window, "saveButton")->isEnabled(); }, 5000));
    }
    // An empty host counts as missing, not as wrong, so the reason changes from "Correct" to "Fill
    // in".
    typeInto(window, "hostField", QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !typedItem(window, "saveButton")->isEnabled(); }, 5000));
    EXPECT_EQ(shownText(window, "saveBlockedReason"), QStringLiteral("Fill in the connection first"));
    delete window;

    window = show(keyless, state);
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedItem(window, "masterKeyField")->isVisible(); }, 5000));
    EXPECT_EQ(shownText(window, "saveBlockedReason"), QStringLiteral("Enter the master key first"));
    typeInto(window, "masterKeyField", QStringLiteral("typed key"));
    EXPECT_EQ(state->key()->importPassphrase(), QStringLiteral("typed key"));
    // A typed key turns on the test but not Save. No test is run here, so Save stays off and its
    // reason moves from entering the key to testing it.
    EXPECT_TRUE(typedItem(window, "testButton")->isEnabled());
    EXPECT_FALSE(typedItem(window, "saveButton")->isEnabled());
    EXPECT_EQ(shownText(window, "saveBlockedReason"), QStringLiteral("Test the connection with this master key first"));
    delete window;
}

} // namespace
} // namespace halvet
