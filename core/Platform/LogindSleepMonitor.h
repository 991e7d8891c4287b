#pragma once

#include <QDBusConnection>
#include <QObject>

namespace halvet {

// Reports the end of a system sleep: systemd-logind's PrepareForSleep(false) on the system bus.
// Without a connected bus it never reports anything.
class LogindSleepMonitor : public QObject
{
    Q_OBJECT
public:
    explicit LogindSleepMonitor(const QDBusConnection &systemBus = QDBusConnection::systemBus(),
                                QObject *parent = nullptr);

signals:
    void resumedFromSleep();

private slots:
    void prepareForSleep(bool goingToSleep);
};

} // namespace halvet
