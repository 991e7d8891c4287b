#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace halvet {

// A known-hosts file that pins an SFTP server's host keys, or its folder, could not be written.
// Carries the path and the system's own message.
class SSHKnownHostsFileError : public std::exception
{
public:
    SSHKnownHostsFileError(QString path, QString systemMessage);
    // From an errno value, with the system's text for it.
    static SSHKnownHostsFileError fromErrno(const QString &path, int errorNumber);

    const QString &path() const { return m_path; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_path;
    QString m_systemMessage;
    QByteArray m_what;
};

} // namespace halvet
