/*
 * Converts SFTP login methods to and from their raw texts; parsing searches the list through
 * rawValue, so a method missing from the list can't be read back.
 */
#include "SFTPAuthMethod.h"

namespace halvet {

const QList<SFTPAuthMethod> &allSFTPAuthMethods()
{
    static const QList<SFTPAuthMethod> methods{SFTPAuthMethod::sshKey, SFTPAuthMethod::password};
    return methods;
}

QString rawValue(SFTPAuthMethod method)
{
    switch (method) {
    case SFTPAuthMethod::sshKey:
        return QStringLiteral("ssh_key");
    case SFTPAuthMethod::password:
        return QStringLiteral("password");
    }
    // Only a value outside the enumeration gets here.
    return {};
}

std::optional<SFTPAuthMethod> sftpAuthMethodFromRaw(const QString &raw)
{
    for (const auto method : allSFTPAuthMethods()) {
        if (rawValue(method) == raw)
            return method;
    }
    return std::nullopt;
}

} // namespace halvet
