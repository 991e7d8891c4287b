/*
 * Builds the catalogue of named pictures of the application's screens: an entry pairs a name with
 * a function that takes a ViewHarness, brings one window into one situation from scripted data and
 * returns its image. Whole-application scenes run over a ShellHarness, single sheets over a
 * ViewModelSandbox, pages and editors over a gallery object. The scenes built here on a
 * QQuickWindow hand it to ScreenshotCatalog::grab, which shows it, waits for its layout and takes
 * the pixels or gives the window to the installed inspector. What a scene's signature has no room
 * for (a list to open, the minimum size, the inspector) reaches grab through static variables, so
 * scenes must run one after another. A null image means that a step was refused or timed out.
 */
#include "Support/Views/PartsOf.h"
#include "Support/Views/ScreenshotCatalog.h"

#include "Support/EventLoopProbe.h"
#include "Support/Views/ComponentGallery.h"
#include "Support/Views/LocationPageGallery.h"
#include "Support/Views/OnboardingGallery.h"
#include "Support/Views/PlanScreensGallery.h"
#include "Support/Views/SettingsWindowFixture.h"
#include "Support/Views/SheetGallery.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/SnapshotBrowserGallery.h"
#include "Views/Shell/ContentViewState.h"
#include "Views/Settings/SettingsWindowContainer.h"

#include "ViewModels/MenuBarIndicatorState.h"
#include "ViewModels/PlanOperations.h"
#include "App/QuitAlertDialog.h"
#include "App/StatusItemIconPainter.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ViewModelSandbox.h"
#include "Views/Locations/AddRepositorySheetState.h"
#include "Views/Locations/EditLocationSheetState.h"
#include "Storage/TildeExpansion.h"
#include "Views/Components/PathProbeCache.h"
#include "Views/Components/ProviderFormFieldsViewState.h"
#include "Views/Plans/PlanEditorExclusionsTabState.h"
#include "Views/Style/Theme.h"

#include "Coordinator/CoordinatorError.h"
#include "Persistence/WorkspaceFormatError.h"
#include "Engine/ResticEngineError.h"
#include "Security/InMemoryCredentialStore.h"
#include "Security/MasterKeyGenerator.h"
#include "ViewModels/BackupRunsModel.h"
#include "ViewModels/SchedulerLoop.h"
#include "ViewModels/SystemStatusModel.h"
#include "ViewModels/WorkspaceModel.h"

#include <QPainter>
#include <QTemporaryFile>
#include <QThread>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace halvet::test {

namespace {

// Whether start-up's readings have come back: restic's details (or why they could not be read)
// and the keyring's word on every location's secrets. Before, a picture shows whichever came
// first, and one scene's pictures in two languages differ.
bool startupReadingsSettled(ShellHarness &shell)
{
    // Read afresh at each poll of the wait in launchSettled, so it must stay cheap and change
    // nothing.
    BackupWorkbenchViewModel &viewModel = shell.viewModel();
    const SystemStatusModel &status = viewModel.systemStatus();
    // Either outcome ends the wait: details that were read, or the error that says why they were
    // not. Waiting for the details alone would run into the timeout in a scene where restic cannot
    // be loaded.
    if (!status.binaryInfo() && !status.engineLoadError())
        return false;
    // Keyed by location. A missing key means that the keyring has not answered yet, while a stored
    // false is an answer: its secrets are incomplete.
    const QHash<QUuid, bool> &completeness = viewModel.workspace().credentialCompletenessByRepoID();
    const QList<RepositoryProfile> &locations = viewModel.workspace().workspaceState().repositories;
    // Asks whether an answer is there, not whether it is good: a location whose value is false
    // counts as settled. Without locations all_of is true, so the empty workspace of the welcome
    // scene waits for restic's details alone.
    return std::all_of(locations.cbegin(), locations.cend(),
                       [&](const RepositoryProfile &location) { return completeness.contains(location.id); });
}

// Launches the application and waits until start-up's readings have come back.
bool launchSettled(ShellHarness &shell)
{
    // A refused launch ends here without waiting. QTest::qWaitFor keeps the event loop running
    // between its polls, which lets results posted to this thread arrive; after 10 seconds without
    // both readings the scene gives up with false.
    return shell.launch() && QTest::qWaitFor([&] { return startupReadingsSettled(shell); }, 10000);
}

// The application over the prepared workspace, brought into a state by `prepare`, which
// returns the window to picture.
QImage shellPicture(ViewHarness &harness, const PersistedWorkspaceState &workspace,
                    const std::function<QQuickWindow *(ShellHarness &)> &prepare)
{
    // The shell owns the window that `prepare` returns, so it has to live until grab has taken the
    // picture. It is a local of this function for that reason: the image is complete before the
    // shell is torn down.
    ShellHarness shell(workspace, harness.language(), harness.appearance());
    if (!launchSettled(shell))
        return {};
    // Runs after the launch has settled, so `prepare` can count on a loaded workspace but cannot
    // change what start-up itself meets. It may return null to report a failure; grab turns that
    // into a null image.
    QQuickWindow *window = prepare(shell);
    // The view model's work for what was prepared has come back, and the views have heard of it.
    if (!drainWorkers(shell.viewModel()))
        return {};
    return ScreenshotCatalog::grab(harness, window);
}

// The main window as start-up leaves it, with nothing selected or opened by the scene. The
// catalogue uses it twice, once as it is and once through atSmallest.
QImage mainWindow(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) { return shell.delegate().mainWindow(); });
}

// The header's menu, open.
QImage mainWindowAppMenu(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        QQuickWindow *window = shell.delegate().mainWindow();
        // The window has to be exposed before it can take a click, and grab shows it only after
        // this function has returned, so the wait belongs here. The menu then stays open while
        // shellPicture drains the workers and grab waits for the layout.
        if (QTest::qWaitForWindowExposed(window))
            ViewHarness::click(window, QStringLiteral("appMenuButton"));
        return window;
    });
}

// Quitting: the work is ending.
QImage mainWindowStopping(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // Begins the end of the work on the view model alone. The application is not asked to
        // quit, so its main window is still there to be pictured.
        shell.viewModel().beginTermination();
        return shell.delegate().mainWindow();
    });
}

// The main window with the showcase's cloud location selected in the sidebar, which puts that
// location's page beside it.
QImage mainWindowLocationSelected(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // Selects through the navigation model and not by a click, so the scene does not depend on
        // where the location's row lies in the sidebar.
        shell.viewModel().navigation().selectSidebar(SidebarSelection::location(ShellHarness::showcaseCloudID()));
        return shell.delegate().mainWindow();
    });
}

// The empty lists leave the main window with nothing to select. The last argument is true here and
// false in unreadableWorkspace, which is what tells a workspace already set up from one that is
// not.
QImage welcome(ViewHarness &harness)
{
    // Set up once, then every plan and location removed: the welcome pane.
    return shellPicture(harness, workspaceOf({}, {}, true), [](ShellHarness &shell) { return shell.delegate().mainWindow(); });
}

// A workspace file that is not valid JSON: the welcome pane names it and says what to do.
QImage unreadableWorkspace(ViewHarness &harness)
{
    // Does not go through shellPicture: that launches before its `prepare` runs, and the failing
    // load has to be in place before start-up reads the workspace.
    ShellHarness shell(workspaceOf({}, {}, false), harness.language(), harness.appearance());
    // Replaces the coordinator's load, so start-up meets the error on its ordinary path and no
    // file is written or read.
    shell.coordinator().onLoadWorkspaceState = []() -> PersistedWorkspaceState {
        // The call of inFile belongs to the thrown expression: the error leaves here with the path
        // in it, which is what lets the pane name the file.
        throw WorkspaceFormatError(WorkspaceFormatError::Kind::notJSON, QString(),
                                   QStringLiteral("unterminated array at offset 17"))
            .inFile(QStringLiteral("/home/ann/.config/Halvet/profiles.json"));
    };
    if (!launchSettled(shell))
        return {};
    QQuickWindow *window = shell.delegate().mainWindow();
    // The same order as in shellPicture: the launch settles, the workers are drained, and only
    // then is the window pictured.
    if (!drainWorkers(shell.viewModel()))
        return {};
    return ScreenshotCatalog::grab(harness, window);
}

// The settings window as the shell opens it, with the scripted coordinator's own defaults. The
// pages with engine details and a cache size set for them come from settingsWindow below.
QImage shellSettingsWindow(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // Opened first and asked for afterwards: the pointer returned is that of the window this
        // call brings up.
        shell.delegate().openSettingsWindow();
        return shell.delegate().settingsWindow();
    });
}

// The popover of the idle application; popoverDuringRun covers the states in which a backup runs.
QImage popover(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // A toggle, so it opens the popover only because it is closed after a launch. A second
        // toggle in the same scene would work against the first.
        shell.delegate().togglePopover();
        return shell.delegate().popoverWindow();
    });
}

// The popover during a run of the primary plan (Documents, to the NAS first), which the scripted
// coordinator holds until the shell stops it, after the run's events (made from the workspace).
QImage popoverDuringRun(ViewHarness &harness,
                        const std::function<QList<BackupProgressEvent>(const PersistedWorkspaceState &)> &events)
{
    // Does not use shellPicture, because that drains the workers after the preparation. Here the
    // held run is itself unfinished work, so the workers are drained before it starts and only
    // posted events are drained after it.
    ShellHarness shell(ShellHarness::showcaseWorkspace(), harness.language(), harness.appearance());
    if (!launchSettled(shell) || !drainWorkers(shell.viewModel()))
        return {};
    BackupWorkbenchViewModel &viewModel = shell.viewModel();
    // With no plan named, the view model picks the plan to back up. The scene goes on only once
    // the coordinator has received the run with index 0, the first one of this shell; a refused
    // start or a run that never arrives gives a null image.
    if (!viewModel.backups().startBackup(std::nullopt, true) || !shell.coordinator().waitForBackupRun(0))
        return {};
    // Hands the events straight to the view model's handler on this thread and in list order, so
    // their effect is there when the loop ends. The active plan's ID exists only while a run is
    // on, which is why this follows the start above.
    for (const BackupProgressEvent &event : events(viewModel.workspace().workspaceState()))
        viewModel.backups().handleBackupEvent(event, *viewModel.backups().activeBackupPlanID());
    // Opened after the events, so the popover comes up already showing the state they lead to.
    shell.delegate().togglePopover();
    if (!drainPostedEvents())
        return {};
    // The picture is taken while the run is still held; the shell stops it when it goes out of
    // scope.
    return ScreenshotCatalog::grab(harness, shell.delegate().popoverWindow());
}

// The popover part way through a backup, with a long path as the file being read.
QImage popoverBackingUp(ViewHarness &harness)
{
    // The workspace is not needed here: the one event is a progress line that names a file and no
    // location.
    return popoverDuringRun(harness, [](const PersistedWorkspaceState &) {
        return QList<BackupProgressEvent>{statusLine(0.42, std::nullopt, std::nullopt,
                                                     QStringLiteral("/home/ann/Documents/Taxes/2025/receipts.pdf"))};
    });
}

// The backup to the NAS waits for the lock of a program of another computer.
QImage popoverWaitingForLock(ViewHarness &harness)
{
    return popoverDuringRun(harness, [](const PersistedWorkspaceState &workspace) {
        // Counts on the showcase listing the NAS first among its locations; another order there
        // would put another name on the waiting destination.
        const RepositoryProfile &nas = workspace.repositories.first();
        // The order matters: the destination is announced first, as 1 of 2, so the wait for the
        // lock that follows belongs to it. The holder repeats three parts of the message (4242,
        // studio, alice) as separate values, so message and holder must be changed together.
        return QList<BackupProgressEvent>{
            BackupProgressEvent::destinationStarted(nas.id, nas.name, 1, 2),
            BackupProgressEvent::lockWaiting(
                QStringLiteral("unable to create lock in backend: repository is already locked exclusively by PID 4242 "
                               "on studio by alice (UID 501, GID 20)"),
                ResticLockHolder{QStringLiteral("4242"), QStringLiteral("studio"), QStringLiteral("alice")})};
    });
}

// The showcase with a check of the cloud archive running while its server does not answer (restic
// retries, and says why); the window `pick` chooses, with the archive selected in the main window.
QImage checkNotAnswering(ViewHarness &harness, const std::function<QQuickWindow *(ShellHarness &)> &pick)
{
    // Built by hand because the coordinator has to be scripted before the launch, and because the
    // check must still be running when the picture is taken, which rules out draining the workers
    // afterwards as shellPicture does.
    ShellHarness shell(ShellHarness::showcaseWorkspace(), harness.language(), harness.appearance());
    const QUuid cloudID = ShellHarness::showcaseCloudID();
    // Set before the launch, so the keyring's answer that start-up collects already says that the
    // archive's secrets are complete.
    shell.coordinator().setCredentialsComplete(cloudID, true);
    // The check runs until the shell stops it.
    shell.coordinator().onVerifyRepositoryIntegrity = [](const QUuid &, const std::optional<QString> &,
                                                         std::stop_token stopToken) -> IntegrityCheckResult {
        // Nobody else has a reference to this gate, so nothing can open it and the wait ends only
        // through the stop token. The exception then reports the check as cancelled, and the
        // function needs no result to return.
        Gate().wait(stopToken);
        throw ResticEngineError::cancelled();
    };
    if (!launchSettled(shell) || !drainWorkers(shell.viewModel()))
        return {};
    // Detached and not awaited: the check ends only when the shell stops it, so waiting for its
    // result here would hold the scene for good.
    shell.viewModel().maintenance().runIntegrityCheck(cloudID, std::nullopt).detach();
    // The check counts as running once the coordinator has received the call. The outage below is
    // told of a check under way, so it must not come earlier. Without a limit given, qWaitFor
    // stops after 5 seconds.
    if (!QTest::qWaitFor([&] { return shell.coordinator().callCount(QStringLiteral("verifyRepositoryIntegrity")) > 0; }))
        return {};
    shell.coordinator().tellServerOutage(cloudID, QStringLiteral("connection refused"));
    // Selected for both uses of the scene; when `pick` returns the popover, the selection is made
    // all the same in a main window that is not pictured.
    shell.viewModel().navigation().selectSidebar(SidebarSelection::location(cloudID));
    // Called last, when the outage is already known, since `pick` may itself open the window it
    // returns, as the popover's entry does. Only posted events are drained afterwards, because the
    // check is still going on.
    QQuickWindow *window = pick(shell);
    if (!drainPostedEvents())
        return {};
    return ScreenshotCatalog::grab(harness, window);
}

// The guide to file access over the main window, in the variant for access still missing or
// already granted.
QImage fileAccessGuide(ViewHarness &harness, bool granted)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [granted](ShellHarness &shell) {
        // Starts from the snapshot start-up has read and changes the access flag alone, so the
        // rest of the system looks the same in both variants.
        SystemEnvironmentSnapshot snapshot = shell.viewModel().systemStatus().systemSnapshot();
        snapshot.hasFullDiskAccess = granted;
        // Given to the guard before the sheet is shown, so a reading made on behalf of the sheet
        // finds the changed flag and not the old one.
        shell.environment().systemGuard->setSnapshot(snapshot);
        shell.viewModel().navigation().showSheet(ActiveSheet::fdaGuide());
        return shell.delegate().mainWindow();
    });
}

// The sheet of diagnostic logs over the main window, with at least one line in it that is written
// in the language of the picture.
QImage diagnosticLogs(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // A line the view model writes itself, in the picture's language.
        ResticStreamErrorEvent unreadable;
        unreadable.item = QStringLiteral("/home/ann/Documents/Taxes/scan.pdf");
        unreadable.error = ResticStreamErrorEvent::ErrorDetail{QStringLiteral("open scan.pdf: permission denied")};
        // The line is written by sending the view model an error event of restic's, as a run
        // would. The plan ID is made on the spot and belongs to no plan of the showcase, so the
        // error is tied to none of them.
        shell.viewModel().backups().handleBackupEvent(BackupProgressEvent::error(unreadable), QUuid::createUuid());
        shell.viewModel().navigation().showSheet(ActiveSheet::diagnosticLogs());
        // Asks for the logs' state anew at each poll: it may be null until the sheet exists, so a
        // pointer fetched once could stay null for the whole wait.
        const auto logs = [&shell] { return shell.delegate().contentState().diagnosticLogs(); };
        // Both conditions are needed: the state must exist and its loading must be over, or the
        // picture would show the sheet still loading. The cast on the null pointer gives both
        // returns of this lambda the same type, without which its return type could not be
        // deduced.
        if (!QTest::qWaitFor([&] { return logs() && !logs()->isLoading(); }, 5000))
            return static_cast<QQuickWindow *>(nullptr);
        return shell.delegate().mainWindow();
    });
}

// The gallery of the application's own controls, loaded from QML text and without any view model.
QImage components(ViewHarness &harness)
{
    QQuickWindow *window = harness.loadWindowFromText(componentGalleryQml);
    // Shown here already, although grab shows the window too, because the focus is given to an
    // item of a window on screen. The Tab reason matters: Qt Quick Controls mark focus visibly for
    // keyboard reasons and not for a plain request. Without a button of that name the picture is
    // taken without the ring.
    if (!harness.show(window))
        return {};
    // One button shows the keyboard-focus ring.
    if (auto *focused = window->findChild<QQuickItem *>(QStringLiteral("focusedButton")))
        focused->forceActiveFocus(Qt::TabFocusReason);
    return ScreenshotCatalog::grab(harness, window);
}

// The sheet gallery needs no preparation. A window that failed to load arrives in grab as null and
// gives a null image.
QImage sheetFrame(ViewHarness &harness)
{
    return ScreenshotCatalog::grab(harness, harness.loadWindowFromText(sheetGalleryQml));
}

// The popover of a "?" beside a title, opened; the recovery kit's topic has no technical note.
std::function<QImage(ViewHarness &)> helpPopover(const QString &heading, const QString &topic)
{
    // Captures copies of both strings, since the function is stored in the catalogue and runs
    // after the call that made it has returned.
    return [heading, topic](ViewHarness &harness) -> QImage {
        // The QML text is the same for all topics; heading and topic come in as initial properties
        // of the window, and the items inside read them through Window.window.
        QQuickWindow *window = harness.loadWindowFromText(R"(
AppWindow {
    property string heading
    property string topic
    width: 420; height: 360
    RowLayout {
        x: 24; y: 20; spacing: 6
        TextLabel { text: Window.window.heading; color: Theme.primary; font.pixelSize: Theme.title3Size; font.weight: Font.DemiBold }
        HelpPopoverButton { objectName: "help"; topic: Window.window.topic }
    }
}
)",
                                                          {{QStringLiteral("heading"), heading}, {QStringLiteral("topic"), topic}});
        if (!harness.show(window))
            return {};
        // Found by its objectName, so that name in the QML text above and the one here must stay
        // the same.
        auto *button = window->findChild<QQuickItem *>(QStringLiteral("help"));
        // Works out the click from the button's own place: the heading beside it differs in width
        // by text and language, so the button has no fixed position. The point 8, 8 inside the
        // button is mapped to the window, which is valid once the window is shown and laid out.
        if (button)
            QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene({8, 8}).toPoint());
        return ScreenshotCatalog::grab(harness, window);
    };
}

// The alert is a widget dialog and not a Qt Quick window, so it does not pass through
// ScreenshotCatalog::grab: neither the installed inspector nor the minimum size has an effect on
// this scene.
QImage quitAlert(ViewHarness &harness)
{
    // The smart pointer keeps the dialog alive until its pixels have been copied into the image,
    // and closes it on every return path by destroying it.
    const auto alert = QuitAlertDialog::build(QuitGuard::alert(harness.language()));
    alert->show();
    if (!QTest::qWaitForWindowExposed(alert.get()))
        return {};
    return alert->grab().toImage();
}

// The tray icon in its three states and its sizes, on a light and a dark panel.
QImage trayIcon(ViewHarness &harness)
{
    // Whether the panel is dark comes from the shared theme and not from the harness, which this
    // scene does not read. The background and the icons use the same value, so they always fit
    // together.
    const bool dark = Theme::shared()->isDark();
    const int sizes[] = {16, 22, 24, 32, 48};
    // Wide enough for three groups: the five sizes add up to 142, and a gap of 4 after each icon
    // makes 162, with 14 more between groups. The groups start at 10, 186 and 362, and the last
    // icon ends at 520 of the 580 pixels. Another size or state needs this sum done again.
    QImage sheet(580, 80, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(dark ? QColor(40, 40, 40) : QColor(230, 230, 230));
    QPainter painter(&sheet);
    int x = 10;
    for (auto state : {MenuBarIndicatorState::idle, MenuBarIndicatorState::running, MenuBarIndicatorState::failed}) {
        for (int size : sizes) {
            // Stands all sizes on one base line at y = 70: the 16 px icon starts at y = 54, the 48
            // px one at y = 22.
            painter.drawImage(x, 70 - size, StatusItemIconPainter::paint(size, state, 1.0, dark));
            x += size + 4;
        }
        x += 14;
    }
    Q_UNUSED(harness);
    return sheet;
}

// The snapshot browser in one of its situations.
std::function<QImage(ViewHarness &)> snapshotBrowser(SnapshotBrowserGallery::Scene scene)
{
    // The wait's failure returns QImage() and not an empty pair of braces, because the lambda's
    // return type is deduced from its returns.
    return [scene](ViewHarness &harness) {
        // Declared before the window is loaded and destroyed after it is deleted: the view is
        // given the gallery's properties and may read them for as long as it exists.
        SnapshotBrowserGallery gallery(scene, harness.language());
        // The folder's rows are built on a worker thread.
        if (!QTest::qWaitFor([&] { return gallery.pane.nodes()->count() > 0 && !gallery.pane.nodes()->isBuildingRows(); }, 5000))
            return QImage();
        // Loaded only once the rows are built, so the first layout already has them. The wait asks
        // for at least one row in every scene, so the gallery has to provide rows even where the
        // view shows a notice in their place.
        QQuickWindow *window = harness.loadWindowFromText(SnapshotBrowserGallery::windowQml(), gallery.properties());
        const QImage image = ScreenshotCatalog::grab(harness, window);
        // Deleted by hand while the gallery still lives. The image is a copy of the pixels and
        // does not need the window; if loading failed, the pointer is null and the delete does
        // nothing.
        delete window;
        return image;
    };
}

// The storage-location form for one preset, with what a user would have typed.
QImage providerForm(ViewHarness &harness, StorageProviderPreset preset,
                    const std::function<void(ProviderFormFieldsViewState &)> &fill)
{
    // The form's state is declared inside the QML and so belongs to the window. The scene fetches
    // it by its objectName and fills it from here.
    QQuickWindow *window = harness.loadWindowFromText(R"(
AppWindow {
    width: 640; height: 520
    ProviderFormFieldsViewState { id: formState; objectName: "formState" }
    Card {
        x: 14; y: 14; width: 612
        ProviderFormFieldsView { width: parent.width; formState: formState }
    }
}
)");
    // Covers two failures at once: a window that did not load, and a window without a state of
    // that name. Both give a null image.
    auto *state = window ? window->findChild<ProviderFormFieldsViewState *>(QStringLiteral("formState")) : nullptr;
    if (!state)
        return {};
    state->setLanguage(harness.language());
    // Comes before `fill`, so that resetting the form for the preset cannot wipe what the scene
    // types into it.
    state->resetForPreset(preset);
    fill(*state);
    return ScreenshotCatalog::grab(harness, window);
}

// The badges of nine presets in three sizes, 27 in all, one row for each size.
QImage providerBadges(ViewHarness &harness)
{
    // Two repeaters are nested, and each has a modelData of its own. In the badge the name means
    // the preset, so the size is read from the row through parent.modelData; a plain modelData
    // there would give the preset again.
    QQuickWindow *window = harness.loadWindowFromText(R"(
AppWindow {
    width: 520; height: 150
    Column {
        x: 14; y: 14; spacing: 10
        Repeater {
            model: ["small", "medium", "large"]
            Row {
                required property string modelData
                spacing: 8
                Repeater {
                    model: ["local", "cloudflare_r2", "backblaze_b2", "aws_s3", "aliyun_oss", "tencent_cos", "rustfs", "custom_s3", "sftp"]
                    ProviderBadgeView { required property string modelData; preset: modelData; size: parent.modelData }
                }
            }
        }
    }
}
)");
    return ScreenshotCatalog::grab(harness, window);
}

// The application's settings window on one page, optionally with a sheet open or the schedule
// paused, over the showcase workspace.
QImage settingsWindow(ViewHarness &harness, SettingsTab tab, const QString &sheet = {}, bool paused = false)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [tab, sheet, paused](ShellHarness &shell) {
        BackupWorkbenchViewModel &viewModel = shell.viewModel();
        // Start-up has already read the engine's details by now, with the coordinator's default
        // answer. The script is set here and the details are loaded once more below, so the page
        // shows the fixture's values.
        shell.coordinator().onLoadEngineInfo = [](std::stop_token) { return SettingsWindowFixture::engineInfo(); };
        // 1.2 GiB, rounded to a whole byte: 1.2 × 1,073,741,824 = 1,288,490,188.8. A fixed number
        // gives the cache page the same size to show in each picture.
        shell.coordinator().setCacheSizeBytes(1'288'490'189);
        // Waits for the second reading to finish; without that the window could open on the
        // details from start-up.
        await(viewModel.systemStatus().loadEngineInfo());
        // The page is chosen before the window opens, so the window comes up on it.
        viewModel.navigation().selectSettingsTab(tab);
        if (paused)
            viewModel.scheduler().toggleQuickPauseFromSettings();
        // The container and its state are fetched only after this call has opened the window.
        shell.delegate().openSettingsWindow();
        SettingsWindowContainer &settings = shell.delegate().settingsContainer();
        // An empty name means no sheet. A name is passed on as the text by which the window state
        // knows its sheets, so the catalogue's entries have to spell it as that state does.
        if (!sheet.isEmpty())
            settings.windowState()->openSheet(sheet);
        // Waits for what the chosen sheet loads: the licence sheet needs the notices read, and the
        // logs' sheet, when its state exists, must be done loading. A scene with neither passes at
        // the first poll.
        const bool ready = QTest::qWaitFor([&] {
            return (settings.windowState()->sheet() != SettingsWindowState::Sheet::openSourceLicense || settings.noticesLoaded())
                && (!settings.diagnosticLogs() || !settings.diagnosticLogs()->isLoading());
        }, 5000);
        // After 5 seconds without an answer the null window makes grab return a null image, so a
        // half-loaded sheet is never pictured.
        return ready ? shell.delegate().settingsWindow() : nullptr;
    });
}

// The plan editor in one of its situations.
std::function<QImage(ViewHarness &)> planEditor(PlanScreensGallery::EditorScene scene)
{
    return [scene](ViewHarness &harness) {
        // As in snapshotBrowser, the gallery outlives the window: the window is deleted before the
        // function ends and the gallery is destroyed at its end.
        PlanScreensGallery gallery(harness.language());
        gallery.showEditor(scene);
        QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::editorWindowQml(), gallery.editorProperties());
        // The sources' symbols and the tester's verdict follow their look-ups on disk: the tester
        // asks once its typing pause is over.
        PathProbeCache &probes = gallery.editor.pathProbes();
        // Trimmed here so that a path of blanks counts as none; then the tester has nothing to ask
        // and only the sources' look-ups are waited for.
        const QString tested = gallery.editor.exclusions()->liveTestPath().trimmed();
        // The absence of a running look-up is not enough: during the typing pause the tester has
        // not asked yet, and nothing is being looked up. So the wait also needs the tested path's
        // own answer in the cache. It is sought under the expanded path, since a path that starts
        // with ~ stands for one in the home directory.
        const bool answered = QTest::qWaitFor([&] {
            return (tested.isEmpty() || probes.cached(TildeExpansion::expand(tested))) && !probes.isLookingUp();
        }, 10000);
        // The answers still have to reach the views, hence the drained events before the grab.
        // When a step fails the image stays null, but the window is deleted all the same.
        const QImage image = answered && drainPostedEvents() ? ScreenshotCatalog::grab(harness, window) : QImage();
        delete window;
        return image;
    };
}

// The first-run wizard in one of its situations.
std::function<QImage(ViewHarness &)> onboarding(OnboardingGallery::Scene scene)
{
    // Leaves the whole scene, including its window, to the onboarding gallery; only the choice of
    // scene is captured here.
    return [scene](ViewHarness &harness) { return OnboardingGallery::picture(harness, scene); };
}

// The plan page in one of its situations.
std::function<QImage(ViewHarness &)> planPage(PlanScreensGallery::PageScene scene)
{
    return [scene](ViewHarness &harness) {
        // Holds the data behind the page, so it must be there before the window is loaded and
        // remain until the window is deleted.
        PlanScreensGallery gallery(harness.language());
        gallery.showPage(scene);
        QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::pageWindowQml(), gallery.pageProperties());
        // Nothing else is waited for here: the wait for a settled layout inside grab is enough for
        // this page.
        const QImage image = ScreenshotCatalog::grab(harness, window);
        delete window;
        return image;
    };
}

// A location's page in one of its situations.
std::function<QImage(ViewHarness &)> locationPage(LocationPageGallery::Scene scene)
{
    return [scene](ViewHarness &harness) {
        // The same arrangement as in planPage: the state is set first, the window loaded over it,
        // and the window deleted before the gallery goes.
        LocationPageGallery gallery(harness.language());
        gallery.show(scene);
        QQuickWindow *window = harness.loadWindowFromText(LocationPageGallery::pageWindowQml(), gallery.pageProperties());
        const QImage image = ScreenshotCatalog::grab(harness, window);
        delete window;
        return image;
    };
}

// Shows the window and scrolls the named scroll view to its end.
void scrollToEnd(ViewHarness &harness, QQuickWindow *window, const QString &scrollName)
{
    // A window that does not show is left as it is; the grab that follows meets the same failure
    // and reports it.
    if (!harness.show(window))
        return;
    // The image is thrown away. Rendering a frame makes Qt Quick finish the pending layout,
    // without which the content's height read below could still be an old one.
    window->grabWindow(); // laid out: the content's height is known
    // If no item has this name, the window stays unscrolled and is pictured from the top.
    if (QQuickItem *scroll = findItem(window, scrollName)) {
        if (auto *flickable = scroll->property("contentItem").value<QQuickItem *>()) {
            // The last position that still fills the view: content of 900 in a view of 600 gives
            // 300. Content shorter than the view gives a negative number, which the maximum below
            // turns into 0, so a short page stays at its top.
            const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
            flickable->setProperty("contentY", std::max<qreal>(0, end));
        }
    }
}

// The main window with the showcase's first plan's editor open over its page.
QImage mainWindowPlanEditor(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // Takes the first plan of the showcase, which must therefore have one, and opens the
        // editor on its tab of destinations.
        shell.viewModel().plans().openEditPlanEditor(shell.viewModel().workspace().workspaceState().plans.constFirst(),
                                                     PlanEditorTab::destinations);
        return shell.delegate().mainWindow();
    });
}

// The showcase's first plan backing up, its run driven event by event: mid-run (the first
// destination uploading, the unplugged drive skipped), or after the run with the activity log
// open.
QImage mainWindowPlanRun(ViewHarness &harness, bool finished)
{
    // The shell is driven here directly because the scene has to act at several moments of the
    // run, which the single `prepare` step of shellPicture does not allow.
    ShellHarness shell(ShellHarness::showcaseWorkspace(), harness.language(), harness.appearance());
    if (!launchSettled(shell))
        return {};
    BackupWorkbenchViewModel &viewModel = shell.viewModel();
    // A copy, as are the plan and the locations taken from it: the workspace is read again when
    // the run ends, and what this scene refers to must not change with it.
    const PersistedWorkspaceState workspace = viewModel.workspace().workspaceState();
    const BackupPlan plan = workspace.plans.constFirst();
    // Expects the ID to be that of a location in the workspace, since the result of the search is
    // used without a check. Returns a copy of the profile.
    const auto location = [&](const QUuid &id) {
        return *std::find_if(workspace.repositories.cbegin(), workspace.repositories.cend(),
                             [&](const RepositoryProfile &profile) { return profile.id == id; });
    };
    // Relies on the showcase's first plan having at least two destinations, the NAS first and the
    // drive second; the events below are written for that order.
    const RepositoryProfile nas = location(plan.destinationIDs.at(0));
    const RepositoryProfile drive = location(plan.destinationIDs.at(1));
    if (!viewModel.backups().startBackup(plan.id, true))
        return {};
    // The handle by which the scene plays the coordinator's part: events go in with send, and
    // finish ends the run. It is null if the run did not arrive in time.
    const std::shared_ptr<ScriptedBackupRun> run = shell.coordinator().waitForBackupRun(0);
    if (!run)
        return {};
    // Sent through the run, unlike in popoverDuringRun, so the events take the coordinator's way
    // to the view model and arrive later. The scene therefore waits for their effect before it
    // pictures the window.
    run->send(BackupProgressEvent::destinationStarted(nas.id, nas.name, 1, 2));
    BackupStatusEvent status;
    // Kept in step with the file counts below: 1834 of 4290 files is 0.4275, so the share and the
    // count shown on the page agree. The wait for the picture in mid-run looks for a share above
    // 0.4, so a smaller number here would make it time out.
    status.percentDone = 0.4271;
    status.totalFiles = 4290;
    status.filesDone = 1834;
    status.currentFiles = QStringList{QStringLiteral("/home/ann/Documents/Taxes/2025/receipts-scanned-march.pdf")};
    run->send(BackupProgressEvent::status(status));
    // Used by both variants: to wait for the end before the picture in one, and to let the run
    // wind down after it in the other. It gives up after 5 seconds and then returns false.
    const auto ends = [&] { return QTest::qWaitFor([&] { return !viewModel.backups().isBackingUp(); }, 5000); };
    if (finished) {
        BackupSummaryEvent summary;
        summary.filesNew = 12;
        summary.totalFilesProcessed = 4290;
        summary.dataAdded = 48'200'000;
        summary.snapshotID = QStringLiteral("9c3e5f1a0b2d4c6e");
        // The order of a real run: the first destination's summary, then its completion with the
        // same snapshot ID, then the second destination. The drive is reported as skipped without
        // ever having been started.
        run->send(BackupProgressEvent::summary(summary));
        run->send(BackupProgressEvent::destinationCompleted(nas.id, nas.name, summary.snapshotID));
        run->send(BackupProgressEvent::destinationSkippedUnmounted(drive.id, drive.name));
        // What the coordinator records of the run, read again when it ends.
        PersistedWorkspaceState recorded = shell.coordinator().workspace();
        // Taken from the clock the shell was given and not from the system's, so the recorded
        // times fit the time the application itself goes by.
        const QDateTime now = shell.environment().clock->now();
        for (RepositoryProfile &profile : recorded.repositories) {
            if (profile.id == nas.id) {
                // Only the NAS is changed. The skipped drive keeps its old snapshot and time,
                // since nothing was written to it in this run.
                profile.lastSnapshotID = summary.snapshotID;
                // The optional holds a value, because this scene has set the snapshot ID above; it
                // is stored under the plan as well as on the location.
                profile.lastSnapshotIDByPlan.insert(recorded.plans.first().id, *summary.snapshotID);
                profile.lastBackupAt = now;
            }
        }
        recorded.plans.first().lastRunAt = now;
        // Has to come before finish: the workspace is read again when the run ends, and a record
        // set later would be missed, leaving the page with the old times.
        shell.coordinator().setWorkspace(recorded);
        run->finish();
        // Waits for the end to arrive before the activity log is opened, since the page's contents
        // change with it.
        if (!ends())
            return {};
        // Opened before the scrolling: the open log makes the page longer, and the end worked out
        // earlier would lie too high. Without a plan page the step is left out.
        if (PlanDetailViewState *page = shell.delegate().contentState().planPage())
            page->activityLog()->setExpanded(true);
        scrollToEnd(harness, shell.delegate().mainWindow(), QStringLiteral("planPage"));
    } else if (!QTest::qWaitFor([&] { return viewModel.backups().backupPercentDone() > 0.4; }, 5000)) {
        return {};
    }
    // In the variant in mid-run the picture is taken with the run still held, so the progress on
    // the page cannot move on.
    const QImage image = ScreenshotCatalog::grab(harness, shell.delegate().mainWindow());
    // Lets the held run end and be noticed before the shell is destroyed. The result of the wait
    // is not used, as the image has already been taken.
    if (!finished) {
        run->finish();
        ends();
    }
    return image;
}

// A view model over a scripted coordinator that lives as long as the harness's engine.
ViewModelSandbox &sandbox(ViewHarness &harness)
{
    // Created with the harness's engine as its parent, which deletes it through Qt's ownership of
    // children. A local would be gone when the scene returns, while the sheet's state and its
    // window still refer to the view model.
    return *new ViewModelSandbox(harness.language(), &harness.engine());
}

// A window of the sheet's own size, at most `size` (what the main window's first size leaves a
// sheet), that shows the sheet `view` over its state.
QQuickWindow *sheetWindow(ViewHarness &harness, const char *view, QObject *state, QSize size)
{
    // The height follows the sheet up to a limit: at a limit of 660, a sheet of 500 gets a window
    // of 500 and one of 900 gets 660 and has to scroll. The placeholders are width, height limit
    // and the name of the sheet's type.
    const QString qml = QStringLiteral("AppWindow {\n    id: win\n    width: %1; height: Math.min(sheet.implicitHeight, %2)\n"
                                       "    required property QtObject sheetState\n"
                                       "    %3 { id: sheet; anchors.fill: parent; sheetState: win.sheetState }\n}\n")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(QString::fromUtf8(view));
    // The state is handed over as an initial property because the QML declares it as required:
    // without a value at creation the window could not be made.
    return harness.loadWindowFromText(qml.toUtf8(), {{QStringLiteral("sheetState"), QVariant::fromValue(state)}});
}

// The add-location sheet as its state is set up by `prepare`, then, once it shows laid out, as
// `shown` leaves it (what a user does in the window: a click, the scrolling it brings).
QImage addLocationSheet(ViewHarness &harness, std::optional<PlanDraft> returnDraft,
                        const std::function<void(AddRepositorySheetState &)> &prepare, bool scrolledToEnd = false,
                        const std::function<void(ScriptedCoordinator &)> &script = {}, bool rereadsWorkspace = false,
                        const std::function<void(QQuickWindow *, AddRepositorySheetState &)> &shown = {})
{
    // The order of the steps below matters: the coordinator is scripted first, then the workspace
    // is read again, and only then is the sheet's state built on the view model.
    ViewModelSandbox &box = sandbox(harness);
    // The optional functions default to empty, and calling an empty std::function throws, so each
    // is tested before use.
    if (script)
        script(*box.coordinator);
    // The view model takes the workspace the script gave.
    if (rereadsWorkspace)
        reloadWorkspace(*box.viewModel);
    // Navigation is given the same sheet and the same draft as the state below, although the
    // window itself is loaded here and not by the application's router.
    box.viewModel->navigation().showSheet(ActiveSheet::addLocation(returnDraft));
    // A child of the engine, like the sandbox it depends on, so nothing in the scene has to delete
    // it and the window can use it until the engine goes.
    auto *state
        = new AddRepositorySheetState(test::partsOf<AddRepositorySheetState>(*box.viewModel), returnDraft, &harness.engine());
    // Runs before any window exists. What is started and awaited here is finished when the sheet
    // first appears, so a step that needs a click or scrolls the view belongs in `shown`.
    prepare(*state);
    QQuickWindow *window = sheetWindow(harness, "AddRepositorySheet", state, {660, 660});
    if (scrolledToEnd)
        scrollToEnd(harness, window, QStringLiteral("sheetScroll"));
    if (shown) {
        // A click needs the window on screen and its items at their final places, so both are
        // waited for before `shown` acts. Grab waits for the layout once more and so takes in what
        // the action has changed.
        if (!window || !harness.show(window) || !ViewHarness::waitForLayoutSettled(window))
            return {};
        shown(window, *state);
    }
    return ScreenshotCatalog::grab(harness, window);
}

// The edit-location sheet for `location`, whose keyring item holds `stored`, as its state is set
// up by `prepare`.
QImage editLocationSheet(ViewHarness &harness, const RepositoryProfile &location,
                         const std::optional<RepositorySecrets> &stored,
                         const std::function<void(ViewModelSandbox &, EditLocationSheetState &)> &prepare)
{
    // The location is put into the coordinator's workspace and read by the view model before the
    // sheet is opened, because navigation knows it only by its ID.
    ViewModelSandbox &box = sandbox(harness);
    box.coordinator->setWorkspace(workspaceOf({location}, {}));
    reloadWorkspace(*box.viewModel);
    box.viewModel->navigation().showSheet(ActiveSheet::editLocation(location.id));
    // A store in memory, so the user's real keyring is not touched. With `stored` empty the
    // location's item is missing, which is how the scene of a missing secret comes about.
    auto keyring = std::make_shared<InMemoryCredentialStore>();
    if (stored)
        keyring->saveSecrets(*stored, location.credentialID, location.name);
    // Put in place before the state is built, since the state reads the stored secrets by itself
    // and must find this store. The wait that follows lets the reading finish first, so it cannot
    // come in between the steps of `prepare`.
    box.coordinator->setCredentialStore(keyring);
    auto *state
        = new EditLocationSheetState(test::partsOf<EditLocationSheetState>(*box.viewModel), location, &harness.engine());
    (void)QTest::qWaitFor([&] { return state->hasReadStoredSecrets(); }, 5000);
    prepare(box, *state);
    // Allows the sheet 580 by 660 pixels, narrower than the add-location sheet with its 660.
    return ScreenshotCatalog::grab(harness, sheetWindow(harness, "EditLocationSheet", state, {580, 660}));
}

// Takes the location by value and returns the changed copy, so a caller can wrap the expression
// that builds it.
RepositoryProfile withFingerprint(RepositoryProfile location)
{
    // Made from a fixed key, so the fingerprint is the same for each location and in each run, and
    // the pictures do not change from one run to the next.
    location.keyFingerprint = MasterKeyGenerator::keyFingerprint(QStringLiteral("HALV-SHOWCASE-KEY"));
    return location;
}

// The edit-location sheet of an SFTP location whose probe found another key than the pinned one;
// with `saving`, Save's question about it.
QImage hostKeyChangedSheet(ViewHarness &harness, bool saving)
{
    // The port is not the standard 22, so the host is written as [nas.local]:2222 in the form SSH
    // uses for known hosts. The pinned entry and the scanner's answer below have to use that same
    // form to be about the same server.
    const RepositoryProfile location = withFingerprint(RepositoryProfile(
        QUuid::createUuid(), QStringLiteral("NAS"),
        RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("nas.local"), 2222, QStringLiteral("admin"),
                                                  QStringLiteral("/volume1/backups/laptop"), SFTPAuthMethod::sshKey,
                                                  QStringLiteral("~/.ssh/id_ed25519"))),
        QUuid::createUuid()));
    // The location signs in with a key file, so the repository's key is the only secret in the
    // keyring.
    const RepositorySecrets stored{QStringLiteral("key"), {}, {}, {}, {}};
    return editLocationSheet(harness, location, stored, [saving](ViewModelSandbox &, EditLocationSheetState &state) {
        // The pinned key, then a probe that finds the server's new one.
        state.form()->setStoredHostKeys(
            QStringLiteral("[nas.local]:2222"),
            {QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIN4AreODd5iSADRbZsC4eGvoISlHb/TTkQEn+GZUvaEH")});
        // Answers in place of a real scan, so no server is contacted. The line has the same host
        // and key type as the pinned one and differs in the key itself, which makes it a change
        // and not a first contact.
        state.form()->setHostKeyScanner([](const QString &, int, std::stop_token) {
            return QStringLiteral("[nas.local]:2222 ssh-ed25519 "
                                  "AAAAC3NzaC1lZDI1NTE5AAAAIFz0WvTn5bKkq8i7DkOrwI3sB1d0bYpYV+q8jKc3xzAa\n");
        });
        state.form()->probeHost();
        (void)QTest::qWaitFor([&] { return !state.form()->isScanningSSH(); }, 5000);
        // Comes after the probe has ended: the question about the new key can only be asked once
        // that key is known.
        if (saving)
            state.save();
    });
}

// The picker whose list the next grab opens before it pictures the window; empty: none.
QString &pickerToOpen()
{
    // A static inside a function, handed out by reference: withListOpen writes it and grab reads
    // it. Its value outlasts a scene, so whoever sets it has to clear it.
    static QString name;
    return name;
}

// A scene with the list of one of its pickers open: every entry shows whole.
std::function<QImage(ViewHarness &)> withListOpen(const QString &picker, std::function<QImage(ViewHarness &)> scene)
{
    // Owns copies of the name and the scene, since it is called long after withListOpen has
    // returned.
    return [picker, scene = std::move(scene)](ViewHarness &harness) {
        // Set around the call because the scene has no parameter for it. It works only for a scene
        // that reaches ScreenshotCatalog::grab, and the name must be one that ViewHarness::click
        // can find in that scene's window.
        pickerToOpen() = picker;
        const QImage image = scene(harness);
        // Cleared whatever image came back, a null one included. Otherwise the next scene would
        // look for this picker in its own window and fail.
        pickerToOpen().clear();
        return image;
    };
}

// Whether the next window is pictured at its minimum size.
bool &atMinimumSize()
{
    // The same kind of shared setting as pickerToOpen, with false as the state between scenes.
    static bool smallest = false;
    return smallest;
}

// A scene in a window at the minimum size the window allows.
std::function<QImage(ViewHarness &)> atSmallest(std::function<QImage(ViewHarness &)> scene)
{
    return [scene = std::move(scene)](ViewHarness &harness) {
        // Takes effect in grab, which resizes the window before showing it, so the first layout is
        // already made at the small size. The minimum itself is the window's own, so a change to
        // it needs no change here.
        atMinimumSize() = true;
        const QImage image = scene(harness);
        // Reset for the scenes that follow, which would otherwise be pictured small as well.
        atMinimumSize() = false;
        return image;
    };
}

// The main window with a location sheet over it, as the router shows it.
QImage locationSheetInWindow(ViewHarness &harness, bool edit)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [edit](ShellHarness &shell) {
        // Goes through navigation so that the application builds and places the sheet itself,
        // unlike addLocationSheet and editLocationSheet, which load the sheet alone in a window of
        // its size.
        shell.viewModel().navigation().showSheet(edit ? ActiveSheet::editLocation(ShellHarness::showcaseCloudID())
                                              : ActiveSheet::addLocation(std::nullopt));
        return shell.delegate().mainWindow();
    });
}

} // namespace

// Collects the scenes without running them: no window is loaded and no shell launched until a
// caller invokes an entry's function with a harness.
QList<ScreenshotEntry> ScreenshotCatalog::entries()
{
    // The list is made anew on each call. Wrappers such as planEditor and withListOpen are called
    // here and return the function to run later, while plain scenes such as mainWindow are named
    // without a call.
    return {
        {QStringLiteral("main-window"), mainWindow},
        {QStringLiteral("main-window-location"), mainWindowLocationSelected},
        {QStringLiteral("main-window-check-not-answering"),
         [](ViewHarness &h) {
             // The location's page is already selected by checkNotAnswering, so the window only
             // has to be returned.
             return checkNotAnswering(h, [](ShellHarness &shell) { return shell.delegate().mainWindow(); });
         }},
        {QStringLiteral("main-window-smallest"), atSmallest(mainWindow)},
        {QStringLiteral("main-window-location-smallest"), atSmallest(mainWindowLocationSelected)},
        {QStringLiteral("main-window-app-menu"), mainWindowAppMenu},
        {QStringLiteral("main-window-stopping"), mainWindowStopping},
        {QStringLiteral("main-window-welcome"), welcome},
        {QStringLiteral("main-window-unreadable-workspace"), unreadableWorkspace},
        {QStringLiteral("settings-window"), shellSettingsWindow},
        {QStringLiteral("popover"), popover},
        {QStringLiteral("popover-check-not-answering"),
         [](ViewHarness &h) {
             return checkNotAnswering(h, [](ShellHarness &shell) {
                 // Opens the popover after the outage has been told, since checkNotAnswering calls
                 // this function as its last step before the grab.
                 shell.delegate().togglePopover();
                 return shell.delegate().popoverWindow();
             });
         }},
        {QStringLiteral("popover-backing-up"), popoverBackingUp},
        {QStringLiteral("popover-waiting-for-lock"), popoverWaitingForLock},
        {QStringLiteral("sheet-file-access"), [](ViewHarness &harness) { return fileAccessGuide(harness, false); }},
        {QStringLiteral("sheet-file-access-granted"), [](ViewHarness &harness) { return fileAccessGuide(harness, true); }},
        {QStringLiteral("sheet-diagnostic-logs"), diagnosticLogs},
        {QStringLiteral("components"), components},
        {QStringLiteral("sheet-frame"), sheetFrame},
        {QStringLiteral("help-popover"), helpPopover(QStringLiteral("Integrity check"), QStringLiteral("integrity_check"))},
        {QStringLiteral("help-popover-without-note"), helpPopover(QStringLiteral("Recovery kit"), QStringLiteral("recovery_kit"))},
        {QStringLiteral("quit-alert"), quitAlert},
        {QStringLiteral("tray-icon"), trayIcon},
        {QStringLiteral("browser-unmounted"), snapshotBrowser(SnapshotBrowserGallery::Scene::unmounted)},
        {QStringLiteral("browser-credentials"), snapshotBrowser(SnapshotBrowserGallery::Scene::credentialsIncomplete)},
        {QStringLiteral("browser-loading"), snapshotBrowser(SnapshotBrowserGallery::Scene::loading)},
        {QStringLiteral("browser-connection-error"), snapshotBrowser(SnapshotBrowserGallery::Scene::connectionError)},
        {QStringLiteral("browser-no-snapshots"), snapshotBrowser(SnapshotBrowserGallery::Scene::noSnapshots)},
        {QStringLiteral("browser-folder"), snapshotBrowser(SnapshotBrowserGallery::Scene::folder)},
        {QStringLiteral("browser-restoring"), snapshotBrowser(SnapshotBrowserGallery::Scene::restoring)},
        {QStringLiteral("browser-search"), snapshotBrowser(SnapshotBrowserGallery::Scene::searching)},
        {QStringLiteral("browser-restored"), snapshotBrowser(SnapshotBrowserGallery::Scene::restored)},
        {QStringLiteral("browser-nothing-selected"), snapshotBrowser(SnapshotBrowserGallery::Scene::nothingSelected)},
        {QStringLiteral("browser-restore-policy-list"),
         withListOpen(QStringLiteral("conflictPolicy"), snapshotBrowser(SnapshotBrowserGallery::Scene::folder))},
        {QStringLiteral("provider-badges"), providerBadges},
        {QStringLiteral("add-location-sheet"),
         [](ViewHarness &harness) { return addLocationSheet(harness, std::nullopt, [](AddRepositorySheetState &) {}); }},
        {QStringLiteral("add-location-sheet-sftp-tested"),
         [](ViewHarness &harness) {
             // The one entry that passes a draft of a plan, an empty one, so the sheet is opened
             // as one that has a draft to return to.
             return addLocationSheet(harness, PlanDraft(std::nullopt, std::nullopt, QString()),
                                     [](AddRepositorySheetState &state) {
                                         // The preset comes before the fields, the same order
                                         // providerForm keeps, so that choosing it cannot undo
                                         // what is typed afterwards.
                                         state.pickPreset(QStringLiteral("sftp"));
                                         state.form()->setSftpHost(QStringLiteral("nas.local"));
                                         state.form()->setSftpUser(QStringLiteral("admin"));
                                         state.form()->setSftpPath(QStringLiteral("/volume1/backups/laptop"));
                                         // Turns the generated key off first and then sets the
                                         // typed one, so the sheet shows the typed key as the one
                                         // in use.
                                         state.key()->setUseRandomKey(false);
                                         state.key()->setMasterKey(QStringLiteral("correct horse"));
                                     },
                                     false, {}, false, [](QQuickWindow *window, AddRepositorySheetState &state) {
                                         // Test Connection clicked in the sheet as it opened: the
                                         // sheet scrolls as the answer asks.
                                         (void)ViewHarness::click(window, QStringLiteral("testButton"));
                                         (void)QTest::qWaitFor([&] { return !state.isTesting(); }, 5000);
                                     });
         }},
        {QStringLiteral("add-location-sheet-existing-repo"),
         [](ViewHarness &harness) {
             // A new repository asked for where one is: the long verdict beside the test button.
             return addLocationSheet(harness, std::nullopt, [](AddRepositorySheetState &state) {
                 state.pickPreset(QStringLiteral("sftp"));
                 state.form()->setSftpHost(QStringLiteral("nas.local"));
                 state.form()->setSftpUser(QStringLiteral("admin"));
                 state.form()->setSftpPath(QStringLiteral("/volume1/backups/laptop"));
                 // Started and awaited before the window exists, so the sheet opens with the
                 // verdict already in place. The entry above clicks the button instead, because it
                 // is to show the scrolling that the answer brings.
                 state.startConnectionTest();
                 (void)QTest::qWaitFor([&] { return !state.isTesting(); }, 5000);
             }, false, [](ScriptedCoordinator &coordinator) {
                 // Written after the preparation but run before it: addLocationSheet scripts the
                 // coordinator first, so the test started above already gets this answer.
                 coordinator.onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
                     return ConnectionProbeResult::existingRepositoryUnlocked(12);
                 };
             });
         }},
        {QStringLiteral("add-location-sheet-import"),
         [](ViewHarness &harness) {
             return addLocationSheet(harness, std::nullopt, [](AddRepositorySheetState &state) {
                 // The mode is switched before the kit is applied, since a recovery kit belongs to
                 // the import of an existing repository.
                 state.setMode(AddRepositorySheetState::Mode::importExisting);
                 // Built field by field, so no PDF has to be read. The backend, the key and the
                 // hint all come from here, and no preset is picked by hand.
                 ParsedRecoveryKit kit;
                 kit.repositoryName = QStringLiteral("Offsite");
                 kit.masterKey = QStringLiteral("HALV-0000-1111");
                 kit.s3AccessKeyIDHint = QStringLiteral("AKIAEXAMPLE");
                 kit.backend = RepositoryBackend::s3(S3BackendConfig::awsS3(QStringLiteral("eu-west-1"), QStringLiteral("photos")));
                 state.applyRecoveryKit(kit);
             }, true);
         }},
        {QStringLiteral("add-location-sheet-already-listed"),
         [](ViewHarness &harness) {
             // An import of a repository that a listed location reaches: a notice, and Close.
             const RepositoryProfile listed = localLocation(QStringLiteral("Photos drive"), QStringLiteral("/media/ann/Photos/restic"));
             return addLocationSheet(harness, std::nullopt, [](AddRepositorySheetState &state) {
                 state.setMode(AddRepositorySheetState::Mode::importExisting);
                 state.pickPreset(QStringLiteral("local"));
                 state.form()->setDisplayName(QStringLiteral("Photos"));
                 // The same folder as the listed location's but with a slash at the end, so the
                 // two paths are equal in meaning and not as text.
                 state.form()->setLocalPath(QStringLiteral("/media/ann/Photos/restic/"));
                 state.key()->setImportPassphrase(QStringLiteral("HALV-0000-1111"));
                 state.key()->setConfirmed(true);
                 // Sent off once path, key and confirmation are all there. The refusal comes back
                 // later, so the scene waits until the sheet offers Close.
                 state.submit();
                 (void)QTest::qWaitFor([&] { return state.offersClose(); }, 5000);
             }, false, [listed](ScriptedCoordinator &coordinator) {
                 // The view model was built before this workspace was given, which is why this
                 // entry asks for the workspace to be read again with the last argument.
                 coordinator.setWorkspace(workspaceOf({listed}, {}));
                 // Captures the location by value a second time: this function stays with the
                 // coordinator after the script that set it has ended.
                 coordinator.onImportStorageLocation = [listed](const QString &, const RepositoryBackend &) {
                     throw CoordinatorError::locationAlreadyExists(listed.id, listed.name);
                 };
             }, true);
         }},
        {QStringLiteral("add-location-sheet-custom-key"),
         [](ViewHarness &harness) {
             return addLocationSheet(harness, std::nullopt, [](AddRepositorySheetState &state) {
                 state.pickPreset(QStringLiteral("local"));
                 state.form()->setLocalPath(QStringLiteral("/media/alice/MySSD/HalvetBackup"));
                 state.form()->setAutoBackupOnMount(true);
                 // As in the tested SFTP scene, the generated key is turned off before the typed
                 // one is set. The entry scrolls to the end, so the lower part of the sheet is
                 // what the picture shows.
                 state.key()->setUseRandomKey(false);
                 state.key()->setMasterKey(QStringLiteral("Tr0ub4dor&3-horse"));
                 state.key()->setConfirmed(true);
             }, true);
         }},
        {QStringLiteral("add-location-sheet-testing"),
         [](ViewHarness &harness) {
             return addLocationSheet(harness, std::nullopt, [](AddRepositorySheetState &state) {
                 state.pickPreset(QStringLiteral("aws_s3"));
                 state.form()->setRegion(QStringLiteral("eu-central-1"));
                 state.form()->editBucket(QStringLiteral("halvet-backups"));
                 state.form()->setAccessKeyID(QStringLiteral("AKIAEXAMPLE"));
                 state.form()->setSecretAccessKey(QStringLiteral("secret"));
                 // Not awaited, unlike in the other scenes: the sheet is to be pictured while the
                 // test is still going on.
                 state.startConnectionTest();
             }, false, [](ScriptedCoordinator &coordinator) {
                 // The probe runs until the sheet goes.
                 coordinator.onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &,
                                                    std::stop_token stopToken) -> ConnectionProbeResult {
                     // Looks at the stop token every 5 ms, so the worker is released soon after
                     // the sheet's test is stopped. The probe has no result of its own and
                     // therefore ends with the error for a cancelled call.
                     while (!stopToken.stop_requested())
                         QThread::msleep(5);
                     throw ResticEngineError::cancelled();
                 };
             });
         }},
        {QStringLiteral("add-location-sheet-error"),
         [](ViewHarness &harness) {
             return addLocationSheet(harness, std::nullopt, [](AddRepositorySheetState &state) {
                 state.setMode(AddRepositorySheetState::Mode::importExisting);
                 state.pickPreset(QStringLiteral("sftp"));
                 state.form()->setSftpHost(QStringLiteral("nas.local"));
                 state.form()->setSftpUser(QStringLiteral("admin"));
                 state.form()->setSftpPath(QStringLiteral("/volume1/backups/laptop"));
                 // A file that is no recovery kit: the banner says why.
                 QTemporaryFile notAKit;
                 // The file gets its name when it is opened, and it is removed when the object is
                 // destroyed. The wait at the end of this function therefore also keeps the file
                 // there until it has been read.
                 notAKit.open();
                 notAKit.write("not a PDF");
                 // Writes are buffered, and the reader opens the file by its name: without the
                 // flush it could find the file empty.
                 notAKit.flush();
                 // Announces the reading before the file is handed over. The reading then runs on
                 // its own and is awaited by its flag.
                 state.beginRecoveryKitAutofill();
                 state.autofillFromRecoveryKitPDF(QUrl::fromLocalFile(notAKit.fileName()));
                 (void)QTest::qWaitFor([&] { return !state.key()->isReadingRecoveryKit(); }, 5000);
             });
         }},
        {QStringLiteral("sheet-add-location"), [](ViewHarness &harness) { return locationSheetInWindow(harness, false); }},
        {QStringLiteral("sheet-edit-location"), [](ViewHarness &harness) { return locationSheetInWindow(harness, true); }},
        {QStringLiteral("edit-location-sheet-s3-missing-secret"),
         [](ViewHarness &harness) {
             RepositoryProfile location = withFingerprint(s3Location(QStringLiteral("Offsite")));
             // The hint gives the sheet an access key ID to show although the keyring has no item
             // for the location, so the secret alone is what is missing.
             location.s3AccessKeyIDHint = QStringLiteral("AKIAEXAMPLE");
             return editLocationSheet(harness, location, std::nullopt, [](ViewModelSandbox &, EditLocationSheetState &) {});
         }},
        {QStringLiteral("edit-location-sheet-sftp-tested"),
         [](ViewHarness &harness) {
             const RepositoryProfile location = withFingerprint(RepositoryProfile(
                 QUuid::createUuid(), QStringLiteral("NAS"),
                 RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("nas.local"), 2222, QStringLiteral("admin"),
                                                           QStringLiteral("/volume1/backups/laptop"), SFTPAuthMethod::password)),
                 QUuid::createUuid()));
             // The location signs in with a password, so the keyring holds one beside the
             // repository's key; compare hostKeyChangedSheet, where that last field is left empty.
             const RepositorySecrets stored{QStringLiteral("key"), {}, {}, {}, QStringLiteral("ssh password")};
             return editLocationSheet(harness, location, stored, [](ViewModelSandbox &box, EditLocationSheetState &state) {
                 // May be set after the sheet's state has been built, because the probe is called
                 // only when the test below starts.
                 box.coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
                     return ConnectionProbeResult::existingRepositoryUnlocked(12);
                 };
                 state.startConnectionTest();
                 (void)QTest::qWaitFor([&] { return !state.isTesting(); }, 5000);
             });
         }},
        {QStringLiteral("edit-location-sheet-save-confirm"),
         [](ViewHarness &harness) {
             const RepositoryProfile location =
                 withFingerprint(localLocation(QStringLiteral("Photos drive"), QStringLiteral("/media/ann/Photos/restic")));
             // The keyring holds the key: nothing but the new path stands in the way of Save.
             const RepositorySecrets storedKey{QStringLiteral("key"), {}, {}, {}, {}};
             return editLocationSheet(harness, location, storedKey, [](ViewModelSandbox &, EditLocationSheetState &state) {
                 // The test finds no repository at the new path; Save asks.
                 state.form()->setLocalPath(QStringLiteral("/media/ann/Photos2/restic"));
                 // No answer is scripted here, so the probe gives the scripted coordinator's
                 // default. The test is awaited before Save, which then has its result to ask
                 // about.
                 state.startConnectionTest();
                 (void)QTest::qWaitFor([&] { return !state.isTesting(); }, 5000);
                 state.save();
             });
         }},
        {QStringLiteral("edit-location-sheet-other-repository"),
         [](ViewHarness &harness) {
             const RepositoryProfile location =
                 withFingerprint(localLocation(QStringLiteral("Photos drive"), QStringLiteral("/media/ann/Photos/restic")));
             const RepositorySecrets storedKey{QStringLiteral("key"), {}, {}, {}, {}};
             return editLocationSheet(harness, location, storedKey, [](ViewModelSandbox &box, EditLocationSheetState &state) {
                 // The new path holds a repository the stored key does not open; Save asks.
                 box.coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
                     // Set before save, which tests the changed path by itself: no test is started
                     // by hand here, and the scene waits for the question that Save ends in.
                     return ConnectionProbeResult::existingRepositoryRequiresKey();
                 };
                 state.form()->setLocalPath(QStringLiteral("/media/ann/Archive/restic"));
                 state.save();
                 (void)QTest::qWaitFor([&] { return state.isConfirmingSave(); }, 5000);
             });
         }},
        {QStringLiteral("edit-location-sheet-already-listed"),
         [](ViewHarness &harness) {
             const RepositoryProfile location =
                 withFingerprint(localLocation(QStringLiteral("Photos drive"), QStringLiteral("/media/ann/Photos/restic")));
             const RepositorySecrets storedKey{QStringLiteral("key"), {}, {}, {}, {}};
             return editLocationSheet(harness, location, storedKey, [](ViewModelSandbox &box, EditLocationSheetState &state) {
                 // The new path leads to the repository another location reaches: the save is refused.
                 box.coordinator->onUpdateRepository = [](const QUuid &, const QString &, const RepositoryBackend &,
                                                          const std::optional<RepositorySecrets> &, bool,
                                                          bool) -> PersistedWorkspaceState {
                     // Names another location, under a new ID, as the one that already reaches the
                     // repository, so the message can say which it is.
                     throw CoordinatorError::locationAlreadyExists(QUuid::createUuid(), QStringLiteral("Travel SSD"));
                 };
                 // The test has to succeed for the save to get as far as the update, where the
                 // refusal above is thrown.
                 box.coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
                     return ConnectionProbeResult::existingRepositoryUnlocked(12);
                 };
                 state.form()->setLocalPath(QStringLiteral("/media/ann/TravelSSD/restic"));
                 state.save();
                 (void)QTest::qWaitFor([&] { return state.sheetError().has_value(); }, 5000);
             });
         }},
        {QStringLiteral("edit-location-sheet-save-failed"),
         [](ViewHarness &harness) {
             const RepositoryProfile location =
                 withFingerprint(localLocation(QStringLiteral("Photos drive"), QStringLiteral("/media/ann/Photos/restic")));
             // The keyring holds the key: nothing but the new path stands in the way of Save.
             const RepositorySecrets storedKey{QStringLiteral("key"), {}, {}, {}, {}};
             return editLocationSheet(harness, location, storedKey, [](ViewModelSandbox &box, EditLocationSheetState &state) {
                 box.coordinator->onUpdateRepository = [](const QUuid &, const QString &, const RepositoryBackend &,
                                                          const std::optional<RepositorySecrets> &, bool,
                                                          bool) -> PersistedWorkspaceState {
                     // A plain exception and none of the application's own error types, so the
                     // scene shows how the sheet presents a failure it knows nothing about but the
                     // text.
                     throw std::runtime_error("The workspace file could not be written: No space left on device.");
                 };
                 // The new path is tested first and opens; the save then fails.
                 box.coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &, std::stop_token) {
                     return ConnectionProbeResult::existingRepositoryUnlocked(3);
                 };
                 state.form()->setLocalPath(QStringLiteral("/media/ann/Photos2/restic"));
                 // Runs the test and then the update, both off this call, so the scene waits until
                 // the sheet has an error to show.
                 state.save();
                 (void)QTest::qWaitFor([&] { return state.sheetError().has_value(); }, 5000);
             });
         }},
        {QStringLiteral("edit-location-sheet-unreachable"),
         [](ViewHarness &harness) {
             const RepositoryProfile location =
                 withFingerprint(localLocation(QStringLiteral("Photos drive"), QStringLiteral("/media/ann/Photos/restic")));
             // The keyring holds the key: nothing but the new path stands in the way of Save.
             const RepositorySecrets storedKey{QStringLiteral("key"), {}, {}, {}, {}};
             return editLocationSheet(harness, location, storedKey, [](ViewModelSandbox &box, EditLocationSheetState &state) {
                 // Save without a test: the new address is tested first, cannot be reached, and Save asks.
                 box.coordinator->onProbeConnection = [](const RepositoryBackend &, const RepositorySecrets &,
                                                         std::stop_token) -> ConnectionProbeResult {
                     // Reports the failure by throwing, where the other scenes return a result.
                     // The function names its return type because a body that only throws would be
                     // deduced as returning nothing.
                     throw ResticEngineError::repositoryNotFound(QStringLiteral("/media/ann/Photos2/restic"));
                 };
                 state.form()->setLocalPath(QStringLiteral("/media/ann/Photos2/restic"));
                 // No save handler is scripted: the scene stops at the question, before the
                 // location is updated.
                 state.save();
                 (void)QTest::qWaitFor([&] { return state.isConfirmingSave(); }, 5000);
             });
         }},
        {QStringLiteral("edit-location-sheet-host-key-changed"),
         [](ViewHarness &harness) { return hostKeyChangedSheet(harness, false); }},
        {QStringLiteral("edit-location-sheet-host-key-replace"),
         [](ViewHarness &harness) { return hostKeyChangedSheet(harness, true); }},
        {QStringLiteral("provider-form-local"),
         [](ViewHarness &harness) {
             return providerForm(harness, StorageProviderPreset::local, [](ProviderFormFieldsViewState &state) {
                 state.setLocalPath(QStringLiteral("/media/alice/MySSD/HalvetBackup"));
                 state.setAutoBackupOnMount(true);
             });
         }},
        {QStringLiteral("provider-form-sftp"),
         [](ViewHarness &harness) {
             return providerForm(harness, StorageProviderPreset::sftp, [](ProviderFormFieldsViewState &state) {
                 // The port is set as text, as a user would type it, and differs from SSH's usual
                 // 22, so the picture shows a filled-in field.
                 state.setSftpHost(QStringLiteral("nas.local"));
                 state.setSftpPort(QStringLiteral("2222"));
                 state.setSftpUser(QStringLiteral("admin"));
                 state.setSftpPath(QStringLiteral("/volume1/backups/laptop"));
             });
         }},
        {QStringLiteral("provider-form-sftp-password"),
         [](ViewHarness &harness) {
             return providerForm(harness, StorageProviderPreset::sftp, [](ProviderFormFieldsViewState &state) {
                 // Nothing is typed in this scene: it shows the password variant of the form in
                 // edit mode with the fields as the reset left them.
                 state.setSftpUsesPassword(true);
                 state.setEditMode(true);
             });
         }},
        {QStringLiteral("provider-form-r2"),
         [](ViewHarness &harness) {
             return providerForm(harness, StorageProviderPreset::cloudflareR2, [](ProviderFormFieldsViewState &state) {
                 state.editR2AccountID(QStringLiteral("0123456789abcdef0123456789abcdef"));
                 state.editBucket(QStringLiteral("halvet-backups"));
             });
         }},
        {QStringLiteral("provider-form-aws"),
         [](ViewHarness &harness) {
             return providerForm(harness, StorageProviderPreset::awsS3, [](ProviderFormFieldsViewState &state) {
                 state.setRegion(QStringLiteral("eu-central-1"));
             });
         }},
        {QStringLiteral("provider-form-custom-s3"),
         [](ViewHarness &harness) {
             // The entry's name says custom S3, but the form is reset for the rustFS preset, so a
             // change to that preset shows up in this picture.
             return providerForm(harness, StorageProviderPreset::rustFS, [](ProviderFormFieldsViewState &state) {
                 state.editEndpoint(QStringLiteral("https://rustfs.lan:9000"));
                 state.editBucket(QStringLiteral("backups"));
                 state.setAccessKeyID(QStringLiteral("AKIDEXAMPLE"));
             });
         }},
        {QStringLiteral("plan-editor-new"), planEditor(PlanScreensGallery::EditorScene::newPlan)},
        {QStringLiteral("plan-editor-sources"), planEditor(PlanScreensGallery::EditorScene::sources)},
        {QStringLiteral("plan-editor-removed-source"), planEditor(PlanScreensGallery::EditorScene::removedSource)},
        {QStringLiteral("plan-editor-destinations"), planEditor(PlanScreensGallery::EditorScene::destinations)},
        {QStringLiteral("plan-editor-exclusions"), planEditor(PlanScreensGallery::EditorScene::exclusions)},
        {QStringLiteral("plan-editor-refused-rule"), planEditor(PlanScreensGallery::EditorScene::refusedRule)},
        {QStringLiteral("plan-editor-refused-rule-elsewhere"), planEditor(PlanScreensGallery::EditorScene::refusedRuleElsewhere)},
        {QStringLiteral("plan-editor-nested-repository"), planEditor(PlanScreensGallery::EditorScene::nestedRepository)},
        {QStringLiteral("plan-editor-policy"), planEditor(PlanScreensGallery::EditorScene::policy)},
        {QStringLiteral("plan-editor-retention-list"),
         withListOpen(QStringLiteral("retention"), planEditor(PlanScreensGallery::EditorScene::policy))},
        {QStringLiteral("plan-editor-delete-alert"), planEditor(PlanScreensGallery::EditorScene::deleteAlert)},
        {QStringLiteral("plan-page"), planPage(PlanScreensGallery::PageScene::idle)},
        {QStringLiteral("plan-page-running"), planPage(PlanScreensGallery::PageScene::running)},
        {QStringLiteral("plan-page-stalled"), planPage(PlanScreensGallery::PageScene::stalled)},
        {QStringLiteral("plan-page-waits-for-check"), planPage(PlanScreensGallery::PageScene::waitsForCheck)},
        {QStringLiteral("plan-page-notices"), planPage(PlanScreensGallery::PageScene::notices)},
        {QStringLiteral("plan-page-lock-error"), planPage(PlanScreensGallery::PageScene::lockError)},
        {QStringLiteral("plan-page-empty"), planPage(PlanScreensGallery::PageScene::emptyPlan)},
        {QStringLiteral("plan-page-credentials-error"), planPage(PlanScreensGallery::PageScene::credentialsError)},
        {QStringLiteral("main-window-plan-editor"), mainWindowPlanEditor},
        {QStringLiteral("main-window-plan-running"), [](ViewHarness &h) { return mainWindowPlanRun(h, false); }},
        {QStringLiteral("main-window-plan-after-run"), [](ViewHarness &h) { return mainWindowPlanRun(h, true); }},
        {QStringLiteral("location-page"), locationPage(LocationPageGallery::Scene::healthy)},
        {QStringLiteral("location-page-ready"), locationPage(LocationPageGallery::Scene::ready)},
        {QStringLiteral("location-page-unmounted"), locationPage(LocationPageGallery::Scene::unmounted)},
        {QStringLiteral("location-page-credentials"), locationPage(LocationPageGallery::Scene::credentials)},
        {QStringLiteral("location-page-error"), locationPage(LocationPageGallery::Scene::connectionError)},
        {QStringLiteral("location-page-checking"), locationPage(LocationPageGallery::Scene::checkRunning)},
        {QStringLiteral("location-page-pruning"), locationPage(LocationPageGallery::Scene::pruneRunning)},
        {QStringLiteral("location-page-prune-working-out"), locationPage(LocationPageGallery::Scene::pruneWorkingOut)},
        {QStringLiteral("location-page-prune-alert"), locationPage(LocationPageGallery::Scene::pruneAlert)},
        {QStringLiteral("location-page-remove-alert"), locationPage(LocationPageGallery::Scene::removeAlert)},
        {QStringLiteral("location-page-sole-destination"), locationPage(LocationPageGallery::Scene::soleDestination)},
        {QStringLiteral("location-page-locked"), locationPage(LocationPageGallery::Scene::locked)},
        {QStringLiteral("location-page-not-answering"), locationPage(LocationPageGallery::Scene::notAnswering)},
        {QStringLiteral("location-page-keyring-silent"), locationPage(LocationPageGallery::Scene::keyringSilent)},
        {QStringLiteral("onboarding-disk-access"), onboarding(OnboardingGallery::Scene::diskAccess)},
        {QStringLiteral("onboarding-location"), onboarding(OnboardingGallery::Scene::location)},
        {QStringLiteral("onboarding-location-verified"), onboarding(OnboardingGallery::Scene::locationVerified)},
        {QStringLiteral("onboarding-location-import"), onboarding(OnboardingGallery::Scene::locationImport)},
        {QStringLiteral("onboarding-key-generated"), onboarding(OnboardingGallery::Scene::keyGenerated)},
        {QStringLiteral("onboarding-key-custom"), onboarding(OnboardingGallery::Scene::keyCustom)},
        {QStringLiteral("onboarding-key-import"), onboarding(OnboardingGallery::Scene::keyImport)},
        {QStringLiteral("onboarding-plan"), onboarding(OnboardingGallery::Scene::plan)},
        {QStringLiteral("onboarding-plan-failed"), onboarding(OnboardingGallery::Scene::planFailed)},
        {QStringLiteral("onboarding-back-to-main"), onboarding(OnboardingGallery::Scene::backToMain)},
        {QStringLiteral("settings-general"), [](ViewHarness &h) { return settingsWindow(h, SettingsTab::general); }},
        {QStringLiteral("settings-general-appearance-list"),
         withListOpen(QStringLiteral("appearancePicker"), [](ViewHarness &h) { return settingsWindow(h, SettingsTab::general); })},
        {QStringLiteral("settings-general-paused"),
         [](ViewHarness &h) { return settingsWindow(h, SettingsTab::general, {}, true); }},
        {QStringLiteral("settings-general-smallest"), atSmallest([](ViewHarness &h) { return settingsWindow(h, SettingsTab::general); })},
        {QStringLiteral("settings-cache"), [](ViewHarness &h) { return settingsWindow(h, SettingsTab::cache); }},
        {QStringLiteral("settings-about-smallest"), atSmallest([](ViewHarness &h) { return settingsWindow(h, SettingsTab::about); })},
        {QStringLiteral("settings-about"), [](ViewHarness &h) { return settingsWindow(h, SettingsTab::about); }},
        {QStringLiteral("settings-license-sheet"),
         [](ViewHarness &h) { return settingsWindow(h, SettingsTab::about, QStringLiteral("openSourceLicense")); }},
        {QStringLiteral("settings-audit-sheet"),
         [](ViewHarness &h) { return settingsWindow(h, SettingsTab::about, QStringLiteral("configAudit")); }},
        {QStringLiteral("settings-cache-paused"), [](ViewHarness &h) { return settingsWindow(h, SettingsTab::cache, {}, true); }},
        {QStringLiteral("settings-file-access-sheet"),
         [](ViewHarness &h) { return settingsWindow(h, SettingsTab::general, QStringLiteral("fdaGuide")); }},
        {QStringLiteral("settings-diagnostic-logs-sheet"),
         [](ViewHarness &h) { return settingsWindow(h, SettingsTab::about, QStringLiteral("diagnosticLogs")); }},
    };
}

namespace {
// Kept in a static like the settings above and handed out by reference. An empty function means
// that no inspector is installed and grab takes real pictures.
std::function<void(QQuickWindow *)> &windowInspector()
{
    static std::function<void(QQuickWindow *)> inspector;
    return inspector;
}
} // namespace

// The last step shared by the window scenes. It shows the window, lets it settle, opens a list if
// one was asked for, and then either inspects or pictures it; a failed step ends it with a null
// image.
QImage ScreenshotCatalog::grab(ViewHarness &harness, QQuickWindow *window)
{
    // Lets callers pass on the result of a load or a `prepare` unchecked: a null window becomes a
    // null image here.
    if (!window)
        return {};
    // Done before the window is shown, so it never appears at its normal size first and the wait
    // below covers the small layout.
    if (atMinimumSize())
        window->resize(window->minimumSize());
    if (!harness.show(window))
        return {};
    // Images loaded, popups done with their opening transitions, animations ended and every item
    // where it was a frame earlier: laid out.
    if (!ViewHarness::waitForLayoutSettled(window))
        return {};
    // Opened only after the first wait, since the click needs the picker at its final place. The
    // second wait lets the list finish opening. If the picker is not found or cannot be clicked
    // the image is null, so a picture with the list closed is not taken for a good one.
    if (!pickerToOpen().isEmpty()
        && (!ViewHarness::click(window, pickerToOpen()) || !ViewHarness::waitForLayoutSettled(window)))
        return {};
    // Comes after all the waits, so the inspector sees the same laid-out window, with its list
    // open or at its minimum size, that a picture would show.
    if (windowInspector()) {
        // The inspector reads items, not pixels.
        windowInspector()(window);
        // A token image of one pixel: it is not null, so a caller can tell an inspected scene from
        // a failed one. Its pixel is not initialised and means nothing.
        return QImage(1, 1, QImage::Format_ARGB32);
    }
    return window->grabWindow();
}

// Switches all later grabs from taking pictures to inspecting windows. The inspector stays until
// it is replaced; an empty function brings the pictures back. It is called while the scene's
// window and data are alive, so it must not keep the window pointer afterwards.
void ScreenshotCatalog::setWindowInspector(std::function<void(QQuickWindow *)> inspector)
{
    windowInspector() = std::move(inspector);
}

} // namespace halvet::test
