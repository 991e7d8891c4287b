#pragma once

#include "Storage/S3BucketLookupStyle.h"
#include "Storage/S3NormalizedEndpoint.h"
#include "Storage/StorageProviderPreset.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// A restic repository on S3-compatible object storage. The normalising constructor cleans what
// the provider form passes (a pasted console address included); reading the JSON form keeps the
// stored values as they are. All fields stay changeable.
struct S3BackendConfig
{
    // What the Cloudflare R2 account field holds.
    struct R2AccountParseResult
    {
        QString accountSpecifier;              // account id, possibly with ".eu"/".fedramp"; empty for empty input
        std::optional<QString> inferredBucket; // from the host or the path
        std::optional<QString> inferredPrefix; // from the path; never empty when present

        bool operator==(const R2AccountParseResult &) const = default;
    };

    StorageProviderPreset preset = StorageProviderPreset::customS3; // one of the seven S3 presets
    QString endpointURL; // "http(s)://host[:port]", no path
    QString region;      // may be empty
    QString bucket;
    QString prefix;      // folder inside the bucket; empty for the bucket's root
    S3BucketLookupStyle bucketLookup = S3BucketLookupStyle::automatic;
    int connections = 5; // 1...32 when built by the constructor

    S3BackendConfig() = default;
    // Trims bucket, prefix and region, normalises the endpoint (inferring bucket, region and
    // prefix from it where the fields leave them open) and clamps connections to 1...32.
    S3BackendConfig(StorageProviderPreset preset, const QString &endpointURL, const QString &region,
                    const QString &bucket, const QString &prefix, S3BucketLookupStyle bucketLookup,
                    int connections);

    // Configurations built in code: the endpoint follows from the account or region, then the
    // normalising constructor runs.
    static S3BackendConfig cloudflareR2(const QString &accountID, const QString &bucket, const QString &prefix = {});
    static S3BackendConfig backblazeB2(const QString &region, const QString &bucket, const QString &prefix = {});
    static S3BackendConfig awsS3(const QString &region, const QString &bucket, const QString &prefix = {});
    static S3BackendConfig aliyunOSS(const QString &region, const QString &bucket, const QString &prefix = {});
    static S3BackendConfig tencentCOS(const QString &region, const QString &bucket, const QString &prefix = {});
    static S3BackendConfig rustFS(const QString &endpointURL, const QString &bucket, const QString &prefix = {},
                                  const QString &region = QStringLiteral("us-east-1"));

    // The endpoint of R2 (from the account field) and of the region-driven presets (from the
    // region); empty for every other preset and for an empty account or region.
    static QString synthesizedEndpointURL(StorageProviderPreset preset, const QString &region,
                                          const QString &r2AccountID);
    // Reads the R2 account field: a bare account id or a pasted R2 address.
    static R2AccountParseResult extractR2AccountInfo(const QString &text);
    // Turns a pasted address into scheme://host[:port] and reports the bucket, region and prefix
    // it contained. Never fails; unrecognised hosts are carried through as typed. An address
    // holding a control character, or a port that is not a number from 1 to 65535, is refused:
    // the result is then empty, as for empty input.
    static S3NormalizedEndpoint parseAndNormalizeEndpoint(const QString &endpoint, const QString &currentBucket);
    // "accelerate", "oss-accelerate", "s3-accelerate", "dualstack" (any letter case): service
    // hosts, not regions.
    static bool isPseudoRegionToken(const QString &token);

    // "s3:" + endpoint + "/" + bucket [+ "/" + prefix], bucket and prefix escaped by
    // ResticURLPath.
    QString resticURI() const;
    // "s3.bucket-lookup=…", "s3.connections=…" and, with a region, "s3.region=…".
    QStringList extendedOptions() const;
    // The same bucket asked for so that the server says whether it exists: restic's S3 client
    // asks the server where a bucket is (the one request answered with "no such bucket") only
    // when it knows no region, neither from the region field nor from an Amazon host that names
    // one ("s3.us-west-2.amazonaws.com"); otherwise a missing bucket reads as an empty one. No
    // region, and such a host replaced by Amazon's global one. None when restic asks already.
    std::optional<S3BackendConfig> askingWhetherBucketExists() const;

    // All seven keys, always.
    QJsonObject toJson() const;
    // Requires all seven keys; keeps the values exactly as stored (no trimming, no clamping).
    // Throws BackendFormatError.
    static S3BackendConfig fromJson(const QJsonValue &value);

    bool operator==(const S3BackendConfig &) const = default;
};

size_t qHash(const S3BackendConfig &config, size_t seed = 0);

} // namespace halvet
