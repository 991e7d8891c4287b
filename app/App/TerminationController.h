#pragma once

#include "QuitGuard.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace halvet {

// The one way the application quits. The "Quit Halvet" command, the tray popover's "Quit", a
// termination signal and the end of the desktop session all ask here. While work runs, a request
// of the user brings the main window forward and asks (QuitGuard); a request that nobody can
// answer (a signal, a session ending) stops the work without asking, and one that arrives while
// the alert is open closes the alert and quits whatever the user would have answered. On the way
// out the work is cancelled, and the controller waits, a bounded time and with the event loop
// running (the windows show that Halvet is stopping), for the work and its restic processes to
// end, so that no repository lock is left behind; then the shutdown's last steps run once and
// the application quits.
class TerminationController : public QObject
{
    Q_OBJECT

public:
    enum class Origin {
        user,   // a quit command: may be asked
        system, // a termination signal or a session end: cannot be asked
    };

    struct Collaborators
    {
        std::function<bool()> operationInFlight;       // a backup, check, prune or restore runs
        std::function<void()> beginTermination;        // cancels all work; returns at once
        std::function<bool()> unfinishedWork;          // some work (or its restic) still runs
        std::function<void()> finishTermination;       // the shutdown's last steps (run once)
        std::function<void()> showMainWindow;          // brings the main window to the front
        std::function<QuitGuard::Answer(const QuitGuard::Alert &)> askUser; // modal alert
        std::function<void()> dismissAlert;            // closes the alert askUser shows
        std::function<AppLanguage()> language;
        std::function<void()> quit;                    // ends the event loop
    };

    // How long the work may take to end after its cancellation.
    static constexpr int defaultShutdownTimeoutMs = 15000;
    static constexpr int pollIntervalMs = 50;

    explicit TerminationController(Collaborators collaborators, QObject *parent = nullptr);

    // Asks to quit. True when the application is on its way out (now or once the work ended),
    // false when the user chose to keep it running.
    bool requestQuit(Origin origin);

    bool isTerminating() const { return m_terminating; }
    // The work has ended (or the time ran out) and the application's event loop is told to end.
    bool hasQuit() const { return m_quit; }
    void setShutdownTimeoutMs(int milliseconds) { m_shutdownTimeoutMs = milliseconds; }

signals:
    // The work ended (or the time ran out) and the application quits now.
    void quitting(bool workEnded);

private:
    void terminate();
    void checkWorkEnded();

    Collaborators m_collaborators;
    QuitGuard m_guard;
    bool m_terminating = false;
    bool m_asking = false;
    bool m_systemRequestWhileAsking = false;
    bool m_quit = false;
    int m_shutdownTimeoutMs = defaultShutdownTimeoutMs;
    QTimer m_poll;
    QElapsedTimer m_waited;
};

} // namespace halvet
