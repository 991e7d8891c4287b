// Navigation and the user's settings: language, appearance, cache cap, notifications, launch at
// login and the dismissed full-disk-access banners.
#include "BackupWorkbenchViewModel.h"
#include "MaintenanceModel.h"
#include "WorkbenchSettingKeys.h"

#include "Persistence/WorkspaceValueCodec.h"
#include "Security/SecretRedactor.h"
#include "Services/RelativeDateFormatter.h"

#include <QSettings>
#include <algorithm>

namespace halvet {

namespace {

// 1,073,741,824 bytes. The 64-bit type carries over to the product with the cap: 20 of these are
// 21,474,836,480 bytes, more than a 32-bit int can hold.
constexpr qint64 kGibibyte = qint64(1) << 30;

} // namespace

// Choosing an item also leaves behind the error shown for the previous one, with its lock flag,
// and returns to the main surface from any other.
void BackupWorkbenchViewModel::selectSidebar(const SidebarSelection &selection)
{
    setSidebarSelection(selection);
    setActiveErrorMessage(std::nullopt);
    setIsRepositoryLockedError(false);
    if (m_surface != WorkspaceSurface::main)
        setSurface(WorkspaceSurface::main);
}

void BackupWorkbenchViewModel::showSurface(WorkspaceSurface surface)
{
    setSurface(surface);
}

void BackupWorkbenchViewModel::showSheet(const ActiveSheet &sheet)
{
    setActiveSheet(sheet);
}

void BackupWorkbenchViewModel::closeSheet()
{
    setActiveSheet(std::nullopt);
}

void BackupWorkbenchViewModel::selectSettingsTab(SettingsTab tab)
{
    setSettingsTab(tab);
}

void BackupWorkbenchViewModel::setQuitGuardShown(bool shown)
{
    setIsShowingQuitGuard(shown);
}

void BackupWorkbenchViewModel::setAppLanguage(AppLanguage language)
{
    assign(m_appLanguage, language, &Self::appLanguageChanged);
    // Must follow the assignment, so that texts already on screen are rebuilt in the new language.
    relocalizeShownTexts();
    storeSetting(WorkbenchSettingKeys::appLanguage(), rawValue(language));
}

void BackupWorkbenchViewModel::setAppAppearance(AppAppearance appearance)
{
    assign(m_appAppearance, appearance, &Self::appAppearanceChanged);
    storeSetting(WorkbenchSettingKeys::appAppearance(), rawValue(appearance));
}

// Brings the cap into the range 1 to 20, so 0 becomes 1 and 50 becomes 20. The limited value is
// the one shown, stored and used for trimming, which runs detached after this returns.
void BackupWorkbenchViewModel::updateCacheCapGB(int gigabytes)
{
    const int cap = std::clamp(gigabytes, 1, 20);
    setCacheCapGB(cap);
    storeSetting(WorkbenchSettingKeys::cacheCapGB(), cap);
    m_maintenance->runCacheCapMaintenance(cap * kGibibyte).detach();
}

void BackupWorkbenchViewModel::updateNotifyFailure(bool enabled)
{
    setNotifyOnFailure(enabled);
    storeSetting(WorkbenchSettingKeys::notifyFailure(), enabled);
    // Asked only when switching on; switching off needs no permission. updateNotifySuccess follows
    // the same rule.
    if (enabled)
        askForNotificationPermissionOnce();
}

void BackupWorkbenchViewModel::updateNotifySuccess(bool enabled)
{
    setNotifyOnSuccess(enabled);
    storeSetting(WorkbenchSettingKeys::notifySuccess(), enabled);
    if (enabled)
        askForNotificationPermissionOnce();
}

// Measured against the clock at the time of the call, so a text that stays on screen has to be
// requested again to keep up.
QString BackupWorkbenchViewModel::formatRelativeDate(const QDateTime &date) const
{
    return RelativeDateFormatter::format(date, now(), resolved(m_appLanguage));
}

// Tries the change, reads back what the system now holds, then sets or clears the error text. A
// success therefore also removes the message of an earlier failure.
void BackupWorkbenchViewModel::setLaunchAtLogin(bool enabled)
{
    std::exception_ptr failure;
    try {
        m_loginItemManager.setEnabled(enabled);
    } catch (...) {
        failure = std::current_exception();
    }
    // The switch shows the real state, whether or not the change worked.
    readLaunchAtLogin();
    // The settings window, where the switch is, says why it did not.
    assign(m_launchAtLoginError,
           failure ? SecretRedactor::redactPatterns(describeError(failure), {}) : QString(),
           &Self::launchAtLoginErrorChanged);
    // Reported last, when the switch and its own message are already up to date.
    if (failure)
        reportError(failure);
}

// Asks the login item manager and not the stored settings, so changes made outside the program
// show up as well.
void BackupWorkbenchViewModel::readLaunchAtLogin()
{
    setLaunchAtLoginEnabled(m_loginItemManager.isEnabled());
    assign(m_launchAtLoginStartsMissingProgram, m_loginItemManager.startsMissingProgram(),
           &Self::launchAtLoginStartsMissingProgramChanged);
}

void BackupWorkbenchViewModel::openSettings(const SettingsTab &tab)
{
    // Set before the window is opened, so that it comes up on the requested tab. Without a handler
    // only the tab changes.
    setSettingsTab(tab);
    if (m_openSettingsWindowHandler)
        m_openSettingsWindowHandler();
}

// Dismissing the same plan twice leaves the set as it was.
void BackupWorkbenchViewModel::dismissFDABanner(const QUuid &planID)
{
    // Works on a copy, so the setter still has the old set to compare with the new one.
    QSet<QUuid> dismissed = m_dismissedFDABannerPlanIDs;
    dismissed.insert(planID);
    setDismissedFDABannerPlanIDs(dismissed);
    QStringList stored;
    // std::as_const keeps the loop from detaching the shared Qt container. A QSet has no fixed
    // order, so the stored list has none either.
    for (const QUuid &id : std::as_const(dismissed))
        stored.append(WorkspaceValueCodec::uuidText(id));
    // Writes the whole list each time, replacing the earlier one.
    storeSetting(WorkbenchSettingKeys::dismissedFDABannerPlanIDs(), stored);
}

} // namespace halvet
