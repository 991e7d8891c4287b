#pragma once

#include <QString>
#include <optional>

namespace halvet {

// What the S3 endpoint normaliser made of a pasted address.
struct S3NormalizedEndpoint
{
    QString endpointURL;                   // scheme, host and optional port; empty for empty or refused input
    std::optional<QString> inferredBucket; // found in the host or the path
    std::optional<QString> inferredRegion; // found in the host
    std::optional<QString> inferredPrefix; // found in the path; never empty when present

    bool operator==(const S3NormalizedEndpoint &) const = default;
};

} // namespace halvet
