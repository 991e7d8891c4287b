#pragma once

#include "AsyncTask.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace halvet {

// The threads a GUI object runs its blocking work on: one new thread per piece of work, never a
// small shared pool, because such work may wait a long time (for its repository's turn, for
// restic). Each piece of work gets a stop token that fires when its task is cancelled or when
// all work is stopped.
//
// run() is awaited from an AsyncTask on the GUI thread: the work runs on its own thread, and
// the task is resumed on the GUI thread (through the application's event queue) once the work
// has returned, with its result or its exception. When the guarding object is gone by then, the
// task is not resumed but abandoned.
class WorkerThreads
{
public:
    WorkerThreads() = default;
    // Stops all work and waits for every thread.
    ~WorkerThreads();

    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;

    // Starts `work(stopToken)` on a new thread. `cancel` stops it too.
    void start(std::function<void(std::stop_token)> work, std::stop_token cancel = {});

    // Awaitable: runs a copy of `work(stopToken)` on a new thread and resumes the awaiting task
    // on the GUI thread with what it returned (or rethrows what it threw).
    //
    // `work` is a named object on purpose: GCC 12 destroys a lambda or a braced temporary made
    // inside a co_await expression twice, so such objects are declared before the co_await.
    template <typename Work>
    auto run(QObject *guard, std::stop_token cancel, Work &work);

    // Posts `call(object)` to the GUI thread, where it runs only while the object still exists.
    template <typename Object, typename Call>
    static void post(QPointer<Object> guard, Call call)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, call = std::move(call)]() mutable {
                if (guard)
                    call(*guard);
            },
            Qt::QueuedConnection);
    }

    // Asks all work to stop.
    void stopAll();
    // Asks all work to stop and waits for every thread, however long it takes.
    void stopAndJoinAll();
    // Waits until no work runs or the time is up; whether none runs.
    bool waitForAll(std::chrono::milliseconds limit);
    // Pieces of work running now.
    int runningCount() const;

private:
    struct Worker
    {
        std::jthread thread;
        bool finished = false;
    };

    void reapFinished(std::unique_lock<std::mutex> &lock);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::list<Worker> m_workers;
    bool m_stopped = false;
};

namespace detail {

template <typename Work>
class WorkerAwaiter
{
public:
    using Result = std::invoke_result_t<Work, std::stop_token>;

    WorkerAwaiter(WorkerThreads &threads, QObject *guard, std::stop_token cancel, Work work)
        : m_threads(threads)
        , m_guard(guard)
        , m_cancel(std::move(cancel))
        , m_work(std::move(work))
    {
    }

    bool await_ready() const noexcept { return false; }

    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle)
    {
        AsyncPromiseBase *promise = &handle.promise();
        m_threads.start(
            [this, handle, promise, guard = m_guard](std::stop_token stopToken) {
                try {
                    if constexpr (std::is_void_v<Result>)
                        m_work(stopToken);
                    else
                        m_result.emplace(m_work(stopToken));
                } catch (...) {
                    m_failure = std::current_exception();
                }
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, handle, promise] {
                        if (guard)
                            handle.resume();
                        else
                            promise->abandon();
                    },
                    Qt::QueuedConnection);
            },
            m_cancel);
    }

    Result await_resume()
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*m_result);
    }

private:
    struct Nothing
    {
    };
    using Stored = std::conditional_t<std::is_void_v<Result>, Nothing, Result>;

    WorkerThreads &m_threads;
    QPointer<QObject> m_guard;
    std::stop_token m_cancel;
    Work m_work;
    std::optional<Stored> m_result;
    std::exception_ptr m_failure;
};

} // namespace detail

template <typename Work>
auto WorkerThreads::run(QObject *guard, std::stop_token cancel, Work &work)
{
    return detail::WorkerAwaiter<std::remove_const_t<Work>>(*this, guard, std::move(cancel), work);
}

} // namespace halvet
