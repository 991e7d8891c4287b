#include "Support/Views/ItemLookup.h"
#include "Support/Views/LocationPageGallery.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Shell/ContentViewState.h"
#include "Views/Locations/LocationDetailCardsState.h"
#include "Views/Locations/LocationMaintenanceCardState.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

using Scene = LocationPageGallery::Scene;

AsyncTask<> finished()
{
    co_return;
}

TEST(LocationDetailViewTest, EverySituationDrawsWithoutWarnings)
{
    const ViewHarness::Variant variants[] = {{AppLanguage::en, AppAppearance::light},
                                             {AppLanguage::zhHans, AppAppearance::dark}};
    for (const auto &variant : variants) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        for (Scene scene : {Scene::healthy, Scene::ready, Scene::unmounted, Scene::credentials, Scene::connectionError,
                            Scene::checkRunning, Scene::pruneRunning, Scene::pruneAlert, Scene::removeAlert,
                            Scene::soleDestination}) {
            LocationPageGallery gallery(variant.language);
            gallery.show(scene);
            QQuickWindow *window = harness.loadWindowFromText(LocationPageGallery::pageWindowQml(), gallery.pageProperties());
            ASSERT_TRUE(harness.show(window));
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
    actions.toggleAutoBackupOnMount = [&](const RepositoryProfile &, bool enabled) {
        calls.append(enabled ? QStringLiteral("mount:on") : QStringLiteral("mount:off"));
    };
    gallery.page.setActions(actions);
    gallery.show(Scene::unmounted);
    QQuickWindow *window = harness.loadWindowFromText(LocationPageGallery::pageWindowQml(), gallery.pageProperties());
    ASSERT_TRUE(harness.show(window));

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
    EXPECT_EQ(calls, QStringList{QStringLiteral("mount:off")});
    EXPECT_TRUE(mountSwitch->property("checked").toBool());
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
    actions.runManualRetentionPrune = [&](QUuid, RetentionPreset preset) {
        calls.append(rawValue(preset));
        return finished();
    };
    gallery.page.setActions(actions);
    gallery.show(Scene::healthy);
    QQuickWindow *window = harness.loadWindowFromText(LocationPageGallery::pageWindowQml(), gallery.pageProperties());
    ASSERT_TRUE(harness.show(window));

    // The menu lists the presets (and draws without a warning); Escape closes it.
    ASSERT_TRUE(clickCentre(window, findItem(window, QStringLiteral("pruneMenu"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::focusIsInPopup(window); }, 5000));
    ASSERT_FALSE(window->grabWindow().isNull());
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ViewHarness::focusIsInPopup(window); }, 5000));
    // Escape and Return (the default button before a destructive action) both cancel.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        gallery.page.maintenance()->choosePrunePreset(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(window, QStringLiteral("alertConfirm")) != nullptr
                                                 && ViewHarness::focusIsInPopup(window); }, 5000));
        QTest::keyClick(window, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !gallery.page.maintenance()->showsPruneConfirmation(); }));
        EXPECT_TRUE(calls.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(window, QStringLiteral("alertConfirm")) == nullptr; }, 5000));
    }
    gallery.page.maintenance()->choosePrunePreset(0);
    QQuickItem *confirm = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (confirm = ViewHarness::findItem(window, QStringLiteral("alertConfirm"))); }));
    ASSERT_TRUE(clickCentre(window, confirm));
    EXPECT_EQ(calls, QStringList{rawValue(RetentionPreset::compact3d2w1m)});
    EXPECT_FALSE(gallery.page.maintenance()->showsPruneConfirmation());
    delete window;
}

TEST(LocationDetailViewTest, TheMainWindowShowsTheSelectedLocationsPage)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    ShellHarness shell(ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light);
    ASSERT_TRUE(shell.launch());
    QQuickWindow *main = shell.delegate().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const QList<RepositoryProfile> locations = shell.viewModel().workspace().workspaceState().repositories;
    ASSERT_GE(locations.size(), 2);

    for (const RepositoryProfile &location : {locations.at(0), locations.at(1), locations.at(0)}) {
        shell.viewModel().navigation().selectSidebar(SidebarSelection::location(location.id));
        QQuickItem *name = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            name = ViewHarness::findItem(main, QStringLiteral("locationName"));
            return name && name->property("text").toString() == location.name;
        }));
    }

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

} // namespace
} // namespace halvet::test
