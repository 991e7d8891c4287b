#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace halvet::test {

// How long a test waits for work of restic's that it watches through the screens.
inline constexpr std::chrono::seconds kResticLimit(120);

// A stop token that stops by itself after a time limit: every engine call of a test that runs
// restic takes one, so a restic that hangs (a backend retrying for minutes) ends the call with
// ResticEngineError::cancelled instead of blocking the test run.
class EngineTimeBound
{
public:
    explicit EngineTimeBound(std::chrono::seconds limit = std::chrono::seconds(90))
        : m_timer([this, limit](std::stop_token ownStop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            wake.wait_for(lock, ownStop, limit, [] { return false; });
            if (!ownStop.stop_requested())
                m_source.request_stop();
        })
    {
    }

    std::stop_token token() const { return m_source.get_token(); }
    bool expired() const { return m_source.stop_requested(); }

private:
    std::stop_source m_source;
    std::jthread m_timer;
};

} // namespace halvet::test
