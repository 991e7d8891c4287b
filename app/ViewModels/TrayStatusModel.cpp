/*
 * Derives the tray's indicator, tooltip, headline, failure mark and failure line from the other
 * models, working them out anew on each call and reading the clock for missed schedules. Signals
 * from those models lead to partChanged(), which queues one tellIfChanged(); that compares five
 * fresh values with the ones last told and emits changed() on a difference. Work in progress ranks
 * above a failure, and a failure above the pause, in the tooltip and the headline alike. The
 * stored copies serve only this comparison; the getters do not read them.
 */
#include "TrayStatusModel.h"
#include "ActivityFeed.h"
#include "BackupRunsModel.h"
#include "MaintenanceModel.h"
#include "SchedulerLoop.h"
#include "SettingsModel.h"
#include "WorkspaceModel.h"

#include "Persistence/PlanSchedule.h"
#include "Platform/Clock.h"
#include "Services/WholePercent.h"

#include <algorithm>

namespace halvet {

TrayStatusModel::TrayStatusModel(const BackupRunsModel &backups, const MaintenanceModel &maintenance,
                                 const SchedulerLoop &scheduler, const WorkspaceModel &workspace,
                                 const ActivityFeed &activity, const SettingsModel &settings,
                                 std::shared_ptr<const Clock> clock, QObject *parent)
    : QObject(parent)
    , m_backups(backups)
    , m_maintenance(maintenance)
    , m_scheduler(scheduler)
    , m_workspace(workspace)
    , m_activity(activity)
    , m_settings(settings)
    , m_clock(std::move(clock))
    , text([this] { return m_settings.appLanguage(); })
{
    // What the three are read from: a run and its percentage, the plans' failures, a check, the
    // pause (also when it runs out), the workspace with its locations' errors and drives, the
    // missing secrets and the language.
    connect(&m_backups, &BackupRunsModel::isBackingUpChanged, this, &TrayStatusModel::partChanged);
    connect(&m_backups, &BackupRunsModel::backupPercentDoneChanged, this, &TrayStatusModel::partChanged);
    connect(&m_backups, &BackupRunsModel::lastBackupErrorByPlanIDChanged, this, &TrayStatusModel::partChanged);
    connect(&m_maintenance, &MaintenanceModel::isCheckingIntegrityChanged, this, &TrayStatusModel::partChanged);
    connect(&m_scheduler, &SchedulerLoop::pausedChanged, this, &TrayStatusModel::partChanged);
    // A plan held back for want of a reachable destination may have just missed its schedule.
    connect(&m_scheduler, &SchedulerLoop::runtimeDeferralByPlanIDChanged, this, &TrayStatusModel::partChanged);
    connect(&m_workspace, &WorkspaceModel::changed, this, &TrayStatusModel::partChanged);
    connect(&m_activity, &ActivityFeed::missingCredentialsErrorRepoIDChanged, this, &TrayStatusModel::partChanged);
    connect(&m_settings, &SettingsModel::appLanguageChanged, this, &TrayStatusModel::partChanged);
    // The starting values are stored without emitting, so the first comparison is against the
    // state at construction, and a view has to read the getters once by itself.
    m_toldIndicatorState = indicatorState();
    m_toldToolTip = toolTip();
    m_toldFailure = hasRecentOrActiveFailure();
    m_toldHeadline = headline();
    m_toldFailureLine = failureLine();
}

// Folds a burst of signals into one comparison. If the end of a run sends three signals in one
// pass, the first sets the flag and queues the call, and the other two return at once. The queued
// call runs from the event loop, after the code that sent them has returned.
void TrayStatusModel::partChanged()
{
    if (m_comparisonDue)
        return;
    m_comparisonDue = true;
    QMetaObject::invokeMethod(this, &TrayStatusModel::tellIfChanged, Qt::QueuedConnection);
}

void TrayStatusModel::tellIfChanged()
{
    // Cleared before the values are read, so a signal that arrives from here on, also from a slot
    // of changed(), queues a fresh comparison instead of being dropped.
    m_comparisonDue = false;
    const MenuBarIndicatorState state = indicatorState();
    const QString tip = toolTip();
    const bool failure = hasRecentOrActiveFailure();
    const QString title = headline();
    const QString failed = failureLine();
    // A progress step that leaves the percentage's text as it was ends here, because the tooltip
    // and the headline hold that text and not the raw number.
    if (state == m_toldIndicatorState && tip == m_toldToolTip && failure == m_toldFailure && title == m_toldHeadline
        && failed == m_toldFailureLine)
        return;
    m_toldIndicatorState = state;
    m_toldToolTip = tip;
    m_toldFailure = failure;
    m_toldHeadline = title;
    m_toldFailureLine = failed;
    emit changed();
}

bool TrayStatusModel::hasRecentOrActiveFailure() const
{
    return hasReportedFailure() || destinationOutOfReach().has_value();
}

bool TrayStatusModel::hasReportedFailure() const
{
    // The IDs the workspace has now are what counts: an error or a missing-secrets mark kept for a
    // plan or location no longer in it is not a failure.
    const PersistedWorkspaceState &workspace = m_workspace.workspaceState();
    const QSet<QUuid> planIDs = WorkspaceModel::planIDsOf(workspace);
    const QSet<QUuid> locationIDs = WorkspaceModel::locationIDsOf(workspace);

    const QList<QUuid> failedPlans = m_backups.lastBackupErrorByPlanID().keys();
    if (std::any_of(failedPlans.cbegin(), failedPlans.cend(), [&](const QUuid &id) { return planIDs.contains(id); }))
        return true;
    if (m_activity.missingCredentialsErrorRepoID() && locationIDs.contains(*m_activity.missingCredentialsErrorRepoID()))
        return true;
    if (std::any_of(workspace.repositories.cbegin(), workspace.repositories.cend(),
                    [this](const RepositoryProfile &location) { return m_workspace.isFailing(location); }))
        return true;
    return false;
}

std::optional<QString> TrayStatusModel::destinationOutOfReach() const
{
    const PersistedWorkspaceState &workspace = m_workspace.workspaceState();
    const QDateTime now = m_clock->now();
    // The first match ends the search: if the first plan's drive is away past its schedule and the
    // second plan's destination lacks its secrets, the drive is what gets named.
    for (const BackupPlan &plan : workspace.plans) {
        if (!plan.isEnabled)
            continue;
        for (const QUuid &destinationID : BackupRunsModel::activeDestinationIDs(plan)) {
            const std::optional<RepositoryProfile> location = m_workspace.locationWithID(destinationID);
            if (!location)
                continue;
            // A location without an entry counts as complete, so an absent reading is not reported
            // as missing secrets.
            if (!m_workspace.credentialCompletenessByRepoID().value(location->id, true))
                return location->name + QStringLiteral(" · ") + text("需要补填访问密钥", "Credentials needed");
            // An absent drive alone is no failure: a manual plan has no schedule to miss, and a
            // scheduled one counts once it is overdue against the location's last backup time.
            if (!m_workspace.isVolumeAvailable(*location) && plan.schedule != PlanSchedule::manual
                && isOverdue(plan.schedule, now, location->lastBackupAt, m_clock->timeZone()))
                return location->name + QStringLiteral(" · ") + text("磁盘未连接，已错过备份", "Disk away, backup overdue");
        }
    }
    return std::nullopt;
}

QString TrayStatusModel::failureLine() const
{
    if (!hasRecentOrActiveFailure())
        return {};
    const PersistedWorkspaceState &workspace = m_workspace.workspaceState();
    if (const std::optional<QUuid> &missing = m_activity.missingCredentialsErrorRepoID()) {
        if (const std::optional<RepositoryProfile> location = m_workspace.locationWithID(*missing))
            return location->name + QStringLiteral(" · ") + text("需要补填访问密钥", "Credentials needed");
    }
    // The first failed plan in the workspace's order, so the text does not depend on the order a
    // hash happens to keep; its empty message goes on to the locations.
    const QHash<QUuid, QString> &planErrors = m_backups.lastBackupErrorByPlanID();
    for (const BackupPlan &plan : workspace.plans) {
        const auto error = planErrors.constFind(plan.id);
        if (error == planErrors.constEnd())
            continue;
        if (!error->isEmpty())
            return *error;
        // Later plans are not tried: with a first failed plan whose message is empty and a second
        // that says "disk full", the search moves on to the locations below.
        break;
    }
    for (const RepositoryProfile &location : workspace.repositories) {
        if (m_workspace.isFailing(location))
            return location.name + QStringLiteral(" · ") + text("点击打开主窗口排查", "Open dashboard for details");
    }
    return destinationOutOfReach().value_or(QString());
}

MenuBarIndicatorState TrayStatusModel::indicatorState() const
{
    // A failure that still stands while a new run or check is going is hidden by it, and shows
    // again afterwards if nothing has cleared it.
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
            const QString percent = WholePercent::text(m_backups.backupPercentDone());
            return text(QStringLiteral("Halvet · 正在备份 (") + percent + QLatin1Char(')'),
                        QStringLiteral("Halvet · Backing up (") + percent + QLatin1Char(')'));
        }
        return text(QStringLiteral("Halvet · 正在校验仓库完整性…"),
                    QStringLiteral("Halvet · Verifying repository integrity…"));
    case MenuBarIndicatorState::failed:
        // Nothing ran and failed: a destination that cannot be reached is what the mark is for.
        if (!hasReportedFailure()) {
            // The search is repeated to get the destination's name; should it find none this time,
            // the general text below is used.
            if (const std::optional<QString> away = destinationOutOfReach())
                return QStringLiteral("Halvet · ") + *away;
        }
        return text(QStringLiteral("Halvet · 上次备份或校验存在异常，点击查看详情"),
                    QStringLiteral("Halvet · Last backup or check reported an issue"));
    case MenuBarIndicatorState::idle:
        break;
    }
    // The pause has no indicator state of its own: paused and idle both give the idle indicator,
    // and only the text tells them apart.
    if (m_scheduler.isPaused())
        return text(QStringLiteral("Halvet · 自动备份已暂停"), QStringLiteral("Halvet · Auto-backup paused"));
    return QStringLiteral("Halvet");
}

QString TrayStatusModel::headline() const
{
    if (m_backups.isBackingUp())
        return text("正在备份", "Backing up") + QStringLiteral(" · ") + WholePercent::text(m_backups.backupPercentDone());
    if (m_maintenance.isCheckingIntegrity())
        return text("正在校验数据完整性…", "Verifying repository integrity…");
    if (hasRecentOrActiveFailure())
        return text("上次备份或校验存在异常", "Backup or Check Needs Attention");
    if (m_scheduler.isPaused())
        return text("自动备份已暂停", "Auto-Backup Paused");
    // This check and the next hold back the closing line, which would otherwise claim that backups
    // are up to date while secrets or drives have not been read.
    if (!m_workspace.keyringUnansweredRepoIDs().isEmpty())
        return text("密钥环无响应", "Keyring not answering");
    if (awaitsReadings())
        return text("正在读取…", "Checking…");
    return text("所有备份计划已是最新", "All Backups Up to Date");
}

bool TrayStatusModel::awaitsReadings() const
{
    // With no locations there is nothing to wait for, and the answer is false.
    const QList<RepositoryProfile> &locations = m_workspace.workspaceState().repositories;
    return std::any_of(locations.cbegin(), locations.cend(), [this](const RepositoryProfile &location) {
        return m_workspace.connectionStatus(location).isUnknown();
    });
}

} // namespace halvet
