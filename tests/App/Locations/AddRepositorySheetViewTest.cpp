/*
 * Drives the add-repository sheet in a real window and checks what it shows and where. Each test
 * builds a view model over a scripted coordinator, makes a sheet state from it, and loads a small
 * QML window bound to that state. Input goes in through mouse clicks, key presses or direct
 * setters on the state, and results are read back from the state and from items found by name.
 * Connection tests are answered by the coordinator's callback, so no server takes part. Because
 * the view catches up later than the state, the tests wait before they measure positions or click.
 */
#include "Views/Locations/AddRepositorySheetState.h"

#include "Engine/ResticEngineError.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ViewHarness.h"

#include <QQuickWindow>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// The sheet fills a 660 by 660 window. The state is a required property, so it must be handed over
// as an initial property when the window is created; setting it afterwards would be too late.
const QByteArray addSheetWindowQml = R"(
AppWindow {
    id: win
    width: 660; height: 660
    required property AddRepositorySheetState sheetState
    AddRepositorySheet { anchors.fill: parent; sheetState: win.sheetState }
}
)";

QQuickItem *addSheetItem(QQuickWindow *window, const char *name)
{
    return test::findItem(window, QString::fromUtf8(name));
}

// Must return void, because ASSERT_NE returns from the enclosing function. A missing item
// therefore fails the test but ends only this helper, and the calling test runs on.
void click(QQuickWindow *window, QQuickItem *target)
{
    ASSERT_NE(target, nullptr);
    // mouseClick takes window coordinates, so the item's own centre is mapped to the scene first.
    // An unscaled 100 by 30 button at (200, 300) is clicked at (250, 315).
    QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
}

// A failed test's error shows beside the test button in the room the card keeps for it: the
// fields below stay where they are when it comes and when the next key takes it away. An error
// longer than that room ends in "…" and shows whole in the tip.
TEST(AddRepositorySheetViewTest, AFailedTestsErrorMovesNoField)
{
    test::ViewModelEnvironment environment;
    auto coordinator = std::make_shared<test::ScriptedCoordinator>();
    const QString error = QStringLiteral("Fatal: unable to open repository at sftp:admin@nas.local:/volume1/backups/laptop: ssh: "
                                         "Permission denied (publickey,password). The server refused every key offered "
                                         "and the password, and closed the connection before the repository was read.");
    // The return type is spelled out because the body only throws: left to deduction it would be
    // void, which does not fit a callback that yields a probe result. The error text is captured
    // by value, so the callback keeps its own copy.
    coordinator->onProbeConnection = [error](const RepositoryBackend &, const RepositorySecrets &,
                                             std::stop_token) -> ConnectionProbeResult {
        throw ResticEngineError::credentialsRefused(error);
    };
    const auto viewModel = environment.makeViewModel(coordinator);
    // Declared before the harness and so destroyed after it. The QML side receives a plain pointer
    // to this state, which has to stay valid as long as the harness lives.
    AddRepositorySheetState state(test::partsOf<AddRepositorySheetState>(*viewModel), std::nullopt);
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindowFromText(
        addSheetWindowQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(&state))}});
    ASSERT_TRUE(harness.show(window));
    state.pickPreset(QStringLiteral("sftp"));
    state.form()->setSftpHost(QStringLiteral("nas.local"));
    state.form()->setSftpUser(QStringLiteral("admin"));
    state.form()->setSftpPath(QStringLiteral("/volume1/backups/laptop"));
    // A click on a disabled button does nothing, so the test waits until the host, user and path
    // have enabled it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return addSheetItem(window, "testButton")->isEnabled(); }, 5000));
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));
    QQuickItem *name = addSheetItem(window, "displayNameField");
    QQuickItem *host = addSheetItem(window, "hostField");
    ASSERT_TRUE(name && host);
    // These are the reference positions for the whole test. They are taken only after the layout
    // has settled and are compared exactly later, so a shift of even one pixel fails.
    const qreal nameTop = test::sceneTop(name), hostTop = test::sceneTop(host);

    click(window, addSheetItem(window, "testButton"));
    QQuickItem *verdict = addSheetItem(window, "testVerdict");
    ASSERT_NE(verdict, nullptr);
    // Both conditions are needed: the state can stop testing before the view has drawn the text,
    // and measuring then would miss the layout that includes the error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isTesting() && !test::drawnText(verdict).isEmpty(); }, 5000));
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));
    EXPECT_EQ(test::sceneTop(name), nameTop);
    EXPECT_EQ(test::sceneTop(host), hostTop);
    // Proves that the error really was too long for its room; without this the tip check below
    // could pass for a text that already fitted.
    EXPECT_TRUE(verdict->property("truncated").toBool());
    QQuickItem *tipOwner = verdict;
    QObject *tip = tipOwner->findChild<QObject *>(QStringLiteral("testVerdictTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->property("text").toString().contains(error));

    // The click gives the field focus but may leave the caret in the middle, so End moves it
    // behind the last character. Typing x then turns nas.local into nas.localx.
    click(window, host);
    QTest::keyClick(window, Qt::Key_End);
    QTest::keyClick(window, 'x');
    EXPECT_EQ(state.form()->sftpHost(), QStringLiteral("nas.localx"));
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));
    // The item itself stays, which is why the earlier pointer is still used; only its text goes
    // once a tested value has changed.
    EXPECT_TRUE(test::drawnText(verdict).isEmpty());
    EXPECT_EQ(test::sceneTop(name), nameTop);
    EXPECT_EQ(test::sceneTop(host), hostTop);
}

TEST(AddRepositorySheetViewTest, LoadsInEveryLanguageAndAppearanceAndEveryModeAndKind)
{
    test::ViewModelEnvironment environment;
    const auto viewModel = environment.makeViewModel(std::make_shared<test::ScriptedCoordinator>());
    for (const auto &variant : test::ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        // The view model is shared by all variants, so its language is set again each round,
        // before the state and the window are built from it.
        viewModel->settings().setAppLanguage(variant.language);
        AddRepositorySheetState state(test::partsOf<AddRepositorySheetState>(*viewModel), std::nullopt);
        test::ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = harness.loadWindowFromText(
            addSheetWindowQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(&state))}});
        ASSERT_TRUE(harness.show(window));
        for (const char *preset : {"sftp", "local", "aws_s3"}) {
            state.pickPreset(QString::fromUtf8(preset));
            state.setMode(AddRepositorySheetState::Mode::importExisting);
            // Grabbing the window renders it at once, so this combination is really drawn before
            // the next setter replaces it. The check is only that an image came back, not what it
            // looks like.
            ASSERT_FALSE(window->grabWindow().isNull());
            state.setMode(AddRepositorySheetState::Mode::initialize);
            state.key()->setUseRandomKey(false);
            ASSERT_FALSE(window->grabWindow().isNull());
            // Puts the key choice back, so each preset begins with a random key.
            state.key()->setUseRandomKey(true);
        }
        // Draws what the loop ends in: the last preset, for a new repository with a random key.
        // Inside the loop that combination is set but not grabbed.
        EXPECT_FALSE(window->grabWindow().isNull());
    }
}

TEST(AddRepositorySheetViewTest, ControlsDriveTheState)
{
    test::ViewModelEnvironment environment;
    const auto viewModel = environment.makeViewModel(std::make_shared<test::ScriptedCoordinator>());
    viewModel->settings().setAppLanguage(AppLanguage::en);
    // Registers the sheet as the active one. The window below is loaded separately, so without
    // this the closing check at the end would hold before the close button was clicked.
    viewModel->navigation().showSheet(ActiveSheet::addLocation(std::nullopt));
    AddRepositorySheetState state(test::partsOf<AddRepositorySheetState>(*viewModel), std::nullopt);
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindowFromText(
        addSheetWindowQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(&state))}});
    // Tall enough that the whole sheet shows without scrolling.
    window->resize(660, 1200);
    ASSERT_TRUE(harness.show(window));
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window)); // at rest where a person would click

    click(window, addSheetItem(window, "tile-local"));
    EXPECT_EQ(state.form()->draft().preset, StorageProviderPreset::local);
    EXPECT_FALSE(addSheetItem(window, "submitButton")->isEnabled());
    state.form()->setLocalPath(QStringLiteral("/srv/backups"));
    click(window, addSheetItem(window, "keyConfirmedBox"));
    EXPECT_TRUE(state.key()->confirmed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return addSheetItem(window, "submitButton")->isEnabled(); }, 5000));

    // A copy of the key, to compare with after the button has replaced it.
    const QString key = state.key()->masterKey();
    click(window, addSheetItem(window, "regenerateButton"));
    EXPECT_NE(state.key()->masterKey(), key);
    // The confirmation was given for the old key, so a new key has to take it back.
    EXPECT_FALSE(state.key()->confirmed());
    EXPECT_EQ(addSheetItem(window, "generatedKey")->property("text").toString(), state.key()->masterKey());

    // The segment is looked up inside the picker, so one of the same name elsewhere in the window
    // cannot be clicked by mistake.
    click(window, test::findItem(addSheetItem(window, "modePicker"), QStringLiteral("segment1")));
    EXPECT_EQ(state.mode(), AddRepositorySheetState::Mode::importExisting);
    EXPECT_TRUE(addSheetItem(window, "autofillButton")->isVisible());
    EXPECT_TRUE(addSheetItem(window, "passphraseField")->isVisible());

    click(window, addSheetItem(window, "sheetCloseButton"));
    EXPECT_FALSE(viewModel->navigation().activeSheet());
}

// At the sheet's first size, in both languages: the connection test shows in the form's visible
// part whatever the provider, and so does its verdict once it comes; the disabled primary button
// says why beside it.
TEST(AddRepositorySheetViewTest, TheTestItsVerdictAndWhySavingWaitsShowAtTheFirstSize)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        test::ViewModelEnvironment environment;
        auto coordinator = std::make_shared<test::ScriptedCoordinator>();
        // For a new repository, the longest verdict there is but for restic's own errors.
        coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
            return ConnectionProbeResult::existingRepositoryUnlocked(12);
        };
        const auto viewModel = environment.makeViewModel(coordinator);
        viewModel->settings().setAppLanguage(language);
        const PlanDraft draft(std::nullopt, std::nullopt, QString());
        viewModel->navigation().showSheet(ActiveSheet::addLocation(draft));
        AddRepositorySheetState state(test::partsOf<AddRepositorySheetState>(*viewModel), draft);
        test::ViewHarness harness(language, AppAppearance::light);
        QQuickWindow *window = harness.loadWindowFromText(
            addSheetWindowQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(&state))}});
        ASSERT_TRUE(harness.show(window));
        // Everything below is about this size, so the test stops here if the window came up with
        // another one.
        ASSERT_EQ(window->size(), QSize(660, 660));
        QQuickItem *scroll = addSheetItem(window, "sheetScroll");
        ASSERT_NE(scroll, nullptr);

        // The presets come from the state's own tiles, so a provider added there is covered
        // without a change here.
        for (const QVariant &tile : state.tiles()) {
            const QString preset = tile.toMap().value(QStringLiteral("preset")).toString();
            SCOPED_TRACE(preset.toStdString());
            state.pickPreset(preset);
            ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window)); // laid out and at rest
            EXPECT_TRUE(test::showsWithin(addSheetItem(window, "testButton"), scroll));
        }

        state.pickPreset(QStringLiteral("sftp"));
        state.form()->setSftpHost(QStringLiteral("nas.local"));
        state.form()->setSftpUser(QStringLiteral("admin"));
        state.form()->setSftpPath(QStringLiteral("/volume1/backups/laptop"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return addSheetItem(window, "testButton")->isEnabled(); }, 5000));
        click(window, addSheetItem(window, "testButton"));
        QQuickItem *verdict = nullptr;
        // The item is looked up again at each poll and stored outside the lambda for the checks
        // that follow. The null check comes first because the verdict may not exist yet.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            verdict = addSheetItem(window, "testVerdict");
            return verdict && !state.isTesting() && !verdict->property("text").toString().isEmpty();
        }, 5000));
        // The location opened, yet this counts as no success: the sheet is set to create a
        // repository, and one is already there.
        EXPECT_FALSE(state.testSuccess());
        EXPECT_TRUE(QTest::qWaitFor([&] { return test::showsWithin(verdict, scroll); }, 5000));
        EXPECT_FALSE(verdict->property("truncated").toBool());

        // Saving waits for the key's confirmation, further down the form: the footer says so.
        QQuickItem *submit = addSheetItem(window, "submitButton");
        QQuickItem *cancel = addSheetItem(window, "cancelButton");
        QQuickItem *reason = addSheetItem(window, "submitBlockedReason");
        ASSERT_TRUE(submit && cancel && reason);
        EXPECT_FALSE(submit->isEnabled());
        EXPECT_FALSE(state.submitBlockedReason().isEmpty());
        EXPECT_EQ(test::drawnText(reason), state.submitBlockedReason());
        EXPECT_TRUE(test::showsWithin(reason, window->contentItem()));
        EXPECT_FALSE(reason->property("truncated").toBool());
        // The three items may have different parents, so their boxes are compared in scene
        // coordinates.
        const QRectF reasonBox = reason->mapRectToScene(QRectF(0, 0, reason->width(), reason->height()));
        const QRectF submitBox = submit->mapRectToScene(QRectF(0, 0, submit->width(), submit->height()));
        const QRectF cancelBox = cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height()));
        EXPECT_LE(reasonBox.right(), cancelBox.left());
        // Asks for the same row, not exact alignment: with the button from 610 to 640, a reason
        // centred at 622 passes and one centred at 645 fails.
        EXPECT_TRUE(reasonBox.center().y() > submitBox.top() && reasonBox.center().y() < submitBox.bottom());

        // A test that passes while the footer asks only for the key's confirmation brings the box
        // it asks for into view, with either kind of key; the card's header row with the verdict
        // and Test Connection stays whole in sight where the room allows, and is never left half
        // under the sheet's title.
        coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
            return ConnectionProbeResult::emptyLocationReadyToInitialize();
        };
        QQuickItem *box = addSheetItem(window, "keyConfirmedBox");
        for (const bool randomKey : {true, false}) {
            SCOPED_TRACE(randomKey ? "random key" : "own key");
            state.key()->setUseRandomKey(randomKey);
            if (!randomKey)
                state.key()->setMasterKey(QStringLiteral("correct horse"));
            // Back to the top before each round; otherwise the second could pass merely because
            // the first had left the box in view.
            scroll->property("contentItem").value<QQuickItem *>()->setProperty("contentY", 0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return addSheetItem(window, "testButton")->isEnabled(); }, 5000));
            click(window, addSheetItem(window, "testButton"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isTesting() && state.testSuccess(); }, 5000));
            EXPECT_TRUE(state.asksForKeyConfirmationAfterTest());
            QQuickItem *testButton = addSheetItem(window, "testButton");
            EXPECT_TRUE(QTest::qWaitFor([&] {
                // With the region starting at 60 and a button 30 high, a button top of 70 is whole
                // and one of 25 ends at 55, out of sight. A top of 45 ends at 75, half covered,
                // and keeps the wait going.
                const qreal regionTop = scroll->mapToScene(QPointF(0, 0)).y();
                const bool buttonWholeOrGone = test::showsWithin(testButton, scroll)
                    || testButton->mapToScene(QPointF(0, testButton->height())).y() <= regionTop;
                return test::showsWithin(box, scroll) && buttonWholeOrGone;
            }, 5000));
        }

        // Confirmation was the last thing missing, so the button must come on and the reason must
        // go, both within the same wait.
        state.key()->setConfirmed(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return submit->isEnabled() && test::drawnText(reason).isEmpty(); }, 5000));
    }
}

} // namespace
} // namespace halvet
