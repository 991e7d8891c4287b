/*
 * Compares successive readings of a mountinfo file and emits a signal for each path that differs.
 * The descriptor held open only brings the kernel's notice, while the content is read through a
 * fresh file each time. The notifier needs a running event loop on the object's thread; rescan()
 * can also be called directly.
 */
#include "MountInfoWatcher.h"

#include "Platform/MountTable.h"

#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
#include <optional>

namespace halvet {
namespace {

std::optional<QSet<QString>> readMountPoints(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return MountTable::fromMountInfo(file.readAll()).mountPoints();
}

QStringList sorted(const QSet<QString> &paths)
{
    QStringList list(paths.cbegin(), paths.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// Members are initialised in the order of their declaration, so the descriptor is open before the
// first reading, and a change that falls between the two is still flagged on it.
MountInfoWatcher::MountInfoWatcher(const QString &mountInfoPath, QObject *parent)
    : QObject(parent)
    , m_path(mountInfoPath)
    , m_file(::open(QFile::encodeName(mountInfoPath).constData(), O_RDONLY | O_CLOEXEC))
    , m_mountPoints(readMountPoints(mountInfoPath).value_or(QSet<QString>{}))
{
    if (!m_file.isOpen()) {
        qWarning("MountInfoWatcher: cannot watch %s", qPrintable(mountInfoPath));
        return;
    }
    m_notifier = new QSocketNotifier(m_file.get(), QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountInfoWatcher::rescan);
}

MountInfoWatcher::~MountInfoWatcher()
{
    // The notifier must let go of the descriptor before it is closed.
    delete m_notifier;
}

void MountInfoWatcher::rescan()
{
    std::optional<QSet<QString>> current = readMountPoints(m_path);
    if (!current)
        return;
    // The new set is stored before a signal goes out, so a slot that asks for another rescan()
    // compares with this reading. Going from {/, /a} to {/, /b} reports /a as unmounted, then /b
    // as mounted. A path in both readings reports nothing, even if its volume was replaced in
    // between.
    const QSet<QString> previous = std::exchange(m_mountPoints, std::move(*current));
    for (const QString &gone : sorted(previous - m_mountPoints))
        emit volumeUnmounted(gone);
    for (const QString &added : sorted(m_mountPoints - previous))
        emit volumeMounted(added);
}

} // namespace halvet
