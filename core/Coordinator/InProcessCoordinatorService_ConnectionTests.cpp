/*
 * Tries out a backend and secrets as entered, without adding a record to the workspace.
 * verifyConnection lets the engine open the repository and returns its snapshots. probeConnection
 * first settles what the local disk alone can answer, then calls verifyConnection and turns three
 * kinds of engine error into results; other errors are passed on.
 */
#include "Coordinator/CoordinatorOperationLog.h"
#include "Coordinator/InProcessCoordinatorService_Core.h"

#include "Engine/ResticEngine.h"
#include "Storage/RemovableMedia.h"
#include "Storage/TildeExpansion.h"

// The connection tests the screens run before a location is stored (or its edit saved).

namespace halvet {

QList<ResticSnapshot> InProcessCoordinatorService::verifyConnection(const RepositoryBackend &backend,
                                                                    const RepositorySecrets &secrets,
                                                                    std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("verifyConnection", QString(), stopToken);
    Core::checkEnteredBackend(backend);
    // Host keys seen in the form's probe but not stored yet are pinned for this connection only.
    const Core::PinnedBackend pinned(m_core->knownHostsFolder, backend);
    Core::ReadCount read(m_core->repoGates); // restic uses the shared cache
    // Uses connectionFor and not storedConnection, as there is no location id to report server
    // outages under.
    return m_core->engine->verifyConnection(m_core->connectionFor(pinned.backend(), secrets), stopToken);
}

ConnectionProbeResult InProcessCoordinatorService::probeConnection(const RepositoryBackend &backend,
                                                                   const RepositorySecrets &secrets,
                                                                   std::stop_token stopToken)
{
    const CoordinatorOperationLog operationLog("probeConnection", QString(), stopToken);
    Core::checkEnteredBackend(backend);
    if (const QString *path = backend.localPath()) {
        const QString expanded = TildeExpansion::expand(*path);
        // Has to come before the config test: the folder of an unplugged drive has no config
        // either and would be reported as ready to initialize.
        if (RemovableMedia::isRemovableMediaPath(expanded) && !RepositoryBackend::isMountedVolumePresent(expanded))
            throw ResticEngineError::repositoryNotFound(expanded);
        if (!coordinator::somethingExistsAt(coordinator::joinPath(expanded, QStringLiteral("config"))))
            return ConnectionProbeResult::emptyLocationReadyToInitialize();
    }
    try {
        const QList<ResticSnapshot> snapshots = verifyConnection(backend, secrets, stopToken);
        // A repository with no snapshots still counts as existing, with a count of 0.
        return ConnectionProbeResult::existingRepositoryUnlocked(snapshots.size());
    } catch (const ResticEngineError &error) {
        // A local folder gets here only if its config entry exists; other backends learn of an
        // empty place through this error.
        if (error.kind() == ResticEngineError::Kind::repositoryNotFound)
            return ConnectionProbeResult::emptyLocationReadyToInitialize();
        if (error.kind() == ResticEngineError::Kind::wrongPassword)
            return ConnectionProbeResult::existingRepositoryRequiresKey();
        if (error.kind() == ResticEngineError::Kind::bucketNotFound)
            return ConnectionProbeResult::bucketMissing(error.message());
        throw;
    }
}

} // namespace halvet
