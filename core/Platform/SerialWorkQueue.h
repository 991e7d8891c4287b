#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace halvet {

// A serial queue on a thread of its own: jobs run one at a time in the order they were queued.
// Destroying the queue lets the running job finish and drops the jobs that have not started.
class SerialWorkQueue
{
public:
    explicit SerialWorkQueue(QString label);
    ~SerialWorkQueue();

    SerialWorkQueue(const SerialWorkQueue &) = delete;
    SerialWorkQueue &operator=(const SerialWorkQueue &) = delete;

    const QString &label() const { return m_label; }

    void async(std::function<void()> job);
    // Runs the job on the queue after everything queued before it, and waits for it. Must not be
    // called from a job of this queue.
    void sync(const std::function<void()> &job);

private:
    void run();

    const QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace halvet
