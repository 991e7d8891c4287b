/*
 * Starts a mock notification daemon on a D-Bus test bus and steers it through the mock's control
 * calls. Posted notifications are read back by fetching the mock's log of Notify calls and
 * decoding it anew on each request, so nothing is cached here; clicks and closings are played by
 * having the mock emit the matching signals. The bus is held by reference and must outlive this
 * object, whose destructor stops the template.
 */
#include "MockNotificationServer.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QJsonObject>
#include <QTest>

namespace halvet::test {
namespace {

const QString templateName = QStringLiteral("notification_daemon");
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

MockNotificationServer::MockNotificationServer(DBusMockBus &bus, const QStringList &capabilities)
    : m_bus(bus)
{
    QJsonObject parameters;
    // The template gets the capabilities as one string separated by spaces.
    if (!capabilities.isEmpty())
        parameters.insert(QStringLiteral("capabilities"), capabilities.join(QLatin1Char(' ')));
    m_running = m_bus.startTemplate(templateName, parameters);
}

MockNotificationServer::~MockNotificationServer()
{
    if (m_running)
        m_bus.stopTemplate(templateName);
}

QList<MockNotificationServer::Notification> MockNotificationServer::notifications() const
{
    QList<Notification> result;
    const QDBusMessage reply = m_bus.callMock(service, path, QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
    // A failed call gives an empty list, which the caller cannot tell from no notifications.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    // The template numbers new notifications 1, 2, … and answers a replacement with its number.
    uint nextID = 1;
    // The reply is an array of structures, each holding a timestamp and an array of variants with
    // the arguments of one call. QDBusArgument is read in sequence, so the timestamp has to be
    // extracted although it is not used.
    const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
        quint64 timestamp = 0;
        QVariantList arguments;
        calls.beginStructure();
        calls >> timestamp;
        calls.beginArray();
        while (!calls.atEnd()) {
            QDBusVariant argument;
            calls >> argument;
            arguments.append(argument.variant());
        }
        calls.endArray();
        calls.endStructure();
        // Notify takes eight arguments; a logged call of another length is skipped and uses up no
        // number.
        if (arguments.size() != 8)
            continue;
        Notification notification;
        notification.appName = arguments.at(0).toString();
        notification.replacesID = arguments.at(1).toUInt();
        notification.appIcon = arguments.at(2).toString();
        notification.summary = arguments.at(3).toString();
        notification.body = arguments.at(4).toString();
        const QVariant actions = arguments.at(5);
        // A container inside a variant can arrive as a still undecoded QDBusArgument or as a
        // finished Qt type, so both forms are accepted here and for the hints.
        notification.actions = actions.canConvert<QDBusArgument>() ? qdbus_cast<QStringList>(actions)
                                                                   : actions.toStringList();
        const QVariant hints = arguments.at(6);
        notification.hints = hints.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(hints) : hints.toMap();
        notification.expireTimeout = arguments.at(7).toInt();
        // Only new notifications advance the counter: calls with replacesID 0, 1, 0 get the
        // numbers 1, 1, 2.
        notification.id = notification.replacesID != 0 ? notification.replacesID : nextID++;
        result.append(notification);
    }
    calls.endArray();
    return result;
}

bool MockNotificationServer::waitForNotifications(qsizetype count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return notifications().size() >= count; }, timeoutMs);
}

bool MockNotificationServer::invokeAction(uint id, const QString &actionKey, const QString &activationToken) const
{
    // The token has to go out before the action it belongs to; if it cannot be sent, the action is
    // not sent either.
    if (!activationToken.isEmpty()
        && !emitSignal(QStringLiteral("ActivationToken"), QStringLiteral("us"), {id, activationToken}))
        return false;
    return emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, actionKey});
}

bool MockNotificationServer::close(uint id) const
{
    return emitSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {id, 2u});
}

bool MockNotificationServer::emitSignal(const QString &name, const QString &signature,
                                        const QVariantList &arguments) const
{
    QVariantList wrapped;
    for (const QVariant &argument : arguments)
        wrapped.append(QVariant::fromValue(QDBusVariant(argument)));
    // The signature gives the D-Bus types in order: us is a uint32 and a string, uu two uint32.
    const QDBusMessage reply = m_bus.callMock(service, path, QStringLiteral("EmitSignal"),
                                              {service, name, signature, QVariant::fromValue(wrapped)});
    // A reply shows that the mock took the request, not that the application has handled the
    // signal yet.
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace halvet::test
