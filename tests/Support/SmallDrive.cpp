/*
 * Mounts a size-limited tmpfs in the constructor and detaches it in the destructor; a step that
 * fails leaves m_mounted false instead of throwing, and the destructor then has nothing to undo.
 */
#include "SmallDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>
#include <unistd.h>

namespace halvet::test {

SmallDrive::SmallDrive(qint64 bytes, const QString &at)
{
    if (::geteuid() != 0 || !m_folder.isValid())
        return;
    m_path = at.isEmpty() ? QFileInfo(m_folder.path()).canonicalFilePath() + QStringLiteral("/drive") : at;
    if (!QDir().mkpath(m_path))
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    m_mounted = ::mount("halvet-small-drive", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDrive::~SmallDrive()
{
    // MNT_DETACH lets the unmount go through while a file on the drive is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

} // namespace halvet::test
