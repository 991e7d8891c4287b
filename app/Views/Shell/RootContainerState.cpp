/*
 * Supplies the application's root with its locale name, menu and window texts, and its stopping
 * and update states, and passes on its commands. Nothing is cached: the getters read the settings,
 * the stopping function and the updater on every call. Changes in any of the three are relayed as
 * the one changed signal, which tells QML to read again.
 */
#include "RootContainerState.h"

#include "Services/SoftwareUpdater.h"
#include "ViewModels/SettingsModel.h"
#include "Views/Components/ScreenParts.h"

namespace halvet {

RootContainerState::Parts RootContainerState::Parts::from(const ScreenParts &screen)
{
    // Filled by position, so the order must match the members of Parts.
    return {screen.settings, screen.services.isStopping, screen.services.followStopping};
}

// The updater is used without a null check here and in later calls, so it must exist and outlive
// this object.
RootContainerState::RootContainerState(Parts parts, SoftwareUpdater *updater, Actions actions, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_updater(updater)
    , m_actions(std::move(actions))
{
    connect(&m_parts.settings, &SettingsModel::appLanguageChanged, this, &RootContainerState::changed);
    // Following the stop is optional; without that function, changed is not emitted for it.
    if (m_parts.followStopping)
        m_parts.followStopping(this, [this] { emit changed(); });
    connect(updater, &SoftwareUpdater::canCheckForUpdatesChanged, this, &RootContainerState::changed);
}

AppLanguage RootContainerState::language() const
{
    return m_parts.settings.appLanguage();
}

// Works on the resolved language, and whatever does not resolve to English gets the Chinese
// locale.
QString RootContainerState::localeName(AppLanguage language)
{
    return resolved(language) == ResolvedLanguage::en ? QStringLiteral("en_US") : QStringLiteral("zh_CN");
}

QString RootContainerState::settingsWindowTitle(AppLanguage language)
{
    return localized(language, QStringLiteral("设置"), QStringLiteral("Settings"));
}

QString RootContainerState::localeName() const
{
    return localeName(language());
}

QString RootContainerState::settingsWindowTitle() const
{
    return settingsWindowTitle(language());
}

QString RootContainerState::settingsCommandText() const
{
    return localized(language(), QStringLiteral("设置…"), QStringLiteral("Settings…"));
}

bool RootContainerState::isStopping() const
{
    // Without a function to ask, the application counts as not stopping.
    return m_parts.isStopping && m_parts.isStopping();
}

QString RootContainerState::stoppingText() const
{
    return localized(language(), QStringLiteral("正在停止任务并退出…"), QStringLiteral("Stopping tasks and quitting…"));
}

QString RootContainerState::menuButtonText() const
{
    return localized(language(), QStringLiteral("主菜单"), QStringLiteral("Main Menu"));
}

QString RootContainerState::quitCommandText() const
{
    return localized(language(), QStringLiteral("退出 Halvet"), QStringLiteral("Quit Halvet"));
}

QString RootContainerState::checkForUpdatesText() const
{
    return localized(language(), QStringLiteral("检查更新…"), QStringLiteral("Check for Updates…"));
}

bool RootContainerState::canCheckForUpdates() const
{
    return m_updater->canCheckForUpdates();
}

void RootContainerState::openSettings()
{
    if (m_actions.openSettingsWindow)
        m_actions.openSettingsWindow();
}

void RootContainerState::quit()
{
    if (m_actions.quit)
        m_actions.quit();
}

// Asks the updater again at the moment of the call, so a command from a menu item that is out of
// date does nothing. A controller is required as well, which canCheckForUpdates here does not test
// itself.
void RootContainerState::checkForUpdates()
{
    if (m_updater->hasController() && m_updater->canCheckForUpdates())
        m_updater->checkForUpdates();
}

} // namespace halvet
