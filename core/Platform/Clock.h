#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace halvet {

// The time and the calendar's time zone, injectable so that time-dependent logic is tested
// without waiting.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The zone wall-clock times (daily slots, "08:00 tomorrow") are reckoned in.
    virtual QTimeZone timeZone() const = 0;
};

} // namespace halvet
