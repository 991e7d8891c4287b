#pragma once

#include "Localization/AppLanguage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// Which snapshots restic keeps when old ones are removed. The raw values are stored in the
// workspace file; "deep_14_8_12" also keeps 3 yearly snapshots although its text does not say so.
enum class RetentionPreset {
    keepAll,
    standard7d4w6m,
    deep14d8w12m3y,
    compact3d2w1m,
};

// Every case, in picker order.
const QList<RetentionPreset> &allRetentionPresets();

QString rawValue(RetentionPreset preset);
// nullopt for a text outside the table (matched exactly).
std::optional<RetentionPreset> retentionPresetFromRaw(const QString &raw);

// The preset's label for the retention picker and the location and plan pages.
QString displayName(RetentionPreset preset, AppLanguage language);

// restic forget's keep options, as separate arguments in a fixed order; empty for keepAll.
QStringList resticForgetPolicyArguments(RetentionPreset preset);

} // namespace halvet
