#pragma once

#include "UniqueFd.h"

#include <QObject>
#include <chrono>

class QSocketNotifier;

namespace halvet {

// A repeating timer on the boot-time clock, which keeps counting while the machine sleeps: a
// timer started before a suspend that outlasted its interval fires right after the resume, where
// a QTimer (monotonic clock) would wait for the rest of the interval. Expirations missed while
// the event loop was busy or the machine slept fire as one timeout().
class BootTimeTimer : public QObject
{
    Q_OBJECT
public:
    explicit BootTimeTimer(QObject *parent = nullptr);
    ~BootTimeTimer() override;

    // (Re)starts the timer: the first timeout() comes one interval from now, then one every
    // interval. An interval below 1 ms counts as 1 ms.
    void start(std::chrono::milliseconds interval);
    void stop();
    bool isActive() const { return m_active; }

    // Time since boot, suspended time included.
    static std::chrono::nanoseconds bootTimeNow();

signals:
    void timeout();

private:
    void expired();

    UniqueFd m_timer;
    QSocketNotifier *m_notifier = nullptr;
    bool m_active = false;
};

} // namespace halvet
