// The file-access guide in the real windows: the sheet over the main window and the first step of
// the first-run wizard show the sandbox command whole, in monospace on one line, and its Copy
// button puts the command on the clipboard.
#include "Support/ScopedEnvironment.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Components/FullDiskAccessGuideViewState.h"
#include "Views/Style/Theme.h"

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// Spelled out rather than taken from sandboxCommand(), so the windows are held to the exact text a
// user pastes into a terminal.
const QString command = QStringLiteral("flatpak override --user --filesystem=home app.halvet.Halvet");

// The command as `window` shows it, and its Copy button clicked.
void checkCommandAndCopy(QQuickWindow *window)
{
    QQuickItem *shown = ViewHarness::waitForItem(window, QStringLiteral("commandText"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->property("text").toString(), command);
    // One line means the command was not wrapped, in either language or window.
    EXPECT_EQ(shown->property("lineCount").toInt(), 1);
    const QFont font = shown->property("font").value<QFont>();
    EXPECT_EQ(font.family(), Theme::monospaceFamily());
    // font.family() is only the family asked for; QFontInfo describes the font actually matched,
    // so this catches a fallback to a proportional one.
    EXPECT_TRUE(QFontInfo(font).fixedPitch());

    // Both tests run this once per language. Without clearing, the command left by the earlier
    // pass would satisfy the check even if the button did nothing.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("copyCommandButton")));
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), command);
    // That format marks secrets for clipboard managers. The command is no secret, so it is copied
    // as ordinary text.
    EXPECT_FALSE(copied->hasFormat(QStringLiteral("org.nspasteboard.ConcealedType")));
}

TEST(FullDiskAccessGuideViewTest, TheSheetShowsTheCommandWholeAndCopiesIt)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        ViewHarness harness(language, AppAppearance::light);
        // Starts from a filled workspace, so the main window comes up and the guide has to be
        // opened as a sheet over it.
        ShellHarness shell(ShellHarness::showcaseWorkspace(), language, AppAppearance::light);
        ASSERT_TRUE(shell.launch());
        QQuickWindow *main = shell.delegate().mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        shell.viewModel().navigation().showSheet(ActiveSheet::fdaGuide());
        // The click in checkCommandAndCopy() needs the sheet in its final place, hence the wait
        // for the opening to finish.
        ASSERT_TRUE(ViewHarness::waitForSheetsOpened(main));
        checkCommandAndCopy(main);
    }
}

TEST(FullDiskAccessGuideViewTest, TheWizardsFirstStepShowsTheCommandWholeAndCopiesIt)
{
    QTemporaryDir home;
    // HOME points to an empty folder, which keeps the user's real files out of the run. The folder
    // is declared first and so outlives the variable's override.
    ScopedEnvironment homeVariable{"HOME", home.path()};
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        ViewHarness harness(language, AppAppearance::dark);
        // A default-constructed state holds no workspace set up by the test, and the launch is
        // expected to lead to the wizard.
        ShellHarness shell(PersistedWorkspaceState{}, language, AppAppearance::dark);
        ASSERT_TRUE(shell.launch());
        QQuickWindow *main = shell.delegate().mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        // The wizard need not be the surface right after launch, so the test waits up to 10
        // seconds before looking for its command.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.viewModel().navigation().surface() == WorkspaceSurface::onboarding; }, 10000));
        checkCommandAndCopy(main);
    }
}

} // namespace
} // namespace halvet::test
