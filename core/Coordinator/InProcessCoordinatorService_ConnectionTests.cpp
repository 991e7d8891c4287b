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
        if (RemovableMedia::isRemovableMediaPath(expanded) && !RepositoryBackend::isMountedVolumePresent(expanded))
            throw ResticEngineError::repositoryNotFound(expanded);
        if (!coordinator::somethingExistsAt(coordinator::joinPath(expanded, QStringLiteral("config"))))
            return ConnectionProbeResult::emptyLocationReadyToInitialize();
    }
    try {
        const QList<ResticSnapshot> snapshots = verifyConnection(backend, secrets, stopToken);
        return ConnectionProbeResult::existingRepositoryUnlocked(snapshots.size());
    } catch (const ResticEngineError &error) {
        if (error.kind() == ResticEngineError::Kind::repositoryNotFound)
            return bucketMissingWithRegion(backend, secrets, stopToken)
                .value_or(ConnectionProbeResult::emptyLocationReadyToInitialize());
        if (error.kind() == ResticEngineError::Kind::wrongPassword)
            return ConnectionProbeResult::existingRepositoryRequiresKey();
        if (error.kind() == ResticEngineError::Kind::bucketNotFound)
            return ConnectionProbeResult::bucketMissing(error.message());
        throw;
    }
}

std::optional<ConnectionProbeResult> InProcessCoordinatorService::bucketMissingWithRegion(const RepositoryBackend &backend,
                                                                                          const RepositorySecrets &secrets,
                                                                                          std::stop_token stopToken)
{
    // Given a region, restic skips asking the server where the bucket is, the one request the
    // server answers with "no such bucket": a missing bucket and an empty one then read alike.
    // Asked without the region, the server says which it is.
    const S3BackendConfig *s3 = backend.s3Config();
    if (!s3 || s3->region.isEmpty())
        return std::nullopt;
    S3BackendConfig withoutRegion = *s3;
    withoutRegion.region.clear();
    try {
        verifyConnection(RepositoryBackend::s3(withoutRegion), secrets, stopToken);
    } catch (const ResticEngineError &error) {
        if (error.kind() == ResticEngineError::Kind::bucketNotFound)
            return ConnectionProbeResult::bucketMissing(error.message());
        if (error.kind() == ResticEngineError::Kind::cancelled)
            throw;
    }
    // Any other answer (a server that cannot say where a bucket is) leaves the first one.
    return std::nullopt;
}

} // namespace halvet
