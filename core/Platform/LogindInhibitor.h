#pragma once

#include <QDBusConnection>
#include <QString>

namespace halvet {

// Takes an inhibitor lock from systemd-logind. The lock lasts as long as the returned file
// descriptor stays open; closing it releases the lock.
class LogindInhibitor
{
public:
    // The descriptor (close-on-exec), or -1 when logind is absent, refuses, or does not answer
    // within the time-out.
    static int inhibit(const QDBusConnection &bus, const QString &what, const QString &who, const QString &why,
                       const QString &mode, int timeoutMs = 2000);
};

} // namespace halvet
