/*
 * Tests the location detail page at two levels. The first tests load the page into a window of its
 * own, fed by LocationPageGallery: a scene sets the state, recording actions stand in for the real
 * ones, and the test compares what the items show with what the page's state holds. The tests on
 * the fixture launch the whole shell and go from the sidebar selection through the page's buttons
 * and alerts to the workspace, the keyring and the coordinator. Views follow their state with a
 * delay, so most checks of items poll with qWaitFor, and a key is sent only after the popup meant
 * to take it has the focus.
 */
#include "Support/Views/ItemLookup.h"
#include "Support/Views/LocationPageGallery.h"
#include "Support/Views/ScreenInspector.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Shell/ContentViewState.h"
#include "Views/Locations/LocationDetailCardsState.h"
#include "Views/Locations/LocationMaintenanceCardState.h"
#include "Views/Style/Theme.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include "Engine/ResticEngineError.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace halvet::test {
namespace {

using Scene = LocationPageGallery::Scene;

// A coroutine that does no work and ends at its co_return. It gives a replaced action the task its
// caller expects without running a prune.
AsyncTask<> finished()
{
    co_return;
}

TEST(LocationDetailViewTest, EverySituationDrawsWithoutWarnings)
{
    // Two pairs cover both languages and both appearances in two passes instead of four. A fault
    // that needs, say, Chinese in the light appearance would not show here.
    const ViewHarness::Variant variants[] = {{AppLanguage::en, AppAppearance::light},
                                             {AppLanguage::zhHans, AppAppearance::dark}};
    for (const auto &variant : variants) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        for (Scene scene : {Scene::healthy, Scene::ready, Scene::unmounted, Scene::credentials, Scene::connectionError,
                            Scene::checkRunning, Scene::pruneRunning, Scene::pruneWorkingOut, Scene::pruneAlert,
                            Scene::removeAlert,
                            Scene::soleDestination}) {
            // Each scene gets a gallery of its own, so an alert or a running state set by one
            // scene cannot leak into the next.
            LocationPageGallery gallery(variant.language);
            gallery.show(scene);
            QQuickWindow *window = harness.loadWindowFromText(LocationPageGallery::pageWindowQml(), gallery.pageProperties());
            ASSERT_TRUE(harness.show(window));
            // The test owns the loaded window. It is deleted while the gallery whose properties it
            // was given is still alive, since the gallery goes at the end of this pass.
            delete window;
        }
    }
}

TEST(LocationDetailViewTest, ControlsFollowTheStatusAndTheStoredSwitch)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    LocationPageGallery gallery(AppLanguage::en);
    QStringList calls;
    LocationDetailViewState::Actions actions = gallery.page.actions();
    // Only this action is replaced; the others stay as the gallery set them. The replacement
    // records the request and leaves the stored location as it was, which is what lets the test
    // tell the asked value from the stored one.
    actions.toggleAutoBackupOnMount = [&](const RepositoryProfile &, bool enabled) {
        calls.append(enabled ? QStringLiteral("mount:on") : QStringLiteral("mount:off"));
    };
    gallery.page.setActions(actions);
    gallery.show(Scene::unmounted);
    QQuickWindow *window = harness.loadWindowFromText(LocationPageGallery::pageWindowQml(), gallery.pageProperties());
    ASSERT_TRUE(harness.show(window));

    // Check, prune and unlock have to reach the repository, so they are off while the drive is
    // unmounted. Removing the location stays possible.
    EXPECT_FALSE(findItem(window, QStringLiteral("checkNow"))->isEnabled());
    EXPECT_FALSE(findItem(window, QStringLiteral("pruneMenu"))->isEnabled());
    EXPECT_FALSE(findItem(window, QStringLiteral("unlock"))->isEnabled());
    EXPECT_TRUE(findItem(window, QStringLiteral("removeLocation"))->isEnabled());
    EXPECT_EQ(ViewHarness::findItem(window, QStringLiteral("bannerButton")), nullptr);

    // The switch asks for the change and shows the stored value until the location is read again.
    QQuickItem *mountSwitch = findItem(window, QStringLiteral("autoMountSwitch"));
    ASSERT_NE(mountSwitch, nullptr);
    EXPECT_TRUE(mountSwitch->property("checked").toBool());
    ASSERT_TRUE(clickCentre(window, mountSwitch));
    // One click gives exactly one request, for the opposite of the value shown: the switch was on,
    // so "mount:off" is recorded.
    EXPECT_EQ(calls, QStringList{QStringLiteral("mount:off")});
    EXPECT_TRUE(mountSwitch->property("checked").toBool());
    // Stands in for the location being read again. The changed drive has to be put into the inputs
    // and the inputs set on the page; the switch is then checked without a wait, so it must have
    // followed by the time setInputs returns.
    gallery.drive.autoBackupOnMount = false;
    LocationDetailViewState::Inputs inputs = gallery.page.inputs();
    inputs.location = gallery.drive;
    gallery.page.setInputs(inputs);
    EXPECT_FALSE(mountSwitch->property("checked").toBool());
    delete window;
}

TEST(LocationDetailViewTest, ThePruneRunsFromItsConfirmation)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    LocationPageGallery gallery(AppLanguage::en);
    QStringList calls;
    LocationDetailViewState::Actions actions = gallery.page.actions();
    // Records the raw value of the preset and hands back a finished task, so the list of calls
    // shows whether a prune was asked for and with which preset.
    actions.runManualRetentionPrune = [&](QUuid, RetentionPreset preset) {
        calls.append(rawValue(preset));
        return finished();
    };
    gallery.page.setActions(actions);
    gallery.show(Scene::healthy);
    QQuickWindow *window = harness.loadWindowFromText(LocationPageGallery::pageWindowQml(), gallery.pageProperties());
    ASSERT_TRUE(harness.show(window));

    // The menu lists the presets (and draws without a warning), each whole; Escape closes it.
    ASSERT_TRUE(clickCentre(window, findItem(window, QStringLiteral("pruneMenu"))));
    // The keys below go to whatever has the focus, so Escape must wait until the menu holds it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::focusIsInPopup(window); }, 5000));
    // Grabbing the window makes it render with the menu open, so the menu is really drawn before
    // its texts are measured.
    ASSERT_FALSE(window->grabWindow().isNull());
    const QStringList cut = ScreenInspector::overflowingTexts(window);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    QTest::keyClick(window, Qt::Key_Escape);
    // The menu must have given up the focus first; otherwise the focus test in the loop below
    // could be met by the menu instead of the alert.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ViewHarness::focusIsInPopup(window); }, 5000));
    // Escape and Return (the default button before a destructive action) both cancel.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        // Chooses through the state, not the menu. Index 0 is the preset compact3d2w1m, as the
        // recorded call at the end of the test confirms.
        gallery.page.maintenance()->choosePrunePreset(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(window, QStringLiteral("alertConfirm")) != nullptr
                                                 && ViewHarness::focusIsInPopup(window); }, 5000));
        QTest::keyClick(window, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !gallery.page.maintenance()->showsPruneConfirmation(); }));
        EXPECT_TRUE(calls.isEmpty());
        // Waits until the button is gone and not just until the state has changed. The next pass
        // looks for an item of the same name and could otherwise find the one of the closing
        // alert.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(window, QStringLiteral("alertConfirm")) == nullptr; }, 5000));
    }
    gallery.page.maintenance()->choosePrunePreset(0);
    QQuickItem *confirm = nullptr;
    // The assignment inside the condition is meant: each poll stores what it found, and a null
    // pointer keeps the wait going.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (confirm = ViewHarness::findItem(window, QStringLiteral("alertConfirm"))); }));
    ASSERT_TRUE(clickCentre(window, confirm));
    // The list holds a single entry, so the two cancelled rounds added nothing and the confirmed
    // one ran once.
    EXPECT_EQ(calls, QStringList{rawValue(RetentionPreset::compact3d2w1m)});
    EXPECT_FALSE(gallery.page.maintenance()->showsPruneConfirmation());
    delete window;
}

// While the dry run of a chosen preset works out what the prune removes, the card says so and its
// Cancel Prune stops it: no confirmation follows.
TEST(LocationDetailViewTest, CancelStopsWorkingOutThePrune)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    LocationPageGallery gallery(AppLanguage::en);
    gallery.show(Scene::pruneWorkingOut);
    QQuickWindow *window = harness.loadWindowFromText(LocationPageGallery::pageWindowQml(), gallery.pageProperties());
    ASSERT_TRUE(harness.show(window));
    QQuickItem *line = findItem(window, QStringLiteral("pruneWorkingOut"));
    ASSERT_TRUE(line->isVisible());
    QQuickItem *cancel = findItem(window, QStringLiteral("cancelPrune"));
    ASSERT_TRUE(cancel && cancel->isVisible());
    EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("Cancel Prune"));
    ASSERT_TRUE(clickCentre(window, cancel));
    // The state must have changed by the time the click returns, while the line and the button may
    // take a few more turns of the event loop to hide. That is why only the items are polled.
    EXPECT_FALSE(gallery.page.maintenance()->isWorkingOutPrune());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !line->isVisible() && !cancel->isVisible(); }));
    EXPECT_FALSE(gallery.page.maintenance()->showsPruneConfirmation());
    EXPECT_EQ(ViewHarness::findItem(window, QStringLiteral("alertConfirm")), nullptr);
    delete window;
}

// The application's main window over the showcase workspace.
class LocationPageInTheMainWindowTest : public ::testing::Test
{
protected:
    // Leaves the main window exposed, the locations copied and their status known. A failed ASSERT
    // here keeps the test body from running, so the tests may use the window and the first two
    // locations without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(shell.launch());
        main = shell.delegate().mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        // A copy, not a view of the workspace: a test can keep a reference to an entry and use its
        // id after the location has been removed from the workspace.
        locations = shell.viewModel().workspace().workspaceState().repositories;
        ASSERT_GE(locations.size(), 2);
        // The pages act on what the drives and the keyring told.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::none_of(locations.cbegin(), locations.cend(), [&](const RepositoryProfile &location) {
                return shell.viewModel().workspace().connectionStatus(location).isUnknown();
            });
        }));
    }

    // Selects the location in the sidebar; whether its page shows.
    bool showPage(const RepositoryProfile &location)
    {
        // Goes through the navigation instead of a click on the row. The name is looked up afresh
        // on each poll, as the page's items may be replaced, and its text is compared so that the
        // page of the location selected before does not count.
        shell.viewModel().navigation().selectSidebar(SidebarSelection::location(location.id));
        return QTest::qWaitFor([&] {
            QQuickItem *name = ViewHarness::findItem(main, QStringLiteral("locationName"));
            return name && name->property("text").toString() == location.name;
        });
    }

    // Members are built in this order and destroyed in reverse, so the view harness is there
    // before the shell starts and outlives it.
    ViewHarness harness{AppLanguage::en, AppAppearance::light};
    ShellHarness shell{ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light};
    QQuickWindow *main = nullptr;
    QList<RepositoryProfile> locations;
};

TEST_F(LocationPageInTheMainWindowTest, TheMainWindowShowsTheSelectedLocationsPage)
{
    // Coming back to the first location checks that a page shown before appears again, and leaves
    // it as the one whose connection is edited below.
    for (const RepositoryProfile &location : {locations.at(0), locations.at(1), locations.at(0)})
        ASSERT_TRUE(showPage(location));

    // Edit Connection… presents the edit sheet of the location shown.
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("editConnection")));
    ASSERT_TRUE(shell.viewModel().navigation().activeSheet());
    EXPECT_EQ(*shell.viewModel().navigation().activeSheet(), ActiveSheet::editLocation(locations.at(0).id));
    shell.viewModel().navigation().closeSheet();

    // A plan selected: the location page goes.
    ASSERT_FALSE(shell.viewModel().workspace().workspaceState().plans.isEmpty());
    shell.viewModel().navigation().selectSidebar(SidebarSelection::plan(shell.viewModel().workspace().workspaceState().plans.constFirst().id));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ViewHarness::findItem(main, QStringLiteral("locationName")); }));
}

// The removal alert draws its default, Cancel, filled, and the removal bordered with a red label:
// Return, like Escape, keeps the location; only a click on the removal removes it.
TEST_F(LocationPageInTheMainWindowTest, TheRemoveAlertsDefaultIsCancelAndItsActionARedLabel)
{
    const RepositoryProfile &drive = locations.at(1);
    // Gives the item only while it is visible, so a hidden button counts as absent both in the
    // waits and in the checks.
    const auto button = [&](const char *name) {
        QQuickItem *item = ViewHarness::findItem(main, QString::fromUtf8(name));
        return item && item->isVisible() ? item : nullptr;
    };
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        ASSERT_TRUE(showPage(drive));
        ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("removeLocation")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return button("alertConfirm") && ViewHarness::focusIsInPopup(main); }));
        QQuickItem *cancel = button("alertCancel");
        QQuickItem *remove = button("alertConfirm");
        ASSERT_TRUE(cancel);
        // Prominent stands for the filled button. The removal is neither prominent nor plain,
        // which leaves it bordered, and its foreground must be the theme's red.
        EXPECT_TRUE(cancel->property("prominent").toBool());
        EXPECT_FALSE(remove->property("prominent").toBool());
        EXPECT_FALSE(remove->property("plain").toBool());
        EXPECT_EQ(remove->property("foreground").value<QColor>(), Theme::shared()->red());
        QTest::keyClick(main, key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !button("alertConfirm"); }));
        EXPECT_TRUE(shell.viewModel().workspace().locationWithID(drive.id));
    }
    // The page of the drive is still selected after the two cancelled rounds, so the alert can be
    // opened again directly.
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("removeLocation")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("alertConfirm") != nullptr; }));
    ASSERT_TRUE(clickCentre(main, button("alertConfirm")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.viewModel().workspace().locationWithID(drive.id); }));
}

// Removing a location takes this computer's copy of its master key from the keyring: while the
// keyring holds one, the alert says that it is the only copy here and offers the recovery kit
// first, and asks again once it is exported.
TEST_F(LocationPageInTheMainWindowTest, TheRemoveAlertOffersTheRecoveryKitWhileTheKeyringHoldsTheKey)
{
    const RepositoryProfile &nas = locations.at(0);
    const RepositoryProfile &drive = locations.at(1);
    // Only the first location gets a key in the keyring; the drive has none and serves as the case
    // without an offer.
    shell.keyring().saveSecrets(RepositorySecrets{QStringLiteral("nas master key"), {}, {}, {}, {}}, nas.credentialID, nas.name);
    QStringList exported;
    std::mutex lock;
    // Replaces the export, so no PDF is written. The list is guarded by the mutex here and in
    // exportedSoFar, because the export may run on a thread other than the test's.
    shell.coordinator().onExportRecoveryKitPDF = [&](const QUuid &id, const QString &destination, std::stop_token) {
        std::lock_guard guard(lock);
        exported.append(id.toString() + QLatin1Char(' ') + destination);
    };
    const auto exportedSoFar = [&] {
        std::lock_guard guard(lock);
        return exported;
    };
    const auto showsItem = [&](const char *name) {
        QQuickItem *item = ViewHarness::findItem(main, QString::fromUtf8(name));
        return item && item->isVisible();
    };
    const auto namesTheOnlyCopy = [&] {
        QQuickItem *message = ViewHarness::findItem(main, QStringLiteral("alertMessage"));
        return message
            && message->property("text").toString().contains(
                QStringLiteral("The keyring holds this computer's only copy of the master key"));
    };
    // The conditions run in order and stop at the first that fails: show the page, click the
    // removal, wait for the alert. It returns with the alert open, but the recovery kit offer may
    // still be on its way.
    const auto askToRemove = [&](const RepositoryProfile &location) {
        return showPage(location) && ViewHarness::click(main, QStringLiteral("removeLocation"))
            && QTest::qWaitFor([&] { return showsItem("alertConfirm"); });
    };

    // No key in the keyring: no offer (the read is done once the keyring was asked).
    const int reads = shell.coordinator().callCount(QStringLiteral("readRepositorySecrets"));
    ASSERT_TRUE(askToRemove(drive));
    // That an offer is missing means something only once the keyring has been asked. The count was
    // taken before the alert opened, so a rise from, say, 3 to 4 belongs to this alert; the events
    // processed next let the answer reach the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.coordinator().callCount(QStringLiteral("readRepositorySecrets")) > reads; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(showsItem("alertOther"));
    EXPECT_FALSE(namesTheOnlyCopy());
    QTest::keyClick(main, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !showsItem("alertConfirm"); }));

    // The key only in the keyring: the offer, then the alert again.
    ASSERT_TRUE(askToRemove(nas));
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsItem("alertOther"); }));
    EXPECT_EQ(ViewHarness::findItem(main, QStringLiteral("alertOther"))->property("text").toString(),
              QStringLiteral("Export Recovery Kit…"));
    EXPECT_TRUE(namesTheOnlyCopy());
    const QString destination = shell.environment().folder.filePath(QStringLiteral("nas-kit.pdf"));
    // The answer has to be queued before the click, because the click is what asks for a
    // destination.
    shell.environment().filePanels->answerNext(destination);
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("alertOther")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exportedSoFar().isEmpty(); }));
    // One export only, as the id of the location, a space and the path that the file panel gave.
    EXPECT_EQ(exportedSoFar(), QStringList{nas.id.toString() + QLatin1Char(' ') + destination});
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsItem("alertConfirm") && showsItem("alertOther"); }));
    EXPECT_TRUE(shell.viewModel().workspace().locationWithID(nas.id));
    QTest::keyClick(main, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !showsItem("alertConfirm"); }));
    EXPECT_TRUE(shell.viewModel().workspace().locationWithID(nas.id));
}

// A running check is stopped by its Cancel button: the coordinator's check sees the stop, the card
// shows its buttons again and the log says the check was cancelled.
TEST_F(LocationPageInTheMainWindowTest, CancelStopsTheRunningCheck)
{
    // The replaced check blocks until it is told to stop while the test goes on clicking, so the
    // two run on different threads and share these flags as atomics.
    std::atomic<bool> checking = false;
    std::atomic<bool> stopped = false;
    // Holds the check open by polling the stop token every 2 ms. It sets the flag before it
    // throws, and ends with the engine's cancelled error instead of a result, which is how the
    // view model learns that the check was cancelled.
    shell.coordinator().onVerifyRepositoryIntegrity = [&](const QUuid &, const std::optional<QString> &,
                                                          std::stop_token stopToken) -> IntegrityCheckResult {
        checking = true;
        while (!stopToken.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stopped = true;
        throw ResticEngineError::cancelled();
    };
    const auto shows = [&](const char *name) {
        QQuickItem *item = ViewHarness::findItem(main, QString::fromUtf8(name));
        return item && item->isVisible();
    };
    const RepositoryProfile &nas = locations.at(0);
    ASSERT_TRUE(showPage(nas));
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("checkNow")));
    // Waits for both: the check has entered the coordinator and its button is drawn. A cancel
    // before that would not test stopping a check that is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checking && shows("cancelCheck"); }));
    EXPECT_EQ(ViewHarness::findItem(main, QStringLiteral("cancelCheck"))->property("text").toString(),
              QStringLiteral("Cancel Check"));
    ASSERT_TRUE(ViewHarness::click(main, QStringLiteral("cancelCheck")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.viewModel().maintenance().isCheckingIntegrity(); }));
    // Needs no wait: the check sets this before it throws, so it is already true when the view
    // model reports the check as ended.
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("checkNow"); }));
    EXPECT_FALSE(shows("cancelCheck"));
    // Start-up's own lines (restic's details) may come in around it.
    const auto &log = shell.viewModel().activity().activityLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto &entry) {
        return entry.message() == QStringLiteral("Integrity check cancelled.");
    }));
}

} // namespace
} // namespace halvet::test
