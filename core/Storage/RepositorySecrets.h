#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// Every secret of one storage location. Kept in the keyring, never in the workspace file and
// never on a command line.
struct RepositorySecrets
{
    QString repositoryPassword;
    std::optional<QString> s3AccessKeyID;
    std::optional<QString> s3SecretAccessKey;
    std::optional<QString> s3SessionToken;
    std::optional<QString> sftpPassword;

    // The values that must never appear in a message: the password and every transport
    // secret longer than three characters, in a fixed order. The access key id is not secret.
    QStringList sensitiveValues() const;

    // The keyring payload: compact JSON, absent optionals left out.
    QByteArray toJson() const;
    // Reads a keyring payload; nullopt when it is not readable.
    static std::optional<RepositorySecrets> fromJson(const QByteArray &json);

    bool operator==(const RepositorySecrets &) const = default;
};

} // namespace halvet
