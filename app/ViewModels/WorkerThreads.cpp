/*
 * Runs each piece of work on a thread of its own and keeps the threads in one list guarded by
 * m_lock. Finished workers are joined by a later start(), a completed waitForAll() or
 * stopAndJoinAll(). Joins happen with the lock released, because a worker needs it to begin and to
 * mark its end. Once stopAll() has run, later work starts with its stop already requested.
 */
#include "WorkerThreads.h"

namespace halvet {

WorkerThreads::~WorkerThreads()
{
    stopAndJoinAll();
}

void WorkerThreads::stopAndJoinAll()
{
    stopAll();
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_lock);
        workers.swap(m_workers);
    }
    workers.clear(); // joins every thread
}

void WorkerThreads::start(std::function<void(std::stop_token)> work, std::stop_token cancel)
{
    std::unique_lock lock(m_lock);
    reapFinished(lock);
    // A std::list keeps this reference valid while other entries come and go, and when swap or
    // splice moves the entry to another list.
    Worker &worker = m_workers.emplace_back();
    const bool stopped = m_stopped;
    worker.thread = std::jthread([this, &worker, work = std::move(work), cancel](std::stop_token stopToken) {
        {
            // Starting with the list locked makes `worker` valid and the thread stored in it.
            std::lock_guard started(m_lock);
        }
        std::stop_source own = worker.thread.get_stop_source();
        // Ties the caller's cancel to the thread's own stop, so the work watches a single token; a
        // cancel already requested takes effect here, before the work begins.
        std::stop_callback onCancel(cancel, [own]() mutable { own.request_stop(); });
        work(stopToken);
        {
            std::lock_guard done(m_lock);
            worker.finished = true;
        }
        m_changed.notify_all();
    });
    if (stopped)
        worker.thread.request_stop();
}

void WorkerThreads::stopAll()
{
    std::lock_guard lock(m_lock);
    m_stopped = true;
    for (Worker &worker : m_workers)
        worker.thread.request_stop();
}

bool WorkerThreads::waitForAll(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_lock);
    const bool allDone = m_changed.wait_for(lock, limit, [this] {
        for (const Worker &worker : m_workers) {
            if (!worker.finished)
                return false;
        }
        return true;
    });
    if (allDone)
        reapFinished(lock);
    return allDone;
}

int WorkerThreads::runningCount() const
{
    std::lock_guard lock(m_lock);
    int running = 0;
    for (const Worker &worker : m_workers)
        running += worker.finished ? 0 : 1;
    return running;
}

void WorkerThreads::reapFinished(std::unique_lock<std::mutex> &lock)
{
    std::list<Worker> finished;
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        // Taken before the splice, after which `it` belongs to the other list and would walk that
        // one.
        auto next = std::next(it);
        if (it->finished)
            finished.splice(finished.end(), m_workers, it);
        it = next;
    }
    lock.unlock();
    finished.clear(); // joins threads that have returned or are about to
    lock.lock();
}

} // namespace halvet
