#pragma once

#include "ActiveSheet.h"
#include "SettingsTab.h"
#include "SidebarSelection.h"
#include "WorkspaceSurface.h"

#include "Persistence/BackupPlan.h"
#include "Persistence/RepositoryProfile.h"

#include <QObject>
#include <functional>
#include <optional>

namespace halvet {

class WorkspaceModel;

// Where the user is: the surface shown, the sidebar's selection, the sheet over the main window,
// the settings window's page and the quit confirmation; and what the selection means in the
// workspace (the plan or location selected, the primary plan).
class NavigationModel : public QObject
{
    Q_OBJECT

public:
    // The selection is looked up in the workspace.
    explicit NavigationModel(const WorkspaceModel &workspace, QObject *parent = nullptr);

    WorkspaceSurface surface() const { return m_surface; }
    // Start-up has not yet read the workspace file that names the surface the main window starts
    // with: the window shows no surface until then.
    bool awaitsStartingSurface() const { return m_awaitsStartingSurface; }
    const std::optional<SidebarSelection> &sidebarSelection() const { return m_sidebarSelection; }
    const std::optional<ActiveSheet> &activeSheet() const { return m_activeSheet; }
    SettingsTab settingsTab() const { return m_settingsTab; }
    bool isShowingQuitGuard() const { return m_isShowingQuitGuard; }
    // The action that shows the settings window; the application sets it at launch.
    void setOpenSettingsWindowHandler(std::function<void()> handler);

    // The plan the sidebar selects, when the workspace has it.
    std::optional<BackupPlan> selectedPlan() const;
    // The location the sidebar selects, when the workspace has it.
    std::optional<RepositoryProfile> selectedLocation() const;
    // The selected plan, else the workspace's first plan: what a backup start without a plan means.
    std::optional<BackupPlan> primaryPlan() const;

    // The user selects a row of the sidebar: the workspace shows it (the snapshot browser closes).
    void selectSidebar(const halvet::SidebarSelection &selection);
    // Moves the sidebar's selection without the user (a plan saved, a record gone): the surface
    // stays, and no banner closes.
    void moveSidebarSelection(const std::optional<SidebarSelection> &selection);
    // Shows the surface: the workspace, the snapshot browser or the first-run wizard.
    void showSurface(WorkspaceSurface surface);
    // Start-up: no surface shows until the workspace file has named the one to start with.
    void awaitStartingSurface();
    void showStartingSurface(WorkspaceSurface surface);
    // Shows the sheet over the main window (in place of the one shown), or closes the one shown.
    void showSheet(const ActiveSheet &sheet);
    void closeSheet();
    // Turns the settings window to the page.
    void selectSettingsTab(SettingsTab tab);
    // Records whether the application's quit confirmation is on screen.
    void setQuitGuardShown(bool shown);
    // Turns the settings window to the page and shows it.
    void openSettings(const halvet::SettingsTab &tab);

signals:
    void surfaceChanged();
    void sidebarSelectionChanged();
    // Also when the sheet shown is shown again.
    void activeSheetChanged();
    void settingsTabChanged();
    // Any of the part's fields changed.
    void changed();
    // The user selected a row of the sidebar (also the one selected): the error banner closes.
    void sidebarSelected();
    // The selected plan, the selected location or the primary plan may have changed: the
    // selection moved, or the workspace's plans or locations changed.
    void selectionChanged();

private:
    const WorkspaceModel &m_workspace;
    WorkspaceSurface m_surface = WorkspaceSurface::main;
    bool m_awaitsStartingSurface = false;
    std::optional<SidebarSelection> m_sidebarSelection;
    std::optional<ActiveSheet> m_activeSheet;
    SettingsTab m_settingsTab = SettingsTab::general;
    bool m_isShowingQuitGuard = false;
    std::function<void()> m_openSettingsWindowHandler;
};

} // namespace halvet
