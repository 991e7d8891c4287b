#include "NavigationModel.h"
#include "PartFields.h"

namespace halvet {

NavigationModel::NavigationModel(QObject *parent)
    : QObject(parent)
{
}

void NavigationModel::setOpenSettingsWindowHandler(std::function<void()> handler)
{
    m_openSettingsWindowHandler = std::move(handler);
}

void NavigationModel::selectSidebar(const SidebarSelection &selection)
{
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
    selectSettingsTab(tab);
    if (m_openSettingsWindowHandler)
        m_openSettingsWindowHandler();
}

} // namespace halvet
