/*
 * Loads the component gallery and the sheet gallery in each language and appearance, checking that
 * the first draws and that a sheet leaves its closing to its owner. Every variant gets its own
 * harness and window, so nothing carries over.
 */
#include "Support/Views/ComponentGallery.h"
#include "Support/Views/SheetGallery.h"
#include "Support/Views/ViewHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

TEST(ComponentsTest, EveryComponentLoadsInEveryLanguageAndAppearance)
{
    for (const auto &variant : ViewHarness::allVariants()) {
        // Names the variant in any failure below, as the loop runs the same checks for each.
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = harness.loadWindowFromText(componentGalleryQml);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(harness.show(window));
        EXPECT_FALSE(window->grabWindow().isNull());
    }
}

TEST(ComponentsTest, ASheetIsModalAndEscapeAsksItToClose)
{
    for (const auto &variant : ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = harness.loadWindowFromText(sheetGalleryQml);
        ASSERT_TRUE(harness.show(window));
        auto *sheet = window->findChild<QObject *>(QStringLiteral("sheet"));
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->property("visible").toBool());
        EXPECT_TRUE(sheet->property("modal").toBool());
        EXPECT_EQ(sheet->property("width").toInt(), 620);
        QTest::keyClick(window, Qt::Key_Escape);
        // The gallery window counts the sheet's requests to close. The count starts anew with each
        // window, so one Escape must give exactly 1.
        EXPECT_EQ(window->property("dismissals").toInt(), 1);
        // The owner decides: the sheet stays until it is told to close.
        EXPECT_TRUE(sheet->property("visible").toBool());
    }
}

} // namespace
} // namespace halvet::test
