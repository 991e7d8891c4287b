#pragma once

#include "Localization/AppLanguage.h"
#include "Persistence/BackupPlan.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <deque>
#include <vector>

namespace halvet {

// Posts the application's desktop notifications (org.freedesktop.Notifications on the session
// bus): a failed backup or integrity check, a completed backup, and plans whose backups are
// overdue. A click on any of them emits activated(), which shows the main window: with the
// activation token the server sent for that notification just before the click, which lets the
// window come to the front (an XDG activation token on Wayland, a startup id on X11).
//
// Only an installed Halvet posts; a program run from a build folder stays quiet. Nothing here
// waits for the notification server: the calls are asynchronous and their errors are ignored.
class UserNotificationService : public QObject
{
    Q_OBJECT
public:
    // The session bus; posts when running from an install tree.
    explicit UserNotificationService(QObject *parent = nullptr);
    UserNotificationService(const QDBusConnection &bus, bool postsNotifications, QObject *parent = nullptr);

    // Whether posts reach the notification server at all (false: every notify call does nothing).
    bool postsNotifications() const { return m_postsNotifications; }

    // Set by whoever asks the user for permission, so that it is asked at most once per run.
    bool hasRequestedAuthorization() const { return m_hasRequestedAuthorization; }
    void setHasRequestedAuthorization(bool requested) { m_hasRequestedAuthorization = requested; }

    void notifyBackupSucceeded(const QString &planName, qint64 filesProcessed, qint64 bytesAdded,
                               AppLanguage language);
    // The body goes through SecretRedactor first.
    void notifyFailure(const QString &title, const QString &body);
    // One notice per plan and 86400 seconds, across runs: the time of the last notice is kept in
    // the settings under staleAlertSettingsKey().
    void notifyStalePlansIfNeeded(const std::vector<BackupPlan> &plans, AppLanguage language, const QDateTime &now);

    static QString staleAlertSettingsKey(const QUuid &planID);

signals:
    // The token is empty when the server sent none.
    void activated(const QString &activationToken);

private slots:
    void activationTokenSent(uint serverID, const QString &activationToken);
    void actionInvoked(uint serverID, const QString &actionKey);
    void notificationClosed(uint serverID, uint reason);

private:
    struct Notification
    {
        QString identifier;
        QString title;
        QString body;
    };

    // Posts at once; a notification with the identifier of one still on screen replaces it.
    void postNotification(const QString &identifier, const QString &title, const QString &body);
    // Sends the first queued notification, then the next when the server has answered, so that
    // they reach it in order and a replacement knows the number of the one it replaces.
    void sendNext();
    void sendNotify(bool bodyIsMarkup);
    void sent();

    QDBusConnection m_bus;
    bool m_postsNotifications;
    bool m_hasRequestedAuthorization = false;
    std::deque<Notification> m_queue;
    bool m_sending = false;
    // The server's numbers of the notifications on screen, by our identifier.
    QHash<QString, uint> m_serverIDs;
    // The activation token of a click on the way, by the server's number of its notification.
    QHash<uint, QString> m_activationTokens;
};

} // namespace halvet
