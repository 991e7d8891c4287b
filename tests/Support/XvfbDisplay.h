#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <xcb/xcb.h>

namespace halvet::test {

// A private X server (Xvfb, on a display number it picks itself) for tests that run the real
// application on X11, and a connection of the test's own to it: the top-level windows in their
// stacking order, a window of another application to bury one under, and the startup-notification
// messages that clients send to the root window. There is no window manager: a raise is the X
// server's own restacking.
class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();

    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    bool isRunning() const { return m_connection != nullptr; }
    QString errorString() const { return m_error; }
    // ":<number>", for DISPLAY.
    QString name() const { return m_name; }

    // The mapped top-level windows, bottom to top.
    QList<xcb_window_t> stackingOrder();
    // The window's WM_NAME.
    QString windowName(xcb_window_t window);
    // The topmost mapped top-level window named `name`; 0 when none is.
    xcb_window_t findWindow(const QString &name);
    // Maps a plain window of the test's own above every other.
    xcb_window_t createWindow();

    // Startup-notification messages sent to the root window since the last call, each put
    // together from its pieces.
    QList<QByteArray> takeStartupMessages();

    // Plays the desktop's tray: owns the tray selection of the screen, which tells clients that
    // a tray is there. False when another client owns it.
    bool provideSystemTray();
    // The windows that asked the tray to dock them as icons since the last call.
    QList<xcb_window_t> takeDockRequests();

private:
    xcb_atom_t atom(const char *name);
    // Sorts the events that arrived: startup messages and dock requests.
    void readEvents();

    QProcess m_server;
    QString m_name;
    QString m_error;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    QByteArray m_pendingMessage;
    QList<QByteArray> m_messages;
    xcb_window_t m_tray = 0;
    QList<xcb_window_t> m_dockRequests;
};

} // namespace halvet::test
