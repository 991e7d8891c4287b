#pragma once

#include "Engine/BackupFailureKind.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace halvet {

class WorkspaceJsonReader;

// How a plan's last backup into a storage location went, kept with the location (one for each
// plan) so that a restart does not forget it: begun (and not ended: Halvet stopped before it did,
// when it is still so at the next start), failed with its cause and reason, or succeeded. Equal
// when all fields are equal.
struct DestinationOutcome
{
    enum class Kind { running, failed, succeeded };

    Kind kind = Kind::succeeded;
    // The plan whose backup it was.
    QUuid planID;
    // When the backup began (running) or ended.
    QDateTime at;
    // failed: why, in English as the engine and the coordinator describe it; empty otherwise.
    QString message;
    // failed: its cause (files from before it was kept read as `other`, or `cutOff` for a backup
    // found cut off); `other` otherwise.
    BackupFailureKind failure = BackupFailureKind::other;

    static DestinationOutcome running(const QUuid &planID, const QDateTime &at) { return {Kind::running, planID, at, {}}; }
    static DestinationOutcome failed(const QUuid &planID, const QDateTime &at, BackupFailureKind failure,
                                     const QString &message)
    {
        return {Kind::failed, planID, at, message, failure};
    }
    static DestinationOutcome succeeded(const QUuid &planID, const QDateTime &at) { return {Kind::succeeded, planID, at, {}}; }

    // The reason kept for a backup found cut off (in English, as the other reasons).
    static QString cutOffMessage();

    static DestinationOutcome fromJson(const WorkspaceJsonReader &reader);
    // `path` names the object in errors (an instant that cannot be written).
    QJsonObject toJson(const QString &path) const;

    bool operator==(const DestinationOutcome &) const = default;
};

} // namespace halvet
