#pragma once

#include "Services/CacheGovernorError.h"
#include "Services/CacheGoverning.h"
#include "Services/LocalCacheGovernor.h"
#include "Support/CallHold.h"

#include <optional>

namespace halvet::test {

// The real cache governor of a folder, with calls that can be held (a walk or a deletion over a
// slow disk: hold `calls`) and a cap that can be made to fail. Set the failure while no call runs.
class FakeCacheGovernor : public CacheGoverning
{
public:
    explicit FakeCacheGovernor(const QString &cacheDirectory);

    QString cacheDirectory() const override;
    qint64 currentSizeBytes() const override;
    void purge() const override;
    qint64 enforceCap(qint64 maxBytes) const override;

    mutable CallHold calls;
    std::optional<CacheGovernorError> capFailure;

private:
    LocalCacheGovernor m_governor;
};

} // namespace halvet::test
