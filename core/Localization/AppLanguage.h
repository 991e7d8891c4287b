#pragma once

#include "ResolvedLanguage.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <optional>

namespace halvet {

// The language setting. Every text the application composes is written as a Chinese and English
// pair and chosen through localized(); there are no string tables.
enum class AppLanguage {
    system, // follow the system's preferred language
    zhHans, // Simplified Chinese
    en,     // English
};

// Every case, in picker order.
QList<AppLanguage> allAppLanguages();

QString rawValue(AppLanguage language);
// nullopt for a text outside the table (exact, case-sensitive match); the caller picks the fallback.
std::optional<AppLanguage> appLanguageFromRaw(const QString &raw);

// zhHans -> zh, en -> en. system looks at the first preferred language at the time of the call:
// zh when it begins with "zh" (any letter case, any Chinese variant) or when there is none,
// en otherwise.
ResolvedLanguage resolved(AppLanguage language);

// Returns zh when the language resolves to Chinese, en otherwise, unchanged. Chinese comes first
// at every call site.
QString localized(AppLanguage language, const QString &zh, const QString &en);

// An English count with its noun in the number it takes: "1 snapshot", "0 snapshots", "2 snapshots".
QString englishCount(qint64 count, const QString &singular, const QString &plural);

// zh_Hans_CN for Chinese, en_US for English.
QLocale locale(AppLanguage language);

// The picker label of `option` shown in `displayLanguage`. The fixed languages are always
// labelled in their own language; only the system option follows the display language.
QString optionTitle(AppLanguage option, AppLanguage displayLanguage);

// The product web site: its root for English, "/zh" under the root for Chinese. The root is set
// at build time through HALVET_WEBSITE_ROOT.
QUrl officialWebsiteURL(AppLanguage language);

} // namespace halvet
