/*
 * Shows the settings window through the view harness and drives it in two ways. One test walks the
 * pages and sheets in each language and appearance and only asks that a frame can be grabbed; the
 * other clicks its way to the about page and follows one sheet through opening, closing and
 * reopening. The fixture holds the state behind the window, so a test can act on that state or on
 * the window and read the result from either side.
 */
#include "Support/Views/ItemLookup.h"
#include "Support/Views/SettingsWindowFixture.h"
#include "Support/Views/ViewHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(SettingsWindowViewTest, EveryPageAndSheetLoadsInEveryLanguageAndAppearance)
{
    for (const auto &variant : test::ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        test::SettingsWindowFixture fixture(variant.language, variant.appearance);
        test::ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = fixture.load(harness);
        ASSERT_TRUE(harness.show(window));
        for (SettingsTab tab : SettingsTab::allCases()) {
            fixture.selectPage(tab);
            EXPECT_FALSE(window->grabWindow().isNull());
        }
        fixture.window.openSheet(QStringLiteral("openSourceLicense"));
        EXPECT_FALSE(window->grabWindow().isNull());
        // Opened over the licence sheet without closing it first, so one sheet replacing another
        // is covered too.
        fixture.window.openSheet(QStringLiteral("configAudit"));
        EXPECT_FALSE(window->grabWindow().isNull());
        fixture.window.closeSheet();
        delete window;
    }
}

TEST(SettingsWindowViewTest, PageButtonsSelectPagesAndTheAboutRowsOpenTheirSheets)
{
    test::SettingsWindowFixture fixture(AppLanguage::en);
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = fixture.load(harness);
    ASSERT_TRUE(harness.show(window));

    QQuickItem *aboutButton = test::findItem(window, QStringLiteral("page-about"));
    ASSERT_TRUE(aboutButton);
    QTest::mouseClick(window, Qt::LeftButton, {}, test::centreOf(aboutButton));
    EXPECT_EQ(fixture.window.selectedPage(), QStringLiteral("about"));

    QStringList sheets;
    // Only the third action is filled. It records the requested name and opens the sheet itself,
    // so one click shows both what the row asked for and what the window did.
    fixture.about.setActions({{}, {}, [&](const QString &sheet) {
                                  sheets << sheet;
                                  fixture.window.openSheet(sheet);
                              }});
    QQuickItem *audit = test::ViewHarness::waitForItem(window, QStringLiteral("open-configAudit"));
    ASSERT_TRUE(audit);
    QTest::mouseClick(window, Qt::LeftButton, {}, test::centreOf(audit));
    EXPECT_EQ(sheets, QStringList{QStringLiteral("configAudit")});
    EXPECT_EQ(fixture.window.activeSheet(), QStringLiteral("configAudit"));
    EXPECT_TRUE(fixture.textSheet.text().startsWith(QLatin1Char('[')));

    // Escape closes the sheet; the same sheet opens again at once.
    ASSERT_NE(test::ViewHarness::waitForItem(window, QStringLiteral("sheetText")), nullptr);
    // The key is sent once the sheet's text is on screen; earlier, Escape could arrive with no
    // sheet there to take it.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.window.activeSheet().isEmpty(); }, 2000));
    fixture.window.openSheet(QStringLiteral("configAudit"));
    EXPECT_EQ(fixture.window.activeSheet(), QStringLiteral("configAudit"));
    delete window;
}

} // namespace
} // namespace halvet
