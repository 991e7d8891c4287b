// Values derived from several parts, for the screens and the tray.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "MaintenanceModel.h"
#include "SchedulerLoop.h"

#include <algorithm>
#include <cmath>

namespace halvet {

// Works out read-only answers from the navigation, workspace, backup, maintenance, activity and
// scheduler parts, and stores nothing itself. The selection is turned into a plan or location by
// looking its id up in the workspace, so an id that no longer exists gives no value. For the tray,
// failures are first boiled down to one yes or no, which menuBarIndicatorState combines with
// running work, and the tooltip then words that state.
std::optional<BackupPlan> BackupWorkbenchViewModel::selectedPlan() const
{
    if (!m_navigation->sidebarSelection() || !m_navigation->sidebarSelection()->isPlan())
        return std::nullopt;
    return m_workspace->planWithID(m_navigation->sidebarSelection()->id());
}

std::optional<RepositoryProfile> BackupWorkbenchViewModel::selectedLocation() const
{
    if (!m_navigation->sidebarSelection() || !m_navigation->sidebarSelection()->isLocation())
        return std::nullopt;
    return m_workspace->locationWithID(m_navigation->sidebarSelection()->id());
}

// Falls back to the first plan when a location, nothing or a vanished plan is selected; empty only
// when the workspace has no plans. startBackup uses it when called without an id.
std::optional<BackupPlan> BackupWorkbenchViewModel::primaryPlan() const
{
    if (std::optional<BackupPlan> selected = selectedPlan())
        return selected;
    if (!m_workspace->workspaceState().plans.isEmpty())
        return m_workspace->workspaceState().plans.constFirst();
    return std::nullopt;
}

// Remembered errors count only if their plan or location is still in the workspace, so an entry
// left by a removed one cannot keep the tray in the failed state.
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

MenuBarIndicatorState BackupWorkbenchViewModel::menuBarIndicatorState() const
{
    // Running work is tested first and hides a failure until it ends.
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
            // NaN is caught before the clamp, which would let it through to an undefined int
            // conversion. 0.426 gives 43, 1.2 is held at 100 and NaN shows 0.
            const int percent = std::isnan(rounded) ? 0 : int(std::clamp(rounded, 0.0, 100.0));
            const QString number = QString::number(percent);
            return text(QStringLiteral("Halvet · 正在备份 (") + number + QStringLiteral("%)"),
                        QStringLiteral("Halvet · Backing up (") + number + QStringLiteral("%)"));
        }
        // Running without a backup can only mean the integrity check, the other condition in
        // menuBarIndicatorState.
        return text(QStringLiteral("Halvet · 正在校验仓库完整性…"),
                    QStringLiteral("Halvet · Verifying repository integrity…"));
    case MenuBarIndicatorState::failed:
        return text(QStringLiteral("Halvet · 上次备份或校验存在异常，点击查看详情"),
                    QStringLiteral("Halvet · Last backup or check reported an issue"));
    case MenuBarIndicatorState::idle:
        break;
    }
    // Reached only when idle, so a pause is not mentioned while work is running or a failure
    // stands.
    if (m_schedulerLoop->isPaused())
        return text(QStringLiteral("Halvet · 自动备份已暂停"), QStringLiteral("Halvet · Auto-backup paused"));
    return QStringLiteral("Halvet");
}

} // namespace halvet
