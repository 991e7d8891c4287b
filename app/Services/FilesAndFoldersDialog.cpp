#include "FilesAndFoldersDialog.h"

#include <QDir>
#include <QFileInfo>

namespace halvet {

FilesAndFoldersDialog::FilesAndFoldersDialog(QWidget *parent)
    : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    // Shows files and folders and lets several be selected; the mode's own Open would enter a
    // selected folder instead of taking it, which accept() below replaces.
    setFileMode(QFileDialog::ExistingFiles);
}

void FilesAndFoldersDialog::accept()
{
    const QDir shown = directory();
    QStringList paths;
    for (const QString &file : selectedFiles()) {
        const QFileInfo info(shown.absoluteFilePath(file));
        if (!info.exists())
            return;
        paths.append(QDir::cleanPath(info.absoluteFilePath()));
    }
    if (paths.isEmpty())
        return;
    emit filesSelected(paths);
    QDialog::accept();
}

} // namespace halvet
