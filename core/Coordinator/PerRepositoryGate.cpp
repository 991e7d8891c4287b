/*
 * Grants each repository to one caller at a time and queues the rest by arrival. The busy set, the
 * queues and the read count share one lock. A release passes the repository on by setting the
 * front waiter's flag, and takes it out of the busy set only when nobody waits. Each acquire()
 * that returns needs one release(), and each beginRead() one endRead().
 */
#include "PerRepositoryGate.h"

#include "Engine/ResticEngineError.h"
#include "Platform/LoggingCategories.h"

#include <algorithm>

namespace halvet {

void PerRepositoryGate::acquire(const QUuid &repositoryID, std::stop_token stopToken)
{
    std::unique_lock lock(m_lock);
    // Checked before the busy set, so a stopped caller does not take even a free repository.
    if (stopToken.stop_requested())
        throw ResticEngineError::cancelled();
    if (!m_busy.contains(repositoryID)) {
        m_busy.insert(repositoryID);
        return;
    }

    // Shared with the queue: release() drops the queue's pointer before this thread wakes and
    // reads the flag.
    auto waiter = std::make_shared<Waiter>();
    m_waiters[repositoryID].push_back(waiter);
    qCDebug(halvetCoordinatorLog).noquote() << "location" << repositoryID.toString(QUuid::WithoutBraces)
                                            << "is busy: waits its turn behind" << m_waiters[repositoryID].size() - 1
                                            << "other waiting operations";
    // Wakes on a hand-over or on a stop; a hand-over that came first wins.
    m_changed.wait(lock, stopToken, [&] { return waiter->granted; });
    // The flag decides, not the token: throwing after a hand-over would leave the repository busy
    // with no holder to release it.
    if (waiter->granted) {
        qCDebug(halvetCoordinatorLog).noquote() << "location" << repositoryID.toString(QUuid::WithoutBraces)
                                                << "- its turn has come";
        return;
    }

    // Stopped while queued: leave the queue; the holder and the other waiters keep their places.
    const auto queue = m_waiters.find(repositoryID);
    if (queue != m_waiters.end()) {
        auto &list = queue.value();
        list.erase(std::remove(list.begin(), list.end(), waiter), list.end());
        if (list.empty())
            m_waiters.erase(queue);
    }
    throw ResticEngineError::cancelled();
}

void PerRepositoryGate::release(const QUuid &repositoryID)
{
    {
        std::lock_guard lock(m_lock);
        const auto queue = m_waiters.find(repositoryID);
        if (queue != m_waiters.end() && !queue.value().empty()) {
            const std::shared_ptr<Waiter> next = queue.value().front();
            queue.value().pop_front();
            if (queue.value().empty())
                m_waiters.erase(queue);
            next->granted = true; // the repository stays busy: it now belongs to `next`
        } else {
            m_busy.remove(repositoryID);
            // No flag changed, so there is nobody to wake.
            return;
        }
    }
    // Waiters of all repositories sleep on this one condition; waking a single thread could pick
    // one whose flag is still false.
    m_changed.notify_all();
}

void PerRepositoryGate::beginRead()
{
    std::lock_guard lock(m_lock);
    ++m_activeReadCount;
}

void PerRepositoryGate::endRead()
{
    std::lock_guard lock(m_lock);
    m_activeReadCount = std::max<qint64>(m_activeReadCount - 1, 0);
}

qint64 PerRepositoryGate::activeOperationCount() const
{
    std::lock_guard lock(m_lock);
    // Two held repositories with three waiters and one running read give 3.
    return m_busy.size() + m_activeReadCount;
}

bool PerRepositoryGate::isBusy(const QUuid &repositoryID) const
{
    std::lock_guard lock(m_lock);
    return m_busy.contains(repositoryID);
}

qint64 PerRepositoryGate::waiterCount(const QUuid &repositoryID) const
{
    std::lock_guard lock(m_lock);
    const auto queue = m_waiters.constFind(repositoryID);
    return queue == m_waiters.constEnd() ? 0 : qint64(queue.value().size());
}

} // namespace halvet
