#pragma once

#include "BackupFailureKind.h"

#include "BackupStatusEvent.h"
#include "BackupSummaryEvent.h"
#include "BackupVerboseStatusEvent.h"
#include "ResticLockNotice.h"
#include "ResticStreamErrorEvent.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <variant>

namespace halvet {

// One event of a backup's stream. The engine produces status, summary, verboseStatus, error,
// completedWithWarnings, the backend's retrying and resumed, lockWaiting, staleLockRemoved and
// unknown; the coordinator adds the destination and retention events (and the lock events of a
// retention).
struct BackupProgressEvent
{
    struct Status
    {
        BackupStatusEvent event;
        bool operator==(const Status &) const = default;
    };
    struct Summary
    {
        BackupSummaryEvent event;
        bool operator==(const Summary &) const = default;
    };
    struct VerboseStatus
    {
        BackupVerboseStatusEvent event;
        bool operator==(const VerboseStatus &) const = default;
    };
    struct Error
    {
        ResticStreamErrorEvent event;
        bool operator==(const Error &) const = default;
    };
    struct CompletedWithWarnings
    {
        QString message;
        // The items restic could not read, when it named any: how many, and the first few.
        qint64 skippedCount = 0;
        QStringList firstSkippedItems;
        // The sources restic skipped because they do not exist, in its order.
        QStringList missingSources;
        bool operator==(const CompletedWithWarnings &) const = default;
    };
    struct DestinationStarted
    {
        QUuid repositoryID;
        QString name;
        qint64 index = 0;
        qint64 total = 0;
        bool operator==(const DestinationStarted &) const = default;
    };
    struct DestinationCompleted
    {
        QUuid repositoryID;
        QString name;
        std::optional<QString> snapshotID;
        bool operator==(const DestinationCompleted &) const = default;
    };
    struct DestinationSkippedUnmounted
    {
        QUuid repositoryID;
        QString name;
        bool operator==(const DestinationSkippedUnmounted &) const = default;
    };
    struct DestinationFailed
    {
        QUuid repositoryID;
        QString name;
        QString message;
        bool credentialsIncomplete = false;
        // The signal that ended restic before it finished (kill, the out-of-memory killer); 0 when
        // restic ended by itself. Such an ending says nothing of the location's connection.
        int stoppedBySignal = 0;
        // The location's drive was unmounted during its backup, which was stopped at once.
        bool driveDisconnected = false;
        // Another program's lock on the repository kept the backup out (restic's wait for it ran
        // out); message is then the engine's description of the locked repository.
        bool repositoryLocked = false;
        // What made it fail.
        BackupFailureKind failure = BackupFailureKind::other;
        bool operator==(const DestinationFailed &) const = default;
    };
    // The counts are the plan's own snapshots in the location `name` (those it marked); no other
    // snapshot is touched.
    struct RetentionPruned
    {
        QUuid repositoryID;
        QString name;
        qint64 removedCount = 0;
        qint64 keptCount = 0;
        QString planName = {};
        bool operator==(const RetentionPruned &) const = default;
    };
    // restic retries a request its storage server did not answer: reason is restic's innermost
    // cause ("connection refused"). The run goes on; the notice holds until backendResumed.
    struct BackendRetrying
    {
        QString reason;
        bool operator==(const BackendRetrying &) const = default;
    };
    // A retried request went through: the notice of backendRetrying no longer holds.
    struct BackendResumed
    {
        bool operator==(const BackendResumed &) const = default;
    };
    // Another program holds a lock on the repository that the backup has to wait for; the wait
    // lasts until the backup's first status or its end (after retentionStarted: until the
    // retention's end). message: restic's words on the lock (holder's process id, host and user,
    // the lock's age); holder: the program they name, none when they name none.
    struct LockWaiting
    {
        QString message;
        std::optional<ResticLockHolder> holder;
        bool operator==(const LockWaiting &) const = default;
    };
    // The lock in the backup's way was left by a program of this computer that no longer runs: it
    // was removed and the backup goes on. message: restic's words on that lock; holder: the
    // program they name.
    struct StaleLockRemoved
    {
        QString message;
        std::optional<ResticLockHolder> holder;
        bool operator==(const StaleLockRemoved &) const = default;
    };
    // The automatic retention after this destination's backup begins.
    struct RetentionStarted
    {
        QUuid repositoryID;
        QString name;
        bool operator==(const RetentionStarted &) const = default;
    };
    // The automatic retention after this destination's backup did not happen; the backup stands.
    // message: why, the failure's description cleared of the connection's secrets. lockMessage:
    // when another program's lock kept the retention out, restic's words on that lock (cleared of
    // the secrets too); none for any other failure.
    struct RetentionSkipped
    {
        QUuid repositoryID;
        QString name;
        QString message;
        std::optional<QString> lockMessage = {};
        bool operator==(const RetentionSkipped &) const = default;
    };
    struct Unknown
    {
        QString messageType;
        QString rawJSON;
        bool operator==(const Unknown &) const = default;
    };

    // The cases in their fixed order.
    using Value = std::variant<Status, Summary, VerboseStatus, Error, CompletedWithWarnings, DestinationStarted,
                               DestinationCompleted, DestinationSkippedUnmounted, DestinationFailed, RetentionPruned,
                               BackendRetrying, BackendResumed, LockWaiting, StaleLockRemoved, RetentionStarted,
                               RetentionSkipped, Unknown>;

    Value value;

    static BackupProgressEvent status(BackupStatusEvent event) { return {Status{std::move(event)}}; }
    static BackupProgressEvent summary(BackupSummaryEvent event) { return {Summary{std::move(event)}}; }
    static BackupProgressEvent verboseStatus(BackupVerboseStatusEvent event)
    {
        return {VerboseStatus{std::move(event)}};
    }
    static BackupProgressEvent error(ResticStreamErrorEvent event) { return {Error{std::move(event)}}; }
    static BackupProgressEvent completedWithWarnings(QString message, qint64 skippedCount = 0,
                                                     QStringList firstSkippedItems = {},
                                                     QStringList missingSources = {})
    {
        return {CompletedWithWarnings{std::move(message), skippedCount, std::move(firstSkippedItems),
                                      std::move(missingSources)}};
    }
    static BackupProgressEvent destinationStarted(QUuid repositoryID, QString name, qint64 index, qint64 total)
    {
        return {DestinationStarted{repositoryID, std::move(name), index, total}};
    }
    static BackupProgressEvent destinationCompleted(QUuid repositoryID, QString name,
                                                    std::optional<QString> snapshotID)
    {
        return {DestinationCompleted{repositoryID, std::move(name), std::move(snapshotID)}};
    }
    static BackupProgressEvent destinationSkippedUnmounted(QUuid repositoryID, QString name)
    {
        return {DestinationSkippedUnmounted{repositoryID, std::move(name)}};
    }
    static BackupProgressEvent destinationFailed(QUuid repositoryID, QString name, QString message,
                                                 bool credentialsIncomplete, int stoppedBySignal = 0,
                                                 bool driveDisconnected = false, bool repositoryLocked = false,
                                                 BackupFailureKind failure = BackupFailureKind::other)
    {
        return {DestinationFailed{repositoryID, std::move(name), std::move(message), credentialsIncomplete,
                                  stoppedBySignal, driveDisconnected, repositoryLocked, failure}};
    }
    static BackupProgressEvent retentionPruned(QUuid repositoryID, QString name, qint64 removedCount,
                                               qint64 keptCount, QString planName = {})
    {
        return {RetentionPruned{repositoryID, std::move(name), removedCount, keptCount, std::move(planName)}};
    }
    static BackupProgressEvent backendRetrying(QString reason) { return {BackendRetrying{std::move(reason)}}; }
    static BackupProgressEvent backendResumed() { return {BackendResumed{}}; }
    static BackupProgressEvent lockWaiting(QString message, std::optional<ResticLockHolder> holder)
    {
        return {LockWaiting{std::move(message), std::move(holder)}};
    }
    static BackupProgressEvent staleLockRemoved(QString message, std::optional<ResticLockHolder> holder)
    {
        return {StaleLockRemoved{std::move(message), std::move(holder)}};
    }
    // lockWaiting or staleLockRemoved, as the notice says.
    static BackupProgressEvent lockNotice(const ResticLockNotice &notice)
    {
        return notice.kind == ResticLockNotice::Kind::waiting ? lockWaiting(notice.resticMessage, notice.holder)
                                                              : staleLockRemoved(notice.resticMessage, notice.holder);
    }
    static BackupProgressEvent retentionStarted(QUuid repositoryID, QString name)
    {
        return {RetentionStarted{repositoryID, std::move(name)}};
    }
    static BackupProgressEvent retentionSkipped(QUuid repositoryID, QString name, QString message,
                                                std::optional<QString> lockMessage = std::nullopt)
    {
        return {RetentionSkipped{repositoryID, std::move(name), std::move(message), std::move(lockMessage)}};
    }
    static BackupProgressEvent unknown(QString messageType, QString rawJSON)
    {
        return {Unknown{std::move(messageType), std::move(rawJSON)}};
    }

    // The payload when the event is of case T, else nullptr.
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&value);
    }
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }

    bool operator==(const BackupProgressEvent &) const = default;
};

} // namespace halvet
