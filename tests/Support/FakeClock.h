#pragma once

#include "Platform/Clock.h"

#include <mutex>

namespace halvet::test {

// A clock that stands still until the test moves it; its calendar zone is fixed at creation.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime now, QTimeZone zone = QTimeZone("Europe/Berlin"));

    QDateTime now() const override;
    QTimeZone timeZone() const override { return m_zone; }

    void set(const QDateTime &now);
    void advance(qint64 seconds);
    // A wall-clock time in the clock's zone.
    QDateTime local(int year, int month, int day, int hour, int minute, int second = 0) const;

private:
    mutable std::mutex m_lock;
    QDateTime m_now;
    const QTimeZone m_zone;
};

} // namespace halvet::test
