/*
 * Turns logind's PrepareForSleep signal into resumedFromSleep(): the constructor subscribes, and
 * the slot drops the announcement that a sleep begins.
 */
#include "LogindSleepMonitor.h"

namespace halvet {

LogindSleepMonitor::LogindSleepMonitor(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent)
{
    if (!systemBus.isConnected())
        return;
    // QDBusConnection::connect() is not const, so it is called on a copy, which refers to the same
    // connection.
    QDBusConnection bus(systemBus);
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));
}

void LogindSleepMonitor::prepareForSleep(bool goingToSleep)
{
    if (!goingToSleep)
        emit resumedFromSleep();
}

} // namespace halvet
