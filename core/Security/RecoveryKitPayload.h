#pragma once

#include "Storage/S3BucketLookupStyle.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace halvet {

// What a recovery kit is written from.
struct RecoveryKitPayload
{
    QString repositoryName;
    QString providerName; // the provider preset's English display name
    QString resticRepositoryURI;
    std::optional<QString> repositoryID;
    QString masterKey;
    std::optional<QString> s3AccessKeyIDHint;
    std::optional<QString> s3Region;
    std::optional<S3BucketLookupStyle> s3BucketLookup;
    QString resticVersion;
    QDateTime generatedAt;

    bool operator==(const RecoveryKitPayload &) const = default;
};

} // namespace halvet
