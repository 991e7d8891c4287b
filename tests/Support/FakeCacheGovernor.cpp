/*
 * Wraps a real cache governor and passes `calls` before each operation that works on the cache;
 * cacheDirectory() skips it, so it answers even during a hold.
 */
#include "FakeCacheGovernor.h"

namespace halvet::test {

FakeCacheGovernor::FakeCacheGovernor(const QString &cacheDirectory)
    : m_governor(cacheDirectory)
{
}

QString FakeCacheGovernor::cacheDirectory() const
{
    return m_governor.cacheDirectory();
}

qint64 FakeCacheGovernor::currentSizeBytes() const
{
    calls.pass();
    return m_governor.currentSizeBytes();
}

void FakeCacheGovernor::purge() const
{
    calls.pass();
    m_governor.purge();
}

qint64 FakeCacheGovernor::enforceCap(qint64 maxBytes) const
{
    calls.pass();
    // Checked after the hold and before the real governor, so a scripted failure leaves the cache
    // untouched.
    if (capFailure)
        throw *capFailure;
    return m_governor.enforceCap(maxBytes);
}

} // namespace halvet::test
