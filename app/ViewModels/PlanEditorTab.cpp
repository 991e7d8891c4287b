/*
 * Maps each editor tab to its stable text and its localized title, and maps the text back to the
 * tab. The text is spelled out in `id()` alone.
 */
#include "PlanEditorTab.h"

namespace halvet {

QList<PlanEditorTab> PlanEditorTab::allCases()
{
    return {sources, destinations, excludes, policy};
}

QString PlanEditorTab::id() const
{
    // There is no default case: a value outside the enumerators falls through to the empty string
    // below.
    switch (m_value) {
    case sources:
        return QStringLiteral("sources");
    case destinations:
        return QStringLiteral("destinations");
    case excludes:
        return QStringLiteral("excludes");
    case policy:
        return QStringLiteral("policy");
    }
    return {};
}

QString PlanEditorTab::title(AppLanguage language) const
{
    switch (m_value) {
    case sources:
        return localized(language, QStringLiteral("源目录"), QStringLiteral("Sources"));
    case destinations:
        return localized(language, QStringLiteral("目标位置"), QStringLiteral("Destinations"));
    case excludes:
        return localized(language, QStringLiteral("过滤排除"), QStringLiteral("Exclusions"));
    case policy:
        return localized(language, QStringLiteral("调度与保留"), QStringLiteral("Schedule & Policy"));
    }
    return {};
}

std::optional<PlanEditorTab> PlanEditorTab::fromRawValue(const QString &raw)
{
    for (PlanEditorTab tab : allCases()) {
        // The comparison is exact, so "policy" finds its tab while "Policy" or " policy" gives
        // none.
        if (tab.id() == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace halvet
