/*
 * Loads QML windows through a harness and checks that the main window opens, shows and carries its
 * name and title in each language and appearance variant. Two more tests load faulty views on
 * purpose and expect the harness to hand back the resulting warnings, so that an empty warning
 * list elsewhere means something.
 */
#include "Support/Views/ViewHarness.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

TEST(MainWindowTest, LoadsInEveryLanguageAndAppearanceWithoutWarnings)
{
    for (const auto &variant : ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = harness.loadWindow(QStringLiteral("Views/MainWindow.qml"));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(harness.show(window));
        EXPECT_EQ(window->objectName(), QStringLiteral("main"));
        EXPECT_EQ(window->title(), QStringLiteral("Halvet"));
    }
}

TEST(ViewHarnessTest, ABindingErrorIsCaughtAsAWarning)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    // Evaluating the unknown name throws a ReferenceError, which QML reports as a warning while
    // still creating the window: hence a non-null window and one warning.
    QQuickWindow *window = harness.loadWindowFromText("AppWindow { Label { text: undefinedName.length } }");
    ASSERT_NE(window, nullptr);
    const QStringList warnings = harness.takeWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.constFirst().contains(QStringLiteral("undefinedName"))) << warnings.constFirst().toStdString();
}

TEST(ViewHarnessTest, AWarningOfTheViewsCodeIsCaught)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    harness.loadWindowFromText("AppWindow { SymbolImage { symbol: \"no.such.symbol\" } }");
    const QStringList warnings = harness.takeWarnings();
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.constFirst().contains(QStringLiteral("No symbol image named \"no.such.symbol\"")));
}

} // namespace
} // namespace halvet::test
