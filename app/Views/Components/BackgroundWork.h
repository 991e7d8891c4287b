#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace halvet {

// The blocking work of a screen's state (a host-key scan, reading a PDF, a keyring lookup) on
// threads of its own, so the GUI thread never waits for it. Each piece of work returns what is
// to happen with its outcome; that runs later on the receiver's thread. The receiver owns the
// BackgroundWork: destroying it stops all work and waits for it (the work ends at its stop
// token) before the receiver is gone, and what was queued for the receiver is dropped with it.
class BackgroundWork
{
public:
    using Continuation = std::function<void()>;
    using Work = std::function<Continuation(std::stop_token)>;

    explicit BackgroundWork(QObject *receiver)
        : m_receiver(receiver)
    {
    }
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    // Starts `work` on a new thread; the returned source stops this piece of work.
    std::stop_source start(Work work);
    void stopAll();

private:
    struct Worker
    {
        std::shared_ptr<std::atomic<bool>> finished;
        std::jthread thread;
    };

    QObject *m_receiver;
    std::mutex m_lock;
    std::list<Worker> m_workers;
};

} // namespace halvet
