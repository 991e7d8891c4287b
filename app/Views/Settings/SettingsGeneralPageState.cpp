/*
 * Derives the general page's texts, picker entries and switch positions from the last inputs, and
 * passes user choices on to the actions. A choice does not alter m_inputs here: the page shows it
 * once setInputs() brings the new value back. Both pickers work by position, so the option lists,
 * the current index and the choose methods rely on the same order of languages or appearances.
 * Actions that were not set are skipped.
 */
#include "SettingsGeneralPageState.h"

#include "Views/Style/Theme.h"

#include <QVariantMap>

namespace halvet {

SettingsGeneralPageState::SettingsGeneralPageState(QObject *parent)
    : QObject(parent)
{
    // fileAccessColor() takes its colour from the shared theme, not from the inputs, so a change
    // of theme colours has to be announced like an input change for bindings to read it again.
    connect(Theme::shared(), &Theme::colorsChanged, this, &SettingsGeneralPageState::changed);
}

void SettingsGeneralPageState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // Signals even when the new inputs equal the old ones, and with it the option lists are read
    // and built anew. A caller that wants to avoid this compares with inputs() first.
    emit changed();
}

QString SettingsGeneralPageState::systemGroupTitle() const { return text("系统", "System"); }
QString SettingsGeneralPageState::notificationsGroupTitle() const { return text("通知与权限", "Notifications & Permissions"); }
QString SettingsGeneralPageState::languageTitle() const { return text("界面语言", "Language"); }
QString SettingsGeneralPageState::languageCaption() const
{
    return text("跟随系统或手动固定显示语言", "Follow Linux or pick a language");
}

QVariantList SettingsGeneralPageState::languageOptions() const
{
    QVariantList options;
    // The entries keep the order of allAppLanguages(), which languageIndex() and chooseLanguage()
    // count by. Sorting or filtering them here alone would make a picked row select another
    // language. The titles depend on the current interface language, so the list changes with it.
    for (AppLanguage option : allAppLanguages())
        options.append(QVariantMap{{QStringLiteral("value"), rawValue(option)},
                                   {QStringLiteral("title"), optionTitle(option, m_inputs.language)}});
    return options;
}

int SettingsGeneralPageState::languageIndex() const
{
    // Gives -1 when the language is not in the list, which leaves no entry to point at.
    return int(allAppLanguages().indexOf(m_inputs.language));
}

QString SettingsGeneralPageState::appearanceTitle() const { return text("外观主题", "Appearance"); }
QString SettingsGeneralPageState::appearanceCaption() const
{
    return text("跟随系统或强制浅色 / 深色模式", "Follow Linux or lock Light / Dark mode");
}

QVariantList SettingsGeneralPageState::appearanceOptions() const
{
    QVariantList options;
    // The same rule as for the languages: the position in this list is what appearanceIndex()
    // returns and chooseAppearance() receives.
    for (AppAppearance option : allAppAppearances())
        options.append(QVariantMap{{QStringLiteral("value"), rawValue(option)},
                                   {QStringLiteral("title"), optionTitle(option, m_inputs.language)}});
    return options;
}

int SettingsGeneralPageState::appearanceIndex() const
{
    return int(allAppAppearances().indexOf(m_inputs.appearance));
}

QString SettingsGeneralPageState::launchAtLoginTitle() const { return text("开机自启动", "Launch at Login"); }
QString SettingsGeneralPageState::launchAtLoginCaption() const
{
    return text("登录后静音驻留后台并按时执行定时任务", "Runs quietly in background via autostart");
}
QString SettingsGeneralPageState::launchAtLoginError() const
{
    // The failure of the last change comes before the stale entry, so when both hold only the
    // failure is shown. showsLaunchAtLoginError() tests this result for emptiness, so a new reason
    // added here also makes the line appear.
    if (!m_inputs.launchAtLoginError.isEmpty())
        return m_inputs.launchAtLoginError;
    if (m_inputs.launchAtLoginStartsMissingProgram) {
        return text("开机自启动项指向的程序已不存在，登录时不会启动 Halvet。打开开关即可改为启动当前的 Halvet。",
                    "The autostart entry starts a program that no longer exists, so Halvet does not start at login. "
                    "Turn this on to start this copy of Halvet.");
    }
    return {};
}
QString SettingsGeneralPageState::approvalHint() const
{
    return text("需在「系统设置 → 开机自启动」中允许 Halvet 在后台运行。", "Needs approval in System Settings → Autostart.");
}
QString SettingsGeneralPageState::loginItemsButtonText() const { return text("打开开机自启动设置…", "Autostart Settings…"); }
QString SettingsGeneralPageState::hideTrayIconTitle() const { return text("隐藏托盘图标", "Hide Tray Icon"); }
QString SettingsGeneralPageState::hideTrayIconCaption() const
{
    return text("隐藏后可通过应用菜单或重新打开 Halvet 进入主窗口", "Open anytime via the application menu or relaunching Halvet");
}
QString SettingsGeneralPageState::autoUpdateTitle() const { return text("自动检查软件更新", "Automatically Check for Updates"); }
QString SettingsGeneralPageState::autoUpdateCaption() const
{
    // Follows the same condition as the switch itself, so a disabled switch comes with the reason.
    // An updater without a controller still shows the row, with this caption.
    if (!autoUpdateSwitchEnabled())
        return text("Linux 上不可用：由系统的软件包管理器更新 Halvet", "Unavailable on Linux: your package manager updates Halvet");
    return text("定期后台检查新版本", "Checks for new releases automatically");
}
QString SettingsGeneralPageState::failureAlertsTitle() const { return text("异常与超期系统通知", "Error & Stale Backup Alerts"); }
QString SettingsGeneralPageState::failureAlertsCaption() const
{
    return text("备份失败、校验出错或超过 3 天未备份时发送系统通知", "Native alert on errors or overdue backups");
}
QString SettingsGeneralPageState::completionTitle() const { return text("备份成功时静默提示", "Notify on Backup Completion"); }
QString SettingsGeneralPageState::completionCaption() const
{
    return text("每次增量快照完成写入后发送一条完成摘要", "Summary notification after each run");
}
QString SettingsGeneralPageState::fileAccessTitle() const { return text("文件访问权限", "File Access"); }

QString SettingsGeneralPageState::fileAccessStatus() const
{
    if (m_inputs.hasFullDiskAccess)
        return text("✓ 已授权（可读取桌面、文档与全盘目录）", "✓ Granted for Desktop, Documents & all folders");
    return text("尚未授权（常规开发目录不受影响，受保护目录需按指引授权）",
                "Not granted yet (regular dev folders work; follow the guide to grant)");
}

QColor SettingsGeneralPageState::fileAccessColor() const
{
    // The theme is asked at each call instead of keeping a colour, so that the status follows the
    // palette in use.
    return m_inputs.hasFullDiskAccess ? Theme::shared()->green() : Theme::shared()->orange();
}

QString SettingsGeneralPageState::guideButtonText() const { return text("授权引导…", "Guide…"); }

void SettingsGeneralPageState::chooseLanguage(int index)
{
    const auto options = allAppLanguages();
    // The index comes from the view and may be -1 when nothing is selected. Such a value, or one
    // past the end, is ignored, since at() requires an index inside the list.
    if (index >= 0 && index < options.size() && m_actions.setAppLanguage)
        m_actions.setAppLanguage(options.at(index));
}

void SettingsGeneralPageState::chooseAppearance(int index)
{
    const auto options = allAppAppearances();
    if (index >= 0 && index < options.size() && m_actions.setAppAppearance)
        m_actions.setAppAppearance(options.at(index));
}

void SettingsGeneralPageState::switchLaunchAtLogin(bool enabled)
{
    if (m_actions.setLaunchAtLogin)
        m_actions.setLaunchAtLogin(enabled);
}

void SettingsGeneralPageState::openLoginItemsSettings()
{
    if (m_actions.openLoginItemsSettings)
        m_actions.openLoginItemsSettings();
}

void SettingsGeneralPageState::switchHideTrayIcon(bool hidden)
{
    // The page speaks of hiding the icon while the action speaks of showing it, so the value is
    // turned round here, as hideTrayIcon() does for reading. Switching "hide" on passes false.
    if (m_actions.setShowMenuBarIcon)
        m_actions.setShowMenuBarIcon(!hidden);
}

void SettingsGeneralPageState::switchNotifyOnFailure(bool enabled)
{
    if (m_actions.updateNotifyFailure)
        m_actions.updateNotifyFailure(enabled);
}

void SettingsGeneralPageState::switchNotifyOnSuccess(bool enabled)
{
    if (m_actions.updateNotifySuccess)
        m_actions.updateNotifySuccess(enabled);
}

void SettingsGeneralPageState::openGuide()
{
    // The refresh is requested before the guide opens, so that the guide does not start from the
    // older reading alone. The two actions are checked separately: the guide opens even where no
    // refresh is set.
    if (m_actions.refreshSystemSnapshot)
        m_actions.refreshSystemSnapshot();
    if (m_actions.openFileAccessGuide)
        m_actions.openFileAccessGuide();
}

} // namespace halvet
