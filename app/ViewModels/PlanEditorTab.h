#pragma once

#include "Localization/AppLanguage.h"

#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace halvet {

// The tabs of the plan editor. The raw value is also the identity (`id`).
class PlanEditorTab
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)

public:
    enum Value {
        sources, // "sources"
        destinations, // "destinations"
        excludes, // "excludes"
        policy, // "policy"
    };
    Q_ENUM(Value)

    constexpr PlanEditorTab(Value value = sources)
        : m_value(value)
    {
    }

    // sources, destinations, excludes, policy.
    static QList<PlanEditorTab> allCases();

    constexpr Value value() const { return m_value; }
    QString id() const;
    QString title(AppLanguage language) const;
    // Exactly one of the raw values; nullopt for any other text.
    static std::optional<PlanEditorTab> fromRawValue(const QString &raw);

    friend constexpr bool operator==(PlanEditorTab a, PlanEditorTab b) { return a.m_value == b.m_value; }
    friend size_t qHash(PlanEditorTab tab, size_t seed = 0) { return ::qHash(int(tab.m_value), seed); }

private:
    Value m_value;
};

} // namespace halvet
