#include "Services/WholePercent.h"

#include <limits>

#include <gtest/gtest.h>

using namespace halvet;

// Cut toward zero, within 0 to 100, and exact where binary floating point is not: 0.29 × 100 is
// 28.999999999999996, which a plain cut shows as 28 %.
TEST(WholePercentTest, PercentagesAreCutTowardZeroAndNeverLeaveTheRange)
{
    struct Case
    {
        double fraction;
        int percent;
    };
    const Case cases[] = {
        {0.0, 0},     {0.004, 0},   {0.125, 12},  {0.29, 29},   {0.379, 37},  {0.57, 57},  {0.999, 99},
        {0.99999, 99}, {1.0, 100},  {1.7, 100},   {-0.2, 0},    {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 100}, {1e300, 100}, {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(WholePercent::of(c.fraction), c.percent);
        EXPECT_EQ(WholePercent::text(c.fraction), QString::number(c.percent) + QLatin1Char('%'));
    }
}
