/*
 * Carries a signal out of its handler through a pipe: the handler writes the signal's number as
 * one byte, and a notifier on the read end has the event loop emit it. The static handler finds
 * the pipe through a process-wide descriptor, which also marks the owner: a watcher that finds it
 * taken installs nothing.
 */
#include "TerminationSignalWatcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace halvet {

namespace {

constexpr int watchedSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> signalWriteFd{-1};

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(QObject *parent)
    : QObject(parent)
{
    int fds[2];
    // Non-blocking at both ends: a full pipe must not stall the handler, and readSignals relies on
    // an empty pipe ending its loop.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd.reset(fds[0]);
    m_writeEnd.reset(fds[1]);
    int expected = -1;
    if (!signalWriteFd.compare_exchange_strong(expected, m_writeEnd.get()))
        return; // another watcher already owns the signals

    m_notifier = new QSocketNotifier(m_readEnd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalWatcher::readSignals);

    struct sigaction action {};
    action.sa_handler = &TerminationSignalWatcher::handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : watchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    if (!m_notifier)
        return;
    // Default handling returns before the descriptor is withdrawn, and the pipe's ends close only
    // after this body.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : watchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
    signalWriteFd.store(-1);
}

void TerminationSignalWatcher::handleSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const int fd = signalWriteFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void TerminationSignalWatcher::readSignals()
{
    unsigned char bytes[16];
    ssize_t count;
    while ((count = ::read(m_readEnd.get(), bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit terminationRequested(bytes[i]);
    }
}

} // namespace halvet
