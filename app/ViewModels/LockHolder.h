#pragma once

#include "Localization/AppLanguage.h"

#include <QString>
#include <optional>

namespace halvet {

// The program that holds a repository's lock, as restic names it: "PID 4242 on laptop by alice".
struct LockHolder
{
    QString processID;
    QString host;
    QString user;

    // The holder named in a text of restic's (or of the engine's, which uses restic's words).
    static std::optional<LockHolder> findIn(const QString &text);
    // "process 4242 on laptop, user alice" / "主机 laptop 上的进程 4242，用户 alice".
    QString phrase(AppLanguage language) const;
    // What an operation says while it waits for the lock that restic's message names.
    static QString waitingText(const QString &resticMessage, AppLanguage language);
    // What the automatic retention after a backup says while it waits for that lock.
    static QString retentionWaitingText(const QString &resticMessage, AppLanguage language);
    // What an operation says when it removed the lock that restic's message names, left by a
    // program of this computer that no longer runs, and went on.
    static QString staleRemovedText(const QString &resticMessage, AppLanguage language);
};

} // namespace halvet
