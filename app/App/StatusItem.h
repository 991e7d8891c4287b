#pragma once

#include "MenuBarStatusDot.h"
#include "StatusItemIconFrames.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

class QSystemTrayIcon;

namespace halvet {

// The application's icon in the desktop's tray for the whole run: a symbolic icon of the theme
// that the panel colours, with the status dot (StatusItemIconPainter), the status text as its tool
// tip, shown or hidden by the setting "halvet.showMenuBarIcon"
// (shown when absent). Where the desktop has no tray the item simply never appears.
class StatusItem : public QObject
{
    Q_OBJECT

public:
    static QString visibilitySettingsKey() { return QStringLiteral("halvet.showMenuBarIcon"); }
    // Milliseconds between two frames of the pulse.
    static constexpr int pulseFrameMs = StatusItemIconFrames::frameMs;

    explicit StatusItem(QObject *parent = nullptr);
    ~StatusItem() override;

    // Whether the desktop has a tray that shows the item.
    static bool hostAvailable();

    void setIndicator(MenuBarIndicatorState state, const QString &toolTip);
    // Shows or hides the item as the setting says.
    void syncVisibility();

    bool isShown() const { return m_shown; }
    QString toolTip() const;
    const MenuBarStatusDot &dot() const { return m_dot; }
    const StatusItemIconFrames &frames() const { return m_frames; }
    // Where the tray shows the item on the screen; empty when the tray does not tell.
    QRect geometry() const;
    QSystemTrayIcon &trayIcon() { return *m_trayIcon; }

signals:
    // The user clicked the item.
    void clicked();
    // The user double-clicked the item.
    void doubleClicked();
    // The setting hid the item.
    void hidden();

private:
    void repaint();

    QSystemTrayIcon *m_trayIcon;
    MenuBarStatusDot m_dot;
    StatusItemIconFrames m_frames;
    QTimer m_pulseTimer;
    bool m_shown = false;
};

} // namespace halvet
