/*
 * Reduces the retry notices of all work on a location to one reason. sinkFor() numbers each piece
 * of work, and its sink passes notices to note(), which updates the location's list under the lock
 * and tells the listener only when the resulting reason differs. Dropping the last copy of a sink
 * makes the same call without a reason, so work that ends in the middle of a retry clears its
 * entry.
 */
#include "ServerOutages.h"

namespace halvet {

// One piece of work's part in its location's outage, shared by the copies of its sink; the work's
// outage ends with the last of them.
class ServerOutages::Work
{
public:
    Work(std::shared_ptr<ServerOutages> outages, const QUuid &locationID, quint64 id)
        : m_outages(std::move(outages))
        , m_locationID(locationID)
        , m_id(id)
    {
    }
    ~Work()
    {
        // An exception that left the destructor would terminate the program.
        try {
            m_outages->note(m_locationID, m_id, std::nullopt);
        } catch (...) {
            // Whom it tells could not take the news; the outage is no longer held all the same.
        }
    }
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;

    void tell(const ResticBackendNotice &notice) const
    {
        m_outages->note(m_locationID, m_id,
                        notice.kind == ResticBackendNotice::Kind::resumed ? std::nullopt
                                                                          : std::optional<QString>(notice.reason));
    }

private:
    // Keeps the outages alive for as long as a copy of the sink exists, since the destructor still
    // calls them.
    const std::shared_ptr<ServerOutages> m_outages;
    const QUuid m_locationID;
    const quint64 m_id;
};

void ServerOutages::tellTo(Notice notice)
{
    std::lock_guard lock(m_lock);
    m_notice = std::move(notice);
}

std::function<void(const ResticBackendNotice &notice)> ServerOutages::sinkFor(const QUuid &locationID)
{
    quint64 id = 0;
    {
        std::lock_guard lock(m_lock);
        id = ++m_lastWork;
    }
    const auto work = std::make_shared<const Work>(shared_from_this(), locationID, id);
    return [work](const ResticBackendNotice &notice) { work->tell(notice); };
}

void ServerOutages::note(const QUuid &locationID, quint64 work, const std::optional<QString> &reason)
{
    std::lock_guard lock(m_lock);
    const std::optional<QString> before = reasonLocked(locationID);
    QList<std::pair<quint64, QString>> retrying = m_retrying.value(locationID);
    // Removing before appending moves work that retries again to the end. With work 1 saying "a",
    // work 2 "b", then work 1 "c", the reason is "c"; once work 1 resumes, it falls back to "b".
    retrying.removeIf([work](const std::pair<quint64, QString> &entry) { return entry.first == work; });
    if (reason)
        retrying.append({work, *reason});
    if (retrying.isEmpty())
        m_retrying.remove(locationID);
    else
        m_retrying.insert(locationID, retrying);
    const std::optional<QString> after = reasonLocked(locationID);
    if (after != before && m_notice)
        m_notice(locationID, after);
}

// The caller must hold m_lock, which is not recursive.
std::optional<QString> ServerOutages::reasonLocked(const QUuid &locationID) const
{
    const auto retrying = m_retrying.constFind(locationID);
    if (retrying == m_retrying.cend() || retrying->isEmpty())
        return std::nullopt;
    return retrying->constLast().second;
}

} // namespace halvet
