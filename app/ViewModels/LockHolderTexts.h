#pragma once

#include "Engine/ResticLockHolder.h"
#include "Localization/AppLanguage.h"

#include <QString>
#include <optional>

namespace halvet {

// What the screens and the activity log say of the program that holds a repository's lock, from
// the holder the engine read in restic's words. A holder of none is a lock whose words named no
// program.
struct LockHolderTexts
{
    // "process 4242 on laptop, user alice" / "主机 laptop 上的进程 4242，用户 alice".
    static QString phrase(const ResticLockHolder &holder, AppLanguage language);
    // What an operation says while it waits for the holder's lock.
    static QString waitingText(const std::optional<ResticLockHolder> &holder, AppLanguage language);
    // What the automatic retention after a backup says while it waits for that lock.
    static QString retentionWaitingText(const std::optional<ResticLockHolder> &holder, AppLanguage language);
    // What an operation says when it removed the holder's lock, left by a program of this computer
    // that no longer runs, and went on.
    static QString staleRemovedText(const std::optional<ResticLockHolder> &holder, AppLanguage language);
};

} // namespace halvet
