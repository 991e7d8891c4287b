#pragma once

#include "Engine/BackupFailureKind.h"
#include "Localization/AppLanguage.h"

#include <QString>

namespace halvet {

// The words of a failed backup's cause, in the language shown: its status (the lists, the pills),
// the banner's title and the banner's sentence, and its one action.
struct BackupFailureTexts
{
    enum class Action {
        none,
        editConnection, // connection and credentials: the location's settings
        backUpNow, // a run cut off or killed: run the plan again
        unlock, // a lock
        checkAgain, // damage: check the repository again
    };

    static QString status(BackupFailureKind kind, AppLanguage language);
    static QString bannerTitle(BackupFailureKind kind, AppLanguage language);
    // The banner's text: `message` (the kept reason, English) for the English screen; for the
    // Chinese one the cause said in Chinese, followed by restic's own words where they are the
    // reason. `locationName` and `address` name the location in the sentences that need them.
    static QString detail(BackupFailureKind kind, const QString &message, const QString &locationName,
                          const QString &address, AppLanguage language);
    static Action action(BackupFailureKind kind);
};

} // namespace halvet
