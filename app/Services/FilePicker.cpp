/*
 * Opens at most one Qt file dialog at a time, configures it for the requested mode and reports the
 * confirmed paths through picked. The dialog deletes itself on closing, which clears the guarded
 * pointer and lets the next open() build a new one.
 */
#include "FilePicker.h"

#include "FilesAndFoldersDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace halvet {

FilePicker::FilePicker(QObject *parent)
    : QObject(parent)
{
}

FilePicker::~FilePicker()
{
    // The dialog has no parent widget, so nothing else would delete one still open.
    if (m_dialog)
        m_dialog->deleteLater();
}

void FilePicker::prepare(QFileDialog &dialog, const QString &startFolder)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (!startFolder.isEmpty())
        dialog.setDirectory(startFolder);
}

void FilePicker::open(Mode mode, const QString &startFolder)
{
    // The open dialog keeps its own mode and folder; those of this call are not applied.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    const bool folders = mode == Mode::Folders || mode == Mode::OneFolder;
    auto *dialog = mode == Mode::FoldersAndFiles ? new FilesAndFoldersDialog() : new QFileDialog();
    m_dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    prepare(*dialog, startFolder);
    if (mode == Mode::OneFile)
        dialog->setFileMode(QFileDialog::ExistingFile);
    else if (mode != Mode::FoldersAndFiles)
        dialog->setFileMode(folders ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    // Folders and OneFolder list directories only; the other modes show files as well.
    dialog->setOption(QFileDialog::ShowDirsOnly, folders);
    if (!m_title.isEmpty())
        dialog->setWindowTitle(m_title);
    if (!m_nameFilter.isEmpty())
        dialog->setNameFilter(m_nameFilter);
    // The folder mode selects one folder unless its views let several be selected.
    if (mode == Mode::Folders) {
        // The views can be found as children because prepare() has already turned the native
        // dialog off.
        for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        QStringList paths;
        for (const QString &file : files)
            paths.append(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
        emit picked(paths);
    });
    dialog->open();
}

} // namespace halvet
