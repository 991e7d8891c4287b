// Storage locations: probing, creating, importing, the two switches, removal, unlocking and the
// recovery kit.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "ErrorDescription.h"

#include "Services/FilePanels.h"

#include "Security/SecretRedactor.h"

namespace halvet {

// Carries storage locations through their life: probing, creating, importing, editing, unlocking,
// removing and exporting a recovery kit. The methods share one pattern: the blocking coordinator
// call runs on a worker with copies of its arguments, and the view model is touched only after the
// await. A new location is settled by settleAddedLocation and a changed one by
// settleUpdatedLocation, which bring the workspace copy in line with what is stored. Removal takes
// two calls, prepareRemoveStorageLocation for the checks and confirmRemoveStorageLocation for the
// deletion, with the confirmation between them.
AsyncTask<ConnectionProbeResult> BackupWorkbenchViewModel::probeConnection(RepositoryBackend backend,
                                                                           RepositorySecrets secrets,
                                                                           std::stop_token cancel)
{
    const auto probe = [coordinator = m_coordinator, backend = std::move(backend),
                        secrets = std::move(secrets)](std::stop_token stopToken) {
        return coordinator->probeConnection(backend, secrets, stopToken);
    };
    co_return co_await onWorker(probe, std::move(cancel));
}

// Reads nothing yet: the secrets are loaded when the returned function is called, on whichever
// thread calls it. It holds the coordinator and a copy of the id, not the view model.
std::function<std::optional<RepositorySecrets>()>
BackupWorkbenchViewModel::storedSecretsReader(const QUuid &repositoryID) const
{
    return [coordinator = m_coordinator, repositoryID] { return coordinator->loadRepositorySecrets(repositoryID); };
}

// Empty means the location was not created. Once it has been, trouble while settling it becomes a
// warning in the log and the profile is still returned.
AsyncTask<std::optional<RepositoryProfile>>
BackupWorkbenchViewModel::createStorageLocation(QString name, RepositoryBackend backend, RepositorySecrets secrets,
                                                bool autoBackupOnMount, bool offerRecoveryKitExport)
{
    m_activity->clearErrorMessage();
    const auto create = [coordinator = m_coordinator, name, backend = std::move(backend),
                         secrets = std::move(secrets)](std::stop_token stopToken) {
        return coordinator->createStorageLocation(name, backend, secrets, stopToken);
    };
    const std::optional<RepositoryProfile> created = co_await onWorkerReportingFailure(create);
    if (!created)
        co_return std::nullopt;
    // A copy that can be changed, since settleAddedLocation takes it by reference and sets its
    // mount flag when the trigger was turned on.
    RepositoryProfile profile = *created;
    co_await settleAddedLocation(profile, autoBackupOnMount);
    co_await m_workspace->refreshCredentialCompleteness();
    m_workspace->noteConnectionError(profile.id, std::nullopt);
    // Only the save panel is handled here; writing the document is detached, so the steps below do
    // not wait for it and its failure does not affect the result.
    if (offerRecoveryKitExport)
        exportRecoveryKitWithPanel(profile);
    co_await m_systemStatus->refreshCacheSize();
    appendLog(ActivityLogEntry::Level::success,
              QStringLiteral("已初始化存储位置「") + profile.name + QStringLiteral("」。"),
              QStringLiteral("Initialized storage location '") + profile.name + QStringLiteral("'."));
    co_return profile;
}

// Takes the same steps as createStorageLocation without offering a recovery kit. An empty snapshot
// list is a successful import of a repository that has none; a failure gives no pair at all.
AsyncTask<std::optional<std::pair<RepositoryProfile, QList<ResticSnapshot>>>>
BackupWorkbenchViewModel::importStorageLocation(QString name, RepositoryBackend backend, RepositorySecrets secrets,
                                                bool autoBackupOnMount)
{
    m_activity->clearErrorMessage();
    const auto importLocation = [coordinator = m_coordinator, name, backend = std::move(backend),
                                 secrets = std::move(secrets)](std::stop_token stopToken) {
        return coordinator->importStorageLocation(name, backend, secrets, stopToken);
    };
    const auto imported = co_await onWorkerReportingFailure(importLocation);
    if (!imported)
        co_return std::nullopt;
    auto [profile, snapshots] = *imported;
    co_await settleAddedLocation(profile, autoBackupOnMount);
    co_await m_workspace->refreshCredentialCompleteness();
    m_workspace->noteConnectionError(profile.id, std::nullopt);
    co_await m_systemStatus->refreshCacheSize();
    const QString count = QString::number(snapshots.size());
    appendLog(ActivityLogEntry::Level::success,
              QStringLiteral("已导入存储位置「") + profile.name + QStringLiteral("」（发现 ") + count
                  + QStringLiteral(" 个快照）。"),
              QStringLiteral("Imported storage location '") + profile.name + QStringLiteral("' (") + count
                  + QStringLiteral(" snapshots)."));
    co_return std::pair(profile, snapshots);
}

// Failures of its two worker steps are logged as warnings and not thrown, because the location
// already exists. The reference has to stay valid until this finishes, which holds as both callers
// await it directly on a local.
AsyncTask<> BackupWorkbenchViewModel::settleAddedLocation(RepositoryProfile &location, bool turnMountTriggerOn)
{
    const auto warn = [this, &location](const QString &zh, const QString &en, const std::exception_ptr &failure) {
        // The reason is redacted before it is joined to the message, since error descriptions can
        // carry parts of the connection.
        const QString reason = SecretRedactor::redactPatterns(describeError(failure), {});
        appendLog(ActivityLogEntry::Level::warning,
                  QStringLiteral("已添加存储位置「") + location.name + QStringLiteral("」，但") + zh + reason,
                  QStringLiteral("Added storage location '") + location.name + QStringLiteral("', but ") + en + reason);
    };
    std::exception_ptr failure;

    // The mount trigger is a second step: the location is recorded without it first.
    if (turnMountTriggerOn) {
        // The closure works on its own copy of the location and passes no secrets. Name, backend
        // and automatic check go in unchanged, so the mount trigger is the only value that
        // differs.
        const auto turnOn = [coordinator = m_coordinator, location](std::stop_token) {
            coordinator->updateRepository(location.id, location.name, location.backend, std::nullopt, true,
                                          location.autoCheckEnabled);
            return true;
        };
        try {
            co_await onWorker(turnOn);
            // Set only after the update went through, so the profile handed back and the fallback
            // copy below do not claim a trigger that is off.
            location.autoBackupOnMount = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            warn(QStringLiteral("未能开启接入时自动备份："), QStringLiteral("auto-backup on mount could not be turned on: "),
                 failure);
            // Cleared so that from here on the variable speaks only for the reload.
            failure = nullptr;
        }
    }

    const auto load = [coordinator = m_coordinator](std::stop_token) { return coordinator->loadWorkspaceState(); };
    std::optional<PersistedWorkspaceState> state;
    try {
        state = co_await onWorker(load);
    } catch (...) {
        failure = std::current_exception();
    }
    if (state) {
        // The fresh state goes in first, then the entries kept per plan or location are pruned
        // against that same state.
        m_workspace->takeWorkspaceState(*state);
        pruneStaleStateDictionaries(*state);
        co_return;
    }
    warn(QStringLiteral("未能重新读取工作区："), QStringLiteral("the workspace could not be read again: "), failure);
    // The copy still shows the new location, which is stored.
    PersistedWorkspaceState copy = m_workspace->workspaceState();
    // The workspace may have been refreshed during the awaits above and already hold the location;
    // appending it again would list it twice.
    if (!WorkspaceModel::locationIDsOf(copy).contains(location.id))
        copy.repositories.append(location);
    m_workspace->takeWorkspaceState(copy);
}

// Unlike create and import, a failure here is thrown to the caller, who has to show it; nothing is
// settled in that case. Leaving updatedSecrets empty passes no new secrets on.
AsyncTask<PersistedWorkspaceState>
BackupWorkbenchViewModel::updateRepository(QUuid id, QString name, RepositoryBackend backend,
                                           std::optional<RepositorySecrets> updatedSecrets, bool autoBackupOnMount,
                                           bool autoCheckEnabled)
{
    m_activity->clearErrorMessage();
    const auto update = [coordinator = m_coordinator, id, name, backend = std::move(backend),
                         updatedSecrets = std::move(updatedSecrets), autoBackupOnMount,
                         autoCheckEnabled](std::stop_token) {
        return coordinator->updateRepository(id, name, backend, updatedSecrets, autoBackupOnMount, autoCheckEnabled);
    };
    const PersistedWorkspaceState state = co_await onWorker(update);
    co_await settleUpdatedLocation(id, name, state);
    co_return state;
}

// Shared by the edit form and the two switches. It takes the new state over, checks the
// credentials again and drops old errors only if they are now complete.
AsyncTask<> BackupWorkbenchViewModel::settleUpdatedLocation(QUuid id, QString name, PersistedWorkspaceState state)
{
    m_workspace->takeWorkspaceState(state);
    // Remembered before the await, because the activity state can change while the refresh is
    // suspended.
    const std::optional<QUuid> notedMissingCredentials = m_activity->missingCredentialsErrorRepoID();
    co_await m_workspace->refreshCredentialCompleteness();
    // A location without an entry counts as incomplete, so its errors stay.
    if (m_workspace->credentialCompletenessByRepoID().value(id, false)) {
        m_workspace->noteConnectionError(id, std::nullopt);
        // The message is cleared only if it was about this location; missing credentials noted for
        // another one remain on show.
        if (notedMissingCredentials == id)
            m_activity->clearErrorMessage();
    }
    appendLog(ActivityLogEntry::Level::success,
              QStringLiteral("已更新「") + name + QStringLiteral("」的连接参数与密钥环凭证。"),
              QStringLiteral("Updated connection parameters and keyring secrets for '") + name + QStringLiteral("'."));
}

void BackupWorkbenchViewModel::toggleAutoBackupOnMount(const RepositoryProfile &location, bool enabled)
{
    runLocationSwitch(location.id, WorkspaceSwitch::autoBackupOnMount, enabled).detach();
}

// The new value is the opposite of the flag in the profile passed in, so the caller needs a
// current one: an outdated copy would ask for the setting that is already stored.
void BackupWorkbenchViewModel::toggleAutoCheck(const RepositoryProfile &location)
{
    runLocationSwitch(location.id, WorkspaceSwitch::autoCheck, !location.autoCheckEnabled).detach();
}

// Both switches come through here. If the change fails, the error is reported for this location
// and the workspace copy keeps the old setting.
AsyncTask<> BackupWorkbenchViewModel::runLocationSwitch(QUuid locationID, WorkspaceSwitch which, bool on)
{
    m_activity->clearErrorMessage();
    const auto turn = [coordinator = m_coordinator, locationID, which, on](std::stop_token) {
        return coordinator->setWorkspaceSwitch(which, locationID, on);
    };
    const std::optional<PersistedWorkspaceState> state = co_await onWorkerReportingFailure(turn, locationID);
    if (!state)
        co_return;
    // The name comes from the state just returned, not from the caller's profile, so the log shows
    // the stored one.
    QString name;
    for (const RepositoryProfile &location : state->repositories) {
        if (location.id == locationID)
            name = location.name;
    }
    co_await settleUpdatedLocation(locationID, name, *state);
}

// Removes nothing. True means the confirmation may be shown; false means the location is busy, the
// plans could not be checked or a plan depends on it.
AsyncTask<bool> BackupWorkbenchViewModel::prepareRemoveStorageLocation(RepositoryProfile location)
{
    // The location a restore reads, whatever the browser shows now.
    if (m_gate->isBusy(location.id)) {
        m_activity->showError(QStringLiteral("「") + location.name
                                  + QStringLiteral("」正在执行备份、校验、清理或恢复任务，请等待完成或取消后再移除。"),
                              QStringLiteral("'") + location.name
                                  + QStringLiteral("' has an active backup, maintenance, or restore task. Wait or cancel it before "
                                                   "removing."));
        co_return false;
    }

    const auto findPlans = [coordinator = m_coordinator, id = location.id](std::stop_token) {
        return coordinator->checkPlansWithSoleDestination(id);
    };
    const std::optional<QList<BackupPlan>> found = co_await onWorkerReportingFailure(findPlans);
    // Without an answer about the plans the removal stops, since it could strand one unnoticed.
    if (!found)
        co_return false;
    const QList<BackupPlan> &soleDestinationPlans = *found;
    // With locations A and B and a plan that backs up to A alone, removing A is blocked and the
    // alert names the plan, which can be pointed at B first. If A is the only location there is
    // nowhere to move the plan, so the removal may go on.
    if (!soleDestinationPlans.isEmpty() && m_workspace->workspaceState().repositories.size() >= 2) {
        setSoleDestinationAlertPlans(soleDestinationPlans);
        setSoleDestinationBlockedRepoName(location.name);
        setIsShowingSoleDestinationAlert(true);
        co_return false;
    }
    // The only location takes the plans that back up to it alone along: the confirmation names
    // them (from these two fields) before anything is removed.
    setSoleDestinationAlertPlans(soleDestinationPlans);
    // Emptied when no plan is affected, so a name from an earlier blocked attempt does not
    // reappear.
    setSoleDestinationBlockedRepoName(soleDestinationPlans.isEmpty() ? QString() : location.name);
    co_return true;
}

// Does not repeat the busy and plan checks, so prepareRemoveStorageLocation must have returned
// true beforehand.
AsyncTask<> BackupWorkbenchViewModel::confirmRemoveStorageLocation(RepositoryProfile location)
{
    // Browsing of this location ends before the deletion, while its repository is still there;
    // this is not undone if the deletion then fails.
    if (m_restoreRepositoryID == location.id) {
        cancelBrowsingTasks();
        cleanupTransientPreviews();
        setRestoreRepositoryID(std::nullopt);
        if (m_navigation->surface() == WorkspaceSurface::restore)
            m_navigation->showSurface(WorkspaceSurface::main);
    }

    const auto removeLocation = [coordinator = m_coordinator, id = location.id](std::stop_token) {
        return coordinator->deleteRepository(id);
    };
    const std::optional<PersistedWorkspaceState> state = co_await onWorkerReportingFailure(removeLocation);
    if (!state)
        co_return;
    // The selection moves away from the removed location.
    co_await m_workspace->adoptWorkspace(*state);
    appendLog(ActivityLogEntry::Level::info,
              QStringLiteral("已从本机移除存储位置「") + location.name + QStringLiteral("」。"),
              QStringLiteral("Removed storage location '") + location.name
                  + QStringLiteral("' (remote data kept intact)."));
}

// Returns false if the lock could not be cleared, with the error reported and the earlier
// connection and plan errors kept.
AsyncTask<bool> BackupWorkbenchViewModel::unlockRepository(QUuid id)
{
    m_activity->dismissError();
    const auto unlock = [coordinator = m_coordinator, id](std::stop_token stopToken) {
        coordinator->unlockRepository(id, stopToken);
        return true;
    };
    if (!co_await onWorkerReportingFailure(unlock, id))
        co_return false;
    m_workspace->noteConnectionError(id, std::nullopt);
    // Another location may be the one noted as locked; its note has to survive this unlock.
    if (m_activity->lockedRepositoryID() == id)
        m_activity->forgetLockedRepository();
    QSet<QUuid> repairedPlans;
    for (const BackupPlan &plan : std::as_const(m_workspace->workspaceState().plans)) {
        if (!plan.destinationIDs.contains(id))
            continue;
        // A plan's error is cleared only if none of its other destinations has a connection error.
        // With destinations A and B, unlocking A clears the plan when B is fine and leaves it when
        // B is failing too.
        const bool otherStillFailing = std::any_of(
            plan.destinationIDs.cbegin(), plan.destinationIDs.cend(),
            [&](const QUuid &other) { return other != id && m_workspace->runtimeConnectionErrorByRepoID().contains(other); });
        if (!otherStillFailing)
            repairedPlans.insert(plan.id);
    }
    m_backups->clearErrorsOfPlans(repairedPlans);
    appendLog(ActivityLogEntry::Level::success, QStringLiteral("已清理仓库陈旧排他锁。"),
              QStringLiteral("Cleared stale repository locks."));
    co_return true;
}

// Picks the given location, else the selected one, else the first in the workspace, and does
// nothing if there is none. The fallbacks serve callers that have no particular location at hand.
void BackupWorkbenchViewModel::exportRecoveryKitWithPanel(const std::optional<RepositoryProfile> &location)
{
    std::optional<RepositoryProfile> target = location;
    if (!target)
        target = selectedLocation();
    if (!target && !m_workspace->workspaceState().repositories.isEmpty())
        target = m_workspace->workspaceState().repositories.constFirst();
    if (!target)
        return;
    FilePanels::SaveRequest request;
    request.title = text(QStringLiteral("导出应急恢复文档 PDF"), QStringLiteral("Export Emergency Recovery Kit PDF"));
    request.proposedFileName = recoveryKitFileName(target->name);
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.canCreateDirectories = true;
    // Closing the panel without a choice starts nothing. The export is detached, so this returns
    // before the document is written.
    if (const std::optional<QString> destination = m_filePanels->runSavePanel(request))
        runRecoveryKitExport(target->id, *destination).detach();
}

// Builds a name without path separators, colons or spaces: "My NAS: /home" turns into
// "My-NAS---home" and then "Halvet-Recovery-Kit-My-NAS-home.pdf".
QString BackupWorkbenchViewModel::recoveryKitFileName(const QString &locationName)
{
    QString name = locationName;
    for (const QChar separator : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char(' ')})
        name.replace(separator, QLatin1Char('-'));
    // Skipping empty parts shrinks runs of dashes to one and drops those at either end.
    name = name.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
    // Reached by a name that is empty or made up only of separators and dashes, such as "//".
    if (name.isEmpty())
        name = QStringLiteral("Repository");
    return QStringLiteral("Halvet-Recovery-Kit-") + name + QStringLiteral(".pdf");
}

} // namespace halvet
