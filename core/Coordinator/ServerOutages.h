#pragma once

#include "Engine/ResticBackendNotice.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace halvet {

// The stored locations whose server does not answer the work running on them now: restic retries
// the requests of a check, a prune, an unlock or a listing, and says why. Each piece of work on a
// location tells its notices through a sink of its own (sinkFor). A location's outage holds while
// the last notice of any of its work was a retry; its reason is that of the work that retried
// last. It ends for a piece of work when a retried request went through, or when the work has
// ended and the last copy of its sink is gone.
//
// Safe from any thread. Whom it tells hears of each change, on the thread of the work that made
// it, in the order of the changes.
class ServerOutages : public std::enable_shared_from_this<ServerOutages>
{
public:
    // A location's outage changed: restic's reason while its server does not answer, none once it
    // answers again or its work has ended.
    using Notice = std::function<void(const QUuid &locationID, const std::optional<QString> &reason)>;

    // Tells `notice` of every change from now on, in place of whom it told before. It is called
    // under the outages' lock: it must pass the news on and return, never call back.
    void tellTo(Notice notice);
    // The sink of one piece of work on the location, for its engine connection
    // (EngineConnection::onBackendNotice). Made from a shared ServerOutages only.
    std::function<void(const ResticBackendNotice &notice)> sinkFor(const QUuid &locationID);

private:
    class Work;

    // The work's outage on the location begins or changes its reason (a reason), or ends (none).
    void note(const QUuid &locationID, quint64 work, const std::optional<QString> &reason);
    std::optional<QString> reasonLocked(const QUuid &locationID) const;

    std::mutex m_lock;
    Notice m_notice;
    quint64 m_lastWork = 0;
    // Per location, its work whose requests restic retries, in the order they last retried, with
    // restic's reason.
    QHash<QUuid, QList<std::pair<quint64, QString>>> m_retrying;
};

} // namespace halvet
