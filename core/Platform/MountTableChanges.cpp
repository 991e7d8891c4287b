#include "MountTableChanges.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>

namespace halvet {

MountTableChanges::MountTableChanges(const QString &mountInfoPath)
    : m_table(::open(QFile::encodeName(mountInfoPath).constData(), O_RDONLY | O_CLOEXEC))
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

bool MountTableChanges::waitForChange(std::stop_token stopToken)
{
    const int wake = m_wake.get();
    std::stop_callback onStop(stopToken, [wake] {
        const quint64 one = 1;
        if (wake >= 0) {
            ssize_t ignored = ::write(wake, &one, sizeof one);
            (void)ignored;
        }
    });
    while (!stopToken.stop_requested()) {
        pollfd fds[2] = {{m_table.get(), POLLPRI, 0}, {wake, POLLIN, 0}};
        // Without the table only a stop ends the wait.
        const int ready = ::poll(m_table.isOpen() ? fds : fds + 1, m_table.isOpen() ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR)
            return false;
        // The kernel reports each change once per descriptor, as POLLPRI with POLLERR.
        if (ready > 0 && m_table.isOpen() && (fds[0].revents & (POLLPRI | POLLERR)))
            return true;
    }
    return false;
}

} // namespace halvet
