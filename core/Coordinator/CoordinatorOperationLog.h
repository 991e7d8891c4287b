#pragma once

#include <QString>
#include <QUuid>
#include <chrono>

namespace halvet {

// Tells the coordinator's log (halvet.coordinator) that an operation began and, when the scope
// ends, how it ended: done, or failed (left by an exception) or stopped, with its duration. What
// went wrong is told by the error itself and by the engine's log of the command. The subject is a
// record's identifier or a name the user gave; never a secret.
class CoordinatorOperationLog
{
public:
    CoordinatorOperationLog(const char *operation, const QString &subject);
    CoordinatorOperationLog(const char *operation, const QUuid &recordID);
    ~CoordinatorOperationLog();

    CoordinatorOperationLog(const CoordinatorOperationLog &) = delete;
    CoordinatorOperationLog &operator=(const CoordinatorOperationLog &) = delete;

private:
    bool m_enabled = false;
    const char *m_operation;
    QString m_subject;
    int m_exceptionsAtStart = 0;
    std::chrono::steady_clock::time_point m_started;
};

} // namespace halvet
