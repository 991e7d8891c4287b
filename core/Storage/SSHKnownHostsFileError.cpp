/*
 * Builds the error text once, from the path and the system's message, so that what() only returns
 * a stored buffer.
 */
#include "SSHKnownHostsFileError.h"

#include <utility>

namespace halvet {

// description() reads the two members before it, so m_what has to stay declared last.
SSHKnownHostsFileError::SSHKnownHostsFileError(QString path, QString systemMessage)
    : m_path(std::move(path))
    , m_systemMessage(std::move(systemMessage))
    , m_what(description().toUtf8())
{
}

SSHKnownHostsFileError SSHKnownHostsFileError::fromErrno(const QString &path, int errorNumber)
{
    return SSHKnownHostsFileError(path, qt_error_string(errorNumber));
}

QString SSHKnownHostsFileError::description() const
{
    return QStringLiteral("Could not write the known-hosts file %1 that pins the SFTP server's host key: %2")
        .arg(m_path, m_systemMessage);
}

} // namespace halvet
