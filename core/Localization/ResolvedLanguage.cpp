/*
 * Maps each language to its stored text and back, with one switch serving both directions.
 */
#include "ResolvedLanguage.h"

namespace halvet {

QString rawValue(ResolvedLanguage language)
{
    switch (language) {
    case ResolvedLanguage::zh:
        return QStringLiteral("zh");
    case ResolvedLanguage::en:
        return QStringLiteral("en");
    }
    return {};
}

std::optional<ResolvedLanguage> resolvedLanguageFromRaw(const QString &raw)
{
    // A language added to the enum must join this list too, or its text would not be read back.
    for (auto language : {ResolvedLanguage::zh, ResolvedLanguage::en}) {
        if (rawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

} // namespace halvet
