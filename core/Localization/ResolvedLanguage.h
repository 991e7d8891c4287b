#pragma once

#include <QString>
#include <optional>

namespace halvet {

// The language a text is actually shown in.
enum class ResolvedLanguage {
    zh,
    en,
};

QString rawValue(ResolvedLanguage language);
// nullopt for a text outside the table (exact match).
std::optional<ResolvedLanguage> resolvedLanguageFromRaw(const QString &raw);

} // namespace halvet
