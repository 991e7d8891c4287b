#pragma once

#include "UniqueFd.h"

#include <QString>

namespace halvet {

// A private folder beside what a restore replaces (".halvet-restore-XXXXXX", on the same drive),
// into which restic restores an item that then takes its place in one rename. The folder is held
// by an exclusive flock(2) from its making until it is removed; the system drops the lock when the
// process ends, however it ends. A staging folder that nobody holds is what a killed restore left
// behind, full size: each new one removes those of its folder first, and every folder that ever
// held one is written down (in the user's state folder), so that sweepRecorded() at start-up
// removes them too. A folder some running restore holds is never touched.
class RestoreStagingFolder
{
public:
    // Makes a new staging folder in `folder`, after the stale ones there. Throws std::system_error
    // (the errno of mkdtemp(3)) when it cannot be made.
    explicit RestoreStagingFolder(const QString &folder);
    // Removes the folder and what it holds.
    ~RestoreStagingFolder();
    RestoreStagingFolder(const RestoreStagingFolder &) = delete;
    RestoreStagingFolder &operator=(const RestoreStagingFolder &) = delete;

    const QString &path() const { return m_path; }

    // Removes the staging folders in `folder` that no running restore holds. Entries of other
    // names, of other users and anything but folders stay. Never fails.
    static void removeStale(const QString &folder);
    // removeStale() for every folder written down; the record keeps those that still hold a
    // staging folder. Never fails.
    static void sweepRecorded();
    // The record: "$XDG_STATE_HOME/Halvet/restore-staging-folders", one folder a line.
    static QString recordPath();

private:
    QString m_path;
    UniqueFd m_lock;
};

} // namespace halvet
