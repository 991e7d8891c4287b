#pragma once

#include "ResticLockHolder.h"

#include <QString>
#include <optional>

namespace halvet {

// What a command that locks the repository tells of a lock in its way, when it meets it.
struct ResticLockNotice
{
    enum class Kind {
        // Another program holds the lock; the command waits for it.
        waiting,
        // The lock was left by a program of this computer that no longer runs: it was removed
        // and the command goes on at once.
        staleLockRemoved,
    };

    Kind kind = Kind::waiting;
    // restic's words on the lock: its holder's process id, host and user, and the lock's age.
    QString resticMessage;
    // The program those words name; none when they name none.
    std::optional<ResticLockHolder> holder;

    bool operator==(const ResticLockNotice &) const = default;
};

} // namespace halvet
