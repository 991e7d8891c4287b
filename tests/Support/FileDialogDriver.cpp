/*
 * Finds the widgets inside a Qt file dialog by their object names and works on them directly.
 * Entries are looked up by file name in the list view's model, which fills in the background, so
 * showFolder should have succeeded for the names before select or doubleClick looks for them. No
 * pointer to a child widget is kept between calls.
 */
#include "FileDialogDriver.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTreeView>

#include <algorithm>

namespace halvet::test {

FileDialogDriver::FileDialogDriver(QFileDialog &dialog)
    : m_dialog(dialog)
{
}

QListView *FileDialogDriver::list() const
{
    return m_dialog.findChild<QListView *>(QStringLiteral("listView"));
}

QLineEdit *FileDialogDriver::fileNameField() const
{
    return m_dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QModelIndex FileDialogDriver::listIndex(const QString &name) const
{
    QListView *view = list();
    if (!view)
        return {};
    // The root index stands for the folder shown, so only its direct entries are compared.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (index.data(QFileSystemModel::FileNameRole).toString() == name)
            return index;
    }
    return {};
}

bool FileDialogDriver::showFolder(const QString &folder, const QStringList &names)
{
    m_dialog.setDirectory(folder);
    return QTest::qWaitFor(
        [&] {
            // Comparing QDir objects instead of strings lets spellings such as a trailing slash
            // match. The names are looked up again on each pass, because entries arrive while
            // qWaitFor runs the event loop.
            return QDir(m_dialog.directory()) == QDir(folder)
                && std::all_of(names.begin(), names.end(), [&](const QString &name) { return listIndex(name).isValid(); });
        },
        5000);
}

bool FileDialogDriver::select(const QStringList &names)
{
    QListView *view = list();
    if (!view)
        return false;
    // Clearing first makes the call replace the selection; a name that is not found ends the loop
    // with the earlier ones still selected.
    view->selectionModel()->clearSelection();
    for (const QString &name : names) {
        const QModelIndex index = listIndex(name);
        if (!index.isValid())
            return false;
        view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return true;
}

bool FileDialogDriver::doubleClick(const QString &name)
{
    QAbstractItemView *view = list();
    const QModelIndex index = listIndex(name);
    // An index is valid only if the list view exists, so this check also rules out a null view
    // below.
    if (!index.isValid())
        return false;
    // The dialog shows its list or its detail view; both list the same entries.
    if (!view->isVisible())
        view = m_dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view || !view->isVisible())
        return false;
    view->scrollTo(index);
    // The events of a real double-click: click, press, double-click, release.
    const QPoint centre = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre);
    return true;
}

void FileDialogDriver::type(const QString &text)
{
    fileNameField()->setText(text);
}

} // namespace halvet::test
