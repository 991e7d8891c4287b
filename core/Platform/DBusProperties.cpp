/*
 * Reads properties with a blocking method call and unpacks the reply into plain Qt values. Both
 * functions go the same way: check the connection, send the call, check the shape of the reply,
 * then remove the D-Bus wrapping.
 */
#include "DBusProperties.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

namespace halvet {

namespace {
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

std::optional<QVariant> DBusProperties::get(const QDBusConnection &bus, const QString &service, const QString &path,
                                            const QString &interface, const QString &name, int timeoutMs)
{
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    // The calling thread waits here, for at most the time-out. Errors and time-outs come back as a
    // message of another type, which the next check turns into nullopt.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    // Get wraps its result in a D-Bus variant; callers receive the value inside it.
    if (value.canConvert<QDBusVariant>())
        return qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<QVariantMap> DBusProperties::getAll(const QDBusConnection &bus, const QString &service,
                                                  const QString &path, const QString &interface, int timeoutMs)
{
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("GetAll"));
    call << interface;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    // A map arrives still marshalled as a QDBusArgument and must be demarshalled explicitly. A
    // value that is no map at all ends in toMap() and gives an empty map, not nullopt.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

} // namespace halvet
