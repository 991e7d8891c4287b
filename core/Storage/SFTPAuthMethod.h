#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace halvet {

// How an SFTP location logs in. With password login the password comes from the location's
// secrets through an askpass script; it is never part of the configuration.
enum class SFTPAuthMethod {
    sshKey,   // "ssh_key"
    password, // "password"
};

// sshKey, password.
const QList<SFTPAuthMethod> &allSFTPAuthMethods();

QString rawValue(SFTPAuthMethod method);
// nullopt for any text other than "ssh_key" and "password" (exact match).
std::optional<SFTPAuthMethod> sftpAuthMethodFromRaw(const QString &raw);

} // namespace halvet
