/*
 * Checks where PopoverPlacement::topLeft() puts a popover, given the icon's rectangle, the
 * pointer, the popover's size and the free screen area. It is a pure calculation, so literal
 * rectangles stand for the panels and no window opens.
 */
#include "App/PopoverPlacement.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(PopoverPlacementTest, OpensBesideTheIconAwayFromItsPanelAndInsideTheScreen)
{
    const QSize popover(356, 420);
    struct Case
    {
        const char *what;
        QRect icon;
        QPoint pointer;
        QRect available;
        QPoint expected;
    };
    // The popover is centred along the panel, 6 pixels off the icon, then pushed inside the free
    // area. In the first case 1812 - 178 = 1634 exceeds 1920 - 356 = 1564, so x is 1564. An empty
    // icon rectangle makes the pointer the anchor.
    const Case cases[] = {
        {"top panel, icon at the right", {1800, 0, 24, 24}, {1810, 10}, {0, 24, 1920, 1056}, {1564, 30}},
        {"top panel, icon in the middle", {948, 0, 24, 24}, {950, 10}, {0, 24, 1920, 1056}, {782, 30}},
        {"bottom panel, icon at the right", {1800, 1050, 24, 30}, {1810, 1060}, {0, 0, 1920, 1050}, {1564, 624}},
        {"left side panel", {0, 500, 40, 40}, {20, 520}, {40, 0, 1880, 1080}, {46, 310}},
        {"right side panel", {1880, 500, 40, 40}, {1900, 520}, {0, 0, 1880, 1080}, {1518, 310}},
        {"unknown icon, pointer at the top right", {}, {1900, 12}, {0, 32, 1920, 1048}, {1564, 32}},
        {"unknown icon, pointer at the bottom left", {}, {15, 1070}, {0, 0, 1920, 1048}, {0, 628}},
    };
    for (const auto &[what, icon, pointer, available, expected] : cases) {
        SCOPED_TRACE(what);
        const QPoint point = PopoverPlacement::topLeft(icon, pointer, popover, available);
        EXPECT_EQ(point, expected);
        EXPECT_TRUE(available.contains(QRect(point, popover))) << point.x() << "," << point.y();
    }
}

TEST(PopoverPlacementTest, APopoverLargerThanTheScreenStartsAtItsCorner)
{
    // The highest x that fits, 640 - 800 = -160, is below the area's left edge 0, so the left and
    // top edges must win.
    EXPECT_EQ(PopoverPlacement::topLeft({100, 0, 20, 20}, {}, {800, 900}, {0, 20, 640, 460}), QPoint(0, 20));
}

} // namespace
} // namespace halvet
