/*
 * Posts desktop notifications over D-Bus and reports clicks on them. The notify methods hand their
 * texts to postNotification, which queues them; one at a time, each goes through sendNext (ask for
 * the server's capabilities), sendNotify (post it) and sent (drop it and start the next). The map
 * from identifiers to server IDs, filled from the replies, ties later signals to our
 * notifications: an activation token is kept until the click it belongs to, and a closed
 * notification is forgotten.
 */
#include "UserNotificationService.h"
#include "ByteCountFormatter.h"

#include "Platform/AppIdentity.h"
#include "Platform/InstallTree.h"
#include "Security/SecretRedactor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSettings>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

namespace halvet {
namespace {

const QString notificationService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a server invokes when the notification itself is clicked.
const QString defaultAction = QStringLiteral("default");
constexpr qint64 staleAlertIntervalMs = 86400LL * 1000;

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

UserNotificationService::UserNotificationService(QObject *parent)
    : UserNotificationService(QDBusConnection::sessionBus(), InstallTree::isRunningFromInstallTree(), parent)
{
}

UserNotificationService::UserNotificationService(const QDBusConnection &bus, bool postsNotifications, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_postsNotifications(postsNotifications)
{
    // Without posts no server ID is ever recorded, so the signals would have nothing to match.
    if (!m_postsNotifications || !m_bus.isConnected())
        return;
    // A server that can hand over the focus sends the click's activation token first.
    m_bus.connect(notificationService, notificationPath, notificationInterface, QStringLiteral("ActivationToken"),
                  this, SLOT(activationTokenSent(uint, QString)));
    m_bus.connect(notificationService, notificationPath, notificationInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(notificationService, notificationPath, notificationInterface, QStringLiteral("NotificationClosed"),
                  this, SLOT(notificationClosed(uint, uint)));
}

QString UserNotificationService::staleAlertSettingsKey(const QUuid &planID)
{
    return QStringLiteral("halvet.lastStaleAlert.") + planID.toString(QUuid::WithoutBraces).toUpper();
}

void UserNotificationService::notifyBackupSucceeded(const QString &planName, qint64 filesProcessed, qint64 bytesAdded,
                                                    AppLanguage language)
{
    if (!m_postsNotifications)
        return;
    const QString files = QString::number(filesProcessed);
    const QString bytes = ByteCountFormatter::fileStyle(bytesAdded, language);
    // A fresh identifier each time, so a new success never replaces an earlier one still on
    // screen.
    postNotification(QStringLiteral("backup-ok-") + newUuidText(),
                     localized(language, QStringLiteral("Halvet 备份已完成"), QStringLiteral("Halvet Backup Completed")),
                     localized(language,
                               QStringLiteral("「") + planName + QStringLiteral("」已处理 ") + files
                                   + QStringLiteral(" 个文件，新增加密数据 ") + bytes + QStringLiteral("。"),
                               QStringLiteral("'") + planName + QStringLiteral("' processed ") + files
                                   + QStringLiteral(" files (+") + bytes + QStringLiteral(" encrypted).")));
}

void UserNotificationService::notifyFailure(const QString &title, const QString &body)
{
    if (!m_postsNotifications)
        return;
    postNotification(QStringLiteral("backup-err-") + newUuidText(), title, SecretRedactor::redactPatterns(body, {}));
}

// Takes each plan given as overdue and does not check that itself; its own part is to hold repeats
// back, by the time stored per plan.
void UserNotificationService::notifyStalePlansIfNeeded(const std::vector<BackupPlan> &plans, AppLanguage language,
                                                       const QDateTime &now)
{
    if (!m_postsNotifications || plans.empty())
        return;
    QSettings settings(QStringLiteral("Halvet"), QStringLiteral("Halvet"));
    for (const BackupPlan &plan : plans) {
        const QString key = staleAlertSettingsKey(plan.id);
        // A value that is not a date counts as absent; a date ahead of now (the clock was set
        // back) holds the notice back until a full interval after it.
        const QDateTime lastAlert = settings.value(key).toDateTime();
        // Last alert Monday 09:00: a call on Tuesday at 08:59 skips the plan, one at 09:00 alerts
        // again, since the full 86,400,000 ms have passed.
        if (lastAlert.isValid() && lastAlert.msecsTo(now) < staleAlertIntervalMs)
            continue;
        settings.setValue(key, now);
        // The identifier is the same each time for a plan, so an alert still open is replaced
        // instead of joined by a second.
        postNotification(
            QStringLiteral("stale-") + plan.id.toString(QUuid::WithoutBraces).toUpper(),
            localized(language, QStringLiteral("备份计划已超过 3 天未运行"), QStringLiteral("Backup Overdue (> 3 Days)")),
            localized(language,
                      QStringLiteral("计划「") + plan.name
                          + QStringLiteral("」最近 3 天未完成有效备份，请检查目标存储位置或磁盘连接。"),
                      QStringLiteral("Plan '") + plan.name
                          + QStringLiteral("' has not completed a backup in over 3 days.")));
    }
}

void UserNotificationService::postNotification(const QString &identifier, const QString &title, const QString &body)
{
    if (!m_bus.isConnected())
        return;
    m_queue.push_back({identifier, title, body});
    // While another notification is in flight, its sent() will get to this entry; starting a
    // second chain here would send the front one twice.
    if (!m_sending)
        sendNext();
}

void UserNotificationService::sendNext()
{
    // The flag falls only when the queue has run dry, which lets the next postNotification start
    // the chain again.
    m_sending = !m_queue.empty();
    if (!m_sending)
        return;
    // Servers that understand markup in the body would read a plan name or an error text as
    // markup (tags, links): ask first, and escape for those.
    const QDBusMessage capabilities = QDBusMessage::createMethodCall(notificationService, notificationPath,
                                                                     notificationInterface,
                                                                     QStringLiteral("GetCapabilities"));
    // Both the watcher and the connection belong to this object, so no reply reaches it after its
    // destruction.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(capabilities), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        // No server to ask: nothing would show the notification either.
        if (reply.isError())
            sent();
        else
            sendNotify(reply.value().contains(QStringLiteral("body-markup")));
    });
}

void UserNotificationService::sendNotify(bool bodyIsMarkup)
{
    // The entry stays at the front until sent() pops it, so the reply handler below finds the same
    // identifier there.
    const Notification &notification = m_queue.front();
    QDBusMessage notify = QDBusMessage::createMethodCall(notificationService, notificationPath, notificationInterface,
                                                         QStringLiteral("Notify"));
    // Every notification plays the desktop's default sound: the sound theme's generic message.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), AppIdentity::bundleIdentifier()},
                            {QStringLiteral("sound-name"), QStringLiteral("message")}};
    // The arguments follow the order and types of the Notify call, hence 0u and qint32. A known ID
    // replaces that notification, 0 makes a new one; the action list holds pairs of key and label;
    // -1 leaves the display time to the server. The title is not escaped because the specification
    // allows markup only in the body.
    notify << AppIdentity::productName() << m_serverIDs.value(notification.identifier, 0u) << QString()
           << notification.title << (bodyIsMarkup ? notification.body.toHtmlEscaped() : notification.body)
           << QStringList{defaultAction, QString()} << hints << qint32(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        // On an error nothing is recorded and the entry is dropped all the same, so one failure
        // does not hold up the queue.
        if (!reply.isError())
            m_serverIDs.insert(m_queue.front().identifier, reply.value());
        sent();
    });
}

void UserNotificationService::sent()
{
    m_queue.pop_front();
    sendNext();
}

void UserNotificationService::activationTokenSent(uint serverID, const QString &activationToken)
{
    // Signals can concern other programs' notifications: key() gives an empty identifier for an ID
    // not in the map, and our identifiers are never empty.
    if (!m_serverIDs.key(serverID).isEmpty())
        m_activationTokens.insert(serverID, activationToken);
}

void UserNotificationService::actionInvoked(uint serverID, const QString &actionKey)
{
    Q_UNUSED(actionKey);
    // A token serves one activation.
    const QString activationToken = m_activationTokens.take(serverID);
    // Every notification of ours, whatever was clicked on it, leads to the main window.
    if (!m_serverIDs.key(serverID).isEmpty())
        emit activated(activationToken);
}

void UserNotificationService::notificationClosed(uint serverID, uint reason)
{
    Q_UNUSED(reason);
    // After this an action for the same ID is ignored, and the identifier's next notification is
    // sent as a new one (ID 0).
    m_serverIDs.removeIf([serverID](const auto &entry) { return entry.value() == serverID; });
    m_activationTokens.remove(serverID);
}

} // namespace halvet
