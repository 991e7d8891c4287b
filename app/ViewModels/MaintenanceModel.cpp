// Integrity checks, manual retention prunes and the size of restic's cache.
#include "MaintenanceModel.h"

#include "ActivityFeed.h"
#include "ErrorDescription.h"
#include "LockHolderTexts.h"
#include "OperationGate.h"
#include "PartFields.h"
#include "ReportingWork.h"
#include "SettingsModel.h"
#include "SystemStatusModel.h"
#include "WorkerThreads.h"
#include "WorkspaceModel.h"

#include "Coordinator/CoordinatorError.h"
#include "Coordinator/CoordinatorService.h"
#include "Security/SecretRedactor.h"
#include "Services/UserNotificationService.h"
#include "Engine/ResticEngineError.h"

namespace halvet {

namespace {

// Recovers the error's type by throwing it again, since an exception_ptr can't be inspected
// directly. The pointer must not be null, as std::rethrow_exception has undefined behaviour then;
// the one caller passes the failure of a check that ended without a result.
bool isRepositoryLock(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &e) {
        return e.kind() == ResticEngineError::Kind::repositoryLocked;
    } catch (...) {
        // Errors of other types, including ones not derived from std::exception, count as no lock,
        // so nothing escapes to the caller.
        return false;
    }
}

} // namespace

using Operation = OperationGate::Operation;

MaintenanceModel::MaintenanceModel(const WorkbenchContext &context, const SettingsModel &settings,
                                   ActivityFeed &activity, WorkspaceModel &workspace, OperationGate &gate,
                                   SystemStatusModel &systemStatus, UserNotificationService &notifications,
                                   QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_activity(activity)
    , m_workspace(workspace)
    , m_gate(gate)
    , m_systemStatus(systemStatus)
    , m_notifications(notifications)
{
    // The gate also announces backups and restores, which leave through the return without
    // emitting changed(). From idle, begin(integrityCheck, R) brings two rounds:
    // isCheckingIntegrityChanged with changed here, then checkingRepositoryIDChanged with changed
    // below. During the first round checkingRepositoryID() doesn't give R yet.
    connect(&m_gate, &OperationGate::runningChanged, this, [this](Operation operation) {
        if (operation == Operation::integrityCheck)
            emit isCheckingIntegrityChanged();
        else if (operation == Operation::retentionPrune)
            emit isApplyingRetentionPruneChanged();
        else
            return;
        emit changed();
    });
    connect(&m_gate, &OperationGate::repositoryChanged, this, [this](Operation operation) {
        if (operation == Operation::integrityCheck)
            emit checkingRepositoryIDChanged();
        else if (operation == Operation::retentionPrune)
            emit pruningRepositoryIDChanged();
        else
            return;
        emit changed();
    });
    connect(&m_settings, &SettingsModel::appLanguageChanged, this, &MaintenanceModel::relocalize);
}

bool MaintenanceModel::isCheckingIntegrity() const
{
    return m_gate.isRunning(Operation::integrityCheck);
}

std::optional<QUuid> MaintenanceModel::checkingRepositoryID() const
{
    return m_gate.runningOn(Operation::integrityCheck);
}

bool MaintenanceModel::isApplyingRetentionPrune() const
{
    return m_gate.isRunning(Operation::retentionPrune);
}

std::optional<QUuid> MaintenanceModel::pruningRepositoryID() const
{
    return m_gate.runningOn(Operation::retentionPrune);
}

QString MaintenanceModel::cacheDirectory() const
{
    return m_context.coordinator->cacheDirectory();
}

AsyncTask<> MaintenanceModel::runIntegrityCheck(QUuid repositoryID, std::optional<QString> readDataSubset)
{
    // A refused check ends silently, unlike a refused prune. No co_await stands between this test
    // and begin(), so a second request on the same thread can't slip in between and meets the
    // mark.
    if (!m_gate.mayStartMaintenanceOn(repositoryID))
        co_return;
    m_gate.begin(Operation::integrityCheck, repositoryID);
    // The handle is kept in the member too, so that cancelIntegrityCheck() and cancelTasks() can
    // reach the token the worker is given below.
    const TaskHandlePtr task = TaskHandle::make();
    m_activeIntegrityTask = task;

    // The work captures the coordinator and its arguments by value and no `this`, so it touches no
    // field of the model while it runs on the workers.
    const auto check = [coordinator = m_context.coordinator, repositoryID,
                        readDataSubset](std::stop_token stopToken) {
        return coordinator->verifyRepositoryIntegrity(repositoryID, readDataSubset, stopToken);
    };
    // The work's outcome comes back as a pair instead of an exception. The branches below read
    // `failure` only when `result` is empty.
    auto [result, failure] = co_await runCatching(*m_context.workers, this, task->token(), check);

    if (result) {
        // A pass disproves both earlier findings, so the connection error and the damage note are
        // cleared before the workspace is reloaded.
        m_workspace.noteConnectionError(repositoryID, std::nullopt);
        m_workspace.noteCheckDamage(repositoryID, std::nullopt);
        setLastIntegrityResult(result);
        // The gate still marks the check as running during this wait, so no other check or prune
        // starts until the reload has finished.
        co_await m_workspace.reloadWorkspace();
        m_activity.appendLog(ActivityLogEntry::Level::success, QStringLiteral("数据完整性校验通过。"),
                             QStringLiteral("Integrity check passed with 0 errors."));
    } else if (ResticEngineError::isCancellation(failure)) {
        // Cancellation is tested before the other failures, so stopping a check leaves the
        // location's notes as they were and posts no notification.
        m_activity.appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已取消本次完整性校验。"),
                             QStringLiteral("Integrity check cancelled."));
    } else if (const std::optional<QString> damage = checkDamage(failure)) {
        // restic found the repository damaged: the connection is fine. The verdict the coordinator
        // kept shows at once, with what restic found.
        const QString found = SecretRedactor::redactPatterns(*damage, {});
        m_workspace.noteConnectionError(repositoryID, std::nullopt);
        m_workspace.noteCheckDamage(repositoryID, found);
        co_await m_workspace.reloadWorkspace();
        m_activity.appendLog(ActivityLogEntry::Level::error, QStringLiteral("数据完整性校验发现仓库已损坏：") + found,
                             QStringLiteral("The integrity check found the repository damaged: ") + found);
        // The setting governs only the desktop notification; the log entry and the damage note
        // above are written either way.
        if (m_settings.notifyOnFailure()) {
            m_notifications.notifyFailure(m_settings.text(QStringLiteral("Halvet 仓库校验发现异常"),
                                                          QStringLiteral("Halvet Integrity Check Failed")),
                                          found);
        }
    } else {
        const QString description = describeError(failure);
        // At most one note is made, and the order decides which. A ResticEngineError of kind
        // repositoryLocked, for example, is noted as a lock and never reaches the connection error
        // in the last branch, so a busy repository isn't shown as unreachable.
        if (repositoryOfCoordinatorError(failure, CoordinatorError::Kind::credentialsIncomplete))
            m_workspace.markSecretsIncomplete(repositoryID);
        else if (isRepositoryLock(failure))
            m_workspace.noteRepositoryLocked(repositoryID, SecretRedactor::redactPatterns(description, {}));
        else if (!stoppingSignal(failure)) // restic killed from outside says nothing of the connection
            m_workspace.noteConnectionError(repositoryID, SecretRedactor::redactPatterns(description, {}));
        // Reported for each failure in this branch, including a stopping signal, which leaves no
        // note on the location.
        m_activity.reportError(failure, repositoryID);
        if (m_settings.notifyOnFailure()) {
            m_notifications.notifyFailure(m_settings.text(QStringLiteral("Halvet 仓库校验发现异常"),
                                                          QStringLiteral("Halvet Integrity Check Failed")),
                                          description);
        }
    }
    // Passed, cancelled, damaged and failed checks all arrive here. Without this call
    // mayStartMaintenanceOn() would go on refusing checks and prunes on every repository. The
    // handle is dropped afterwards, so a later cancel finds nothing to stop.
    m_gate.end(Operation::integrityCheck);
    m_activeIntegrityTask = nullptr;
}

AsyncTask<> MaintenanceModel::runManualRetentionPrune(QUuid repositoryID, RetentionPreset preset)
{
    if (!m_gate.mayStartMaintenanceOn(repositoryID)) {
        // The user confirmed this prune: a refusal is said, not swallowed.
        const QString name = m_workspace.locationWithID(repositoryID).value_or(RepositoryProfile()).name;
        // A location the workspace doesn't have takes its name from a default RepositoryProfile,
        // so the refusal is shown in that case too.
        m_activity.showError(
            QStringLiteral("「") + name
                + QStringLiteral(
                    "」的快照清理未开始：另一项清理或完整性校验正在进行，或此位置正在备份。请等待完成后再试。"),
            QStringLiteral("The prune of '") + name
                + QStringLiteral("' did not start: another prune or an integrity check is running, or this location "
                                 "is being backed up. Try again when it has finished."));
        co_return;
    }
    m_activity.clearErrorMessage();
    // The previous summary goes before the work starts, so a cancelled or failed prune leaves none
    // and an old result can't pass for this run's.
    setRetentionSummary(repositoryID, std::nullopt);
    m_gate.begin(Operation::retentionPrune, repositoryID);
    const TaskHandlePtr task = TaskHandle::make();
    m_activePruneTask = task;

    // A prune that waits for another program's lock says so while it waits; one that removed the
    // lock of a program that had ended says that.
    const auto prune = [coordinator = m_context.coordinator, repositoryID, preset,
                        guard = QPointer<MaintenanceModel>(this)](std::stop_token stopToken) {
        return coordinator->applyRetentionPolicy(
            repositoryID, preset, stopToken, [guard](const ResticLockNotice &notice) {
                // The posted lambda may run after this callback has returned, so it takes its own
                // copy of the notice. The guard is a QPointer, which becomes null when the model
                // is destroyed, so the worker holds no dangling pointer to it.
                WorkerThreads::post(guard, [notice](MaintenanceModel &maintenance) {
                    if (notice.kind == ResticLockNotice::Kind::staleLockRemoved) {
                        maintenance.m_activity.appendLog(
                            ActivityLogEntry::Level::info, LockHolderTexts::staleRemovedText(notice.holder, AppLanguage::zhHans),
                            LockHolderTexts::staleRemovedText(notice.holder, AppLanguage::en));
                        // Leaves before setPruneLockWait(): removing a stale lock is logged, but
                        // pruneLockWait() stays as it was.
                        return;
                    }
                    // The captured notice is const inside this lambda, so the message is redacted
                    // in a copy before readers of pruneLockWait() can see it.
                    ResticLockNotice wait = notice;
                    wait.resticMessage = SecretRedactor::redactPatterns(notice.resticMessage, {});
                    maintenance.setPruneLockWait(wait);
                    maintenance.m_activity.appendLog(ActivityLogEntry::Level::warning,
                                                     LockHolderTexts::waitingText(notice.holder, AppLanguage::zhHans),
                                                     LockHolderTexts::waitingText(notice.holder, AppLanguage::en));
                });
            });
    };
    auto [result, failure] = co_await runCatching(*m_context.workers, this, task->token(), prune);

    if (result) {
        // A finished prune proves the repository reachable, so the connection error is cleared. It
        // doesn't judge the data, so the damage note of an earlier check stays.
        m_workspace.noteConnectionError(repositoryID, std::nullopt);
        co_await m_workspace.reloadWorkspace();
        // The cache size is read again only after success; a cancelled or failed prune skips this.
        co_await m_systemStatus.refreshCacheSize();
        const QString kept = QString::number(result->keptSnapshotsCount);
        const QString removed = QString::number(result->removedSnapshotsCount);
        // With 12 kept and 3 removed this reads "快照保留清理完成：保留 12 份快照，已回收 3 份过期快照。". Both languages
        // are built now because the counts aren't stored, and relocalize() later needs the
        // finished texts.
        const QString zh = QStringLiteral("快照保留清理完成：保留 ") + kept + QStringLiteral(" 份快照，已回收 ")
            + removed + QStringLiteral(" 份过期快照。");
        const QString en = QStringLiteral("Retention prune complete: kept ")
            + englishCount(result->keptSnapshotsCount, QStringLiteral("snapshot"), QStringLiteral("snapshots"))
            + QStringLiteral(", removed ") + removed + QStringLiteral(".");
        // Set after both waits, so the summary appears once the reloaded workspace is in place.
        setRetentionSummary(repositoryID, std::pair(zh, en));
        m_activity.appendLog(ActivityLogEntry::Level::success, zh, en);
    } else if (ResticEngineError::isCancellation(failure)) {
        m_activity.appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已取消快照清理。"),
                             QStringLiteral("Retention prune cancelled."));
    } else {
        // Unlike a failed check, a failed prune puts no connection error or lock note on the
        // location; the activity feed alone carries it.
        m_activity.reportError(failure, repositoryID);
    }
    // Nothing else in the class clears the wait, so every ending does it here, before the gate is
    // freed and the next prune can start.
    setPruneLockWait(std::nullopt);
    m_gate.end(Operation::retentionPrune);
    m_activePruneTask = nullptr;
}

// Only builds the function; nothing runs until the caller invokes it. It captures no `this` and
// neither asks nor marks the gate, so a preview doesn't show as a running prune.
std::function<RetentionPreview(std::stop_token)> MaintenanceModel::retentionPreviewer(const QUuid &repositoryID,
                                                                                    RetentionPreset preset) const
{
    return [coordinator = m_context.coordinator, repositoryID, preset](std::stop_token stopToken) {
        return coordinator->previewRetentionPolicy(repositoryID, preset, stopToken);
    };
}

void MaintenanceModel::purgeCache()
{
    // Nobody awaits the purge, so the coroutine is detached. Its failures reach the user through
    // the activity feed in runCachePurge().
    runCachePurge().detach();
}

AsyncTask<> MaintenanceModel::runCachePurge()
{
    const auto purge = [coordinator = m_context.coordinator](std::stop_token) { coordinator->purgeCache(); };
    // False means the purge failed and the feed has been told, so the size isn't read again and no
    // success is logged.
    if (!co_await runReportingFailure(*m_context.workers, this, purge, m_activity))
        co_return;
    co_await m_systemStatus.refreshCacheSize();
    m_activity.appendLog(ActivityLogEntry::Level::info, QStringLiteral("已清理本地元数据缓存。"),
                         QStringLiteral("Purged local metadata cache."));
}

AsyncTask<> MaintenanceModel::runCacheCapMaintenance(qint64 maxBytes)
{
    // Trimming is best effort: the size is read again all the same.
    const auto trim = [coordinator = m_context.coordinator, maxBytes](std::stop_token stopToken) {
        coordinator->maintainCache(maxBytes, stopToken);
    };
    // The outcome is dropped, so a failed trim is neither logged nor shown. A default stop_token
    // can never request a stop, so neither cancelTasks() nor the other cancel methods reach this
    // work.
    co_await runCatching(*m_context.workers, this, std::stop_token(), trim);
    co_await m_systemStatus.refreshCacheSize();
}

// Does nothing when no check runs. The handle stays in place until runIntegrityCheck() clears it,
// so a repeated call only asks for the same stop again.
void MaintenanceModel::cancelIntegrityCheck()
{
    // The check's own ending says it was cancelled and frees the gate.
    if (m_activeIntegrityTask)
        m_activeIntegrityTask->cancel();
}

void MaintenanceModel::cancelRetentionPrune()
{
    // The prune's own ending says it was cancelled and frees the gate.
    if (m_activePruneTask)
        m_activePruneTask->cancel();
}

// Also drops the handles at once, unlike the two single cancels. The gate isn't touched: its marks
// stay until each coroutine resumes and reaches its own end() call.
void MaintenanceModel::cancelTasks()
{
    if (m_activeIntegrityTask)
        m_activeIntegrityTask->cancel();
    m_activeIntegrityTask = nullptr;
    if (m_activePruneTask)
        m_activePruneTask->cancel();
    m_activePruneTask = nullptr;
}

// The set names the locations that stay, not those to drop: with summaries for A and B and the set
// {A}, B's goes. An empty set clears everything.
void MaintenanceModel::forgetRemovedLocations(const QSet<QUuid> &locationIDs)
{
    QHash<QUuid, QString> kept;
    for (auto it = m_lastRetentionSummaryByRepoID.cbegin(); it != m_lastRetentionSummaryByRepoID.cend(); ++it) {
        if (locationIDs.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    // Filtered by its own keys, because this table can hold more than the summaries do: clearing a
    // summary leaves its forms behind. No signal is needed, as no reader exposes the forms.
    m_retentionSummaryForms.removeIf([&](const auto &entry) { return !locationIDs.contains(entry.key()); });
    PartFields::assign(*this, m_lastRetentionSummaryByRepoID, kept,
                       &MaintenanceModel::lastRetentionSummaryByRepoIDChanged);
}

void MaintenanceModel::relocalize()
{
    // A summary is replaced only while it is still one of its forms.
    QHash<QUuid, QString> shown = m_lastRetentionSummaryByRepoID;
    // The changes are made in a copy and assigned together, so readers hear of one change however
    // many summaries switch language.
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        const auto forms = m_retentionSummaryForms.constFind(it.key());
        // Without stored forms there is nothing to translate from, so the text stays as it is.
        if (forms == m_retentionSummaryForms.cend())
            continue;
        if (const std::optional<QString> text
            = ActivityFeed::relocalized(*forms, it.value(), m_settings.appLanguage()))
            it.value() = *text;
    }
    PartFields::assign(*this, m_lastRetentionSummaryByRepoID, shown,
                       &MaintenanceModel::lastRetentionSummaryByRepoIDChanged);
}

// Each shown summary has an entry in the forms table, since both are written together here;
// relocalize() depends on that. The pair's order is Chinese first, English second, as
// SettingsModel::text() is given it.
void MaintenanceModel::setRetentionSummary(const QUuid &repositoryID,
                                           const std::optional<std::pair<QString, QString>> &forms)
{
    std::optional<QString> summary;
    if (forms) {
        m_retentionSummaryForms.insert(repositoryID, *forms);
        summary = m_settings.text(forms->first, forms->second);
    }
    PartFields::assignEntry(*this, m_lastRetentionSummaryByRepoID, repositoryID, summary,
                            &MaintenanceModel::lastRetentionSummaryByRepoIDChanged);
}

// Called only when a check passes, so after a cancelled or failed one the last passing result
// remains. The field has no signal of its own, so none is named.
void MaintenanceModel::setLastIntegrityResult(const std::optional<IntegrityCheckResult> &value)
{
    PartFields::assign(*this, m_lastIntegrityResult, value);
}

void MaintenanceModel::setPruneLockWait(const std::optional<ResticLockNotice> &value)
{
    PartFields::assign(*this, m_pruneLockWait, value, &MaintenanceModel::pruneLockWaitChanged);
}

} // namespace halvet
