#include "InProcessCoordinatorService.h"

#include "Coordinator/CoordinatorError.h"
#include "Coordinator/PerRepositoryGate.h"
#include "Engine/BackupEngine.h"
#include "Engine/ForgetFilter.h"
#include "Engine/ResticEngineError.h"
#include "Persistence/ProfileStoring.h"
#include "Security/CredentialStoreError.h"
#include "Security/CredentialStoring.h"
#include "Security/EphemeralFileError.h"
#include "Security/EphemeralPasswordFile.h"
#include "Security/MasterKeyGenerator.h"
#include "Security/RecoveryKitError.h"
#include "Security/RecoveryKitPDFGenerator.h"
#include "Security/SecretRedactor.h"
#include "Services/CacheGoverning.h"
#include "Services/SystemGuarding.h"
#include "Storage/RemovableMedia.h"
#include "Storage/SFTPConfigError.h"
#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QSysInfo>
#include <QTimeZone>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <system_error>

namespace halvet {

namespace {

// The user-facing text of any error an operation can meet.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &e) {
        return e.description();
    } catch (const CoordinatorError &e) {
        return e.description();
    } catch (const CredentialStoreError &e) {
        return e.description();
    } catch (const RecoveryKitError &e) {
        return e.description();
    } catch (const EphemeralFileError &e) {
        return e.description();
    } catch (const SFTPConfigError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &e) {
        return e.kind() == ResticEngineError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

// Holds a repository taken from the gate and gives it back exactly once: on release() or when
// the scope is left, whichever comes first.
class GateHold
{
public:
    GateHold(PerRepositoryGate &gate, const QUuid &repositoryID)
        : m_gate(gate)
        , m_repositoryID(repositoryID)
    {
    }
    ~GateHold() { release(); }
    GateHold(const GateHold &) = delete;
    GateHold &operator=(const GateHold &) = delete;

    void release()
    {
        if (m_held) {
            m_held = false;
            m_gate.release(m_repositoryID);
        }
    }

private:
    PerRepositoryGate &m_gate;
    QUuid m_repositoryID;
    bool m_held = true;
};

// Counts one running read on the gate for as long as it lives.
class ReadCount
{
public:
    explicit ReadCount(PerRepositoryGate &gate)
        : m_gate(gate)
    {
        m_gate.beginRead();
    }
    ~ReadCount() { m_gate.endRead(); }
    ReadCount(const ReadCount &) = delete;
    ReadCount &operator=(const ReadCount &) = delete;

private:
    PerRepositoryGate &m_gate;
};

// Gives back a sleep inhibitor however the run ends.
class SleepHold
{
public:
    explicit SleepHold(std::shared_ptr<SleepAssertionToken> token)
        : m_token(std::move(token))
    {
    }
    ~SleepHold()
    {
        if (m_token)
            m_token->release();
    }
    SleepHold(const SleepHold &) = delete;
    SleepHold &operator=(const SleepHold &) = delete;

private:
    std::shared_ptr<SleepAssertionToken> m_token;
};

// A location's restic address, to tell whether an edit moved it; nullopt when the settings do not
// make a valid address.
std::optional<QString> resticAddress(const RepositoryBackend &backend)
{
    try {
        return backend.resticURI();
    } catch (const SFTPConfigError &) {
        return std::nullopt;
    }
}

bool isS3Location(const RepositoryBackend &backend)
{
    const S3BackendConfig *config = backend.s3Config();
    return config && config->preset != StorageProviderPreset::local && config->preset != StorageProviderPreset::sftp;
}

bool isPasswordSFTPLocation(const RepositoryBackend &backend)
{
    const SFTPBackendConfig *config = backend.sftpConfig();
    return config && config->authMethod == SFTPAuthMethod::password;
}

// The first record with the id, or nullptr.
template <typename Record>
Record *firstWithID(QList<Record> &records, const QUuid &id)
{
    for (Record &record : records) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}
template <typename Record>
const Record *firstWithID(const QList<Record> &records, const QUuid &id)
{
    for (const Record &record : records) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Anything at the path, a dangling symbolic link included.
bool somethingExistsAt(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString isolatedRestoreBaseName(const QString &snapshotID, const QDateTime &now)
{
    const QLocale posix(QLocale::English, QLocale::UnitedStates);
    const QString stamp = posix.toString(now.toTimeZone(QTimeZone::systemTimeZone()), QStringLiteral("yyyyMMdd-HHmmss"));
    return QStringLiteral("Halvet-Restore-") + snapshotID.left(8) + QLatin1Char('-') + stamp;
}

QString isolatedRestoreCandidate(const QString &parentDirectory, const QString &baseName, int number)
{
    return joinPath(parentDirectory, number < 2 ? baseName : baseName + QLatin1Char('-') + QString::number(number));
}

RepositoryProfile newLocationRecord(const QString &name, const RepositoryBackend &backend,
                                    const RepositorySecrets &secrets, const QUuid &credentialID)
{
    RepositoryProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.backend = backend;
    profile.credentialID = credentialID;
    profile.keyFingerprint = MasterKeyGenerator::keyFingerprint(secrets.repositoryPassword);
    profile.s3AccessKeyIDHint = secrets.s3AccessKeyID;
    profile.createdAt = QDateTime::currentDateTimeUtc();
    profile.autoBackupOnMount = false;
    profile.autoCheckEnabled = false;
    profile.lastCheckHealthy = true;
    return profile;
}

BackupPlan firstPlanFor(const RepositoryProfile &location, const QStringList &sourcePaths)
{
    BackupPlan plan;
    plan.id = QUuid::createUuid();
    plan.name = location.name + QStringLiteral(" Plan");
    plan.destinationIDs = {location.id};
    plan.pausedDestinationIDs = {};
    plan.isEnabled = true;
    plan.sourcePaths = sourcePaths;
    plan.useDeveloperExcludes = true;
    plan.excludeCloudFiles = true;
    plan.excludeCaches = true;
    plan.maxFileSizeGB = 5;
    plan.customExcludes = {};
    plan.tags = {QStringLiteral("halvet")};
    plan.schedule = PlanSchedule::daily22;
    plan.wakeCatchUp = true;
    plan.guards = PlanSystemGuards{true, true, true};
    plan.retentionPreset = RetentionPreset::keepAll;
    plan.createdAt = QDateTime::currentDateTimeUtc();
    plan.lastRunAt = std::nullopt;
    return plan;
}

QList<BackupPlan> plansWithSoleDestination(const PersistedWorkspaceState &workspace, const QUuid &repositoryID)
{
    QList<BackupPlan> plans;
    for (const BackupPlan &plan : workspace.plans) {
        if (plan.destinationIDs.size() == 1 && plan.destinationIDs.first() == repositoryID)
            plans.append(plan);
    }
    return plans;
}

} // namespace

// The coordinator's state, shared with the threads of running streams.
class InProcessCoordinatorService::Core
{
public:
    Core(std::shared_ptr<BackupEngine> engine, std::shared_ptr<CredentialStoring> credentialStore,
         std::shared_ptr<ProfileStoring> profileStore, std::shared_ptr<CacheGoverning> cacheGovernor,
         std::shared_ptr<SystemGuarding> systemGuard)
        : engine(std::move(engine))
        , credentialStore(std::move(credentialStore))
        , profileStore(std::move(profileStore))
        , cacheGovernor(std::move(cacheGovernor))
        , systemGuard(std::move(systemGuard))
    {
    }

    struct Destination
    {
        RepositoryProfile profile;
        EngineConnection connection;
    };

    EngineConnection connectionFor(const RepositoryBackend &backend, const RepositorySecrets &secrets) const
    {
        return EngineConnection{backend, secrets, cacheGovernor->cacheDirectory()};
    }

    // -- Resolution and bookkeeping; each is one step under the lock. --

    std::pair<RepositoryProfile, EngineConnection> resolveRepositoryAndConnection(const QUuid &repositoryID,
                                                                                  bool requireCompleteCredentials)
    {
        std::lock_guard lock(mutex);
        const PersistedWorkspaceState workspace = profileStore->load();
        const RepositoryProfile *found = firstWithID(workspace.repositories, repositoryID);
        if (!found)
            throw CoordinatorError::repositoryNotFound(repositoryID);

        RepositorySecrets secrets;
        try {
            secrets = credentialStore->loadSecrets(found->credentialID);
        } catch (const CredentialStoreError &error) {
            if (error.kind() == CredentialStoreError::Kind::itemNotFound && requireCompleteCredentials)
                throw CoordinatorError::credentialsIncomplete(found->id, found->name);
            throw;
        }
        if (requireCompleteCredentials && !found->backend.areCredentialsComplete(secrets))
            throw CoordinatorError::credentialsIncomplete(found->id, found->name);
        return {*found, connectionFor(found->backend, secrets)};
    }

    std::pair<BackupPlan, QList<Destination>> resolvePlanAndDestinations(const QUuid &planID)
    {
        std::lock_guard lock(mutex);
        const PersistedWorkspaceState workspace = profileStore->load();
        const BackupPlan *plan = firstWithID(workspace.plans, planID);
        if (!plan)
            throw CoordinatorError::planNotFound(planID);

        QList<Destination> destinations;
        for (const QUuid &destinationID : plan->destinationIDs) {
            if (plan->pausedDestinationIDs.contains(destinationID))
                continue;
            const RepositoryProfile *profile = firstWithID(workspace.repositories, destinationID);
            if (!profile)
                continue;
            RepositorySecrets secrets;
            try {
                secrets = credentialStore->loadSecrets(profile->credentialID);
            } catch (...) {
                secrets = RepositorySecrets{}; // shows up as incomplete credentials when the run gets here
            }
            destinations.append(Destination{*profile, connectionFor(profile->backend, secrets)});
        }
        return {*plan, destinations};
    }

    void recordLatestSnapshot(const QUuid &repositoryID, const std::optional<QString> &snapshotID)
    {
        std::lock_guard lock(mutex);
        PersistedWorkspaceState workspace = profileStore->load();
        if (RepositoryProfile *profile = firstWithID(workspace.repositories, repositoryID)) {
            profile->lastSnapshotID = snapshotID;
            profileStore->save(workspace);
        }
    }

    // After a prune: records the newest snapshot left (none when it cannot be listed, as for an
    // empty repository). Never fails.
    void recordNewestSnapshot(const QUuid &repositoryID, const EngineConnection &connection, std::stop_token stopToken)
    {
        std::optional<QString> newest;
        try {
            const QList<ResticSnapshot> snapshots = engine->listSnapshots(connection, stopToken);
            if (!snapshots.isEmpty())
                newest = snapshots.first().id;
        } catch (...) {
        }
        try {
            recordLatestSnapshot(repositoryID, newest);
        } catch (...) {
        }
    }

    void recordRepositoryBackupCompletion(const QUuid &repositoryID, const std::optional<QString> &snapshotID,
                                          const QDateTime &completedAt)
    {
        std::lock_guard lock(mutex);
        PersistedWorkspaceState workspace = profileStore->load();
        if (RepositoryProfile *profile = firstWithID(workspace.repositories, repositoryID)) {
            profile->lastBackupAt = completedAt;
            if (snapshotID)
                profile->lastSnapshotID = snapshotID;
        }
        profileStore->save(workspace); // also when the location went meanwhile
    }

    void recordPlanRunCompletion(const QUuid &planID, const QDateTime &completedAt)
    {
        std::lock_guard lock(mutex);
        PersistedWorkspaceState workspace = profileStore->load();
        if (BackupPlan *plan = firstWithID(workspace.plans, planID))
            plan->lastRunAt = completedAt;
        profileStore->save(workspace); // also when the plan went meanwhile
    }

    void recordCheckResult(const QUuid &repositoryID, bool healthy, const QDateTime &checkedAt)
    {
        std::lock_guard lock(mutex);
        PersistedWorkspaceState workspace = profileStore->load();
        if (RepositoryProfile *profile = firstWithID(workspace.repositories, repositoryID)) {
            profile->lastCheckAt = checkedAt;
            profile->lastCheckHealthy = healthy;
            profileStore->save(workspace);
        }
    }

    // Saves the secrets under a new credential id, then adds the location record (completed by
    // `complete`) to the workspace; one step. A failed save takes the secrets out again.
    template <typename Complete>
    RepositoryProfile storeNewLocation(const QString &name, const RepositoryBackend &backend,
                                       const RepositorySecrets &secrets, Complete complete)
    {
        std::lock_guard lock(mutex);
        const QUuid credentialID = QUuid::createUuid();
        credentialStore->saveSecrets(secrets, credentialID, name);
        try {
            RepositoryProfile profile = newLocationRecord(name, backend, secrets, credentialID);
            complete(profile);
            PersistedWorkspaceState workspace = profileStore->load();
            workspace.repositories.append(profile);
            profileStore->save(workspace);
            return profile;
        } catch (...) {
            // Without its record nothing would ever reach or remove the stored key.
            try {
                credentialStore->deleteSecrets(credentialID);
            } catch (...) {
            }
            throw;
        }
    }

    void appendPlan(const BackupPlan &plan)
    {
        std::lock_guard lock(mutex);
        PersistedWorkspaceState workspace = profileStore->load();
        workspace.plans.append(plan);
        profileStore->save(workspace);
    }

    // -- Frames shared by the repository operations. --

    // Resolves the location, counts a read while `work` runs on its connection.
    template <typename Work>
    auto readFrame(const QUuid &repositoryID, Work work)
    {
        const auto resolved = resolveRepositoryAndConnection(repositoryID, true);
        ReadCount read(repoGates);
        return work(resolved.second);
    }

    // Resolves the location, waits for its turn and runs `work` while holding it. `work` may
    // give the repository back early through the hold.
    template <typename Work>
    auto gatedFrame(const QUuid &repositoryID, std::stop_token stopToken, Work work)
    {
        const auto [profile, connection] = resolveRepositoryAndConnection(repositoryID, true);
        repoGates.acquire(repositoryID, stopToken);
        GateHold hold(repoGates, repositoryID);
        if (stopToken.stop_requested())
            throw ResticEngineError::cancelled();
        return work(connection, hold);
    }

    // -- The backup run. --

    void runBackup(const QUuid &planID, const EventStream<BackupProgressEvent>::Yield &yield,
                   std::stop_token stopToken);
    void applyAutomaticRetention(const BackupPlan &plan, const QStringList &sources, const Destination &destination,
                                 const EventStream<BackupProgressEvent>::Yield &yield, std::stop_token stopToken);

    void maintainCache(std::optional<qint64> maxBytes, std::stop_token stopToken)
    {
        if (repoGates.activeOperationCount() != 0)
            return;
        try {
            engine->cleanupCache(cacheGovernor->cacheDirectory(), stopToken);
        } catch (...) {
            // restic's own clean-up is best effort
        }
        if (!maxBytes || *maxBytes < 1)
            return;
        if (repoGates.activeOperationCount() != 0)
            return;
        std::lock_guard lock(mutex);
        cacheGovernor->enforceCap(*maxBytes);
    }

    const std::shared_ptr<BackupEngine> engine;
    const std::shared_ptr<CredentialStoring> credentialStore;
    const std::shared_ptr<ProfileStoring> profileStore;
    const std::shared_ptr<CacheGoverning> cacheGovernor;
    const std::shared_ptr<SystemGuarding> systemGuard;
    PerRepositoryGate repoGates;
    // Makes each workspace step (load, change, save, and the keyring calls that belong to it)
    // atomic. Never held across an engine call or a gate wait.
    std::mutex mutex;
};

void InProcessCoordinatorService::Core::runBackup(const QUuid &planID,
                                                  const EventStream<BackupProgressEvent>::Yield &yield,
                                                  std::stop_token stopToken)
{
    const auto [plan, destinations] = resolvePlanAndDestinations(planID);

    QStringList sources;
    for (const QString &entry : plan.sourcePaths) {
        const QString expanded = TildeExpansion::expand(entry);
        if (!isBlank(expanded))
            sources.append(expanded);
    }
    if (sources.isEmpty())
        throw CoordinatorError::emptySourcePaths();
    if (destinations.isEmpty())
        throw CoordinatorError::emptyDestinationIDs();

    SleepHold sleepHold(plan.guards.preventSleepDuringBackup
                            ? systemGuard->acquireSleepAssertion(QStringLiteral("Halvet backup: ") + plan.name)
                            : nullptr);

    // Each failure with its description, in destination order.
    QList<std::pair<std::exception_ptr, QString>> failures;
    bool someSucceeded = false;
    const qint64 total = destinations.size();

    for (qint64 index = 0; index < total; ++index) {
        const Destination &destination = destinations.at(index);
        const RepositoryProfile &location = destination.profile;

        if (stopToken.stop_requested())
            throw ResticEngineError::cancelled();
        if (!location.isVolumeAvailable()) {
            yield(BackupProgressEvent::destinationSkippedUnmounted(location.id, location.name));
            continue;
        }
        if (!location.backend.areCredentialsComplete(destination.connection.secrets)) {
            const CoordinatorError error = CoordinatorError::credentialsIncomplete(location.id, location.name);
            failures.append({std::make_exception_ptr(error), error.description()});
            yield(BackupProgressEvent::destinationFailed(location.id, location.name, error.description(), true));
            continue;
        }
        yield(BackupProgressEvent::destinationStarted(location.id, location.name, index + 1, total));

        repoGates.acquire(location.id, stopToken); // a cancelled wait ends the run
        GateHold hold(repoGates, location.id);
        if (stopToken.stop_requested())
            throw ResticEngineError::cancelled();

        std::optional<QString> lastSnapshotID;
        try {
            EventStream<BackupProgressEvent> stream =
                engine->backup(destination.connection, sources, plan.toBackupOptions(8));
            while (std::optional<BackupProgressEvent> event = stream.next(stopToken)) {
                if (const auto *summary = event->as<BackupProgressEvent::Summary>()) {
                    try {
                        recordRepositoryBackupCompletion(location.id, summary->event.snapshotID,
                                                         summary->event.backupEnd.value_or(
                                                             QDateTime::currentDateTimeUtc()));
                    } catch (...) {
                        // the snapshot exists whether or not the location shows it
                    }
                    const std::optional<QString> snapshotID = summary->event.snapshotID;
                    yield(std::move(*event));
                    lastSnapshotID = snapshotID;
                } else {
                    yield(std::move(*event));
                }
            }
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            hold.release();
            if (stopToken.stop_requested() || isCancellation(failure))
                throw ResticEngineError::cancelled();
            const QString message = describe(failure);
            failures.append({failure, message});
            yield(BackupProgressEvent::destinationFailed(location.id, location.name, message, false));
            continue;
        }

        if (stopToken.stop_requested())
            throw ResticEngineError::cancelled();
        yield(BackupProgressEvent::destinationCompleted(location.id, location.name, lastSnapshotID));
        if (plan.retentionPreset != RetentionPreset::keepAll)
            applyAutomaticRetention(plan, sources, destination, yield, stopToken);
        hold.release();
        someSucceeded = true;
    }

    // A stop that came during the last destination's retention still counts as a cancelled run.
    if (stopToken.stop_requested())
        throw ResticEngineError::cancelled();

    try {
        maintainCache(cacheCapBytes(storedCacheCapGigabytes()), stopToken);
    } catch (...) {
        // trimming the cache is best effort
    }
    if (someSucceeded) {
        try {
            recordPlanRunCompletion(plan.id, QDateTime::currentDateTimeUtc());
        } catch (...) {
            // the backups themselves succeeded
        }
    }

    if (failures.size() == 1)
        std::rethrow_exception(failures.first().first);
    if (failures.size() > 1) {
        QStringList messages;
        for (const auto &failure : failures)
            messages.append(failure.second);
        throw CoordinatorError::multipleDestinationFailures(messages);
    }
    if (!someSucceeded)
        throw CoordinatorError::noAvailableDestinations(plan.name);
}

void InProcessCoordinatorService::Core::applyAutomaticRetention(const BackupPlan &plan, const QStringList &sources,
                                                                const Destination &destination,
                                                                const EventStream<BackupProgressEvent>::Yield &yield,
                                                                std::stop_token stopToken)
{
    const RepositoryProfile &location = destination.profile;
    // Only this computer's snapshots of this plan's sources: the preset of one plan must never
    // thin out another plan's or another computer's snapshots in a shared repository. restic
    // records each source as an absolute, cleaned path.
    ForgetFilter filter;
    filter.host = QSysInfo::machineHostName();
    for (const QString &source : sources)
        filter.paths.append(QDir::cleanPath(QFileInfo(source).absoluteFilePath()));

    ForgetPruneResult result;
    try {
        result = engine->forgetAndPrune(destination.connection, plan.retentionPreset, filter, stopToken);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (stopToken.stop_requested() || isCancellation(failure))
            return; // the run notices the stop at its next step
        // The backup stands; the failed retention is reported as a warning of the run.
        ResticStreamErrorEvent warning;
        warning.item = QStringLiteral("automatic retention of '%1'").arg(location.name);
        warning.during = QStringLiteral("retention");
        warning.error = ResticStreamErrorEvent::ErrorDetail{
            SecretRedactor::redactPatterns(describe(failure), destination.connection.secrets.sensitiveValues())};
        yield(BackupProgressEvent::error(std::move(warning)));
        return;
    }

    if (result.removedSnapshotsCount > 0)
        recordNewestSnapshot(location.id, destination.connection, stopToken);
    yield(BackupProgressEvent::retentionPruned(location.id, location.name, result.removedSnapshotsCount,
                                               result.keptSnapshotsCount));
}

// ---------------------------------------------------------------------------------------------

InProcessCoordinatorService::InProcessCoordinatorService(std::shared_ptr<BackupEngine> engine,
                                                         std::shared_ptr<CredentialStoring> credentialStore,
                                                         std::shared_ptr<ProfileStoring> profileStore,
                                                         std::shared_ptr<CacheGoverning> cacheGovernor,
                                                         std::shared_ptr<SystemGuarding> systemGuard)
    : m_core(std::make_shared<Core>(std::move(engine), std::move(credentialStore), std::move(profileStore),
                                    std::move(cacheGovernor), std::move(systemGuard)))
{
    EphemeralPasswordFile::sweepStaleDirectories(false, 600);
}

InProcessCoordinatorService::~InProcessCoordinatorService() = default;

const PerRepositoryGate &InProcessCoordinatorService::repositoryGate() const
{
    return m_core->repoGates;
}

EngineBinaryInfo InProcessCoordinatorService::loadEngineInfo(std::stop_token stopToken)
{
    return m_core->engine->binaryInfo(stopToken);
}

PersistedWorkspaceState InProcessCoordinatorService::loadWorkspaceState()
{
    std::lock_guard lock(m_core->mutex);
    return m_core->profileStore->load();
}

QHash<QUuid, bool> InProcessCoordinatorService::loadRepositoryCredentialCompleteness()
{
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace;
    try {
        workspace = m_core->profileStore->load();
    } catch (...) {
        return {};
    }
    QHash<QUuid, bool> completeness;
    completeness.reserve(workspace.repositories.size());
    for (const RepositoryProfile &profile : workspace.repositories) {
        std::optional<RepositorySecrets> secrets;
        try {
            secrets = m_core->credentialStore->loadSecrets(profile.credentialID);
        } catch (...) {
            secrets.reset();
        }
        completeness.insert(profile.id, profile.backend.areCredentialsComplete(secrets));
    }
    return completeness;
}

// -- Location and plan records ----------------------------------------------------------------

RepositoryProfile InProcessCoordinatorService::createStorageLocation(const QString &name,
                                                                     const RepositoryBackend &backend,
                                                                     const RepositorySecrets &secrets,
                                                                     std::stop_token stopToken)
{
    const ResticInitResult initialized = m_core->engine->initRepository(m_core->connectionFor(backend, secrets),
                                                                        stopToken);
    return m_core->storeNewLocation(name, backend, secrets, [&](RepositoryProfile &profile) {
        profile.resticRepositoryID = initialized.id;
    });
}

std::pair<RepositoryProfile, QList<ResticSnapshot>>
InProcessCoordinatorService::importStorageLocation(const QString &name, const RepositoryBackend &backend,
                                                   const RepositorySecrets &secrets, std::stop_token stopToken)
{
    const QList<ResticSnapshot> snapshots =
        m_core->engine->verifyConnection(m_core->connectionFor(backend, secrets), stopToken);
    const RepositoryProfile profile =
        m_core->storeNewLocation(name, backend, secrets, [&](RepositoryProfile &record) {
            if (!snapshots.isEmpty()) {
                record.lastBackupAt = snapshots.first().time;
                record.lastSnapshotID = snapshots.first().id;
            }
        });
    return {profile, snapshots};
}

std::pair<RepositoryProfile, BackupPlan>
InProcessCoordinatorService::createAndInitializeRepository(const QString &name, const RepositoryBackend &backend,
                                                           const RepositorySecrets &secrets,
                                                           const QStringList &initialSourcePaths,
                                                           std::stop_token stopToken)
{
    const RepositoryProfile location = createStorageLocation(name, backend, secrets, stopToken);
    const BackupPlan plan = firstPlanFor(location, initialSourcePaths);
    m_core->appendPlan(plan);
    return {location, plan};
}

std::tuple<RepositoryProfile, BackupPlan, QList<ResticSnapshot>>
InProcessCoordinatorService::importExistingRepository(const QString &name, const RepositoryBackend &backend,
                                                      const RepositorySecrets &secrets,
                                                      const QStringList &initialSourcePaths,
                                                      std::stop_token stopToken)
{
    const auto [location, snapshots] = importStorageLocation(name, backend, secrets, stopToken);
    QStringList sources = initialSourcePaths;
    if (sources.isEmpty() && !snapshots.isEmpty())
        sources = snapshots.first().paths;
    const BackupPlan plan = firstPlanFor(location, sources);
    m_core->appendPlan(plan);
    return {location, plan, snapshots};
}

PersistedWorkspaceState InProcessCoordinatorService::updateRepository(
    const QUuid &id, const QString &name, const RepositoryBackend &backend,
    const std::optional<RepositorySecrets> &updatedSecrets, bool autoBackupOnMount, bool autoCheckEnabled)
{
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();
    RepositoryProfile *location = firstWithID(workspace.repositories, id);
    if (!location)
        throw CoordinatorError::repositoryNotFound(id);

    const std::optional<QString> oldAddress = resticAddress(location->backend);
    const std::optional<QString> newAddress = resticAddress(backend);
    const bool moved = !oldAddress || !newAddress || *oldAddress != *newAddress;

    std::optional<QString> fingerprint = location->keyFingerprint;
    std::optional<QString> hint = location->s3AccessKeyIDHint;
    const bool s3 = isS3Location(backend);
    const bool sftpPassword = isPasswordSFTPLocation(backend);

    if (updatedSecrets) {
        RepositorySecrets merged;
        try {
            merged = m_core->credentialStore->loadSecrets(location->credentialID);
        } catch (const CredentialStoreError &error) {
            // Only a missing item may be replaced from the form. Any other failure (a locked
            // keyring, unreadable data) must not let an empty "keep current key" field overwrite
            // the stored key.
            if (error.kind() != CredentialStoreError::Kind::itemNotFound)
                throw;
            merged = RepositorySecrets{updatedSecrets->repositoryPassword, {}, {}, {}, {}};
        }

        if (!updatedSecrets->repositoryPassword.isEmpty()) {
            merged.repositoryPassword = updatedSecrets->repositoryPassword;
            fingerprint = MasterKeyGenerator::keyFingerprint(updatedSecrets->repositoryPassword);
        }
        if (s3) {
            if (updatedSecrets->s3AccessKeyID && !updatedSecrets->s3AccessKeyID->isEmpty()) {
                merged.s3AccessKeyID = updatedSecrets->s3AccessKeyID;
                hint = updatedSecrets->s3AccessKeyID;
            }
            if (updatedSecrets->s3SecretAccessKey && !updatedSecrets->s3SecretAccessKey->isEmpty())
                merged.s3SecretAccessKey = updatedSecrets->s3SecretAccessKey;
            if (updatedSecrets->s3SessionToken) {
                if (updatedSecrets->s3SessionToken->isEmpty())
                    merged.s3SessionToken.reset();
                else
                    merged.s3SessionToken = updatedSecrets->s3SessionToken;
            }
            merged.sftpPassword.reset();
        } else {
            merged.s3AccessKeyID.reset();
            merged.s3SecretAccessKey.reset();
            merged.s3SessionToken.reset();
            hint.reset();
            if (sftpPassword) {
                if (updatedSecrets->sftpPassword && !updatedSecrets->sftpPassword->isEmpty())
                    merged.sftpPassword = updatedSecrets->sftpPassword;
            } else {
                merged.sftpPassword.reset();
            }
        }
        m_core->credentialStore->saveSecrets(merged, location->credentialID, name);
    } else {
        std::optional<RepositorySecrets> current;
        try {
            current = m_core->credentialStore->loadSecrets(location->credentialID);
        } catch (...) {
            current.reset();
        }
        if (current) {
            bool removed = false;
            if (!s3 && (current->s3AccessKeyID || current->s3SecretAccessKey || current->s3SessionToken)) {
                current->s3AccessKeyID.reset();
                current->s3SecretAccessKey.reset();
                current->s3SessionToken.reset();
                hint.reset();
                removed = true;
            }
            if (!sftpPassword && current->sftpPassword) {
                current->sftpPassword.reset();
                removed = true;
            }
            if (removed)
                m_core->credentialStore->saveSecrets(*current, location->credentialID, name);
        }
    }

    location->name = name;
    location->backend = backend;
    if (moved) {
        location->resticRepositoryID.reset();
        location->lastSnapshotID.reset();
        location->lastCheckAt.reset();
    }
    location->keyFingerprint = fingerprint;
    location->s3AccessKeyIDHint = hint;
    location->autoBackupOnMount = autoBackupOnMount;
    location->autoCheckEnabled = autoCheckEnabled;
    m_core->profileStore->save(workspace);
    return workspace;
}

PersistedWorkspaceState InProcessCoordinatorService::saveBackupPlan(const BackupPlan &plan)
{
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();

    // A paused entry means something only for one of the plan's own destinations; entries for
    // locations the plan no longer uses are dropped, the others keep their order.
    BackupPlan cleaned = plan;
    cleaned.pausedDestinationIDs.clear();
    for (const QUuid &paused : plan.pausedDestinationIDs) {
        if (plan.destinationIDs.contains(paused))
            cleaned.pausedDestinationIDs.append(paused);
    }

    if (BackupPlan *stored = firstWithID(workspace.plans, cleaned.id))
        *stored = cleaned;
    else
        workspace.plans.append(cleaned);
    m_core->profileStore->save(workspace);
    return workspace;
}

PersistedWorkspaceState InProcessCoordinatorService::deleteBackupPlan(const QUuid &id)
{
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();
    workspace.plans.removeIf([&](const BackupPlan &plan) { return plan.id == id; });
    m_core->profileStore->save(workspace);
    return workspace;
}

QList<BackupPlan> InProcessCoordinatorService::checkPlansWithSoleDestination(const QUuid &repositoryID)
{
    std::lock_guard lock(m_core->mutex);
    return plansWithSoleDestination(m_core->profileStore->load(), repositoryID);
}

PersistedWorkspaceState InProcessCoordinatorService::deleteRepository(const QUuid &id)
{
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();

    if (workspace.repositories.size() >= 2) {
        const QList<BackupPlan> dependents = plansWithSoleDestination(workspace, id);
        if (!dependents.isEmpty()) {
            QStringList names;
            for (const BackupPlan &plan : dependents)
                names.append(plan.name);
            throw CoordinatorError::repositoryIsSoleDestination(names);
        }
    }

    std::optional<QUuid> credentialID;
    if (const RepositoryProfile *profile = firstWithID(std::as_const(workspace.repositories), id))
        credentialID = profile->credentialID;

    workspace.repositories.removeIf([&](const RepositoryProfile &profile) { return profile.id == id; });
    // Only the plans this removal leaves without any destination go with it; a plan that had no
    // destination before is the user's draft and stays.
    QList<BackupPlan> keptPlans;
    for (BackupPlan plan : std::as_const(workspace.plans)) {
        const bool usedIt = plan.destinationIDs.contains(id);
        plan.destinationIDs.removeAll(id);
        plan.pausedDestinationIDs.removeAll(id);
        if (!(usedIt && plan.destinationIDs.isEmpty()))
            keptPlans.append(plan);
    }
    workspace.plans = keptPlans;

    // Save first: a failed save must leave the location usable, its key included.
    m_core->profileStore->save(workspace);
    if (credentialID) {
        try {
            m_core->credentialStore->deleteSecrets(*credentialID);
        } catch (...) {
            // an orphaned keyring item does no harm; the location is gone
        }
    }
    return workspace;
}

PersistedWorkspaceState InProcessCoordinatorService::setOnboardingCompleted(bool completed)
{
    std::lock_guard lock(m_core->mutex);
    PersistedWorkspaceState workspace = m_core->profileStore->load();
    workspace.onboardingCompleted = completed;
    m_core->profileStore->save(workspace);
    return workspace;
}

// -- Backup run -----------------------------------------------------------------------------------

EventStream<BackupProgressEvent> InProcessCoordinatorService::runBackup(const QUuid &planID)
{
    return EventStream<BackupProgressEvent>::start(
        [core = m_core, planID](const EventStream<BackupProgressEvent>::Yield &yield, std::stop_token stopToken) {
            core->runBackup(planID, yield, stopToken);
        });
}

QString InProcessCoordinatorService::cacheCapSettingsKey()
{
    return QStringLiteral("halvet.cacheCapGB");
}

QVariant InProcessCoordinatorService::storedCacheCapGigabytes()
{
    const QSettings settings(QStringLiteral("Halvet"), QStringLiteral("Halvet"));
    return settings.value(cacheCapSettingsKey());
}

qint64 InProcessCoordinatorService::cacheCapBytes(const QVariant &storedGigabytes)
{
    bool ok = false;
    qint64 gigabytes = storedGigabytes.isValid() ? storedGigabytes.toLongLong(&ok) : 0;
    if (!ok || gigabytes < 1)
        gigabytes = 4;
    constexpr qint64 unit = qint64(1) << 30;
    if (gigabytes > std::numeric_limits<qint64>::max() / unit)
        return std::numeric_limits<qint64>::max();
    return gigabytes * unit;
}

// -- Connection verification and probing ---------------------------------------------------------

QList<ResticSnapshot> InProcessCoordinatorService::verifyConnection(const RepositoryBackend &backend,
                                                                    const RepositorySecrets &secrets,
                                                                    std::stop_token stopToken)
{
    return m_core->engine->verifyConnection(m_core->connectionFor(backend, secrets), stopToken);
}

ConnectionProbeResult InProcessCoordinatorService::probeConnection(const RepositoryBackend &backend,
                                                                   const RepositorySecrets &secrets,
                                                                   std::stop_token stopToken)
{
    if (const QString *path = backend.localPath()) {
        const QString expanded = TildeExpansion::expand(*path);
        if (RemovableMedia::isRemovableMediaPath(expanded) && !RepositoryBackend::isMountedVolumePresent(expanded))
            throw ResticEngineError::repositoryNotFound(expanded);
        if (!somethingExistsAt(joinPath(expanded, QStringLiteral("config"))))
            return ConnectionProbeResult::emptyLocationReadyToInitialize();
    }
    try {
        const QList<ResticSnapshot> snapshots =
            m_core->engine->verifyConnection(m_core->connectionFor(backend, secrets), stopToken);
        return ConnectionProbeResult::existingRepositoryUnlocked(snapshots.size());
    } catch (const ResticEngineError &error) {
        if (error.kind() == ResticEngineError::Kind::repositoryNotFound)
            return ConnectionProbeResult::emptyLocationReadyToInitialize();
        if (error.kind() == ResticEngineError::Kind::wrongPassword)
            return ConnectionProbeResult::existingRepositoryRequiresKey();
        throw;
    }
}

// -- Snapshot reading and restore -----------------------------------------------------------------

QList<ResticSnapshot> InProcessCoordinatorService::listSnapshots(const QUuid &repositoryID, std::stop_token stopToken)
{
    return m_core->readFrame(repositoryID, [&](const EngineConnection &connection) {
        return m_core->engine->listSnapshots(connection, stopToken);
    });
}

QList<ResticNode> InProcessCoordinatorService::listSnapshotDirectory(const QUuid &repositoryID,
                                                                     const QString &snapshotID,
                                                                     const std::optional<QString> &directoryPath,
                                                                     bool recursive, std::stop_token stopToken)
{
    return m_core->readFrame(repositoryID, [&](const EngineConnection &connection) {
        return m_core->engine->listSnapshotDirectory(connection, snapshotID, directoryPath, recursive, stopToken);
    });
}

QList<ResticNode> InProcessCoordinatorService::findSnapshotNodes(const QUuid &repositoryID, const QString &snapshotID,
                                                                 const QString &pattern, std::stop_token stopToken)
{
    return m_core->readFrame(repositoryID, [&](const EngineConnection &connection) {
        return m_core->engine->findSnapshotNodes(connection, snapshotID, pattern, stopToken);
    });
}

void InProcessCoordinatorService::dumpFile(const QUuid &repositoryID, const QString &snapshotID,
                                           const QString &nodePath, const QString &destinationFileURL,
                                           std::stop_token stopToken)
{
    m_core->readFrame(repositoryID, [&](const EngineConnection &connection) {
        m_core->engine->dumpFile(connection, snapshotID, nodePath, destinationFileURL, stopToken);
    });
}

EventStream<RestoreProgressEvent> InProcessCoordinatorService::restorePaths(const QUuid &repositoryID,
                                                                            const QString &snapshotID,
                                                                            const QStringList &includePaths,
                                                                            const QString &targetDirectory,
                                                                            RestoreOverwriteBehavior conflictPolicy)
{
    return EventStream<RestoreProgressEvent>::start(
        [core = m_core, repositoryID, snapshotID, includePaths, targetDirectory,
         conflictPolicy](const EventStream<RestoreProgressEvent>::Yield &yield, std::stop_token stopToken) {
            core->readFrame(repositoryID, [&](const EngineConnection &connection) {
                const QString target = conflictPolicy == RestoreOverwriteBehavior::isolatedSubfolder
                    ? reserveIsolatedRestoreDirectory(targetDirectory, snapshotID, QDateTime::currentDateTime())
                    : targetDirectory;
                EventStream<RestoreProgressEvent> stream =
                    core->engine->restore(connection, snapshotID, includePaths, target, conflictPolicy);
                while (std::optional<RestoreProgressEvent> event = stream.next(stopToken))
                    yield(std::move(*event));
            });
        });
}

QString InProcessCoordinatorService::makeIsolatedRestoreDirectoryURL(
    const QString &parentDirectory, const QString &snapshotID, const QDateTime &now,
    const std::function<bool(const QString &path)> &exists)
{
    const QString baseName = isolatedRestoreBaseName(snapshotID, now);
    for (int number = 1;; ++number) {
        const QString candidate = isolatedRestoreCandidate(parentDirectory, baseName, number);
        if (!(exists ? exists(candidate) : somethingExistsAt(candidate)))
            return candidate;
    }
}

QString InProcessCoordinatorService::reserveIsolatedRestoreDirectory(const QString &parentDirectory,
                                                                     const QString &snapshotID, const QDateTime &now)
{
    if (!somethingExistsAt(parentDirectory) && !QDir().mkpath(parentDirectory)) {
        throw std::filesystem::filesystem_error("Cannot create the restore folder",
                                                parentDirectory.toStdString(),
                                                std::make_error_code(std::errc::io_error));
    }
    const QString baseName = isolatedRestoreBaseName(snapshotID, now);
    constexpr int maxAttempts = 10000;
    for (int number = 1; number <= maxAttempts; ++number) {
        const QString candidate = isolatedRestoreCandidate(parentDirectory, baseName, number);
        if (::mkdir(QFile::encodeName(candidate).constData(), 0700) == 0)
            return candidate;
        if (errno != EEXIST) {
            throw std::filesystem::filesystem_error("Cannot create the restore folder", candidate.toStdString(),
                                                    std::error_code(errno, std::generic_category()));
        }
    }
    throw std::filesystem::filesystem_error("No free name for the restore folder",
                                            joinPath(parentDirectory, baseName).toStdString(),
                                            std::make_error_code(std::errc::file_exists));
}

QList<SnapshotFileVersion> InProcessCoordinatorService::listFileVersions(const QUuid &repositoryID,
                                                                         const QString &filePath, int maxSnapshots,
                                                                         std::stop_token stopToken)
{
    const auto resolved = m_core->resolveRepositoryAndConnection(repositoryID, true);
    const EngineConnection &connection = resolved.second;

    QString path = filePath.trimmed();
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QString parent = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (parent.isEmpty())
        parent = QStringLiteral("/");

    ReadCount read(m_core->repoGates);
    const QList<ResticSnapshot> snapshots = m_core->engine->listSnapshots(connection, stopToken);
    const qsizetype kept = std::min<qsizetype>(std::max(1, maxSnapshots), snapshots.size());

    QList<SnapshotFileVersion> versions;
    for (qsizetype index = 0; index < kept; ++index) {
        const ResticSnapshot &snapshot = snapshots.at(index);
        QList<ResticNode> nodes;
        try {
            nodes = m_core->engine->listSnapshotDirectory(connection, snapshot.id, parent, false, stopToken);
        } catch (...) {
            if (stopToken.stop_requested())
                throw ResticEngineError::cancelled();
            continue; // a snapshot that cannot be listed contributes nothing
        }
        for (const ResticNode &node : nodes) {
            if (node.path == path) {
                versions.append(SnapshotFileVersion{snapshot.id, snapshot.shortID, snapshot.time, node, true});
                break;
            }
        }
    }
    for (qsizetype index = 0; index + 1 < versions.size(); ++index) {
        const ResticNode &newer = versions.at(index).node;
        const ResticNode &older = versions.at(index + 1).node;
        versions[index].isModifiedFromOlder = !(newer.size == older.size && newer.mtime == older.mtime);
    }
    return versions;
}

// -- Repository maintenance -------------------------------------------------------------------------

IntegrityCheckResult InProcessCoordinatorService::verifyRepositoryIntegrity(
    const QUuid &repositoryID, const std::optional<QString> &readDataSubset, std::stop_token stopToken)
{
    return m_core->gatedFrame(repositoryID, stopToken, [&](const EngineConnection &connection, GateHold &hold) {
        IntegrityCheckResult result;
        try {
            result = m_core->engine->checkRepository(connection, readDataSubset, stopToken);
        } catch (const ResticEngineError &error) {
            hold.release();
            if (error.kind() == ResticEngineError::Kind::commandFailed) {
                try {
                    m_core->recordCheckResult(repositoryID, false, QDateTime::currentDateTimeUtc());
                } catch (...) {
                }
            }
            throw;
        }
        try {
            m_core->recordCheckResult(repositoryID, result.passed, result.checkedAt);
        } catch (...) {
        }
        return result;
    });
}

ForgetPruneResult InProcessCoordinatorService::applyRetentionPolicy(const QUuid &repositoryID, RetentionPreset preset,
                                                                    std::stop_token stopToken)
{
    const ForgetPruneResult result =
        m_core->gatedFrame(repositoryID, stopToken, [&](const EngineConnection &connection, GateHold &) {
            const ForgetPruneResult pruned = m_core->engine->forgetAndPrune(connection, preset, std::nullopt, stopToken);
            if (pruned.removedSnapshotsCount > 0)
                m_core->recordNewestSnapshot(repositoryID, connection, stopToken);
            return pruned;
        });
    try {
        m_core->maintainCache(std::nullopt, stopToken);
    } catch (...) {
    }
    return result;
}

void InProcessCoordinatorService::unlockRepository(const QUuid &repositoryID, std::stop_token stopToken)
{
    m_core->gatedFrame(repositoryID, stopToken, [&](const EngineConnection &connection, GateHold &) {
        m_core->engine->unlockStaleLocks(connection, stopToken);
    });
}

void InProcessCoordinatorService::exportRecoveryKitPDF(const QUuid &repositoryID, const QString &destinationURL,
                                                       std::stop_token stopToken)
{
    const auto [profile, connection] = m_core->resolveRepositoryAndConnection(repositoryID, false);
    // A kit without the key restores nothing; say so instead of writing one.
    if (isBlank(connection.secrets.repositoryPassword))
        throw CoordinatorError::credentialsIncomplete(profile.id, profile.name);

    QString resticVersion = QStringLiteral("0.20.0");
    try {
        resticVersion = m_core->engine->binaryInfo(stopToken).version;
    } catch (...) {
    }

    RecoveryKitPayload payload;
    payload.repositoryName = profile.name;
    payload.repositoryID = profile.resticRepositoryID;
    payload.masterKey = connection.secrets.repositoryPassword;
    payload.s3AccessKeyIDHint = connection.secrets.s3AccessKeyID ? connection.secrets.s3AccessKeyID
                                                                  : profile.s3AccessKeyIDHint;
    switch (profile.backend.kind()) {
    case RepositoryBackend::Kind::local:
        payload.providerName = displayName(StorageProviderPreset::local);
        payload.resticRepositoryURI = TildeExpansion::expand(*profile.backend.localPath());
        break;
    case RepositoryBackend::Kind::s3: {
        const S3BackendConfig &config = *profile.backend.s3Config();
        payload.providerName = displayName(config.preset);
        payload.resticRepositoryURI = config.resticURI();
        if (!config.region.isEmpty())
            payload.s3Region = config.region;
        payload.s3BucketLookup = config.bucketLookup;
        break;
    }
    case RepositoryBackend::Kind::sftp:
        payload.providerName = displayName(StorageProviderPreset::sftp);
        payload.resticRepositoryURI = profile.backend.sftpConfig()->resticURI();
        break;
    }
    payload.resticVersion = resticVersion;
    payload.generatedAt = QDateTime::currentDateTimeUtc();
    RecoveryKitPDFGenerator::exportPDF(payload, destinationURL);
}

// -- Cache operations --------------------------------------------------------------------------------

qint64 InProcessCoordinatorService::currentCacheSizeBytes()
{
    std::lock_guard lock(m_core->mutex);
    try {
        return m_core->cacheGovernor->currentSizeBytes();
    } catch (...) {
        return 0;
    }
}

void InProcessCoordinatorService::purgeCache()
{
    if (m_core->repoGates.activeOperationCount() != 0) {
        throw CoordinatorError::operationInProgress(
            QStringLiteral("Cannot purge cache while a backup, check, prune, or restore operation is in progress."));
    }
    std::lock_guard lock(m_core->mutex);
    m_core->cacheGovernor->purge();
}

void InProcessCoordinatorService::maintainCache(std::optional<qint64> maxBytes, std::stop_token stopToken)
{
    m_core->maintainCache(maxBytes, stopToken);
}

} // namespace halvet
