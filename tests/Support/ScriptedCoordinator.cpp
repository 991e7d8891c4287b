/*
 * Stands in for the backup coordinator in tests, with an in-memory workspace, optional handlers
 * and backup runs fed by the test. An operation that has a handler logs its name first, then calls
 * the handler without holding m_lock, so the handler may block or call back into the object.
 * runBackup() pairs a stream with a ScriptedBackupRun: the test queues events from its own thread
 * and produce() hands them on from the stream's thread. One non-recursive mutex guards the
 * coordinator's data, so the helpers that lock it must be called with it free.
 */
#include "ScriptedCoordinator.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "Security/CredentialStoreError.h"
#include "Services/LocalCacheGovernor.h"

#include <stdexcept>
#include <thread>

namespace halvet::test {

// Opens the gate for good: nothing sets m_open back, so present waiters are released and a later
// wait() returns true at once.
void Gate::open()
{
    {
        std::lock_guard lock(m_lock);
        m_open = true;
    }
    m_changed.notify_all();
}

// Counts the caller as a waiter while it sleeps, which lets a test poll hasWaiter() to learn that
// the work has reached the gate before it opens the gate or stops the work.
bool Gate::wait(std::stop_token stopToken)
{
    std::unique_lock lock(m_lock);
    ++m_waiters;
    m_changed.notify_all();
    // The stop-token overload returns the predicate's value when it ends, so a gate already open
    // gives true even if a stop was requested too.
    const bool opened = m_changed.wait(lock, stopToken, [this] { return m_open; });
    --m_waiters;
    return opened;
}

bool Gate::hasWaiter() const
{
    std::lock_guard lock(m_lock);
    return m_waiters > 0;
}

// Queues the event and returns without waiting for delivery, so a test may send events before the
// stream's thread has reached produce().
void ScriptedBackupRun::send(const BackupProgressEvent &event)
{
    {
        std::lock_guard lock(m_lock);
        m_pending.push_back(event);
    }
    m_changed.notify_all();
}

// Events queued earlier are still delivered, because produce() looks at m_finished only once the
// queue is empty.
void ScriptedBackupRun::finish()
{
    {
        std::lock_guard lock(m_lock);
        m_finished = true;
    }
    m_changed.notify_all();
}

// Sets the flag and the error under one lock, so that produce() cannot see the run finished
// without its error. The error is thrown after the queued events, or dropped if a stop is noticed
// first.
void ScriptedBackupRun::fail(std::exception_ptr error)
{
    {
        std::lock_guard lock(m_lock);
        m_finished = true;
        m_failure = std::move(error);
    }
    m_changed.notify_all();
}

// Must be called before produce() notices the stop, since the flag is read once at that moment.
void ScriptedBackupRun::holdAfterStop()
{
    std::lock_guard lock(m_lock);
    m_holdsAfterStop = true;
}

// Turns true when produce() notices the stop, not when the stop is requested. With holdAfterStop()
// it is already true while the run is still held.
bool ScriptedBackupRun::wasStopped() const
{
    std::lock_guard lock(m_lock);
    return m_stopped;
}

bool ScriptedBackupRun::hasEnded() const
{
    std::lock_guard lock(m_lock);
    return m_ended;
}

// Delivers queued events in order until the run is finished or stopped. For example, two send()
// calls followed by fail() give two yields and then the exception. A stop takes precedence: events
// still in the queue are then discarded and the cancellation error is thrown, whatever error
// fail() stored.
void ScriptedBackupRun::produce(const EventStream<BackupProgressEvent>::Yield &yield, std::stop_token stopToken)
{
    // Takes m_lock itself, so each caller must unlock first or it would deadlock. It runs before
    // the throw or return that ends the stream, so a consumer that sees the end also finds
    // hasEnded() true.
    const auto end = [this] {
        std::lock_guard lock(m_lock);
        m_ended = true;
    };
    std::unique_lock lock(m_lock);
    while (true) {
        // Wakes for an event, for the end of the run or for a stop request, so the cause has to be
        // sorted out below.
        m_changed.wait(lock, stopToken, [this] { return !m_pending.empty() || m_finished; });
        // Tested before the queue, so that a consumer that has cancelled gets no further events.
        if (stopToken.stop_requested()) {
            m_stopped = true;
            // Like a restic that needs a moment to stop: the run ends when the test finishes it.
            if (m_holdsAfterStop)
                m_changed.wait(lock, [this] { return m_finished; });
            lock.unlock();
            end();
            throw ResticEngineError::cancelled();
        }
        // Tested before the finished state, so that events sent ahead of finish() or fail() are
        // not lost.
        if (!m_pending.empty()) {
            BackupProgressEvent event = std::move(m_pending.front());
            m_pending.pop_front();
            // The consumer's code runs without the lock, so the test can go on calling send(),
            // finish() or wasStopped() even while a yield takes long.
            lock.unlock();
            yield(std::move(event));
            lock.lock();
            continue;
        }
        // Reached only with an empty queue and m_finished set. The error is copied while the lock
        // is still held; a null pointer means a normal end.
        std::exception_ptr failure = m_failure;
        lock.unlock();
        end();
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
}

ScriptedCoordinator::ScriptedCoordinator() = default;

PersistedWorkspaceState ScriptedCoordinator::workspace() const
{
    std::lock_guard lock(m_lock);
    return m_workspace;
}

void ScriptedCoordinator::setWorkspace(const PersistedWorkspaceState &workspace)
{
    std::lock_guard lock(m_lock);
    m_workspace = workspace;
}

// The location need not exist yet: the value is kept by ID and is used once the workspace has a
// location with that ID.
void ScriptedCoordinator::setCredentialsComplete(const QUuid &locationID, bool complete)
{
    std::lock_guard lock(m_lock);
    m_credentialsComplete.insert(locationID, complete);
}

void ScriptedCoordinator::setCacheSizeBytes(qint64 bytes)
{
    std::lock_guard lock(m_lock);
    m_cacheSizeBytes = bytes;
}

void ScriptedCoordinator::setCredentialStore(std::shared_ptr<CredentialStoring> store)
{
    std::lock_guard lock(m_lock);
    m_credentialStore = std::move(store);
}

QStringList ScriptedCoordinator::calls() const
{
    std::lock_guard lock(m_lock);
    return m_calls;
}

// Counts exact matches of the logged name, such as "runBackup"; a name that was not logged gives
// 0.
qsizetype ScriptedCoordinator::callCount(const QString &operation) const
{
    std::lock_guard lock(m_lock);
    return m_calls.count(operation);
}

QList<std::shared_ptr<ScriptedBackupRun>> ScriptedCoordinator::backupRuns() const
{
    std::lock_guard lock(m_lock);
    return m_backupRuns;
}

// The index counts from 0 in start order, so index 1 waits until two runs have been started. A run
// that already exists is returned at once, and nullptr comes back when the limit passes first.
std::shared_ptr<ScriptedBackupRun> ScriptedCoordinator::waitForBackupRun(qsizetype index,
                                                                         std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_lock);
    if (!m_changed.wait_for(lock, limit, [&] { return m_backupRuns.size() > index; }))
        return nullptr;
    return m_backupRuns.at(index);
}

// Appends to the call log and wakes waitForBackupRun(). The lock is taken here, so callers must
// not hold m_lock.
void ScriptedCoordinator::record(const QString &operation)
{
    {
        std::lock_guard lock(m_lock);
        m_calls.append(operation);
    }
    m_changed.notify_all();
}

// Gives the location a new ID and a new credential ID and adds it to the workspace. The secrets
// are not stored anywhere, so a test that wants them readable must put them in its credential
// store under that credential ID.
RepositoryProfile ScriptedCoordinator::addLocation(const QString &name, const RepositoryBackend &backend)
{
    RepositoryProfile location(QUuid::createUuid(), name, backend, QUuid::createUuid());
    std::lock_guard lock(m_lock);
    m_workspace.repositories.append(location);
    return location;
}

EngineBinaryInfo ScriptedCoordinator::loadEngineInfo(std::stop_token stopToken)
{
    record(QStringLiteral("loadEngineInfo"));
    if (onLoadEngineInfo)
        return onLoadEngineInfo(stopToken);
    EngineBinaryInfo info;
    info.version = QStringLiteral("0.18.0");
    info.architectures = {QStringLiteral("x86_64")};
    return info;
}

PersistedWorkspaceState ScriptedCoordinator::loadWorkspaceState()
{
    record(QStringLiteral("loadWorkspaceState"));
    if (onLoadWorkspaceState)
        return onLoadWorkspaceState();
    return workspace();
}

// The default answer has one entry for each location in the workspace, true unless set otherwise.
// Values set for IDs that are not in the workspace are left out.
QHash<QUuid, bool> ScriptedCoordinator::loadRepositoryCredentialCompleteness()
{
    record(QStringLiteral("loadRepositoryCredentialCompleteness"));
    if (onLoadRepositoryCredentialCompleteness)
        return onLoadRepositoryCredentialCompleteness();
    std::lock_guard lock(m_lock);
    QHash<QUuid, bool> completeness;
    for (const RepositoryProfile &location : std::as_const(m_workspace.repositories))
        completeness.insert(location.id, m_credentialsComplete.value(location.id, true));
    return completeness;
}

std::pair<RepositoryProfile, BackupPlan>
ScriptedCoordinator::createAndInitializeRepository(const QString &, const RepositoryBackend &,
                                                   const RepositorySecrets &, const QStringList &, std::stop_token)
{
    // Thrown without a call to record(), so the attempt does not appear in calls(). There is no
    // handler for this operation.
    throw std::logic_error("createAndInitializeRepository is not scripted");
}

std::tuple<RepositoryProfile, BackupPlan, QList<ResticSnapshot>>
ScriptedCoordinator::importExistingRepository(const QString &, const RepositoryBackend &, const RepositorySecrets &,
                                              const QStringList &, std::stop_token)
{
    throw std::logic_error("importExistingRepository is not scripted");
}

// The handler runs before the location is added, so an exception from it leaves the workspace
// unchanged.
RepositoryProfile ScriptedCoordinator::createStorageLocation(const QString &name, const RepositoryBackend &backend,
                                                             const RepositorySecrets &secrets, std::stop_token)
{
    record(QStringLiteral("createStorageLocation"));
    if (onCreateStorageLocation)
        onCreateStorageLocation(name, backend, secrets);
    return addLocation(name, backend);
}

// The default import reports no snapshots, as for an empty repository, and the handler is not
// given the secrets.
std::pair<RepositoryProfile, QList<ResticSnapshot>>
ScriptedCoordinator::importStorageLocation(const QString &name, const RepositoryBackend &backend,
                                           const RepositorySecrets &, std::stop_token)
{
    record(QStringLiteral("importStorageLocation"));
    if (onImportStorageLocation)
        onImportStorageLocation(name, backend);
    return {addLocation(name, backend), {}};
}

// By default this changes the name, the backend and the two switches in place. The location keeps
// its ID and credential ID, and updatedSecrets reaches only a handler. An unknown ID throws and
// changes nothing.
PersistedWorkspaceState ScriptedCoordinator::updateRepository(const QUuid &id, const QString &name,
                                                              const RepositoryBackend &backend,
                                                              const std::optional<RepositorySecrets> &updatedSecrets,
                                                              bool autoBackupOnMount, bool autoCheckEnabled)
{
    record(QStringLiteral("updateRepository"));
    if (onUpdateRepository)
        return onUpdateRepository(id, name, backend, updatedSecrets, autoBackupOnMount, autoCheckEnabled);
    std::lock_guard lock(m_lock);
    for (RepositoryProfile &location : m_workspace.repositories) {
        if (location.id == id) {
            location.name = name;
            location.backend = backend;
            location.autoBackupOnMount = autoBackupOnMount;
            location.autoCheckEnabled = autoCheckEnabled;
            return m_workspace;
        }
    }
    throw CoordinatorError::repositoryNotFound(id);
}

// Replaces the stored plan with the same ID, or appends the plan when there is none, so one call
// serves both creating and editing.
PersistedWorkspaceState ScriptedCoordinator::saveBackupPlan(const BackupPlan &plan)
{
    record(QStringLiteral("saveBackupPlan"));
    if (onSaveBackupPlan)
        return onSaveBackupPlan(plan);
    // As the coordinator does: only the plan's own destinations can be paused.
    BackupPlan cleaned = plan;
    // With destinations A and B and paused entries B and C, only B stays paused. The filter works
    // on the copy and reads the destinations from the caller's plan.
    cleaned.pausedDestinationIDs.removeIf([&](const QUuid &id) { return !plan.destinationIDs.contains(id); });
    std::lock_guard lock(m_lock);
    for (BackupPlan &stored : m_workspace.plans) {
        if (stored.id == plan.id) {
            stored = cleaned;
            return m_workspace;
        }
    }
    m_workspace.plans.append(cleaned);
    return m_workspace;
}

// The meaning of recordID depends on the switch: a plan's ID for planEnabled, otherwise a
// location's ID. An ID of the wrong kind is therefore reported as not found.
PersistedWorkspaceState ScriptedCoordinator::setWorkspaceSwitch(WorkspaceSwitch which, const QUuid &recordID, bool on)
{
    record(QStringLiteral("setWorkspaceSwitch"));
    std::lock_guard lock(m_lock);
    if (which == WorkspaceSwitch::planEnabled) {
        for (BackupPlan &plan : m_workspace.plans) {
            if (plan.id == recordID) {
                plan.isEnabled = on;
                return m_workspace;
            }
        }
        throw CoordinatorError::planNotFound(recordID);
    }
    // Anything but planEnabled is a location's switch, and anything but autoBackupOnMount among
    // those sets autoCheckEnabled. A new WorkspaceSwitch value would land there too unless it gets
    // a case of its own.
    for (RepositoryProfile &location : m_workspace.repositories) {
        if (location.id == recordID) {
            (which == WorkspaceSwitch::autoBackupOnMount ? location.autoBackupOnMount : location.autoCheckEnabled) = on;
            return m_workspace;
        }
    }
    throw CoordinatorError::repositoryNotFound(recordID);
}

// An exception from the handler keeps the plan. An unknown ID is no error: the workspace comes
// back as it was.
PersistedWorkspaceState ScriptedCoordinator::deleteBackupPlan(const QUuid &id)
{
    record(QStringLiteral("deleteBackupPlan"));
    if (onDeleteBackupPlan)
        onDeleteBackupPlan(id);
    std::lock_guard lock(m_lock);
    m_workspace.plans.removeIf([&](const BackupPlan &plan) { return plan.id == id; });
    return m_workspace;
}

QList<BackupPlan> ScriptedCoordinator::checkPlansWithSoleDestination(const QUuid &repositoryID)
{
    record(QStringLiteral("checkPlansWithSoleDestination"));
    std::lock_guard lock(m_lock);
    QList<BackupPlan> plans;
    for (const BackupPlan &plan : std::as_const(m_workspace.plans)) {
        // Compares the whole list, so a plan with destinations A and B is not reported for A,
        // while a plan with A alone is. Whether the destination is paused plays no part.
        if (plan.destinationIDs == QList<QUuid>{repositoryID})
            plans.append(plan);
    }
    return plans;
}

// Removes the location and every reference to it in the plans, then the plans left without a
// destination. Deleting A turns a plan for A and B into one for B, and removes a plan for A alone.
PersistedWorkspaceState ScriptedCoordinator::deleteRepository(const QUuid &id)
{
    record(QStringLiteral("deleteRepository"));
    if (onDeleteRepository)
        return onDeleteRepository(id);
    std::lock_guard lock(m_lock);
    m_workspace.repositories.removeIf([&](const RepositoryProfile &location) { return location.id == id; });
    for (BackupPlan &plan : m_workspace.plans) {
        plan.destinationIDs.removeAll(id);
        plan.pausedDestinationIDs.removeAll(id);
    }
    // Has to follow the loop above, which is what empties the destination lists.
    m_workspace.plans.removeIf([](const BackupPlan &plan) { return plan.destinationIDs.isEmpty(); });
    return m_workspace;
}

// The run is held by both the list and the stream's producer, so the test can still query it after
// the stream has ended. The producer also uses this object, which must therefore outlive the
// stream's work.
EventStream<BackupProgressEvent> ScriptedCoordinator::runBackup(const QUuid &planID)
{
    auto run = std::make_shared<ScriptedBackupRun>(planID);
    {
        // The run is added before record() because that call sends the notification. In the other
        // order, waitForBackupRun() could wake, find no run and sleep on until its limit.
        std::lock_guard lock(m_lock);
        m_backupRuns.append(run);
    }
    record(QStringLiteral("runBackup"));
    return EventStream<BackupProgressEvent>::start(
        [this, run, planID](const EventStream<BackupProgressEvent>::Yield &yield, std::stop_token stopToken) {
            // The destinations' outcomes are kept in the workspace, as the real coordinator keeps them.
            run->produce(
                [this, planID, &yield](BackupProgressEvent event) {
                    // Stored before the event is passed on, so a consumer that reloads the
                    // workspace on receiving the event already finds the outcome there.
                    keepOutcome(planID, event);
                    yield(std::move(event));
                },
                stopToken);
        });
}

// Only a destination's failure or completion leaves an outcome; other events return early. A
// failure due to incomplete credentials is left out as well, so the location's earlier outcome for
// the plan stays.
void ScriptedCoordinator::keepOutcome(const QUuid &planID, const BackupProgressEvent &event)
{
    std::optional<std::pair<QUuid, DestinationOutcome>> outcome;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (const auto *failed = event.as<BackupProgressEvent::DestinationFailed>(); failed && !failed->credentialsIncomplete)
        outcome = std::pair(failed->repositoryID, DestinationOutcome::failed(planID, now, failed->failure, failed->message));
    else if (const auto *completed = event.as<BackupProgressEvent::DestinationCompleted>())
        outcome = std::pair(completed->repositoryID, DestinationOutcome::succeeded(planID, now));
    if (!outcome)
        return;
    // Locked only now, after the outcome is built. Outcomes are keyed by plan, so two plans that
    // share a location do not overwrite each other's. If the location has been deleted during the
    // run, nothing is stored.
    std::lock_guard lock(m_lock);
    for (RepositoryProfile &location : m_workspace.repositories) {
        if (location.id == outcome->first)
            location.lastOutcomeByPlan.insert(planID, outcome->second);
    }
}

QList<ResticSnapshot> ScriptedCoordinator::verifyConnection(const RepositoryBackend &, const RepositorySecrets &,
                                                            std::stop_token)
{
    // Like the other operations that cannot be scripted, it throws without being logged.
    throw std::logic_error("verifyConnection is not scripted");
}

// The returned handler holds a reference to the flag, so the flag must live until the last probe
// has ended. It fits onProbeConnection.
std::function<ConnectionProbeResult(const RepositoryBackend &, const RepositorySecrets &, std::stop_token)>
ScriptedCoordinator::probeUntilStopped(std::atomic<bool> &stopped)
{
    return [&stopped](const RepositoryBackend &, const RepositorySecrets &,
                      std::stop_token stopToken) -> ConnectionProbeResult {
        while (!stopToken.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Set before the throw, so whoever receives the cancellation already sees the flag as
        // true.
        stopped = true;
        throw ResticEngineError::cancelled();
    };
}

ConnectionProbeResult ScriptedCoordinator::probeConnection(const RepositoryBackend &backend,
                                                           const RepositorySecrets &secrets, std::stop_token stopToken)
{
    record(QStringLiteral("probeConnection"));
    if (onProbeConnection)
        return onProbeConnection(backend, secrets, stopToken);
    return ConnectionProbeResult::emptyLocationReadyToInitialize();
}

// Without a handler the check passes at once and hands back the requested subset, so a caller can
// see which one was asked for.
IntegrityCheckResult ScriptedCoordinator::verifyRepositoryIntegrity(const QUuid &repositoryID,
                                                                    const std::optional<QString> &readDataSubset,
                                                                    std::stop_token stopToken)
{
    record(QStringLiteral("verifyRepositoryIntegrity"));
    if (onVerifyRepositoryIntegrity)
        return onVerifyRepositoryIntegrity(repositoryID, readDataSubset, stopToken);
    return IntegrityCheckResult{true, QStringLiteral("no errors were found"), QDateTime::currentDateTimeUtc(),
                                readDataSubset};
}

// The call is logged before the test for a handler, so calls() shows it even when it fails as not
// scripted. The other snapshot reads, restores and exports below work the same way.
QList<ResticSnapshot> ScriptedCoordinator::listSnapshots(const QUuid &repositoryID, std::stop_token stopToken)
{
    record(QStringLiteral("listSnapshots"));
    if (!onListSnapshots)
        throw std::logic_error("listSnapshots is not scripted");
    return onListSnapshots(repositoryID, stopToken);
}

QList<ResticNode> ScriptedCoordinator::listSnapshotDirectory(const QUuid &repositoryID, const QString &snapshotID,
                                                             const std::optional<QString> &directoryPath,
                                                             bool recursive, std::stop_token stopToken)
{
    record(QStringLiteral("listSnapshotDirectory"));
    if (!onListSnapshotDirectory)
        throw std::logic_error("listSnapshotDirectory is not scripted");
    return onListSnapshotDirectory(repositoryID, snapshotID, directoryPath, recursive, stopToken);
}

QList<ResticNode> ScriptedCoordinator::findSnapshotNodes(const QUuid &repositoryID, const QString &snapshotID,
                                                         const QString &pattern, std::stop_token stopToken)
{
    record(QStringLiteral("findSnapshotNodes"));
    if (!onFindSnapshotNodes)
        throw std::logic_error("findSnapshotNodes is not scripted");
    return onFindSnapshotNodes(repositoryID, snapshotID, pattern, stopToken);
}

void ScriptedCoordinator::dumpFile(const QUuid &repositoryID, const QString &snapshotID, const QString &nodePath,
                                   const QString &destinationFileURL, std::stop_token stopToken)
{
    record(QStringLiteral("dumpFile"));
    if (!onDumpFile)
        throw std::logic_error("dumpFile is not scripted");
    onDumpFile(repositoryID, snapshotID, nodePath, destinationFileURL, stopToken);
}

void ScriptedCoordinator::restoreSymbolicLink(const QUuid &repositoryID, const QString &snapshotID,
                                              const QString &nodePath, const QString &destinationPath,
                                              std::stop_token stopToken)
{
    record(QStringLiteral("restoreSymbolicLink"));
    if (!onRestoreSymbolicLink)
        throw std::logic_error("restoreSymbolicLink is not scripted");
    onRestoreSymbolicLink(repositoryID, snapshotID, nodePath, destinationPath, stopToken);
}

EventStream<RestoreProgressEvent> ScriptedCoordinator::restorePaths(const QUuid &repositoryID,
                                                                    const QString &snapshotID,
                                                                    const QStringList &includePaths,
                                                                    const QString &targetDirectory,
                                                                    RestoreOverwriteBehavior conflictPolicy)
{
    record(QStringLiteral("restorePaths"));
    if (!onRestorePaths)
        throw std::logic_error("restorePaths is not scripted");
    return onRestorePaths(repositoryID, snapshotID, includePaths, targetDirectory, conflictPolicy);
}

// The lock-wait notice is neither called nor passed to the handler. The default result reports the
// given preset with zero counts and the current time.
ForgetPruneResult ScriptedCoordinator::applyRetentionPolicy(const QUuid &repositoryID, RetentionPreset preset,
                                                            std::stop_token stopToken, const LockWaitNotice &)
{
    record(QStringLiteral("applyRetentionPolicy"));
    if (onApplyRetentionPolicy)
        return onApplyRetentionPolicy(repositoryID, preset, stopToken);
    return ForgetPruneResult{preset, 0, 0, QDateTime::currentDateTimeUtc(), {}};
}

RetentionPreview ScriptedCoordinator::previewRetentionPolicy(const QUuid &repositoryID, RetentionPreset preset,
                                                            std::stop_token stopToken)
{
    record(QStringLiteral("previewRetentionPolicy"));
    return onPreviewRetentionPolicy ? onPreviewRetentionPolicy(repositoryID, preset, stopToken) : RetentionPreview{};
}

// The snapshots the caller already knows are ignored and do not reach the handler.
QList<SnapshotFileVersion> ScriptedCoordinator::listFileVersions(const QUuid &repositoryID, const QString &filePath,
                                                                 int maxSnapshots, std::stop_token stopToken,
                                                                 const std::optional<QList<ResticSnapshot>> &)
{
    record(QStringLiteral("listFileVersions"));
    if (!onListFileVersions)
        throw std::logic_error("listFileVersions is not scripted");
    return onListFileVersions(repositoryID, filePath, maxSnapshots, stopToken);
}

void ScriptedCoordinator::unlockRepository(const QUuid &repositoryID, std::stop_token stopToken)
{
    record(QStringLiteral("unlockRepository"));
    if (onUnlockRepository)
        onUnlockRepository(repositoryID, stopToken);
}

void ScriptedCoordinator::exportRecoveryKitPDF(const QUuid &repositoryID, const QString &destinationURL,
                                               std::stop_token stopToken)
{
    record(QStringLiteral("exportRecoveryKitPDF"));
    if (!onExportRecoveryKitPDF)
        throw std::logic_error("exportRecoveryKitPDF is not scripted");
    onExportRecoveryKitPDF(repositoryID, destinationURL, stopToken);
}

// The handler runs before the flag changes, so an exception from it leaves the old value in place.
PersistedWorkspaceState ScriptedCoordinator::setOnboardingCompleted(bool completed)
{
    record(QStringLiteral("setOnboardingCompleted"));
    if (onSetOnboardingCompleted)
        onSetOnboardingCompleted(completed);
    std::lock_guard lock(m_lock);
    m_workspace.onboardingCompleted = completed;
    return m_workspace;
}

QList<InterruptedBackup> ScriptedCoordinator::settleInterruptedBackups()
{
    // The scripted workspace keeps no backup as begun.
    return {};
}

void ScriptedCoordinator::abandonPendingKeyringReads()
{
    record(QStringLiteral("abandonPendingKeyringReads"));
    // The pointer is copied under the lock and used outside it. The shared ownership keeps the
    // store alive even if setCredentialStore() replaces it meanwhile, and a slow store does not
    // block the other operations.
    std::shared_ptr<CredentialStoring> store;
    {
        std::lock_guard lock(m_lock);
        store = m_credentialStore;
    }
    if (store)
        store->abandonPendingReads();
}

// Keeps a single notice: a later call replaces the earlier one.
void ScriptedCoordinator::watchServerOutages(ServerOutageNotice notice)
{
    std::lock_guard lock(m_lock);
    m_serverOutageNotice = std::move(notice);
}

void ScriptedCoordinator::tellServerOutage(const QUuid &locationID, const std::optional<QString> &reason) const
{
    // Called on a copy with the lock released, so the notice may itself call operations of this
    // object without deadlocking.
    ServerOutageNotice notice;
    {
        std::lock_guard lock(m_lock);
        notice = m_serverOutageNotice;
    }
    if (notice)
        notice(locationID, reason);
}

qint64 ScriptedCoordinator::currentCacheSizeBytes()
{
    record(QStringLiteral("currentCacheSizeBytes"));
    std::lock_guard lock(m_lock);
    return m_cacheSizeBytes;
}

// Does not touch m_cacheSizeBytes, so a test that expects a smaller cache afterwards has to set
// the size itself, for instance in the handler.
void ScriptedCoordinator::purgeCache()
{
    record(QStringLiteral("purgeCache"));
    if (onPurgeCache)
        onPurgeCache();
}

// Nothing is trimmed; the cap is only noted, including an absent one, for maintainedCacheCaps().
void ScriptedCoordinator::maintainCache(std::optional<qint64> maxBytes, std::stop_token)
{
    record(QStringLiteral("maintainCache"));
    std::lock_guard lock(m_lock);
    m_maintainedCacheCaps.append(maxBytes);
}

QList<std::optional<qint64>> ScriptedCoordinator::maintainedCacheCaps() const
{
    std::lock_guard lock(m_lock);
    return m_maintainedCacheCaps;
}

QString ScriptedCoordinator::cacheDirectory() const
{
    // Where the application's own cache governor keeps it, under the run's cache home.
    return LocalCacheGovernor().cacheDirectory();
}

// Goes through readSecrets() rather than readRepositorySecrets(), so that only its own name is
// logged. A failed read and a missing item both come back as no secrets.
std::optional<RepositorySecrets> ScriptedCoordinator::loadRepositorySecrets(const QUuid &repositoryID)
{
    record(QStringLiteral("loadRepositorySecrets"));
    return readSecrets(repositoryID).secrets;
}

StoredSecretsReading ScriptedCoordinator::readRepositorySecrets(const QUuid &repositoryID)
{
    record(QStringLiteral("readRepositorySecrets"));
    return readSecrets(repositoryID);
}

// Finds the location's credential ID and the store under the lock, then reads the store without
// it. A read that hangs therefore does not stop abandonPendingKeyringReads() from reaching the
// same store.
StoredSecretsReading ScriptedCoordinator::readSecrets(const QUuid &repositoryID)
{
    std::shared_ptr<CredentialStoring> store;
    std::optional<QUuid> credentialID;
    {
        std::lock_guard lock(m_lock);
        store = m_credentialStore;
        for (const RepositoryProfile &location : std::as_const(m_workspace.repositories)) {
            if (location.id == repositoryID)
                credentialID = location.credentialID;
        }
    }
    // Without a store, or for a location not in the workspace, the result is a default reading and
    // the store is not asked.
    if (!store || !credentialID)
        return {};
    try {
        return {store->loadSecrets(*credentialID), false};
    } catch (const CredentialStoreError &error) {
        // A missing item is an ordinary answer and gives false; any other store error gives true,
        // which tells a failed read apart from secrets that were never saved.
        return {std::nullopt, error.kind() != CredentialStoreError::Kind::itemNotFound};
    } catch (...) {
        // Exceptions of other types count as a failed read too, so nothing thrown by loadSecrets()
        // reaches the caller.
        return {std::nullopt, true};
    }
}

} // namespace halvet::test
