/*
 * Maps each settings page to its raw text, icon name and title, and raw text back to a page. The
 * lookup goes through allCases() and id(), so the two mappings cannot drift apart.
 */
#include "SettingsTab.h"

namespace halvet {

QList<SettingsTab> SettingsTab::allCases()
{
    // A page left out here cannot be found by fromRawValue().
    return {general, cache, about};
}

QString SettingsTab::id() const
{
    switch (m_value) {
    case general:
        return QStringLiteral("general");
    case cache:
        return QStringLiteral("cache");
    case about:
        return QStringLiteral("about");
    }
    // Reached only with a value outside the enum.
    return {};
}

QString SettingsTab::systemImage() const
{
    switch (m_value) {
    case general:
        return QStringLiteral("gearshape.fill");
    case cache:
        return QStringLiteral("internaldrive.fill");
    case about:
        return QStringLiteral("info.circle.fill");
    }
    return {};
}

QString SettingsTab::title(AppLanguage language) const
{
    switch (m_value) {
    case general:
        return localized(language, QStringLiteral("通用"), QStringLiteral("General"));
    case cache:
        return localized(language, QStringLiteral("缓存"), QStringLiteral("Cache"));
    case about:
        return localized(language, QStringLiteral("关于"), QStringLiteral("About"));
    }
    return {};
}

std::optional<SettingsTab> SettingsTab::fromRawValue(const QString &raw)
{
    for (SettingsTab tab : allCases()) {
        // The comparison is case-sensitive: "cache" gives the page, "Cache" gives nullopt.
        if (tab.id() == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace halvet
