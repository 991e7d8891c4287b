/*
 * Runs the blocking save and open panels against Qt's modal file dialog. A panel call returns only
 * when its dialog ends, so a test first arms a timer that will find the dialog, act on it and
 * close it, and then makes the call and compares the result. An action that left the dialog open
 * would keep the call from returning.
 */
#include "Services/QtFilePanels.h"

#include "Support/FileDialogDriver.h"

#include "ViewModels/LocationOperations.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// Acts on the file dialog once it is open, as the user would.
void whenDialogOpens(std::function<void(QFileDialog &)> act)
{
    // Without a parent, the timer lives until it has found a dialog and deletes itself. It ticks
    // inside the dialog's event loop, so it has to be started before the panel is run.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Deletion waits for the event loop, because the timer is the sender of the signal being
        // handled.
        poll->deleteLater();
        act(*dialog);
    });
    poll->start(10);
}

class QtFilePanelsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QTemporaryDir folder;
    QtFilePanels panels;
};

TEST_F(QtFilePanelsTest, TheSavePanelProposesTheNameAndAddsTheAllowedExtension)
{
    QString title;
    QString proposed;
    QString suffix;
    // Capturing locals by reference works because the action runs within runSavePanel, before this
    // scope ends.
    whenDialogOpens([&](QFileDialog &dialog) {
        title = dialog.windowTitle();
        // Read before selectFile below replaces the proposal.
        proposed = QFileInfo(dialog.selectedFiles().value(0)).fileName();
        suffix = dialog.defaultSuffix();
        dialog.setDirectory(folder.path());
        // Typed without an extension, so the default suffix has to turn it into "my kit.pdf".
        dialog.selectFile(QStringLiteral("my kit"));
        static_cast<QDialog &>(dialog).accept();
    });
    const std::optional<QString> chosen = panels.runSavePanel(
        {QStringLiteral("Export Emergency Recovery Kit PDF"), QStringLiteral("Halvet-Recovery-Kit-Home.pdf"),
         {QStringLiteral("pdf")}, true});
    EXPECT_EQ(title, QStringLiteral("Export Emergency Recovery Kit PDF"));
    EXPECT_EQ(proposed, QStringLiteral("Halvet-Recovery-Kit-Home.pdf"));
    EXPECT_EQ(suffix, QStringLiteral("pdf"));
    EXPECT_EQ(chosen, QDir(folder.path()).filePath(QStringLiteral("my kit.pdf")));
}

TEST_F(QtFilePanelsTest, TheOpenPanelChoosesAFolderWithThePromptAndCancelGivesNothing)
{
    QString prompt;
    bool foldersOnly = false;
    whenDialogOpens([&](QFileDialog &dialog) {
        prompt = dialog.labelText(QFileDialog::Accept);
        foldersOnly = dialog.fileMode() == QFileDialog::Directory;
        // Moved to the parent, where the wanted folder is an entry that can be selected.
        dialog.setDirectory(QFileInfo(folder.path()).absolutePath());
        dialog.selectFile(folder.path());
        static_cast<QDialog &>(dialog).accept();
    });
    const FilePanels::OpenRequest request{QStringLiteral("Choose Destination Folder"), QStringLiteral("Restore Here"),
                                          false, true, true};
    EXPECT_EQ(panels.runOpenPanel(request), folder.path());
    EXPECT_EQ(prompt, QStringLiteral("Restore Here"));
    EXPECT_TRUE(foldersOnly);

    whenDialogOpens([](QFileDialog &dialog) { dialog.reject(); });
    EXPECT_EQ(panels.runOpenPanel(request), std::nullopt);
}

// The user saves a recovery kit under the name proposed for the location: the dialog gives back
// that very name, whatever the location is called.
TEST_F(QtFilePanelsTest, TheProposedKitNameComesBackAsProposed)
{
    // These characters are awkward in a dialog: double quotes separate several names in its field,
    // and '*' and '?' are wildcards. The checks compare with the proposed name, not the location,
    // so they hold for whatever replacement the name was given.
    for (const char *location : {"Jo's \"USB\" 盘 #2", "a*b?c", "Home"}) {
        SCOPED_TRACE(location);
        const QString proposed = LocationOperations::recoveryKitFileName(QString::fromUtf8(location));
        QString field;
        whenDialogOpens([&](QFileDialog &dialog) {
            dialog.setDirectory(folder.path());
            test::FileDialogDriver driver(dialog);
            field = driver.fileNameField()->text();
            // Entering the field's own text makes the dialog parse it as user input.
            driver.type(field);
            static_cast<QDialog &>(dialog).accept();
        });
        const std::optional<QString> chosen =
            panels.runSavePanel({QStringLiteral("Export"), proposed, {QStringLiteral("pdf")}, true});
        EXPECT_EQ(field, proposed);
        EXPECT_EQ(chosen, QDir(folder.path()).filePath(proposed));
    }
}

} // namespace
} // namespace halvet
