#pragma once

#include "Platform/UniqueFd.h"

#include <QObject>

class QSocketNotifier;

namespace halvet {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the GUI thread, so that a termination asked
// for by the system or a terminal runs the application's own quit path. The handler only writes
// one byte into a pipe; everything else happens in the event loop. One watcher per process.
class TerminationSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignalWatcher(QObject *parent = nullptr);
    ~TerminationSignalWatcher() override;

    bool isWatching() const { return m_notifier != nullptr; }

signals:
    // `signalNumber` arrived (SIGTERM, SIGINT or SIGHUP).
    void terminationRequested(int signalNumber);

private:
    static void handleSignal(int signalNumber);
    void readSignals();

    UniqueFd m_readEnd;
    UniqueFd m_writeEnd;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace halvet
