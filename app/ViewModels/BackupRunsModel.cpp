// A backup run: starting it, following its stream to the end and settling its outcome (its events
// are BackupRunsModel_Events.cpp's).
#include "BackupRunsModel.h"

#include "ActivityFeed.h"
#include "ErrorDescription.h"
#include "InterruptedBackupNotice.h"
#include "NavigationModel.h"
#include "OperationGate.h"
#include "ReportingWork.h"
#include "SettingsModel.h"
#include "SystemStatusModel.h"
#include "WorkerThreads.h"
#include "WorkspaceModel.h"

#include "Coordinator/CoordinatorService.h"
#include "Engine/ResticEngineError.h"
#include "Security/SecretRedactor.h"
#include "Services/UserNotificationService.h"

#include <QPointer>
#include <algorithm>

namespace halvet {

namespace {

// Runs one backup at a time for a plan and keeps the state that screens show about it. A start
// passes the gate, the plan lookup and the environment guards, then clears the plan's earlier
// results, builds a row per active destination and detaches a coroutine. That coroutine reads the
// coordinator's stream on a worker, posts each event back to the model, and after the stream ends
// reports the outcome and settles the rows. A generation counter ties each ending to its run, so a
// replaced run cannot settle newer state. Per-plan errors, warnings, skipped retentions and
// interrupted locations outlive the run until they are dismissed, forgotten or cleared by the
// plan's next start.
bool isNetworkLocation(const RepositoryProfile &location)
{
    return location.backend.kind() != RepositoryBackend::Kind::local;
}

// Maps what is known of a location before the run to its first row state. Only a missing mount,
// incomplete credentials or a keyring not yet read show at once; earlier trouble such as
// connectionError or backupFailed says nothing about the new run, so those rows begin as queued.
DestinationProgressStatus::State initialRowState(const LocationConnectionStatus &status)
{
    // Lists each kind without a default, so a compiler with switch warnings can point here when a
    // kind is added.
    switch (status.kind()) {
    case LocationConnectionStatus::Kind::unmounted:
        return DestinationProgressStatus::State::unmounted();
    case LocationConnectionStatus::Kind::credentialsIncomplete:
        return DestinationProgressStatus::State::credentialsIncomplete();
    case LocationConnectionStatus::Kind::notReadYet:
    case LocationConnectionStatus::Kind::keyringNotAnswering:
        return DestinationProgressStatus::State::waitingForKeyring();
    case LocationConnectionStatus::Kind::connected:
    case LocationConnectionStatus::Kind::connectionError:
    case LocationConnectionStatus::Kind::repositoryLocked:
    case LocationConnectionStatus::Kind::serverNotAnswering:
    case LocationConnectionStatus::Kind::waitingForLock:
    case LocationConnectionStatus::Kind::backupFailed:
        break;
    }
    return DestinationProgressStatus::State::queued();
}

} // namespace

// Keeps references to its collaborators, so they must outlive the model. The connections use
// `this` as context, which drops them when the model is destroyed.
BackupRunsModel::BackupRunsModel(const WorkbenchContext &context, SettingsModel &settings, ActivityFeed &activity,
                                 WorkspaceModel &workspace, OperationGate &gate, SystemStatusModel &system,
                                 UserNotificationService &notifications, const NavigationModel &navigation,
                                 QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_activity(activity)
    , m_workspace(workspace)
    , m_gate(gate)
    , m_system(system)
    , m_notifications(notifications)
    , m_navigation(navigation)
{
    // Whether a run goes on, and where, is the gate's: its signals are this part's too.
    connect(&m_gate, &OperationGate::runningChanged, this, [this](OperationGate::Operation operation) {
        if (operation != OperationGate::Operation::backup)
            return;
        // The signal only names the operation, so the new state is read back from the gate. The
        // stall tick therefore runs only while a backup does.
        if (isBackingUp()) {
            m_stallTick.start();
        } else {
            m_stallTick.stop();
            // Clears the watch between runs, so standstill measured in one run is not carried into
            // the next.
            m_stallWatch.stop();
        }
        emit isBackingUpChanged();
        emit changed();
    });
    connect(&m_gate, &OperationGate::repositoryChanged, this, [this](OperationGate::Operation operation) {
        if (operation != OperationGate::Operation::backup)
            return;
        emit activeBackupRepositoryIDChanged();
        emit changed();
    });
    connect(&m_settings, &SettingsModel::appLanguageChanged, this, &Self::relocalizeWarnings);
    // One tick per second, so a minute of silence is looked at about sixty times.
    m_stallTick.setInterval(1000);
    connect(&m_stallTick, &QTimer::timeout, this, &Self::noticeStall);
}

bool BackupRunsModel::isBackingUp() const
{
    return m_gate.isRunning(OperationGate::Operation::backup);
}

std::optional<QUuid> BackupRunsModel::activeBackupRepositoryID() const
{
    return m_gate.runningOn(OperationGate::Operation::backup);
}

// Keeps the plan's own order, which the progress rows then follow. Destinations A, B, C with B
// paused give A, C; a plan with all of them paused gives an empty list.
QList<QUuid> BackupRunsModel::activeDestinationIDs(const BackupPlan &plan)
{
    QList<QUuid> active;
    for (const QUuid &id : plan.destinationIDs) {
        if (!plan.pausedDestinationIDs.contains(id))
            active.append(id);
    }
    return active;
}

// Checks run from cheapest to most specific: maintenance, a backup already running, the plan, then
// the guards. Up to the guards' decision no result of an earlier run is touched, so a refused or
// deferred start leaves the last run's error, summary and rows on screen.
BackupStart BackupRunsModel::startBackup(const std::optional<QUuid> &planID, bool ignoreEnvironmentGuards)
{
    OperationGate &gate = m_gate;
    ActivityFeed &activity = m_activity;
    const WorkspaceModel &workspace = m_workspace;
    if (gate.isMaintenanceRunning()) {
        // Only the user learns why; automatic work just tries again later.
        if (ignoreEnvironmentGuards) {
            activity.showError(
                QStringLiteral("正在执行完整性校验或快照清理，请稍候完成后再启动备份。"),
                QStringLiteral("An integrity check or retention prune is currently running. Wait for it to finish "
                               "before starting a backup."));
        }
        return BackupStart::refused();
    }
    if (gate.isRunning(OperationGate::Operation::backup))
        return BackupStart::refused();

    // Only an absent id means the primary plan; a plan that no longer exists starts nothing.
    const std::optional<BackupPlan> resolved = planID ? workspace.planWithID(*planID) : m_navigation.primaryPlan();
    // Covers both an unknown id and a call without an id when there is no primary plan.
    if (!resolved)
        return BackupStart::refused();
    // Works on a copy, so later changes to the workspace do not alter the plan this run was
    // started with.
    const BackupPlan plan = *resolved;
    const QList<QUuid> destinations = activeDestinationIDs(plan);

    if (!ignoreEnvironmentGuards) {
        m_system.refreshSystemSnapshot();
        // Network is required only if an active, reachable destination is not local. A plan with a
        // local disk and a paused remote one leaves this false, so the remote does not tie the run
        // to a connection.
        bool requiresNetwork = false;
        for (const RepositoryProfile &location : workspace.workspaceState().repositories) {
            if (destinations.contains(location.id) && workspace.isReachableDestination(location)
                && isNetworkLocation(location))
                requiresNetwork = true;
        }
        const GuardDecision decision
            = GuardDecision::forPlan(plan.guards, m_system.systemSnapshot(), requiresNetwork);
        if (decision.kind != GuardDecision::Kind::allow) {
            emit runDeferred(plan.id, decision);
            return BackupStart::deferred(decision);
        }
    }

    activity.clearErrorMessage();
    activity.noteMissingCredentials(std::nullopt);
    // Goes out before the gate is marked and before the plan's old results are cleared, so a
    // directly connected slot still sees the previous run's state.
    emit runStarting(plan.id);
    setLastBackupError(plan.id, std::nullopt);
    setLastBackupWarning(plan.id, std::nullopt);
    setSkippedRetentions(plan.id, std::nullopt);
    setInterruptedLocations(plan.id, std::nullopt);
    activity.clearRepositoryLock();
    setLastBackupSummary(std::nullopt);
    // Begins without a current repository, because no destination is being written yet.
    gate.begin(OperationGate::Operation::backup, std::nullopt, plan.destinationIDs);
    setActiveBackupPlanID(plan.id);
    setBackupPercentDone(0);
    setBackupFilesDone(0);
    setBackupTotalFiles(0);
    setBackupCurrentFile(QString());
    setSkippedFileLogCountInCurrentRun(0);

    QList<DestinationProgressStatus> rows;
    for (const QUuid &destinationID : destinations) {
        const std::optional<RepositoryProfile> location = workspace.locationWithID(destinationID);
        // A plan may still name a location the workspace no longer has; it gets no row.
        if (!location)
            continue;
        DestinationProgressStatus row;
        row.id = location->id;
        row.name = location->name;
        row.preset = location->backend.preset();
        row.state = initialRowState(workspace.connectionStatus(*location));
        rows.append(row);
    }
    // Replaces the previous run's rows in one step, which also withdraws the notices of locations
    // that are not in the new list.
    setDestinationStatuses(rows);

    activity.appendLog(ActivityLogEntry::Level::info,
                       QStringLiteral("开始执行备份计划「") + plan.name + QStringLiteral("」…"),
                       QStringLiteral("Starting backup plan '") + plan.name + QStringLiteral("'…"));

    // Raised before the coroutine is created, since the coroutine carries the number it must still
    // match when it settles.
    ++m_backupGeneration;
    const TaskHandlePtr task = TaskHandle::make();
    m_activeBackupTask = task;
    // Nobody awaits the detached coroutine; the outcome comes back through the model's signals and
    // fields.
    runBackupTask(task, plan, m_backupGeneration).detach();
    return BackupStart::started();
}

// Only asks the run to stop. The gate stays marked and the rows stay as they are until the stream
// has ended and settleBackupRun runs, so a new start is refused in between. Dropping the handle
// makes a second call do nothing.
void BackupRunsModel::cancelActiveBackup()
{
    if (!m_activeBackupTask)
        return;
    m_activeBackupTask->cancel();
    m_activeBackupTask = nullptr;
}

// Takes its arguments by value because they must survive the suspensions, when the caller's locals
// are long gone. It ends in one of three ways: cancelled, succeeded (no exception) or failed, and
// each of them goes on to the reload and the settling.
AsyncTask<> BackupRunsModel::runBackupTask(TaskHandlePtr task, BackupPlan plan, int generation)
{
    const QUuid planID = plan.id;
    // The destination that failed last: a run that fails with one destination's error fails
    // with the error of this one. Written by the worker, read here once it has returned.
    const auto failedDestination = std::make_shared<std::optional<QUuid>>();
    // The stream is read on a worker thread; every event is handled here, in stream order,
    // before the run's ending (posted after the last event).
    const auto readStream = [coordinator = m_context.coordinator, planID, failedDestination,
                             guard = QPointer<Self>(this)](std::stop_token stopToken) {
        // The worker captures the coordinator, the plan's id and a QPointer, and leaves the
        // model's fields alone; changes to them belong to the posted handler.
        EventStream<BackupProgressEvent> stream = coordinator->runBackup(planID);
        while (std::optional<BackupProgressEvent> event = stream.next(stopToken)) {
            if (const auto *failed = event->as<BackupProgressEvent::DestinationFailed>())
                *failedDestination = failed->repositoryID;
            WorkerThreads::post(guard, [planID, event = std::move(*event)](Self &runs) {
                runs.handleBackupEvent(event, planID);
            });
        }
    };
    const std::exception_ptr failure
        = (co_await runCatching(*m_context.workers, this, task->token(), readStream)).failure;

    const SettingsModel &settings = m_settings;
    // The stream's own ending decides: a cancel that came after it had ended changes nothing.
    const bool cancelled = failure && ResticEngineError::isCancellation(failure);
    if (cancelled) {
        m_activity.appendLog(ActivityLogEntry::Level::warning,
                             QStringLiteral("已安全取消本次备份，现有快照不受影响。"),
                             QStringLiteral("Backup cancelled safely; existing snapshots intact."));
    } else if (!failure) {
        emit runSucceeded(planID);
        setBackupPercentDone(1);
        // startBackup emptied the summary, so a value here was set since this run began. Without
        // one there are no figures to notify with.
        if (settings.notifyOnSuccess() && m_lastBackupSummary) {
            m_notifications.notifyBackupSucceeded(plan.name, m_lastBackupSummary->totalFilesProcessed,
                                                  m_lastBackupSummary->dataAdded, settings.appLanguage());
        }
    } else {
        emit runFailed(planID);
    }

    // Every ending, a cancelled one too, may have recorded destinations that were done.
    co_await m_workspace.reloadWorkspace();
    // Both refreshes finish before the run is settled, so the gate still refuses another backup
    // while they go on.
    co_await m_system.refreshCacheSize();

    if (failure && !cancelled) {
        const QString description = describeError(failure);
        // The plan may have been deleted during the run. The check follows the reload, so no error
        // entry is left behind for a plan that no longer exists.
        if (m_workspace.planWithID(planID))
            setLastBackupError(planID, SecretRedactor::redactPatterns(description, {}));
        // The destination is empty when the run failed without any destination reporting a
        // failure.
        m_activity.reportError(failure, *failedDestination);
        if (settings.notifyOnFailure()) {
            m_notifications.notifyFailure(
                settings.text(QStringLiteral("Halvet 备份异常"), QStringLiteral("Halvet Backup Error")), description);
        }
    }
    settleBackupRun(generation);
}

// Brings the workspace's notices in line before the rows are assigned, so they are already current
// when destinationStatusesChanged goes out. Going from rows A, B to rows B, C clears A's notice
// and then passes on those of B and C.
void BackupRunsModel::setDestinationStatuses(const QList<DestinationProgressStatus> &value)
{
    // A location whose row leaves the list (for another run's rows) is no longer waited for.
    for (const DestinationProgressStatus &row : std::as_const(m_destinationStatuses)) {
        if (std::none_of(value.cbegin(), value.cend(), [&row](const DestinationProgressStatus &next) { return next.id == row.id; }))
            m_workspace.noteRunNotice(row.id, {});
    }
    for (const DestinationProgressStatus &row : value)
        m_workspace.noteRunNotice(row.id, row.notice);
    PartFields::assign(*this, m_destinationStatuses, value, &Self::destinationStatusesChanged);
}

// Must come last in a run. Example: if run 4 gets here when the counter is already 5, it returns
// at once and leaves run 5's rows, gate and task alone.
void BackupRunsModel::settleBackupRun(int generation)
{
    // A newer run owns the state.
    if (generation != m_backupGeneration)
        return;
    // Nothing is waited for once the run has ended, a cancelled one too, and every row ends with
    // it: a destination whose retention was cut short keeps its backup; one whose backup had not
    // ended, or not begun, stopped with the run.
    QList<DestinationProgressStatus> rows = m_destinationStatuses;
    // Edits a copy and assigns it once, so listeners do not see a half-settled list.
    for (DestinationProgressStatus &row : rows) {
        row.notice = {};
        switch (row.state.kind) {
        case DestinationProgressStatus::State::Kind::pruning:
            row.state = DestinationProgressStatus::State::done();
            break;
        case DestinationProgressStatus::State::Kind::queued:
        case DestinationProgressStatus::State::Kind::uploading:
        case DestinationProgressStatus::State::Kind::waitingForKeyring:
            row.state = DestinationProgressStatus::State::stopped();
            break;
        // These states are already final, or name the reason the destination was not written, so
        // they stay.
        case DestinationProgressStatus::State::Kind::done:
        case DestinationProgressStatus::State::Kind::unmounted:
        case DestinationProgressStatus::State::Kind::credentialsIncomplete:
        case DestinationProgressStatus::State::Kind::failed:
        case DestinationProgressStatus::State::Kind::stopped:
            break;
        }
    }
    setDestinationStatuses(rows);
    // The gate is released after the rows are final, so whoever reacts to the end of the run finds
    // no row still uploading.
    m_gate.end(OperationGate::Operation::backup);
    setActiveBackupPlanID(std::nullopt);
    m_activeBackupTask = nullptr;
}

void BackupRunsModel::dismissBackupWarning(const QUuid &planID)
{
    setLastBackupWarning(planID, std::nullopt);
}

void BackupRunsModel::dismissSkippedRetentions(const QUuid &planID)
{
    setSkippedRetentions(planID, std::nullopt);
}

// Rebuilds the map without the lock-related entries of this location. If a plan skipped A for a
// lock and B for another reason, unlocking A leaves only B's entry.
void BackupRunsModel::forgetRetentionsSkippedForLockAt(const QUuid &locationID)
{
    QHash<QUuid, QList<SkippedRetention>> kept;
    for (auto plan = m_skippedRetentionsByPlanID.cbegin(); plan != m_skippedRetentionsByPlanID.cend(); ++plan) {
        QList<SkippedRetention> skipped = plan.value();
        skipped.removeIf([&](const SkippedRetention &retention) {
            return retention.repositoryLocked && retention.locationID == locationID;
        });
        // A plan with nothing left loses its key altogether, so the map holds no empty lists from
        // here.
        if (!skipped.isEmpty())
            kept.insert(plan.key(), skipped);
    }
    setSkippedRetentionsByPlanID(kept);
}

void BackupRunsModel::forgetPlan(const QUuid &planID)
{
    setLastBackupError(planID, std::nullopt);
    setLastBackupWarning(planID, std::nullopt);
    setSkippedRetentions(planID, std::nullopt);
    setInterruptedLocations(planID, std::nullopt);
}

// Filters all four per-plan maps by the ids in the given state; a new per-plan map needs its line
// here and in forgetPlan.
void BackupRunsModel::forgetRemovedPlans(const PersistedWorkspaceState &state)
{
    const QSet<QUuid> planIDs = WorkspaceModel::planIDsOf(state);
    setLastBackupErrorByPlanID(PartFields::onlyKeys(m_lastBackupErrorByPlanID, planIDs));
    setLastBackupWarningByPlanID(PartFields::onlyKeys(m_lastBackupWarningByPlanID, planIDs));
    setSkippedRetentionsByPlanID(PartFields::onlyKeys(m_skippedRetentionsByPlanID, planIDs));
    setInterruptedLocationsByPlanID(PartFields::onlyKeys(m_interruptedLocationsByPlanID, planIDs));
}

// Meant to be awaited once: locations are appended to those already held, so a repeated report of
// the same backup would name its location twice.
AsyncTask<> BackupRunsModel::settleInterruptedBackups()
{
    const auto settle = [coordinator = m_context.coordinator](std::stop_token) {
        return coordinator->settleInterruptedBackups();
    };
    // A workspace that cannot be read now is reported by the reading that follows; its cut-off
    // backups are found at the first start that reads it.
    const WorkOutcome<QList<InterruptedBackup>> settled
        = co_await runCatching(*m_context.workers, this, std::stop_token(), settle);
    // No value means the worker's call threw; the notices then stay as they were.
    if (!settled.value)
        co_return;
    const std::optional<QList<InterruptedBackup>> &interrupted = settled.value;
    // One notice per plan, naming its locations in the workspace's order.
    QList<QUuid> plans;
    QHash<QUuid, QStringList> locations = m_interruptedLocationsByPlanID;
    QHash<QUuid, QString> planNames;
    for (const InterruptedBackup &backup : *interrupted) {
        // A QHash has no dependable order, so this list keeps the plans in the order they first
        // appear. Records (P, A), (Q, C), (P, B) give plans P, Q and locations P: A, B and Q: C,
        // hence two log lines.
        if (!plans.contains(backup.planID))
            plans.append(backup.planID);
        locations[backup.planID].append(backup.locationName);
        planNames.insert(backup.planID, backup.planName);
    }
    for (const QUuid &planID : std::as_const(plans)) {
        m_activity.appendLog(ActivityLogEntry::Level::warning,
                             InterruptedBackupNotice::logLine(planNames.value(planID), locations.value(planID),
                                                              AppLanguage::zhHans),
                             InterruptedBackupNotice::logLine(planNames.value(planID), locations.value(planID),
                                                              AppLanguage::en));
    }
    // Assigned once after the loop, so the complete set of notices appears together.
    setInterruptedLocationsByPlanID(locations);
}

void BackupRunsModel::dismissInterruptedBackup(const QUuid &planID)
{
    setInterruptedLocations(planID, std::nullopt);
}

// Ids without an error are simply passed over, since removing an absent key changes nothing.
// Warnings and skipped retentions stay.
void BackupRunsModel::clearErrorsOfPlans(const QSet<QUuid> &planIDs)
{
    QHash<QUuid, QString> errors = m_lastBackupErrorByPlanID;
    for (const QUuid &planID : planIDs)
        errors.remove(planID);
    setLastBackupErrorByPlanID(errors);
}

// Only warnings are redone: their Chinese and English forms are kept beside them, whereas an error
// is stored as a single text and stays in the language it was written in.
void BackupRunsModel::relocalizeWarnings()
{
    setLastBackupWarningByPlanID(ActivityFeed::relocalizedEntries(m_lastBackupWarningByPlanID, m_backupWarningForms,
                                                                  m_settings.appLanguage()));
}

} // namespace halvet
