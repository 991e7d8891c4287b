/*
 * Answers from the running system at each call; the time is given in UTC.
 */
#include "SystemClock.h"

namespace halvet {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

QTimeZone SystemClock::timeZone() const
{
    return QTimeZone::systemTimeZone();
}

} // namespace halvet
