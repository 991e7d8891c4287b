/*
 * Feeds one worker thread from a deque; the deque and m_stopping are shared and change only under
 * m_mutex. async() adds a job and wakes the worker, and run() takes the front one and calls it
 * with the lock released, so a running job can queue more.
 */
#include "SerialWorkQueue.h"

#include <future>
#include <utility>

namespace halvet {

// The thread is the last member declared, so run() finds the mutex, the condition and the deque
// already built.
SerialWorkQueue::SerialWorkQueue(QString label)
    : m_label(std::move(label))
    , m_thread([this] { run(); })
{
}

SerialWorkQueue::~SerialWorkQueue()
{
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialWorkQueue::async(std::function<void()> job)
{
    {
        std::lock_guard guard(m_mutex);
        if (m_stopping)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialWorkQueue::sync(const std::function<void()> &job)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    async([&] {
        job();
        done.set_value();
    });
    finished.wait();
}

void SerialWorkQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(m_mutex);
            m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace halvet
