#pragma once

#include <QString>
#include <QUuid>
#include <chrono>
#include <stop_token>
#include <utility>

namespace halvet {

// Tells the coordinator's log (halvet.coordinator) that an operation began and, when the scope
// ends, how it ended, with its duration: done; stopped (left by an exception after its stop token
// was asked to stop: a cancelled operation); or failed (left by any other exception). What went
// wrong is told by the error itself and by the engine's log of the command. The subject is a
// record's identifier or a name the user gave; never a secret.
class CoordinatorOperationLog
{
public:
    // An operation that cannot be stopped passes no stop token.
    CoordinatorOperationLog(const char *operation, const QString &subject, std::stop_token stopToken = {});
    CoordinatorOperationLog(const char *operation, const QUuid &recordID, std::stop_token stopToken = {});
    ~CoordinatorOperationLog();

    CoordinatorOperationLog(const CoordinatorOperationLog &) = delete;
    CoordinatorOperationLog &operator=(const CoordinatorOperationLog &) = delete;

private:
    bool m_enabled = false;
    const char *m_operation;
    QString m_subject;
    std::stop_token m_stopToken;
    int m_exceptionsAtStart = 0;
    std::chrono::steady_clock::time_point m_started;
};

} // namespace halvet
