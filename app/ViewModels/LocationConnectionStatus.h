#pragma once

#include "Engine/BackupFailureKind.h"

#include <QObject>
#include <QString>
#include <QUuid>

namespace halvet {

// A storage location's status as the screens show it. Equal when the cases, messages, causes and
// plans are equal.
class LocationConnectionStatus
{
    Q_GADGET
    // "connected", "unmounted", "credentialsIncomplete", "connectionError", "repositoryLocked",
    // "serverNotAnswering", "waitingForLock", "backupFailed", "notReadYet" or "keyringNotAnswering".
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(bool isError READ isError CONSTANT)

public:
    enum class Kind {
        connected, // usable
        unmounted, // its drive is not mounted
        credentialsIncomplete, // the keyring lacks a secret its backend needs
        connectionError, // an error, with its message
        repositoryLocked, // its repository was found locked, with the error's message
        serverNotAnswering, // a run's requests go unanswered and are retried, with restic's reason
        waitingForLock, // a run waits for another program's lock on the repository, with what it waits for
        backupFailed, // a plan's last backup here failed for a cause other than the connection or a lock
        notReadYet, // its drive or its secrets have not been read yet
        keyringNotAnswering, // the keyring did not answer the reading of its secrets: not known yet
    };
    Q_ENUM(Kind)

    LocationConnectionStatus() = default;
    static LocationConnectionStatus connected() { return LocationConnectionStatus(Kind::connected, {}); }
    static LocationConnectionStatus unmounted() { return LocationConnectionStatus(Kind::unmounted, {}); }
    static LocationConnectionStatus credentialsIncomplete()
    {
        return LocationConnectionStatus(Kind::credentialsIncomplete, {});
    }
    static LocationConnectionStatus connectionError(const QString &message)
    {
        return LocationConnectionStatus(Kind::connectionError, message);
    }

    static LocationConnectionStatus repositoryLocked(const QString &message)
    {
        return LocationConnectionStatus(Kind::repositoryLocked, message);
    }
    static LocationConnectionStatus serverNotAnswering(const QString &reason)
    {
        return LocationConnectionStatus(Kind::serverNotAnswering, reason);
    }
    // A plan's kept failed backup into the location: its cause, restic's or the coordinator's
    // words (English) and the plan. A connection failure is a connection error, a lock a locked
    // repository.
    static LocationConnectionStatus failedBackup(BackupFailureKind failure, const QString &message, const QUuid &planID)
    {
        if (failure == BackupFailureKind::connection)
            return LocationConnectionStatus(Kind::connectionError, message, failure, planID);
        if (failure == BackupFailureKind::lock)
            return LocationConnectionStatus(Kind::repositoryLocked, message, failure, planID);
        return LocationConnectionStatus(Kind::backupFailed, message, failure, planID);
    }
    // `wait`: the run's words on the lock it waits for, in the language shown.
    static LocationConnectionStatus waitingForLock(const QString &wait)
    {
        return LocationConnectionStatus(Kind::waitingForLock, wait);
    }

    static LocationConnectionStatus notReadYet() { return LocationConnectionStatus(Kind::notReadYet, {}); }
    static LocationConnectionStatus keyringNotAnswering()
    {
        return LocationConnectionStatus(Kind::keyringNotAnswering, {});
    }

    Kind kind() const { return m_kind; }
    // Whether what decides the status has not come yet (its readings, or the keyring's answer).
    bool isUnknown() const { return m_kind == Kind::notReadYet || m_kind == Kind::keyringNotAnswering; }
    QString name() const;
    // The error's message, why the server does not answer, or what the run waits for; empty for
    // the other cases.
    const QString &message() const { return m_message; }
    // backupFailed: the cause; `other` for the other cases.
    BackupFailureKind failure() const { return m_failure; }
    // The plan whose kept failed backup the status tells; none when it tells no backup's.
    const QUuid &planID() const { return m_planID; }
    bool isError() const
    {
        return m_kind == Kind::connectionError || m_kind == Kind::repositoryLocked || m_kind == Kind::backupFailed;
    }

    bool operator==(const LocationConnectionStatus &) const = default;

private:
    LocationConnectionStatus(Kind kind, const QString &message, BackupFailureKind failure = BackupFailureKind::other,
                             const QUuid &planID = {})
        : m_kind(kind)
        , m_message(message)
        , m_failure(failure)
        , m_planID(planID)
    {
    }

    Kind m_kind = Kind::connected;
    QString m_message;
    BackupFailureKind m_failure = BackupFailureKind::other;
    QUuid m_planID;
};

} // namespace halvet
