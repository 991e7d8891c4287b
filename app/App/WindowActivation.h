#pragma once

#include <QString>

class QWindow;

namespace halvet {

// Brings a window forward for a later start of the application, with the tokens its launcher
// gave that start, or for a click on a notification, with the token its server gave the click,
// so that the desktop accepts the activation of a window that is already open (buried or on
// another workspace) and ends the launch feedback:
// - Wayland: the activation token (XDG_ACTIVATION_TOKEN) is handed to Qt, which activates the
//   window with it;
// - X11: the startup id (DESKTOP_STARTUP_ID) gives the user time of the launch, with which the
//   window asks the window manager for the focus, and the launch's startup notification is
//   ended ("remove").
class WindowActivation
{
public:
    // Shows, raises and activates the window (restored when minimised).
    static void front(QWindow &window, const QString &activationToken = {}, const QString &startupID = {});

    // Ends the launch feedback of a start that shows no window (X11; elsewhere nothing).
    static void endLaunchFeedback(const QString &startupID);

    // The launch time in a startup id ("…_TIME<n>"); 0 when it has none.
    static quint32 startupTime(const QString &startupID);
    // The startup-notification message that ends the launch of the startup id.
    static QByteArray startupRemoveMessage(const QString &startupID);

private:
    static void activateOnX11(QWindow &window, const QString &startupID);
};

} // namespace halvet
