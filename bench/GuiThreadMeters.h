#pragma once

// What the benchmarks of the screens share: how long the GUI thread was kept from its event loop,
// how busy it was, how much processor time the whole process took, and the median and worst of
// a run's figures.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMetaEnum>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <functional>
#include <map>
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
            const ThreadUsage usage = ThreadUsage::now();
            const ThreadUsage during = usage - m_lastUsage;
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestEnd = now;
                m_longestUsage = during;
            }
            m_longestOnProcessor = std::max(m_longestOnProcessor, during.processorNs);
            m_last = now;
            m_lastUsage = usage;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_longestOnProcessor = 0;
        m_longestUsage = {};
        m_lastUsage = ThreadUsage::now();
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
    // Of the longest stall, the GUI thread's time on the processor, its time ready but waiting for
    // a core, how often it waited (for the next event, a lock, a disk) and was preempted.
    double longestProcessorMs() const { return double(m_longestUsage.processorNs) / 1e6; }
    long longestWaits() const { return m_longestUsage.waits; }
    double longestQueuedMs() const { return double(m_longestUsage.queuedNs) / 1e6; }
    long longestPreemptions() const { return m_longestUsage.preemptions; }
    // The most processor time the GUI thread spent between two ticks: the stall an idle machine
    // would show, whatever the load.
    double longestOnProcessorMs() const { return double(m_longestOnProcessor) / 1e6; }

private:
    struct ThreadUsage
    {
        qint64 processorNs = 0;
        qint64 queuedNs = 0;
        long waits = 0;
        long preemptions = 0;

        static ThreadUsage now()
        {
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            timespec processor{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &processor);
            return {qint64(processor.tv_sec) * 1000000000 + processor.tv_nsec, queuedNanoseconds(), usage.ru_nvcsw,
                    usage.ru_nivcsw};
        }
        ThreadUsage operator-(const ThreadUsage &earlier) const
        {
            return {processorNs - earlier.processorNs, queuedNs - earlier.queuedNs, waits - earlier.waits,
                    preemptions - earlier.preemptions};
        }
        // The thread's time ready to run but waiting for a core (the second field of schedstat).
        static qint64 queuedNanoseconds()
        {
            static const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
            char text[96] = {};
            if (file < 0 || ::pread(file, text, sizeof text - 1, 0) <= 0)
                return 0;
            unsigned long long running = 0, queued = 0;
            return std::sscanf(text, "%llu %llu", &running, &queued) == 2 ? qint64(queued) : 0;
        }
    };

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
    qint64 m_longestOnProcessor = 0;
    ThreadUsage m_lastUsage;
    ThreadUsage m_longestUsage;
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

// An application that times each event the GUI thread's loop hands out (not those sent from
// within one), in the thread's own processor time, which the machine's load hardly changes: the
// longest of them tell what a stall was made of. Each is reported with its receiver, its type,
// its wall time and its start on the monotonic clock (which `perf record -k CLOCK_MONOTONIC`
// stamps its samples with). The five kinds of event (type and receiver's class) that took the most
// time in all tell where a processor share went.
class EventTimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Timed
    {
        double processorMs = 0;
        double wallMs = 0;
        qint64 monotonicStartNs = 0;
        QByteArray receiver;
        QEvent::Type type = QEvent::None;
    };

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !m_recording)
            return nestedNotify(receiver, event);
        // The receiver may be gone once the event is handled (a deferred delete).
        const char *className = receiver ? receiver->metaObject()->className() : "";
        const QString objectName = receiver ? receiver->objectName() : QString();
        const QEvent::Type type = event->type();
        const qint64 wallStart = monotonicNs();
        const qint64 processorStart = threadProcessorNs();
        const bool handled = nestedNotify(receiver, event);
        const double processorMs = double(threadProcessorNs() - processorStart) / 1e6;
        Total &total = m_totals[{type, className}];
        total.processorMs += processorMs;
        ++total.count;
        if (m_longest.size() >= kKept && processorMs <= m_longest.back().processorMs)
            return handled;
        Timed timed{processorMs, double(monotonicNs() - wallStart) / 1e6, wallStart,
                    QByteArray(className) + ' ' + objectName.toUtf8(), type};
        m_longest.push_back(std::move(timed));
        std::sort(m_longest.begin(), m_longest.end(), [](const Timed &a, const Timed &b) { return a.processorMs > b.processorMs; });
        if (m_longest.size() > kKept)
            m_longest.pop_back();
        return handled;
    }

    void startRecording()
    {
        m_longest.clear();
        m_totals.clear();
        m_recording = true;
        m_startNs = monotonicNs();
    }
    // Tells the longest events on the error output.
    void stopRecording(const char *what)
    {
        m_recording = false;
        const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        for (const Timed &timed : m_longest)
            std::fprintf(stderr, "  %s: event of %.1f ms processor, %.1f ms wall, at %.3f s (monotonic %.6f): %s to %s\n", what,
                         timed.processorMs, timed.wallMs, double(timed.monotonicStartNs - m_startNs) / 1e9,
                         double(timed.monotonicStartNs) / 1e9, types.valueToKey(timed.type), timed.receiver.constData());
        std::vector<std::pair<Kind, Total>> totals(m_totals.begin(), m_totals.end());
        std::sort(totals.begin(), totals.end(),
                  [](const auto &a, const auto &b) { return a.second.processorMs > b.second.processorMs; });
        totals.resize(std::min(totals.size(), kKept));
        for (const auto &[kind, total] : totals)
            std::fprintf(stderr, "  %s: in all %.1f ms processor in %d events: %s to %s\n", what, total.processorMs,
                         total.count, types.valueToKey(kind.first), kind.second.constData());
    }

private:
    static constexpr std::size_t kKept = 5;

    bool nestedNotify(QObject *receiver, QEvent *event)
    {
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        return handled;
    }
    static qint64 clockNs(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    static qint64 monotonicNs() { return clockNs(CLOCK_MONOTONIC); }
    static qint64 threadProcessorNs() { return clockNs(CLOCK_THREAD_CPUTIME_ID); }

    int m_depth = 0;
    bool m_recording = false;
    qint64 m_startNs = 0;
    std::vector<Timed> m_longest;
    // The type of an event and the class of its receiver.
    using Kind = std::pair<QEvent::Type, QByteArray>;
    struct Total
    {
        double processorMs = 0;
        int count = 0;
    };
    std::map<Kind, Total> m_totals;
};

// Runs the event loop as the application's own does, waiting in it between events, until the
// condition holds (looked at every `lookMs`) or the limit passes; whether it held. The tests' wait
// sleeps 10 ms at a time outside the event loop: the stall meter would count those sleeps.
inline bool waitInEventLoop(const std::function<bool()> &condition, int milliseconds, int lookMs = 20)
{
    if (condition())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(lookMs);
    bool held = false;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        held = condition();
        if (held || clock.hasExpired(milliseconds))
            loop.quit();
    });
    look.start();
    loop.exec();
    return held;
}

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
