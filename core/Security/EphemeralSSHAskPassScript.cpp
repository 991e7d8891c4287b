/*
 * Creates a shell script that hands ssh a password by printing a separate password file. The
 * script lives in that file's folder, so both are made and removed together. environment()
 * supplies the variables that make ssh call it.
 */
#include "EphemeralSSHAskPassScript.h"

#include "Platform/PosixFile.h"
#include "Security/EphemeralFileError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet {

QString EphemeralSSHAskPassScript::scriptText(const QString &passwordFilePath)
{
    QString quoted = passwordFilePath;
    // Inside single quotes the shell needs a quote written as '\'': a path /run/a'b becomes
    // '/run/a'\''b'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    // ssh passes the prompt as the first argument. Host-key questions match a pattern and exit
    // with 1; any other prompt reaches cat.
    return QStringLiteral("#!/bin/sh\n"
                          "case \"$1\" in\n"
                          "  *[Yy]es/[Nn]o*|*fingerprint*|*authenticity*|*Are\\ you\\ sure*)\n"
                          "    exit 1\n"
                          "    ;;\n"
                          "esac\n"
                          "cat '")
           + quoted + QLatin1Char('\'');
}

EphemeralSSHAskPassScript::EphemeralSSHAskPassScript(const QString &password)
    : m_passwordFile(std::make_shared<EphemeralPasswordFile>(password))
    , m_directoryURL(m_passwordFile->directoryURL())
    , m_scriptURL(QDir(m_directoryURL).filePath(QStringLiteral("askpass.sh")))
{
    const QByteArray text = scriptText(m_passwordFile->fileURL()).toUtf8();
    const int fd = PosixFile::open(QFile::encodeName(m_scriptURL).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0700);
    if (fd < 0) {
        // Saved first, because the clean-up's system calls overwrite errno.
        const int error = errno;
        m_passwordFile->cleanup();
        throw EphemeralFileError(EphemeralFileError::Kind::askPassCreationFailed, error);
    }
    ::fchmod(fd, 0700);
    ssize_t written;
    do {
        written = ::write(fd, text.constData(), size_t(text.size()));
    } while (written < 0 && errno == EINTR);
    ::close(fd);
    if (written != ssize_t(text.size())) {
        // Removing the password folder also takes the partly written script with it.
        m_passwordFile->cleanup();
        throw EphemeralFileError(EphemeralFileError::Kind::askPassIncompleteWrite, EIO);
    }
}

EphemeralSSHAskPassScript::~EphemeralSSHAskPassScript()
{
    cleanup();
}

QMap<QString, QString> EphemeralSSHAskPassScript::environment() const
{
    // "force" makes ssh use the script even when it has a terminal; OpenSSH releases that do not
    // know this variable need DISPLAY to be set.
    return {
        {QStringLiteral("SSH_ASKPASS"), m_scriptURL},
        {QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force")},
        {QStringLiteral("DISPLAY"), QStringLiteral("halvet:0")},
    };
}

void EphemeralSSHAskPassScript::cleanup()
{
    {
        const std::lock_guard guard(m_lock);
        if (m_cleanedUp)
            return;
        m_cleanedUp = true;
    }
    ::unlink(QFile::encodeName(m_scriptURL).constData());
    // Ends the password file for everyone sharing it, not just this object.
    m_passwordFile->cleanup();
}

} // namespace halvet
