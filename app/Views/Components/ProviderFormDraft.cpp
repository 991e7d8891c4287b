/*
 * Fills a storage form from a stored location, a recovery kit or a pasted address, and turns its
 * texts into a backend and secrets. Address edits go through the sync methods, which split the
 * text into bucket, region, prefix and account and derive the endpoint where the preset dictates
 * it. The build methods trim the texts but replace a bad SFTP port with 22, so validity has to be
 * tested before them. Backend, preview and validation share the same helpers for port, key file
 * and host check.
 */
#include "ProviderFormDraft.h"

#include "Storage/S3BackendConfig.h"
#include "Storage/SFTPBackendConfig.h"
#include "Storage/SFTPConfigError.h"
#include "Storage/SSHKnownHostsFile.h"
#include "Storage/TildeExpansion.h"

#include <QRegularExpression>
#include <algorithm>
#include <QStringList>

namespace halvet {

namespace {

using P = StorageProviderPreset;

// Given to each SFTP and S3 backend built here; the form has no field for it.
constexpr int kConnections = 5;

const QString kR2Domain = QStringLiteral("r2.cloudflarestorage.com");

// The host names of the providers' S3 endpoints: a bucket field holding one of them holds a
// pasted address rather than a bucket name.
const QStringList &providerEndpointDomains()
{
    // Entries must be lower case, because they are searched for in a lower-cased bucket text.
    static const QStringList domains{
        QStringLiteral("myqcloud.com"),    QStringLiteral("tencentcos.cn"),   QStringLiteral("aliyuncs.com"),
        QStringLiteral("amazonaws.com"),   QStringLiteral("backblazeb2.com"), kR2Domain,
    };
    return domains;
}

bool isNonEmpty(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

bool hasText(const QString &text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

ProviderFormDraft::ProviderFormDraft(const RepositoryProfile &profile)
{
    preset = profile.backend.preset();
    displayName = profile.name;
    autoBackupOnMount = profile.autoBackupOnMount;
    // A stored region-driven location without a region gets the preset's default one here, unlike
    // one read from a kit.
    apply(profile.backend, profile.s3AccessKeyIDHint, true);
}

void ProviderFormDraft::applyDefaults(StorageProviderPreset newPreset, AppLanguage /*language*/)
{
    // Read before the reset wipes it: the local and SFTP presets set no addressing below and so
    // keep the previous one.
    const S3BucketLookupStyle keptLookup = bucketLookup;
    *this = ProviderFormDraft();
    preset = newPreset;
    // A fresh draft starts with the region "auto", which only R2 uses; without this line the other
    // presets would begin with it too.
    region.clear();
    bucketLookup = keptLookup;
    switch (newPreset) {
    case P::cloudflareR2:
        region = QStringLiteral("auto");
        bucketLookup = S3BucketLookupStyle::automatic;
        break;
    case P::backblazeB2:
    case P::customS3:
        bucketLookup = S3BucketLookupStyle::automatic;
        break;
    case P::awsS3:
    case P::aliyunOSS:
    case P::tencentCOS:
        bucketLookup = S3BucketLookupStyle::dns;
        break;
    case P::rustFS:
        bucketLookup = S3BucketLookupStyle::path;
        break;
    case P::local:
    case P::sftp:
        break;
    }
}

void ProviderFormDraft::apply(const ParsedRecoveryKit &recoveryKit)
{
    displayName = recoveryKit.repositoryName;
    if (recoveryKit.backend) {
        preset = recoveryKit.backend->preset();
        // A region the kit does not name is left for the user to pick, not guessed.
        apply(*recoveryKit.backend, recoveryKit.s3AccessKeyIDHint, false);
    } else if (isNonEmpty(recoveryKit.s3AccessKeyIDHint)) {
        // A kit that describes no backend still yields its key id; the preset and the other
        // connection fields stay as they are.
        accessKeyID = *recoveryKit.s3AccessKeyIDHint;
    }
}

// Writes only the fields of the backend's own kind and leaves the rest untouched. It does not set
// `preset`, so callers do that themselves.
void ProviderFormDraft::apply(const RepositoryBackend &backend, const std::optional<QString> &accessKeyIDHint,
                              bool fillDefaultRegion)
{
    if (const QString *path = backend.localPath()) {
        localPath = *path;
    } else if (const SFTPBackendConfig *sftp = backend.sftpConfig()) {
        sftpHost = sftp->host;
        sftpPort = QString::number(sftp->port);
        sftpUser = sftp->username;
        sftpPath = sftp->remotePath;
        sftpAuthMethod = sftp->authMethod;
        sftpKeyPath = sftp->identityFilePath.value_or(QString());
        sftpKnownHostsFile = sftp->knownHostsFilePath;
    } else if (const S3BackendConfig *s3 = backend.s3Config()) {
        bucket = s3->bucket;
        prefix = s3->prefix;
        bucketLookup = s3->bucketLookup;
        accessKeyID = accessKeyIDHint.value_or(QString());
        if (s3->preset == P::cloudflareR2) {
            // The account is taken out of the stored endpoint and the endpoint is then rebuilt
            // from it, so the two fields agree.
            r2AccountID = S3BackendConfig::extractR2AccountInfo(s3->endpointURL).accountSpecifier;
            region = QStringLiteral("auto");
            endpoint = S3BackendConfig::synthesizedEndpointURL(P::cloudflareR2, region, r2AccountID);
        } else if (isRegionDrivenEndpoint(s3->preset)) {
            region = s3->region.isEmpty() && fillDefaultRegion ? defaultRegion(s3->preset) : s3->region;
            // The region has to be settled first, since a missing endpoint is made from it. With
            // neither endpoint nor region, the endpoint stays empty and the form incomplete.
            endpoint = s3->endpointURL.isEmpty() && !region.isEmpty()
                ? S3BackendConfig::synthesizedEndpointURL(s3->preset, region, {})
                : s3->endpointURL;
        } else {
            endpoint = s3->endpointURL;
            region = s3->region;
        }
    }
}

bool ProviderFormDraft::isConnectionValid(bool isEditMode) const
{
    if (preset == P::local) {
        const QString path = localPath.trimmed();
        // The test runs on the expanded path, so a relative path such as "backups/home" is
        // refused.
        return !path.isEmpty() && TildeExpansion::expand(path).startsWith(QLatin1Char('/'));
    }
    if (preset == P::sftp) {
        // The port must be tested here, because the check of the destination below puts 22 in
        // place of an unusable one.
        if (!hasText(sftpHost) || !hasText(sftpUser) || !hasText(sftpPath) || !resolvedSFTPPort())
            return false;
        if (sftpAuthMethod == SFTPAuthMethod::password && !isEditMode && sftpPassword.isEmpty())
            return false;
        return isSFTPDestinationSafe();
    }
    // The S3 family; an endpoint the normaliser refuses (a control character, a port that is no
    // port) never makes a complete form.
    if (!hasText(endpoint) || !hasText(bucket) || !hasText(accessKeyID))
        return false;
    if (S3BackendConfig::parseAndNormalizeEndpoint(endpoint, bucket).endpointURL.isEmpty())
        return false;
    if (preset == P::cloudflareR2 && !hasText(r2AccountID))
        return false;
    if (isRegionDrivenEndpoint(preset) && !hasText(region))
        return false;
    // A blank secret is accepted only when editing; a new location needs one.
    return isEditMode || !secretAccessKey.isEmpty();
}

std::optional<int> ProviderFormDraft::resolvedSFTPPort() const
{
    const QString text = sftpPort.trimmed();
    if (text.isEmpty())
        return 22;
    // Only ASCII digits with an optional sign pass: "+22" gives 22, "22a" gives nothing, and "-5"
    // passes here but fails the range test below.
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    // Stays false when the digits overflow 64 bits, so a text of thirty nines is refused instead
    // of being cut to some other port.
    bool fits = false;
    const qlonglong number = text.toLongLong(&fits);
    if (!fits || number < 1 || number > 65535)
        return std::nullopt;
    return int(number);
}

std::optional<QString> ProviderFormDraft::sftpIdentityFile() const
{
    const QString keyPath = sftpKeyPath.trimmed();
    // A key path left in the field after switching to password login is ignored, not erased.
    if (sftpAuthMethod != SFTPAuthMethod::sshKey || keyPath.isEmpty())
        return std::nullopt;
    return keyPath;
}

bool ProviderFormDraft::isSFTPDestinationSafe() const
{
    // The 22 only stands in so that host, user and key path can be judged while the port is
    // unusable; callers test the port separately.
    return !SFTPBackendConfig::validationError(sftpHost, resolvedSFTPPort().value_or(22), sftpUser, sftpIdentityFile(),
                                               sftpKnownHostsFile);
}

QStringList ProviderFormDraft::sftpHostKeysToPin() const
{
    // The pattern is worked out anew from the current host and port. Keys probed at port 22 are
    // therefore held back once the port reads 2222, and return when it is set back, since the
    // probe result itself is not cleared.
    const std::optional<int> port = resolvedSFTPPort();
    if (!port || sftpProbedHostKeys.isEmpty()
        || SSHKnownHostsFile::hostPattern(SFTPBackendConfig::normalizedHost(sftpHost), *port) != sftpProbedHostPattern)
        return {};
    return sftpProbedHostKeys;
}

RepositoryBackend ProviderFormDraft::buildBackend() const
{
    if (preset == P::local)
        return RepositoryBackend::local(localPath.trimmed());
    if (preset == P::sftp) {
        SFTPBackendConfig config(sftpHost.trimmed(), resolvedSFTPPort().value_or(22), sftpUser.trimmed(),
                                 sftpPath.trimmed(), sftpAuthMethod, sftpIdentityFile(), sftpKnownHostsFile, kConnections);
        config.pinnedHostKeys = sftpHostKeysToPin();
        return RepositoryBackend::sftp(config);
    }
    const QString typedEndpoint = endpoint.trimmed();
    const bool hasScheme = typedEndpoint.startsWith(QLatin1String("http://"))
        || typedEndpoint.startsWith(QLatin1String("https://"));
    return RepositoryBackend::s3(S3BackendConfig(preset, hasScheme ? typedEndpoint : QStringLiteral("https://") + typedEndpoint,
                                                 region.trimmed(), bucket.trimmed(), prefix.trimmed(), bucketLookup,
                                                 kConnections));
}

std::optional<RepositoryBackend> ProviderFormDraft::backendAsTyped() const
{
    // Both tests guard buildBackend(): the first against its silent port 22, the second against an
    // exception. Other presets are built even from blank fields.
    if (preset == P::sftp && (!resolvedSFTPPort() || !isSFTPDestinationSafe()))
        return std::nullopt;
    return buildBackend();
}

RepositorySecrets ProviderFormDraft::buildSecrets(const QString &repositoryPassword) const
{
    RepositorySecrets secrets;
    secrets.repositoryPassword = repositoryPassword;
    if (isS3Family(preset)) {
        secrets.s3AccessKeyID = accessKeyID.trimmed();
        // A blank secret is left unset instead of being passed on as an empty text. It is also not
        // trimmed, as spaces may belong to it.
        if (!secretAccessKey.isEmpty())
            secrets.s3SecretAccessKey = secretAccessKey;
    } else if (preset == P::sftp && sftpAuthMethod == SFTPAuthMethod::password && !sftpPassword.isEmpty()) {
        secrets.sftpPassword = sftpPassword;
    }
    return secrets;
}

QString ProviderFormDraft::resolvedDisplayName(AppLanguage language) const
{
    const QString name = displayName.trimmed();
    // The qualifier is needed because the member displayName hides the free function of the same
    // name.
    return name.isEmpty() ? halvet::displayName(preset, language) : name;
}

std::optional<QString> ProviderFormDraft::targetURIPreview() const
{
    if (preset == P::local)
        return std::nullopt;
    if (preset == P::sftp) {
        if (!hasText(sftpHost) || !hasText(sftpUser) || !hasText(sftpPath) || !resolvedSFTPPort()
            || !isSFTPDestinationSafe())
            return std::nullopt;
    } else if (!hasText(endpoint) || !hasText(bucket)) {
        return std::nullopt;
    }
    // An SFTP configuration can still be refused while the address is formed; the exception
    // becomes "no preview", so callers need no handler.
    try {
        return buildBackend().resticURI();
    } catch (const SFTPConfigError &) {
        return std::nullopt;
    }
}

// With `replaceTypedBucket` the bucket field itself held the pasted address and gives way to the
// name found in it; otherwise only a blank bucket is filled. A typed prefix is kept in both cases.
void ProviderFormDraft::fillBucketAndPrefix(const std::optional<QString> &inferredBucket,
                                            const std::optional<QString> &inferredPrefix, bool replaceTypedBucket)
{
    if (isNonEmpty(inferredBucket) && (replaceTypedBucket ? *inferredBucket != bucket : !hasText(bucket)))
        bucket = *inferredBucket;
    if (isNonEmpty(inferredPrefix) && !hasText(prefix))
        prefix = *inferredPrefix;
}

void ProviderFormDraft::syncAfterEndpointEdit()
{
    // Only these two presets take an endpoint that is derived from neither an account nor a
    // region.
    if (preset != P::rustFS && preset != P::customS3)
        return;
    const S3NormalizedEndpoint parsed = S3BackendConfig::parseAndNormalizeEndpoint(endpoint, bucket);
    // When the address reveals no bucket, region or prefix, the text is left exactly as typed,
    // even if its normalised form differs.
    if (!parsed.inferredBucket && !parsed.inferredRegion && !parsed.inferredPrefix)
        return;
    if (!parsed.endpointURL.isEmpty() && parsed.endpointURL != endpoint)
        endpoint = parsed.endpointURL;
    if (isNonEmpty(parsed.inferredRegion) && region.isEmpty())
        region = *parsed.inferredRegion;
    fillBucketAndPrefix(parsed.inferredBucket, parsed.inferredPrefix, false);
}

void ProviderFormDraft::syncAfterR2AccountEdit()
{
    if (preset != P::cloudflareR2)
        return;
    const auto info = S3BackendConfig::extractR2AccountInfo(r2AccountID);
    // Only a pasted R2 address is replaced by the account inside it; a plain account id stays as
    // typed.
    if (r2AccountID.toLower().contains(kR2Domain) && info.accountSpecifier != r2AccountID) {
        r2AccountID = info.accountSpecifier;
        fillBucketAndPrefix(info.inferredBucket, info.inferredPrefix, false);
    }
    // Reached for plain ids too, so the endpoint follows each edit of the account.
    region = QStringLiteral("auto");
    endpoint = S3BackendConfig::synthesizedEndpointURL(P::cloudflareR2, region, info.accountSpecifier);
}

void ProviderFormDraft::syncAfterBucketEdit()
{
    if (!isS3Family(preset))
        return;
    const QString lowered = bucket.toLower();
    // A plain name such as "photos" stops here, while "photos.s3.amazonaws.com" goes on to be
    // taken apart.
    const bool looksLikeAddress = lowered.contains(QLatin1String("://"))
        || std::any_of(providerEndpointDomains().begin(), providerEndpointDomains().end(),
                       [&lowered](const QString &domain) { return lowered.contains(domain); });
    if (!looksLikeAddress)
        return;

    if (preset == P::cloudflareR2) {
        const auto info = S3BackendConfig::extractR2AccountInfo(bucket);
        if (info.accountSpecifier.isEmpty())
            return;
        // An account already entered wins over the pasted one and the endpoint stays with it;
        // bucket and prefix are still taken from the address.
        if (!hasText(r2AccountID)) {
            r2AccountID = info.accountSpecifier;
            endpoint = S3BackendConfig::synthesizedEndpointURL(P::cloudflareR2, QStringLiteral("auto"), r2AccountID);
        }
        fillBucketAndPrefix(info.inferredBucket, info.inferredPrefix, true);
        return;
    }

    // The bucket argument is empty because the field's text is the address being parsed, not a
    // bucket name.
    const S3NormalizedEndpoint parsed = S3BackendConfig::parseAndNormalizeEndpoint(bucket, QString());
    // The pasted region replaces the current one, and the endpoint is rebuilt from preset and
    // region, not copied from the paste. If no region is found, both stay, and only bucket and
    // prefix are filled below.
    if (isRegionDrivenEndpoint(preset) && isNonEmpty(parsed.inferredRegion)) {
        region = *parsed.inferredRegion;
        endpoint = S3BackendConfig::synthesizedEndpointURL(preset, region, {});
    } else if ((preset == P::rustFS || preset == P::customS3) && !parsed.endpointURL.isEmpty()) {
        endpoint = parsed.endpointURL;
    }
    fillBucketAndPrefix(parsed.inferredBucket, parsed.inferredPrefix, true);
}

} // namespace halvet
