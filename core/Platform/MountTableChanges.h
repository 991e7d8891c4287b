#pragma once

#include "UniqueFd.h"

#include <QString>
#include <stop_token>

namespace halvet {

// Waits on the calling thread for the system's mount table to change: the kernel flags each
// change of a mountinfo file as an exceptional condition (POLLPRI) on a descriptor open on it.
// For a worker thread that must learn at once that a drive went away; the screens have their
// MountInfoWatcher on the event loop.
class MountTableChanges
{
public:
    explicit MountTableChanges(const QString &mountInfoPath = QStringLiteral("/proc/self/mountinfo"));

    // Blocks until the table changed since the object was made or since the last change this
    // returned for, or until a stop is requested: whether it changed. A table that cannot be
    // watched never changes.
    bool waitForChange(std::stop_token stopToken);

private:
    UniqueFd m_table;
    UniqueFd m_wake;
};

} // namespace halvet
