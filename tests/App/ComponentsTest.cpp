/*
 * Loads the component gallery in a fresh harness for each variant of language and appearance,
 * shows its window and grabs it. A null image fails the test, and the trace names the variant.
 */
#include "Support/Views/ComponentGallery.h"
#include "Support/Views/ViewHarness.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

TEST(ComponentsTest, EveryComponentLoadsInEveryLanguageAndAppearance)
{
    for (const auto &variant : ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = harness.loadWindowFromText(componentGalleryQml);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(harness.show(window));
        EXPECT_FALSE(window->grabWindow().isNull());
    }
}

} // namespace
} // namespace halvet::test
