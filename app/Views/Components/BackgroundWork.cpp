#include "BackgroundWork.h"

#include <QMetaObject>

namespace halvet {

BackgroundWork::~BackgroundWork()
{
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_lock);
        workers.swap(m_workers);
    }
    for (Worker &worker : workers)
        worker.thread.request_stop();
    // Each thread is joined as the list goes.
}

std::stop_source BackgroundWork::start(Work work)
{
    std::lock_guard lock(m_lock);
    // Threads whose work has ended are joined here (at once), so the list does not grow.
    std::erase_if(m_workers, [](const Worker &worker) { return worker.finished->load(); });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    Worker &worker = m_workers.emplace_back(Worker{
        finished, std::jthread([receiver = m_receiver, finished, work = std::move(work)](std::stop_token stopToken) {
            Continuation continuation = work(stopToken);
            if (continuation)
                QMetaObject::invokeMethod(receiver, std::move(continuation), Qt::QueuedConnection);
            finished->store(true);
        })});
    return worker.thread.get_stop_source();
}

void BackgroundWork::stopAll()
{
    std::lock_guard lock(m_lock);
    for (Worker &worker : m_workers)
        worker.thread.request_stop();
}

} // namespace halvet
