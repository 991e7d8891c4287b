#include "WholePercent.h"

#include <algorithm>
#include <cmath>

namespace halvet {

int WholePercent::of(double fraction)
{
    if (std::isnan(fraction))
        return 0;
    // A fraction such as 0.29 times 100 is 28.999999999999996 in binary floating point: the
    // product is cut after a nudge far below a hundredth of a percent, so that it reads 29.
    return int(std::min(std::floor(std::clamp(fraction, 0.0, 1.0) * 100 + 1e-9), 100.0));
}

QString WholePercent::text(double fraction)
{
    return QString::number(of(fraction)) + QLatin1Char('%');
}

} // namespace halvet
