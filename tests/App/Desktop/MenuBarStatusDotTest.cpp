/*
 * Checks the status dot on the tray icon at two levels: the arithmetic and state changes of
 * MenuBarStatusDot, then the pixels that StatusItemIconPainter paints with it. Geometry, colour
 * and pulse opacity are static functions compared with fixed numbers, while showing, hiding and
 * pulsing go through apply() on one instance whose elapsed time keeps running between calls. The
 * painter tests look for the dot where geometry() puts it, or count pixels of the colour
 * dotColor() returns, so a change in those functions reaches them too.
 */
#include "App/MenuBarStatusDot.h"
#include "App/StatusItemIconPainter.h"
#include "Views/Style/ThemePalette.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(MenuBarStatusDotTest, SitsAtTheLowerRightOfTheIconCentredInItsButton)
{
    struct Case
    {
        QSizeF button;
        QPointF centre;
    };
    // Whatever the button's size, the centre lies 6.4 right of and 6.2 below its middle: 24 by 22
    // gives 12 + 6.4 = 18.4 and 11 + 6.2 = 17.2.
    const Case cases[] = {
        {{24, 22}, {18.4, 17.2}},
        {{20, 20}, {16.4, 16.2}},
        {{22, 22}, {17.4, 17.2}},
        {{30, 24}, {21.4, 18.2}},
    };
    for (const auto &[button, centre] : cases) {
        const auto geometry = MenuBarStatusDot::geometry(button);
        EXPECT_NEAR(geometry.centre.x(), centre.x(), 1e-9);
        EXPECT_NEAR(geometry.centre.y(), centre.y(), 1e-9);
        EXPECT_EQ(geometry.halo.size(), QSizeF(7, 7));
        EXPECT_EQ(geometry.dot.size(), QSizeF(5, 5));
        EXPECT_NEAR(geometry.halo.center().x(), centre.x(), 1e-9);
        EXPECT_NEAR(geometry.dot.center().y(), centre.y(), 1e-9);
    }
    // Halo and dot share one centre, so a corner is that centre less half the side: 18.4 - 3.5 =
    // 14.9 for the halo, 17.2 - 2.5 = 14.7 for the dot.
    const auto geometry = MenuBarStatusDot::geometry({24, 22});
    EXPECT_NEAR(geometry.halo.x(), 14.9, 1e-9);
    EXPECT_NEAR(geometry.dot.y(), 14.7, 1e-9);
}

TEST(MenuBarStatusDotTest, ColoursFollowStateAndAppearance)
{
    EXPECT_EQ(MenuBarStatusDot::haloColor(false), QColor::fromRgbF(1, 1, 1, 0.92f));
    EXPECT_EQ(MenuBarStatusDot::haloColor(true), QColor::fromRgbF(0, 0, 0, 0.72f));
    for (bool dark : {false, true}) {
        const ThemePalette palette = ThemePalette::forDarkness(dark);
        // Idle is told by zero alpha alone; its red, green and blue parts are left open.
        EXPECT_EQ(MenuBarStatusDot::dotColor(MenuBarIndicatorState::idle, palette).alpha(), 0);
        EXPECT_EQ(MenuBarStatusDot::dotColor(MenuBarIndicatorState::running, palette), palette.blue);
        EXPECT_EQ(MenuBarStatusDot::dotColor(MenuBarIndicatorState::failed, palette), palette.red);
    }
}

TEST(MenuBarStatusDotTest, ThePulseFadesToAThirdAndBackInNearlyTwoSeconds)
{
    // One cycle lasts 1900 ms and is lowest halfway, at 950 ms. 475 ms lies midway between 1.0 and
    // 0.38, which is 0.69. 2850 ms is 1900 + 950 and so the low point of the second cycle, and a
    // negative time counts as the start.
    const std::pair<qint64, qreal> samples[] = {
        {0, 1.0}, {475, 0.69}, {950, 0.38}, {1425, 0.69}, {1900, 1.0}, {2850, 0.38}, {-5, 1.0},
    };
    for (const auto &[elapsed, opacity] : samples)
        EXPECT_NEAR(MenuBarStatusDot::pulseOpacity(elapsed), opacity, 1e-9) << elapsed;
    // Ease in and out: slow at both ends.
    EXPECT_GT(MenuBarStatusDot::pulseOpacity(95), 0.98);
    // The samples above would also fit straight lines, which these two bounds rule out: a linear
    // fade gives 1 - 0.62 * 0.1 = 0.938 at 95 ms and 0.442 at 855 ms.
    EXPECT_LT(MenuBarStatusDot::pulseOpacity(855), 0.40);
}

TEST(MenuBarStatusDotTest, TransitionsShowHideAndPulse)
{
    MenuBarStatusDot dot;
    EXPECT_EQ(dot.state(), MenuBarIndicatorState::idle);
    EXPECT_FALSE(dot.isShown());
    // apply() returns whether the state changed, so idle on a new dot gives false.
    EXPECT_FALSE(dot.apply(MenuBarIndicatorState::idle));

    EXPECT_TRUE(dot.apply(MenuBarIndicatorState::running));
    EXPECT_TRUE(dot.isShown());
    EXPECT_TRUE(dot.isPulsing());
    // Applying running again does not restart the pulse.
    while (dot.pulseElapsedMs() < 5) {
    }
    // The loop has let at least 5 ms pass, so a restarted clock would read close to 0, below this
    // value.
    const qint64 before = dot.pulseElapsedMs();
    EXPECT_FALSE(dot.apply(MenuBarIndicatorState::running));
    EXPECT_GE(dot.pulseElapsedMs(), before);

    // Running to failed stops the pulse and leaves a fully opaque dot.
    EXPECT_TRUE(dot.apply(MenuBarIndicatorState::failed));
    EXPECT_TRUE(dot.isShown());
    EXPECT_FALSE(dot.isPulsing());
    EXPECT_EQ(dot.dotOpacity(), 1.0);
    // Without a pulse the elapsed time reads 0, not the time at which the pulse stopped.
    EXPECT_EQ(dot.pulseElapsedMs(), 0);

    // Failed to running starts it again from full opacity.
    EXPECT_TRUE(dot.apply(MenuBarIndicatorState::running));
    EXPECT_TRUE(dot.isPulsing());
    EXPECT_LT(dot.pulseElapsedMs(), 500);

    EXPECT_TRUE(dot.apply(MenuBarIndicatorState::idle));
    EXPECT_FALSE(dot.isShown());
    EXPECT_FALSE(dot.isPulsing());
}

TEST(StatusItemIconPainterTest, PaintsTheDotOverTheIconOnlyWhenThereIsSomethingToTell)
{
    constexpr int pixels = 44; // two pixels a point
    // Geometry is in points of a 22 by 22 button and the image has 44 pixels a side, hence the
    // factor 2: (17.4, 17.2) becomes (34.8, 34.4), rounded to pixel (35, 34).
    const auto dotCentre = MenuBarStatusDot::geometry({22, 22}).centre * 2;
    const QPoint centre = dotCentre.toPoint();
    const QPoint haloEdge = (dotCentre + QPointF(2.9, 0) * 2).toPoint(); // between dot and halo edge

    const QImage idle = StatusItemIconPainter::paint(pixels, MenuBarIndicatorState::idle, 1.0, false);
    const QImage failed = StatusItemIconPainter::paint(pixels, MenuBarIndicatorState::failed, 1.0, false);
    const QImage running = StatusItemIconPainter::paint(pixels, MenuBarIndicatorState::running, 1.0, true);
    const QImage fading = StatusItemIconPainter::paint(pixels, MenuBarIndicatorState::running, 0.38, true);
    // The pixel reads below assume this size; a smaller image would put them out of range.
    ASSERT_EQ(idle.size(), QSize(pixels, pixels));

    EXPECT_NE(idle.pixelColor(centre).rgb(), ThemePalette::light().red.rgb());
    EXPECT_EQ(failed.pixelColor(centre).rgb(), ThemePalette::light().red.rgb());
    EXPECT_EQ(running.pixelColor(centre).rgb(), ThemePalette::dark().blue.rgb());
    // The halo ring is white on a light appearance and dark on a dark one.
    EXPECT_GT(failed.pixelColor(haloEdge).lightness(), 200);
    EXPECT_LT(running.pixelColor(haloEdge).lightness(), 80);
    // A fading dot lets the halo through.
    EXPECT_NE(fading.pixelColor(centre).rgb(), ThemePalette::dark().blue.rgb());
    // The icon itself is drawn: its middle is not empty.
    EXPECT_GT(idle.pixelColor(pixels / 2, pixels / 2).alpha(), 0);

    const QIcon icon = StatusItemIconPainter::icon(MenuBarIndicatorState::failed, 1.0, false);
    EXPECT_EQ(icon.availableSizes().size(), 6);
}

// The tray icon is one grey glyph that a panel of the appearance shows well, and at the sizes
// of a panel (16 to 22 pixels) the status dot still covers a patch of its own colour.
TEST(StatusItemIconPainterTest, AMonochromeGlyphWithADotThatReadsAtPanelSizes)
{
    // A difference of 2 between channels still counts as grey, which leaves room for rounding at
    // half-transparent edges.
    const auto isGrey = [](const QColor &color) {
        return std::abs(color.red() - color.green()) <= 2 && std::abs(color.green() - color.blue()) <= 2;
    };
    for (bool dark : {false, true}) {
        for (int pixels : {16, 22, 24, 32, 48, 64}) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark " : "light ") << pixels << " px");
            const QImage idle = StatusItemIconPainter::paint(pixels, MenuBarIndicatorState::idle, 1.0, dark)
                                    .convertToFormat(QImage::Format_ARGB32);
            int drawn = 0;
            for (int y = 0; y < pixels; ++y) {
                for (int x = 0; x < pixels; ++x) {
                    const QColor color = idle.pixelColor(x, y);
                    // A fully transparent pixel has no visible colour, so it is left out of both
                    // the grey and the lightness checks.
                    if (color.alpha() == 0)
                        continue;
                    ++drawn;
                    EXPECT_TRUE(isGrey(color)) << x << "," << y;
                    // Dark on a light panel, light on a dark one.
                    EXPECT_EQ(color.lightness() > 128, dark) << x << "," << y;
                }
            }
            // More than a fifth of the square must be drawn, so an empty or nearly empty image
            // cannot pass the loop above unnoticed: at 16 pixels that means at least 52 of 256.
            EXPECT_GT(drawn, pixels * pixels / 5);
        }
    }
    for (int pixels : {16, 22}) {
        for (auto state : {MenuBarIndicatorState::running, MenuBarIndicatorState::failed}) {
            SCOPED_TRACE(testing::Message() << pixels << " px");
            const QImage image = StatusItemIconPainter::paint(pixels, state, 1.0, false).convertToFormat(QImage::Format_ARGB32);
            const QColor dot = MenuBarStatusDot::dotColor(state, ThemePalette::light());
            // Counts opaque pixels within 8 of the dot's colour in each channel, which leaves out
            // edge pixels blended with the halo.
            int dotPixels = 0;
            for (int y = 0; y < pixels; ++y) {
                for (int x = 0; x < pixels; ++x) {
                    const QColor color = image.pixelColor(x, y);
                    if (std::abs(color.red() - dot.red()) <= 8 && std::abs(color.green() - dot.green()) <= 8
                        && std::abs(color.blue() - dot.blue()) <= 8 && color.alpha() == 255)
                        ++dotPixels;
                }
            }
            // A dot 5 points wide scaled along with a 22 point icon would cover about 20 pixels at
            // size 22 and about 10 at size 16, so reaching 21 takes a dot drawn larger than that
            // at these sizes.
            EXPECT_GE(dotPixels, 21);
        }
    }
}

} // namespace
} // namespace halvet
