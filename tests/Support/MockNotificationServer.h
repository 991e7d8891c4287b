#pragma once

#include "DBusMockBus.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace halvet::test {

// The desktop's notification server (org.freedesktop.Notifications), played by python3-dbusmock's
// notification_daemon template on a DBusMockBus. Code under test posts to bus.connection() as it
// would to the session bus; the test reads what was posted and clicks on it.
class MockNotificationServer
{
public:
    // What one Notify call asked for, and the number the server answered with.
    struct Notification
    {
        uint id = 0;
        QString appName;
        uint replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    // Starts the template; capabilities replaces the server's default list (which includes
    // "body-markup") when it is not empty.
    explicit MockNotificationServer(DBusMockBus &bus, const QStringList &capabilities = {});
    ~MockNotificationServer();

    MockNotificationServer(const MockNotificationServer &) = delete;
    MockNotificationServer &operator=(const MockNotificationServer &) = delete;

    bool isRunning() const { return m_running; }
    QString errorString() const { return m_bus.errorString(); }

    // Every notification posted since the start, oldest first.
    QList<Notification> notifications() const;
    // Runs the event loop (posts are asynchronous) until at least `count` notifications were
    // posted; false after the time-out.
    bool waitForNotifications(qsizetype count, int timeoutMs = 5000) const;
    // The user clicks the notification (the "default" action) or one of its buttons. With an
    // activation token, the server first sends it for the notification, as servers do that can
    // hand the focus to the application.
    bool invokeAction(uint id, const QString &actionKey = QStringLiteral("default"),
                      const QString &activationToken = {}) const;
    // The notification leaves the screen (reason 2: dismissed by the user).
    bool close(uint id) const;

private:
    bool emitSignal(const QString &name, const QString &signature, const QVariantList &arguments) const;

    DBusMockBus &m_bus;
    bool m_running = false;
};

} // namespace halvet::test
