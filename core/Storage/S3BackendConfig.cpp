#include "S3BackendConfig.h"

#include "Storage/BackendJsonReader.h"

#include <QHashFunctions>
#include <algorithm>

namespace halvet {
namespace {

const QString kPreset = QStringLiteral("preset");
const QString kEndpointURL = QStringLiteral("endpointURL");
const QString kRegion = QStringLiteral("region");
const QString kBucket = QStringLiteral("bucket");
const QString kPrefix = QStringLiteral("prefix");
const QString kBucketLookup = QStringLiteral("bucketLookup");
const QString kConnections = QStringLiteral("connections");

// Trims "/" and " " (only these two) from both ends.
QString trimSlashesAndSpaces(const QString &text)
{
    const auto isTrimmed = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char(' '); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

S3BackendConfig::S3BackendConfig(StorageProviderPreset preset, const QString &endpointURL, const QString &region,
                                 const QString &bucket, const QString &prefix, S3BucketLookupStyle bucketLookup,
                                 int connections)
    : preset(preset)
    , bucketLookup(bucketLookup)
    , connections(std::clamp(connections, 1, 32))
{
    const QString trimmedBucket = trimSlashesAndSpaces(bucket);
    const QString trimmedRegion = region.trimmed();
    const S3NormalizedEndpoint normalized = parseAndNormalizeEndpoint(endpointURL, trimmedBucket);

    this->bucket = !trimmedBucket.isEmpty() ? trimmedBucket : normalized.inferredBucket.value_or(QString());
    if (trimmedRegion.isEmpty() && normalized.inferredRegion)
        this->region = *normalized.inferredRegion;
    else if (isRegionDrivenEndpoint(preset) && normalized.inferredRegion && !normalized.inferredRegion->isEmpty())
        this->region = *normalized.inferredRegion;
    else
        this->region = trimmedRegion;
    const QString trimmedPrefix = trimSlashesAndSpaces(prefix);
    this->prefix = !trimmedPrefix.isEmpty() ? trimmedPrefix : normalized.inferredPrefix.value_or(QString());
    this->endpointURL = normalized.endpointURL;
}

S3NormalizedEndpoint S3BackendConfig::parseAndNormalizeEndpoint(const QString &endpoint, const QString &currentBucket)
{
    Q_UNUSED(currentBucket);
    S3NormalizedEndpoint result;
    QString text = endpoint.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    result.endpointURL = text;
    return result;
}

S3BackendConfig::R2AccountParseResult S3BackendConfig::extractR2AccountInfo(const QString &text)
{
    return {text.trimmed(), std::nullopt, std::nullopt};
}

QString S3BackendConfig::synthesizedEndpointURL(StorageProviderPreset, const QString &, const QString &)
{
    return {};
}

bool S3BackendConfig::isPseudoRegionToken(const QString &token)
{
    const QString lower = token.toLower();
    return lower == QLatin1String("accelerate") || lower == QLatin1String("oss-accelerate")
           || lower == QLatin1String("s3-accelerate") || lower == QLatin1String("dualstack");
}

S3BackendConfig S3BackendConfig::cloudflareR2(const QString &accountID, const QString &bucket, const QString &prefix)
{
    return S3BackendConfig(StorageProviderPreset::cloudflareR2, accountID, QStringLiteral("auto"), bucket, prefix,
                           S3BucketLookupStyle::automatic, 5);
}

S3BackendConfig S3BackendConfig::backblazeB2(const QString &region, const QString &bucket, const QString &prefix)
{
    return S3BackendConfig(StorageProviderPreset::backblazeB2, {}, region, bucket, prefix, S3BucketLookupStyle::automatic, 5);
}

S3BackendConfig S3BackendConfig::awsS3(const QString &region, const QString &bucket, const QString &prefix)
{
    return S3BackendConfig(StorageProviderPreset::awsS3, {}, region, bucket, prefix, S3BucketLookupStyle::dns, 5);
}

S3BackendConfig S3BackendConfig::aliyunOSS(const QString &region, const QString &bucket, const QString &prefix)
{
    return S3BackendConfig(StorageProviderPreset::aliyunOSS, {}, region, bucket, prefix, S3BucketLookupStyle::dns, 5);
}

S3BackendConfig S3BackendConfig::tencentCOS(const QString &region, const QString &bucket, const QString &prefix)
{
    return S3BackendConfig(StorageProviderPreset::tencentCOS, {}, region, bucket, prefix, S3BucketLookupStyle::dns, 5);
}

S3BackendConfig S3BackendConfig::rustFS(const QString &endpointURL, const QString &bucket, const QString &prefix,
                                        const QString &region)
{
    return S3BackendConfig(StorageProviderPreset::rustFS, endpointURL, region, bucket, prefix, S3BucketLookupStyle::path, 5);
}

QString S3BackendConfig::resticURI() const
{
    QString endpoint = endpointURL;
    while (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    if (!endpoint.startsWith(QLatin1String("http://")) && !endpoint.startsWith(QLatin1String("https://")))
        endpoint.prepend(QLatin1String("https://"));
    QString uri = QStringLiteral("s3:") + endpoint + QLatin1Char('/') + bucket;
    if (!prefix.isEmpty())
        uri += QLatin1Char('/') + prefix;
    return uri;
}

QStringList S3BackendConfig::extendedOptions() const
{
    QStringList options{QStringLiteral("s3.bucket-lookup=") + rawValue(bucketLookup),
                        QStringLiteral("s3.connections=") + QString::number(connections)};
    if (!region.isEmpty())
        options.append(QStringLiteral("s3.region=") + region);
    return options;
}

QJsonObject S3BackendConfig::toJson() const
{
    return QJsonObject{
        {kPreset, rawValue(preset)},
        {kEndpointURL, endpointURL},
        {kRegion, region},
        {kBucket, bucket},
        {kPrefix, prefix},
        {kBucketLookup, rawValue(bucketLookup)},
        {kConnections, connections},
    };
}

S3BackendConfig S3BackendConfig::fromJson(const QJsonValue &value)
{
    const BackendJsonReader reader(value);
    S3BackendConfig config;
    const QString presetRaw = reader.requiredString(kPreset);
    const auto preset = storageProviderPresetFromRaw(presetRaw);
    if (!preset)
        BackendJsonReader::fail(BackendFormatError::Kind::dataCorrupted, kPreset,
                                QStringLiteral("Cannot initialize StorageProviderPreset from invalid String value %1").arg(presetRaw));
    config.preset = *preset;
    config.endpointURL = reader.requiredString(kEndpointURL);
    config.region = reader.requiredString(kRegion);
    config.bucket = reader.requiredString(kBucket);
    config.prefix = reader.requiredString(kPrefix);
    const QString lookupRaw = reader.requiredString(kBucketLookup);
    const auto lookup = s3BucketLookupStyleFromRaw(lookupRaw);
    if (!lookup)
        BackendJsonReader::fail(BackendFormatError::Kind::dataCorrupted, kBucketLookup,
                                QStringLiteral("Cannot initialize S3BucketLookupStyle from invalid String value %1").arg(lookupRaw));
    config.bucketLookup = *lookup;
    config.connections = reader.requiredInt(kConnections);
    return config;
}

size_t qHash(const S3BackendConfig &config, size_t seed)
{
    return qHashMulti(seed, static_cast<int>(config.preset), config.endpointURL, config.region, config.bucket,
                      config.prefix, static_cast<int>(config.bucketLookup), config.connections);
}

} // namespace halvet
