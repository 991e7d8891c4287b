#pragma once

#include <QList>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace halvet::test {

// The notices a piece of work tells from its threads, kept in the order told; a test waits until
// the one it expects has come. Safe from any thread.
template <typename Notice>
class ToldNotices
{
public:
    void add(const Notice &notice)
    {
        {
            std::lock_guard lock(m_lock);
            m_told.append(notice);
        }
        m_changed.notify_all();
    }

    QList<Notice> all() const
    {
        std::lock_guard lock(m_lock);
        return m_told;
    }

    // Waits until a notice told satisfies the condition, or the token stops; whether one did.
    template <typename Condition>
    bool waitFor(Condition condition, std::stop_token stopToken) const
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait(lock, stopToken, [&] {
            for (const Notice &notice : m_told) {
                if (condition(notice))
                    return true;
            }
            return false;
        });
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable_any m_changed;
    QList<Notice> m_told;
};

} // namespace halvet::test
