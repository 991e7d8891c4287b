#pragma once

#include <sys/resource.h>

namespace halvet::test {

// Lowers the soft stack limit of the test process for the life of the object, then puts it back.
// Linux allows the programs started meanwhile a command line of a quarter of that limit, and
// never less than 128 KiB: a test sees the smallest command line a user's system can have. The
// calling thread's own stack must not grow meanwhile; run the work on a thread of its own.
class ScopedStackLimit
{
public:
    explicit ScopedStackLimit(rlim_t bytes)
    {
        m_saved.rlim_cur = RLIM_INFINITY;
        m_saved.rlim_max = RLIM_INFINITY;
        m_valid = ::getrlimit(RLIMIT_STACK, &m_saved) == 0;
        if (m_valid) {
            rlimit lowered = m_saved;
            lowered.rlim_cur = bytes;
            m_valid = ::setrlimit(RLIMIT_STACK, &lowered) == 0;
        }
    }
    ~ScopedStackLimit()
    {
        if (m_valid)
            ::setrlimit(RLIMIT_STACK, &m_saved);
    }
    ScopedStackLimit(const ScopedStackLimit &) = delete;
    ScopedStackLimit &operator=(const ScopedStackLimit &) = delete;

    // Whether the limit was lowered.
    bool isValid() const { return m_valid; }

private:
    rlimit m_saved{};
    bool m_valid = false;
};

} // namespace halvet::test
