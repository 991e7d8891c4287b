/*
 * Turns the kind of a refused SFTP detail into an English sentence, built once at construction and
 * kept as UTF-8 for what().
 */
#include "SFTPConfigError.h"

namespace halvet {

// description() reads m_kind, so m_kind must stay declared before m_what. Storing the bytes keeps
// the pointer from what() valid as long as the exception lives.
SFTPConfigError::SFTPConfigError(Kind kind, QString value)
    : m_kind(kind)
    , m_value(std::move(value))
    , m_what(description().toUtf8())
{
}

QString SFTPConfigError::description() const
{
    switch (m_kind) {
    case Kind::unsafeHost:
        return QStringLiteral("The SFTP host must not begin with \"-\" or contain spaces or control characters.");
    case Kind::invalidHost:
        return QStringLiteral("The SFTP host must be a host name or an IP address: letters, digits, \"-\", \".\" and \"_\", "
                              "or an IPv6 address.");
    case Kind::invalidPort:
        return QStringLiteral("The SFTP port must be a number from 1 to 65535.");
    case Kind::unsafeUsername:
        return QStringLiteral("The SFTP user name must not begin with \"-\" or contain spaces or control characters.");
    // A quote right after a backslash does not count for quoteSSHArg(): a\'b"c passes, wrapped in
    // single quotes.
    case Kind::unsupportedIdentityFilePath:
        return QStringLiteral("The private key path cannot be passed to ssh: it contains both a single and a double "
                              "quote, or ends with a backslash.");
    case Kind::unsupportedKnownHostsFilePath:
        return QStringLiteral("The known-hosts file path cannot be passed to ssh: it contains a single quote "
                              "together with a tab or a trailing backslash.");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace halvet
