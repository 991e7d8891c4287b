#pragma once

#include "Engine/BackupOptions.h"
#include "Engine/RetentionPreset.h"
#include "Engine/SourceWalkNames.h"
#include "Persistence/PlanSchedule.h"
#include "Persistence/PlanSystemGuards.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace halvet {

class WorkspaceJsonReader;

// One backup plan: what to back up, where to, when, and what to keep. Identified by `id`.
struct BackupPlan
{
    QUuid id;
    QString name;
    // The locations the plan backs up to, in order (RepositoryProfile ids).
    QList<QUuid> destinationIDs;
    // Destinations that backups skip for now.
    QList<QUuid> pausedDestinationIDs;
    bool isEnabled = true;
    // Files and folders to back up; may begin with "~".
    QStringList sourcePaths;
    bool useDeveloperExcludes = true;
    bool excludeCloudFiles = true;
    bool excludeCaches = true;
    // Files larger than this many GB are skipped; 0 or less means no limit.
    qint64 maxFileSizeGB = 5;
    QStringList customExcludes;
    QStringList tags{QStringLiteral("halvet")};
    PlanSchedule schedule = PlanSchedule::daily22;
    // Takes part in the catch-up at start-up and after every wake.
    bool wakeCatchUp = true;
    PlanSystemGuards guards;
    RetentionPreset retentionPreset = RetentionPreset::keepAll;
    QDateTime createdAt;
    std::optional<QDateTime> lastRunAt;

    BackupPlan() = default;
    // Without `destinationIDs` the plan backs up to `repositoryID` alone (to nothing when that
    // is the zero id). A negative size limit is stored as 0.
    BackupPlan(QUuid id, QString name, QUuid repositoryID, std::optional<QList<QUuid>> destinationIDs = std::nullopt,
               QList<QUuid> pausedDestinationIDs = {}, bool isEnabled = true, QStringList sourcePaths = {},
               bool useDeveloperExcludes = true, bool excludeCloudFiles = true, bool excludeCaches = true,
               qint64 maxFileSizeGB = 5, QStringList customExcludes = {}, QStringList tags = {QStringLiteral("halvet")},
               PlanSchedule schedule = PlanSchedule::daily22, bool wakeCatchUp = true, PlanSystemGuards guards = {},
               RetentionPreset retentionPreset = RetentionPreset::keepAll,
               QDateTime createdAt = QDateTime::currentDateTimeUtc(), std::optional<QDateTime> lastRunAt = std::nullopt);

    // The primary location: the first destination, or the zero id when there is none.
    QUuid repositoryID() const;
    // Replaces the first destination, or makes it the only one when there was none.
    void setRepositoryID(const QUuid &repositoryID);

    // The engine's options for one backup run of this plan at the given progress rate, whose
    // sources restic receives as `sources` (BackupSourcePaths): a rule written with a path below a
    // linked source is given as restic meets that path too (DefaultFileFilter::excludePatternsFor).
    // `realPath` stands in for the disk (SourceWalkNames).
    BackupOptions toBackupOptions(int progressFPS, const QStringList &sources = {},
                                  const SourceWalkNames::RealPath &realPath = {}) const;

    // Reads a plan object; destinations fall back to the old single "repositoryID" key.
    static BackupPlan fromJson(const WorkspaceJsonReader &reader);
    // `path` names the object in errors (an instant that cannot be written).
    QJsonObject toJson(const QString &path) const;

    bool operator==(const BackupPlan &) const = default;
};

} // namespace halvet
