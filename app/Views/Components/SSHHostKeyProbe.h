#pragma once

#include "ViewModels/WorkerThreads.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

namespace halvet {

// Asks one SSH server for its host keys on a worker thread: the system's ssh-keyscan
// (SSHHostKeyScanner) unless a test gives another scanner. One probe counts at a time: starting
// another or stopping drops the answer of the one before, whose thread is asked to stop. The
// answer of the probe that counts comes on the GUI thread, to the function given at
// construction, and only while this object exists. It says nothing in a language: the form that
// shows the answer words it.
class SSHHostKeyProbe : public QObject
{
    Q_OBJECT

public:
    using Scanner = std::function<QString(const QString &host, int port, std::stop_token stopToken)>;

    struct Answer
    {
        // ssh-keyscan's text, one key a line; empty when the scan found none or failed.
        QString scan;
        // Why the scan failed, naming the program that ran (not restic); absent when it ran.
        std::optional<QString> failure;
        // The keys of `scan` (SSHKnownHostsFile::hostKeysFromScan): exactly those of the text;
        // empty on a failure.
        QStringList hostKeys;
        // The server asked, as SSHKnownHostsFile::hostPattern names it.
        QString hostPattern;
    };
    using AnswerHandler = std::function<void(const Answer &answer)>;

    // The system's ssh-keyscan.
    static Scanner systemScanner();

    explicit SSHHostKeyProbe(AnswerHandler onAnswer, Scanner scanner = systemScanner(), QObject *parent = nullptr);
    // Stops a running probe and waits for its thread.
    ~SSHHostKeyProbe() override;

    // Whether a probe runs whose answer counts.
    bool isRunning() const { return m_running; }
    // Probes `host` (trimmed by the caller) at `port`, with the scanner set now.
    void start(const QString &host, int port);
    // Stops the running probe and drops its answer; whether one was running.
    bool stop();
    // Probes whose threads have not returned yet, stopped ones included.
    int runningWorkCount() const { return m_workers.runningCount(); }
    // Replaces the scanner for the probes started from now on.
    void setScanner(Scanner scanner) { m_scanner = std::move(scanner); }

private:
    void finish(quint64 generation, const Answer &answer);

    AnswerHandler m_onAnswer;
    Scanner m_scanner;
    bool m_running = false;
    quint64 m_generation = 0;
    std::stop_source m_stop;
    WorkerThreads m_workers;
};

} // namespace halvet
