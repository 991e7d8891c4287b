// The snapshot browser: opening it, the snapshot list and moving through folders.
#include "SnapshotBrowserModel.h"
#include "ActivityFeed.h"
#include "BrowserLogging.h"
#include "ErrorDescription.h"
#include "NavigationModel.h"
#include "PartFields.h"
#include "ReportingWork.h"
#include "WorkspaceModel.h"
#include "WorkerThreads.h"

#include "Coordinator/CoordinatorError.h"
#include "Coordinator/CoordinatorService.h"
#include "Coordinator/PlanNewestSnapshot.h"
#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngineError.h"
#include "Security/SecretRedactor.h"
#include "Services/FilePreviewController.h"

#include <QHash>
#include <QMimeDatabase>

#include <algorithm>
#include <functional>
#include <tuple>

namespace halvet {

namespace {

const QString kRoot = QStringLiteral("/");

// The folder above a snapshot path: the last component dropped ("/a/b" -> "/a", "/a" -> "/").
QString parentPath(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash < 0 ? QString() : path.left(slash);
    return parent.isEmpty() ? kRoot : parent;
}

// The node a listing selects: the first entry that is not a folder, else the first entry.
std::optional<ResticNode> firstSelectableNode(const QList<ResticNode> &nodes)
{
    for (const ResticNode &node : nodes) {
        if (node.type != QLatin1String("dir"))
            return node;
    }
    if (nodes.isEmpty())
        return std::nullopt;
    return nodes.constFirst();
}

// A folder of a snapshot and its entries.
struct ListedFolder
{
    QString path;
    QList<ResticNode> entries;
};

bool holdsFolder(const QList<ResticNode> &entries, const QString &path)
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const ResticNode &node) { return node.path == path && node.isDirectory(); });
}

// The folder shown for a path of a snapshot: the folder itself when the snapshot holds it, else
// the deepest folder of the path that it holds, else the root. restic lists a path it does not
// hold as a folder (a file, or a source that an old restic recorded by its full path but stored
// under its last component) as empty, so an empty listing is told apart from an empty folder by
// the folder above.
ListedFolder folderToShow(const QString &path, const std::function<QList<ResticNode>(const QString &)> &list)
{
    ListedFolder shown{path, list(path)};
    if (!shown.entries.isEmpty() || path == kRoot)
        return shown;
    const QString parent = parentPath(path);
    QList<ResticNode> above = list(parent);
    if (holdsFolder(above, path))
        return shown; // an empty folder
    if (!above.isEmpty() || parent == kRoot)
        return {parent, above};
    // Not the folder above either: down from the root while the snapshot holds the next folder.
    shown = {kRoot, list(kRoot)};
    QString walked;
    for (const QString &piece : parent.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked += QLatin1Char('/') + piece;
        if (!holdsFolder(shown.entries, walked))
            break;
        shown = {walked, list(walked)};
    }
    return shown;
}

} // namespace

SnapshotBrowserModel::SnapshotBrowserModel(const WorkbenchContext &context, ActivityFeed &activity,
                                           WorkspaceModel &workspace, NavigationModel &navigation,
                                           const std::optional<QString> &previewFolder, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_activity(activity)
    , m_workspace(workspace)
    , m_navigation(navigation)
    , m_quickLookController(previewFolder ? new FilePreviewController(*previewFolder, this)
                                          : new FilePreviewController(this))
{
}

void SnapshotBrowserModel::setRestoreRepositoryID(const std::optional<QUuid> &value)
{
    PartFields::assign(*this, m_restoreRepositoryID, value);
}
void SnapshotBrowserModel::setSnapshots(const QList<ResticSnapshot> &value)
{
    PartFields::assign(*this, m_snapshots, value);
}
void SnapshotBrowserModel::setSelectedSnapshotID(const std::optional<QString> &value)
{
    PartFields::assign(*this, m_selectedSnapshotID, value);
}
void SnapshotBrowserModel::setCurrentDirectoryPath(const QString &value)
{
    PartFields::assign(*this, m_currentDirectoryPath, value);
}
void SnapshotBrowserModel::setDirectoryNodes(const QList<ResticNode> &value)
{
    PartFields::assign(*this, m_directoryNodes, value);
}
void SnapshotBrowserModel::setSelectedNode(const std::optional<ResticNode> &value)
{
    PartFields::assign(*this, m_selectedNode, value, &Self::selectedNodeChanged);
}
void SnapshotBrowserModel::setCheckedNodePaths(const QSet<QString> &value)
{
    PartFields::assign(*this, m_checkedNodePaths, value);
}
void SnapshotBrowserModel::setIsPreviewingQuickLook(bool value)
{
    PartFields::assign(*this, m_isPreviewingQuickLook, value);
}
void SnapshotBrowserModel::setFileVersions(const QList<SnapshotFileVersion> &value)
{
    PartFields::assign(*this, m_fileVersions, value);
}
void SnapshotBrowserModel::setIsLoadingFileVersions(bool value)
{
    PartFields::assign(*this, m_isLoadingFileVersions, value);
}
void SnapshotBrowserModel::setSearchQuery(const QString &value)
{
    PartFields::assign(*this, m_searchQuery, value);
}
void SnapshotBrowserModel::setSearchResults(const std::optional<QList<ResticNode>> &value)
{
    PartFields::assign(*this, m_searchResults, value);
}
void SnapshotBrowserModel::setIsLoadingSnapshots(bool value)
{
    PartFields::assign(*this, m_isLoadingSnapshots, value);
}
void SnapshotBrowserModel::setIsLoadingNodes(bool value)
{
    PartFields::assign(*this, m_isLoadingNodes, value);
}
void SnapshotBrowserModel::setIsSearching(bool value)
{
    PartFields::assign(*this, m_isSearching, value);
}
void SnapshotBrowserModel::cancelTask(TaskHandlePtr &task)
{
    if (!task)
        return;
    task->cancel();
    task = nullptr;
}

std::optional<RepositoryProfile> SnapshotBrowserModel::restoreRepository() const
{
    const WorkspaceModel &workspace = m_workspace;
    if (m_restoreRepositoryID) {
        if (std::optional<RepositoryProfile> location = workspace.locationWithID(*m_restoreRepositoryID))
            return location;
    }
    // Else the location the sidebar selects, else the first.
    const std::optional<SidebarSelection> &selection = m_navigation.sidebarSelection();
    if (selection && selection->isLocation()) {
        if (std::optional<RepositoryProfile> selected = workspace.locationWithID(selection->id()))
            return selected;
    }
    if (!workspace.workspaceState().repositories.isEmpty())
        return workspace.workspaceState().repositories.constFirst();
    return std::nullopt;
}

QList<BreadcrumbComponent> SnapshotBrowserModel::breadcrumbComponents() const
{
    return BreadcrumbComponent::componentsOf(m_currentDirectoryPath);
}

void SnapshotBrowserModel::cleanupTransientPreviews()
{
    ++m_quickLookGeneration;
    cancelTask(m_activeQuickLookTask);
    setIsPreviewingQuickLook(false);
    m_quickLookController->cleanup();
    // While the snapshot browser is on screen its browsing goes on.
    if (m_navigation.surface() == WorkspaceSurface::restore)
        return;
    cancelBrowsingTasks();
    m_folderListings.clear();
    setIsLoadingSnapshots(false);
    setIsLoadingNodes(false);
    setIsSearching(false);
}

void SnapshotBrowserModel::cancelBrowsingTasks()
{
    cancelTask(m_activeBrowseTask);
    cancelTask(m_activeVersionTask);
    cancelTask(m_activeSearchTask);
}

void SnapshotBrowserModel::leaveRemovedLocation(const QUuid &locationID)
{
    if (m_restoreRepositoryID != locationID)
        return;
    cancelBrowsingTasks();
    cleanupTransientPreviews();
    setRestoreRepositoryID(std::nullopt);
    if (m_navigation.surface() == WorkspaceSurface::restore)
        m_navigation.showSurface(WorkspaceSurface::main);
}

void SnapshotBrowserModel::forgetRemovedLocations(const QSet<QUuid> &locationIDs)
{
    if (m_restoreRepositoryID && !locationIDs.contains(*m_restoreRepositoryID))
        setRestoreRepositoryID(std::nullopt);
}

void SnapshotBrowserModel::openRestoreBrowser(const QUuid &repositoryID, const std::optional<QUuid> &planID)
{
    cleanupTransientPreviews();
    cancelBrowsingTasks();
    // Every load still in flight is stale from here on.
    ++m_snapshotListGeneration;
    ++m_directoryLoadGeneration;
    ++m_searchGeneration;
    ++m_versionGeneration;
    setIsLoadingSnapshots(false);
    setIsLoadingNodes(false);
    setIsSearching(false);
    setIsLoadingFileVersions(false);
    m_folderListings.clear();

    setRestoreRepositoryID(repositoryID);
    setSelectedSnapshotID(std::nullopt);
    setCurrentDirectoryPath(kRoot);
    setSelectedNode(std::nullopt);
    setCheckedNodePaths({});
    setFileVersions({});
    setSnapshots({});
    setDirectoryNodes({});
    m_listedDirectoryPath = kRoot;
    setSearchResults(std::nullopt);
    setSearchQuery(QString());
    // Of the last visit, the restored place goes too.
    emit opened();
    m_activity.clearErrorMessage();
    m_navigation.showSurface(WorkspaceSurface::restore);

    // The inspector tells a file's kind from the system's MIME database, which reads its files on
    // first use: that read happens here, on a worker, before a file can be picked.
    if (!std::exchange(m_mimeDatabaseReadStarted, true)) {
        m_context.workers->start([](std::stop_token) {
            std::ignore = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.txt"), QMimeDatabase::MatchExtension)
                              .inherits(QStringLiteral("text/plain"));
        });
    }

    const TaskHandlePtr task = TaskHandle::make();
    m_activeBrowseTask = task;
    runBrowseTask(task, repositoryID, planID).detach();
}

AsyncTask<> SnapshotBrowserModel::runBrowseTask(TaskHandlePtr task, QUuid repositoryID, std::optional<QUuid> planID)
{
    co_await refreshSnapshotsIn(task, repositoryID, planID);
}

AsyncTask<> SnapshotBrowserModel::refreshSnapshots(std::optional<QUuid> repositoryID)
{
    // Called by the screen: its own task, which nothing cancels.
    co_await refreshSnapshotsIn(TaskHandle::make(), repositoryID);
}

AsyncTask<> SnapshotBrowserModel::refreshSnapshotsIn(TaskHandlePtr task, std::optional<QUuid> repositoryID,
                                                     std::optional<QUuid> planID)
{
    std::optional<RepositoryProfile> location = repositoryID ? m_workspace.locationWithID(*repositoryID) : std::nullopt;
    if (!location)
        location = restoreRepository();
    if (!location)
        co_return;
    const QUuid locationID = location->id;
    ++m_snapshotListGeneration;
    const int generation = m_snapshotListGeneration;
    // What the listing gives, declared before the first suspension: a frame destroyed while it
    // waits destroys only what was made.
    std::optional<QList<ResticSnapshot>> listed;
    std::optional<ResticSnapshot> plansNewest;
    std::optional<BackupPlan> plan;
    const auto isCurrent = [this, generation, task] {
        return generation == m_snapshotListGeneration && !task->isCancelled();
    };

    // Nothing of a snapshot stays selected over an empty list, and no listing is under way: one
    // still running for an earlier request lands nowhere and leaves the flag to this one.
    const auto showNothing = [this] {
        setSnapshots({});
        setDirectoryNodes({});
        setSelectedSnapshotID(std::nullopt);
        setSelectedNode(std::nullopt);
        setIsLoadingSnapshots(false);
    };
    const QString locationForLog = locationID.toString(QUuid::WithoutBraces);
    if (!m_workspace.isVolumeAvailable(*location)) {
        qCDebug(halvetBrowserLog).noquote() << "location" << locationForLog << "- no snapshots listed: its drive is not mounted";
        showNothing();
        co_return;
    }
    co_await m_workspace.refreshCredentialCompleteness();
    if (!isCurrent())
        co_return;
    if (!m_workspace.credentialCompletenessByRepoID().value(locationID, true)) {
        qCDebug(halvetBrowserLog).noquote() << "location" << locationForLog << "- no snapshots listed: its secrets are incomplete";
        showNothing();
        co_return;
    }

    qCDebug(halvetBrowserLog).noquote() << "location" << locationForLog << "- lists the snapshots";
    setIsLoadingSnapshots(true);
    // Opened for a plan: the plan's own newest snapshot there is chosen, found where the plan's
    // sources lead, on the worker too.
    for (const BackupPlan &stored : m_workspace.workspaceState().plans) {
        if (stored.id == planID)
            plan = stored;
    }
    const auto list = [coordinator = m_context.coordinator, locationID, plan](std::stop_token stopToken) {
        QList<ResticSnapshot> snapshots = coordinator->listSnapshots(locationID, stopToken);
        std::optional<ResticSnapshot> plansNewest = plan ? PlanNewestSnapshot::among(*plan, snapshots) : std::nullopt;
        return std::pair(std::move(snapshots), std::move(plansNewest));
    };
    auto [listing, failure] = co_await runCatching(*m_context.workers, this, task->token(), list);
    if (listing) {
        listed = std::move(listing->first);
        plansNewest = std::move(listing->second);
    }
    if (listed)
        qCDebug(halvetBrowserLog).noquote() << "location" << locationForLog << "-" << listed->size()
                                            << (isCurrent() ? "snapshots" : "snapshots (superseded, not shown)");
    else if (failure)
        qCDebug(halvetBrowserLog).noquote() << "location" << locationForLog << "- listing the snapshots failed:"
                                            << browserFailureForLog(failure);

    if (listed && isCurrent()) {
        m_workspace.noteConnectionError(locationID, std::nullopt);
        setSnapshots(*listed);
        // The listing recorded the newest snapshot of each plan the location knew none of (a
        // workspace of an earlier version): the plan pages show them.
        if (!PlanSnapshotTag::unrecorded(location->lastSnapshotIDByPlan, *listed).isEmpty())
            m_workspace.reloadWorkspace().detach();
        const bool selectedStillThere = m_selectedSnapshotID
            && std::any_of(listed->cbegin(), listed->cend(),
                           [this](const ResticSnapshot &snapshot) { return snapshot.id == *m_selectedSnapshotID; });
        if (selectedStillThere) {
            // The user stays where they were.
            co_await loadDirectoryIn(task, m_selectedSnapshotID, m_currentDirectoryPath);
        } else if (!listed->isEmpty() && (!planID || plansNewest)) {
            if (!plansNewest)
                plansNewest = listed->constFirst();
            co_await selectSnapshot(*plansNewest);
        } else {
            // A plan without a snapshot of its own here: the list, with nothing chosen.
            setSelectedSnapshotID(std::nullopt);
            setDirectoryNodes({});
            setSelectedNode(std::nullopt);
        }
    } else if (failure && !ResticEngineError::isCancellation(failure) && isCurrent()) {
        if (const std::optional<QUuid> incomplete
            = repositoryOfCoordinatorError(failure, CoordinatorError::Kind::credentialsIncomplete)) {
            m_workspace.markSecretsIncomplete(*incomplete);
        } else {
            m_workspace.noteConnectionError(locationID,
                                            SecretRedactor::redactPatterns(describeError(failure), {}));
        }
        m_activity.reportError(failure, locationID);
    }
    if (generation == m_snapshotListGeneration)
        setIsLoadingSnapshots(false);
}

AsyncTask<> SnapshotBrowserModel::selectSnapshot(ResticSnapshot snapshot)
{
    cleanupTransientPreviews();
    // The calling task (the browser's opening, say) stops here; the listing below runs in a new
    // one that the caller waits for.
    if (m_activeBrowseTask)
        m_activeBrowseTask->cancel();
    // Searches and version histories of the previous snapshot are void: their nodes belong to it.
    cancelTask(m_activeSearchTask);
    ++m_searchGeneration;
    setIsSearching(false);
    cancelTask(m_activeVersionTask);
    ++m_versionGeneration;
    setIsLoadingFileVersions(false);

    const QString startPath = snapshot.paths.isEmpty() ? kRoot : snapshot.paths.constFirst();
    setSelectedSnapshotID(snapshot.id);
    setSearchResults(std::nullopt);
    setSearchQuery(QString());
    setSelectedNode(std::nullopt);
    setCheckedNodePaths({});
    setFileVersions({});
    // The rows of the previous snapshot go at once: a tick or a restore on one of them would act
    // on this snapshot with a path of the other. Until its folder is listed nothing is shown.
    setDirectoryNodes({});
    m_listedDirectoryPath = startPath;

    const TaskHandlePtr task = TaskHandle::make();
    m_activeBrowseTask = task;
    co_await loadDirectoryIn(task, snapshot.id, startPath);
}

AsyncTask<> SnapshotBrowserModel::loadDirectory(std::optional<QString> snapshotID, QString path)
{
    co_await loadDirectoryIn(TaskHandle::make(), std::move(snapshotID), std::move(path));
}

AsyncTask<> SnapshotBrowserModel::loadDirectoryIn(TaskHandlePtr task, std::optional<QString> snapshotID,
                                                      QString path)
{
    const std::optional<std::pair<QUuid, QString>> browsed = browsedSnapshot(snapshotID);
    if (!browsed)
        co_return;
    const QUuid locationID = browsed->first;
    const QString snapshot = browsed->second;
    ++m_directoryLoadGeneration;
    const int generation = m_directoryLoadGeneration;
    const auto isCurrent = [this, generation, task] {
        return generation == m_directoryLoadGeneration && !task->isCancelled();
    };

    // A search still running would replace the folder with its hits.
    endSnapshotSearch();
    // The path bar moves at once, before the listing arrives.
    setCurrentDirectoryPath(path.isEmpty() ? kRoot : path);
    setFileVersions({});

    // A folder of this snapshot seen lately is shown at once: a snapshot never changes.
    if (const std::optional<QList<ResticNode>> cached =
            m_folderListings.find(locationID, snapshot, m_currentDirectoryPath)) {
        qCDebug(halvetBrowserLog).noquote() << "snapshot" << snapshot << "- folder" << m_currentDirectoryPath
                                            << "shown from memory:" << cached->size() << "entries";
        showListedFolder(m_currentDirectoryPath, *cached);
        setIsLoadingNodes(false);
        co_return;
    }
    setIsLoadingNodes(true);

    // Should the folder turn out not to be one of the snapshot, the folders above it are looked
    // at: those seen lately need no restic run.
    QHash<QString, QList<ResticNode>> seen;
    for (QString above = m_currentDirectoryPath; above != kRoot;) {
        above = parentPath(above);
        if (const std::optional<QList<ResticNode>> cached = m_folderListings.find(locationID, snapshot, above))
            seen.insert(above, *cached);
    }

    const auto list = [coordinator = m_context.coordinator, locationID, snapshot, folder = m_currentDirectoryPath,
                       seen](std::stop_token stopToken) {
        QHash<QString, QList<ResticNode>> listings = seen;
        return folderToShow(folder, [&](const QString &path) {
            if (!listings.contains(path)) {
                listings.insert(path,
                                coordinator->listSnapshotDirectory(locationID, snapshot, path, false, stopToken));
            }
            return listings.value(path);
        });
    };
    qCDebug(halvetBrowserLog).noquote() << "snapshot" << snapshot << "- lists folder" << m_currentDirectoryPath;
    auto [listed, failure] = co_await runCatching(*m_context.workers, this, task->token(), list);
    if (listed)
        qCDebug(halvetBrowserLog).noquote() << "snapshot" << snapshot << "- folder" << listed->path << "listed:"
                                            << listed->entries.size()
                                            << (isCurrent() ? "entries" : "entries (superseded, not shown)");
    else if (failure)
        qCDebug(halvetBrowserLog).noquote() << "snapshot" << snapshot << "- listing a folder failed:"
                                            << browserFailureForLog(failure);

    if (listed && isCurrent()) {
        m_folderListings.insert(locationID, snapshot, listed->path, listed->entries);
        showListedFolder(listed->path, listed->entries);
    } else if (failure && !ResticEngineError::isCancellation(failure) && isCurrent()) {
        // The entries shown are still those of the folder listed last (the path bar may have
        // moved on to a folder whose listing was superseded): so is the path bar again.
        setCurrentDirectoryPath(m_listedDirectoryPath);
        m_activity.reportError(failure, locationID);
    }
    if (generation == m_directoryLoadGeneration)
        setIsLoadingNodes(false);
}

void SnapshotBrowserModel::showListedFolder(const QString &folder, const QList<ResticNode> &nodes)
{
    setCurrentDirectoryPath(folder);
    setDirectoryNodes(nodes);
    m_listedDirectoryPath = folder;
    setSelectedNode(firstSelectableNode(nodes));
}

std::optional<std::pair<QUuid, QString>>
SnapshotBrowserModel::browsedSnapshot(const std::optional<QString> &snapshotID) const
{
    const std::optional<RepositoryProfile> location = restoreRepository();
    const std::optional<QString> snapshot = snapshotID ? snapshotID : m_selectedSnapshotID;
    if (!location || !snapshot)
        return std::nullopt;
    return std::pair(location->id, *snapshot);
}

AsyncTask<> SnapshotBrowserModel::navigateUpDirectory()
{
    if (m_currentDirectoryPath == kRoot)
        co_return;
    co_await loadDirectory(std::nullopt, parentPath(m_currentDirectoryPath));
}

} // namespace halvet
