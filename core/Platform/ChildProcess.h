#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <sys/types.h>

namespace halvet {

// One child process started with vfork/exec, owned by the thread that started it.
//
// The child gets standard input from /dev/null and the given descriptors as standard output and
// error, whatever their numbers (also 0–2, while the program runs with a standard descriptor
// closed); every other descriptor is closed on exec. It leads its own process group, its signal
// mask and dispositions are reset, and it receives SIGKILL when the starting thread ends
// (PR_SET_PDEATHSIG), so no child outlives the program.
//
// The child is observed without being reaped (a pidfd, or waitid with WNOWAIT) and reaped only
// by reap(), so every signal sent before reap() reaches the right process and its group. Not
// thread-safe: the owning thread does everything.
class ChildProcess
{
public:
    // Starts the child. `environment` is the complete list of "NAME=value" entries. Throws
    // std::system_error with the errno of vfork or exec (exec failures are reported by the child).
    ChildProcess(const QString &executable,
                 const QStringList &arguments,
                 const QList<QByteArray> &environment,
                 int stdoutFd,
                 int stderrFd);
    // Kills and reaps the child's process group if reap() never ran.
    ~ChildProcess();

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }
    // Readable (POLLIN) once the child has ended; -1 when the system has no pidfd, then poll
    // hasEnded() instead.
    int endFd() const { return m_pidfd; }
    // Whether the child has ended (without reaping it).
    bool hasEnded();

    // SIGTERM to the child alone (it may clean up and stop its own children).
    void terminate();
    // SIGKILL to the child's whole process group.
    void killGroup();
    // Waits for the child, kills what is left of its process group, and reaps it. Returns the
    // exit code, or 128 + the signal number for a child ended by a signal.
    int reap();
    // After reap(): the signal that ended the child, 0 when it exited by itself.
    int endSignal() const { return m_endSignal; }

private:
    pid_t m_pid = -1;
    int m_pidfd = -1;
    bool m_reaped = false;
    int m_endSignal = 0;
};

} // namespace halvet
