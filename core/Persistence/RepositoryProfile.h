#pragma once

#include "Persistence/DestinationOutcome.h"
#include "Storage/RepositoryBackend.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace halvet {

class WorkspaceJsonReader;

// One storage location (a restic repository). Holds no secret: those live in the keyring under
// `credentialID`. Identified by `id`.
struct RepositoryProfile
{
    QUuid id;
    QString name;
    RepositoryBackend backend;
    // Account of the keyring item holding the location's RepositorySecrets.
    QUuid credentialID;
    // The repository id restic reports.
    std::optional<QString> resticRepositoryID;
    // Master key fingerprint: 16 lower-case hex digits.
    std::optional<QString> keyFingerprint;
    // Copy of the S3 access key id (not secret), to refill the location's form.
    std::optional<QString> s3AccessKeyIDHint;
    QDateTime createdAt;
    // The latest successful backup into this location and its snapshot.
    std::optional<QDateTime> lastBackupAt;
    std::optional<QString> lastSnapshotID;
    // The newest snapshot each plan marked as its own here (PlanSnapshotTag), by plan id: a plan's
    // page shows its own, not the location's newest, which may be another plan's.
    QHash<QUuid, QString> lastSnapshotIDByPlan;
    // Back up the plans using this location when its drive is mounted.
    bool autoBackupOnMount = false;
    // Include the location in the background integrity checks.
    bool autoCheckEnabled = false;
    std::optional<QDateTime> lastCheckAt;
    bool lastCheckHealthy = true;
    // How each plan's last backup into this location went, by plan id (none for a plan that has
    // not backed up here since outcomes were kept). Only that plan's next backup here changes its
    // entry; the workspace drops the entries of plans that are gone or no longer back up here.
    QHash<QUuid, DestinationOutcome> lastOutcomeByPlan;

    RepositoryProfile() = default;
    RepositoryProfile(QUuid id, QString name, RepositoryBackend backend, QUuid credentialID,
                      std::optional<QString> resticRepositoryID = std::nullopt,
                      std::optional<QString> keyFingerprint = std::nullopt,
                      std::optional<QString> s3AccessKeyIDHint = std::nullopt,
                      QDateTime createdAt = QDateTime::currentDateTimeUtc(),
                      std::optional<QDateTime> lastBackupAt = std::nullopt,
                      std::optional<QString> lastSnapshotID = std::nullopt, bool autoBackupOnMount = false,
                      bool autoCheckEnabled = false, std::optional<QDateTime> lastCheckAt = std::nullopt,
                      bool lastCheckHealthy = true);

    // A local location on removable media (its path, "~" expanded, lies below a removable
    // drive's mount root). The location pages show the drive features by it.
    bool isExternalVolume() const;

    // Whether the location can be reached as far as its drive is concerned: always for S3, SFTP
    // and local paths outside removable media; for a path on removable media, whether its drive
    // is mounted.
    bool isVolumeAvailable() const;
    // The same against another view of the file system: a path on removable media counts when
    // its drive folder exists there (`folderExists` is asked for each candidate folder).
    bool isVolumeAvailable(const std::function<bool(const QString &folder)> &folderExists) const;

    // The folders of the local locations among `locations`, in order: the repositories every
    // backup leaves out (NestedRepositoryFolders).
    static QStringList localFolders(const QList<RepositoryProfile> &locations);

    static RepositoryProfile fromJson(const WorkspaceJsonReader &reader);
    // `path` names the object in errors (an instant that cannot be written).
    QJsonObject toJson(const QString &path) const;

    bool operator==(const RepositoryProfile &) const = default;
};

} // namespace halvet
