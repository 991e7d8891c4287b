/*
 * Holds the state of the file-access guide and derives its texts and colours from the granted
 * flag, the language and the theme. A timer calls recheck while the guide is on screen. recheck
 * only asks for a refresh through an action; the outcome comes back through setInputs, whose
 * changed signal renews what is shown. The buttons likewise work through functions handed in from
 * outside, and a function that was not set makes its button do nothing.
 */
#include "FullDiskAccessGuideViewState.h"

#include "Views/Style/Theme.h"

#include "Platform/AppIdentity.h"

namespace halvet {

FullDiskAccessGuideViewState::FullDiskAccessGuideViewState(QObject *parent)
    : QObject(parent)
{
    m_recheckTimer.setInterval(recheckIntervalMs);
    // Qt's default coarse timer may be off by 5 percent, which is 50 ms on a one-second interval;
    // the precise type keeps to milliseconds.
    m_recheckTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_recheckTimer, &QTimer::timeout, this, &FullDiskAccessGuideViewState::recheck);
    // The colours are read from the theme on each call and not stored, so a theme change has to be
    // passed on as changed for bindings to read them again.
    connect(Theme::shared(), &Theme::colorsChanged, this, &FullDiskAccessGuideViewState::changed);
}

void FullDiskAccessGuideViewState::setInputs(bool granted, AppLanguage language)
{
    // Repeated checks can deliver the same values again and again; without this test each would
    // make every binding on changed evaluate anew.
    if (granted == m_granted && language == m_language)
        return;
    m_granted = granted;
    m_language = language;
    emit changed();
}

void FullDiskAccessGuideViewState::setActions(Actions actions)
{
    m_actions = std::move(actions);
    // hasCloseAction depends on the actions and is announced by changed.
    emit changed();
}

void FullDiskAccessGuideViewState::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    updateRecheckLoop();
    emit activeChanged();
}

void FullDiskAccessGuideViewState::setWindowVisibility(int visibility)
{
    if (visibility == m_windowVisibility)
        return;
    m_windowVisibility = visibility;
    updateRecheckLoop();
    emit activeChanged();
}

void FullDiskAccessGuideViewState::updateRecheckLoop()
{
    // Both conditions must hold. An active guide in a normal window re-checks; minimising the
    // window stops the timer, and restoring it checks at once and starts the timer again.
    const bool onScreen = m_active && m_windowVisibility != QWindow::Hidden && m_windowVisibility != QWindow::Minimized;
    // Compares the wanted state with the running timer, so going from windowed to maximised
    // neither restarts the interval nor causes an extra check.
    if (onScreen == m_recheckTimer.isActive())
        return;
    if (onScreen) {
        recheck(); // at once, before the first second has passed
        m_recheckTimer.start();
    } else {
        m_recheckTimer.stop();
    }
}

QColor FullDiskAccessGuideViewState::stateColor() const
{
    return m_granted ? Theme::shared()->green() : Theme::shared()->orange();
}

QColor FullDiskAccessGuideViewState::statusTextColor() const
{
    // Until access is granted the text keeps the primary colour, unlike stateColor, which turns
    // orange.
    return m_granted ? Theme::shared()->green() : Theme::shared()->primary();
}

QColor FullDiskAccessGuideViewState::statusLineFill() const
{
    // Fill and border are the same state colour at 10 and 32 percent opacity, so both switch from
    // orange to green together with it.
    return Theme::alpha(stateColor(), 0.10);
}

QColor FullDiskAccessGuideViewState::statusLineBorder() const
{
    return Theme::alpha(stateColor(), 0.32);
}

QString FullDiskAccessGuideViewState::title() const
{
    return text("文件访问权限快速授权", "Quick File Access Setup");
}

QString FullDiskAccessGuideViewState::whyTitle() const
{
    return text("为什么 Halvet 读不到某些文件夹？", "Why can't Halvet read some folders?");
}

QString FullDiskAccessGuideViewState::explanation() const
{
    return text("Linux 没有单独的文件访问授权：Halvet 能读取的，就是当前用户能读取的。读不到主文件夹中的私有文件夹时，"
                "通常是 Halvet 运行在沙盒中（例如 Flatpak），或这些文件夹的权限不允许当前用户读取。",
                "Linux has no separate file access permission: Halvet reads what your user can read. When it cannot read "
                "private folders in your home folder, it usually runs in a sandbox (such as Flatpak), or those folders' "
                "permissions keep your user out.");
}

QString FullDiskAccessGuideViewState::firstStep() const
{
    return text("1. 在沙盒中运行时，允许 Halvet 访问主文件夹，例如：", "1. In a sandbox, allow Halvet to access your home folder, for example:");
}

QString FullDiskAccessGuideViewState::sandboxCommand()
{
    // The literal ends in a space, which separates the option from the application's identifier.
    // Nothing here depends on the language, which is why the property can be constant.
    return QStringLiteral("flatpak override --user --filesystem=home ") + AppIdentity::bundleIdentifier();
}

QString FullDiskAccessGuideViewState::copyCommandText() const
{
    return text("复制", "Copy");
}

QString FullDiskAccessGuideViewState::secondStep() const
{
    return text("2. 在文件管理器中检查这些文件夹的权限，确保当前用户可以读取", "2. In the file manager, check that your user can read these folders");
}

QString FullDiskAccessGuideViewState::revealText() const
{
    return text("在文件管理器中定位…", "Reveal in File Manager…");
}

QString FullDiskAccessGuideViewState::statusText() const
{
    return m_granted ? text("✓ 文件访问权限已开启（无需重启立即生效）", "✓ File Access Granted (Active immediately, no restart needed)")
                     : text("自动检测中… Halvet 能读取这些文件夹后自动变绿，无需重启",
                            "Watching automatically… turns green once Halvet can read these folders, no restart needed");
}

QString FullDiskAccessGuideViewState::recheckText() const
{
    return text("重新检测", "Re-check");
}

QString FullDiskAccessGuideViewState::footerNote() const
{
    return text("未授权时仍可开启自动备份，常规代码与配置文件目录可正常执行。",
                "Auto-backup can still run for developer and config folders even without file access.");
}

QString FullDiskAccessGuideViewState::doneText() const
{
    return text("完成", "Done");
}

void FullDiskAccessGuideViewState::recheck()
{
    // Nothing is read back here: m_granted changes only when setInputs is called with a new value.
    if (m_actions.refreshSystemSnapshot)
        m_actions.refreshSystemSnapshot();
}

void FullDiskAccessGuideViewState::reveal()
{
    if (m_actions.revealHomeFolder)
        m_actions.revealHomeFolder();
}

void FullDiskAccessGuideViewState::copyCommand()
{
    // Takes the text from the same function as the command on screen, so what is copied matches
    // what is shown.
    if (m_copyToClipboard)
        m_copyToClipboard(sandboxCommand());
}

void FullDiskAccessGuideViewState::close()
{
    if (m_actions.close)
        m_actions.close();
}

void FullDiskAccessGuideViewState::done()
{
    recheck();
    // Closing comes last, so nothing here touches the guide after the close action has run.
    // Without such an action, done is just a re-check.
    close();
}

} // namespace halvet
