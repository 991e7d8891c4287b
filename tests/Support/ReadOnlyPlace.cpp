#include "ReadOnlyPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet::test {

ReadOnlyPlace::ReadOnlyPlace()
{
    if (!m_folder.isValid())
        return;
    const QString mountPoint = m_folder.filePath(QStringLiteral("place"));
    if (!QDir().mkpath(mountPoint))
        return;
    // The child mounts, says so, and waits until its standard input closes.
    m_child.start(QStringLiteral("unshare"),
                  {QStringLiteral("--map-root-user"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                   QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount -t tmpfs -o ro halvet-read-only \"$1\" || exit 1; echo ready; exec cat"),
                   QStringLiteral("sh"), mountPoint});
    if (!m_child.waitForStarted(10000))
        return;
    if (!m_child.waitForReadyRead(10000) || !m_child.readAllStandardOutput().startsWith("ready"))
        return;
    // The shell replaced itself with cat in the same process: its root is the namespace's.
    m_path = QStringLiteral("/proc/%1/root%2").arg(m_child.processId()).arg(mountPoint);
    const QByteArray probe = QFile::encodeName(m_path + QStringLiteral("/probe"));
    errno = 0;
    m_valid = QFileInfo::exists(m_path) && ::access(QFile::encodeName(m_path).constData(), F_OK) == 0
        && ::mkdir(probe.constData(), 0700) != 0 && errno == EROFS;
}

ReadOnlyPlace::~ReadOnlyPlace()
{
    if (m_child.state() == QProcess::NotRunning)
        return;
    m_child.closeWriteChannel();
    if (!m_child.waitForFinished(10000)) {
        m_child.kill();
        m_child.waitForFinished(10000);
    }
}

} // namespace halvet::test
