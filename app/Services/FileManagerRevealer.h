#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>

namespace halvet {

// Shows files selected in the desktop's file manager: org.freedesktop.FileManager1.ShowItems on
// the session bus; when no file manager answers that within the time limit, the folder holding
// the first file is opened instead. Returns at once; GUI thread.
class FileManagerRevealer : public QObject
{
    Q_OBJECT

public:
    // Opens a folder the way the desktop opens a link; whether that started.
    using FolderOpener = std::function<bool(const QUrl &folder)>;

    // The session bus, QDesktopServices for the folder, a limit of 3 seconds.
    explicit FileManagerRevealer(QObject *parent = nullptr);
    FileManagerRevealer(const QDBusConnection &bus, FolderOpener openFolder, std::chrono::milliseconds limit,
                        QObject *parent = nullptr);

    void reveal(const QStringList &paths);

signals:
    // The request was handled: by the file manager, or by opening the folder.
    void finished(bool byFileManager);

private:
    void openFolderOf(const QString &path);

    QDBusConnection m_bus;
    FolderOpener m_openFolder;
    std::chrono::milliseconds m_limit;
};

} // namespace halvet
