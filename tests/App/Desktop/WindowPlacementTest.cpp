/*
 * Checks where a window's top left corner goes when it is centred on another window or on the
 * screen and then moved so that its frame stays inside the available area.
 */
#include "App/WindowPlacement.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(WindowPlacementTest, OpensCentredOnItsWindowAndWithItsFrameInsideTheScreen)
{
    const QSize settings(760, 560);
    const QMargins frame(1, 24, 1, 1);
    const QRect screen(0, 30, 1920, 1050);
    struct Case
    {
        const char *what;
        QRect anchor;
        QRect available;
        QPoint expected;
    };
    // Low on the screen, centring gives y = 700 + 350 - 280 = 770, held at 1080 - 1 - 560 = 519.
    // Without an anchor the framed height counts: 30 + (1050 - 585) / 2 + 24 = 286.
    const Case cases[] = {
        {"main window in the middle", {400, 200, 1120, 700}, screen, {580, 270}},
        {"main window low on the screen", {400, 700, 1120, 700}, screen, {580, 519}},
        {"main window off the right edge", {1500, 200, 1120, 700}, screen, {1159, 270}},
        {"main window off the top left", {-600, -300, 1120, 700}, screen, {1, 54}},
        {"no main window: the screen's middle", {}, screen, {580, 286}},
        {"second screen to the right", {2300, 100, 1120, 700}, {1920, 0, 2560, 1440}, {2480, 170}},
    };
    for (const auto &[what, anchor, available, expected] : cases) {
        SCOPED_TRACE(what);
        const QPoint corner = WindowPlacement::centredOn(anchor, settings, frame, available);
        EXPECT_EQ(corner, expected);
        EXPECT_TRUE(available.contains(QRect(corner, settings).marginsAdded(frame))) << corner.x() << "," << corner.y();
    }
}

TEST(WindowPlacementTest, AWindowLargerThanTheScreenStartsAtItsCorner)
{
    // The corner leaves room for the frame: 0 + 2 and 24 + 20.
    EXPECT_EQ(WindowPlacement::centredOn({0, 0, 1120, 700}, {760, 560}, {2, 20, 2, 2}, {0, 24, 640, 456}),
              QPoint(2, 44));
}

} // namespace
} // namespace halvet
