#pragma once

#include "Clock.h"

namespace halvet {

// The machine's clock and the user's time zone.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    QTimeZone timeZone() const override;
};

} // namespace halvet
