/*
 * Requests an inhibition from the desktop portal and closes it again by the object path of its
 * request. The caller keeps the path from inhibit() and passes it to release(), also when the
 * inhibition was not granted yet. Both calls block the calling thread until the answer or the
 * time-out.
 */
#include "PortalInhibitor.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUuid>
#include <QVariantMap>

namespace halvet {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");

} // namespace

std::optional<PortalInhibitor::Inhibition> PortalInhibitor::inhibit(const QDBusConnection &bus, uint flags,
                                                                     const QString &reason, int timeoutMs)
{
    if (!bus.isConnected())
        return std::nullopt;
    // The token becomes the last element of an object path, where only letters, digits and
    // underscores are allowed; Id128 writes the UUID as 32 hex digits without braces or hyphens. A
    // new one for each call keeps the requests apart.
    const QString handleToken = QStringLiteral("halvet_") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Inhibit"),
                                                       QStringLiteral("Inhibit"));
    call << QString() << flags
         << QVariantMap{{QStringLiteral("reason"), reason}, {QStringLiteral("handle_token"), handleToken}};
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        // The path the portal names is preferred to the computed one. An argument of another type
        // converts to an empty path and is not taken as a grant.
        const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
        if (!path.isEmpty())
            return Inhibition{path, true};
    }
    // Only a missing answer leaves the outcome open. Other errors, such as an unknown service,
    // mean that there is nothing to close later.
    if (reply.type() == QDBusMessage::ErrorMessage && QDBusError(reply).type() == QDBusError::NoReply)
        return Inhibition{requestPath(bus, handleToken), false};
    return std::nullopt;
}

bool PortalInhibitor::release(const QDBusConnection &bus, const QString &requestPath, int timeoutMs)
{
    // An empty path is no valid object path, so no call is made with it.
    if (!bus.isConnected() || requestPath.isEmpty())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, requestPath,
                                                             QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Close"));
    return bus.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

QString PortalInhibitor::requestPath(const QDBusConnection &bus, const QString &handleToken)
{
    // For the unique name ":1.42" and the token "halvet_ab" the path ends in
    // "/request/1_42/halvet_ab". The name must come from the same connection that made the
    // request, or the path points to another caller's object.
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + handleToken;
}

} // namespace halvet
