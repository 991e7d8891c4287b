#include "TrayStatusModel.h"
#include "ActivityFeed.h"
#include "BackupRunsModel.h"
#include "MaintenanceModel.h"
#include "SchedulerLoop.h"
#include "SettingsModel.h"
#include "WorkspaceModel.h"

#include <algorithm>
#include <cmath>

namespace halvet {

TrayStatusModel::TrayStatusModel(const BackupRunsModel &backups, const MaintenanceModel &maintenance,
                                 const SchedulerLoop &scheduler, const WorkspaceModel &workspace,
                                 const ActivityFeed &activity, const SettingsModel &settings, QObject *parent)
    : QObject(parent)
    , m_backups(backups)
    , m_maintenance(maintenance)
    , m_scheduler(scheduler)
    , m_workspace(workspace)
    , m_activity(activity)
    , m_settings(settings)
    , text([this] { return m_settings.appLanguage(); })
{
    // What the three are read from: a run and its percentage, the plans' failures, a check, the
    // pause (also when it runs out), the workspace with its locations' errors, the missing
    // secrets and the language.
    connect(&m_backups, &BackupRunsModel::isBackingUpChanged, this, &TrayStatusModel::partChanged);
    connect(&m_backups, &BackupRunsModel::backupPercentDoneChanged, this, &TrayStatusModel::partChanged);
    connect(&m_backups, &BackupRunsModel::lastBackupErrorByPlanIDChanged, this, &TrayStatusModel::partChanged);
    connect(&m_maintenance, &MaintenanceModel::isCheckingIntegrityChanged, this, &TrayStatusModel::partChanged);
    connect(&m_scheduler, &SchedulerLoop::pausedChanged, this, &TrayStatusModel::partChanged);
    connect(&m_workspace, &WorkspaceModel::changed, this, &TrayStatusModel::partChanged);
    connect(&m_activity, &ActivityFeed::missingCredentialsErrorRepoIDChanged, this, &TrayStatusModel::partChanged);
    connect(&m_settings, &SettingsModel::appLanguageChanged, this, &TrayStatusModel::partChanged);
    m_toldIndicatorState = indicatorState();
    m_toldToolTip = toolTip();
    m_toldFailure = hasRecentOrActiveFailure();
}

void TrayStatusModel::partChanged()
{
    if (m_comparisonDue)
        return;
    m_comparisonDue = true;
    QMetaObject::invokeMethod(this, &TrayStatusModel::tellIfChanged, Qt::QueuedConnection);
}

void TrayStatusModel::tellIfChanged()
{
    m_comparisonDue = false;
    const MenuBarIndicatorState state = indicatorState();
    const QString tip = toolTip();
    const bool failure = hasRecentOrActiveFailure();
    if (state == m_toldIndicatorState && tip == m_toldToolTip && failure == m_toldFailure)
        return;
    m_toldIndicatorState = state;
    m_toldToolTip = tip;
    m_toldFailure = failure;
    emit changed();
}

bool TrayStatusModel::hasRecentOrActiveFailure() const
{
    const PersistedWorkspaceState &workspace = m_workspace.workspaceState();
    const QSet<QUuid> planIDs = WorkspaceModel::planIDsOf(workspace);
    const QSet<QUuid> locationIDs = WorkspaceModel::locationIDsOf(workspace);

    const QList<QUuid> failedPlans = m_backups.lastBackupErrorByPlanID().keys();
    if (std::any_of(failedPlans.cbegin(), failedPlans.cend(), [&](const QUuid &id) { return planIDs.contains(id); }))
        return true;
    if (m_activity.missingCredentialsErrorRepoID() && locationIDs.contains(*m_activity.missingCredentialsErrorRepoID()))
        return true;
    const QList<QUuid> failedLocations = m_workspace.runtimeConnectionErrorByRepoID().keys();
    if (std::any_of(failedLocations.cbegin(), failedLocations.cend(),
                    [&](const QUuid &id) { return locationIDs.contains(id); }))
        return true;
    return std::any_of(workspace.repositories.cbegin(), workspace.repositories.cend(),
                       [](const RepositoryProfile &location) { return !location.lastCheckHealthy; });
}

MenuBarIndicatorState TrayStatusModel::indicatorState() const
{
    if (m_backups.isBackingUp() || m_maintenance.isCheckingIntegrity())
        return MenuBarIndicatorState::running;
    if (hasRecentOrActiveFailure())
        return MenuBarIndicatorState::failed;
    return MenuBarIndicatorState::idle;
}

QString TrayStatusModel::toolTip() const
{
    switch (indicatorState().value()) {
    case MenuBarIndicatorState::running:
        if (m_backups.isBackingUp()) {
            const double rounded = std::round(m_backups.backupPercentDone() * 100.0);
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
    if (m_scheduler.isPaused())
        return text(QStringLiteral("Halvet · 自动备份已暂停"), QStringLiteral("Halvet · Auto-backup paused"));
    return QStringLiteral("Halvet");
}

} // namespace halvet
