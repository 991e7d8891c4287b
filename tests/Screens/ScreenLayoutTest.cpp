// Every picture of the screenshot catalogue, in English and Chinese, light and dark, read as a
// window of items: a text that does not fit where it is drawn, or a stock control in a screen,
// is a fault the pictures show but no state test sees. One case per language and appearance, so
// that the four can run side by side.
#include "Support/Views/ScreenInspector.h"
#include "Support/Views/ScreenshotCatalog.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

struct Findings
{
    QStringList overflowingTexts;
    QStringList offCentreTexts;
    QStringList brokenPaths;
    QStringList strandedWords;
    QStringList splitWholes;
    QStringList emptyButtons;
    QStringList emptyRooms;
    QStringList stockControls; // each control once
    QStringList shortButtons;
    QStringList crampedSegments;
    QStringList unpictured;
};

// Renders the whole catalogue in one language and appearance; each finding names its picture.
Findings findingsOf(const ViewHarness::Variant &variant)
{
    Findings result;
    QString picture;
    ScreenshotCatalog::setWindowInspector([&](QQuickWindow *window) {
        for (const QString &fault : ScreenInspector::overflowingTexts(window))
            result.overflowingTexts.append(picture + QStringLiteral(": ") + fault);
        for (const QString &fault : ScreenInspector::offCentreTexts(window))
            result.offCentreTexts.append(picture + QStringLiteral(": ") + fault);
        for (const QString &fault : ScreenInspector::brokenPaths(window))
            result.brokenPaths.append(picture + QStringLiteral(": ") + fault);
        for (const QString &fault : ScreenInspector::strandedWords(window))
            result.strandedWords.append(picture + QStringLiteral(": ") + fault);
        for (const QString &fault : ScreenInspector::splitWholes(window))
            result.splitWholes.append(picture + QStringLiteral(": ") + fault);
        for (const QString &fault : ScreenInspector::emptyButtons(window))
            result.emptyButtons.append(picture + QStringLiteral(": ") + fault);
        for (const QString &fault : ScreenInspector::emptyRooms(window))
            result.emptyRooms.append(picture + QStringLiteral(": ") + fault);
        for (const QString &fault : ScreenInspector::shortButtons(window))
            result.shortButtons.append(picture + QStringLiteral(": ") + fault);
        for (const QString &fault : ScreenInspector::crampedSegments(window))
            result.crampedSegments.append(picture + QStringLiteral(": ") + fault);
        // A control shows in many pictures; each is named once, with the first picture.
        for (const QString &fault : ScreenInspector::stockControls(window)) {
            if (!result.stockControls.contains(fault))
                result.stockControls.append(fault);
        }
    });
    for (const ScreenshotEntry &entry : ScreenshotCatalog::entries()) {
        picture = entry.name + QLatin1Char('-') + variant.name();
        ViewHarness harness(variant.language, variant.appearance);
        if (entry.capture(harness).isNull())
            result.unpictured.append(picture);
    }
    ScreenshotCatalog::setWindowInspector({});
    return result;
}

class ScreenLayoutTest : public ::testing::TestWithParam<ViewHarness::Variant>
{
};

// Every text fits where it is drawn and centres like its neighbours, a path that fits on a line
// starts one rather than breaking after its first "/", every framed button is as tall as the
// desktop's, every segment's title keeps its room to the segment's edges, and the screens draw
// with the application's own controls (app/Views/Controls), so the look stays one.
TEST_P(ScreenLayoutTest, everyTextFitsAndEveryControlIsOurOwn)
{
    const Findings found = findingsOf(GetParam());
    EXPECT_TRUE(found.unpictured.isEmpty()) << "not pictured:\n" << found.unpictured.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.overflowingTexts.isEmpty()) << found.overflowingTexts.size() << " texts do not fit:\n"
                                                  << found.overflowingTexts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.offCentreTexts.isEmpty()) << found.offCentreTexts.size() << " texts sit off their row's centre:\n"
                                                << found.offCentreTexts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.brokenPaths.isEmpty()) << found.brokenPaths.size() << " paths break where a space was free:\n"
                                             << found.brokenPaths.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.strandedWords.isEmpty()) << found.strandedWords.size() << " texts leave a word alone on their last line:\n"
                                               << found.strandedWords.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.splitWholes.isEmpty()) << found.splitWholes.size() << " texts break inside what reads as one:\n"
                                             << found.splitWholes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.emptyButtons.isEmpty()) << found.emptyButtons.size() << " buttons say nothing:\n"
                                              << found.emptyButtons.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.emptyRooms.isEmpty()) << found.emptyRooms.size() << " rooms are kept empty at rest:\n"
                                            << found.emptyRooms.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.shortButtons.isEmpty()) << found.shortButtons.size() << " buttons are too short:\n"
                                              << found.shortButtons.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.crampedSegments.isEmpty()) << found.crampedSegments.size() << " segment titles are cramped:\n"
                                                 << found.crampedSegments.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.stockControls.isEmpty()) << found.stockControls.size() << " stock controls in screens:\n"
                                               << found.stockControls.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryLanguageAndAppearance, ScreenLayoutTest, ::testing::ValuesIn(ViewHarness::allVariants()),
                         [](const ::testing::TestParamInfo<ViewHarness::Variant> &info) {
                             return info.param.name().replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

} // namespace
} // namespace halvet::test
