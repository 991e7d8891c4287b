/*
 * Mounts a small read-only tmpfs in a temporary folder, proves by a trial write that it refuses
 * writes, and unmounts it on destruction.
 */
#include "ReadOnlyPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet::test {

namespace {

bool runs(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

ReadOnlyPlace::ReadOnlyPlace()
{
    // Without root the object stays invalid and the mount is not tried.
    if (::geteuid() != 0 || !m_folder.isValid())
        return;
    m_path = QFileInfo(m_folder.path()).canonicalFilePath() + QStringLiteral("/place");
    if (!QDir().mkpath(m_path))
        return;
    m_mounted = runs(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                               QStringLiteral("ro,size=64k"), QStringLiteral("halvet-read-only"), m_path});
    if (!m_mounted)
        return;
    const QByteArray probe = QFile::encodeName(m_path + QStringLiteral("/probe"));
    errno = 0;
    // Only EROFS counts: a mkdir that fails for another reason, such as a missing folder, does not
    // prove a read-only file system.
    m_valid = ::mkdir(probe.constData(), 0700) != 0 && errno == EROFS;
}

ReadOnlyPlace::~ReadOnlyPlace()
{
    // Asks for the mount and not for isValid(), so a mount that failed the probe is undone as
    // well.
    if (m_mounted)
        runs(QStringLiteral("umount"), {m_path});
}

} // namespace halvet::test
