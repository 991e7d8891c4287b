#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace halvet {

// Bounded reads of D-Bus properties (org.freedesktop.DBus.Properties).
class DBusProperties
{
public:
    // nullopt when the call fails or does not answer within the time-out.
    static std::optional<QVariant> get(const QDBusConnection &bus, const QString &service, const QString &path,
                                       const QString &interface, const QString &name, int timeoutMs);
    static std::optional<QVariantMap> getAll(const QDBusConnection &bus, const QString &service, const QString &path,
                                             const QString &interface, int timeoutMs);
};

} // namespace halvet
