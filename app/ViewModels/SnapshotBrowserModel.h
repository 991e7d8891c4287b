#pragma once

#include "AsyncTask.h"
#include "BreadcrumbComponent.h"
#include "FolderListingCache.h"
#include "TaskHandle.h"
#include "WorkbenchContext.h"
#include "WorkspaceSurface.h"

#include "Engine/ResticNode.h"
#include "Engine/ResticSnapshot.h"
#include "Engine/SnapshotFileVersion.h"
#include "Persistence/RepositoryProfile.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <utility>

namespace halvet {

class ActivityFeed;
class WorkspaceModel;

class FilePreviewController;
class NavigationModel;

// The snapshot browser: the location browsed, its snapshots, the folder shown, the search, the
// selection and the ticks, the preview of a file and its version history. Loads keep a
// generation each; a load whose generation was replaced, or whose task was cancelled, changes
// nothing when it ends.
class SnapshotBrowserModel : public QObject
{
    Q_OBJECT

public:
    // The browser shows on the surface `navigation` shows; previews are made in `previewFolder`
    // (the user's cache folder when none).
    SnapshotBrowserModel(const WorkbenchContext &context, ActivityFeed &activity, WorkspaceModel &workspace,
                         NavigationModel &navigation, const std::optional<QString> &previewFolder,
                         QObject *parent = nullptr);

    const std::optional<QUuid> &restoreRepositoryID() const { return m_restoreRepositoryID; }
    const QList<ResticSnapshot> &snapshots() const { return m_snapshots; }
    const std::optional<QString> &selectedSnapshotID() const { return m_selectedSnapshotID; }
    const QString &currentDirectoryPath() const { return m_currentDirectoryPath; }
    const QList<ResticNode> &directoryNodes() const { return m_directoryNodes; }
    const std::optional<ResticNode> &selectedNode() const { return m_selectedNode; }
    const QSet<QString> &checkedNodePaths() const { return m_checkedNodePaths; }
    bool isPreviewingQuickLook() const { return m_isPreviewingQuickLook; }
    const QList<SnapshotFileVersion> &fileVersions() const { return m_fileVersions; }
    bool isLoadingFileVersions() const { return m_isLoadingFileVersions; }
    const QString &searchQuery() const { return m_searchQuery; }
    const std::optional<QList<ResticNode>> &searchResults() const { return m_searchResults; }
    bool isLoadingSnapshots() const { return m_isLoadingSnapshots; }
    bool isLoadingNodes() const { return m_isLoadingNodes; }
    bool isSearching() const { return m_isSearching; }
    FilePreviewController *quickLookController() const { return m_quickLookController; }

    // The location the snapshot browser shows.
    std::optional<RepositoryProfile> restoreRepository() const;
    // The snapshot browser's path bar for currentDirectoryPath.
    QList<BreadcrumbComponent> breadcrumbComponents() const;
    // The browsed location and the snapshot given, else the browsed one; none without either.
    std::optional<std::pair<QUuid, QString>> browsedSnapshot(const std::optional<QString> &snapshotID) const;

    // Shows the browser on the location, from an empty state, and lists its snapshots; the newest
    // is chosen, or with a plan given the newest the plan marked as its own (PlanSnapshotTag),
    // when the location holds one.
    void openRestoreBrowser(const QUuid &repositoryID, const std::optional<QUuid> &planID = std::nullopt);
    // Lists the snapshots of the location (else of restoreRepository), then the folder shown.
    AsyncTask<> refreshSnapshots(std::optional<QUuid> repositoryID);
    // Browses the snapshot from its first backed-up folder (see loadDirectory for one the
    // snapshot does not hold); returns once that is listed.
    AsyncTask<> selectSnapshot(ResticSnapshot snapshot);
    // Lists a folder of the snapshot (of selectedSnapshotID when none is given). A path that the
    // snapshot does not hold as a folder shows the deepest folder of it that the snapshot holds,
    // else the root. On failure the entries shown stay, and the path bar shows their folder again.
    AsyncTask<> loadDirectory(std::optional<QString> snapshotID, QString path);
    AsyncTask<> navigateUpDirectory();

    // Searches the browsed snapshot for the query; a newer search, another snapshot, an opened
    // folder or the browser's closing stops it. A blank query ends the search instead.
    AsyncTask<> runSnapshotSearch();
    // Ends the search: the one running stops its restic and never lands; the folder shows again.
    void endSnapshotSearch();
    // The text of the search field as the user types it; the search runs with runSnapshotSearch().
    void editSearchQuery(const QString &query);
    // Selects the entry in the browser; the version history shown belongs to the entry it was
    // asked for, so it empties.
    void selectNode(const ResticNode &node);
    void toggleNodeChecked(const QString &path);
    // Extracts the file (of the snapshot given, else the selected one) and shows it in the
    // preview window; a superseded or abandoned extraction is wiped. A file larger than the
    // preview takes is refused with a message before anything runs.
    void previewNodeWithQuickLook(const ResticNode &node, const std::optional<QString> &snapshotID);
    void loadVersionHistoryForSelectedNode();
    // Empties fileVersions and drops the listing in flight: a history belongs to the file it was
    // asked for, and the selection moved on.
    void forgetVersionHistory();
    // Ends the preview and wipes its files; away from the browser, its browsing stops too.
    void cleanupTransientPreviews();
    void cancelBrowsingTasks();
    // The location is being removed: when it is the one browsed, browsing it stops, its previews
    // go, and the main window shows again in place of the browser.
    void leaveRemovedLocation(const QUuid &locationID);
    // The workspace now holds only these locations: a browsed location that went is forgotten.
    void forgetRemovedLocations(const QSet<QUuid> &locationIDs);

signals:
    // The entry selected in the browser changed.
    void selectedNodeChanged();
    // The browser was opened on a location, from an empty state (before it shows).
    void opened();
    // Any of the part's fields changed.
    void changed();

private:
    using Self = SnapshotBrowserModel;

    void setRestoreRepositoryID(const std::optional<QUuid> &value);
    void setSnapshots(const QList<ResticSnapshot> &value);
    void setSelectedSnapshotID(const std::optional<QString> &value);
    void setCurrentDirectoryPath(const QString &value);
    void setDirectoryNodes(const QList<ResticNode> &value);
    void setSelectedNode(const std::optional<ResticNode> &value);
    void setCheckedNodePaths(const QSet<QString> &value);
    void setIsPreviewingQuickLook(bool value);
    void setFileVersions(const QList<SnapshotFileVersion> &value);
    void setIsLoadingFileVersions(bool value);
    void setSearchQuery(const QString &value);
    void setSearchResults(const std::optional<QList<ResticNode>> &value);
    void setIsLoadingSnapshots(bool value);
    void setIsLoadingNodes(bool value);
    void setIsSearching(bool value);
    // Cancels the task, when there is one, and forgets it.
    static void cancelTask(TaskHandlePtr &task);

    // Shows the entries of the folder, its first file (else its first entry) selected.
    void showListedFolder(const QString &folder, const QList<ResticNode> &nodes);
    AsyncTask<> runBrowseTask(TaskHandlePtr task, QUuid repositoryID, std::optional<QUuid> planID);
    // With a plan given, a snapshot to choose is the plan's newest, when there is one.
    AsyncTask<> refreshSnapshotsIn(TaskHandlePtr task, std::optional<QUuid> repositoryID,
                                   std::optional<QUuid> planID = std::nullopt);
    AsyncTask<> loadDirectoryIn(TaskHandlePtr task, std::optional<QString> snapshotID, QString path);
    AsyncTask<> runPreviewTask(TaskHandlePtr task, int generation, QUuid repositoryID, QString snapshotID,
                               ResticNode node);
    AsyncTask<> runVersionTask(TaskHandlePtr task, int generation, QUuid repositoryID, QString filePath,
                               std::optional<QList<ResticSnapshot>> knownSnapshots);

    WorkbenchContext m_context;
    ActivityFeed &m_activity;
    WorkspaceModel &m_workspace;
    NavigationModel &m_navigation;

    std::optional<QUuid> m_restoreRepositoryID;
    QList<ResticSnapshot> m_snapshots;
    std::optional<QString> m_selectedSnapshotID;
    QString m_currentDirectoryPath = QStringLiteral("/");
    QList<ResticNode> m_directoryNodes;
    // The folder whose entries m_directoryNodes holds: the path bar moves on ahead of it while a
    // listing runs.
    QString m_listedDirectoryPath = QStringLiteral("/");
    std::optional<ResticNode> m_selectedNode;
    QSet<QString> m_checkedNodePaths;
    bool m_isPreviewingQuickLook = false;
    bool m_mimeDatabaseReadStarted = false;
    QList<SnapshotFileVersion> m_fileVersions;
    bool m_isLoadingFileVersions = false;
    QString m_searchQuery;
    std::optional<QList<ResticNode>> m_searchResults;
    bool m_isLoadingSnapshots = false;
    bool m_isLoadingNodes = false;
    bool m_isSearching = false;
    // Bookkeeping no screen shows, written directly: the running tasks and the counters that drop
    // a result no longer wanted.
    TaskHandlePtr m_activeQuickLookTask;
    TaskHandlePtr m_activeBrowseTask;
    TaskHandlePtr m_activeVersionTask;
    TaskHandlePtr m_activeSearchTask;
    int m_quickLookGeneration = 0;
    int m_snapshotListGeneration = 0;
    int m_directoryLoadGeneration = 0;
    int m_searchGeneration = 0;
    int m_versionGeneration = 0;
    FolderListingCache m_folderListings;
    FilePreviewController *m_quickLookController = nullptr;
};

} // namespace halvet
