#pragma once

#include "Platform/MountTable.h"
#include "Storage/RepositorySecrets.h"
#include "Storage/S3BackendConfig.h"
#include "Storage/SFTPBackendConfig.h"
#include "Storage/StorageProviderPreset.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <variant>

namespace halvet {

// Where a storage location's restic repository lives: a local folder (or a folder on a drive),
// S3-compatible object storage or an SFTP server. A value; equal when the case and the payload
// are equal.
class RepositoryBackend
{
public:
    // The payload of the local case.
    struct Local
    {
        QString path; // "~" allowed; not trimmed

        bool operator==(const Local &) const = default;
    };

    enum class Kind { local, s3, sftp };
    using Payload = std::variant<Local, S3BackendConfig, SFTPBackendConfig>;

    // A local backend with an empty path.
    RepositoryBackend() = default;

    static RepositoryBackend local(const QString &path);
    // The local case from a file address (its path).
    static RepositoryBackend local(const QUrl &fileURL);
    static RepositoryBackend s3(const S3BackendConfig &config);
    static RepositoryBackend sftp(const SFTPBackendConfig &config);

    Kind kind() const;
    const Payload &payload() const { return m_payload; }
    // The payload of the matching case, nullptr for the others.
    const QString *localPath() const;
    const S3BackendConfig *s3Config() const;
    const SFTPBackendConfig *sftpConfig() const;

    // restic's repository address: the local path with "~" expanded, or the configuration's.
    // Throws SFTPConfigError for an SFTP configuration that fails its validation.
    QString resticURI() const;
    // Whether restic reaches both at the same address (local paths compared cleaned). A
    // configuration that makes no address (an SFTP one its checks refuse) is never the same as
    // any other.
    bool hasSameAddressAs(const RepositoryBackend &other) const;
    // restic's backend option values, unquoted (empty for a local folder).
    // Throws SFTPConfigError like resticURI().
    QStringList extendedOptions() const;
    // The arguments that hand these options to restic: "-o" and the value, for each value in
    // order. restic reads every "-o" value as one CSV record, so each value is wrapped in double
    // quotes with inner double quotes doubled; a "," or a quote then reaches the backend intact.
    // `sshLogFile`: see SFTPBackendConfig::extendedOptions().
    QStringList resticOptionArguments(const std::optional<QString> &sshLogFile = std::nullopt) const;
    // The backend's variables for restic's environment (S3 only): the access key id, secret key
    // and session token when present and not empty, and the region when not empty. Never the
    // repository password.
    QMap<QString, QString> runtimeEnvironment(const RepositorySecrets &secrets) const;
    // Whether the stored secrets are enough to open the repository.
    bool areCredentialsComplete(const std::optional<RepositorySecrets> &secrets) const;
    StorageProviderPreset preset() const;

    // Whether the drive of a local path is present. A path on removable media (see
    // RemovableMedia) counts only while its drive folder is a mount point; any other path
    // counts when something exists there.
    static bool isMountedVolumePresent(const QString &localPath);
    static bool isMountedVolumePresent(const QString &localPath, const MountTable &mounts);

    // {"local":{"path":…}}, {"s3":{"_0":{…}}} or {"sftp":{"_0":{…}}}.
    QJsonObject toJson() const;
    // Exactly one of "local", "s3" and "sftp" (other members are ignored). Throws
    // BackendFormatError ("Invalid number of keys found, expected one." for none or several).
    static RepositoryBackend fromJson(const QJsonValue &value);

    bool operator==(const RepositoryBackend &) const = default;

private:
    explicit RepositoryBackend(Payload payload);

    Payload m_payload;
};

size_t qHash(const RepositoryBackend &backend, size_t seed = 0);

} // namespace halvet
