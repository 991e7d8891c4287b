// Every picture of the screenshot catalogue, in English and Chinese, light and dark, read as a
// window of items: a text that does not fit where it is drawn, or a stock control in a screen,
// is a fault the pictures show but no state test sees.
#include "Support/Views/ScreenInspector.h"
#include "Support/Views/ScreenshotCatalog.h"

#include <QQuickWindow>
#include <algorithm>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

struct Findings
{
    QStringList overflowingTexts;
    QStringList stockControls; // each control once
    QStringList unpictured;
};

// Renders the whole catalogue once; each finding names the picture it was seen in.
const Findings &findings()
{
    static const Findings found = [] {
        Findings result;
        QString picture;
        ScreenshotCatalog::setWindowInspector([&](QQuickWindow *window) {
            for (const QString &fault : ScreenInspector::overflowingTexts(window))
                result.overflowingTexts.append(picture + QStringLiteral(": ") + fault);
            // A control shows in many pictures; each is named once, with the first picture.
            for (const QString &fault : ScreenInspector::stockControls(window)) {
                if (!result.stockControls.contains(fault))
                    result.stockControls.append(fault);
            }
        });
        for (const ScreenshotEntry &entry : ScreenshotCatalog::entries()) {
            for (const ViewHarness::Variant &variant : ViewHarness::allVariants()) {
                picture = entry.name + QLatin1Char('-') + variant.name();
                ViewHarness harness(variant.language, variant.appearance);
                if (entry.capture(harness).isNull())
                    result.unpictured.append(picture);
            }
        }
        ScreenshotCatalog::setWindowInspector({});
        return result;
    }();
    return found;
}

TEST(ScreenLayoutTest, everyTextFitsWhereItIsDrawn)
{
    const Findings &found = findings();
    EXPECT_TRUE(found.unpictured.isEmpty()) << "not pictured:\n" << found.unpictured.join(QLatin1Char('\n')).toStdString();
    const QStringList &faults = found.overflowingTexts;
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " texts do not fit:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

// Screens draw with the application's own controls (app/Views/Components), so the look stays one.
TEST(ScreenLayoutTest, screensUseOnlyTheApplicationsOwnControls)
{
    const Findings &found = findings();
    EXPECT_TRUE(found.stockControls.isEmpty()) << found.stockControls.size() << " stock controls in screens:\n"
                                               << found.stockControls.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace halvet::test
