/*
 * Opens the form's pickers for the local folder and the SSH key, and passes the first path picked
 * to the form's setters. Each picker is created at its first use, kept as a child of the form and
 * opened again later. The start folder is worked out anew at each opening, and only while the
 * matching path field is blank.
 */
#include "ProviderFormFieldsViewState.h"

#include "Services/FilePicker.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace halvet {

// The user database is read once, the first time a form asks.
const QString &ProviderFormFieldsViewState::currentUserName()
{
    static const QString name = [] {
        // getpwuid returns null when it finds no entry; the name of the home folder then takes its
        // place.
        if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name)
            return QString::fromLocal8Bit(entry->pw_name);
        return QDir::home().dirName();
    }();
    return name;
}

QUrl ProviderFormFieldsViewState::folderPanelStartFolder() const
{
    if (!m_draft.localPath.trimmed().isEmpty())
        return {};
    const QString &user = currentUserName();
    // For the user "ann", /media/ann is tried before /run/media/ann; if neither is a directory,
    // /media is returned unchecked.
    for (const QString &folder : {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user}) {
        if (QFileInfo(folder).isDir())
            return QUrl::fromLocalFile(folder);
    }
    return QUrl::fromLocalFile(QStringLiteral("/media"));
}

QUrl ProviderFormFieldsViewState::keyPanelStartFolder() const
{
    if (!m_draft.sftpKeyPath.trimmed().isEmpty())
        return {};
    const QString ssh = QDir::home().filePath(QStringLiteral(".ssh"));
    // Without a .ssh directory the URL is empty, so selectKey passes an empty start folder, as it
    // does when a path is already typed.
    return QFileInfo(ssh).isDir() ? QUrl::fromLocalFile(ssh) : QUrl();
}

void ProviderFormFieldsViewState::chooseLocalFolder(const QUrl &folder)
{
    if (folder.isLocalFile())
        setLocalPath(folder.toLocalFile());
}

void ProviderFormFieldsViewState::browseLocalFolder()
{
    if (!m_folderPicker) {
        m_folderPicker = new FilePicker(this);
        // Connected only when the picker is created: connecting at each opening would run the
        // handler several times for one choice.
        connect(m_folderPicker, &FilePicker::picked, this, [this](const QStringList &paths) {
            if (!paths.isEmpty())
                chooseLocalFolder(QUrl::fromLocalFile(paths.first()));
        });
    }
    m_folderPicker->open(FilePicker::Mode::OneFolder, folderPanelStartFolder().toLocalFile());
}

void ProviderFormFieldsViewState::selectKey()
{
    if (!m_keyPicker) {
        m_keyPicker = new FilePicker(this);
        connect(m_keyPicker, &FilePicker::picked, this, [this](const QStringList &paths) {
            if (!paths.isEmpty())
                setSftpKeyPath(paths.first());
        });
    }
    m_keyPicker->open(FilePicker::Mode::OneFile, keyPanelStartFolder().toLocalFile());
}

} // namespace halvet
