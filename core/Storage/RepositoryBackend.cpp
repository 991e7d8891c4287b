/*
 * Holds one of three storage descriptions in a variant and derives from it what restic needs:
 * address, options and environment. Local paths are handled here, while S3 and SFTP addresses and
 * options come from their configurations. The accessors localPath(), s3Config() and sftpConfig()
 * return null for the other cases, so several methods test them in turn and treat what remains as
 * SFTP. JSON form, equality and hash all follow the case and its payload.
 */
#include "RepositoryBackend.h"

#include "Storage/BackendJsonReader.h"
#include "Storage/RemovableMedia.h"
#include "Storage/SFTPConfigError.h"
#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <algorithm>

namespace halvet {
namespace {

const QString kLocal = QStringLiteral("local");
const QString kS3 = QStringLiteral("s3");
const QString kSftp = QStringLiteral("sftp");
const QString kPath = QStringLiteral("path");
const QString kPayload = QStringLiteral("_0");

// Present and not empty (untrimmed).
bool isSet(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// Present and not empty once whitespace and line breaks are trimmed.
bool isFilled(const std::optional<QString> &value)
{
    return value && !value->trimmed().isEmpty();
}

// One CSV field: restic reads each "-o" value as a CSV record and would cut it at a "," and
// refuse a bare '"'.
QString csvField(const QString &value)
{
    // Inner quotes must be doubled before the outer pair is added, or the outer ones would be
    // doubled too. The value a,"b" becomes "a,""b""" and is read back as one field.
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

RepositoryBackend::RepositoryBackend(Payload payload)
    : m_payload(std::move(payload))
{
}

RepositoryBackend RepositoryBackend::local(const QString &path)
{
    return RepositoryBackend(Local{path});
}

RepositoryBackend RepositoryBackend::local(const QUrl &fileURL)
{
    return RepositoryBackend(Local{fileURL.path()});
}

RepositoryBackend RepositoryBackend::s3(const S3BackendConfig &config)
{
    return RepositoryBackend(config);
}

RepositoryBackend RepositoryBackend::sftp(const SFTPBackendConfig &config)
{
    return RepositoryBackend(config);
}

RepositoryBackend::Kind RepositoryBackend::kind() const
{
    // The numbers are positions in Payload, so reordering the variant's alternatives requires
    // changing these cases as well.
    switch (m_payload.index()) {
    case 1:
        return Kind::s3;
    case 2:
        return Kind::sftp;
    default:
        return Kind::local;
    }
}

const QString *RepositoryBackend::localPath() const
{
    // The pointer leads into this object's variant; it must not outlive the backend or be kept
    // across an assignment to it.
    const auto *local = std::get_if<Local>(&m_payload);
    return local ? &local->path : nullptr;
}

const S3BackendConfig *RepositoryBackend::s3Config() const
{
    return std::get_if<S3BackendConfig>(&m_payload);
}

const SFTPBackendConfig *RepositoryBackend::sftpConfig() const
{
    return std::get_if<SFTPBackendConfig>(&m_payload);
}

QString RepositoryBackend::resticURI() const
{
    if (const QString *path = localPath())
        return TildeExpansion::expand(*path);
    if (const auto *config = s3Config())
        return config->resticURI();
    return sftpConfig()->resticURI();
}

bool RepositoryBackend::hasSameAddressAs(const RepositoryBackend &other) const
{
    // resticURI() can throw for an SFTP configuration, which makes the answer false even when a
    // backend is compared with itself.
    try {
        // Cleaning makes "/data/repo/" and "/data//repo" equal. It is purely textual, so a
        // symbolic link and its target still count as different.
        if (localPath() && other.localPath())
            return QDir::cleanPath(resticURI()) == QDir::cleanPath(other.resticURI());
        return resticURI() == other.resticURI();
    } catch (const SFTPConfigError &) {
        return false;
    }
}

QStringList RepositoryBackend::extendedOptions() const
{
    if (const auto *config = s3Config())
        return config->extendedOptions();
    if (const auto *config = sftpConfig())
        return config->extendedOptions();
    return {};
}

QStringList RepositoryBackend::resticOptionArguments(const std::optional<QString> &sshLogFile) const
{
    QStringList arguments;
    const SFTPBackendConfig *sftp = sftpConfig();
    // Only the SFTP overload takes the log file; for the other kinds sshLogFile has no effect.
    for (const QString &option : sftp ? sftp->extendedOptions(sshLogFile) : extendedOptions())
        arguments << QStringLiteral("-o") << csvField(option);
    return arguments;
}

QMap<QString, QString> RepositoryBackend::runtimeEnvironment(const RepositorySecrets &secrets) const
{
    QMap<QString, QString> environment;
    const auto *config = s3Config();
    if (!config)
        return environment;
    // Values are passed on untrimmed, and empty ones are left out so that no blank variable is
    // set. A key of spaces is therefore exported here, although areCredentialsComplete() counts it
    // as missing.
    if (isSet(secrets.s3AccessKeyID))
        environment.insert(QStringLiteral("AWS_ACCESS_KEY_ID"), *secrets.s3AccessKeyID);
    if (isSet(secrets.s3SecretAccessKey))
        environment.insert(QStringLiteral("AWS_SECRET_ACCESS_KEY"), *secrets.s3SecretAccessKey);
    if (isSet(secrets.s3SessionToken))
        environment.insert(QStringLiteral("AWS_SESSION_TOKEN"), *secrets.s3SessionToken);
    if (!config->region.isEmpty())
        environment.insert(QStringLiteral("AWS_DEFAULT_REGION"), config->region);
    return environment;
}

bool RepositoryBackend::areCredentialsComplete(const std::optional<RepositorySecrets> &secrets) const
{
    // The repository password is needed for every kind, so it is checked before the switch; one
    // made only of whitespace counts as missing.
    if (!secrets || secrets->repositoryPassword.trimmed().isEmpty())
        return false;
    switch (kind()) {
    case Kind::local:
        return true;
    case Kind::s3:
        // The session token is not required, since S3 access can work with the key pair alone.
        return isFilled(secrets->s3AccessKeyID) && isFilled(secrets->s3SecretAccessKey);
    case Kind::sftp:
        // With key authentication no SFTP password is needed, so the repository password alone is
        // enough.
        return sftpConfig()->authMethod == SFTPAuthMethod::sshKey || isFilled(secrets->sftpPassword);
    }
    return false;
}

StorageProviderPreset RepositoryBackend::preset() const
{
    switch (kind()) {
    case Kind::local:
        return StorageProviderPreset::local;
    case Kind::s3:
        return s3Config()->preset;
    case Kind::sftp:
        return StorageProviderPreset::sftp;
    }
    return StorageProviderPreset::local;
}

bool RepositoryBackend::isMountedVolumePresent(const QString &localPath)
{
    return isMountedVolumePresent(localPath, MountTable::current());
}

bool RepositoryBackend::isMountedVolumePresent(const QString &localPath, const MountTable &mounts)
{
    const QString path = TildeExpansion::expand(localPath.trimmed());
    if (RemovableMedia::isRemovableMediaPath(path)) {
        // A folder left behind under the mount root after an unmount is not the drive; the
        // repository folder below the drive is not looked at (it may not exist yet).
        const QStringList folders = RemovableMedia::candidateVolumeFolders(path);
        // One match is enough because either depth may be the mount point. For an empty list
        // any_of() is false, so a path that names no drive folder, such as "/media/", counts as
        // not present.
        return std::any_of(folders.cbegin(), folders.cend(),
                           [&mounts](const QString &folder) { return mounts.isMountPoint(folder); });
    }
    return QFileInfo::exists(path);
}

QJsonObject RepositoryBackend::toJson() const
{
    // The path is written as it was given, with "~" unexpanded, so reading it back yields an equal
    // backend.
    if (const QString *path = localPath())
        return QJsonObject{{kLocal, QJsonObject{{kPath, *path}}}};
    if (const auto *config = s3Config())
        return QJsonObject{{kS3, QJsonObject{{kPayload, config->toJson()}}}};
    return QJsonObject{{kSftp, QJsonObject{{kPayload, sftpConfig()->toJson()}}}};
}

RepositoryBackend RepositoryBackend::fromJson(const QJsonValue &value)
{
    const BackendJsonReader reader(value);
    const QJsonObject &object = reader.object();
    // contains() is also true for a null member, so {"s3":null} passes this count and then fails
    // as a typeMismatch under "s3".
    const int present = int(object.contains(kLocal)) + int(object.contains(kS3)) + int(object.contains(kSftp));
    if (present != 1)
        BackendJsonReader::fail(BackendFormatError::Kind::typeMismatch, {},
                                QStringLiteral("Invalid number of keys found, expected one."));
    if (object.contains(kLocal)) {
        try {
            return local(BackendJsonReader(object.value(kLocal)).requiredString(kPath));
        } catch (const BackendFormatError &error) {
            throw error.prefixed(kLocal);
        }
    }
    const QString key = object.contains(kS3) ? kS3 : kSftp;
    QJsonValue payload;
    // The two steps have separate handlers because their errors start at different depths. A
    // missing payload is already reported as "_0" and needs only the outer key. An error from
    // inside the configuration knows neither level, so a path "x" becomes "s3", "_0", "x".
    try {
        payload = BackendJsonReader(object.value(key)).requiredValue(kPayload);
    } catch (const BackendFormatError &error) {
        throw error.prefixed(key);
    }
    try {
        if (key == kS3)
            return s3(S3BackendConfig::fromJson(payload));
        return sftp(SFTPBackendConfig::fromJson(payload));
    } catch (const BackendFormatError &error) {
        throw error.prefixed(kPayload).prefixed(key);
    }
}

size_t qHash(const RepositoryBackend &backend, size_t seed)
{
    // The kind goes into the seed so that equal payload hashes of different kinds still diverge.
    // The path is hashed uncleaned to agree with operator==: "/a" and "/a/" are separate keys in a
    // QSet even though hasSameAddressAs() matches them.
    seed = qHashMulti(seed, static_cast<int>(backend.kind()));
    if (const QString *path = backend.localPath())
        return qHash(*path, seed);
    if (const auto *config = backend.s3Config())
        return qHash(*config, seed);
    return qHash(*backend.sftpConfig(), seed);
}

} // namespace halvet
