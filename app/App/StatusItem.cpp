/*
 * Keeps a tray icon in step with the indicator state, the theme and a stored visibility setting.
 * State changes, theme changes and the pulse timer all end in repaint(), which picks the icon from
 * m_frames; the timer runs only while the dot pulses.
 */
#include "StatusItem.h"

#include "Platform/AppIdentity.h"
#include "Platform/UserDefaults.h"
#include "Views/Style/Theme.h"

#include <QSystemTrayIcon>

namespace halvet {

StatusItem::StatusItem(QObject *parent)
    : QObject(parent)
    , m_trayIcon(new QSystemTrayIcon(this))
{
    m_trayIcon->setToolTip(AppIdentity::productName());
    m_pulseTimer.setInterval(pulseFrameMs);
    connect(&m_pulseTimer, &QTimer::timeout, this, &StatusItem::repaint);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click arrives as a click and then the double click: the first opens the
        // popover, the second opens the main window, which closes the popover again.
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
        else if (reason == QSystemTrayIcon::DoubleClick)
            emit doubleClicked();
    });
    connect(Theme::shared(), &Theme::colorsChanged, this, [this] {
        // The stored frames were made with the old colours and would otherwise be used again.
        m_frames.clear();
        repaint();
    });
    connect(&UserDefaults::standard(), &UserDefaults::didChange, this, [this](const QString &key) {
        if (key == visibilitySettingsKey())
            syncVisibility();
    });
    repaint();
    // m_shown starts false, so a setting that hides the item returns early here and hidden() is
    // not emitted during construction.
    syncVisibility();
}

StatusItem::~StatusItem() = default;

bool StatusItem::hostAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItem::setIndicator(MenuBarIndicatorState state, const QString &toolTip)
{
    // An unchanged state skips the timer and the repaint, so calls that bring only a new tool tip
    // do not disturb a running pulse.
    if (m_dot.apply(state)) {
        if (m_dot.isPulsing())
            m_pulseTimer.start();
        else
            m_pulseTimer.stop();
        repaint();
    }
    if (m_trayIcon->toolTip() != toolTip)
        m_trayIcon->setToolTip(toolTip);
}

void StatusItem::syncVisibility()
{
    const bool shown = UserDefaults::standard().boolValue(visibilitySettingsKey(), true);
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_trayIcon->setVisible(shown);
    if (!shown)
        emit hidden();
}

QString StatusItem::toolTip() const
{
    return m_trayIcon->toolTip();
}

QRect StatusItem::geometry() const
{
    return m_trayIcon->geometry();
}

void StatusItem::repaint()
{
    // -1 stands for no pulse frame, used when idle and after a failure.
    const int frame = m_dot.isPulsing() ? StatusItemIconFrames::pulseFrame(m_dot.pulseElapsedMs()) : -1;
    const QIcon icon = m_frames.icon(m_dot.state(), frame, Theme::shared()->isDark());
    // Equal cache keys mean the same icon is already set, so timer ticks that fall on the same
    // frame do not send it to the tray again.
    if (icon.cacheKey() != m_trayIcon->icon().cacheKey())
        m_trayIcon->setIcon(icon);
}

} // namespace halvet
