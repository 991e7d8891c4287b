#pragma once

#include <QtGlobal>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace halvet {

// A coroutine of the GUI thread: it starts at once, runs on its caller's thread until it first
// waits (for work on a worker thread, see WorkerThreads::run, or for another AsyncTask), and is
// resumed on the GUI thread. The caller may co_await it (getting its result or its exception) or
// detach() it: a detached task runs on by itself and frees itself when it ends.
//
// A task whose owner (the QObject that guards its waits) is gone is never resumed: the chain of
// tasks waiting for it is destroyed from its outermost task inwards (see abandon()).
//
// GCC 12 destroys a lambda or a braced temporary made inside a co_await expression twice:
// declare such objects in a statement of their own before the co_await.
template <typename T = void>
class AsyncTask;

namespace detail {

class AsyncPromiseBase
{
public:
    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { m_failure = std::current_exception(); }

    // Destroys the suspended chain that ends in this task, outermost task first, when its
    // outermost task was dropped by its caller. A chain with an owner that still holds it is
    // left alone: its owner ends it.
    void abandon() noexcept
    {
        std::vector<AsyncPromiseBase *> chain;
        for (AsyncPromiseBase *promise = this; promise; promise = promise->m_awaiter)
            chain.push_back(promise);
        if (!chain.back()->m_detached)
            return;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            (*it)->m_self.destroy();
    }

protected:
    template <typename U>
    friend class halvet::AsyncTask;
    template <typename Promise>
    friend struct FinalAwaiter;

    std::coroutine_handle<> m_self;
    // The task that waits for this one, while it waits.
    std::coroutine_handle<> m_continuation;
    AsyncPromiseBase *m_awaiter = nullptr;
    // Nobody holds the task any more: it frees itself when it ends.
    bool m_detached = false;
    std::exception_ptr m_failure;
};

template <typename Promise>
struct FinalAwaiter
{
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept
    {
        Promise &promise = handle.promise();
        if (promise.m_continuation)
            return promise.m_continuation;
        if (promise.m_detached) {
            if (promise.m_failure)
                qCritical("A task that nobody waits for ended with an exception");
            handle.destroy();
        }
        return std::noop_coroutine();
    }
    void await_resume() noexcept { }
};

template <typename T>
class AsyncPromise : public AsyncPromiseBase
{
public:
    AsyncTask<T> get_return_object() noexcept;
    FinalAwaiter<AsyncPromise> final_suspend() noexcept { return {}; }
    template <typename U>
    void return_value(U &&value)
    {
        m_value.emplace(std::forward<U>(value));
    }
    T take()
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
};

template <>
class AsyncPromise<void> : public AsyncPromiseBase
{
public:
    AsyncTask<void> get_return_object() noexcept;
    FinalAwaiter<AsyncPromise> final_suspend() noexcept { return {}; }
    void return_void() noexcept { }
    void take()
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }
};

} // namespace detail

template <typename T>
class [[nodiscard]] AsyncTask
{
public:
    using promise_type = detail::AsyncPromise<T>;

    AsyncTask(AsyncTask &&other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {
    }
    AsyncTask &operator=(AsyncTask &&other) noexcept
    {
        if (this != &other) {
            release();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    AsyncTask(const AsyncTask &) = delete;
    AsyncTask &operator=(const AsyncTask &) = delete;
    ~AsyncTask() { release(); }

    // Whether the task has ended (for callers outside coroutines, such as tests and main()).
    bool isDone() const { return !m_handle || m_handle.done(); }
    // The result of an ended task, or its exception.
    T result() { return m_handle.promise().take(); }

    // Lets the task run on by itself.
    void detach() { release(); }

    struct Awaiter
    {
        std::coroutine_handle<promise_type> handle;

        bool await_ready() const noexcept { return handle.done(); }
        template <typename Promise>
        void await_suspend(std::coroutine_handle<Promise> awaiting) noexcept
        {
            handle.promise().m_continuation = awaiting;
            handle.promise().m_awaiter = &awaiting.promise();
        }
        T await_resume() { return handle.promise().take(); }
    };

    Awaiter operator co_await() && noexcept { return Awaiter{m_handle}; }

private:
    friend class detail::AsyncPromise<T>;

    explicit AsyncTask(std::coroutine_handle<promise_type> handle) noexcept
        : m_handle(handle)
    {
    }

    void release() noexcept
    {
        if (!m_handle)
            return;
        if (m_handle.done()) {
            m_handle.destroy();
        } else {
            m_handle.promise().m_detached = true;
            m_handle.promise().m_continuation = {};
            m_handle.promise().m_awaiter = nullptr;
        }
        m_handle = {};
    }

    std::coroutine_handle<promise_type> m_handle;
};

namespace detail {

template <typename T>
AsyncTask<T> AsyncPromise<T>::get_return_object() noexcept
{
    auto handle = std::coroutine_handle<AsyncPromise<T>>::from_promise(*this);
    m_self = handle;
    return AsyncTask<T>(handle);
}

inline AsyncTask<void> AsyncPromise<void>::get_return_object() noexcept
{
    auto handle = std::coroutine_handle<AsyncPromise<void>>::from_promise(*this);
    m_self = handle;
    return AsyncTask<void>(handle);
}

} // namespace detail

} // namespace halvet
