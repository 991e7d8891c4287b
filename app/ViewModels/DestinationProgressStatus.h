#pragma once

#include "Engine/ResticLockHolder.h"
#include "Localization/AppLanguage.h"
#include "Storage/StorageProviderPreset.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace halvet {

// One row of the running backup: one destination of the plan and how far it got. Equal when
// all fields are equal.
class DestinationProgressStatus
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    // The preset's raw value, for the provider badge.
    Q_PROPERTY(QString preset READ presetRawValue CONSTANT)
    // "queued", "uploading", "done", "pruning", "unmounted", "credentialsIncomplete", "failed",
    // "stopped" or "waitingForKeyring".
    Q_PROPERTY(QString stateName READ stateName CONSTANT)
    // The failure's message; empty for the other states.
    Q_PROPERTY(QString stateMessage READ stateMessage CONSTANT)
    Q_PROPERTY(double percentDone MEMBER percentDone CONSTANT)
    // "", "serverRetrying", "serverSilent", "lockWaiting" or "retentionLockWaiting".
    Q_PROPERTY(QString noticeName READ noticeName CONSTANT)

public:
    // Where the destination stands. Equal when the cases match and, for a failure, the messages
    // are equal.
    struct State
    {
        enum class Kind {
            queued, // waiting for its turn
            uploading, // restic is backing up to it
            done, // finished
            pruning, // backed up; the plan's retention runs on it
            unmounted, // skipped: its drive is not mounted
            credentialsIncomplete, // skipped: its secrets are incomplete
            failed, // failed, with the message
            stopped, // the run ended (it was cancelled) before this destination's backup did
            waitingForKeyring, // the run waits for the keyring to answer the reading of its secrets
        };

        Kind kind = Kind::queued;
        QString message;

        static State queued() { return {Kind::queued, {}}; }
        static State uploading() { return {Kind::uploading, {}}; }
        static State done() { return {Kind::done, {}}; }
        static State pruning() { return {Kind::pruning, {}}; }
        static State unmounted() { return {Kind::unmounted, {}}; }
        static State credentialsIncomplete() { return {Kind::credentialsIncomplete, {}}; }
        static State failed(const QString &message) { return {Kind::failed, message}; }
        static State stopped() { return {Kind::stopped, {}}; }
        static State waitingForKeyring() { return {Kind::waitingForKeyring, {}}; }

        bool operator==(const State &) const = default;
    };

    // What holds an uploading or pruning destination up while restic waits. Equal when the cases
    // and the details are equal.
    struct Notice
    {
        enum class Kind {
            none,
            serverRetrying, // restic retries requests the server does not answer; detail: restic's reason
            serverSilent, // the backup's progress has not moved for a while: restic waits on the server
            lockWaiting, // another program holds the repository's lock; detail: restic's words on the lock
            retentionLockWaiting, // the same, for the retention after the backup
        };

        Kind kind = Kind::none;
        QString detail;
        // The lock kinds: the program that holds the lock, as the engine read it; none when
        // restic's words named none.
        std::optional<ResticLockHolder> lockHolder = {};
        // serverSilent: the whole minutes the progress has stood still.
        int silentMinutes = 0;

        bool operator==(const Notice &) const = default;
    };

    QUuid id;
    QString name;
    StorageProviderPreset preset = StorageProviderPreset::local;
    State state;
    // 0 to 1.
    double percentDone = 0;
    Notice notice;

    QString idText() const;
    QString noticeName() const;
    // The notice as the destination's line and the activity log say it; empty for none.
    static QString noticeText(const Notice &notice, AppLanguage language);
    // How long a silent server has not answered, as a cause beside "Not Answering".
    static QString silenceText(int minutes, AppLanguage language);
    QString presetRawValue() const { return rawValue(preset); }
    QString stateName() const;
    QString stateMessage() const { return state.message; }

    bool operator==(const DestinationProgressStatus &) const = default;
};

} // namespace halvet
