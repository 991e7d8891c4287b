#pragma once

#include <QDBusConnection>
#include <QString>
#include <mutex>

namespace halvet {

// One held sleep lock: logind's "idle" inhibitor on the system bus and, where the desktop portal
// exists, the portal's suspend inhibition on the session bus (some desktops' automatic suspend
// heeds only that one). It keeps the system from sleeping while idle, nothing more: the screen
// still blanks and locks, and a suspend the user asks for still happens. Held from creation until
// the first release() or destruction; both are released together, exactly once.
class SleepAssertionToken final
{
public:
    // Asks logind and the portal; what is absent or refuses is simply not held.
    SleepAssertionToken(const QString &reason, const QDBusConnection &systemBus, const QDBusConnection &sessionBus);
    ~SleepAssertionToken();

    SleepAssertionToken(const SleepAssertionToken &) = delete;
    SleepAssertionToken &operator=(const SleepAssertionToken &) = delete;

    void release();
    // Whether logind or the portal granted an inhibition.
    bool isActiveOnSystem() const { return m_isActiveOnSystem; }

private:
    std::mutex m_lock;
    int m_descriptor = -1;
    QDBusConnection m_sessionBus;
    QString m_portalRequest; // empty when the portal holds nothing
    bool m_isActiveOnSystem = false;
};

} // namespace halvet
