#include "Coordinator/InProcessCoordinatorService_Core.h"

#include "Coordinator/BackupFailureKinds.h"
#include "Coordinator/BackupRunOptions.h"
#include "Coordinator/CoordinatorError.h"
#include "Coordinator/CoordinatorOperationLog.h"
#include "Engine/ForgetFilter.h"
#include "Engine/PlanSnapshotTag.h"
#include "Platform/LoggingCategories.h"
#include "Platform/MountTableChanges.h"
#include "Security/CredentialStoreError.h"
#include "Security/EphemeralFileError.h"
#include "Security/RecoveryKitError.h"
#include "Security/SecretRedactor.h"
#include "Storage/SFTPConfigError.h"

#include <QSettings>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

// The multi-destination backup run.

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

// The signal that ended restic before it finished, when the failure is that; else 0.
int stoppingSignal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &e) {
        return e.kind() == ResticEngineError::Kind::stoppedBySignal ? e.exitStatus() : 0;
    } catch (...) {
        return 0;
    }
}

// Whether the failure is the engine's answer that the repository's storage is full.
bool storageFull(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &e) {
        return e.kind() == ResticEngineError::Kind::storageFull;
    } catch (...) {
        return false;
    }
}

// The engine's error of a repository that another program's lock kept the work out of; none for
// any other failure.
std::optional<ResticEngineError> lockedRepository(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &e) {
        if (e.kind() == ResticEngineError::Kind::repositoryLocked)
            return e;
    } catch (...) {
    }
    return std::nullopt;
}

// A warning of the run in restic's own error-event form, its text cleared of the connection's
// secrets.
ResticStreamErrorEvent warningEvent(const QString &item, const QString &during, const std::exception_ptr &failure,
                                    const RepositorySecrets &secrets)
{
    ResticStreamErrorEvent warning;
    warning.item = item;
    warning.during = during;
    warning.error = ResticStreamErrorEvent::ErrorDetail{
        SecretRedactor::redactPatterns(describe(failure), secrets.sensitiveValues())};
    return warning;
}

// While a destination on a removable drive is backed up: a stop of the run, or the drive's
// unmount seen in the mount table, which stops the destination alone.
class DriveWatch
{
public:
    DriveWatch(const RepositoryProfile &location, std::stop_token runStop)
        : m_followRun(runStop, [this] { m_stop.request_stop(); })
    {
        if (!location.isExternalVolume())
            return;
        m_watch = std::jthread([this, location](std::stop_token watchStop) {
            MountTableChanges changes;
            // An unmount that came before the watch began is seen at once.
            while (location.isVolumeAvailable()) {
                if (!changes.waitForChange(watchStop))
                    return;
            }
            m_driveGone = true;
            m_stop.request_stop();
        });
    }
    ~DriveWatch()
    {
        if (m_watch.joinable()) {
            m_watch.request_stop();
            m_watch.join();
        }
    }
    DriveWatch(const DriveWatch &) = delete;
    DriveWatch &operator=(const DriveWatch &) = delete;

    std::stop_token token() const { return m_stop.get_token(); }
    bool driveGone() const { return m_driveGone.load(); }

private:
    std::stop_source m_stop;
    std::stop_callback<std::function<void()>> m_followRun;
    std::atomic<bool> m_driveGone = false;
    std::jthread m_watch;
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

} // namespace

void InProcessCoordinatorService::Core::runBackup(const QUuid &planID,
                                                  const EventStream<BackupProgressEvent>::Yield &yield,
                                                  std::stop_token stopToken)
{
    const auto [plan, destinations, repositoryFolders] = resolvePlanAndDestinations(planID);
    const QStringList sources = backupRunSources(plan, destinations, repositoryFolders);
    const BackupOptions options = BackupRunOptions::of(plan, sources, repositoryFolders);

    SleepHold sleepHold(plan.guards.preventSleepDuringBackup
                            ? systemGuard->acquireSleepAssertion(QStringLiteral("Halvet backup: ") + plan.name)
                            : nullptr);

    BackupRunTally tally;
    const qint64 total = destinations.size();
    for (qint64 index = 0; index < total; ++index) {
        const Destination &destination = destinations.at(index);
        if (stopToken.stop_requested())
            throw stoppedBackupRun(plan.id, tally);
        if (isDestinationReady(plan.id, destination, tally, yield))
            backUpToDestination(plan, sources, options, destination, index, total, tally, yield, stopToken);
    }

    // A stop that came during the last destination's retention still counts as a cancelled run.
    if (stopToken.stop_requested())
        throw stoppedBackupRun(plan.id, tally);
    finishBackupRun(plan, tally, yield, stopToken);
}

QStringList InProcessCoordinatorService::Core::backupRunSources(const BackupPlan &plan,
                                                                const QList<Destination> &destinations,
                                                                const QStringList &repositoryFolders)
{
    // What the user chose: a source that is a link is read where it leads.
    const QStringList sources = BackupRunOptions::sourcesOf(plan);
    if (sources.isEmpty())
        throw CoordinatorError::emptySourcePaths();
    if (destinations.isEmpty())
        throw CoordinatorError::emptyDestinationIDs();
    // restic would refuse the rules at every destination alike.
    coordinator::requireRulesResticTakes(plan, sources, repositoryFolders);
    return sources;
}

bool InProcessCoordinatorService::Core::isDestinationReady(const QUuid &planID, const Destination &destination,
                                                           BackupRunTally &tally,
                                                           const EventStream<BackupProgressEvent>::Yield &yield)
{
    const RepositoryProfile &location = destination.profile;
    const QString locationForLog = location.id.toString(QUuid::WithoutBraces);
    if (!location.isVolumeAvailable()) {
        qCDebug(halvetCoordinatorLog).noquote() << "runBackup - destination" << locationForLog
                                                << "skipped: its drive is not mounted";
        yield(BackupProgressEvent::destinationSkippedUnmounted(location.id, location.name));
        return false;
    }
    if (destination.secretsFailure) {
        const QString message = describe(destination.secretsFailure);
        qCDebug(halvetCoordinatorLog).noquote() << "runBackup - destination" << locationForLog
                                                << "failed: its secrets could not be read";
        // The keyring could not give the secrets: a failure of the credentials, not of the connection.
        recordDestinationOutcome(location.id, planID,
                                 DestinationOutcome::failed(planID, QDateTime::currentDateTimeUtc(),
                                                            BackupFailureKind::credentials, message));
        tally.failures.append({destination.secretsFailure, message});
        yield(BackupProgressEvent::destinationFailed(location.id, location.name, message, false, 0, false, false,
                                                     BackupFailureKind::credentials));
        return false;
    }
    if (!location.backend.areCredentialsComplete(destination.connection.secrets)) {
        const CoordinatorError error = CoordinatorError::credentialsIncomplete(location.id, location.name);
        qCDebug(halvetCoordinatorLog).noquote() << "runBackup - destination" << locationForLog
                                                << "failed: its secrets are incomplete";
        tally.failures.append({std::make_exception_ptr(error), error.description()});
        yield(BackupProgressEvent::destinationFailed(location.id, location.name, error.description(), true));
        return false;
    }
    return true;
}

void InProcessCoordinatorService::Core::backUpToDestination(const BackupPlan &plan, const QStringList &sources,
                                                            const BackupOptions &options,
                                                            const Destination &destination, qint64 index,
                                                            qint64 total, BackupRunTally &tally,
                                                            const EventStream<BackupProgressEvent>::Yield &yield,
                                                            std::stop_token stopToken)
{
    const RepositoryProfile &location = destination.profile;
    const QString locationForLog = location.id.toString(QUuid::WithoutBraces);
    qCDebug(halvetCoordinatorLog).noquote() << "runBackup - destination" << locationForLog
                                            << QStringLiteral("starts (%1 of %2)").arg(index + 1).arg(total);
    yield(BackupProgressEvent::destinationStarted(location.id, location.name, index + 1, total));

    try {
        repoGates.acquire(location.id, stopToken);
    } catch (const ResticEngineError &) {
        throw stoppedBackupRun(plan.id, tally); // a cancelled wait ends the run
    }
    GateHold hold(repoGates, location.id);
    if (stopToken.stop_requested())
        throw stoppedBackupRun(plan.id, tally);

    // The backup is kept as begun until it ends: a start that finds it so knows that Halvet
    // stopped before it did. A stop gives the location back the outcome it had.
    const std::optional<DestinationOutcome> before = location.lastOutcomeByPlan.contains(plan.id)
        ? std::optional<DestinationOutcome>(location.lastOutcomeByPlan.value(plan.id))
        : std::nullopt;
    recordDestinationOutcome(location.id, plan.id, DestinationOutcome::running(plan.id, QDateTime::currentDateTimeUtc()));
    std::optional<QString> lastSnapshotID;
    // A drive unplugged in the middle stops this destination's restic at once, before it writes
    // into the empty mount point; the run goes on with the next destination.
    DriveWatch driveWatch(location, stopToken);
    try {
        lastSnapshotID =
            streamDestinationBackup(plan.id, sources, options, destination, tally, yield, driveWatch.token());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        hold.release();
        if (driveWatch.driveGone() && !stopToken.stop_requested()) {
            const CoordinatorError gone = CoordinatorError::driveDisconnected(location.id, location.name);
            qCDebug(halvetCoordinatorLog).noquote() << "runBackup - destination" << locationForLog
                                                    << "stopped: its drive was unmounted";
            recordDestinationOutcome(location.id, plan.id,
                                     DestinationOutcome::failed(plan.id, QDateTime::currentDateTimeUtc(),
                                                                BackupFailureKind::cutOff, gone.description()));
            tally.failures.append({std::make_exception_ptr(gone), gone.description()});
            yield(BackupProgressEvent::destinationFailed(location.id, location.name, gone.description(), false, 0, true,
                                                         false, BackupFailureKind::cutOff));
            return;
        }
        if (stopToken.stop_requested() || ResticEngineError::isCancellation(failure)) {
            recordDestinationOutcome(location.id, plan.id, before);
            throw stoppedBackupRun(plan.id, tally);
        }
        // A full storage is told by the location's name: nothing more goes there, the next
        // destination goes on.
        const std::exception_ptr told = storageFull(failure)
            ? std::make_exception_ptr(CoordinatorError::driveFull(location.id, location.name))
            : failure;
        const BackupFailureKind kind = BackupFailureKinds::of(told);
        const QString message = describe(told);
        const QString redacted = SecretRedactor::redactPatterns(message, destination.connection.secrets.sensitiveValues());
        qCDebug(halvetCoordinatorLog).noquote() << "runBackup - destination" << locationForLog << "failed:" << redacted;
        recordDestinationOutcome(location.id, plan.id,
                                 DestinationOutcome::failed(plan.id, QDateTime::currentDateTimeUtc(), kind, redacted));
        tally.failures.append({told, message});
        yield(BackupProgressEvent::destinationFailed(location.id, location.name, message, false,
                                                     stoppingSignal(failure), false,
                                                     lockedRepository(failure).has_value(), kind));
        return;
    }

    // restic ended its backup: a stop that came after it changes nothing of that.
    recordDestinationOutcome(location.id, plan.id, DestinationOutcome::succeeded(plan.id, QDateTime::currentDateTimeUtc()));
    if (stopToken.stop_requested())
        throw stoppedBackupRun(plan.id, tally);
    qCDebug(halvetCoordinatorLog).noquote() << "runBackup - destination" << locationForLog
                                            << "done, snapshot" << lastSnapshotID.value_or(QStringLiteral("none"));
    yield(BackupProgressEvent::destinationCompleted(location.id, location.name, lastSnapshotID));
    learnRepositoryID(location, destination.connection, stopToken);
    tally.someSucceeded = true;
    if (plan.retentionPreset != RetentionPreset::keepAll) {
        const std::exception_ptr failedSave = applyAutomaticRetention(plan, sources, destination, yield, stopToken);
        if (failedSave && !tally.notRecorded)
            tally.notRecorded = failedSave;
    }
    hold.release();
}

std::optional<QString> InProcessCoordinatorService::Core::streamDestinationBackup(
    const QUuid &planID, const QStringList &sources, const BackupOptions &options, const Destination &destination,
    BackupRunTally &tally, const EventStream<BackupProgressEvent>::Yield &yield, std::stop_token stopToken)
{
    const RepositoryProfile &location = destination.profile;
    std::optional<QString> lastSnapshotID;
    EventStream<BackupProgressEvent> stream = engine->backup(destination.connection, sources, options);
    while (std::optional<BackupProgressEvent> event = stream.next(stopToken)) {
        if (const auto *summary = event->as<BackupProgressEvent::Summary>()) {
            try {
                recordRepositoryBackupCompletion(location.id, planID, summary->event.snapshotID,
                                                 summary->event.backupEnd.value_or(QDateTime::currentDateTimeUtc()));
            } catch (...) {
                // The snapshot exists; the run goes on and ends with the failed save.
                if (!tally.notRecorded)
                    tally.notRecorded = std::current_exception();
            }
            const std::optional<QString> snapshotID = summary->event.snapshotID;
            yield(std::move(*event));
            lastSnapshotID = snapshotID;
        } else {
            yield(std::move(*event));
        }
    }
    return lastSnapshotID;
}

ResticEngineError InProcessCoordinatorService::Core::stoppedBackupRun(const QUuid &planID,
                                                                      const BackupRunTally &tally)
{
    if (tally.someSucceeded) {
        try {
            recordPlanRunCompletion(planID, QDateTime::currentDateTimeUtc());
        } catch (...) {
            // The run ends cancelled all the same; the plan stays due.
        }
    }
    return ResticEngineError::cancelled();
}

void InProcessCoordinatorService::Core::finishBackupRun(const BackupPlan &plan, BackupRunTally &tally,
                                                        const EventStream<BackupProgressEvent>::Yield &yield,
                                                        std::stop_token stopToken)
{
    try {
        maintainCache(cacheCapBytes(storedCacheCapGigabytes()), stopToken);
    } catch (...) {
        // A cache over its cap costs disk space, not backups: a warning of the run.
        yield(BackupProgressEvent::error(warningEvent(QStringLiteral("trimming restic's local cache"),
                                                      QStringLiteral("cache maintenance"),
                                                      std::current_exception(), {})));
    }
    if (tally.someSucceeded) {
        try {
            recordPlanRunCompletion(plan.id, QDateTime::currentDateTimeUtc());
        } catch (...) {
            if (!tally.notRecorded)
                tally.notRecorded = std::current_exception();
        }
    }
    if (tally.notRecorded)
        tally.failures.append({tally.notRecorded, describe(tally.notRecorded)});

    if (tally.failures.size() == 1)
        std::rethrow_exception(tally.failures.first().first);
    if (tally.failures.size() > 1) {
        QStringList messages;
        for (const auto &failure : tally.failures)
            messages.append(failure.second);
        throw CoordinatorError::multipleDestinationFailures(messages);
    }
    if (!tally.someSucceeded)
        throw CoordinatorError::noAvailableDestinations(plan.name);
}

std::exception_ptr InProcessCoordinatorService::Core::applyAutomaticRetention(const BackupPlan &plan, const QStringList &sources,
                                                                const Destination &destination,
                                                                const EventStream<BackupProgressEvent>::Yield &yield,
                                                                std::stop_token stopToken)
{
    const RepositoryProfile &location = destination.profile;
    // Only this computer's snapshots that carry this plan's mark: the preset of one plan must
    // never thin out another plan's or another computer's snapshots in a shared repository, nor
    // those no plan marked (made by restic itself, another program, or before plans marked
    // theirs), whose owner nothing tells; only a prune of the whole location reaches these.
    // restic records only the sources that existed (a folder on an unplugged drive is left out),
    // so the mark, not the paths, finds the plan's snapshots.
    const ForgetFilter filter = ForgetFilter::ofPlan(plan.id, sources);

    yield(BackupProgressEvent::retentionStarted(location.id, location.name));
    ForgetPruneResult result;
    try {
        result = engine->forgetAndPrune(
            destination.connection, plan.retentionPreset, filter, stopToken,
            [&yield](const ResticLockNotice &notice) { yield(BackupProgressEvent::lockNotice(notice)); });
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (stopToken.stop_requested() || ResticEngineError::isCancellation(failure))
            return {}; // the run notices the stop at its next step
        // The backup stands; the retention is skipped, with its reason.
        const QStringList secrets = destination.connection.secrets.sensitiveValues();
        const std::optional<ResticEngineError> locked = lockedRepository(failure);
        yield(BackupProgressEvent::retentionSkipped(
            location.id, location.name, SecretRedactor::redactPatterns(describe(failure), secrets),
            locked ? std::optional(SecretRedactor::redactPatterns(locked->message(), secrets)) : std::nullopt));
        return {};
    }

    std::exception_ptr failedSave;
    if (result.removedSnapshotsCount > 0) {
        try {
            recordNewestSnapshot(location.id, destination.connection, stopToken);
        } catch (...) {
            failedSave = std::current_exception();
        }
    }
    yield(BackupProgressEvent::retentionPruned(location.id, location.name, result.removedSnapshotsCount,
                                               result.keptSnapshotsCount, plan.name));
    return failedSave;
}

EventStream<BackupProgressEvent> InProcessCoordinatorService::runBackup(const QUuid &planID)
{
    return EventStream<BackupProgressEvent>::start(
        [core = m_core, planID](const EventStream<BackupProgressEvent>::Yield &yield, std::stop_token stopToken) {
            const CoordinatorOperationLog operationLog("runBackup", planID, stopToken);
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

} // namespace halvet
