/*
 * Opens the picker's dialog in folder mode and in file mode, checks how it is set up, then ends it
 * from code and reads the picked signal. Accepting must give one signal carrying the whole list of
 * paths; rejecting must give none.
 */
#include "Views/SourcePathPicker.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileSystemModel>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(SourcePathPickerTest, ChoosesSeveralFoldersHiddenOnesIncluded)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("Projects")));
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral(".ssh")));

    SourcePathPicker picker;
    QSignalSpy picked(&picker, &SourcePathPicker::picked);
    picker.open(true);
    QFileDialog *dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // Qt's own dialog is needed here: the list view and the file system model looked up below are
    // child objects that a native dialog would not offer.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));
    // Opening again raises the same dialog.
    picker.open(true);
    EXPECT_EQ(picker.dialog(), dialog);

    dialog->setDirectory(scratch.path());
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    auto *model = dialog->findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    // QFileSystemModel reads a folder in the background, so the rows come later. A count of 2 also
    // shows that the hidden .ssh is listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(scratch.path())) == 2; }, 5000));
    for (const QString &name : {QStringLiteral("Projects"), QStringLiteral(".ssh")}) {
        const QModelIndex index = model->index(scratch.filePath(name));
        ASSERT_TRUE(index.isValid());
        // Select without Clear adds to the selection, so the second folder joins the first instead
        // of replacing it.
        list->selectionModel()->select(list->model()->index(index.row(), 0, list->rootIndex()),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // QFileDialog makes accept protected while QDialog has it public; the call is virtual, so the
    // file dialog's own accept still runs.
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_EQ(picked.size(), 1);
    QStringList paths = picked[0][0].toStringList();
    // Sorting frees the check from the order of selection: "." comes before "P", so .ssh is first.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{scratch.filePath(QStringLiteral(".ssh")), scratch.filePath(QStringLiteral("Projects"))}));
}

TEST(SourcePathPickerTest, FilesModeTakesSeveralFilesAndCancelSaysNothing)
{
    SourcePathPicker picker;
    QSignalSpy picked(&picker, &SourcePathPicker::picked);
    picker.open(false);
    ASSERT_NE(picker.dialog(), nullptr);
    EXPECT_EQ(picker.dialog()->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_FALSE(picker.dialog()->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(picker.dialog()->filter().testFlag(QDir::Hidden));
    picker.dialog()->reject();
    QTest::qWait(10);
    EXPECT_TRUE(picked.isEmpty());
}

} // namespace
} // namespace halvet
