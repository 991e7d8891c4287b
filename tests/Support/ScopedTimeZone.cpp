/*
 * Switches TZ and puts it back, calling tzset() after each change so that the C library's local
 * time follows the variable.
 */
#include "ScopedTimeZone.h"

#include <QtGlobal>
#include <time.h>

namespace halvet::test {

ScopedTimeZone::ScopedTimeZone(const QByteArray &zoneID)
    : m_hadValue(qEnvironmentVariableIsSet("TZ"))
    , m_previous(qgetenv("TZ"))
{
    qputenv("TZ", zoneID);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_hadValue)
        qputenv("TZ", m_previous);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace halvet::test
