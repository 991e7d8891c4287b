/*
 * Builds one sample scene of the snapshot browser and supplies the QML window that shows it. The
 * constructor turns the scene into a single set of inputs, in two passes: first the connection
 * status and the snapshot list, then what is selected, searched or restored. All five view states
 * receive that same set, so they cannot disagree about the scene. windowQml declares a required
 * property for each state, and properties or propertiesOf supplies the matching pointers, from the
 * samples here or from a screen's own states. The objects behind those pointers must outlive the
 * window.
 */
#include "SnapshotBrowserGallery.h"

#include "Storage/RepositoryBackend.h"

#include <QTimeZone>

namespace halvet::test {

namespace {

// The name is cut from the path, so the two cannot drift apart. Folders and symlinks are made
// without a size, which leaves it unset instead of zero. The fixed time keeps pictures the same
// from run to run.
ResticNode sampleNode(const QString &path, const QString &type, std::optional<qint64> size = std::nullopt)
{
    ResticNode node;
    node.path = path;
    node.name = ResticNode::lastPathComponent(path);
    node.type = type;
    node.size = size;
    node.mtime = QDateTime(QDate(2025, 5, 14), QTime(9, 41), Qt::UTC);
    return node;
}

// The full ID is the short one plus a tail that all samples share, so the short IDs must differ
// for the snapshots to be told apart. Without a file count the snapshot has no summary at all, not
// one that says zero.
ResticSnapshot sampleSnapshot(const QString &id, const QDateTime &time, std::optional<qint64> files)
{
    ResticSnapshot snapshot;
    snapshot.id = id + QStringLiteral("5e2c7d90b1a4f3e8c6d2a9b0e1f4c7d3a8b5e2f9c6d1a7b4");
    snapshot.shortID = id;
    snapshot.time = time;
    snapshot.paths = {QStringLiteral("/home/ann")};
    if (files) {
        // The optional has to be given an empty summary first, as the next line writes through it.
        snapshot.summary = ResticSnapshotSummary{};
        snapshot.summary->totalFilesProcessed = files;
    }
    return snapshot;
}

} // namespace

SnapshotBrowserGallery::SnapshotBrowserGallery(Scene scene, AppLanguage language, QObject *parent)
    : QObject(parent)
{
    // The leading ID is fixed, but the last one is new for each gallery, so a test cannot compare
    // against it.
    const RepositoryProfile photos{QUuid(QStringLiteral("{6f1c2d3e-4a5b-4c6d-8e7f-901a2b3c4d5e}")), QStringLiteral("Photo Drive"),
                                   RepositoryBackend::local(QStringLiteral("/media/ann/photos/restic")), QUuid::createUuid()};
    const RepositoryProfile cloud{QUuid(QStringLiteral("{1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d}")), QStringLiteral("Cloud Archive"),
                                  RepositoryBackend::local(QStringLiteral("/srv/archive")), QUuid::createUuid()};

    // Scenes without a case of their own, such as loading, stay connected.
    LocationConnectionStatus status = LocationConnectionStatus::connected();
    switch (scene) {
    case Scene::unmounted:
        status = LocationConnectionStatus::unmounted();
        break;
    case Scene::credentialsIncomplete:
        status = LocationConnectionStatus::credentialsIncomplete();
        break;
    case Scene::connectionError:
        status = LocationConnectionStatus::connectionError(
            QStringLiteral("Fatal: unable to open repository at s3:https://s3.example.com/archive: 403 Forbidden"));
        break;
    default:
        break;
    }

    const QDateTime base(QDate(2025, 6, 18), QTime(14, 5), Qt::UTC);
    QList<ResticSnapshot> snapshots;
    // Only these scenes have snapshots. In the others the list stays empty, as it does while
    // loading or when the location cannot be reached.
    const bool listed = scene == Scene::folder || scene == Scene::restoring || scene == Scene::searching
        || scene == Scene::restored || scene == Scene::nothingSelected;
    if (listed) {
        // Newest first, with uneven gaps: 18 June 14:05, 17 June 14:05, 16 June 11:05 and 9 June
        // 14:05, all UTC. The last has no file count, which covers a snapshot without a summary.
        snapshots = {sampleSnapshot(QStringLiteral("a3f9c2e1"), base, 12840),
                     sampleSnapshot(QStringLiteral("7b21d04f"), base.addDays(-1), 12812),
                     sampleSnapshot(QStringLiteral("e90c55aa"), base.addDays(-2).addSecs(-3 * 3600), 12790),
                     sampleSnapshot(QStringLiteral("1c4be7d2"), base.addDays(-9), std::nullopt)};
    }

    SnapshotBrowserInputs inputs;
    inputs.repositories = {photos, cloud};
    inputs.restoreRepository = scene == Scene::unmounted ? photos : cloud;
    inputs.connectionStatus = status;
    inputs.snapshots = snapshots;
    // The condition also protects the index: snapshots[0] is evaluated only when the list has been
    // filled.
    inputs.selectedSnapshotID = listed ? std::optional(snapshots[0].id) : std::nullopt;
    inputs.isLoadingSnapshots = scene == Scene::loading;
    // A restore that failed leaves its error; a restore that runs has cleared the last one.
    if (scene == Scene::nothingSelected)
        inputs.activeErrorMessage = QStringLiteral("restic: Fatal: unable to create target directory: permission denied");
    inputs.language = language;

    // The scenes below pick nodes by position (0 Invoices, 1 Letters, 3 the contract), so
    // inserting or reordering entries changes what they select and tick.
    const QList<ResticNode> folder = {
        sampleNode(QStringLiteral("/home/ann/Documents/Invoices"), QStringLiteral("dir")),
        sampleNode(QStringLiteral("/home/ann/Documents/Letters"), QStringLiteral("dir")),
        sampleNode(QStringLiteral("/home/ann/Documents/budget-2025.ods"), QStringLiteral("file"), 48213),
        sampleNode(QStringLiteral("/home/ann/Documents/contract-signed.pdf"), QStringLiteral("file"), 2318450),
        sampleNode(QStringLiteral("/home/ann/Documents/notes.md"), QStringLiteral("file"), 912),
        sampleNode(QStringLiteral("/home/ann/Documents/latest"), QStringLiteral("symlink")),
        sampleNode(QStringLiteral("/home/ann/Documents/holiday-video.mp4"), QStringLiteral("file"), 1834221907),
    };
    // Each name contains the query "invoice" used by the searching scene. The last hit lies
    // outside the current folder, and the first is selected there.
    const QList<ResticNode> hits = {
        sampleNode(QStringLiteral("/home/ann/Documents/Invoices/2025-03-invoice.pdf"), QStringLiteral("file"), 81234),
        sampleNode(QStringLiteral("/home/ann/Documents/Invoices/2025-04-invoice.pdf"), QStringLiteral("file"), 79012),
        sampleNode(QStringLiteral("/home/ann/Archive/old-invoices"), QStringLiteral("dir")),
    };

    inputs.currentDirectoryPath = QStringLiteral("/home/ann/Documents");
    // Each crumb is a title with its full path, and the last path must equal currentDirectoryPath
    // above.
    inputs.breadcrumbs = {{QStringLiteral("/"), QStringLiteral("/")},
                          {QStringLiteral("home"), QStringLiteral("/home")},
                          {QStringLiteral("ann"), QStringLiteral("/home/ann")},
                          {QStringLiteral("Documents"), QStringLiteral("/home/ann/Documents")}};
    inputs.directoryNodes = folder;
    // The third path is a search hit inside Invoices, not an entry of the listed folder, so there
    // are three ticks but only two show up among directoryNodes.
    inputs.checkedNodePaths = {folder[1].path, folder[3].path, hits[0].path};
    inputs.isRestoring = scene == Scene::restoring;

    switch (scene) {
    case Scene::folder: {
        inputs.selectedNode = folder[3];
        // Makes one version per snapshot, so the bound must match the four listed above. The
        // versions at 1 and 3 are marked as changed and those at 0 and 2 are not, which shows both
        // kinds in turn. All four carry the same node, so their size and time do not differ.
        for (int i = 0; i < 4; ++i) {
            SnapshotFileVersion version;
            version.snapshotID = snapshots[i].id;
            version.shortSnapshotID = snapshots[i].shortID;
            version.snapshotTime = snapshots[i].time;
            version.node = folder[3];
            version.isModifiedFromOlder = i == 1 || i == 3;
            inputs.fileVersions.append(version);
        }
        break;
    }
    case Scene::restored:
        inputs.selectedNode = folder[1];
        inputs.conflictPolicy = RestoreOverwriteBehavior::skipExisting;
        // The path repeats the scene's other values: the short ID of the selected first snapshot,
        // then the original path of Letters, the selected node.
        inputs.lastRestoredFileURL = QUrl::fromLocalFile(
            QStringLiteral("/home/ann/Restored/Halvet-Restore-a3f9c2e1-20250618-140512/home/ann/Documents/Letters"));
        break;
    case Scene::restoring:
        inputs.selectedNode = folder[0];
        // The progress and the file count are set independently; neither is worked out from the
        // other or from the snapshot's total.
        inputs.restorePercentDone = 0.42;
        inputs.restoreFilesRestored = 1734;
        inputs.conflictPolicy = RestoreOverwriteBehavior::overwriteIfNewer;
        break;
    case Scene::searching:
        inputs.searchQuery = QStringLiteral("invoice");
        inputs.searchResults = hits;
        inputs.selectedNode = hits[0];
        // Leaves fileVersions empty while they are marked as loading, so the selected hit is shown
        // with its versions still pending.
        inputs.isLoadingFileVersions = true;
        inputs.isPreviewingQuickLook = true;
        break;
    default:
        break;
    }

    // Each state gets the complete inputs, and this is the only place that sets them here, so a
    // value changed in inputs after this point would reach none of them.
    browser.setInputs(inputs);
    list.setInputs(inputs);
    pane.setInputs(inputs);
    bar.setInputs(inputs);
    inspector.setInputs(inputs);
}

const char *SnapshotBrowserGallery::windowQml()
{
    // The text has static storage, so the returned pointer stays valid. The property names must
    // match the keys in windowProperties.
    return R"(
AppWindow {
    id: window
    width: 1120; height: 700
    required property SnapshotBrowserViewState browserState
    required property SnapshotListPaneState listState
    required property DirectoryPaneState paneState
    required property RestoreBarState barState
    required property InspectorPaneState inspectorState
    SnapshotBrowserView {
        objectName: "browser"
        anchors.fill: parent
        browserState: window.browserState
        listState: window.listState
        paneState: window.paneState
        barState: window.barState
        inspectorState: window.inspectorState
    }
}
)";
}

namespace {

QVariantMap windowProperties(const QObject *browser, const QObject *list, const QObject *pane, const QObject *bar,
                             const QObject *inspector)
{
    // The variant has to hold a plain QObject pointer for QML, while the callers pass const ones;
    // the cast only bridges that and copies no state.
    const auto object = [](const QObject *o) { return QVariant::fromValue(const_cast<QObject *>(o)); };
    return {
        {QStringLiteral("browserState"), object(browser)},
        {QStringLiteral("listState"), object(list)},
        {QStringLiteral("paneState"), object(pane)},
        {QStringLiteral("barState"), object(bar)},
        {QStringLiteral("inspectorState"), object(inspector)},
    };
}

} // namespace

QVariantMap SnapshotBrowserGallery::properties() const
{
    return windowProperties(&browser, &list, &pane, &bar, &inspector);
}

QVariantMap SnapshotBrowserGallery::propertiesOf(const SnapshotBrowserScreenState &screen)
{
    // Puts a screen's own states into the same window, so changes the screen makes to them later
    // show there, unlike the fixed samples.
    return windowProperties(screen.browser(), screen.list(), screen.pane(), screen.bar(), screen.inspector());
}

} // namespace halvet::test
