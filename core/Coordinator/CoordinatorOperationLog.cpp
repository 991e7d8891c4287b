/*
 * Logs the start of an operation from the constructor and its end from the destructor, so the
 * object has to live in the scope it times. Whether debug logging is on is read once, at the
 * start, which keeps the two lines paired.
 */
#include "CoordinatorOperationLog.h"

#include "Platform/LoggingCategories.h"

#include <exception>

namespace halvet {

// Only the pointer to the operation name is kept, so the string must outlive this object, as a
// literal does.
CoordinatorOperationLog::CoordinatorOperationLog(const char *operation, const QString &subject,
                                                 std::stop_token stopToken)
    : m_enabled(halvetCoordinatorLog().isDebugEnabled())
    , m_operation(operation)
{
    if (!m_enabled)
        return;
    m_subject = subject;
    m_stopToken = std::move(stopToken);
    m_exceptionsAtStart = std::uncaught_exceptions();
    m_started = std::chrono::steady_clock::now();
    qCDebug(halvetCoordinatorLog).noquote() << m_operation << m_subject << "- begins";
}

CoordinatorOperationLog::CoordinatorOperationLog(const char *operation, const QUuid &recordID,
                                                 std::stop_token stopToken)
    : CoordinatorOperationLog(operation, recordID.toString(QUuid::WithoutBraces), std::move(stopToken))
{
}

CoordinatorOperationLog::~CoordinatorOperationLog()
{
    if (!m_enabled)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    const char *ending = "done";
    // Comparing with the count at the start, not with zero, keeps a log created during unwinding
    // correct: 1 then and 1 now still means done.
    if (std::uncaught_exceptions() > m_exceptionsAtStart)
        ending = m_stopToken.stop_requested() ? "stopped" : "failed";
    qCDebug(halvetCoordinatorLog).noquote()
        << m_operation << m_subject << "-" << ending << "after" << QString::number(seconds, 'f', 2) << "s";
}

} // namespace halvet
