#pragma once

#include <QHash>
#include <QSet>
#include <QUuid>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>

namespace halvet {

// Lets one writing operation (a backup destination, an integrity check, a retention prune, an
// unlock) hold a repository at a time. Callers that find it held wait in that repository's queue
// and get it strictly in arrival order; a repository handed from one holder to the next never
// becomes free in between. Different repositories never wait for each other.
//
// It also counts the read operations running on any repository; reads never wait. The cache
// operations use the total to stay away from a cache restic may be using.
//
// Safe from any thread. The lock guards only the gate's own state; a waiter sleeps without it.
class PerRepositoryGate
{
public:
    PerRepositoryGate() = default;
    PerRepositoryGate(const PerRepositoryGate &) = delete;
    PerRepositoryGate &operator=(const PerRepositoryGate &) = delete;

    // Returns once the caller holds the repository. Throws ResticEngineError::cancelled when the
    // token is stopped before the call or while waiting; the caller then does not hold it. A stop
    // that comes after the repository was handed over changes nothing: the caller holds it and
    // must release it.
    void acquire(const QUuid &repositoryID, std::stop_token stopToken = {});
    // Hands the repository to its oldest waiter, or frees it when nobody waits. Releasing a
    // repository that nobody holds does nothing.
    void release(const QUuid &repositoryID);

    void beginRead();
    // Never below zero.
    void endRead();

    // Held repositories (each once, however many wait for it) plus running reads.
    qint64 activeOperationCount() const;

    // For tests and diagnostics: whether the repository is held, and how many wait for it.
    bool isBusy(const QUuid &repositoryID) const;
    qint64 waiterCount(const QUuid &repositoryID) const;

private:
    // One queued caller; `granted` turns true when the repository is handed to it.
    struct Waiter
    {
        bool granted = false;
    };

    mutable std::mutex m_lock;
    std::condition_variable_any m_changed;
    QSet<QUuid> m_busy;
    // Per repository, its waiters, oldest first. No list is ever empty.
    QHash<QUuid, std::deque<std::shared_ptr<Waiter>>> m_waiters;
    qint64 m_activeReadCount = 0;
};

} // namespace halvet
