/*
 * Drives the file dialog behind FilePicker in its three modes: folders, files, and both together.
 * The tests open the picker, reach into its QFileDialog to select or type entries, then accept or
 * reject, and read the result from the picked signal, which carries a list of paths. Listings
 * arrive asynchronously, so entries are awaited before they are selected. Where one picker is used
 * several times, the test waits for dialog() to become null before it opens the next one.
 */
#include "Services/FilePicker.h"

#include "Support/EventLoopProbe.h"
#include "Support/FileDialogDriver.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(FilePickerTest, ChoosesSeveralFoldersHiddenOnesIncluded)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("Projects")));
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral(".ssh")));

    FilePicker picker;
    QSignalSpy picked(&picker, &FilePicker::picked);
    picker.open(FilePicker::Mode::Folders);
    QFileDialog *dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // The lookups of child widgets below depend on this: a native dialog has no Qt list view or
    // model to find.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));
    // Opening again raises the same dialog.
    picker.open(FilePicker::Mode::Folders);
    EXPECT_EQ(picker.dialog(), dialog);

    dialog->setDirectory(scratch.path());
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    // Directory mode by itself sets a single selection, so choosing several folders rests on the
    // picker changing the view.
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    auto *model = dialog->findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    // The model reads a folder in a thread of its own, so rows appear some time after setDirectory
    // returns. Two rows mean that both folders are listed, the hidden .ssh included.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(scratch.path())) == 2; }, 5000));
    for (const QString &name : {QStringLiteral("Projects"), QStringLiteral(".ssh")}) {
        const QModelIndex index = model->index(scratch.filePath(name));
        ASSERT_TRUE(index.isValid());
        // A selection model takes only indexes of its own model, so the row is looked up again
        // through the view's model and root. This needs both to number their rows alike. Select
        // without Clear adds the second folder to the first.
        list->selectionModel()->select(list->model()->index(index.row(), 0, list->rootIndex()),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // accept is protected in QFileDialog but public in QDialog; being virtual, it still runs the
    // file dialog's version.
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_EQ(picked.size(), 1);
    QStringList paths = picked[0][0].toStringList();
    // Sorted because the order of selection is no part of the contract; '.' comes before 'P',
    // hence .ssh first.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{scratch.filePath(QStringLiteral(".ssh")), scratch.filePath(QStringLiteral("Projects"))}));
}

TEST(FilePickerTest, FilesModeTakesSeveralFilesAndCancelSaysNothing)
{
    FilePicker picker;
    QSignalSpy picked(&picker, &FilePicker::picked);
    picker.open(FilePicker::Mode::Files);
    ASSERT_NE(picker.dialog(), nullptr);
    EXPECT_EQ(picker.dialog()->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_FALSE(picker.dialog()->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(picker.dialog()->filter().testFlag(QDir::Hidden));
    picker.dialog()->reject();
    // An emission that was merely queued by the rejection would arrive here, before the spy is
    // checked.
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_TRUE(picked.isEmpty());
}

// A folder holding a folder, a hidden file and a plain file.
class FilePickerFoldersAndFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        // The nested app folder gives the typed-path test a folder that lies below the one shown.
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("Projects/app")));
        for (const QString &name : {QStringLiteral(".gitconfig"), QStringLiteral("notes.txt")}) {
            QFile file(scratch.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // Opens the dialog on the scratch folder once its entries are listed.
    QFileDialog *openOnScratch()
    {
        picker.open(FilePicker::Mode::FoldersAndFiles);
        QFileDialog *dialog = picker.dialog();
        // Null stands for both a dialog that never opened and one whose entries did not show up,
        // so a caller has one check to make.
        if (dialog && !test::FileDialogDriver(*dialog).showFolder(scratch.path(), entries))
            return nullptr;
        return dialog;
    }

    // The picker gives back the dialog it still holds when opened again, so a test that wants a
    // fresh one waits here first.
    bool closed() { return QTest::qWaitFor([&] { return picker.dialog() == nullptr; }, 5000); }

    const QStringList entries{QStringLiteral("Projects"), QStringLiteral(".gitconfig"), QStringLiteral("notes.txt")};
    QTemporaryDir scratch;
    FilePicker picker;
    // Declared after picker, because members are built in order and the spy connects to it.
    QSignalSpy picked{&picker, &FilePicker::picked};
};

TEST_F(FilePickerFoldersAndFilesTest, AFolderAndFilesAreTakenTogetherAndDoubleClickEntersAFolder)
{
    QFileDialog *dialog = openOnScratch();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));
    test::FileDialogDriver driver(*dialog);
    ASSERT_NE(driver.list(), nullptr);
    EXPECT_EQ(driver.list()->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Double-clicking the folder shows its content and takes nothing.
    ASSERT_TRUE(driver.doubleClick(QStringLiteral("Projects")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(dialog->directory()) == QDir(scratch.filePath(QStringLiteral("Projects"))); }, 5000));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(picked.isEmpty());

    // The double click left the dialog inside Projects, so it is led back before the three entries
    // can be selected.
    ASSERT_TRUE(driver.showFolder(scratch.path(), entries));
    ASSERT_TRUE(driver.select({QStringLiteral("Projects"), QStringLiteral(".gitconfig"), QStringLiteral("notes.txt")}));
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_EQ(picked.size(), 1);
    QStringList paths = picked[0][0].toStringList();
    paths.sort();
    EXPECT_EQ(paths, (QStringList{scratch.filePath(QStringLiteral(".gitconfig")), scratch.filePath(QStringLiteral("Projects")),
                                  scratch.filePath(QStringLiteral("notes.txt"))}));
    EXPECT_TRUE(closed());
}

TEST_F(FilePickerFoldersAndFilesTest, TypedPathsAreTakenWhenTheyExist)
{
    // A bare name counts from the folder shown, here scratch. Several names are typed each in
    // double quotes, the form in which the dialog's name field holds a multiple selection.
    const struct
    {
        QString typed;
        QStringList expected; // empty: the dialog stays open and takes nothing
    } cases[] = {
        {QStringLiteral("notes.txt"), {scratch.filePath(QStringLiteral("notes.txt"))}},
        // A typed folder is taken, not entered.
        {scratch.filePath(QStringLiteral("Projects/app")), {scratch.filePath(QStringLiteral("Projects/app"))}},
        {QStringLiteral("\"notes.txt\" \"Projects\""),
         {scratch.filePath(QStringLiteral("notes.txt")), scratch.filePath(QStringLiteral("Projects"))}},
        {QStringLiteral("missing.txt"), {}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.typed.toStdString());
        // The spy belongs to the fixture and lives through all cases; without this the second case
        // would count the first one's emission.
        picked.clear();
        QFileDialog *dialog = openOnScratch();
        ASSERT_NE(dialog, nullptr);
        test::FileDialogDriver(*dialog).type(entry.typed);
        static_cast<QDialog *>(dialog)->accept();
        if (entry.expected.isEmpty()) {
            EXPECT_TRUE(dialog->isVisible());
            // Cancelling then says nothing either.
            dialog->reject();
        } else {
            ASSERT_EQ(picked.size(), 1);
            QStringList paths = picked[0][0].toStringList();
            paths.sort();
            // Copied because the case is const and sort works in place.
            QStringList expected = entry.expected;
            expected.sort();
            EXPECT_EQ(paths, expected);
        }
        // The next round needs a new dialog, and the check below should also catch a signal sent
        // while this one was closing.
        ASSERT_TRUE(closed());
        if (entry.expected.isEmpty()) {
            EXPECT_TRUE(picked.isEmpty());
        }
    }
}

} // namespace
} // namespace halvet
