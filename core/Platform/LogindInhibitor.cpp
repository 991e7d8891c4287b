/*
 * Asks logind over D-Bus for a lock and hands out a descriptor that the caller owns and must
 * close. The call blocks the calling thread until the answer or the time-out.
 */
#include "LogindInhibitor.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>

namespace halvet {

// A failure at any step ends in -1, that of the final fcntl() included. A descriptor that is
// returned is 3 or higher, so it cannot land on a closed standard stream.
int LogindInhibitor::inhibit(const QDBusConnection &bus, const QString &what, const QString &who, const QString &why,
                             const QString &mode, int timeoutMs)
{
    if (!bus.isConnected())
        return -1;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    call << what << who << why << mode;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // A time-out arrives as an error message, so it fails this test like a refusal does. The size
    // check also guards constFirst(), which needs a non-empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return -1;
    const QDBusUnixFileDescriptor descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    if (!descriptor.isValid())
        return -1;
    // The reply's copy is closed with the message; keep one of our own.
    return ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
}

} // namespace halvet
