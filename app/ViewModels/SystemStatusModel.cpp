/*
 * Keeps the last readings of the system's state, the backup engine's executable and its cache
 * size, and publishes them through PartFields::assign. The system's state is read on the calling
 * thread, while the engine and the cache are read through the coordinator on worker threads.
 * loadEngineInfo() goes on to refreshCacheSize() whether the engine was read, failed its checksum
 * or could not be read, so one call brings both up to date.
 */
#include "SystemStatusModel.h"
#include "ActivityFeed.h"
#include "ErrorDescription.h"
#include "PartFields.h"
#include "ReportingWork.h"
#include "SettingsModel.h"
#include "WorkerThreads.h"

#include "Coordinator/CoordinatorService.h"
#include "Security/SecretRedactor.h"
#include "Services/SystemGuarding.h"

namespace halvet {

SystemStatusModel::SystemStatusModel(const WorkbenchContext &context, SettingsModel &settings, ActivityFeed &activity,
                                     std::shared_ptr<SystemGuarding> systemGuard, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_activity(activity)
    , m_systemGuard(std::move(systemGuard))
{
}

void SystemStatusModel::refreshSystemSnapshot()
{
    const SystemEnvironmentSnapshot snapshot = m_systemGuard->currentSnapshot();
    // The views that show drives redraw when the system state changed, not on every refresh:
    // the file-access guide refreshes every second.
    const bool changed = snapshot != m_systemSnapshot;
    // The comparison above has to come before this line, which replaces the stored snapshot;
    // afterwards the two would look equal.
    PartFields::assign(*this, m_systemSnapshot, snapshot, &SystemStatusModel::systemSnapshotChanged);
    if (snapshot.hasFullDiskAccess)
        m_settings.forgetDismissedFDABanners();
    m_settings.readLaunchAtLogin();
    // The first refresh emits even when the reading equals the default snapshot, so views drawn
    // before it redraw once from a real reading.
    if (changed || !m_hasRefreshedSystemSnapshot)
        emit drivesChanged();
    m_hasRefreshedSystemSnapshot = true;
}

AsyncTask<> SystemStatusModel::loadEngineInfo()
{
    // The work holds its own share of the coordinator and does not touch this object, so it does
    // not depend on the model outliving it.
    const auto loadInfo = [coordinator = m_context.coordinator](std::stop_token stopToken) {
        return coordinator->loadEngineInfo(stopToken);
    };
    auto [info, failure] = co_await runCatching(*m_context.workers, this, std::stop_token(), loadInfo);
    if (info) {
        PartFields::assign(*this, m_binaryInfo, info, &SystemStatusModel::binaryInfoChanged);
        // A successful read clears the earlier load error before the checksum is looked at, so a
        // mismatch shows in the activity log and not in this field.
        PartFields::assign(*this, m_engineLoadError, std::optional<QString>());
        if (info->matchesRecordedSHA256() == false) {
            // The executable is not the one installed: no "verified" for it.
            m_activity.appendLog(ActivityLogEntry::Level::error,
                                 QStringLiteral("内置引擎校验失败：SHA-256 与安装时记录的校验和不一致"),
                                 QStringLiteral("Binary verification failed: its SHA-256 differs from the "
                                                "checksum recorded at installation"));
            co_await refreshCacheSize();
            co_return;
        }
        // An executable whose header names no architecture gets no empty brackets.
        const QString details = info->architectures.isEmpty()
            ? info->version
            : info->version + QStringLiteral(" (") + info->architectures.join(QStringLiteral(" + ")) + QStringLiteral(")");
        m_activity.appendLog(ActivityLogEntry::Level::success,
                             QStringLiteral("已完成内置引擎校验：restic v") + details,
                             QStringLiteral("Verified restic v") + details);
    } else {
        const QString description = describeError(failure);
        PartFields::assign(*this, m_engineLoadError,
                           std::optional<QString>(SecretRedactor::redactPatterns(description, {})));
        m_activity.appendLog(ActivityLogEntry::Level::error, QStringLiteral("内置引擎校验失败：") + description,
                             QStringLiteral("Binary verification failed: ") + description);
    }
    co_await refreshCacheSize();
}

AsyncTask<> SystemStatusModel::refreshCacheSize()
{
    const auto measure = [coordinator = m_context.coordinator](std::stop_token) {
        return coordinator->currentCacheSizeBytes();
    };
    // A throw leaves the size last measured in place instead of writing 0 over it.
    const auto [size, failure] = co_await runCatching(*m_context.workers, this, std::stop_token(), measure);
    if (failure)
        co_return; // the coordinator answers 0 for what it cannot measure
    PartFields::assign(*this, m_cacheSizeBytes, *size);
}

} // namespace halvet
