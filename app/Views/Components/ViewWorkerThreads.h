#pragma once

#include "ViewModels/WorkerThreads.h"

#include <memory>

namespace halvet {

// The worker threads of a view whose work may block: a keyring read waiting for its unlock
// prompt, a file on a drive that does not answer. When the view closes, its work is asked to
// stop and its threads are joined on a thread of their own, so that the close never waits; what
// the work then hands back is dropped, since its guard is gone.
class ViewWorkerThreads
{
public:
    ViewWorkerThreads();
    ~ViewWorkerThreads();

    ViewWorkerThreads(const ViewWorkerThreads &) = delete;
    ViewWorkerThreads &operator=(const ViewWorkerThreads &) = delete;

    WorkerThreads &threads() { return *m_threads; }
    WorkerThreads *operator->() { return m_threads.get(); }

private:
    std::unique_ptr<WorkerThreads> m_threads;
};

} // namespace halvet
