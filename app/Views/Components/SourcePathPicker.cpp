/*
 * Shows a Qt file dialog set up for the chosen mode and emits the confirmed paths. m_dialog tracks
 * the open dialog: closing deletes it and the QPointer turns null, which lets the next open()
 * build a new one.
 */
#include "SourcePathPicker.h"

#include "FilesAndFoldersDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace halvet {

SourcePathPicker::SourcePathPicker(QObject *parent)
    : QObject(parent)
{
}

SourcePathPicker::~SourcePathPicker()
{
    // The dialog is created without a parent, so the picker must dispose of it if it is still
    // open.
    if (m_dialog)
        m_dialog->deleteLater();
}

void SourcePathPicker::open(Mode mode, const QString &startFolder)
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    const bool onlyDirectories = mode == Mode::Folders;
    auto *dialog = mode == Mode::FoldersAndFiles ? new FilesAndFoldersDialog() : new QFileDialog();
    m_dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Qt's own dialog has item views as children, which the search for QAbstractItemView below
    // relies on.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // FoldersAndFiles sets no file mode here and keeps what FilesAndFoldersDialog brings.
    if (mode == Mode::OneFile)
        dialog->setFileMode(QFileDialog::ExistingFile);
    else if (mode != Mode::FoldersAndFiles)
        dialog->setFileMode(onlyDirectories ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::ShowDirsOnly, onlyDirectories);
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    if (!startFolder.isEmpty())
        dialog->setDirectory(startFolder);
    // The folder mode selects one folder unless its views let several be selected.
    if (onlyDirectories) {
        for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        QStringList paths;
        // Cleaning resolves dots and doubled slashes by text alone: "/a/b/../c" becomes "/a/c".
        for (const QString &file : files)
            paths.append(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
        emit picked(paths);
    });
    dialog->open();
}

} // namespace halvet
