#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QString>
#include <optional>

namespace halvet {

// What the main window shows. The raw value is also the identity.
class WorkspaceSurface
{
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)

public:
    enum Value {
        main, // "main": the workspace (sidebar and detail)
        restore, // "restore": the snapshot browser
        onboarding, // "onboarding": the first-run wizard
    };
    Q_ENUM(Value)

    constexpr WorkspaceSurface(Value value = main)
        : m_value(value)
    {
    }

    constexpr Value value() const { return m_value; }
    QString rawValue() const;
    // Exactly "main", "restore" or "onboarding"; nullopt for any other text.
    static std::optional<WorkspaceSurface> fromRawValue(const QString &raw);

    friend constexpr bool operator==(WorkspaceSurface a, WorkspaceSurface b) { return a.m_value == b.m_value; }
    friend size_t qHash(WorkspaceSurface surface, size_t seed = 0) { return ::qHash(int(surface.m_value), seed); }

private:
    Value m_value;
};

} // namespace halvet
