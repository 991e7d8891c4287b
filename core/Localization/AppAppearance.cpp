/*
 * Converts the appearance setting to its raw text and its picker label, and finds the setting for
 * a raw text by comparing it with rawValue() of the listed cases.
 */
#include "AppAppearance.h"

namespace halvet {

// appAppearanceFromRaw() searches this list, so a case missing here could be written as text but
// not read back.
QList<AppAppearance> allAppAppearances()
{
    return {AppAppearance::system, AppAppearance::light, AppAppearance::dark};
}

QString rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return QStringLiteral("system");
    case AppAppearance::light:
        return QStringLiteral("light");
    case AppAppearance::dark:
        return QStringLiteral("dark");
    }
    // Reached for a value that is no enumerator, such as one cast from an integer.
    return {};
}

std::optional<AppAppearance> appAppearanceFromRaw(const QString &raw)
{
    for (auto appearance : allAppAppearances()) {
        if (rawValue(appearance) == raw)
            return appearance;
    }
    return std::nullopt;
}

QString optionTitle(AppAppearance option, AppLanguage displayLanguage)
{
    switch (option) {
    case AppAppearance::system:
        return localized(displayLanguage, QStringLiteral("跟随系统"), QStringLiteral("System Default"));
    case AppAppearance::light:
        return localized(displayLanguage, QStringLiteral("浅色"), QStringLiteral("Light"));
    case AppAppearance::dark:
        return localized(displayLanguage, QStringLiteral("深色"), QStringLiteral("Dark"));
    }
    return {};
}

} // namespace halvet
