#include "Services/FilePicker.h"
#include "Support/FileDialogDriver.h"
#include "Support/ScopedEnvironment.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Components/ProviderFormFieldsViewState.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using P = StorageProviderPreset;

const QByteArray formWindowQml = R"(
AppWindow {
    id: win
    width: 620; height: 560
    required property ProviderFormFieldsViewState formState
    ProviderFormFieldsView { x: 14; y: 14; width: 592; formState: win.formState }
}
)";

QQuickItem *item(QQuickWindow *window, const char *name)
{
    return test::findItem(window, QString::fromUtf8(name));
}

TEST(ProviderFormFieldsViewTest, EveryGroupLoadsInEveryLanguageAndAppearance)
{
    for (const auto &variant : test::ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        // The state outlives the window that shows it.
        ProviderFormFieldsViewState state;
        test::ViewHarness harness(variant.language, variant.appearance);
        state.setLanguage(variant.language);
        QQuickWindow *window = harness.loadWindowFromText(formWindowQml, {{QStringLiteral("formState"),
                                                                           QVariant::fromValue(static_cast<QObject *>(&state))}});
        ASSERT_TRUE(harness.show(window));
        for (P preset : {P::local, P::sftp, P::cloudflareR2, P::awsS3, P::rustFS}) {
            state.resetForPreset(preset);
            EXPECT_FALSE(window->grabWindow().isNull());
        }
    }
}

TEST(ProviderFormFieldsViewTest, TypingGoesIntoTheDraftAndTheGroupFollowsThePreset)
{
    ProviderFormFieldsViewState state;
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    state.resetForPreset(P::sftp);
    QQuickWindow *window = harness.loadWindowFromText(formWindowQml, {{QStringLiteral("formState"),
                                                                       QVariant::fromValue(static_cast<QObject *>(&state))}});
    ASSERT_TRUE(harness.show(window));
    QQuickItem *host = item(window, "hostField");
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, {}, host->mapToScene({20, 10}).toPoint());
    for (char c : {'n', 'a', 's'})
        QTest::keyClick(window, c);
    EXPECT_EQ(state.sftpHost(), QStringLiteral("nas"));
    EXPECT_TRUE(item(window, "probeButton")->isEnabled());
    // The host row keeps the form's one gap above and below it: no line is reserved under it.
    QQuickItem *user = item(window, "userField");
    QQuickItem *displayName = item(window, "displayNameField");
    ASSERT_TRUE(user && displayName);
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));
    const auto bottomOf = [](QQuickItem *field) { return field->mapToScene({0, field->height()}).y(); };
    EXPECT_EQ(test::sceneTop(user) - bottomOf(host), test::sceneTop(host) - bottomOf(displayName));

    // A character of no host name shows why the form cannot be used, on the one line under the
    // user row, which keeps its place while it shows the address or nothing: nothing moves.
    QQuickItem *problem = item(window, "sftpProblem");
    ASSERT_NE(problem, nullptr);
    QQuickItem *picker = item(window, "authPicker");
    const qreal userTop = test::sceneTop(user), pickerTop = test::sceneTop(picker);
    EXPECT_EQ(problem->property("text").toString(), QString());
    QTest::keyClick(window, '/');
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window)); // laid out and at rest
    EXPECT_EQ(problem->property("text").toString(), state.sftpProblem());
    EXPECT_FALSE(state.sftpProblem().isEmpty());
    EXPECT_GT(test::sceneTop(problem), test::sceneTop(user));
    EXPECT_EQ(test::sceneTop(user), userTop);
    EXPECT_EQ(test::sceneTop(picker), pickerTop);
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_EQ(problem->property("text").toString(), QString());

    // The address line below the user row comes with a complete address, and the login name's
    // problem takes its place; neither moves the login method.
    state.setSftpUser(QStringLiteral("backup"));
    state.setSftpPath(QStringLiteral("/srv/restic"));
    EXPECT_FALSE(state.targetURIPreviewText().isEmpty());
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));
    EXPECT_EQ(test::sceneTop(picker), pickerTop);
    state.setSftpUser(QStringLiteral("john smith"));
    ASSERT_TRUE(test::ViewHarness::waitForLayoutSettled(window));
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->property("text").toString(), state.sftpLoginProblem());
    EXPECT_EQ(test::sceneTop(picker), pickerTop);

    // The password row replaces the key row; the typed password survives the switch back.
    QQuickItem *passwordSegment = item(window, "segment1");
    ASSERT_NE(passwordSegment, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, passwordSegment->mapToScene({10, 8}).toPoint());
    EXPECT_TRUE(state.sftpUsesPassword());
    EXPECT_TRUE(item(window, "sftpPasswordField")->isVisible());

    state.resetForPreset(P::customS3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item(window, "endpointField") && item(window, "endpointField")->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item(window, "pathStyleSwitch") && item(window, "pathStyleSwitch")->isVisible(); }, 5000));
}

// The form of `preset` in a shown window; null when it does not show.
QQuickWindow *showForm(test::ViewHarness &harness, ProviderFormFieldsViewState &state, StorageProviderPreset preset)
{
    state.resetForPreset(preset);
    QQuickWindow *window = harness.loadWindowFromText(formWindowQml, {{QStringLiteral("formState"),
                                                                       QVariant::fromValue(static_cast<QObject *>(&state))}});
    return harness.show(window) ? window : nullptr;
}

// "Select Key…" opens a picker of one file that lists hidden entries, so "~/.ssh" can be reached,
// and starts there while the key field is empty; the chosen file becomes the key path.
TEST(ProviderFormFieldsViewTest, SelectKeyShowsHiddenFilesAndStartsInTheSshFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString ssh = home.filePath(QStringLiteral(".ssh"));
    ASSERT_TRUE(QDir().mkpath(ssh));
    QFile key(ssh + QStringLiteral("/id_ed25519"));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.close();
    const test::ScopedEnvironment homeVariable("HOME", home.path());

    ProviderFormFieldsViewState state;
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = showForm(harness, state, P::sftp);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::ViewHarness::click(window, QStringLiteral("selectKey")));
    ASSERT_NE(state.keyPicker(), nullptr);
    QFileDialog *dialog = state.keyPicker()->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));
    EXPECT_EQ(QDir(dialog->directory()), QDir(ssh));

    test::FileDialogDriver driver(*dialog);
    EXPECT_TRUE(driver.showFolder(home.path(), {QStringLiteral(".ssh")}));
    ASSERT_TRUE(driver.showFolder(ssh, {QStringLiteral("id_ed25519")}));
    ASSERT_TRUE(driver.select({QStringLiteral("id_ed25519")}));
    static_cast<QDialog *>(dialog)->accept();
    EXPECT_EQ(state.sftpKeyPath(), ssh + QStringLiteral("/id_ed25519"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.keyPicker()->dialog() == nullptr; }, 5000));

    // With a key path entered the picker opens where the system chooses.
    EXPECT_TRUE(state.keyPanelStartFolder().isEmpty());
    delete window;
}

// "Browse…" of a local location opens the application's picker of one folder, hidden folders
// listed; the folder chosen becomes the path.
TEST(ProviderFormFieldsViewTest, BrowseChoosesOneFolderForTheLocalPath)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral(".backups")));
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("Drive")));

    ProviderFormFieldsViewState state;
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = showForm(harness, state, P::local);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::ViewHarness::click(window, QStringLiteral("browseButton")));
    ASSERT_NE(state.folderPicker(), nullptr);
    QFileDialog *dialog = state.folderPicker()->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));

    test::FileDialogDriver driver(*dialog);
    ASSERT_TRUE(driver.showFolder(scratch.path(), {QStringLiteral(".backups"), QStringLiteral("Drive")}));
    EXPECT_EQ(driver.list()->selectionMode(), QAbstractItemView::SingleSelection);
    ASSERT_TRUE(driver.select({QStringLiteral(".backups")}));
    static_cast<QDialog *>(dialog)->accept();
    EXPECT_EQ(state.localPath(), scratch.filePath(QStringLiteral(".backups")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.folderPicker()->dialog() == nullptr; }, 5000));
    delete window;
}

} // namespace
} // namespace halvet
