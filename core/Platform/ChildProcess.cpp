#include "ChildProcess.h"

#include "PosixFile.h"
#include "UniqueFd.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace halvet {

namespace {

// Called through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int openPidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int sendSignal(int pidfd, int signalNumber)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0));
}

[[noreturn]] void throwErrno(int error, const char *what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// In the child between vfork and exec: only async-signal-safe calls, and nothing of the parent's
// memory is changed.

// A copy of `fd` numbered 3 or higher when `fd` is one of 0–2, which placing another descriptor
// there would replace (a parent started with a closed standard descriptor hands out 0–2 to its own
// files and pipes); -1 when no copy can be made.
int aboveStandardDescriptors(int fd)
{
    return fd > STDERR_FILENO ? fd : ::fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
}

// Places the child's standard input, output and error. The copies left above 2 are closed on exec.
bool placeStandardDescriptors(int inputFd, int outputFd, int errorFd)
{
    const int sources[] = {aboveStandardDescriptors(inputFd), aboveStandardDescriptors(outputFd),
                           aboveStandardDescriptors(errorFd)};
    for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
        if (sources[target] < 0 || ::dup2(sources[target], target) != target)
            return false;
    }
    return true;
}

[[noreturn]] void reportAndExit(int errorPipe, int error)
{
    ssize_t ignored = ::write(errorPipe, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

} // namespace

ChildProcess::ChildProcess(const QString &executable,
                           const QStringList &arguments,
                           const QList<QByteArray> &environment,
                           int stdoutFd,
                           int stderrFd)
{
    // Everything the child needs is built before fork.
    const QByteArray path = QFile::encodeName(executable);
    std::vector<QByteArray> argumentBytes;
    argumentBytes.push_back(path);
    for (const QString &argument : arguments)
        argumentBytes.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes(environment.cbegin(), environment.cend());
    std::vector<char *> envp;
    for (QByteArray &entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    UniqueFd devNull(PosixFile::open("/dev/null", O_RDONLY));
    if (devNull.get() < 0)
        throwErrno(errno, "open /dev/null");
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        throwErrno(errno, "pipe");
    UniqueFd errorRead(errorPipe[0]);
    UniqueFd errorWrite(errorPipe[1]);
    const pid_t parent = ::getpid();
    const int errorWriteFd = errorWrite.get();
    const int devNullFd = devNull.get();

    // vfork: the child borrows this process's memory until it execs, so starting a child copies
    // no page tables and the other threads (the GUI thread among them) go on while it starts; a
    // fork of a large process held them up for a tenth of a second and more. Only this thread
    // waits, until the exec. No signal handler of this process may run in the child: every
    // signal stays blocked until the child has set all handlers back to their defaults.
    sigset_t all;
    sigfillset(&all);
    sigset_t previousMask;
    ::pthread_sigmask(SIG_SETMASK, &all, &previousMask);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            reportAndExit(errorWriteFd, errno);
        if (::getppid() != parent) // the starting thread's process is already gone
            ::_exit(127);
        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
            if (signalNumber != SIGKILL && signalNumber != SIGSTOP)
                ::sigaction(signalNumber, &defaultAction, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The error pipe, too, must survive the placing of 0–2.
        const int errorReport = aboveStandardDescriptors(errorWriteFd);
        if (errorReport < 0)
            reportAndExit(errorWriteFd, errno);
        if (!placeStandardDescriptors(devNullFd, stdoutFd, stderrFd))
            reportAndExit(errorReport, errno);
        // Nothing else of the parent's reaches the program.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(argv[0], argv.data(), envp.data());
        reportAndExit(errorReport, errno);
    }
    const int vforkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (pid < 0)
        throwErrno(vforkError, "vfork");

    m_pid = pid;
    ::setpgid(pid, pid); // also in the parent, so the group exists before any signal is sent
    errorWrite.reset();
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(errorRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        throwErrno(childError, "exec");
    }
    m_pidfd = openPidfd(pid);
    if (m_pidfd >= 0)
        ::fcntl(m_pidfd, F_SETFD, FD_CLOEXEC);
}

ChildProcess::~ChildProcess()
{
    if (!m_reaped) {
        killGroup();
        reap();
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool ChildProcess::hasEnded()
{
    if (m_reaped)
        return true;
    siginfo_t info = {};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == m_pid;
}

void ChildProcess::terminate()
{
    if (m_reaped)
        return;
    if (m_pidfd >= 0)
        sendSignal(m_pidfd, SIGTERM);
    else
        ::kill(m_pid, SIGTERM);
}

void ChildProcess::killGroup()
{
    // Until reap() the child exists (as a zombie at least), so its group id is not reused.
    if (!m_reaped)
        ::kill(-m_pid, SIGKILL);
}

int ChildProcess::reap()
{
    if (m_reaped)
        return 0;
    siginfo_t info = {};
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    // Whatever the child left running in its group goes with it.
    ::kill(-m_pid, SIGKILL);
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    m_reaped = true;
    if (done != m_pid) {
        m_endSignal = SIGKILL;
        return 128 + SIGKILL;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        m_endSignal = WTERMSIG(status);
        return 128 + m_endSignal;
    }
    return 128;
}

} // namespace halvet
