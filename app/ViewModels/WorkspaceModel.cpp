/*
 * Keeps a copy of the workspace for the GUI thread and, by location id, what is known of each
 * location's drive, secrets, errors, waits and damage, and derives one status per location from
 * these. Slow readings run in lambdas on worker threads; their results come back through a
 * co_await and are written to the fields on the GUI thread. The note methods take in what other
 * parts learn, and the status methods read the fields without waiting. A new workspace must be set
 * before its secrets are read, because that reading asks about the locations the copy holds.
 */
#include "WorkspaceModel.h"
#include "ActivityFeed.h"
#include "PartFields.h"
#include "ReportingWork.h"
#include "SettingsModel.h"
#include "WorkerThreads.h"

#include "Coordinator/CoordinatorService.h"
#include "Persistence/WorkspaceFileError.h"
#include "Persistence/WorkspaceFormatError.h"
#include "Platform/MountTable.h"
#include "Security/SecretRedactor.h"

#include <QPointer>

#include <algorithm>

namespace halvet {

WorkspaceModel::WorkspaceModel(const WorkbenchContext &context, const SettingsModel &settings, ActivityFeed &activity,
                               std::function<bool(const RepositoryProfile &)> volumeAvailability,
                               QString mountInfoPath, std::chrono::milliseconds keyringRetry, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_activity(activity)
    , text([this] { return m_settings.appLanguage(); })
    , m_volumeAvailability(std::move(volumeAvailability))
    , m_mountInfoPath(std::move(mountInfoPath))
    , m_keyringRetry(keyringRetry)
{
    // Single shot, because each reading decides anew whether another retry is due and how long to
    // wait for it.
    m_keyringRetryTimer.setSingleShot(true);
    connect(&m_keyringRetryTimer, &QTimer::timeout, this, &WorkspaceModel::keyringMayAnswer);
    // A failure that found a location's secrets incomplete marks the location.
    connect(&m_activity, &ActivityFeed::secretsFoundIncomplete, this, &WorkspaceModel::markSecretsIncomplete);
    // The coordinator tells, on the thread of the work, of the servers that do not answer the
    // work other than a backup run.
    m_context.coordinator->watchServerOutages(
        [guard = QPointer<WorkspaceModel>(this)](const QUuid &locationID, const std::optional<QString> &reason) {
            // The watcher runs on a worker thread, so it touches no field itself: it copies the id
            // and the reason, which are references valid for the call, and posts the change. The
            // guard is tested on the GUI thread, just before the call.
            WorkerThreads::post(guard, [locationID, reason](WorkspaceModel &workspace) {
                workspace.noteServerOutage(locationID, reason);
            });
        });
    // Locations that came, went or moved have their drives read again.
    connect(this, &WorkspaceModel::workspaceStateChanged, this, [this] {
        // The keys are compared first because this signal also comes for changes that say nothing
        // of drives, such as a backup's outcome. reloadWorkspace() and refreshVolumeAvailability()
        // store the keys before this can run for their locations, which avoids a second reading.
        if (volumeKeysOf(m_workspaceState.repositories) != m_volumeKeys)
            refreshVolumeAvailability().detach();
    });
}

std::optional<BackupPlan> WorkspaceModel::planWithID(const QUuid &id) const
{
    for (const BackupPlan &plan : m_workspaceState.plans) {
        if (plan.id == id)
            return plan;
    }
    return std::nullopt;
}

std::optional<RepositoryProfile> WorkspaceModel::locationWithID(const QUuid &id) const
{
    for (const RepositoryProfile &location : m_workspaceState.repositories) {
        if (location.id == id)
            return location;
    }
    return std::nullopt;
}

bool WorkspaceModel::isVolumeAvailable(const RepositoryProfile &location) const
{
    return !m_absentVolumeIDs.contains(location.id);
}

bool WorkspaceModel::isReachableDestination(const RepositoryProfile &location) const
{
    return isVolumeAvailable(location) && m_credentialCompletenessByRepoID.value(location.id, true);
}

// The first check that applies decides, from what hides the location altogether down to what
// merely failed. A location with an absent drive and a failed backup shows as unmounted here,
// while isFailing() still answers true because it skips these checks.
LocationConnectionStatus WorkspaceModel::connectionStatus(const RepositoryProfile &location,
                                                          const std::optional<QUuid> &planID) const
{
    // Until its drive and its secrets have been read, a location says nothing of itself.
    if (!haveVolumesBeenRead())
        return LocationConnectionStatus::notReadYet();
    if (!isVolumeAvailable(location))
        return LocationConnectionStatus::unmounted();
    if (!areSecretsKnown(location.id)) {
        return m_keyringUnansweredRepoIDs.contains(location.id) ? LocationConnectionStatus::keyringNotAnswering()
                                                                : LocationConnectionStatus::notReadYet();
    }
    // The entry exists at this point, since areSecretsKnown() was checked above, so the default is
    // not used.
    if (!m_credentialCompletenessByRepoID.value(location.id, true))
        return LocationConnectionStatus::credentialsIncomplete();
    // A backup run's own notice goes before an outage told by other work, so when both are held
    // the run's text is shown.
    if (const auto notice = m_runNoticeByRepoID.constFind(location.id); notice != m_runNoticeByRepoID.cend()) {
        if (notice->kind == DestinationProgressStatus::Notice::Kind::serverRetrying)
            return LocationConnectionStatus::serverNotAnswering(notice->detail);
        if (notice->kind == DestinationProgressStatus::Notice::Kind::serverSilent)
            return LocationConnectionStatus::serverNotAnswering(
                DestinationProgressStatus::silenceText(notice->silentMinutes, m_settings.appLanguage()));
        // Whatever is neither retrying nor silent is taken for a lock. This relies on
        // noteRunNotice() removing the entry for the kind none; a new kind of notice would need
        // its own branch above.
        return LocationConnectionStatus::waitingForLock(
            DestinationProgressStatus::noticeText(*notice, m_settings.appLanguage()));
    }
    if (const auto outage = m_serverOutageByRepoID.constFind(location.id); outage != m_serverOutageByRepoID.cend())
        return LocationConnectionStatus::serverNotAnswering(*outage);
    // The plan narrows only the backup outcomes: an error of other work or a failed check shows on
    // every plan's page.
    return failureStatus(location, planID).value_or(LocationConnectionStatus::connected());
}

bool WorkspaceModel::isFailing(const RepositoryProfile &location) const
{
    return failureStatus(location).has_value();
}

// Looks in a fixed order at the error of this session's other work, the last check, and then the
// plans' last backups. None of the drive, secrets or server fields are consulted, so the answer
// stays the same while one of them hides the failure.
std::optional<LocationConnectionStatus> WorkspaceModel::failureStatus(const RepositoryProfile &location,
                                                                     const std::optional<QUuid> &planID) const
{
    // A location without an entry yields an empty string, which counts as no error. The lock mark
    // alone makes no status; it only changes the kind of a message that is there.
    const QString runtimeError = m_runtimeConnectionErrorByRepoID.value(location.id);
    if (!runtimeError.isEmpty() && m_lockedRepoIDs.contains(location.id))
        return LocationConnectionStatus::repositoryLocked(runtimeError);
    if (!runtimeError.isEmpty())
        return LocationConnectionStatus::connectionError(runtimeError);
    // A check that found damage tells it as damage, with what it found when this session saw it.
    if (!location.lastCheckHealthy) {
        return LocationConnectionStatus::failedBackup(
            BackupFailureKind::damage,
            m_checkDamageByRepoID.value(location.id,
                                        text(QStringLiteral("最近一次数据完整性校验未通过"), QStringLiteral("Last integrity check failed"))),
            {});
    }
    // A plan's failed last backup here stands until that plan's next backup here: a check, a
    // test, a listing or an unlock that went well says nothing of whether the newest files are in
    // a snapshot. The newest such failure of the plans that back up here tells.
    std::optional<DestinationOutcome> failed;
    // The outcomes as the workspace holds them now: the caller's copy of the location may be older.
    const std::optional<RepositoryProfile> held = locationWithID(location.id);
    // A location the workspace does not hold is judged by the caller's copy.
    const QHash<QUuid, DestinationOutcome> outcomes = m_workspaceState.outcomesOfPlansAt(held.value_or(location));
    for (const DestinationOutcome &outcome : outcomes) {
        if (outcome.kind != DestinationOutcome::Kind::failed || (planID && outcome.planID != *planID))
            continue;
        // A hash has no dependable order, so equal times are settled by the smaller plan id. With
        // failures at 10:00 and 10:05 the second is told; with two at 10:05 it is the same plan
        // each time, and the status does not flicker between them.
        if (!failed || outcome.at > failed->at || (outcome.at == failed->at && outcome.planID < failed->planID))
            failed = outcome;
    }
    if (failed)
        return LocationConnectionStatus::failedBackup(failed->failure, failed->message, failed->planID);
    return std::nullopt;
}

// Loads the workspace and reads its drives in one piece of work, then adopts the drives before the
// workspace. On a failure the copy and the earlier drive reading stay as they were.
AsyncTask<> WorkspaceModel::reloadWorkspace()
{
    // The locations' drives are read with them, so that the workspace shows with its drives
    // from the start.
    const auto load = [coordinator = m_context.coordinator, readAbsent = absentVolumeReader()](std::stop_token) {
        PersistedWorkspaceState state = coordinator->loadWorkspaceState();
        QSet<QUuid> absent = readAbsent(state.repositories);
        return std::pair{std::move(state), std::move(absent)};
    };
    // Numbered when it starts, not when it ends, so that a reading begun later wins even if this
    // one returns after it.
    const int reading = ++m_volumeReadingsStarted;
    const WorkOutcome<std::pair<PersistedWorkspaceState, QSet<QUuid>>> outcome
        = co_await runCatching(*m_context.workers, this, std::stop_token(), load);
    if (outcome.failure) {
        if (!takeUnreadableWorkspace(outcome.failure))
            m_activity.reportError(outcome.failure);
        co_return;
    }
    // Forgetting the unreadable file here also means that the same failure, should it come back
    // later, is logged again.
    setUnreadableWorkspace(std::nullopt);
    const auto &[state, absent] = *outcome.value;
    // The keys must be set before adoptWorkspace(), whose state change compares against them;
    // otherwise the drives just read would be read again. When a later reading was taken instead,
    // its keys stay, and the comparison starts a new reading if the locations differ.
    if (adoptVolumeReading(reading, absent))
        m_volumeKeys = volumeKeysOf(state.repositories);
    co_await adoptWorkspace(state);
}

// The failure must hold an exception, because it is rethrown to find its type.
bool WorkspaceModel::takeUnreadableWorkspace(const std::exception_ptr &failure)
{
    const std::optional<UnreadableWorkspace> unreadable = unreadableWorkspaceOf(failure);
    if (!unreadable)
        return false;
    // Compared before the new value is stored, since afterwards the two would be equal. Repeated
    // failures with the same path and reason add one log entry; a changed reason adds another.
    if (unreadable != m_unreadableWorkspace) {
        m_activity.appendLog(ActivityLogEntry::Level::error, unreadable->explanation(AppLanguage::zhHans),
                             unreadable->explanation(AppLanguage::en));
    }
    setUnreadableWorkspace(unreadable);
    return true;
}

// Rethrows the failure to sort it by type. A file error of a kind other than read, like any
// unrelated exception, gives nullopt, so that a failed write is not shown as an unreadable file.
std::optional<WorkspaceModel::UnreadableWorkspace> WorkspaceModel::unreadableWorkspaceOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const WorkspaceFormatError &error) {
        return UnreadableWorkspace{error.filePath(), error.description()};
    } catch (const WorkspaceFileError &error) {
        if (error.kind() == WorkspaceFileError::Kind::read)
            return UnreadableWorkspace{error.path(), error.description()};
    } catch (...) {
    }
    return std::nullopt;
}

QString WorkspaceModel::UnreadableWorkspace::explanation(AppLanguage language) const
{
    return localized(language,
                     QStringLiteral("Halvet 无法读取其工作区文件 ") + filePath
                         + QStringLiteral("。该文件保持原样未被改动；在能读取它之前，不会运行任何计划，也无法添加存储位置。"
                                          "请修复该文件，或将其移到别处以重新开始，然后重新启动 Halvet。\n\n")
                         + reason,
                     QStringLiteral("Halvet cannot read its workspace file ") + filePath
                         + QStringLiteral(". The file is left as it is; until it can be read, no plan runs and no "
                                          "storage location can be added. Repair the file, or move it elsewhere to start "
                                          "afresh, then restart Halvet.\n\n")
                         + reason);
}

void WorkspaceModel::setUnreadableWorkspace(const std::optional<UnreadableWorkspace> &value)
{
    PartFields::assign(*this, m_unreadableWorkspace, value, &WorkspaceModel::unreadableWorkspaceChanged);
}

// Awaits run() directly instead of runCatching(), so a failure arrives as an exception and not as
// an outcome. The copy held here is not changed by it.
AsyncTask<PersistedWorkspaceState> WorkspaceModel::loadWorkspaceState()
{
    const auto load = [coordinator = m_context.coordinator](std::stop_token) {
        return coordinator->loadWorkspaceState();
    };
    co_return co_await m_context.workers->run(this, std::stop_token(), load);
}

// The order matters: the state is set first, so that slots of workspaceAdopted find the new copy
// and the reading of secrets asks about the new locations. The state is taken by value because a
// coroutine may outlive the caller's object.
AsyncTask<> WorkspaceModel::adoptWorkspace(PersistedWorkspaceState state)
{
    setWorkspaceState(state);
    forgetRemovedLocations(locationIDsOf(state));
    emit workspaceAdopted(state);
    co_await refreshCredentialCompleteness();
}

// The entries of removed locations and the known secrets stay as they are, but a change of
// locations can still start a reading of drives through the handler connected in the constructor.
void WorkspaceModel::takeWorkspaceState(const PersistedWorkspaceState &state)
{
    setWorkspaceState(state);
}

// Asks the keyring about all stored locations, merges the answers with those known before, and
// plans a retry while some location has no answer at all. The fields are set before the signals
// that tell of them, because connectionStatus() reads the completeness and the unanswered set
// together.
AsyncTask<> WorkspaceModel::refreshCredentialCompleteness()
{
    // The coordinator reads the locations stored; of the ones known here, those it leaves out
    // the keyring did not answer for.
    const QSet<QUuid> asked = locationIDsOf(m_workspaceState);
    // The ids are copied into the work, so the worker thread does not read the workspace copy
    // while the GUI thread may change it.
    const auto loadCompleteness = [coordinator = m_context.coordinator, asked](std::stop_token) {
        QHash<QUuid, bool> completeness = coordinator->loadRepositoryCredentialCompleteness();
        QSet<QUuid> unanswered;
        for (const QUuid &id : asked) {
            if (!completeness.contains(id))
                unanswered.insert(id);
        }
        return std::pair{std::move(completeness), std::move(unanswered)};
    };
    m_readingSecrets = true;
    const auto [loaded, failure]
        = co_await runCatching(*m_context.workers, this, std::stop_token(), loadCompleteness);
    // Cleared before the failure is looked at; left set after a failed reading, it would make
    // keyringMayAnswer() return early until another reading ended.
    m_readingSecrets = false;
    if (failure)
        co_return; // the coordinator answers every location; nothing to go on otherwise
    const auto &[completeness, unanswered] = *loaded;
    // Known answers stay known: a reading the keyring did not answer does not take them back.
    QHash<QUuid, bool> merged = completeness;
    // Say A is answered now, B was known as incomplete before, and C was never answered, with B
    // and C silent this time. The merged map then holds A and B, and only C remains in
    // stillUnanswered and causes a retry.
    for (const QUuid &id : unanswered) {
        if (const auto known = m_credentialCompletenessByRepoID.constFind(id); known != m_credentialCompletenessByRepoID.cend())
            merged.insert(id, *known);
    }
    QSet<QUuid> stillUnanswered;
    for (const QUuid &id : unanswered) {
        if (!merged.contains(id))
            stillUnanswered.insert(id);
    }
    const bool unansweredChanged = stillUnanswered != m_keyringUnansweredRepoIDs;
    // Must be worked out before the old set is overwritten. Going from A and B to B alone counts
    // as answered; going from A to A and B does not.
    const bool answered = !(m_keyringUnansweredRepoIDs - stillUnanswered).isEmpty();
    m_keyringUnansweredRepoIDs = stillUnanswered;
    if (merged != m_credentialCompletenessByRepoID) {
        setCredentialCompletenessByRepoID(merged);
    } else if (unansweredChanged) {
        // The statuses read both: the completeness's signal tells of either change.
        emit credentialCompletenessByRepoIDChanged();
        emit changed();
    }
    // A full set of answers resets the waiting time, so a later silence begins again with the
    // shortest wait.
    if (stillUnanswered.isEmpty()) {
        m_keyringRetries = 0;
        m_keyringRetryTimer.stop();
    } else if (!m_keyringRetryTimer.isActive() && !m_rereadingStopped) {
        // The shift gives factors 1, 2, 4 and then 8: with a base of 1000 ms the waits are 1000,
        // 2000, 4000, 8000 and 8000. A timer already running is left alone, so an extra reading in
        // between neither delays the retry nor lengthens the next wait.
        m_keyringRetryTimer.start(m_keyringRetry * (1 << std::min(m_keyringRetries, 3)));
        ++m_keyringRetries;
    }
    const std::optional<QUuid> missing = m_activity.missingCredentialsErrorRepoID();
    // A location without an answer counts as incomplete here, so the error about its missing
    // credentials stays until a reading can say otherwise.
    if (missing && merged.value(*missing, false))
        m_activity.noteMissingCredentials(std::nullopt);
    if (answered)
        emit keyringAnswered();
}

// Nothing resets the flag. It is needed beside stopping the timer because a reading still under
// way would otherwise start the timer again when it ends.
void WorkspaceModel::stopRereadingKeyring()
{
    m_rereadingStopped = true;
    m_keyringRetryTimer.stop();
}

void WorkspaceModel::keyringMayAnswer()
{
    // A reading under way is not doubled; if it ends with locations still unanswered, it sets the
    // timer itself.
    if (m_keyringUnansweredRepoIDs.isEmpty() || m_readingSecrets || m_rereadingStopped)
        return;
    // The reading replaces the pending retry, which would otherwise fire as well. When the timer
    // itself led here, it has already run out.
    m_keyringRetryTimer.stop();
    refreshCredentialCompleteness().detach();
}

AsyncTask<> WorkspaceModel::refreshVolumeAvailability()
{
    const QList<RepositoryProfile> locations = m_workspaceState.repositories;
    // Stored before the wait, so that a workspace change during the reading that leaves the
    // locations alike does not start another one.
    m_volumeKeys = volumeKeysOf(locations);
    const int reading = ++m_volumeReadingsStarted;
    const auto read = [readAbsent = absentVolumeReader(), locations](std::stop_token) { return readAbsent(locations); };
    const auto [absent, failure] = co_await runCatching(*m_context.workers, this, std::stop_token(), read);
    if (failure)
        co_return; // nothing new to go on
    adoptVolumeReading(reading, *absent);
}

// Stores false as a known answer. A reading the keyring leaves unanswered keeps it, and one that
// answers for the location replaces it.
void WorkspaceModel::markSecretsIncomplete(const QUuid &locationID)
{
    PartFields::assignEntry(*this, m_credentialCompletenessByRepoID, locationID, std::optional<bool>(false),
                            &WorkspaceModel::credentialCompletenessByRepoIDChanged);
}

// Replaces the same plan's earlier outcome and leaves those of other plans. The change is made on
// a copy and set as a whole, so that it is signalled like any other change of the workspace; an
// unknown location id changes nothing.
void WorkspaceModel::noteBackupOutcome(const QUuid &locationID, const DestinationOutcome &outcome)
{
    PersistedWorkspaceState state = m_workspaceState;
    for (RepositoryProfile &location : state.repositories) {
        if (location.id == locationID)
            location.lastOutcomeByPlan.insert(outcome.planID, outcome);
    }
    setWorkspaceState(state);
}

void WorkspaceModel::noteCheckDamage(const QUuid &locationID, const std::optional<QString> &lines)
{
    // A missing entry reads as an empty string, so noting none where nothing is known returns here
    // without a signal.
    if (m_checkDamageByRepoID.value(locationID) == lines.value_or(QString()))
        return;
    if (lines)
        m_checkDamageByRepoID.insert(locationID, *lines);
    else
        m_checkDamageByRepoID.remove(locationID);
    // The statuses read this beside the runtime errors: the errors' signal tells of it.
    emit runtimeConnectionErrorByRepoIDChanged();
    emit changed();
}

void WorkspaceModel::noteConnectionError(const QUuid &locationID, const std::optional<QString> &message)
{
    // The statuses are read from both fields: the map's signal tells of either change.
    if (m_lockedRepoIDs.remove(locationID) && m_runtimeConnectionErrorByRepoID.value(locationID) == message) {
        emit runtimeConnectionErrorByRepoIDChanged();
        emit changed();
        return;
    }
    PartFields::assignEntry(*this, m_runtimeConnectionErrorByRepoID, locationID, message,
                            &WorkspaceModel::runtimeConnectionErrorByRepoIDChanged);
}

void WorkspaceModel::noteRepositoryLocked(const QUuid &locationID, const QString &message)
{
    // The reverse case: the same text is already held as a plain error, and only its kind becomes
    // a lock.
    if (!m_lockedRepoIDs.contains(locationID) && m_runtimeConnectionErrorByRepoID.value(locationID) == message) {
        m_lockedRepoIDs.insert(locationID);
        emit runtimeConnectionErrorByRepoIDChanged();
        emit changed();
        return;
    }
    // Marked before the message is assigned, so that a slot reading the status on the signal
    // already sees a lock and not a connection error.
    m_lockedRepoIDs.insert(locationID);
    PartFields::assignEntry(*this, m_runtimeConnectionErrorByRepoID, locationID, std::optional<QString>(message),
                            &WorkspaceModel::runtimeConnectionErrorByRepoIDChanged);
}

void WorkspaceModel::noteRunNotice(const QUuid &locationID, const DestinationProgressStatus::Notice &notice)
{
    if (m_runNoticeByRepoID.value(locationID) == notice)
        return;
    // A notice of kind none is never stored, so an entry always means that a run is waiting;
    // connectionStatus() depends on this.
    if (notice.kind != DestinationProgressStatus::Notice::Kind::none)
        m_runNoticeByRepoID.insert(locationID, notice);
    else
        m_runNoticeByRepoID.remove(locationID);
    // The statuses read this beside the runtime errors: the errors' signal tells of it.
    emit runtimeConnectionErrorByRepoIDChanged();
    emit changed();
}

void WorkspaceModel::noteServerOutage(const QUuid &locationID, const std::optional<QString> &reason)
{
    // Redacted before anything else, so the text that is kept and shown has been through the
    // redactor, and the comparison below sets redacted text against redacted text.
    const std::optional<QString> redacted
        = reason ? std::optional<QString>(SecretRedactor::redactPatterns(*reason, {})) : std::nullopt;
    const auto known = m_serverOutageByRepoID.constFind(locationID);
    // A missing entry is compared as nullopt and not as an empty string, so an outage with an
    // empty reason still differs from no outage.
    if ((known == m_serverOutageByRepoID.cend() ? std::nullopt : std::optional<QString>(*known)) == redacted)
        return;
    if (redacted)
        m_serverOutageByRepoID.insert(locationID, *redacted);
    else
        m_serverOutageByRepoID.remove(locationID);
    // The statuses read this beside the runtime errors: the errors' signal tells of it.
    emit runtimeConnectionErrorByRepoIDChanged();
    emit changed();
}

// The fields pruned directly go first, so that slots run by the signals of the two setters at the
// end find them pruned already. The absent drives are not pruned here; each new reading that is
// taken replaces that set as a whole.
void WorkspaceModel::forgetRemovedLocations(const QSet<QUuid> &locationIDs)
{
    m_lockedRepoIDs.intersect(locationIDs);
    m_runNoticeByRepoID = PartFields::onlyKeys(m_runNoticeByRepoID, locationIDs);
    m_keyringUnansweredRepoIDs.intersect(locationIDs);
    m_serverOutageByRepoID = PartFields::onlyKeys(m_serverOutageByRepoID, locationIDs);
    m_checkDamageByRepoID = PartFields::onlyKeys(m_checkDamageByRepoID, locationIDs);
    setRuntimeConnectionErrorByRepoID(PartFields::onlyKeys(m_runtimeConnectionErrorByRepoID, locationIDs));
    setCredentialCompletenessByRepoID(PartFields::onlyKeys(m_credentialCompletenessByRepoID, locationIDs));
}

QSet<QUuid> WorkspaceModel::planIDsOf(const PersistedWorkspaceState &state)
{
    QSet<QUuid> ids;
    for (const BackupPlan &plan : state.plans)
        ids.insert(plan.id);
    return ids;
}

QSet<QUuid> WorkspaceModel::locationIDsOf(const PersistedWorkspaceState &state)
{
    QSet<QUuid> ids;
    for (const RepositoryProfile &location : state.repositories)
        ids.insert(location.id);
    return ids;
}

// Numbers begin at 1 and the taken number at 0, so the first result to arrive is accepted. If
// reading 5 returns before reading 4, then 4 is refused, and its older view of the drives does not
// overwrite the newer one.
bool WorkspaceModel::adoptVolumeReading(int reading, const QSet<QUuid> &absent)
{
    if (reading <= m_volumeReadingTaken)
        return false;
    // Set before the signals, so that their slots already see the drives as read.
    m_volumeReadingTaken = reading;
    if (absent != m_absentVolumeIDs) {
        m_absentVolumeIDs = absent;
        emit volumeAvailabilityChanged();
        emit changed();
    }
    return true;
}

// The returned function holds copies of what it needs and not the model, so it can run on a worker
// thread while the model changes or goes away.
std::function<QSet<QUuid>(const QList<RepositoryProfile> &)> WorkspaceModel::absentVolumeReader() const
{
    return [isAvailable = m_volumeAvailability,
            mountInfo = m_mountInfoPath](const QList<RepositoryProfile> &locations) {
        // Read at most once per call, and only when some location asks for a mount point. Being
        // local to the call, it gives all locations of one reading the same table and the next
        // reading a fresh one.
        std::optional<MountTable> mounts;
        const auto isMountPoint = [&](const QString &folder) {
            if (!mounts)
                mounts = MountTable::fromFile(mountInfo);
            return mounts->isMountPoint(folder);
        };
        QSet<QUuid> absent;
        for (const RepositoryProfile &location : locations) {
            // A given availability function replaces the mount table entirely; the table is then
            // not read.
            if (!(isAvailable ? isAvailable(location) : location.isVolumeAvailable(isMountPoint)))
                absent.insert(location.id);
        }
        return absent;
    };
}

// The list keeps the workspace's order, so reordered locations count as a change and cause a
// reading, while a new backup outcome does not.
QList<std::pair<QUuid, RepositoryBackend>> WorkspaceModel::volumeKeysOf(const QList<RepositoryProfile> &locations)
{
    QList<std::pair<QUuid, RepositoryBackend>> keys;
    for (const RepositoryProfile &location : locations)
        keys.append({location.id, location.backend});
    return keys;
}

// Changes of the workspace copy go through here, because the handler that rereads the drives hangs
// on this signal; writing the field directly would bypass it.
void WorkspaceModel::setWorkspaceState(const PersistedWorkspaceState &value)
{
    PartFields::assign(*this, m_workspaceState, value, &WorkspaceModel::workspaceStateChanged);
}

void WorkspaceModel::setCredentialCompletenessByRepoID(const QHash<QUuid, bool> &value)
{
    PartFields::assign(*this, m_credentialCompletenessByRepoID, value,
                       &WorkspaceModel::credentialCompletenessByRepoIDChanged);
}

void WorkspaceModel::setRuntimeConnectionErrorByRepoID(const QHash<QUuid, QString> &value)
{
    PartFields::assign(*this, m_runtimeConnectionErrorByRepoID, value,
                       &WorkspaceModel::runtimeConnectionErrorByRepoIDChanged);
}

} // namespace halvet
