#pragma once

#include "AppLanguage.h"

#include <QList>
#include <QString>
#include <optional>

namespace halvet {

// The appearance setting of the windows.
enum class AppAppearance {
    system, // follow the system appearance
    light,
    dark,
};

// Every case, in picker order.
QList<AppAppearance> allAppAppearances();

QString rawValue(AppAppearance appearance);
// nullopt for a text outside the table (exact, case-sensitive match); the caller picks the fallback.
std::optional<AppAppearance> appAppearanceFromRaw(const QString &raw);

// The picker label of `option`, shown in `displayLanguage`.
QString optionTitle(AppAppearance option, AppLanguage displayLanguage);

} // namespace halvet
