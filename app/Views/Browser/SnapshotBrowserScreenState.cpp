#include "SnapshotBrowserScreenState.h"

#include "Views/Components/ViewModelObserver.h"
#include "ViewModels/BackupWorkbenchViewModel.h"
#include "ViewModels/RestoresModel.h"
#include "ViewModels/SnapshotBrowserModel.h"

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
    connect(&viewModel->browser(), &SnapshotBrowserModel::selectedNodeChanged, this,
            &SnapshotBrowserScreenState::followScreen);
    followScreen();
    const Sources sources = sourcesOf(*viewModel);
    (new ViewModelObserver([this] { refresh(); }, this))
        ->observe(&sources.workspace, &WorkspaceModel::changed)
        ->observe(&sources.browser, &SnapshotBrowserModel::changed)
        ->observe(&sources.restores, &RestoresModel::changed)
        ->observe(&sources.activity, &ActivityFeed::activeErrorMessageChanged)
        ->observe(&sources.settings, &SettingsModel::appLanguageChanged);
    refresh();
}

SnapshotBrowserScreenState::Sources SnapshotBrowserScreenState::sourcesOf(const BackupWorkbenchViewModel &viewModel)
{
    return {viewModel.workspace(), viewModel.browser(), viewModel.restores(), viewModel.activity(),
            viewModel.settings()};
}

SnapshotBrowserInputs SnapshotBrowserScreenState::inputsFrom(const Sources &sources)
{
    SnapshotBrowserInputs inputs;
    inputs.repositories = sources.workspace.workspaceState().repositories;
    inputs.restoreRepository = sources.browser.restoreRepository();
    // The status as it is now: the screen asks only about the browsed location.
    if (inputs.restoreRepository)
        inputs.connectionStatus = sources.workspace.connectionStatus(*inputs.restoreRepository);
    inputs.activeErrorMessage = sources.activity.activeErrorMessage();
    inputs.snapshots = sources.browser.snapshots();
    inputs.selectedSnapshotID = sources.browser.selectedSnapshotID();
    inputs.isLoadingSnapshots = sources.browser.isLoadingSnapshots();
    inputs.currentDirectoryPath = sources.browser.currentDirectoryPath();
    inputs.breadcrumbs = sources.browser.breadcrumbComponents();
    inputs.directoryNodes = sources.browser.directoryNodes();
    inputs.isLoadingNodes = sources.browser.isLoadingNodes();
    inputs.searchResults = sources.browser.searchResults();
    inputs.searchQuery = sources.browser.searchQuery();
    inputs.isSearching = sources.browser.isSearching();
    inputs.selectedNode = sources.browser.selectedNode();
    inputs.checkedNodePaths = sources.browser.checkedNodePaths();
    inputs.fileVersions = sources.browser.fileVersions();
    inputs.isLoadingFileVersions = sources.browser.isLoadingFileVersions();
    inputs.isPreviewingQuickLook = sources.browser.isPreviewingQuickLook();
    inputs.conflictPolicy = sources.restores.restoreConflictPolicy();
    inputs.isRestoring = sources.restores.isRestoring();
    inputs.restorePercentDone = sources.restores.restorePercentDone();
    inputs.restoreFilesRestored = sources.restores.restoreFilesRestored();
    inputs.lastRestoredFileURL = sources.restores.lastRestoredFileURL();
    inputs.language = sources.settings.appLanguage();
    return inputs;
}

void SnapshotBrowserScreenState::connectActions()
{
    BackupWorkbenchViewModel *viewModel = m_viewModel;
    SnapshotBrowserModel *browsing = &viewModel->browser();
    RestoresModel *restores = &viewModel->restores();

    SnapshotBrowserViewState::Actions browser;
    browser.cleanupTransientPreviews = [browsing] { browsing->cleanupTransientPreviews(); };
    browser.showMainSurface = [viewModel] { viewModel->navigation().showSurface(WorkspaceSurface::main); };
    browser.openRestoreBrowser = [browsing](const QUuid &id) { browsing->openRestoreBrowser(id); };
    browser.refreshSystemSnapshot = [viewModel] { viewModel->systemStatus().refreshSystemSnapshot(); };
    browser.refreshSnapshots = [browsing](std::optional<QUuid> id) { browsing->refreshSnapshots(id).detach(); };
    browser.editLocation = [viewModel](const QUuid &id) {
        // Back on the workspace with the location selected, its edit sheet over it.
        viewModel->navigation().selectSidebar(SidebarSelection::location(id));
        viewModel->navigation().showSheet(ActiveSheet::editLocation(id));
    };
    browser.dismissError = [viewModel] { viewModel->activity().dismissError(); };
    browser.previewNode = [browsing](const ResticNode &node) { browsing->previewNodeWithQuickLook(node, std::nullopt); };
    browser.moveSelection = [this](int step) {
        // The states hear of the view model's changes on the event loop's next pass, but keys can
        // come faster (a held key repeating on a busy machine, a click and a key in one pass): the
        // step starts from the selection the view model holds now, so no key press is lost.
        refresh();
        m_pane->moveSelection(step);
    };
    m_browser->setActions(std::move(browser));

    m_list->setActions({
        [browsing](const ResticSnapshot &snapshot) { browsing->selectSnapshot(snapshot).detach(); },
        [browsing] { browsing->refreshSnapshots(std::nullopt).detach(); },
    });

    DirectoryPaneState::Actions pane;
    pane.navigateUp = [browsing] { browsing->navigateUpDirectory().detach(); };
    pane.loadDirectory = [browsing](const QString &path) { browsing->loadDirectory(std::nullopt, path).detach(); };
    pane.setSearchQuery = [browsing](const QString &query) { browsing->editSearchQuery(query); };
    pane.runSearch = [browsing] { browsing->runSnapshotSearch().detach(); };
    pane.endSearch = [browsing] { browsing->endSnapshotSearch(); };
    pane.selectNode = [browsing](const ResticNode &node) { browsing->selectNode(node); };
    pane.toggleChecked = [browsing](const QString &path) { browsing->toggleNodeChecked(path); };
    pane.previewNode = [browsing](const ResticNode &node) { browsing->previewNodeWithQuickLook(node, std::nullopt); };
    pane.restoreFolder = [restores](const ResticNode &node) { restores->restoreDirectoryWithPanel(node); };
    pane.restoreFile = [restores](const ResticNode &node) { restores->restoreSingleFileWithPanel(node, std::nullopt); };
    m_pane->setActions(std::move(pane));

    RestoreBarState::Actions bar;
    bar.cancelRestore = [restores] { restores->cancelActiveRestore(); };
    bar.reveal = [restores](const QUrl &url) { restores->revealInFileManager({url.toLocalFile()}); };
    bar.setConflictPolicy = [restores](RestoreOverwriteBehavior policy) { restores->chooseRestoreConflictPolicy(policy); };
    bar.restoreSelected = [restores] { restores->restoreSelectedBatchWithPanel(); };
    bar.restoreEntireSnapshot = [restores] { restores->restoreEntireSnapshotWithPanel(); };
    m_bar->setActions(std::move(bar));

    InspectorPaneState::Actions inspector;
    inspector.restoreFolder = [restores](const ResticNode &node) { restores->restoreDirectoryWithPanel(node); };
    inspector.loadVersionHistory = [browsing] { browsing->loadVersionHistoryForSelectedNode(); };
    inspector.previewNode = [browsing](const ResticNode &node, const std::optional<QString> &snapshotID) {
        browsing->previewNodeWithQuickLook(node, snapshotID);
    };
    inspector.restoreFile = [restores](const ResticNode &node, const std::optional<QString> &snapshotID) {
        restores->restoreSingleFileWithPanel(node, snapshotID);
    };
    m_inspector->setActions(std::move(inspector));
}

void SnapshotBrowserScreenState::refresh()
{
    // Read once; each state takes what it reads and redraws only when that changed.
    const SnapshotBrowserInputs inputs = inputsFrom(sourcesOf(*m_viewModel));
    m_browser->setInputs(inputs);
    m_list->setInputs(inputs);
    m_pane->setInputs(inputs);
    m_bar->setInputs(inputs);
    m_inspector->setInputs(inputs);
}

void SnapshotBrowserScreenState::followScreen()
{
    const bool onScreen = m_viewModel->navigation().surface() == WorkspaceSurface::restore;
    const std::optional<ResticNode> &selectedNode = m_viewModel->browser().selectedNode();
    const std::optional<QString> selectedPath = selectedNode ? std::optional(selectedNode->path) : std::nullopt;
    if (m_onScreen && !onScreen) {
        // The screen went away: its previews go with it.
        m_viewModel->browser().cleanupTransientPreviews();
    } else if (m_onScreen && onScreen && selectedPath != m_selectedPath) {
        // Another file is selected (also by the keyboard): the history shown was the old one's.
        m_viewModel->browser().forgetVersionHistory();
    }
    m_onScreen = onScreen;
    m_selectedPath = selectedPath;
}

} // namespace halvet
