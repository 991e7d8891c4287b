// The navigation part alone: where a selection in the sidebar takes the user and where a selection
// moved without the user leaves them, which sheet is over the main window, and the settings
// window's page.
#include "Support/PartFixture.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

class NavigationModelTest : public ::testing::Test
{
protected:
    PartFixture parts;
    NavigationModel &navigation = parts.navigation();
};

// The user's selection shows the workspace (leaving the snapshot browser or the wizard) and is
// told every time, also for the row selected already: the error banner closes then. A selection
// moved for the user (a plan saved, a record gone) leaves the surface and the banner as they are.
TEST_F(NavigationModelTest, ASelectionByTheUserShowsTheWorkspaceAndOneMovedForThemLeavesTheSurface)
{
    const QUuid plan = QUuid::createUuid();
    const QUuid location = QUuid::createUuid();
    struct Case
    {
        const char *step;
        WorkspaceSurface from;
        std::function<void()> select;
        std::optional<SidebarSelection> selection;
        WorkspaceSurface surface;
        int userSelections = 0;
    };
    const Case cases[] = {
        {.step = "the user selects a plan in the browser",
         .from = WorkspaceSurface::restore,
         .select = [&] { navigation.selectSidebar(SidebarSelection::plan(plan)); },
         .selection = SidebarSelection::plan(plan),
         .surface = WorkspaceSurface::main,
         .userSelections = 1},
        {.step = "the user selects the same plan in the wizard",
         .from = WorkspaceSurface::onboarding,
         .select = [&] { navigation.selectSidebar(SidebarSelection::plan(plan)); },
         .selection = SidebarSelection::plan(plan),
         .surface = WorkspaceSurface::main,
         .userSelections = 1},
        {.step = "the selection moves to a location in the browser",
         .from = WorkspaceSurface::restore,
         .select = [&] { navigation.moveSidebarSelection(SidebarSelection::location(location)); },
         .selection = SidebarSelection::location(location),
         .surface = WorkspaceSurface::restore},
        {.step = "the selection goes in the wizard",
         .from = WorkspaceSurface::onboarding,
         .select = [&] { navigation.moveSidebarSelection(std::nullopt); },
         .selection = std::nullopt,
         .surface = WorkspaceSurface::onboarding},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.step);
        navigation.showSurface(test.from);
        QSignalSpy userSelections(&navigation, &NavigationModel::sidebarSelected);
        test.select();
        EXPECT_EQ(navigation.sidebarSelection(), test.selection);
        EXPECT_EQ(navigation.surface(), test.surface);
        EXPECT_EQ(userSelections.count(), test.userSelections);
    }
}

// One sheet at a time: a sheet shown takes the place of the one shown, and showing the one shown
// again is told again (its view presents it afresh).
TEST_F(NavigationModelTest, OneSheetAtATimeAndEveryShowingIsTold)
{
    QSignalSpy sheetChanges(&navigation, &NavigationModel::activeSheetChanged);
    EXPECT_FALSE(navigation.activeSheet());
    const QUuid location = QUuid::createUuid();
    navigation.showSheet(ActiveSheet::editLocation(location));
    navigation.showSheet(ActiveSheet::diagnosticLogs());
    EXPECT_EQ(navigation.activeSheet(), ActiveSheet::diagnosticLogs());
    navigation.showSheet(ActiveSheet::diagnosticLogs());
    EXPECT_EQ(sheetChanges.count(), 3);
    navigation.closeSheet();
    EXPECT_FALSE(navigation.activeSheet());
    // The sidebar and the surface are not the sheet's.
    EXPECT_FALSE(navigation.sidebarSelection());
    EXPECT_EQ(navigation.surface(), WorkspaceSurface::main);
}

// The settings window opens on the page asked for once the application has said how it shows the
// window; before, the page is turned all the same.
TEST_F(NavigationModelTest, SettingsOpenOnThePageAskedFor)
{
    navigation.openSettings(SettingsTab::about);
    EXPECT_EQ(navigation.settingsTab(), SettingsTab::about);

    QList<SettingsTab> shownOn;
    navigation.setOpenSettingsWindowHandler([&] { shownOn.append(navigation.settingsTab()); });
    navigation.openSettings(SettingsTab::general);
    navigation.openSettings(SettingsTab::general);
    EXPECT_EQ(shownOn, (QList<SettingsTab>{SettingsTab::general, SettingsTab::general}));
    navigation.selectSettingsTab(SettingsTab::about);
    EXPECT_EQ(shownOn.size(), 2);
}

} // namespace
} // namespace halvet::test
