#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace halvet::test {

// A point in a fake where its calls can be kept waiting until the test lets them go, as a slow
// service keeps its caller: a keyring waiting for its unlock prompt, a cache walk over a slow
// disk. Open until hold() is called. Safe from any thread.
class CallHold
{
public:
    // From now on every call that reaches the point waits.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    // Lets the waiting calls and every later one through.
    void letGo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    // The fake's call reaches the point: waits while held.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_held; });
        --m_waiting;
    }
    // Waits until `count` calls wait at the point; false when the bound ran out first.
    bool waitForWaiting(qsizetype count = 1, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_waiting >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    qsizetype m_waiting = 0;
};

} // namespace halvet::test
