/*
 * Connects the view models with the five states behind the snapshot browser's screen. Values flow
 * one way: an observer calls refresh, which reads the models into one SnapshotBrowserInputs and
 * hands it to each state. Presses flow back through the actions set in connectActions, which call
 * the models. followScreen stands beside this and reacts directly to surface and selection
 * signals, to drop previews and version history that no longer apply. The models are held by
 * reference and have to outlive this object.
 */
#include "SnapshotBrowserScreenState.h"

#include "Views/Components/ViewModelObserver.h"
#include "ViewModels/ActivityFeed.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/RestoresModel.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SnapshotBrowserModel.h"
#include "ViewModels/SystemStatusModel.h"
#include "ViewModels/WorkspaceModel.h"
#include "Views/Components/ScreenParts.h"

namespace halvet {

SnapshotBrowserScreenState::Parts SnapshotBrowserScreenState::Parts::from(const ScreenParts &screen)
{
    // The list is positional and has to follow the order in which Parts declares its members.
    return {screen.workspace, screen.browser,    screen.restores,    screen.activity,
            screen.settings,  screen.navigation, screen.systemStatus};
}

// The five states are children of this object and are destroyed with it, which is why they may
// keep actions that refer to it.
SnapshotBrowserScreenState::SnapshotBrowserScreenState(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_browser(new SnapshotBrowserViewState(this))
    , m_list(new SnapshotListPaneState(this))
    , m_pane(new DirectoryPaneState(this))
    , m_bar(new RestoreBarState(this))
    , m_inspector(new InspectorPaneState(this))
{
    // Done before the first refresh, so a state that has inputs to show also has its actions.
    connectActions();
    // The screen's reactions follow the parts at once, before anything else can start.
    connect(&parts.navigation, &NavigationModel::surfaceChanged, this, &SnapshotBrowserScreenState::followScreen);
    // Connected directly and not only through the observer, whose call comes later: the old file's
    // history has to go as soon as the selection changes.
    connect(&parts.browser, &SnapshotBrowserModel::selectedNodeChanged, this, &SnapshotBrowserScreenState::followScreen);
    // Takes up the surface and selection as they are now, so the next signal is compared with real
    // values.
    followScreen();
    (new ViewModelObserver([this] { refresh(); }, this))
        ->observe(&parts.workspace, &WorkspaceModel::changed)
        ->observe(&parts.browser, &SnapshotBrowserModel::changed)
        ->observe(&parts.restores, &RestoresModel::changed)
        ->observe(&parts.activity, &ActivityFeed::activeErrorMessageChanged)
        ->observe(&parts.settings, &SettingsModel::appLanguageChanged);
    // Gives the states their first inputs; otherwise they would show the struct's defaults until
    // the observer's first call.
    refresh();
}

SnapshotBrowserInputs SnapshotBrowserScreenState::inputsFrom(const Parts &parts)
{
    // A field not assigned below keeps its default from the struct, so one added there needs its
    // line here. connectionStatus makes use of this: without a browsed location it stays
    // connected.
    SnapshotBrowserInputs inputs;
    inputs.repositories = parts.workspace.workspaceState().repositories;
    inputs.restoreRepository = parts.browser.restoreRepository();
    // The status as it is now: the screen asks only about the browsed location.
    if (inputs.restoreRepository)
        inputs.connectionStatus = parts.workspace.connectionStatus(*inputs.restoreRepository);
    inputs.activeErrorMessage = parts.activity.activeErrorMessage();
    inputs.snapshots = parts.browser.snapshots();
    inputs.selectedSnapshotID = parts.browser.selectedSnapshotID();
    inputs.isLoadingSnapshots = parts.browser.isLoadingSnapshots();
    inputs.currentDirectoryPath = parts.browser.currentDirectoryPath();
    inputs.breadcrumbs = parts.browser.breadcrumbComponents();
    inputs.directoryNodes = parts.browser.directoryNodes();
    inputs.isLoadingNodes = parts.browser.isLoadingNodes();
    inputs.searchResults = parts.browser.searchResults();
    inputs.searchQuery = parts.browser.searchQuery();
    inputs.isSearching = parts.browser.isSearching();
    inputs.selectedNode = parts.browser.selectedNode();
    inputs.checkedNodePaths = parts.browser.checkedNodePaths();
    inputs.fileVersions = parts.browser.fileVersions();
    inputs.isLoadingFileVersions = parts.browser.isLoadingFileVersions();
    inputs.isPreviewingQuickLook = parts.browser.isPreviewingQuickLook();
    inputs.conflictPolicy = parts.restores.restoreConflictPolicy();
    inputs.isRestoring = parts.restores.isRestoring();
    inputs.restorePercentDone = parts.restores.restorePercentDone();
    inputs.restoreFilesRestored = parts.restores.restoreFilesRestored();
    inputs.lastRestoredFileURL = parts.restores.lastRestoredFileURL();
    inputs.language = parts.settings.appLanguage();
    return inputs;
}

void SnapshotBrowserScreenState::connectActions()
{
    // The lambdas outlive this function, so they capture these pointers by value and not
    // references to its locals.
    SnapshotBrowserModel *browsing = &m_parts.browser;
    RestoresModel *restores = &m_parts.restores;
    NavigationModel *navigation = &m_parts.navigation;
    SystemStatusModel *systemStatus = &m_parts.systemStatus;
    ActivityFeed *activity = &m_parts.activity;

    SnapshotBrowserViewState::Actions browser;
    browser.cleanupTransientPreviews = [browsing] { browsing->cleanupTransientPreviews(); };
    browser.showMainSurface = [navigation] { navigation->showSurface(WorkspaceSurface::main); };
    browser.openRestoreBrowser = [browsing](const QUuid &id) { browsing->openRestoreBrowser(id); };
    browser.refreshSystemSnapshot = [systemStatus] { systemStatus->refreshSystemSnapshot(); };
    // Calls ending in detach() are not waited for. What they change in the models reaches the
    // states later, through the models' signals and refresh.
    browser.refreshSnapshots = [browsing](std::optional<QUuid> id) { browsing->refreshSnapshots(id).detach(); };
    browser.editLocation = [navigation](const QUuid &id) {
        // Back on the workspace with the location selected, its edit sheet over it.
        navigation->selectSidebar(SidebarSelection::location(id));
        navigation->showSheet(ActiveSheet::editLocation(id));
    };
    browser.dismissError = [activity] { activity->dismissError(); };
    browser.previewNode = [browsing](const ResticNode &node) { browsing->previewNodeWithQuickLook(node, std::nullopt); };
    // Captures this, unlike its neighbours, because the step needs both refresh and m_pane.
    browser.moveSelection = [this](int step) {
        // The states hear of the view model's changes on the event loop's next pass, but keys can
        // come faster (a held key repeating on a busy machine, a click and a key in one pass): the
        // step starts from the selection the browser holds now, so no key press is lost.
        refresh();
        m_pane->moveSelection(step);
    };
    m_browser->setActions(std::move(browser));

    // Designated initializers have to stand in the order in which the Actions struct declares its
    // members.
    m_list->setActions({
        .selectSnapshot = [browsing](const ResticSnapshot &snapshot) { browsing->selectSnapshot(snapshot).detach(); },
        .refreshSnapshots = [browsing] { browsing->refreshSnapshots(std::nullopt).detach(); },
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
    // The action receives a URL and the model a path; toLocalFile gives an empty string for a URL
    // that is not a local file.
    bar.reveal = [restores](const QUrl &url) { restores->revealInFileManager({url.toLocalFile()}); };
    // Completes a circle: the policy goes into the restores model, refresh reads it back, and only
    // then does the bar's policyIndex change.
    bar.setConflictPolicy = [restores](RestoreOverwriteBehavior policy) { restores->chooseRestoreConflictPolicy(policy); };
    bar.restoreSelected = [restores] { restores->restoreSelectedBatchWithPanel(); };
    bar.restoreEntireSnapshot = [restores] { restores->restoreEntireSnapshotWithPanel(); };
    m_bar->setActions(std::move(bar));

    InspectorPaneState::Actions inspector;
    inspector.restoreFolder = [restores](const ResticNode &node) { restores->restoreDirectoryWithPanel(node); };
    // Passes no node, so it is the browser model's selection that counts here and not the copy the
    // inspector holds.
    inspector.loadVersionHistory = [browsing] { browsing->loadVersionHistoryForSelectedNode(); };
    inspector.previewNode = [browsing](const ResticNode &node, const std::optional<QString> &snapshotID) {
        browsing->previewNodeWithQuickLook(node, snapshotID);
    };
    // Passes the snapshot on, where the directory pane's restore gives nullopt: a row of the
    // version history thus restores the file from its own snapshot and not from the browsed one.
    inspector.restoreFile = [restores](const ResticNode &node, const std::optional<QString> &snapshotID) {
        restores->restoreSingleFileWithPanel(node, snapshotID);
    };
    m_inspector->setActions(std::move(inspector));
}

void SnapshotBrowserScreenState::refresh()
{
    // Read once; each state takes what it reads and redraws only when that changed.
    const SnapshotBrowserInputs inputs = inputsFrom(m_parts);
    // The states are updated one after another, so a slot that runs on an earlier state's signal
    // still finds the previous inputs in the later ones. Each state gets its own copy; the lists
    // in it are implicitly shared by Qt, so their entries are not duplicated.
    m_browser->setInputs(inputs);
    m_list->setInputs(inputs);
    m_pane->setInputs(inputs);
    m_bar->setInputs(inputs);
    m_inspector->setInputs(inputs);
}

void SnapshotBrowserScreenState::followScreen()
{
    // Reads the models and not the states, which may not have been refreshed yet when these
    // signals arrive.
    const bool onScreen = m_parts.navigation.surface() == WorkspaceSurface::restore;
    const std::optional<ResticNode> &selectedNode = m_parts.browser.selectedNode();
    // Only the path is kept and compared, so a node replaced by one with the same path keeps its
    // history. Going from no selection to a file, or back, counts as a change.
    const std::optional<QString> selectedPath = selectedNode ? std::optional(selectedNode->path) : std::nullopt;
    // Leaving the screen cleans up once, since the next call finds m_onScreen false. While it
    // stays on, moving from /a.txt to /b.txt forgets the history. Coming back to the screen does
    // neither.
    if (m_onScreen && !onScreen) {
        // The screen went away: its previews go with it.
        m_parts.browser.cleanupTransientPreviews();
    } else if (m_onScreen && onScreen && selectedPath != m_selectedPath) {
        // Another file is selected (also by the keyboard): the history shown was the old one's.
        m_parts.browser.forgetVersionHistory();
    }
    // Stored after the branches, which need the previous values, and also while off screen: if the
    // selection moves from /a.txt to /b.txt there, /b.txt is already known on return, and the next
    // signal does not mistake it for a new selection.
    m_onScreen = onScreen;
    m_selectedPath = selectedPath;
}

} // namespace halvet
