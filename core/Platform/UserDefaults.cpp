/*
 * Reads and writes settings through a short-lived QSettings object opened for each call. Changes
 * pass a comparison first, so didChange is emitted only when a write or removal alters what is
 * stored.
 */
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QSettings>

namespace halvet {

namespace {

QSettings settingsFile()
{
    // QSettings can be neither copied nor moved; returning it by value relies on C++17
    // constructing it directly in the caller.
    return QSettings(QStringLiteral("Halvet"), QStringLiteral("Halvet"));
}

} // namespace

UserDefaults::UserDefaults(QObject *parent)
    : QObject(parent)
{
}

UserDefaults &UserDefaults::standard()
{
    static auto *instance = new UserDefaults(QCoreApplication::instance());
    return *instance;
}

QVariant UserDefaults::value(const QString &key, const QVariant &defaultValue) const
{
    return settingsFile().value(key, defaultValue);
}

bool UserDefaults::contains(const QString &key) const
{
    return settingsFile().contains(key);
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    QSettings settings = settingsFile();
    // The contains() test matters: an absent key reads as an invalid QVariant, so storing an
    // invalid value would otherwise look unchanged.
    if (settings.contains(key) && settings.value(key) == value)
        return;
    settings.setValue(key, value);
    emit didChange(key);
}

void UserDefaults::remove(const QString &key)
{
    QSettings settings = settingsFile();
    if (!settings.contains(key))
        return;
    settings.remove(key);
    emit didChange(key);
}

bool UserDefaults::boolValue(const QString &key, bool defaultValue) const
{
    // Read without a default so that absence shows as an invalid QVariant; a stored false stays
    // false even when defaultValue is true.
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toBool() : defaultValue;
}

} // namespace halvet
