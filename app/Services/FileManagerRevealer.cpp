/*
 * Asks the desktop's file manager over D-Bus to select files, and falls back to opening a folder
 * when the bus is not connected or the call fails. Either route ends in one finished signal, whose
 * argument tells which was taken.
 */
#include "FileManagerRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace halvet {

FileManagerRevealer::FileManagerRevealer(QObject *parent)
    : FileManagerRevealer(QDBusConnection::sessionBus(), &QDesktopServices::openUrl, std::chrono::seconds(3), parent)
{
}

FileManagerRevealer::FileManagerRevealer(const QDBusConnection &bus, FolderOpener openFolder,
                                         std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_openFolder(std::move(openFolder))
    , m_limit(limit)
{
}

void FileManagerRevealer::reveal(const QStringList &paths)
{
    // An empty list emits no finished signal.
    if (paths.isEmpty())
        return;
    // On this route finished is emitted before reveal returns, so listeners must be connected
    // beforehand.
    if (!m_bus.isConnected()) {
        openFolderOf(paths.first());
        return;
    }

    QStringList uris;
    for (const QString &path : paths)
        uris.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The second argument of ShowItems is a startup ID, left empty here.
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(m_limit.count())), this);
    // A timeout arrives as an error too. The first path is copied because the caller's list may be
    // gone by then.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, first = paths.first()] {
        watcher->deleteLater();
        if (watcher->isError()) {
            openFolderOf(first);
            return;
        }
        emit finished(true);
    });
}

void FileManagerRevealer::openFolderOf(const QString &path)
{
    m_openFolder(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    emit finished(false);
}

} // namespace halvet
