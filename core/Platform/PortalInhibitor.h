#pragma once

#include <QDBusConnection>
#include <QString>
#include <optional>

namespace halvet {

// Takes an inhibition from the desktop portal (org.freedesktop.portal.Inhibit on the session
// bus). Desktops whose automatic suspend does not heed logind's inhibitors heed this one. The
// inhibition lasts until Close is called on its request object, or until this process leaves
// the bus.
class PortalInhibitor
{
public:
    // The portal's flags.
    static constexpr uint kSuspend = 4;
    static constexpr uint kIdle = 8;

    struct Inhibition
    {
        QString requestPath; // the request object that holds the inhibition
        bool granted = false; // false: the portal did not answer in time and may still grant it
    };

    // Asks the portal for an inhibition. When the portal does not answer within the time-out it
    // may still grant it later, on the request path the handle token gives: that path is
    // returned (not granted) so that it can be closed with the rest. Nothing when there is no
    // portal or it refuses.
    static std::optional<Inhibition> inhibit(const QDBusConnection &bus, uint flags, const QString &reason,
                                             int timeoutMs = 2000);
    // Ends the inhibition of the request. Whether the portal confirmed it.
    static bool release(const QDBusConnection &bus, const QString &requestPath, int timeoutMs = 2000);

    // The object path of the request made on the bus with the handle token:
    // "/org/freedesktop/portal/desktop/request/" + the caller's unique name without ":" and with
    // "." replaced by "_" + "/" + the token.
    static QString requestPath(const QDBusConnection &bus, const QString &handleToken);
};

} // namespace halvet
