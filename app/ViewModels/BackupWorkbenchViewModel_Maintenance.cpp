// Integrity checks, manual retention prunes and the size of restic's cache.
#include "BackupWorkbenchViewModel.h"
#include "ErrorDescription.h"

#include "Coordinator/CoordinatorError.h"
#include "Security/SecretRedactor.h"
#include "Services/UserNotificationService.h"

namespace halvet {

namespace {

// Rethrows the stored exception so that its type can be examined: only a CoordinatorError of kind
// credentialsIncomplete gives true, and whatever else was thrown gives false. The pointer must not
// be null, which holds in runIntegrityCheck because the failure branch is reached only after a
// catch has filled it.
bool isMissingCredentials(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoordinatorError &e) {
        return e.kind() == CoordinatorError::Kind::credentialsIncomplete;
    } catch (...) {
        return false;
    }
}

} // namespace

// Runs one check at a time under the operation gate and settles its outcome in one of three ways:
// passed, cancelled or failed. readDataSubset goes to the coordinator unchanged; the scheduled
// check passes "5%".
AsyncTask<> BackupWorkbenchViewModel::runIntegrityCheck(QUuid repositoryID, std::optional<QString> readDataSubset)
{
    // A refusal returns silently, before the gate, the task handle or a shown result has been
    // touched.
    if (!m_gate->mayStartMaintenanceOn(repositoryID)) {
        co_return;
    }
    // Must be matched by the end() at the bottom. The worker's exceptions are caught below, so a
    // failed or cancelled check gets there as well.
    m_gate->begin(OperationGate::Operation::integrityCheck, repositoryID);
    const TaskHandlePtr task = TaskHandle::make();
    // The worker receives this handle's token, so cancelling the handle is what asks the running
    // check to stop.
    setActiveIntegrityTask(task);

    // One of these two is set once the try block is left. The outcome is handled after it, so an
    // error thrown while the workspace reloads is not mistaken for a failed check.
    std::optional<IntegrityCheckResult> result;
    std::exception_ptr failure;
    try {
        // Captures copies and not this, so the code run by the worker touches no member of the
        // view model.
        const auto check = [coordinator = m_coordinator, repositoryID, readDataSubset](std::stop_token stopToken) {
            return coordinator->verifyRepositoryIntegrity(repositoryID, readDataSubset, stopToken);
        };
        result = co_await onWorker(check, task->token());
    } catch (...) {
        failure = std::current_exception();
    }

    if (result) {
        // A passed check shows that the location can be reached, so an earlier connection error is
        // cleared.
        m_workspace->noteConnectionError(repositoryID, std::nullopt);
        setLastIntegrityResult(result);
        co_await m_workspace->reloadWorkspace();
        appendLog(ActivityLogEntry::Level::success, QStringLiteral("数据完整性校验通过。"),
                  QStringLiteral("Integrity check passed with 0 errors."));
    } else if (isCancellation(failure)) {
        // Cancellation is tested before the general failure: it leaves a warning in the log, but
        // no error report, notification or connection error.
        appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已取消本次完整性校验。"),
                  QStringLiteral("Integrity check cancelled."));
    } else {
        const QString description = describeError(failure);
        if (isMissingCredentials(failure)) {
            // Missing credentials are recorded as such and not as a connection error, since the
            // location itself may be in order.
            m_workspace->markSecretsIncomplete(repositoryID);
        } else {
            m_workspace->noteConnectionError(repositoryID, SecretRedactor::redactPatterns(description, {}));
        }
        m_activity->reportError(failure, repositoryID);
        if (m_settings->notifyOnFailure()) {
            m_notificationService->notifyFailure(
                text(QStringLiteral("Halvet 仓库校验发现异常"), QStringLiteral("Halvet Integrity Check Failed")),
                description);
        }
    }
    // Success, cancellation and failure meet here. Without this call the gate would still count
    // the check as running.
    m_gate->end(OperationGate::Operation::integrityCheck);
    setActiveIntegrityTask(nullptr);
}

// Follows the same course as runIntegrityCheck, but explains a refusal and keeps a summary for the
// location. A failure is reported without being noted as a connection error.
AsyncTask<> BackupWorkbenchViewModel::runManualRetentionPrune(QUuid repositoryID, RetentionPreset preset)
{
    if (!m_gate->mayStartMaintenanceOn(repositoryID)) {
        // The user confirmed this prune: a refusal is said, not swallowed.
        const QString name = m_workspace->locationWithID(repositoryID).value_or(RepositoryProfile()).name;
        // The location may be gone from the workspace by now; the message then uses the name of a
        // default profile.
        m_activity->showError(QStringLiteral("「") + name
                                  + QStringLiteral(
                                      "」的快照清理未开始：另一项清理或完整性校验正在进行，或此位置正在备份。请等待完成后再试。"),
                              QStringLiteral("The prune of '") + name
                                  + QStringLiteral("' did not start: another prune or an integrity check is running, or this "
                                                   "location is being backed up. Try again when it has finished."));
        co_return;
    }
    m_activity->clearErrorMessage();
    // The old summary goes only after the gate has agreed, so a refused prune leaves it in place.
    // A cancelled or failed prune leaves none, because a new one is written on success alone.
    assignEntry(m_lastRetentionSummaryByRepoID, repositoryID, std::optional<QString>(),
                &Self::lastRetentionSummaryByRepoIDChanged);
    m_gate->begin(OperationGate::Operation::retentionPrune, repositoryID);
    const TaskHandlePtr task = TaskHandle::make();
    setActivePruneTask(task);

    std::optional<ForgetPruneResult> result;
    std::exception_ptr failure;
    try {
        const auto prune = [coordinator = m_coordinator, repositoryID, preset](std::stop_token stopToken) {
            return coordinator->applyRetentionPolicy(repositoryID, preset, stopToken);
        };
        result = co_await onWorker(prune, task->token());
    } catch (...) {
        failure = std::current_exception();
    }

    if (result) {
        m_workspace->noteConnectionError(repositoryID, std::nullopt);
        // Both reloads finish before the summary is published, so it appears beside the new
        // snapshot list and cache size.
        co_await m_workspace->reloadWorkspace();
        co_await m_systemStatus->refreshCacheSize();
        const QString kept = QString::number(result->keptSnapshotsCount);
        const QString removed = QString::number(result->removedSnapshotsCount);
        const QString zh = QStringLiteral("快照保留清理完成：保留 ") + kept + QStringLiteral(" 份快照，已回收 ")
            + removed + QStringLiteral(" 份过期快照。");
        // With 7 kept and 3 removed this reads "kept 7 snapshots, removed 3." Only the kept count
        // is followed by a noun, so only that one needs the singular and plural forms.
        const QString en = QStringLiteral("Retention prune complete: kept ")
            + englishCount(result->keptSnapshotsCount, QStringLiteral("snapshot"), QStringLiteral("snapshots"))
            + QStringLiteral(", removed ") + removed + QStringLiteral(".");
        // The summary map below holds just the one language chosen by text(). Keeping the pair as
        // well preserves the other wording.
        m_retentionSummaryForms.insert(repositoryID, std::pair(zh, en));
        assignEntry(m_lastRetentionSummaryByRepoID, repositoryID, std::optional<QString>(text(zh, en)),
                    &Self::lastRetentionSummaryByRepoIDChanged);
        appendLog(ActivityLogEntry::Level::success, zh, en);
    } else if (isCancellation(failure)) {
        appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已取消快照清理。"),
                  QStringLiteral("Retention prune cancelled."));
    } else {
        m_activity->reportError(failure, repositoryID);
    }
    m_gate->end(OperationGate::Operation::retentionPrune);
    setActivePruneTask(nullptr);
}

// Trims the cache to a limit given in bytes; updateCacheCapGB passes gigabytes already multiplied
// out. It does not ask the operation gate and reports no failure.
AsyncTask<> BackupWorkbenchViewModel::runCacheCapMaintenance(qint64 maxBytes)
{
    try {
        const auto trim = [coordinator = m_coordinator, maxBytes](std::stop_token stopToken) {
            coordinator->maintainCache(maxBytes, stopToken);
        };
        co_await onWorker(trim);
    } catch (...) {
        // trimming is best effort; the size is read again all the same
    }
    // Stands after the try block because C++ allows no co_await inside a catch handler.
    co_await m_systemStatus->refreshCacheSize();
}

// Returns at once while the purge goes on detached. Callers learn the outcome from the activity
// log or the reported error.
void BackupWorkbenchViewModel::purgeCache()
{
    runCachePurge().detach();
}

AsyncTask<> BackupWorkbenchViewModel::runCachePurge()
{
    // Kept for later so that the failure is handled outside the catch block. A failed purge ends
    // with the report: the size is not read again and no success line is logged.
    std::exception_ptr failure;
    try {
        const auto purge = [coordinator = m_coordinator](std::stop_token) { coordinator->purgeCache(); };
        co_await onWorker(purge);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_activity->reportError(failure);
        co_return;
    }
    co_await m_systemStatus->refreshCacheSize();
    appendLog(ActivityLogEntry::Level::info, QStringLiteral("已清理本地元数据缓存。"),
              QStringLiteral("Purged local metadata cache."));
}

} // namespace halvet
