#pragma once

// What the benchmarks of the screens share: how long the GUI thread was kept from its event loop,
// how busy it was, how much processor time the whole process took, and the median and worst of
// a run's figures.

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>
#include <vector>

namespace halvet::bench {

// The longest time between two ticks of a timer that should fire every 2 ms, less those 2 ms:
// how long the GUI thread was kept from its event loop.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestEnd = now;
            }
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        return std::max(0.0, double(m_longest) / 1e6 - 2.0);
    }
    // When the longest stall ended, in milliseconds from the start.
    double longestEnd() const { return double(m_longestEnd) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
};

// The GUI thread's time outside its event loop's waits.
class BusyClock
{
public:
    BusyClock()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { m_blockedAt = m_clock.nsecsElapsed(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (m_blockedAt >= 0)
                m_blocked += m_clock.nsecsElapsed() - m_blockedAt;
            m_blockedAt = -1;
        });
    }
    void start()
    {
        m_clock.start();
        m_blocked = 0;
        m_blockedAt = -1;
    }
    double busyMilliseconds() const { return double(m_clock.nsecsElapsed() - m_blocked) / 1e6; }

private:
    QElapsedTimer m_clock;
    qint64 m_blocked = 0;
    qint64 m_blockedAt = -1;
};

// The processor time of this process (all its threads, not its children) against the wall time.
class ProcessorShare
{
public:
    void start()
    {
        m_clock.start();
        m_startCpu = cpuNanoseconds();
    }
    // Percent of one core.
    double percent() const
    {
        return 100.0 * double(cpuNanoseconds() - m_startCpu) / double(std::max<qint64>(1, m_clock.nsecsElapsed()));
    }

private:
    static qint64 cpuNanoseconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto nanoseconds = [](const timeval &time) { return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_usec) * 1000; };
        return nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime);
    }

    QElapsedTimer m_clock;
    qint64 m_startCpu = 0;
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double worst(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

} // namespace halvet::bench
