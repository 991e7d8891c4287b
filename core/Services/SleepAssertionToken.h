#pragma once

#include <QDBusConnection>
#include <QString>
#include <mutex>

namespace halvet {

// One held logind "idle" inhibitor: it keeps the machine from suspending when idle (never from
// a suspend the user asks for). Held from creation until the first release() or destruction;
// the lock is released with the system exactly once.
class SleepAssertionToken final
{
public:
    // Asks logind for the inhibitor; when it is absent or refuses, the token holds nothing.
    SleepAssertionToken(const QString &reason, const QDBusConnection &bus);
    ~SleepAssertionToken();

    SleepAssertionToken(const SleepAssertionToken &) = delete;
    SleepAssertionToken &operator=(const SleepAssertionToken &) = delete;

    void release();
    // Whether logind granted the inhibitor.
    bool isActiveOnSystem() const { return m_isActiveOnSystem; }

private:
    std::mutex m_lock;
    int m_descriptor = -1;
    const bool m_isActiveOnSystem;
};

} // namespace halvet
