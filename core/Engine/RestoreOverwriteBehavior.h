#pragma once

#include "Localization/AppLanguage.h"

#include <QList>
#include <QString>
#include <optional>

namespace halvet {

// What a restore does with files that already exist at its target.
enum class RestoreOverwriteBehavior {
    isolatedSubfolder, // into a new subfolder of the target, so nothing that exists is touched
    skipExisting,      // keep every existing file
    overwriteIfNewer,  // replace an existing file only when the snapshot's copy is newer
    overwriteAlways,   // replace existing files
};

// Every case, in the order the snapshot browser offers them.
const QList<RestoreOverwriteBehavior> &allRestoreOverwriteBehaviors();

// The raw value, which is also the case's identifier and what the activity log shows.
QString rawValue(RestoreOverwriteBehavior behavior);
// The case whose raw value equals the text exactly; nullopt for any other text.
std::optional<RestoreOverwriteBehavior> restoreOverwriteBehaviorFromRaw(const QString &raw);

QString displayName(RestoreOverwriteBehavior behavior, AppLanguage language);

// The value of restic's "--overwrite" option for the case.
QString resticFlagValue(RestoreOverwriteBehavior behavior);

} // namespace halvet
