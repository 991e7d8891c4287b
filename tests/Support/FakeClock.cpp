/*
 * Keeps one settable time behind a mutex, so that one thread can move it while another reads it;
 * the zone is const after construction and is therefore read without the lock.
 */
#include "FakeClock.h"

#include <utility>

namespace halvet::test {

FakeClock::FakeClock(QDateTime now, QTimeZone zone)
    : m_now(std::move(now))
    , m_zone(std::move(zone))
{
}

QDateTime FakeClock::now() const
{
    std::lock_guard guard(m_lock);
    return m_now;
}

void FakeClock::set(const QDateTime &now)
{
    std::lock_guard guard(m_lock);
    m_now = now;
}

void FakeClock::advance(qint64 seconds)
{
    std::lock_guard guard(m_lock);
    m_now = m_now.addSecs(seconds);
}

QDateTime FakeClock::local(int year, int month, int day, int hour, int minute, int second) const
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), m_zone);
}

} // namespace halvet::test
