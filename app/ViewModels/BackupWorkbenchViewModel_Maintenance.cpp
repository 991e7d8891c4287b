// The size of restic's cache.
#include "BackupWorkbenchViewModel.h"

namespace halvet {

AsyncTask<> BackupWorkbenchViewModel::refreshCacheSize()
{
    qint64 size = 0;
    try {
        const auto measure = [coordinator = m_coordinator](std::stop_token) {
            return coordinator->currentCacheSizeBytes();
        };
        size = co_await onWorker(measure);
    } catch (...) {
        co_return; // the coordinator answers 0 for what it cannot measure
    }
    setCacheSizeBytes(size);
}

} // namespace halvet
