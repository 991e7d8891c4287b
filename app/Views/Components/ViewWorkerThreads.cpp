#include "ViewWorkerThreads.h"

#include <thread>

namespace halvet {

ViewWorkerThreads::ViewWorkerThreads()
    : m_threads(std::make_unique<WorkerThreads>())
{
}

ViewWorkerThreads::~ViewWorkerThreads()
{
    m_threads->stopAll();
    if (m_threads->runningCount() == 0)
        return;
    // The threads still hold work: they are joined (and the WorkerThreads they belong to goes)
    // once that work has returned.
    std::thread([threads = std::move(m_threads)]() mutable { threads.reset(); }).detach();
}

} // namespace halvet
