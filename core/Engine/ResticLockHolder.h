#pragma once

#include <QString>
#include <optional>

namespace halvet {

// The program that holds a repository's lock, as restic names it: "PID 4242 on laptop by alice".
struct ResticLockHolder
{
    QString processID;
    QString host;
    QString user;

    // The holder named in a text of restic's (or of the engine's, which uses restic's words).
    static std::optional<ResticLockHolder> findIn(const QString &text);
    // Whether the program ran on this computer: its host is this computer's name.
    bool isOnThisComputer() const;
    // restic's own rule for a stale lock: its program ran on this computer and runs no more. A
    // process that exists but is another user's still runs.
    bool hasEndedOnThisComputer() const;

    bool operator==(const ResticLockHolder &) const = default;
};

} // namespace halvet
