#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace halvet {

// A stream of events made by a producer on its own thread and pulled by one consumer.
// The queue is unbounded: the producer never waits for the consumer and no event is dropped.
// The stream ends normally when the producer returns, or with the exception it throws.
// cancel() (or destroying the stream before its end) asks the producer to stop through its
// stop token; the destructor waits for the producer to return, so nothing it started
// outlives the stream.
template <typename T>
class EventStream
{
public:
    using Yield = std::function<void(T)>;
    using Producer = std::function<void(const Yield &yield, std::stop_token stopToken)>;

    // Starts the producer at once.
    static EventStream start(Producer producer)
    {
        EventStream stream;
        auto state = stream.m_state;
        state->thread = std::jthread([state, producer = std::move(producer)](std::stop_token stopToken) {
            std::exception_ptr failure;
            try {
                producer([state](T item) { state->push(std::move(item)); }, stopToken);
            } catch (...) {
                failure = std::current_exception();
            }
            state->finish(failure);
        });
        return stream;
    }

    EventStream(EventStream &&) noexcept = default;
    EventStream &operator=(EventStream &&other) noexcept
    {
        if (this != &other) {
            shutDown();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;
    ~EventStream() { shutDown(); }

    // Waits for the next event. Returns nullopt once the stream has ended normally and
    // rethrows the producer's exception once it has ended with one (every later call too).
    std::optional<T> next()
    {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return !m_state->items.empty() || m_state->finished; });
        if (!m_state->items.empty()) {
            T item = std::move(m_state->items.front());
            m_state->items.pop_front();
            return item;
        }
        if (m_state->failure)
            std::rethrow_exception(m_state->failure);
        return std::nullopt;
    }

    // next(), and a stop of the given token while waiting cancels the stream; the stream then
    // ends as its producer ends after a stop.
    std::optional<T> next(std::stop_token stopToken)
    {
        std::stop_callback onStop(stopToken, [state = m_state] { state->thread.request_stop(); });
        return next();
    }

    // Asks the producer to stop. Events already made stay available; the stream ends as the
    // producer ends.
    void cancel()
    {
        if (m_state)
            m_state->thread.request_stop();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<T> items;
        bool finished = false;
        std::exception_ptr failure;
        std::jthread thread;

        void push(T item)
        {
            {
                std::lock_guard lock(mutex);
                items.push_back(std::move(item));
            }
            changed.notify_all();
        }
        void finish(std::exception_ptr error)
        {
            {
                std::lock_guard lock(mutex);
                finished = true;
                failure = error;
            }
            changed.notify_all();
        }
    };

    EventStream()
        : m_state(std::make_shared<State>())
    {
    }

    void shutDown()
    {
        if (!m_state)
            return;
        bool ended;
        {
            std::lock_guard lock(m_state->mutex);
            ended = m_state->finished;
        }
        if (!ended)
            m_state->thread.request_stop();
        if (m_state->thread.joinable()) {
            if (m_state->thread.get_id() == std::this_thread::get_id())
                m_state->thread.detach(); // dropped by its own producer: it is about to return
            else
                m_state->thread.join();
        }
        m_state.reset();
    }

    std::shared_ptr<State> m_state;
};

} // namespace halvet
