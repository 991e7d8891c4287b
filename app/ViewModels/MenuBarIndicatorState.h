/*
 * Wraps a three-value enum in a small value type that converts implicitly from the enum, starts as
 * idle and exposes its name as a property.
 */
#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QString>

namespace halvet {

// What the tray item draws.
class MenuBarIndicatorState
{
    Q_GADGET
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    enum Value { idle, running, failed };
    Q_ENUM(Value)

    constexpr MenuBarIndicatorState(Value value = idle)
        : m_value(value)
    {
    }

    constexpr Value value() const { return m_value; }
    // "idle", "running" or "failed".
    QString name() const;

    friend constexpr bool operator==(MenuBarIndicatorState a, MenuBarIndicatorState b)
    {
        return a.m_value == b.m_value;
    }
    // Hashes the very value operator== compares, as QHash and QSet keys require.
    friend size_t qHash(MenuBarIndicatorState state, size_t seed = 0) { return ::qHash(int(state.m_value), seed); }

private:
    Value m_value;
};

} // namespace halvet
