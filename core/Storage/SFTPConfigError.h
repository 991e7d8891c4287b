#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace halvet {

// An SFTP connection detail that cannot be handed to ssh safely or intact. restic starts ssh with
// the host as its first argument, so a host beginning with "-" would be read as an ssh option
// (a crafted one runs a command); such values are refused before any command is built.
class SFTPConfigError : public std::exception
{
public:
    enum class Kind {
        unsafeHost,                  // begins with "-", or holds whitespace or a control character
        invalidHost,                 // holds a character of no host name or address ("/", "#", "@", ...)
        invalidPort,                 // outside 1...65535
        unsafeUsername,              // the same rules as the host
        unsupportedIdentityFilePath, // cannot be written into "sftp.args" as one argument
        unsupportedKnownHostsFilePath,
    };

    SFTPConfigError(Kind kind, QString value);

    Kind kind() const { return m_kind; }
    // The offending text.
    QString value() const { return m_value; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    bool operator==(const SFTPConfigError &other) const { return m_kind == other.m_kind && m_value == other.m_value; }

private:
    Kind m_kind;
    QString m_value;
    QByteArray m_what;
};

} // namespace halvet
