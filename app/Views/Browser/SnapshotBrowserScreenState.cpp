#include "SnapshotBrowserScreenState.h"

#include "Views/Components/ViewModelObserver.h"
#include "ViewModels/BackupWorkbenchViewModel.h"

namespace halvet {

SnapshotBrowserScreenState::SnapshotBrowserScreenState(BackupWorkbenchViewModel *viewModel, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_browser(new SnapshotBrowserViewState(this))
    , m_list(new SnapshotListPaneState(this))
    , m_pane(new DirectoryPaneState(this))
    , m_bar(new RestoreBarState(this))
    , m_inspector(new InspectorPaneState(this))
{
    connectActions();
    // The screen's reactions follow the view model at once, before anything else can start.
    connect(&viewModel->navigation(), &NavigationModel::surfaceChanged, this, &SnapshotBrowserScreenState::followScreen);
    connect(viewModel, &BackupWorkbenchViewModel::selectedNodeChanged, this, &SnapshotBrowserScreenState::followScreen);
    followScreen();
    (new ViewModelObserver([this] { refresh(); }, this))
        ->observe(viewModel, &BackupWorkbenchViewModel::derivedStateChanged);
    refresh();
}

SnapshotBrowserInputs SnapshotBrowserScreenState::inputsFrom(const BackupWorkbenchViewModel &viewModel)
{
    SnapshotBrowserInputs inputs;
    inputs.repositories = viewModel.workspace().workspaceState().repositories;
    inputs.restoreRepository = viewModel.restoreRepository();
    // The status as it is now: the screen asks only about the browsed location.
    if (inputs.restoreRepository)
        inputs.connectionStatus = viewModel.workspace().connectionStatus(*inputs.restoreRepository);
    inputs.activeErrorMessage = viewModel.activity().activeErrorMessage();
    inputs.snapshots = viewModel.snapshots();
    inputs.selectedSnapshotID = viewModel.selectedSnapshotID();
    inputs.isLoadingSnapshots = viewModel.isLoadingSnapshots();
    inputs.currentDirectoryPath = viewModel.currentDirectoryPath();
    inputs.breadcrumbs = viewModel.breadcrumbComponents();
    inputs.directoryNodes = viewModel.directoryNodes();
    inputs.isLoadingNodes = viewModel.isLoadingNodes();
    inputs.searchResults = viewModel.searchResults();
    inputs.searchQuery = viewModel.searchQuery();
    inputs.isSearching = viewModel.isSearching();
    inputs.selectedNode = viewModel.selectedNode();
    inputs.checkedNodePaths = viewModel.checkedNodePaths();
    inputs.fileVersions = viewModel.fileVersions();
    inputs.isLoadingFileVersions = viewModel.isLoadingFileVersions();
    inputs.isPreviewingQuickLook = viewModel.isPreviewingQuickLook();
    inputs.conflictPolicy = viewModel.restoreConflictPolicy();
    inputs.isRestoring = viewModel.isRestoring();
    inputs.restorePercentDone = viewModel.restorePercentDone();
    inputs.restoreFilesRestored = viewModel.restoreFilesRestored();
    inputs.lastRestoredFileURL = viewModel.lastRestoredFileURL();
    inputs.language = viewModel.settings().appLanguage();
    return inputs;
}

void SnapshotBrowserScreenState::connectActions()
{
    BackupWorkbenchViewModel *viewModel = m_viewModel;

    SnapshotBrowserViewState::Actions browser;
    browser.cleanupTransientPreviews = [viewModel] { viewModel->cleanupTransientPreviews(); };
    browser.showMainSurface = [viewModel] { viewModel->navigation().showSurface(WorkspaceSurface::main); };
    browser.openRestoreBrowser = [viewModel](const QUuid &id) { viewModel->openRestoreBrowser(id); };
    browser.refreshSystemSnapshot = [viewModel] { viewModel->systemStatus().refreshSystemSnapshot(); };
    browser.refreshSnapshots = [viewModel](std::optional<QUuid> id) { viewModel->refreshSnapshots(id).detach(); };
    browser.editLocation = [viewModel](const QUuid &id) {
        // Back on the workspace with the location selected, its edit sheet over it.
        viewModel->navigation().selectSidebar(SidebarSelection::location(id));
        viewModel->navigation().showSheet(ActiveSheet::editLocation(id));
    };
    browser.dismissError = [viewModel] { viewModel->activity().dismissError(); };
    browser.previewNode = [viewModel](const ResticNode &node) { viewModel->previewNodeWithQuickLook(node, std::nullopt); };
    browser.moveSelection = [this](int step) {
        // The states hear of the view model's changes on the event loop's next pass, but keys can
        // come faster (a held key repeating on a busy machine, a click and a key in one pass): the
        // step starts from the selection the view model holds now, so no key press is lost.
        refresh();
        m_pane->moveSelection(step);
    };
    m_browser->setActions(std::move(browser));

    m_list->setActions({
        [viewModel](const ResticSnapshot &snapshot) { viewModel->selectSnapshot(snapshot).detach(); },
        [viewModel] { viewModel->refreshSnapshots(std::nullopt).detach(); },
    });

    DirectoryPaneState::Actions pane;
    pane.navigateUp = [viewModel] { viewModel->navigateUpDirectory().detach(); };
    pane.loadDirectory = [viewModel](const QString &path) { viewModel->loadDirectory(std::nullopt, path).detach(); };
    pane.setSearchQuery = [viewModel](const QString &query) { viewModel->editSearchQuery(query); };
    pane.runSearch = [viewModel] { viewModel->runSnapshotSearch().detach(); };
    pane.endSearch = [viewModel] { viewModel->endSnapshotSearch(); };
    pane.selectNode = [viewModel](const ResticNode &node) { viewModel->selectNode(node); };
    pane.toggleChecked = [viewModel](const QString &path) { viewModel->toggleNodeChecked(path); };
    pane.previewNode = [viewModel](const ResticNode &node) { viewModel->previewNodeWithQuickLook(node, std::nullopt); };
    pane.restoreFolder = [viewModel](const ResticNode &node) { viewModel->restoreDirectoryWithPanel(node); };
    pane.restoreFile = [viewModel](const ResticNode &node) { viewModel->restoreSingleFileWithPanel(node, std::nullopt); };
    m_pane->setActions(std::move(pane));

    RestoreBarState::Actions bar;
    bar.cancelRestore = [viewModel] { viewModel->cancelActiveRestore(); };
    bar.reveal = [viewModel](const QUrl &url) { viewModel->revealInFileManager({url.toLocalFile()}); };
    bar.setConflictPolicy = [viewModel](RestoreOverwriteBehavior policy) { viewModel->chooseRestoreConflictPolicy(policy); };
    bar.restoreSelected = [viewModel] { viewModel->restoreSelectedBatchWithPanel(); };
    bar.restoreEntireSnapshot = [viewModel] { viewModel->restoreEntireSnapshotWithPanel(); };
    m_bar->setActions(std::move(bar));

    InspectorPaneState::Actions inspector;
    inspector.restoreFolder = [viewModel](const ResticNode &node) { viewModel->restoreDirectoryWithPanel(node); };
    inspector.loadVersionHistory = [viewModel] { viewModel->loadVersionHistoryForSelectedNode(); };
    inspector.previewNode = [viewModel](const ResticNode &node, const std::optional<QString> &snapshotID) {
        viewModel->previewNodeWithQuickLook(node, snapshotID);
    };
    inspector.restoreFile = [viewModel](const ResticNode &node, const std::optional<QString> &snapshotID) {
        viewModel->restoreSingleFileWithPanel(node, snapshotID);
    };
    m_inspector->setActions(std::move(inspector));
}

void SnapshotBrowserScreenState::refresh()
{
    // Read once; each state takes what it reads and redraws only when that changed.
    const SnapshotBrowserInputs inputs = inputsFrom(*m_viewModel);
    m_browser->setInputs(inputs);
    m_list->setInputs(inputs);
    m_pane->setInputs(inputs);
    m_bar->setInputs(inputs);
    m_inspector->setInputs(inputs);
}

void SnapshotBrowserScreenState::followScreen()
{
    const bool onScreen = m_viewModel->navigation().surface() == WorkspaceSurface::restore;
    const std::optional<QString> selectedPath =
        m_viewModel->selectedNode() ? std::optional(m_viewModel->selectedNode()->path) : std::nullopt;
    if (m_onScreen && !onScreen) {
        // The screen went away: its previews go with it.
        m_viewModel->cleanupTransientPreviews();
    } else if (m_onScreen && onScreen && selectedPath != m_selectedPath) {
        // Another file is selected (also by the keyboard): the history shown was the old one's.
        m_viewModel->forgetVersionHistory();
    }
    m_onScreen = onScreen;
    m_selectedPath = selectedPath;
}

} // namespace halvet
