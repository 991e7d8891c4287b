#include "CoordinatorOperationLog.h"

#include "Platform/LoggingCategories.h"

#include <exception>

namespace halvet {

CoordinatorOperationLog::CoordinatorOperationLog(const char *operation, const QString &subject)
    : m_enabled(halvetCoordinatorLog().isDebugEnabled())
    , m_operation(operation)
{
    if (!m_enabled)
        return;
    m_subject = subject;
    m_exceptionsAtStart = std::uncaught_exceptions();
    m_started = std::chrono::steady_clock::now();
    qCDebug(halvetCoordinatorLog).noquote() << m_operation << m_subject << "- begins";
}

CoordinatorOperationLog::CoordinatorOperationLog(const char *operation, const QUuid &recordID)
    : CoordinatorOperationLog(operation, recordID.toString(QUuid::WithoutBraces))
{
}

CoordinatorOperationLog::~CoordinatorOperationLog()
{
    if (!m_enabled)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    qCDebug(halvetCoordinatorLog).noquote()
        << m_operation << m_subject << "-" << (std::uncaught_exceptions() > m_exceptionsAtStart ? "failed" : "done")
        << "after" << QString::number(seconds, 'f', 2) << "s";
}

} // namespace halvet
