#pragma once

#include "Storage/RepositoryBackend.h"

#include <QString>
#include <optional>

namespace halvet {

// What a recovery kit gives back when it is read.
struct ParsedRecoveryKit
{
    QString repositoryName;
    QString providerName; // empty when the kit has no provider line
    QString resticRepositoryURI;
    std::optional<QString> repositoryID;
    std::optional<QString> keyFingerprint; // as printed, without "SHA256:"
    std::optional<QString> s3AccessKeyIDHint;
    QString masterKey; // never empty
    std::optional<RepositoryBackend> backend; // absent when the address cannot be understood

    bool operator==(const ParsedRecoveryKit &) const = default;
};

} // namespace halvet
