/*
 * Runs ssh-agent as a child process on a socket in a temporary folder, and calls ssh-add and
 * ssh-keygen to prepare keys. The constructor returns only once the agent's log names the socket,
 * so add() can connect straight away. protectedCopy() works on files alone and needs no agent.
 */
#include "SshAgent.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <chrono>
#include <stdexcept>

namespace halvet::test {

namespace {

QString sshTool(const char *name)
{
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (found.isEmpty())
        throw std::runtime_error(std::string(name) + " is not installed");
    return found;
}

} // namespace

SshAgent::SshAgent()
{
    if (!m_folder.isValid())
        throw std::runtime_error("no folder for the ssh-agent");
    // -D keeps the agent in the foreground; if it forked away, m_process would no longer hold the
    // process to stop.
    m_process = std::make_unique<TestServerProcess>(
        sshTool("ssh-agent"), QStringList{QStringLiteral("-D"), QStringLiteral("-a"), socketPath()},
        QDir(m_folder.path()).filePath(QStringLiteral("agent.log")));
    // ssh-agent names its socket once it listens on it.
    if (!m_process->waitForLog(QStringLiteral("SSH_AUTH_SOCK="), std::chrono::seconds(20)))
        throw std::runtime_error("ssh-agent did not start: " + m_process->log().toStdString());
}

SshAgent::~SshAgent()
{
    m_process->stop();
}

QString SshAgent::socketPath() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("agent.sock"));
}

void SshAgent::add(const QString &keyPath, const QString &passphrase) const
{
    const QString askPass = QDir(m_folder.path()).filePath(QStringLiteral("askpass.sh"));
    QFile script(askPass);
    // The script prints the passphrase from its environment, so the passphrase itself is not
    // written to disk.
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\nprintf '%s\\n' \"$HALVET_TEST_KEY_PASSPHRASE\"\n") < 0)
        throw std::runtime_error("cannot write the askpass script");
    // Closed before it is run, as Linux refuses to execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    runSetupTool(sshTool("ssh-add"), {QStringLiteral("-q"), keyPath},
                 {{QStringLiteral("SSH_AUTH_SOCK"), socketPath()},
                  {QStringLiteral("SSH_ASKPASS"), askPass},
                  {QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force")},
                  {QStringLiteral("HALVET_TEST_KEY_PASSPHRASE"), passphrase}});
}

void SshAgent::protectedCopy(const QString &keyPath, const QString &copyPath, const QString &passphrase)
{
    // QFile::copy() does not overwrite, so leftovers of an earlier copy must go first.
    QFile::remove(copyPath);
    QFile::remove(copyPath + QStringLiteral(".pub"));
    if (!QFile::copy(keyPath, copyPath) || !QFile::copy(keyPath + QStringLiteral(".pub"), copyPath + QStringLiteral(".pub")))
        throw std::runtime_error("cannot copy the key");
    // The OpenSSH tools reject a private key that other users may read.
    QFile::setPermissions(copyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // -p changes the passphrase in place and keeps the key, so the copied ".pub" still matches.
    runSetupTool(sshTool("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-P"), QString(), QStringLiteral("-N"),
                  passphrase, QStringLiteral("-f"), copyPath});
}

} // namespace halvet::test
