#pragma once

#include <QString>
#include <QUuid>

namespace halvet {

// The automatic retention that a run of a plan skipped after the backup to one of its
// destinations: the backup stands, the old snapshots stay until a later retention.
struct SkippedRetention
{
    QUuid locationID;
    QString locationName;
    // Why, as the engine describes it (English), cleared of secrets; for a lock, restic's own words.
    QString reason;
    // Another program's lock on the repository was in the way: unlocking is the way out.
    bool repositoryLocked = false;

    bool operator==(const SkippedRetention &) const = default;
};

} // namespace halvet
