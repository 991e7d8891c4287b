// Storage locations: probing, creating, importing, the two switches, removal, unlocking and the
// recovery kit.
#include "LocationOperations.h"

#include "Engine/ResticEngineError.h"

#include "ActivityFeed.h"
#include "ErrorDescription.h"
#include "LockHolderTexts.h"
#include "NavigationModel.h"
#include "OperationGate.h"
#include "PartFields.h"
#include "ReportingWork.h"
#include "SettingsModel.h"
#include "SystemStatusModel.h"
#include "WorkerThreads.h"
#include "WorkspaceModel.h"

#include "Coordinator/CoordinatorError.h"
#include "Coordinator/CoordinatorService.h"
#include "Documents/DocumentLibrary.h"
#include "Engine/ResticEngineError.h"
#include "Security/RecoveryKitPDFGenerator.h"
#include "Security/SecretRedactor.h"
#include "Services/FilePanels.h"


namespace halvet {

// The models are used by coroutines long after construction, so they have to outlive this object.
LocationOperations::LocationOperations(const WorkbenchContext &context, const SettingsModel &settings,
                                       ActivityFeed &activity, WorkspaceModel &workspace, OperationGate &gate,
                                       NavigationModel &navigation, SystemStatusModel &systemStatus,
                                       std::shared_ptr<FilePanels> filePanels,
                                       std::function<void(const QStringList &paths)> revealInFileManager,
                                       QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_activity(activity)
    , m_workspace(workspace)
    , m_gate(gate)
    , m_navigation(navigation)
    , m_systemStatus(systemStatus)
    , m_filePanels(std::move(filePanels))
    , m_revealInFileManager(std::move(revealInFileManager))
{
}

// A failure is neither reported nor turned into a value here; the awaiting caller has to deal with
// it. The caller's stop token is passed on, so the probe can be cancelled, unlike the other
// operations here, which offer their callers no token.
AsyncTask<ConnectionProbeResult> LocationOperations::probeConnection(RepositoryBackend backend,
                                                                     RepositorySecrets secrets, std::stop_token cancel)
{
    const auto probe = [coordinator = m_context.coordinator, backend = std::move(backend),
                        secrets = std::move(secrets)](std::stop_token stopToken) {
        return coordinator->probeConnection(backend, secrets, stopToken);
    };
    co_return co_await m_context.workers->run(this, std::move(cancel), probe);
}

// Returns a function and reads nothing yet: the keyring is asked when the caller runs it, on the
// thread the caller chooses. It captures the coordinator and the id but not this object, so it
// does not depend on this object's members.
std::function<StoredSecretsReading()>
LocationOperations::storedSecretsReader(const QUuid &repositoryID) const
{
    return [coordinator = m_context.coordinator, repositoryID] {
        return coordinator->readRepositorySecrets(repositoryID);
    };
}

// The parameters are taken by value because a coroutine goes on after its caller's statement has
// ended, when references to temporaries would dangle. None means that creating failed and that the
// failure has been reported; troubles after that point are warnings, as the location exists by
// then.
AsyncTask<std::optional<RepositoryProfile>>
LocationOperations::createStorageLocation(QString name, RepositoryBackend backend, RepositorySecrets secrets,
                                          bool autoBackupOnMount, bool offerRecoveryKitExport)
{
    m_activity.clearErrorMessage();
    const auto create = [coordinator = m_context.coordinator, name, backend = std::move(backend),
                         secrets = std::move(secrets)](std::stop_token stopToken) {
        return coordinator->createStorageLocation(name, backend, secrets, stopToken);
    };
    const std::optional<RepositoryProfile> created
        = co_await runReportingFailure(*m_context.workers, this, create, m_activity);
    if (!created)
        co_return std::nullopt;
    // A copy that can be changed: settleAddedLocation sets its mount switch once that is stored,
    // and the profile returned at the end carries the result.
    RepositoryProfile profile = *created;
    co_await settleAddedLocation(profile, autoBackupOnMount);
    co_await m_workspace.refreshCredentialCompleteness();
    // The location has just been reached, so a connection error noted for it no longer applies.
    m_workspace.noteConnectionError(profile.id, std::nullopt);
    // Asked after settling, so the workspace shows the location by the time the save panel opens.
    // The PDF is then written by a detached task, which this coroutine does not wait for.
    if (offerRecoveryKitExport)
        exportRecoveryKitWithPanel(profile);
    co_await m_systemStatus.refreshCacheSize();
    m_activity.appendLog(
        ActivityLogEntry::Level::success, QStringLiteral("已初始化存储位置「") + profile.name + QStringLiteral("」。"),
        QStringLiteral("Initialized storage location '") + profile.name + QStringLiteral("'."));
    co_return profile;
}

AsyncTask<std::optional<LocationOperations::Imported>>
LocationOperations::importStorageLocation(QString name, RepositoryBackend backend, RepositorySecrets secrets,
                                          bool autoBackupOnMount)
{
    m_activity.clearErrorMessage();
    const auto importLocation = [coordinator = m_context.coordinator, name, backend = std::move(backend),
                                 secrets = std::move(secrets)](std::stop_token stopToken) {
        return coordinator->importStorageLocation(name, backend, secrets, stopToken);
    };
    // runCatching hands the failure back instead of reporting it, because one kind of failure
    // below is answered by a selection and no error.
    const auto [imported, failure] = co_await runCatching(*m_context.workers, this, std::stop_token(), importLocation);
    if (failure) {
        // A repository that a stored location reaches already is not added twice: that location
        // is selected instead (the surface stays, be it the first-run wizard).
        const std::optional<QUuid> existing
            = repositoryOfCoordinatorError(failure, CoordinatorError::Kind::locationAlreadyExists);
        if (existing) {
            for (const RepositoryProfile &location : m_workspace.workspaceState().repositories) {
                if (location.id != *existing)
                    continue;
                m_navigation.moveSidebarSelection(SidebarSelection::location(location.id));
                // The location comes back without snapshots and with the last field true, which
                // tells the caller that it was there before. An ordinary import returns false
                // there.
                co_return Imported{location, {}, true};
            }
        }
        // Reached by other failures, and also when the existing location is missing from the
        // workspace copy. In that case the error is shown and the selection still moves to its id.
        m_activity.reportError(failure);
        if (existing)
            m_navigation.moveSidebarSelection(SidebarSelection::location(*existing));
        co_return std::nullopt;
    }
    // Copies out of the result, so that settleAddedLocation can change the profile.
    auto [profile, snapshots] = *imported;
    co_await settleAddedLocation(profile, autoBackupOnMount);
    co_await m_workspace.refreshCredentialCompleteness();
    m_workspace.noteConnectionError(profile.id, std::nullopt);
    co_await m_systemStatus.refreshCacheSize();
    const QString count = QString::number(snapshots.size());
    m_activity.appendLog(ActivityLogEntry::Level::success,
                         QStringLiteral("已导入存储位置「") + profile.name + QStringLiteral("」（发现 ")
                             + count + QStringLiteral(" 个快照）。"),
                         QStringLiteral("Imported storage location '") + profile.name
                             + QStringLiteral("' (") + count + QStringLiteral(" snapshots)."));
    co_return Imported{profile, snapshots, false};
}

// Brings the workspace up to date after a location was stored, for both creating and importing.
// The two steps fail separately: each failure leaves a warning in the log, and neither undoes the
// added location. The reference parameter is sound because both callers await this task while the
// profile lives in their own frame.
AsyncTask<> LocationOperations::settleAddedLocation(RepositoryProfile &location, bool turnMountTriggerOn)
{
    ActivityFeed &activity = m_activity;
    // Joins a fixed opening, the given clause and the redacted reason: "Added storage location
    // 'NAS', but the workspace could not be read again: ...".
    const auto warn = [&activity, &location](const QString &zh, const QString &en, const std::exception_ptr &failure) {
        const QString reason = SecretRedactor::redactPatterns(describeError(failure), {});
        activity.appendLog(ActivityLogEntry::Level::warning,
                           QStringLiteral("已添加存储位置「") + location.name + QStringLiteral("」，但") + zh + reason,
                           QStringLiteral("Added storage location '") + location.name + QStringLiteral("', but ") + en
                               + reason);
    };

    // The mount trigger is a second step: the location is recorded without it first.
    if (turnMountTriggerOn) {
        // Name, backend and check switch are passed as they are, and nullopt stands for no new
        // secrets, so the mount switch is the one value that differs. The work returns true just
        // to give the outcome a value.
        const auto turnOn = [coordinator = m_context.coordinator, location](std::stop_token) {
            coordinator->updateRepository(location.id, location.name, location.backend, std::nullopt, true,
                                          location.autoCheckEnabled);
            return true;
        };
        const WorkOutcome<bool> turned = co_await runCatching(*m_context.workers, this, std::stop_token(), turnOn);
        if (turned.failure) {
            warn(QStringLiteral("未能开启接入时自动备份："), QStringLiteral("auto-backup on mount could not be turned on: "),
                 turned.failure);
        } else {
            // Set only after the change was stored, so neither the caller's profile nor the
            // fallback copy below claims a switch that is off.
            location.autoBackupOnMount = true;
        }
    }

    const auto load = [coordinator = m_context.coordinator](std::stop_token) {
        return coordinator->loadWorkspaceState();
    };
    const auto [state, failure] = co_await runCatching(*m_context.workers, this, std::stop_token(), load);
    if (state) {
        m_workspace.takeWorkspaceState(*state);
        // Sent for a state that was really read; the fallback below does not send it.
        emit workspaceReread(*state);
        co_return;
    }
    warn(QStringLiteral("未能重新读取工作区："), QStringLiteral("the workspace could not be read again: "), failure);
    // The copy still shows the new location, which is stored.
    PersistedWorkspaceState copy = m_workspace.workspaceState();
    // The id is looked up first, so a location the copy already lists is not added twice.
    if (!WorkspaceModel::locationIDsOf(copy).contains(location.id))
        copy.repositories.append(location);
    m_workspace.takeWorkspaceState(copy);
}

// Saves a location's edited settings. As in probeConnection, a failure goes to the awaiting caller
// and is not reported here, and then nothing is settled. The new state is returned as well, for a
// caller that needs more than the refreshed models.
AsyncTask<PersistedWorkspaceState>
LocationOperations::updateRepository(QUuid id, QString name, RepositoryBackend backend,
                                     std::optional<RepositorySecrets> updatedSecrets, bool autoBackupOnMount,
                                     bool autoCheckEnabled)
{
    m_activity.clearErrorMessage();
    const auto update = [coordinator = m_context.coordinator, id, name, backend = std::move(backend),
                         updatedSecrets = std::move(updatedSecrets), autoBackupOnMount,
                         autoCheckEnabled](std::stop_token) {
        return coordinator->updateRepository(id, name, backend, updatedSecrets, autoBackupOnMount, autoCheckEnabled);
    };
    const PersistedWorkspaceState state = co_await m_context.workers->run(this, std::stop_token(), update);
    co_await settleUpdatedLocation(id, name, state);
    co_return state;
}

// The common ending of an edit and of a switch: both pass the state that the coordinator returned.
// The parameters are copies because they are used again after the refresh has suspended the
// coroutine.
AsyncTask<> LocationOperations::settleUpdatedLocation(QUuid id, QString name, PersistedWorkspaceState state)
{
    m_workspace.takeWorkspaceState(state);
    // Read before the refresh suspends, so the comparison below uses the location that the error
    // concerned at this point.
    const std::optional<QUuid> notedMissingCredentials = m_activity.missingCredentialsErrorRepoID();
    co_await m_workspace.refreshCredentialCompleteness();
    // A location without an entry counts as incomplete, so its noted error stays.
    if (m_workspace.credentialCompletenessByRepoID().value(id, false)) {
        m_workspace.noteConnectionError(id, std::nullopt);
        // The error message goes away only if it was about missing credentials of this very
        // location; one about another location stays in place.
        if (notedMissingCredentials == id)
            m_activity.clearErrorMessage();
    }
    m_activity.appendLog(ActivityLogEntry::Level::success,
                         QStringLiteral("已更新「") + name + QStringLiteral("」的连接参数与密钥环凭证。"),
                         QStringLiteral("Updated connection parameters and keyring secrets for '") + name
                             + QStringLiteral("'."));
}

// Takes the wanted value from the control, while toggleAutoCheck below flips the value in the
// profile it is given. The task is detached, so the caller is not told the outcome; a failure goes
// to the activity feed.
void LocationOperations::toggleAutoBackupOnMount(const RepositoryProfile &location, bool enabled)
{
    runLocationSwitch(location.id, WorkspaceSwitch::autoBackupOnMount, enabled).detach();
}

void LocationOperations::toggleAutoCheck(const RepositoryProfile &location)
{
    // The new value is the opposite of the passed profile's: a profile showing true asks for
    // false. It therefore depends on the caller passing a current profile.
    runLocationSwitch(location.id, WorkspaceSwitch::autoCheck, !location.autoCheckEnabled).detach();
}

// Stores one switch and then takes over the returned state. On failure the workspace copy is left
// alone, so it goes on showing the old value.
AsyncTask<> LocationOperations::runLocationSwitch(QUuid locationID, WorkspaceSwitch which, bool on)
{
    m_activity.clearErrorMessage();
    const auto turn = [coordinator = m_context.coordinator, locationID, which, on](std::stop_token) {
        return coordinator->setWorkspaceSwitch(which, locationID, on);
    };
    const std::optional<PersistedWorkspaceState> state
        = co_await runReportingFailure(*m_context.workers, this, turn, m_activity, locationID);
    if (!state)
        co_return;
    // The name comes from the state just stored, as the callers pass only an id. It stays empty if
    // the location is not in that state.
    QString name;
    for (const RepositoryProfile &location : state->repositories) {
        if (location.id == locationID)
            name = location.name;
    }
    co_await settleUpdatedLocation(locationID, name, *state);
}

// Decides whether a removal may go on to its confirmation, and removes nothing itself. True means
// the user can be asked; confirmRemoveStorageLocation does the deletion. False comes with an error
// shown, a failure reported or the alert raised.
AsyncTask<bool> LocationOperations::prepareRemoveStorageLocation(RepositoryProfile location)
{
    // A backup to any of its plan's destinations, a check, a prune or a restore on it: the location
    // a restore reads, whatever the browser shows now.
    if (m_gate.isBusy(location.id)) {
        m_activity.showError(
            QStringLiteral("「") + location.name
                + QStringLiteral("」正在执行备份、校验、清理或恢复任务，请等待完成或取消后再移除。"),
            QStringLiteral("'") + location.name
                + QStringLiteral("' has an active backup, maintenance, or restore task. Wait or cancel it before "
                                 "removing."));
        co_return false;
    }

    const auto findPlans = [coordinator = m_context.coordinator, id = location.id](std::stop_token) {
        return coordinator->checkPlansWithSoleDestination(id);
    };
    const std::optional<QList<BackupPlan>> found
        = co_await runReportingFailure(*m_context.workers, this, findPlans, m_activity);
    if (!found)
        co_return false;
    const QList<BackupPlan> &soleDestinationPlans = *found;
    // Plans with no other destination block the removal as long as another location exists to move
    // them to. With two locations and one such plan the alert appears; with a single location the
    // same plan is let through to the confirmation.
    if (!soleDestinationPlans.isEmpty() && m_workspace.workspaceState().repositories.size() >= 2) {
        setSoleDestinationAlertPlans(soleDestinationPlans);
        setSoleDestinationBlockedRepoName(location.name);
        // Raised last, so the plans and the name are in place when the alert shows.
        setIsShowingSoleDestinationAlert(true);
        co_return false;
    }
    // The only location takes the plans that back up to it alone along: the confirmation names
    // them (from these two fields) before anything is removed.
    setSoleDestinationAlertPlans(soleDestinationPlans);
    // Both fields are written even when no plan depends on the location, which clears what an
    // earlier blocked removal left in them.
    setSoleDestinationBlockedRepoName(soleDestinationPlans.isEmpty() ? QString() : location.name);
    co_return true;
}

// Meant to run after prepareRemoveStorageLocation returned true and the user agreed, since it
// repeats none of those checks.
AsyncTask<> LocationOperations::confirmRemoveStorageLocation(RepositoryProfile location)
{
    // Sent before the deletion starts, so listeners can let go of the location while it still
    // exists. It has gone out even if the deletion then fails.
    emit removingLocation(location.id);

    const auto removeLocation = [coordinator = m_context.coordinator, id = location.id](std::stop_token) {
        return coordinator->deleteRepository(id);
    };
    const std::optional<PersistedWorkspaceState> state
        = co_await runReportingFailure(*m_context.workers, this, removeLocation, m_activity);
    if (!state)
        co_return;
    // The selection moves away from the removed location.
    co_await m_workspace.adoptWorkspace(*state);
    // The profile was taken by value, so its name is still at hand after the location has left the
    // workspace.
    m_activity.appendLog(ActivityLogEntry::Level::info,
                         QStringLiteral("已从本机移除存储位置「") + location.name + QStringLiteral("」。"),
                         QStringLiteral("Removed storage location '") + location.name
                             + QStringLiteral("' (remote data kept intact)."));
}

// True means that the unlock went through. False covers both a reported failure and a lock that is
// still in use, which is explained to the user here.
AsyncTask<bool> LocationOperations::unlockRepository(QUuid id)
{
    m_activity.dismissError();
    // A lock that a running program holds is no failure of the unlock: it is answered here, from
    // the error that names its holder (none when no lock was left).
    const auto unlock = [coordinator = m_context.coordinator, id](std::stop_token stopToken) {
        try {
            coordinator->unlockRepository(id, stopToken);
        } catch (const ResticEngineError &error) {
            // Other engine errors are thrown on, so that runReportingFailure handles them like any
            // failure.
            if (error.kind() != ResticEngineError::Kind::lockInUse)
                throw;
            return std::optional<ResticEngineError>(error);
        }
        return std::optional<ResticEngineError>();
    };
    // The two optionals tell three results apart: no outer value is a failure already reported, an
    // outer value with an empty inner one is a finished unlock, and an inner error is a lock in
    // use.
    const std::optional<std::optional<ResticEngineError>> lockInUse
        = co_await runReportingFailure(*m_context.workers, this, unlock, m_activity, id);
    if (!lockInUse)
        co_return false;
    if (*lockInUse) {
        const std::optional<ResticLockHolder> &holder = (*lockInUse)->lockHolder();
        // Dereferences the holder, so it may be called only where one is known; both branches
        // below check that first.
        const auto phrase = [&holder](AppLanguage language) { return LockHolderTexts::phrase(*holder, language); };
        QString zh;
        QString en;
        // A lock whose holder is unknown takes the second branch, as does one held on this
        // computer; its text then leaves out the words in brackets.
        if (holder && !holder->isOnThisComputer()) {
            // Whether a program of another computer still runs cannot be seen from here; restic
            // leaves its lock until the lock has gone unrefreshed for 30 minutes.
            zh = QStringLiteral("仓库锁属于另一台电脑（") + phrase(AppLanguage::zhHans)
                + QStringLiteral("），无法从本机得知该程序是否仍在运行，因此未清理。restic 会在此锁 30 "
                                 "分钟未被刷新后将其视为陈旧锁：请等那台电脑上的备份或维护结束，或在 30 "
                                 "分钟后再点「清理陈旧锁」。");
            en = QStringLiteral("The repository's lock belongs to another computer (") + phrase(AppLanguage::en)
                + QStringLiteral("). Whether that program still runs cannot be seen from here, so the lock was left "
                                 "in place. restic treats it as stale once it has gone 30 minutes without being "
                                 "refreshed: let that computer finish its work, or choose Unlock again in 30 "
                                 "minutes.");
        } else {
            zh = QStringLiteral("仓库锁正被运行中的程序占用")
                + (holder ? QStringLiteral("（") + phrase(AppLanguage::zhHans) + QStringLiteral("）") : QString())
                + QStringLiteral("，并非陈旧锁，因此未清理。请待该程序结束后再试。");
            en = QStringLiteral("The repository's lock is in use by a running program")
                + (holder ? QStringLiteral(" (") + phrase(AppLanguage::en) + QLatin1Char(')') : QString())
                + QStringLiteral(", not stale, so it was left in place. Try again once that program has finished.");
        }
        m_activity.showError(zh, en);
        m_activity.appendLog(ActivityLogEntry::Level::warning, zh, en);
        co_return false;
    }
    // From here on the unlock succeeded, so the marks of the locked state are taken back.
    m_workspace.noteConnectionError(id, std::nullopt);
    // The feed remembers one locked repository; if it is a different one, that note has to stay.
    if (m_activity.lockedRepositoryID() == id)
        m_activity.forgetLockedRepository();
    emit repositoryUnlocked(id);
    m_activity.appendLog(ActivityLogEntry::Level::success, QStringLiteral("已清理仓库陈旧排他锁。"),
                         QStringLiteral("Cleared stale repository locks."));
    co_return true;
}

// Hides the alert only. The plans and the name keep their values until
// prepareRemoveStorageLocation sets them again.
void LocationOperations::dismissSoleDestinationAlert()
{
    setIsShowingSoleDestinationAlert(false);
}

// Picks the location in a fixed order: the one passed in, then the one selected in the sidebar,
// then the first in the workspace. With no location at all it returns without opening a panel.
void LocationOperations::exportRecoveryKitWithPanel(const std::optional<RepositoryProfile> &location)
{
    std::optional<RepositoryProfile> target = location;
    const std::optional<SidebarSelection> &selection = m_navigation.sidebarSelection();
    // If the selected id is not found, the target stays empty and the first location is used
    // below.
    if (!target && selection && selection->isLocation())
        target = m_workspace.locationWithID(selection->id());
    const QList<RepositoryProfile> &locations = m_workspace.workspaceState().repositories;
    if (!target && !locations.isEmpty())
        target = locations.constFirst();
    if (!target)
        return;
    FilePanels::SaveRequest request;
    request.title = m_settings.text(QStringLiteral("导出应急恢复文档 PDF"),
                                    QStringLiteral("Export Emergency Recovery Kit PDF"));
    request.proposedFileName = recoveryKitFileName(target->name);
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.canCreateDirectories = true;
    // A cancelled panel gives no path, and nothing is written. Only the id goes to the detached
    // task, so the coordinator works from what it has stored, not from the profile chosen here.
    if (const std::optional<QString> destination = m_filePanels->runSavePanel(request))
        runRecoveryKitExport(target->id, *destination).detach();
}

// Makes a file name that can be used across systems. Refused characters, spaces and control
// characters become dashes, then runs of dashes shrink to one: "NAS: home/backup" becomes
// "NAS--home-backup" and ends as "Halvet-Recovery-Kit-NAS-home-backup.pdf".
QString LocationOperations::recoveryKitFileName(const QString &locationName)
{
    static const QString refused = QStringLiteral("/\\: *?\"<>|");
    QString name;
    for (const QChar c : locationName)
        name += refused.contains(c) || c.category() == QChar::Other_Control ? QLatin1Char('-') : c;
    // Splitting and joining also removes dashes at both ends, including those of the name itself:
    // "-a--b-" becomes "a-b".
    name = name.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
    if (name.isEmpty())
        name = QStringLiteral("Repository");
    return QStringLiteral("Halvet-Recovery-Kit-") + name + QStringLiteral(".pdf");
}

// An empty result means that the library is loaded; otherwise it is the reason why it is not. Both
// export paths call it after writing, in the same piece of work, and tell the two log messages
// apart by it.
QString LocationOperations::missingQRCodeModule()
{
    return DocumentLibrary::shared() ? QString() : DocumentLibrary::loadError();
}

void LocationOperations::logKitWithoutQRCode(const QString &destination, const QString &missingModule)
{
    m_activity.appendLog(
        ActivityLogEntry::Level::warning,
        QStringLiteral("应急恢复文档 PDF 不含二维码（PDF 与二维码模块无法加载：") + missingModule + QStringLiteral("）：")
            + destination,
        QStringLiteral("Recovery Kit PDF without a QR code (the PDF and QR code module did not load: ") + missingModule
            + QStringLiteral(") -> ") + destination);
}

// Writes the kit of a stored location. A missing QR code module does not count as failure: the PDF
// exists, so the log gets a warning instead of a success and the file is revealed in both cases.
AsyncTask<> LocationOperations::runRecoveryKitExport(QUuid repositoryID, QString destination)
{
    const auto write = [coordinator = m_context.coordinator, repositoryID, destination](std::stop_token stopToken) {
        coordinator->exportRecoveryKitPDF(repositoryID, destination, stopToken);
        return missingQRCodeModule();
    };
    const std::optional<QString> missingModule
        = co_await runReportingFailure(*m_context.workers, this, write, m_activity);
    // No value means that the export itself failed and was reported, so there is no file to
    // reveal.
    if (!missingModule)
        co_return;
    if (missingModule->isEmpty()) {
        m_activity.appendLog(ActivityLogEntry::Level::success,
                             QStringLiteral("已导出应急恢复文档 PDF：") + destination,
                             QStringLiteral("Recovery Kit PDF -> ") + destination);
    } else {
        logKitWithoutQRCode(destination, *missingModule);
    }
    m_revealInFileManager({destination});
}

// Exports from a payload the caller has put together, without asking the coordinator, so the
// location need not be stored yet. The result is the chosen path; a cancelled panel and a failed
// export both give none, and only the failure is reported.
AsyncTask<std::optional<QString>> LocationOperations::exportDraftRecoveryKitWithPanel(RecoveryKitPayload payload)
{
    FilePanels::SaveRequest request;
    request.title = m_settings.text(QStringLiteral("导出应急恢复文档 PDF"),
                                    QStringLiteral("Export Emergency Recovery Kit PDF"));
    request.proposedFileName = recoveryKitFileName(payload.repositoryName);
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.canCreateDirectories = true;
    const std::optional<QString> destination = m_filePanels->runSavePanel(request);
    if (!destination)
        co_return std::nullopt;
    // The payload and path are copied into the work, because both are needed on this side again or
    // may be used while the coroutine is suspended.
    const auto write = [payload, path = *destination](std::stop_token) {
        RecoveryKitPDFGenerator::exportPDF(payload, path);
        return missingQRCodeModule();
    };
    const std::optional<QString> missingModule
        = co_await runReportingFailure(*m_context.workers, this, write, m_activity);
    if (!missingModule)
        co_return std::nullopt;
    // A complete PDF leaves no log line here, unlike in runRecoveryKitExport; the returned path is
    // the caller's sign of success.
    if (!missingModule->isEmpty())
        logKitWithoutQRCode(*destination, *missingModule);
    m_revealInFileManager({*destination});
    co_return destination;
}

// This setter and the two below hand the field, the new value and its change signal to
// PartFields::assign. Code in this class should set the fields through them, so that a change and
// its signal stay together.
void LocationOperations::setSoleDestinationAlertPlans(const QList<BackupPlan> &value)
{
    PartFields::assign(*this, m_soleDestinationAlertPlans, value,
                       &LocationOperations::soleDestinationAlertPlansChanged);
}

void LocationOperations::setSoleDestinationBlockedRepoName(const QString &value)
{
    PartFields::assign(*this, m_soleDestinationBlockedRepoName, value,
                       &LocationOperations::soleDestinationBlockedRepoNameChanged);
}

void LocationOperations::setIsShowingSoleDestinationAlert(bool value)
{
    PartFields::assign(*this, m_isShowingSoleDestinationAlert, value,
                       &LocationOperations::isShowingSoleDestinationAlertChanged);
}

} // namespace halvet
