/*
 * Makes a real backup of the plan into a throwaway repository, reads the snapshot's ID from the
 * event stream, and then lists that snapshot to collect the paths.
 */
#include "PlanBackupListing.h"

#include "Coordinator/BackupRunOptions.h"
#include "Engine/ResticEngine.h"
#include "Support/EngineTimeBound.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/TestPaths.h"

#include <stdexcept>

namespace halvet::test {

QSet<QString> PlanBackupListing::keptPaths(const BackupPlan &plan)
{
    ResticRepositoryTemplate *repositoryTemplate = ResticRepositoryTemplate::shared();
    if (!repositoryTemplate)
        throw std::runtime_error("restic is not installed");
    // Must live until the listing is done, since the repository lies in the copy's temporary
    // folder.
    const ResticRepositoryTemplate::Copy repository = repositoryTemplate->makeCopy();
    ResticEngine engine(TestPaths::resticExecutable());
    const EngineConnection connection =
        EngineConnection::local(repository.repositoryPath(), repository.password(), repository.cacheDirectory());
    const QStringList sources = BackupRunOptions::sourcesOf(plan);
    EngineTimeBound bound;
    std::optional<QString> snapshotID;
    auto stream = engine.backup(connection, sources, BackupRunOptions::of(plan, sources, {repository.repositoryPath()}));
    // The stream is read to its end and not left at the summary. Should several summaries come,
    // the last ID counts.
    while (auto event = stream.next(bound.token())) {
        if (const auto *summary = event->as<BackupProgressEvent::Summary>())
            snapshotID = summary->event.snapshotID;
    }
    if (!snapshotID)
        throw std::runtime_error("the backup gave no snapshot");
    QSet<QString> paths;
    // No folder and the recursive flag ask for the whole snapshot, not one level of it.
    for (const ResticNode &node : engine.listSnapshotDirectory(connection, *snapshotID, std::nullopt, true, bound.token()))
        paths.insert(node.path);
    return paths;
}

} // namespace halvet::test
