/*
 * Wraps a Linux timerfd in Qt signals: the kernel counts the interval, a socket notifier watches
 * the descriptor in the event loop, and expired() turns a readable descriptor into timeout(). When
 * no descriptor could be created, start() and stop() arm nothing and isActive() stays false.
 */
#include "BootTimeTimer.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace halvet {
namespace {

// Splits a duration into whole seconds and the remaining nanoseconds: 1500 ms becomes tv_sec 1 and
// tv_nsec 500000000.
timespec toTimespec(std::chrono::nanoseconds duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec result{};
    result.tv_sec = static_cast<time_t>(seconds.count());
    result.tv_nsec = static_cast<long>((duration - seconds).count());
    return result;
}

} // namespace

BootTimeTimer::BootTimeTimer(QObject *parent)
    : QObject(parent)
    , m_timer(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (!m_timer.isOpen()) {
        qWarning("BootTimeTimer: no boot-time timer (%s); using the monotonic clock", std::strerror(errno));
        m_timer.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    }
    if (!m_timer.isOpen()) {
        qWarning("BootTimeTimer: cannot create a timer: %s", std::strerror(errno));
        return;
    }
    m_notifier = new QSocketNotifier(m_timer.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &BootTimeTimer::expired);
}

BootTimeTimer::~BootTimeTimer()
{
    // The notifier must let go of the descriptor before it is closed.
    delete m_notifier;
}

void BootTimeTimer::start(std::chrono::milliseconds interval)
{
    if (!m_timer.isOpen())
        return;
    // The lower bound matters: an all-zero first expiry would disarm the timer instead of starting
    // it.
    const auto period = toTimespec(std::max(interval, std::chrono::milliseconds(1)));
    const itimerspec setting{period, period};
    if (::timerfd_settime(m_timer.get(), 0, &setting, nullptr) != 0) {
        qWarning("BootTimeTimer: cannot arm the timer: %s", std::strerror(errno));
        // If an earlier setting is still running, expired() drops its expirations from here on.
        m_active = false;
        return;
    }
    m_active = true;
}

void BootTimeTimer::stop()
{
    m_active = false;
    if (!m_timer.isOpen())
        return;
    // Disarming also drops expirations that have not been read yet.
    const itimerspec disarmed{};
    ::timerfd_settime(m_timer.get(), 0, &disarmed, nullptr);
}

std::chrono::nanoseconds BootTimeTimer::bootTimeNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void BootTimeTimer::expired()
{
    std::uint64_t expirations = 0;
    // The read resets the descriptor; left unread it would stay readable and the notifier would
    // keep firing. The number of expirations is discarded, so several missed ones give one signal.
    const ssize_t count = ::read(m_timer.get(), &expirations, sizeof expirations);
    // Nothing to read: the timer was stopped or restarted after the notifier fired.
    if (count != static_cast<ssize_t>(sizeof expirations) || !m_active)
        return;
    emit timeout();
}

} // namespace halvet
