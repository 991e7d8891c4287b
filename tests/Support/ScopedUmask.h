#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace halvet::test {

// Sets the process's file-creation mask for the life of the object, then puts the previous one back.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_previous;
};

} // namespace halvet::test
