#pragma once

// The coordinator's shared state and the helpers its implementation files have in common. Only
// the InProcessCoordinatorService*.cpp files include this header.

#include "Coordinator/InProcessCoordinatorService.h"

#include "Coordinator/PerRepositoryGate.h"
#include "Coordinator/ServerOutages.h"
#include "Engine/BackupEngine.h"
#include "Engine/EngineConnection.h"
#include "Engine/ResticEngineError.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/ProfileStoring.h"
#include "Security/CredentialStoring.h"
#include "Services/CacheGoverning.h"
#include "Services/SystemGuarding.h"

#include <QString>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace halvet {

// Helpers the coordinator's implementation files share.
namespace coordinator {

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

// Whether the text holds nothing but white space.
bool isBlank(const QString &text);
// Anything at the path, a dangling symbolic link included.
bool somethingExistsAt(const QString &path);
QString joinPath(const QString &folder, const QString &name);
// Throws CoordinatorError::refusedExcludeRules when a run of `sources` (the plan's, as the run reads
// them) could not hand restic any of the plan's own exclusion rules (BackupRunOptions): it would
// fail every backup of the plan.
void requireRulesResticTakes(const BackupPlan &plan, const QStringList &sources, const QStringList &repositoryFolders);
} // namespace coordinator

// The coordinator's state, shared with the threads of running streams.
class InProcessCoordinatorService::Core
{
public:
    Core(std::shared_ptr<BackupEngine> engine, std::shared_ptr<CredentialStoring> credentialStore,
         std::shared_ptr<ProfileStoring> profileStore, std::shared_ptr<CacheGoverning> cacheGovernor,
         std::shared_ptr<SystemGuarding> systemGuard, QString knownHostsFolder)
        : engine(std::move(engine))
        , credentialStore(std::move(credentialStore))
        , profileStore(std::move(profileStore))
        , cacheGovernor(std::move(cacheGovernor))
        , systemGuard(std::move(systemGuard))
        , knownHostsFolder(std::move(knownHostsFolder))
    {
    }

    struct Destination
    {
        RepositoryProfile profile;
        EngineConnection connection; // storedConnection(); empty secrets when they could not be read
        std::exception_ptr secretsFailure; // why the keyring could not be read, but for a missing item
    };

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

    // A backend as the user typed it, with the host keys its SFTP configuration carries to pin
    // written into a known-hosts file of Halvet's ("<knownHostsFolder>/<fresh id>", 0600) that
    // the configuration then names instead. The file goes again when the scope ends, unless
    // keep() was called (it then belongs to a stored location). Any other backend passes as it
    // is and nothing is written.
    class PinnedBackend
    {
    public:
        // Throws SSHKnownHostsFileError when the file cannot be written.
        PinnedBackend(const QString &knownHostsFolder, const RepositoryBackend &backend);
        ~PinnedBackend();
        PinnedBackend(const PinnedBackend &) = delete;
        PinnedBackend &operator=(const PinnedBackend &) = delete;

        const RepositoryBackend &backend() const { return m_backend; }
        void keep() { m_written.reset(); }

    private:
        QString m_folder;
        RepositoryBackend m_backend;
        std::optional<QString> m_written;
    };

    // The known-hosts file of Halvet's that a stored location names, when it has one (a file the
    // user chose elsewhere is not Halvet's).
    std::optional<QString> ownKnownHostsFile(const RepositoryBackend &backend) const;

    EngineConnection connectionFor(const RepositoryBackend &backend, const RepositorySecrets &secrets) const
    {
        return EngineConnection{backend, secrets, cacheGovernor->cacheDirectory()};
    }
    // The connection the work on a stored location runs on: it tells serverOutages of that work.
    EngineConnection storedConnection(const RepositoryProfile &location, const RepositorySecrets &secrets) const
    {
        EngineConnection connection = connectionFor(location.backend, secrets);
        connection.onBackendNotice = serverOutages->sinkFor(location.id);
        return connection;
    }

    // -- Resolution and bookkeeping; each workspace step is one load-change-save under the lock,
    // each keyring call outside it. --

    // Fails with the store's error when the workspace cannot be read: what a step would add to it
    // could not be recorded.
    void requireReadableWorkspace();
    // The stored location and the connection its work runs on (storedConnection). Throws when the
    // location is not stored, or lacks secrets when they are required.
    std::pair<RepositoryProfile, EngineConnection> resolveRepositoryAndConnection(const QUuid &repositoryID,
                                                                                  bool requireCompleteCredentials);
    // What a backup run of a plan needs of the workspace.
    struct PlanRun
    {
        BackupPlan plan;
        // The plan's active destinations, in its order.
        QList<Destination> destinations;
        // The folder of every local location of the workspace, paused destinations and other
        // plans' locations alike: no backup takes a repository in.
        QStringList repositoryFolders;
    };
    PlanRun resolvePlanAndDestinations(const QUuid &planID);
    // The newest snapshot left of the location, and of each plan that marked some (those of a
    // plan with none left go), from the location's snapshots listed newest first.
    void recordLatestSnapshots(const QUuid &repositoryID, const QList<ResticSnapshot> &newestFirst);
    // After a prune: records the newest snapshot left (none for an empty repository), and each
    // plan's; when the listing fails or is stopped the recorded ones stay. Fails only when the
    // record cannot be saved.
    void recordNewestSnapshot(const QUuid &repositoryID, const EngineConnection &connection, std::stop_token stopToken);
    // A backup of the plan into the location ended with the snapshot (none: restic named none).
    void recordRepositoryBackupCompletion(const QUuid &repositoryID, const QUuid &planID,
                                          const std::optional<QString> &snapshotID, const QDateTime &completedAt);
    void recordPlanRunCompletion(const QUuid &planID, const QDateTime &completedAt);
    void recordCheckResult(const QUuid &repositoryID, bool healthy, const QDateTime &checkedAt);
    // How the last backup into the location went (none: as before it was kept). Never fails: a
    // record that cannot be saved leaves the one before.
    // The outcome of plan `planID`'s backup into the location (none: it has none).
    void recordDestinationOutcome(const QUuid &repositoryID, const QUuid &planID,
                                  const std::optional<DestinationOutcome> &outcome);
    // After the location's repository opened: its restic id, asked of restic and recorded when
    // the location lacks one (an edit that moved it forgot it), unless an edit moved it again
    // meanwhile. Never fails: what restic or the save refuse is learnt at a later opening.
    std::optional<QString> learnRepositoryID(const RepositoryProfile &location, const EngineConnection &connection,
                                             std::stop_token stopToken);
    // After a listing of the location's snapshots (newest first): the newest snapshot of each
    // plan that marked some, recorded for the plans the location has none recorded for (a
    // workspace of a version that did not record them), as long as the location is where it was.
    // A plan's newest recorded by a backup meanwhile stays. Never fails.
    void learnPlansNewestSnapshots(const RepositoryProfile &location, const QList<ResticSnapshot> &newestFirst);
    // Saves the secrets under a new credential id, then adds the location record (completed by
    // `complete`) to the workspace; one step. A failed save takes the secrets out again.
    RepositoryProfile storeNewLocation(const QString &name, const RepositoryBackend &backend,
                                       const RepositorySecrets &secrets,
                                       const std::function<void(RepositoryProfile &)> &complete);
    void appendPlan(const BackupPlan &plan);

    // -- Checks of what the user typed for a location, before anything runs or is stored. --

    // A key restic would read differently (it leaves out white space around it) is refused.
    static void checkEnteredKey(const QString &repositoryPassword);
    // A place restic cannot be pointed at safely is refused: a local folder without a path
    // (CoordinatorError), SFTP details that cannot reach ssh safely (SFTPConfigError).
    static void checkEnteredBackend(const RepositoryBackend &backend);
    // A place another stored record reaches already (SameRepositoryPlace; `except` is the record
    // being changed) is refused, naming that record (CoordinatorError::locationAlreadyExists).
    // What cannot be told lets the place through. Reads the file system.
    void refuseAnotherRecordsPlace(const RepositoryProfile &place, const std::optional<QUuid> &except);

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
        if constexpr (std::is_void_v<decltype(work(connection, hold))>) {
            work(connection, hold);
            learnRepositoryID(profile, connection, stopToken);
        } else {
            auto result = work(connection, hold);
            learnRepositoryID(profile, connection, stopToken);
            return result;
        }
    }

    // -- The backup run. --

    // What a backup run has met at its destinations so far.
    struct BackupRunTally
    {
        // Each failure with its description, in destination order.
        QList<std::pair<std::exception_ptr, QString>> failures;
        // The first failed save of the run's records. The backups stand, but the run must not end
        // as a success: a plan whose last run was not recorded stays due, and only a failed run
        // keeps the scheduler from starting it again at once.
        std::exception_ptr notRecorded;
        bool someSucceeded = false;
    };

    void runBackup(const QUuid &planID, const EventStream<BackupProgressEvent>::Yield &yield,
                   std::stop_token stopToken);
    // The plan's sources as the run reads them (a source that is a link is read where it leads).
    // Throws when the plan has no source or no destination, or rules the run could not hand
    // restic (the workspace's local repositories inside a source are left out beside them).
    static QStringList backupRunSources(const BackupPlan &plan, const QList<Destination> &destinations,
                                        const QStringList &repositoryFolders);
    // Whether the run can back up to the destination now; when not, it is told as skipped (its
    // drive is not mounted) or failed (its secrets are missing), the failure kept in the tally
    // (and, when the secrets could not be read, as the location's outcome of the plan's backup).
    bool isDestinationReady(const QUuid &planID, const Destination &destination, BackupRunTally &tally,
                            const EventStream<BackupProgressEvent>::Yield &yield);
    // The backup to one destination (the `index`th of `total`) and its retention, holding the
    // repository's turn. A failure is told and kept in the tally; a stop throws stoppedBackupRun().
    void backUpToDestination(const BackupPlan &plan, const QStringList &sources, const BackupOptions &options,
                             const Destination &destination, qint64 index, qint64 total, BackupRunTally &tally,
                             const EventStream<BackupProgressEvent>::Yield &yield, std::stop_token stopToken);
    // The engine's backup stream to the destination, each event passed on and each snapshot
    // recorded as it comes (a failed save kept in the tally). The last snapshot restic named.
    std::optional<QString> streamDestinationBackup(const QUuid &planID, const QStringList &sources,
                                                   const BackupOptions &options, const Destination &destination,
                                                   BackupRunTally &tally,
                                                   const EventStream<BackupProgressEvent>::Yield &yield,
                                                   std::stop_token stopToken);
    // The cancellation a stopped run ends with. A stopped run keeps what its destinations did: a
    // plan whose backup succeeded at one of them has run, even when the stop came during that
    // destination's retention.
    ResticEngineError stoppedBackupRun(const QUuid &planID, const BackupRunTally &tally);
    // After the last destination: restic's cache trimmed to its cap and the run recorded; throws
    // the run's failures, or that no destination was available.
    void finishBackupRun(const BackupPlan &plan, BackupRunTally &tally,
                         const EventStream<BackupProgressEvent>::Yield &yield, std::stop_token stopToken);
    // Prunes the plan's snapshots in the destination by the plan's preset after its backup, telling
    // the locks in its way as the backup's own. A failed prune skips the retention with its reason;
    // a failed save of the newest snapshot left is returned.
    std::exception_ptr applyAutomaticRetention(const BackupPlan &plan, const QStringList &sources,
                                               const Destination &destination,
                                               const EventStream<BackupProgressEvent>::Yield &yield,
                                               std::stop_token stopToken);

    // -- The cache. --

    void maintainCache(std::optional<qint64> maxBytes, std::stop_token stopToken);

    const std::shared_ptr<BackupEngine> engine;
    const std::shared_ptr<CredentialStoring> credentialStore;
    const std::shared_ptr<ProfileStoring> profileStore;
    const std::shared_ptr<CacheGoverning> cacheGovernor;
    const std::shared_ptr<SystemGuarding> systemGuard;
    const QString knownHostsFolder;
    PerRepositoryGate repoGates;
    // The locations whose server does not answer the work that runs on them now.
    const std::shared_ptr<ServerOutages> serverOutages = std::make_shared<ServerOutages>();
    // Makes each workspace step (load, change, save) atomic. Held for nothing else: never across
    // a keyring call (which may wait for an unlock prompt), a cache walk, an engine call or a gate
    // wait.
    std::mutex mutex;
    // Serialises the changes of a stored location that touch its keyring item (update, removal)
    // from their first read to their last write, so two of them never interleave. Taken before
    // `mutex`, never while holding it.
    std::mutex locationChangeMutex;
    // Serialises the deletions in restic's cache (purge, cap); a size walk runs without it.
    std::mutex cacheMutex;
};

} // namespace halvet
