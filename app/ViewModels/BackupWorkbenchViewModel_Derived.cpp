// Derived state for the screens and the tray, and the clean-ups when previews end and when the
// application quits.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "MaintenanceModel.h"
#include "RestoresModel.h"
#include "SnapshotBrowserModel.h"
#include "SchedulerLoop.h"

#include "Platform/BootTimeTimer.h"
#include "Security/EphemeralPasswordFile.h"
#include "Services/DiagnosticLogStore.h"

#include <algorithm>
#include <cmath>

namespace halvet {

bool BackupWorkbenchViewModel::hasRecentOrActiveFailure() const
{
    const QSet<QUuid> planIDs = WorkspaceModel::planIDsOf(m_workspace->workspaceState());
    const QSet<QUuid> locationIDs = WorkspaceModel::locationIDsOf(m_workspace->workspaceState());

    const QList<QUuid> failedPlans = m_backups->lastBackupErrorByPlanID().keys();
    if (std::any_of(failedPlans.cbegin(), failedPlans.cend(), [&](const QUuid &id) { return planIDs.contains(id); }))
        return true;
    if (m_activity->missingCredentialsErrorRepoID() && locationIDs.contains(*m_activity->missingCredentialsErrorRepoID()))
        return true;
    const QList<QUuid> failedLocations = m_workspace->runtimeConnectionErrorByRepoID().keys();
    if (std::any_of(failedLocations.cbegin(), failedLocations.cend(),
                    [&](const QUuid &id) { return locationIDs.contains(id); }))
        return true;
    return std::any_of(m_workspace->workspaceState().repositories.cbegin(), m_workspace->workspaceState().repositories.cend(),
                       [](const RepositoryProfile &location) { return !location.lastCheckHealthy; });
}

bool BackupWorkbenchViewModel::hasAnyOperationInFlight() const
{
    return m_gate->anyRunning();
}

MenuBarIndicatorState BackupWorkbenchViewModel::menuBarIndicatorState() const
{
    if (m_backups->isBackingUp() || m_maintenance->isCheckingIntegrity())
        return MenuBarIndicatorState::running;
    if (hasRecentOrActiveFailure())
        return MenuBarIndicatorState::failed;
    return MenuBarIndicatorState::idle;
}

QString BackupWorkbenchViewModel::menuBarToolTip() const
{
    switch (menuBarIndicatorState().value()) {
    case MenuBarIndicatorState::running:
        if (m_backups->isBackingUp()) {
            const double rounded = std::round(m_backups->backupPercentDone() * 100.0);
            const int percent = std::isnan(rounded) ? 0 : int(std::clamp(rounded, 0.0, 100.0));
            const QString number = QString::number(percent);
            return text(QStringLiteral("Halvet · 正在备份 (") + number + QStringLiteral("%)"),
                        QStringLiteral("Halvet · Backing up (") + number + QStringLiteral("%)"));
        }
        return text(QStringLiteral("Halvet · 正在校验仓库完整性…"),
                    QStringLiteral("Halvet · Verifying repository integrity…"));
    case MenuBarIndicatorState::failed:
        return text(QStringLiteral("Halvet · 上次备份或校验存在异常，点击查看详情"),
                    QStringLiteral("Halvet · Last backup or check reported an issue"));
    case MenuBarIndicatorState::idle:
        break;
    }
    if (m_schedulerLoop->isPaused())
        return text(QStringLiteral("Halvet · 自动备份已暂停"), QStringLiteral("Halvet · Auto-backup paused"));
    return QStringLiteral("Halvet");
}

void BackupWorkbenchViewModel::prepareForTermination()
{
    if (m_didPrepareForTermination)
        return;
    beginTermination();
    // Cancelling only asks restic to stop: wait, a bounded time, for every piece of work (and
    // so every restic it runs) to end, so none outlives the application holding a lock.
    m_workers.waitForAll(m_dependencies.terminationGrace);
    finishTermination();
}

void BackupWorkbenchViewModel::beginTermination()
{
    if (m_isStopping)
        return;
    m_isStopping = true;
    emit isStoppingChanged();
    emit derivedStateChanged();

    m_backups->cancelActiveBackup();
    m_maintenance->cancelTasks();
    m_restores->cancelActiveRestore();
    m_browser->cancelBrowsingTasks();
    m_schedulerLoop->stop();
    m_workers.stopAll();
}

bool BackupWorkbenchViewModel::hasUnfinishedWork() const
{
    return hasAnyOperationInFlight() || m_workers.runningCount() > 0;
}

void BackupWorkbenchViewModel::finishTermination()
{
    if (m_didPrepareForTermination)
        return;
    m_didPrepareForTermination = true;
    beginTermination();
    m_browser->cleanupTransientPreviews();
    m_diagnosticLogStore->flush();
    EphemeralPasswordFile::sweepStaleDirectories(true, 600);
}

} // namespace halvet
