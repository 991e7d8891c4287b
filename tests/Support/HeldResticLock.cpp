/*
 * Runs a real restic process that blocks after locking a repository, and follows the lock by
 * counting those in the repository. The constructor picks the command by kind, starts it and polls
 * until a lock shows up; release() signals the process, waits for the lock to go, then kills the
 * process and removes the pipe. The waits have time limits, so a stuck restic cannot hang a test
 * for good.
 */
#include "HeldResticLock.h"

#include "ResticTestRepository.h"
#include "TestPaths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet::test {

HeldResticLock::HeldResticLock(QString repositoryPath, const QProcessEnvironment &environment, Kind kind)
    : m_repositoryPath(std::move(repositoryPath))
{
    m_restic.setProcessEnvironment(environment);
    m_restic.setStandardOutputFile(QProcess::nullDevice());
    m_restic.setStandardErrorFile(QProcess::nullDevice());
    if (kind == Kind::exclusive) {
        // A name of 64 hex digits has the form of restic's index files, so prune tries to read the
        // pipe as one.
        m_pipePath = m_repositoryPath + QStringLiteral("/index/") + QString(64, QLatin1Char('f'));
        if (::mkfifo(QFile::encodeName(m_pipePath).constData(), 0600) != 0)
            return;
        m_restic.start(TestPaths::resticExecutable(), {QStringLiteral("-r"), m_repositoryPath, QStringLiteral("prune")});
    } else {
        // Standard input stays an open pipe that is never written to.
        m_restic.start(TestPaths::resticExecutable(),
                       {QStringLiteral("-r"), m_repositoryPath, QStringLiteral("backup"), QStringLiteral("--stdin"),
                        QStringLiteral("--stdin-filename"), QStringLiteral("held")});
    }
    if (!m_restic.waitForStarted(10000))
        return;
    const QDeadlineTimer deadline(60000);
    while (lockCount() == 0 && m_restic.state() == QProcess::Running && !deadline.hasExpired())
        QThread::usleep(1000);
    // The count does not tell whose lock it is, so the repository should have none beforehand. A
    // restic that has already exited does not count as holding.
    m_held = lockCount() > 0 && m_restic.state() == QProcess::Running;
}

HeldResticLock::~HeldResticLock()
{
    release();
}

void HeldResticLock::release()
{
    if (m_released)
        return;
    m_released = true;
    if (m_restic.state() == QProcess::Running) {
        // On SIGTERM restic removes its lock; its wait on a pipe it cannot leave by itself.
        ::kill(pid_t(m_restic.processId()), SIGTERM);
        const QDeadlineTimer deadline(20000);
        while (lockCount() > 0 && !deadline.hasExpired())
            QThread::usleep(1000);
        // The kill waits until the lock is gone or 20 seconds have passed, since a killed process
        // cannot clean up after itself.
        m_restic.kill();
        m_restic.waitForFinished(10000);
    }
    if (!m_pipePath.isEmpty())
        QFile::remove(m_pipePath);
}

ResticLockHolder HeldResticLock::onThisComputer(qint64 processID)
{
    // getpwuid returns null for a user without a passwd entry; the name is then left empty.
    const passwd *user = ::getpwuid(::geteuid());
    return {QString::number(processID), QSysInfo::machineHostName(),
            user ? QString::fromLocal8Bit(user->pw_name) : QString()};
}

qsizetype HeldResticLock::lockCount() const
{
    return ResticTestRepository::lockCountIn(m_repositoryPath);
}

} // namespace halvet::test
