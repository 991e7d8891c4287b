// The snapshot browser's search, ticks, preview and version history.
#include "SnapshotBrowserModel.h"

#include "ActivityFeed.h"
#include "BrowserLogging.h"
#include "NavigationModel.h"
#include "ReportingWork.h"
#include "WorkerThreads.h"

#include "Coordinator/CoordinatorService.h"
#include "Engine/ResticEngineError.h"

#include "Services/ByteCountFormatter.h"
#include "Services/FilePreviewController.h"

namespace halvet {

namespace {

// The versions a history covers: the location's newest snapshots.
constexpr int kVersionHistorySnapshots = 15;

// Compares the type string restic reports, so a link or a special file counts as no folder here.
// loadVersionHistoryForSelectedNode therefore turns away folders only, while the preview goes by
// isFile().
bool isFolder(const ResticNode &node)
{
    return node.type == QLatin1String("dir");
}

} // namespace

// Takes the query, the location and the snapshot as they stand at the call, runs the search on the
// workers and comes back to store the hits. While it is suspended the user can type, search again
// or leave, so its generation is compared before any member is touched.
AsyncTask<> SnapshotBrowserModel::runSnapshotSearch()
{
    // Only the copy is trimmed: "  notes " searches for "notes", and the field keeps what was
    // typed.
    const QString query = m_searchQuery.trimmed();
    if (query.isEmpty()) {
        endSnapshotSearch();
        co_return;
    }
    const std::optional<RepositoryProfile> location = restoreRepository();
    if (!location || !m_selectedSnapshotID)
        co_return;
    // A newer search replaces the one running, whose restic stops.
    if (m_activeSearchTask)
        m_activeSearchTask->cancel();
    const TaskHandlePtr task = TaskHandle::make();
    m_activeSearchTask = task;
    // Each search takes its own number. If search 4 is still out when search 5 starts, 4 finds 5
    // in the member on its return and leaves without clearing the searching flag that 5 has set.
    ++m_searchGeneration;
    const int generation = m_searchGeneration;
    setIsSearching(true);

    // Captures copies, since the call runs on a worker while members such as m_selectedSnapshotID
    // may change.
    const auto find = [coordinator = m_context.coordinator, locationID = location->id,
                       snapshot = *m_selectedSnapshotID, query](std::stop_token stopToken) {
        return coordinator->findSnapshotNodes(locationID, snapshot, query, stopToken);
    };
    const QString queryForLog = QLatin1Char('"') + query + QLatin1Char('"');
    qCDebug(halvetBrowserLog).noquote() << "snapshot" << *m_selectedSnapshotID << "- searches for" << queryForLog;
    auto [found, failure] = co_await runCatching(*m_context.workers, this, task->token(), find);
    if (found)
        qCDebug(halvetBrowserLog).noquote() << "search for" << queryForLog << "-" << found->size() << "hits";
    else if (failure)
        qCDebug(halvetBrowserLog).noquote() << "search for" << queryForLog << "- failed:" << browserFailureForLog(failure);

    if (generation != m_searchGeneration)
        co_return;
    if (m_activeSearchTask == task)
        m_activeSearchTask = nullptr;
    // No hits still stores a list, an empty one; endSnapshotSearch stores nullopt, which stands
    // for no search at all. A failed search leaves the earlier results as they are.
    if (found) {
        setSearchResults(*found);
        // The first hit becomes the selection. The emptiness test must come first, as constFirst()
        // needs an element.
        setSelectedNode(found->isEmpty() ? std::nullopt : std::optional<ResticNode>(found->constFirst()));
    } else if (!ResticEngineError::isCancellation(failure)) {
        m_activity.reportError(failure, location->id);
    }
    setIsSearching(false);
}

void SnapshotBrowserModel::endSnapshotSearch()
{
    cancelTask(m_activeSearchTask);
    // Cancelling alone is not enough: a search may have finished already and be waiting to resume.
    // The new number makes it return early, which is also why the searching flag is cleared here
    // and not left to it.
    ++m_searchGeneration;
    setIsSearching(false);
    setSearchResults(std::nullopt);
}

void SnapshotBrowserModel::editSearchQuery(const QString &query)
{
    setSearchQuery(query);
}

void SnapshotBrowserModel::selectNode(const ResticNode &node)
{
    setSelectedNode(node);
    setFileVersions({});
}

void SnapshotBrowserModel::toggleNodeChecked(const QString &path)
{
    QSet<QString> checked = m_checkedNodePaths;
    // remove() tells whether the path was in the set, so a ticked path loses its tick and any
    // other gains one. The work is done on a copy so that the change goes through the setter.
    if (!checked.remove(path))
        checked.insert(path);
    setCheckedNodePaths(checked);
}

void SnapshotBrowserModel::previewNodeWithQuickLook(const ResticNode &node,
                                                        const std::optional<QString> &snapshotID)
{
    // restic dumps the content of files only: a link or a special file would end in an error.
    if (!node.isFile())
        return;
    const std::optional<std::pair<QUuid, QString>> browsed = browsedSnapshot(snapshotID);
    if (!browsed)
        return;
    // Refused before restic runs: the extraction would fill the disk for a window that shows
    // little of it.
    const qint64 maximum = FilePreviewController::maximumPreviewBytes(node.name);
    // An entry without a known size passes this check, as does one of exactly the maximum. A
    // refusal returns before the generation moves, so a preview already being extracted carries
    // on.
    if (node.size && *node.size > maximum) {
        const auto sizeIn = [&](AppLanguage language) {
            return std::pair(ByteCountFormatter::fileStyle(*node.size, language),
                             ByteCountFormatter::fileStyle(maximum, language));
        };
        const auto [sizeZh, limitZh] = sizeIn(AppLanguage::zhHans);
        const auto [sizeEn, limitEn] = sizeIn(AppLanguage::en);
        const QString zh = QStringLiteral("「") + node.name + QStringLiteral("」过大（") + sizeZh
            + QStringLiteral("），无法预览：预览最多打开 ") + limitZh + QStringLiteral(" 的文件。");
        const QString en = QLatin1Char('\'') + node.name + QStringLiteral("' is too large to preview (") + sizeEn
            + QStringLiteral("): previews open files of up to ") + limitEn + QStringLiteral(".");
        m_activity.showError(zh, en);
        m_activity.appendLog(ActivityLogEntry::Level::warning, zh, en);
        return;
    }
    // Raised before the older task is cancelled, so that when the older run ends it leaves the
    // flag and the task handle to the new one.
    ++m_quickLookGeneration;
    setIsPreviewingQuickLook(true);
    if (m_activeQuickLookTask)
        m_activeQuickLookTask->cancel();
    const TaskHandlePtr task = TaskHandle::make();
    m_activeQuickLookTask = task;
    // Nobody awaits this coroutine. Its parameters are values because it outlives this call and
    // the references passed to it.
    runPreviewTask(task, m_quickLookGeneration, browsed->first, browsed->second, node).detach();
}

AsyncTask<> SnapshotBrowserModel::runPreviewTask(TaskHandlePtr task, int generation, QUuid repositoryID,
                                                     QString snapshotID, ResticNode node)
{
    // Stays empty when the file could not be made, which tells the failure path below whether
    // there is something to discard.
    std::optional<QString> target;
    std::exception_ptr failure;
    // A failure to make the file is the preview's failure too.
    try {
        // Made empty and private before restic writes into it.
        target = m_quickLookController->prepareTargetURL(node.name);
        const auto extract = [coordinator = m_context.coordinator, repositoryID, snapshotID, nodePath = node.path,
                              file = *target](std::stop_token stopToken) {
            coordinator->dumpFile(repositoryID, snapshotID, nodePath, file, stopToken);
        };
        co_await m_context.workers->run(this, task->token(), extract);
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        // The surface is tested as well as the generation and the task: the user may have left the
        // browser during the extraction, and a preview window should not open over another screen.
        const bool stillWanted = generation == m_quickLookGeneration && !task->isCancelled()
            && m_navigation.surface() == WorkspaceSurface::restore;
        if (stillWanted)
            m_quickLookController->presentPreview(*target);
        else
            m_quickLookController->discardFile(*target);
    } else {
        // A dump that failed midway may have left part of the file behind.
        if (target)
            m_quickLookController->discardFile(*target);
        if (!ResticEngineError::isCancellation(failure) && generation == m_quickLookGeneration)
            m_activity.reportError(failure, repositoryID);
    }
    // Reached on success, failure and cancellation alike, but only the latest run resets the
    // state. With run 2 superseded by run 3, run 2 discards its file and leaves the flag set for
    // 3.
    if (generation == m_quickLookGeneration) {
        setIsPreviewingQuickLook(false);
        m_activeQuickLookTask = nullptr;
    }
}

void SnapshotBrowserModel::loadVersionHistoryForSelectedNode()
{
    if (!m_selectedNode || isFolder(*m_selectedNode))
        return;
    const std::optional<RepositoryProfile> location = restoreRepository();
    if (!location)
        return;
    if (m_activeVersionTask)
        m_activeVersionTask->cancel();
    ++m_versionGeneration;
    setIsLoadingFileVersions(true);
    // The old history goes at once, so that it is not shown beside another file while the new
    // listing runs.
    setFileVersions({});
    // The snapshot list on show is the location's as just listed, unless it is being listed again.
    std::optional<QList<ResticSnapshot>> knownSnapshots;
    // With a listing under way, or nothing listed, the value stays nullopt instead of becoming an
    // empty list, which would say that the location has no snapshots.
    if (!m_isLoadingSnapshots && !m_snapshots.isEmpty())
        knownSnapshots = m_snapshots;
    const TaskHandlePtr task = TaskHandle::make();
    m_activeVersionTask = task;
    // The path is copied into the coroutine, so a later change of selection does not alter which
    // file is looked up.
    runVersionTask(task, m_versionGeneration, location->id, m_selectedNode->path, std::move(knownSnapshots)).detach();
}

void SnapshotBrowserModel::forgetVersionHistory()
{
    cancelTask(m_activeVersionTask);
    // A listing that ended but has not resumed yet is dropped by this number; the loading flag is
    // cleared here because that run will no longer do it.
    ++m_versionGeneration;
    setIsLoadingFileVersions(false);
    setFileVersions({});
}

AsyncTask<> SnapshotBrowserModel::runVersionTask(TaskHandlePtr task, int generation, QUuid repositoryID,
                                                     QString filePath,
                                                     std::optional<QList<ResticSnapshot>> knownSnapshots)
{
    const auto list = [coordinator = m_context.coordinator, repositoryID, filePath,
                       knownSnapshots = std::move(knownSnapshots)](std::stop_token stopToken) {
        return coordinator->listFileVersions(repositoryID, filePath, kVersionHistorySnapshots, stopToken,
                                             knownSnapshots);
    };
    qCDebug(halvetBrowserLog).noquote() << "lists the versions of" << filePath;
    auto [versions, failure] = co_await runCatching(*m_context.workers, this, task->token(), list);
    if (versions)
        qCDebug(halvetBrowserLog).noquote() << "versions of" << filePath << "-" << versions->size() << "found";
    else if (failure)
        qCDebug(halvetBrowserLog).noquote() << "versions of" << filePath << "- failed:" << browserFailureForLog(failure);

    // Decides for the result and the error alike: a run that was replaced or cancelled shows
    // neither.
    const bool isCurrent = generation == m_versionGeneration && !task->isCancelled();
    if (versions && isCurrent)
        setFileVersions(*versions);
    else if (failure && !ResticEngineError::isCancellation(failure) && isCurrent)
        m_activity.reportError(failure, repositoryID);
    // Asks for the generation only: a run cancelled without a successor must still end the loading
    // state, while a replaced one must leave it to the newer run.
    if (generation == m_versionGeneration)
        setIsLoadingFileVersions(false);
}

} // namespace halvet
