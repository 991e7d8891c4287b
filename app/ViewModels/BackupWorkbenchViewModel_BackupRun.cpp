// Starting a backup run, following its stream to the end and settling its outcome.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"

#include "Services/UserNotificationService.h"

#include "Security/SecretRedactor.h"

namespace halvet {

namespace {

// Starts a backup run for one plan and follows it until its outcome has been recorded. startBackup
// refuses while other work is running, resolves the plan, applies the environment guards, resets
// what the previous run left behind and launches runBackupTask detached. That coroutine reads the
// coordinator's event stream on a worker, hands each event back to the view model and then sorts
// the ending into cancelled, succeeded or failed. settleBackupRun releases the running state as
// the last step, and only if the generation number handed out at the start is still the current
// one.
bool isNetworkLocation(const RepositoryProfile &location)
{
    return location.backend.kind() != RepositoryBackend::Kind::local;
}

// An earlier connection error does not mark the row: such a destination is queued like a connected
// one, and only a missing mount or incomplete credentials show before the run has reached it.
DestinationProgressStatus::State initialRowState(const LocationConnectionStatus &status)
{
    switch (status.kind()) {
    case LocationConnectionStatus::Kind::unmounted:
        return DestinationProgressStatus::State::unmounted();
    case LocationConnectionStatus::Kind::credentialsIncomplete:
        return DestinationProgressStatus::State::credentialsIncomplete();
    case LocationConnectionStatus::Kind::connected:
    case LocationConnectionStatus::Kind::connectionError:
        break;
    }
    return DestinationProgressStatus::State::queued();
}

} // namespace

// Returns true once a run has been launched, not when it has finished; the outcome arrives later
// through the models. With ignoreEnvironmentGuards set, the guards are skipped and a clash with
// maintenance is shown as an error.
bool BackupWorkbenchViewModel::startBackup(const std::optional<QUuid> &planID, bool ignoreEnvironmentGuards)
{
    if (m_isCheckingIntegrity || m_isApplyingRetentionPrune) {
        // Only the user learns why; automatic work just tries again later.
        if (ignoreEnvironmentGuards) {
            showError(
                QStringLiteral("正在执行完整性校验或快照清理，请稍候完成后再启动备份。"),
                QStringLiteral("An integrity check or retention prune is currently running. Wait for it to finish "
                               "before starting a backup."));
        }
        return false;
    }
    // A second start is refused because the progress, summary and task fields below hold one run
    // at a time.
    if (m_isBackingUp)
        return false;

    // Only an absent id means the primary plan; a plan that no longer exists starts nothing.
    const std::optional<BackupPlan> resolved = planID ? planWithID(*planID) : primaryPlan();
    if (!resolved)
        return false;
    const BackupPlan plan = *resolved;
    const QList<QUuid> destinations = activeDestinationIDs(plan);

    if (!ignoreEnvironmentGuards) {
        // The snapshot must be refreshed before GuardDecision reads it a few lines down, or the
        // guards would judge older conditions.
        m_systemStatus->refreshSystemSnapshot();
        // Only reachable destinations count. A plan with a local disk and a remote location that
        // is not reachable leaves this false, so the network is not demanded for a destination
        // that could not be used anyway.
        bool requiresNetwork = false;
        for (const RepositoryProfile &location : std::as_const(m_workspaceState.repositories)) {
            if (destinations.contains(location.id) && isReachableDestination(location) && isNetworkLocation(location))
                requiresNetwork = true;
        }
        const GuardDecision decision = GuardDecision::forPlan(plan.guards, m_systemStatus->systemSnapshot(), requiresNetwork);
        if (decision.kind != GuardDecision::Kind::allow) {
            // The decision is kept per plan, so deferring one plan leaves the entries of others
            // alone; the next start that passes the guards assigns an empty value here.
            PartFields::assignEntry(*m_schedulerLoop, m_schedulerLoop->m_runtimeDeferralByPlanID, plan.id, std::optional<GuardDecision>(decision),
                        &SchedulerLoop::runtimeDeferralByPlanIDChanged);
            return false;
        }
    }

    // No early return follows from here on. The resets come after every check so that a refused
    // start leaves the last run's error, warning and summary in place.
    setActiveErrorMessage(std::nullopt);
    setMissingCredentialsErrorRepoID(std::nullopt);
    PartFields::assignEntry(*m_schedulerLoop, m_schedulerLoop->m_runtimeDeferralByPlanID, plan.id, std::optional<GuardDecision>(),
                &SchedulerLoop::runtimeDeferralByPlanIDChanged);
    PartFields::assignEntry(*m_backups, m_backups->m_lastBackupErrorByPlanID, plan.id, std::optional<QString>(), &BackupRunsModel::lastBackupErrorByPlanIDChanged);
    PartFields::assignEntry(*m_backups, m_backups->m_lastBackupWarningByPlanID, plan.id, std::optional<QString>(),
                &BackupRunsModel::lastBackupWarningByPlanIDChanged);
    setIsRepositoryLockedError(false);
    setLockedRepositoryID(std::nullopt);
    m_backups->setLastBackupSummary(std::nullopt);
    // Set before the coroutine is launched, so a further call to startBackup is already turned
    // away.
    setIsBackingUp(true);
    m_backups->setActiveBackupPlanID(plan.id);
    m_backups->setBackupPercentDone(0);
    m_backups->setBackupFilesDone(0);
    m_backups->setBackupTotalFiles(0);
    m_backups->setBackupCurrentFile(QString());
    m_backups->setSkippedFileLogCountInCurrentRun(0);

    QList<DestinationProgressStatus> rows;
    for (const QUuid &destinationID : destinations) {
        const std::optional<RepositoryProfile> location = locationWithID(destinationID);
        // An id without a stored location gets no row, so there can be fewer rows than
        // destinations.
        if (!location)
            continue;
        DestinationProgressStatus row;
        row.id = location->id;
        row.name = location->name;
        row.preset = location->backend.preset();
        row.state = initialRowState(connectionStatus(*location));
        rows.append(row);
    }
    m_backups->setDestinationStatuses(rows);

    appendLog(ActivityLogEntry::Level::info, QStringLiteral("开始执行备份计划「") + plan.name + QStringLiteral("」…"),
              QStringLiteral("Starting backup plan '") + plan.name + QStringLiteral("'…"));

    // Raised first, then passed on: if the counter was 4, this run carries 5 and settles only
    // while the counter still reads 5.
    m_backups->setBackupGeneration(m_backups->m_backupGeneration + 1);
    const TaskHandlePtr task = TaskHandle::make();
    m_backups->setActiveBackupTask(task);
    runBackupTask(task, plan, m_backups->m_backupGeneration).detach();
    return true;
}

// The parameters are taken by value because startBackup detaches the coroutine and returns;
// references to its locals would dangle after the first suspension.
AsyncTask<> BackupWorkbenchViewModel::runBackupTask(TaskHandlePtr task, BackupPlan plan, int generation)
{
    const QUuid planID = plan.id;
    // The destination that failed last: a run that fails with one destination's error fails
    // with the error of this one. Written by the worker, read here once it has returned.
    const auto failedDestination = std::make_shared<std::optional<QUuid>>();
    std::exception_ptr failure;
    try {
        // The stream is read on a worker thread; every event is handled here, in stream order,
        // before the run's ending (posted after the last event).
        const auto readStream = [coordinator = m_coordinator, planID, failedDestination,
                                 guard = QPointer<Self>(this)](std::stop_token stopToken) {
            EventStream<BackupProgressEvent> stream = coordinator->runBackup(planID);
            while (std::optional<BackupProgressEvent> event = stream.next(stopToken)) {
                // Must look at the event before it is moved into the posted closure below. If A
                // fails and then B, the value left is B.
                if (const auto *failed = event->as<BackupProgressEvent::DestinationFailed>())
                    *failedDestination = failed->repositoryID;
                WorkerThreads::post(guard, [planID, event = std::move(*event)](Self &viewModel) {
                    viewModel.handleBackupEvent(event, planID);
                });
            }
        };
        co_await onWorker(readStream, task->token());
    } catch (...) {
        // C++ does not allow co_await inside a handler, so the exception is kept and dealt with
        // after the block, where the reloads can be awaited.
        failure = std::current_exception();
    }

    // The stream's own ending decides: a cancel that came after it had ended changes nothing.
    const bool cancelled = failure && isCancellation(failure);
    if (cancelled) {
        appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已安全取消本次备份，现有快照不受影响。"),
                  QStringLiteral("Backup cancelled safely; existing snapshots intact."));
    } else if (!failure) {
        // Success removes the plan's failure time and a failure sets it to now; a cancelled run
        // leaves it as it was.
        m_schedulerLoop->m_lastScheduledBackupFailureByPlanID.remove(planID);
        m_backups->setBackupPercentDone(1);
        // startBackup emptied the summary, so a run that ended without one sends no notification
        // instead of announcing old numbers.
        if (m_settings->notifyOnSuccess() && m_backups->m_lastBackupSummary) {
            m_notificationService->notifyBackupSucceeded(plan.name, m_backups->m_lastBackupSummary->totalFilesProcessed,
                                                         m_backups->m_lastBackupSummary->dataAdded, m_settings->appLanguage());
        }
    } else {
        m_schedulerLoop->m_lastScheduledBackupFailureByPlanID.insert(planID, now());
    }

    // Every ending, a cancelled one too, may have recorded destinations that were done.
    co_await reloadWorkspace();
    co_await m_systemStatus->refreshCacheSize();

    if (failure && !cancelled) {
        const QString description = describeError(failure);
        // Checked after the reload: a plan that was deleted during the run gets no error entry
        // that nothing would own.
        if (planWithID(planID)) {
            PartFields::assignEntry(*m_backups, m_backups->m_lastBackupErrorByPlanID, planID,
                        std::optional<QString>(SecretRedactor::redactPatterns(description, {})),
                        &BackupRunsModel::lastBackupErrorByPlanIDChanged);
        }
        // The destination is empty when the stream reported no failed one, for example when the
        // run could not be opened at all.
        reportError(failure, *failedDestination);
        if (m_settings->notifyOnFailure()) {
            m_notificationService->notifyFailure(
                text(QStringLiteral("Halvet 备份异常"), QStringLiteral("Halvet Backup Error")), description);
        }
    }
    settleBackupRun(generation);
}

void BackupWorkbenchViewModel::settleBackupRun(int generation)
{
    // A newer run owns the state.
    if (generation != m_backups->m_backupGeneration)
        return;
    // The plan, the repository and the task handle are released together with the flag, so no
    // finished task stays behind as the active one.
    setIsBackingUp(false);
    m_backups->setActiveBackupPlanID(std::nullopt);
    setActiveBackupRepositoryID(std::nullopt);
    m_backups->setActiveBackupTask(nullptr);
}

} // namespace halvet
