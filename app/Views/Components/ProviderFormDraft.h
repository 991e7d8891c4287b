#pragma once

#include "Localization/AppLanguage.h"
#include "Persistence/RepositoryProfile.h"
#include "Security/ParsedRecoveryKit.h"
#include "Storage/RepositoryBackend.h"
#include "Storage/RepositorySecrets.h"
#include "Storage/S3BucketLookupStyle.h"
#include "Storage/SFTPAuthMethod.h"
#include "Storage/StorageProviderPreset.h"

#include <QString>
#include <optional>

namespace halvet {

// What the user types for one storage location of any kind, exactly as typed, and the
// operations that turn it into a connection: completeness, the backend and its secrets, the
// address preview, the normalisations of pasted addresses and the fillers from a stored location
// or a recovery kit. A plain value; no operation fails.
//
// Texts are read trimmed of whitespace and newlines at both ends, except the two secrets
// (secretAccessKey, sftpPassword), which are tested and passed on exactly as typed.
struct ProviderFormDraft
{
    StorageProviderPreset preset = StorageProviderPreset::cloudflareR2;
    QString displayName;   // blank means the preset's name
    QString r2AccountID;   // R2 account id, or a pasted R2 address
    QString endpoint;      // follows the account (R2) or the region (region-driven presets)
    QString region = QStringLiteral("auto");
    QString bucket;        // or a pasted address
    QString prefix;        // folder inside the bucket; optional
    S3BucketLookupStyle bucketLookup = S3BucketLookupStyle::automatic;
    QString accessKeyID;
    QString secretAccessKey;
    QString sftpHost;
    QString sftpPort;      // blank means 22
    QString sftpUser;
    QString sftpPath;
    SFTPAuthMethod sftpAuthMethod = SFTPAuthMethod::sshKey;
    QString sftpKeyPath;   // key login; optional
    QString sftpPassword;  // password login
    std::optional<QString> scannedFingerprint; // what the last host-key probe showed
    // The host keys of the last successful probe ("<key type> <base64 key>" each) and the name
    // ssh knows the probed server by (SSHKnownHostsFile::hostPattern); the keys are pinned only
    // while the host and port still name that server.
    QStringList sftpProbedHostKeys;
    QString sftpProbedHostPattern;
    // The stored location's known-hosts file, kept as it is.
    std::optional<QString> sftpKnownHostsFile;
    QString localPath;
    bool autoBackupOnMount = false; // carried for the screens; no operation reads it

    ProviderFormDraft() = default;
    // The form of a stored location: its preset, name, switch and connection fields; both
    // secret fields stay empty (the secrets remain in the keyring).
    explicit ProviderFormDraft(const RepositoryProfile &profile);

    // Resets the draft for a newly chosen preset: every text empty, key login, no probe result,
    // the switch off, and the preset's region and bucket addressing.
    void applyDefaults(StorageProviderPreset newPreset, AppLanguage language);
    // Fills the name and, when the kit describes one, the preset and connection fields.
    void apply(const ParsedRecoveryKit &recoveryKit);

    // Whether the form holds everything its preset needs. In edit mode a blank S3 secret key or
    // SSH password may fall back on the stored one. An SFTP host, user or key path that could
    // not reach ssh safely never counts as complete.
    bool isConnectionValid(bool isEditMode) const;
    // The SFTP port: 22 for a blank text, the number for 1 to 65535, nothing otherwise.
    std::optional<int> resolvedSFTPPort() const;
    // What the fields hold, built without checks of its own: test isConnectionValid() first (an
    // SFTP configuration that fails its validation throws SFTPConfigError). An SFTP backend
    // carries the probed host keys to pin while the host and port are the probed ones, and keeps
    // the stored known-hosts file.
    RepositoryBackend buildBackend() const;
    // What the fields hold as typed, also while they are incomplete; nothing while an SFTP host,
    // login name or key path could not reach ssh safely (buildBackend() would throw for them) or
    // the port is no port (buildBackend() would put 22 in its place).
    std::optional<RepositoryBackend> backendAsTyped() const;
    RepositorySecrets buildSecrets(const QString &repositoryPassword) const;
    QString resolvedDisplayName(AppLanguage language) const;
    // The restic address the location would be stored with; nothing while the form is too
    // incomplete to form one.
    std::optional<QString> targetURIPreview() const;

    // Take apart an address pasted into the endpoint, bucket or R2 account field. Each acts only
    // for the presets it serves and changes nothing when it recognises nothing; a bucket,
    // region or prefix the user typed is never overwritten (except the region of a
    // region-driven preset, which follows a pasted regional address).
    void syncAfterEndpointEdit();
    void syncAfterBucketEdit();
    void syncAfterR2AccountEdit();

    bool operator==(const ProviderFormDraft &) const = default;

private:
    // `fillDefaultRegion`: a region-driven preset without a region of its own takes the preset's
    // default; without it the region stays empty (a kit's location may never have had one).
    void apply(const RepositoryBackend &backend, const std::optional<QString> &accessKeyIDHint, bool fillDefaultRegion);
    void fillBucketAndPrefix(const std::optional<QString> &inferredBucket, const std::optional<QString> &inferredPrefix,
                             bool replaceTypedBucket);
    bool isSFTPDestinationSafe() const;
    std::optional<QString> sftpIdentityFile() const;
    // The probed keys when they were probed at the host and port the form names now.
    QStringList sftpHostKeysToPin() const;
};

} // namespace halvet
