#pragma once

#include "Localization/AppLanguage.h"

#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace halvet {

// The pages of the settings window. The raw value is also the identity (`id`).
class SettingsTab
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString systemImage READ systemImage CONSTANT)

public:
    enum Value {
        general, // "general"
        cache, // "cache"
        about, // "about"
    };
    Q_ENUM(Value)

    constexpr SettingsTab(Value value = general)
        : m_value(value)
    {
    }

    // general, cache, about.
    static QList<SettingsTab> allCases();

    constexpr Value value() const { return m_value; }
    QString id() const;
    // The symbol name of the page's icon.
    QString systemImage() const;
    QString title(AppLanguage language) const;
    // Exactly one of the raw values; nullopt for any other text.
    static std::optional<SettingsTab> fromRawValue(const QString &raw);

    friend constexpr bool operator==(SettingsTab a, SettingsTab b) { return a.m_value == b.m_value; }
    friend size_t qHash(SettingsTab tab, size_t seed = 0) { return ::qHash(int(tab.m_value), seed); }

private:
    Value m_value;
};

} // namespace halvet
