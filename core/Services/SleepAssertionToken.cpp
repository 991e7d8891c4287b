#include "SleepAssertionToken.h"

#include "Platform/AppIdentity.h"
#include "Platform/LogindInhibitor.h"
#include "Platform/PortalInhibitor.h"

#include <unistd.h>

namespace halvet {

SleepAssertionToken::SleepAssertionToken(const QString &reason, const QDBusConnection &systemBus,
                                         const QDBusConnection &sessionBus)
    : m_descriptor(LogindInhibitor::inhibit(systemBus, QStringLiteral("idle"), AppIdentity::productName(), reason,
                                            QStringLiteral("block")))
    , m_sessionBus(sessionBus)
{
    // Suspend only: the portal's idle flag is what screen savers and screen locks heed, and the
    // screen must still lock while a backup runs.
    const auto portal = PortalInhibitor::inhibit(m_sessionBus, PortalInhibitor::kSuspend, reason);
    if (portal)
        m_portalRequest = portal->requestPath;
    m_isActiveOnSystem = m_descriptor >= 0 || (portal && portal->granted);
}

SleepAssertionToken::~SleepAssertionToken()
{
    release();
}

void SleepAssertionToken::release()
{
    int descriptor = -1;
    QString portalRequest;
    {
        std::lock_guard guard(m_lock);
        std::swap(descriptor, m_descriptor);
        std::swap(portalRequest, m_portalRequest);
    }
    if (descriptor >= 0)
        ::close(descriptor);
    if (!portalRequest.isEmpty())
        PortalInhibitor::release(m_sessionBus, portalRequest);
}

} // namespace halvet
