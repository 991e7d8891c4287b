/*
 * Holds the user's place in the application and turns the sidebar's selection into workspace
 * records on request. The selection stores only a kind and an id, so plans and locations are
 * looked up afresh each time and no stale copy is kept. Setters go through PartFields, which is
 * handed the signal to emit where the field has one. Start-up calls awaitStartingSurface() first
 * and showStartingSurface() once the surface is known.
 */
#include "NavigationModel.h"
#include "PartFields.h"
#include "WorkspaceModel.h"

namespace halvet {

NavigationModel::NavigationModel(const WorkspaceModel &workspace, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
{
    connect(this, &NavigationModel::sidebarSelectionChanged, this, &NavigationModel::selectionChanged);
    // The selection may stay put while the record behind it is edited or removed, so a workspace
    // change counts as a selection change too.
    connect(&m_workspace, &WorkspaceModel::workspaceStateChanged, this, &NavigationModel::selectionChanged);
}

void NavigationModel::setOpenSettingsWindowHandler(std::function<void()> handler)
{
    m_openSettingsWindowHandler = std::move(handler);
}

std::optional<BackupPlan> NavigationModel::selectedPlan() const
{
    if (!m_sidebarSelection || !m_sidebarSelection->isPlan())
        return std::nullopt;
    return m_workspace.planWithID(m_sidebarSelection->id());
}

std::optional<RepositoryProfile> NavigationModel::selectedLocation() const
{
    if (!m_sidebarSelection || !m_sidebarSelection->isLocation())
        return std::nullopt;
    return m_workspace.locationWithID(m_sidebarSelection->id());
}

std::optional<BackupPlan> NavigationModel::primaryPlan() const
{
    if (std::optional<BackupPlan> selected = selectedPlan())
        return selected;
    if (!m_workspace.workspaceState().plans.isEmpty())
        return m_workspace.workspaceState().plans.constFirst();
    return std::nullopt;
}

void NavigationModel::selectSidebar(const SidebarSelection &selection)
{
    // The selection moves before the signal, so listeners to sidebarSelected() already read the
    // new row. That signal is emitted even when the same row is chosen again.
    moveSidebarSelection(selection);
    emit sidebarSelected();
    showSurface(WorkspaceSurface::main);
}

void NavigationModel::moveSidebarSelection(const std::optional<SidebarSelection> &selection)
{
    PartFields::assign(*this, m_sidebarSelection, selection, &NavigationModel::sidebarSelectionChanged);
}

void NavigationModel::showSurface(WorkspaceSurface surface)
{
    PartFields::assign(*this, m_surface, surface, &NavigationModel::surfaceChanged);
}

void NavigationModel::awaitStartingSurface()
{
    PartFields::assign(*this, m_awaitsStartingSurface, true, &NavigationModel::surfaceChanged);
}

void NavigationModel::showStartingSurface(WorkspaceSurface surface)
{
    // When nobody waits, this is an ordinary showSurface().
    if (!m_awaitsStartingSurface) {
        showSurface(surface);
        return;
    }
    // One change: the surface comes with the end of the wait.
    m_surface = surface;
    PartFields::assign(*this, m_awaitsStartingSurface, false, &NavigationModel::surfaceChanged);
}

void NavigationModel::showSheet(const ActiveSheet &sheet)
{
    PartFields::assignAlways(*this, m_activeSheet, std::optional<ActiveSheet>(sheet),
                             &NavigationModel::activeSheetChanged);
}

void NavigationModel::closeSheet()
{
    PartFields::assignAlways(*this, m_activeSheet, std::optional<ActiveSheet>(), &NavigationModel::activeSheetChanged);
}

void NavigationModel::selectSettingsTab(SettingsTab tab)
{
    PartFields::assign(*this, m_settingsTab, tab, &NavigationModel::settingsTabChanged);
}

void NavigationModel::setQuitGuardShown(bool shown)
{
    PartFields::assign(*this, m_isShowingQuitGuard, shown);
}

void NavigationModel::openSettings(const SettingsTab &tab)
{
    // The page is turned first, so the window opens on it. Without a handler only the page
    // changes.
    selectSettingsTab(tab);
    if (m_openSettingsWindowHandler)
        m_openSettingsWindowHandler();
}

} // namespace halvet
