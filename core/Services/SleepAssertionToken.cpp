#include "SleepAssertionToken.h"

#include "Platform/AppIdentity.h"
#include "Platform/LogindInhibitor.h"

#include <unistd.h>

namespace halvet {

namespace {
int takeInhibitor(const QString &reason, const QDBusConnection &bus)
{
    return LogindInhibitor::inhibit(bus, QStringLiteral("idle"), AppIdentity::productName(), reason,
                                    QStringLiteral("block"));
}
} // namespace

SleepAssertionToken::SleepAssertionToken(const QString &reason, const QDBusConnection &bus)
    : m_descriptor(takeInhibitor(reason, bus))
    , m_isActiveOnSystem(m_descriptor >= 0)
{
}

SleepAssertionToken::~SleepAssertionToken()
{
    release();
}

void SleepAssertionToken::release()
{
    int descriptor = -1;
    {
        std::lock_guard guard(m_lock);
        std::swap(descriptor, m_descriptor);
    }
    if (descriptor >= 0)
        ::close(descriptor);
}

} // namespace halvet
