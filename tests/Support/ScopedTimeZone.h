#pragma once

#include <QByteArray>

namespace halvet::test {

// Sets the process's time zone (TZ) for the lifetime of the object and restores the previous
// setting afterwards, so that code using the user's local time can be tested in a chosen zone.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const QByteArray &zoneID);
    ~ScopedTimeZone();

    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    bool m_hadValue;
    QByteArray m_previous;
};

} // namespace halvet::test
