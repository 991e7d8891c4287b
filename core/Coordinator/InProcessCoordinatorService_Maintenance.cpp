/*
 * Runs restic's upkeep through the shared engine and writes what it learns back to the stored
 * records. Check, prune and unlock run inside gatedFrame, which resolves the connection and gives
 * them the repository's turn. Cache work takes no turn: it looks at the count of running
 * operations and stands back unless that is zero, then changes the cache under cacheMutex. So a
 * prune tidies the cache after its frame has ended, not inside it. The recovery kit is put
 * together from the profile, the secrets and restic's answers, and is written in the last step.
 */
#include "Coordinator/CoordinatorOperationLog.h"
#include "Coordinator/InProcessCoordinatorService_Core.h"

#include "Coordinator/CoordinatorError.h"
#include "Security/RecoveryKitPDFGenerator.h"
#include "Storage/TildeExpansion.h"

// Work on a stored repository in its turn (integrity check, retention prune, unlock), its
// recovery kit, and restic's local cache.

namespace halvet {

IntegrityCheckResult InProcessCoordinatorService::verifyRepositoryIntegrity(
    const QUuid &repositoryID, const std::optional<QString> &readDataSubset, std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("verifyRepositoryIntegrity", repositoryID, stopToken);
    // The result is saved inside the frame, so a caller that gets a result back knows it is on
    // record.
    return m_core->gatedFrame(repositoryID, stopToken, [&](const EngineConnection &connection, Core::GateHold &hold) {
        IntegrityCheckResult result;
        try {
            result = m_core->engine->checkRepository(connection, readDataSubset, stopToken);
        } catch (const ResticEngineError &error) {
            // On this path the hold is given up before the failure is recorded; after a finished
            // check the record is made with the hold still in place.
            hold.release();
            // Just a failed restic command marks the repository as failing its check. An engine
            // error of another kind says nothing about the data, so the stored result stays as it
            // was.
            if (error.kind() == ResticEngineError::Kind::commandFailed) {
                try {
                    m_core->recordCheckResult(repositoryID, false, QDateTime::currentDateTimeUtc());
                } catch (...) {
                    // The damaged repository is the news the caller must get; the mark that
                    // could not be saved comes back with the next check.
                }
            }
            throw;
        }
        m_core->recordCheckResult(repositoryID, result.passed, result.checkedAt); // a failed save fails the check
        return result;
    });
}

ForgetPruneResult InProcessCoordinatorService::applyRetentionPolicy(const QUuid &repositoryID, RetentionPreset preset,
                                                                    std::stop_token stopToken,
                                                                    const LockWaitNotice &onLockWait)
{
    const CoordinatorOperationLog operationLog("applyRetentionPolicy", repositoryID, stopToken);
    // A snapshot record that cannot be saved fails the operation, after the cache clean-up.
    std::exception_ptr notRecorded;
    // An exception from forgetAndPrune itself leaves here at once, and the cache clean-up below is
    // skipped.
    const ForgetPruneResult result =
        m_core->gatedFrame(repositoryID, stopToken, [&](const EngineConnection &connection, Core::GateHold &) {
            const ForgetPruneResult pruned =
                m_core->engine->forgetAndPrune(connection, preset, std::nullopt, stopToken, onLockWait);
            // When nothing was removed, the newest snapshot cannot have changed through this
            // prune, so the extra work is spared.
            if (pruned.removedSnapshotsCount > 0) {
                try {
                    m_core->recordNewestSnapshot(repositoryID, connection, stopToken);
                } catch (...) {
                    // Kept instead of thrown, so that the frame still returns the prune's result
                    // and the cache clean-up gets its turn.
                    notRecorded = std::current_exception();
                }
            }
            return pruned;
        });
    // Without a cap this is restic's own clean-up only, which never fails the prune.
    m_core->maintainCache(std::nullopt, stopToken);
    // The snapshots are already gone by now; the exception tells the caller that the record is out
    // of step, not that the prune was undone.
    if (notRecorded)
        std::rethrow_exception(notRecorded);
    return result;
}

void InProcessCoordinatorService::unlockRepository(const QUuid &repositoryID, std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("unlockRepository", repositoryID, stopToken);
    m_core->gatedFrame(repositoryID, stopToken, [&](const EngineConnection &connection, Core::GateHold &) {
        m_core->engine->unlockStaleLocks(connection, stopToken);
    });
}

void InProcessCoordinatorService::exportRecoveryKitPDF(const QUuid &repositoryID, const QString &destinationURL,
                                                       std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("exportRecoveryKitPDF", repositoryID, stopToken);
    // No repository turn is taken for the kit; the one part that counts as a running read is
    // learning the repository's ID.
    const auto [profile, connection] = m_core->resolveRepositoryAndConnection(repositoryID, false);
    // A kit without the key restores nothing; say so instead of writing one.
    if (coordinator::isBlank(connection.secrets.repositoryPassword))
        throw CoordinatorError::credentialsIncomplete(profile.id, profile.name);

    // The kit names the version as a hint only: one whose restic could not be asked says it
    // does not know it rather than naming another.
    QString resticVersion = QStringLiteral("unknown");
    // Any failure here, a stop included, leaves "unknown" in place and the export goes on.
    try {
        resticVersion = m_core->engine->binaryInfo(stopToken).version;
    } catch (...) {
    }

    RecoveryKitPayload payload;
    payload.repositoryName = profile.name;
    {
        // The inner braces end the read as soon as the ID is known, so writing the PDF does not
        // hold off cache work.
        Core::ReadCount read(m_core->repoGates); // restic uses the shared cache
        payload.repositoryID = m_core->learnRepositoryID(profile, connection, stopToken);
    }
    payload.masterKey = connection.secrets.repositoryPassword;
    // The key ID in the secrets wins, as it is the one the connection uses; the profile's hint
    // fills in when the secrets have none.
    payload.s3AccessKeyIDHint = connection.secrets.s3AccessKeyID ? connection.secrets.s3AccessKeyID
                                                                  : profile.s3AccessKeyIDHint;
    // Each case reads just the settings of its own kind. The accessors return pointers, so a new
    // kind needs its own case before its settings are dereferenced.
    switch (profile.backend.kind()) {
    case RepositoryBackend::Kind::local:
        payload.providerName = displayName(StorageProviderPreset::local);
        // A path such as "~/Backups" is written out in full, because "~" would mean another folder
        // for another user.
        payload.resticRepositoryURI = TildeExpansion::expand(*profile.backend.localPath());
        break;
    case RepositoryBackend::Kind::s3: {
        const S3BackendConfig &config = *profile.backend.s3Config();
        payload.providerName = displayName(config.preset);
        payload.resticRepositoryURI = config.resticURI();
        // An empty region leaves the field unset, so the kit can tell "no region" from a named
        // one.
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

// Does not throw: 0 stands for an empty cache and also for a size that could not be read.
qint64 InProcessCoordinatorService::currentCacheSizeBytes()
{
    try {
        return m_core->cacheGovernor->currentSizeBytes();
    } catch (...) {
        return 0;
    }
}

void InProcessCoordinatorService::purgeCache()
{
    const CoordinatorOperationLog operationLog("purgeCache", QString());
    // A purge was asked for by the caller, so a busy cache is an error here, while
    // Core::maintainCache returns without a word.
    if (m_core->repoGates.activeOperationCount() != 0) {
        throw CoordinatorError::operationInProgress(
            QStringLiteral("Cannot purge cache while a backup, check, prune, or restore operation is in progress."));
    }
    // Shared with the cap in Core::maintainCache, so that a purge and a trim do not delete from
    // the same folder at once.
    std::lock_guard lock(m_core->cacheMutex);
    m_core->cacheGovernor->purge();
}

void InProcessCoordinatorService::maintainCache(std::optional<qint64> maxBytes, std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("maintainCache", QString(), stopToken);
    m_core->maintainCache(maxBytes, stopToken);
}

QString InProcessCoordinatorService::cacheDirectory() const
{
    return m_core->cacheGovernor->cacheDirectory();
}

// Works in two steps: restic's own clean-up first, then the size cap, so the cap is measured
// against what the clean-up left.
void InProcessCoordinatorService::Core::maintainCache(std::optional<qint64> maxBytes, std::stop_token stopToken)
{
    if (repoGates.activeOperationCount() != 0)
        return;
    try {
        engine->cleanupCache(cacheGovernor->cacheDirectory(), stopToken);
    } catch (...) {
        // restic's own clean-up is best effort
    }
    // No value, 0 and negative values all mean "no cap"; without this test a cap of 0 would ask
    // for an empty cache.
    if (!maxBytes || *maxBytes < 1)
        return;
    // Counted again because restic's clean-up takes time and an operation may have begun
    // meanwhile; trimming could then take files it is using.
    if (repoGates.activeOperationCount() != 0)
        return;
    std::lock_guard lock(cacheMutex);
    // Unlike the clean-up above, a failure here reaches the caller.
    cacheGovernor->enforceCap(*maxBytes);
}

} // namespace halvet
