/*
 * Builds the named pictures of the application's windows, sheets and controls that the screenshot
 * tool writes out. entries() pairs a name with a function that takes a ViewHarness and returns a
 * QImage, and nothing is drawn until that function is called. Some captures launch the whole
 * application over a prepared workspace, others load a piece of QML with or without state objects
 * behind it, and the quit alert and tray icon do without a QML window. Captures of QML windows end
 * in grab(), which shows the window, lets it settle and reads it back. A null QImage means failure
 * throughout, so callers have to check for it.
 */
#include "ScreenshotCatalog.h"

#include "Support/Views/ComponentGallery.h"
#include "Support/Views/PlanScreensGallery.h"
#include "Support/Views/SettingsWindowFixture.h"
#include "Support/Views/SheetGallery.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/SnapshotBrowserGallery.h"
#include "Views/ContentViewState.h"

#include "ViewModels/MenuBarIndicatorState.h"
#include "App/QuitAlertDialog.h"
#include "App/StatusItemIconPainter.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ViewModelSandbox.h"
#include "Views/AddRepositorySheetState.h"
#include "Views/Components/ProviderFormFieldsViewState.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace halvet::test {

namespace {

// The application over the prepared workspace, brought into a state by `prepare`, which
// returns the window to picture.
QImage shellPicture(ViewHarness &harness, const PersistedWorkspaceState &workspace,
                    const std::function<QQuickWindow *(ShellHarness &)> &prepare)
{
    // The shell lives on the stack, so each picture gets a freshly launched application and no
    // state set by one `prepare` reaches the next picture.
    ShellHarness shell(workspace, harness.language(), harness.appearance());
    if (!shell.launch())
        return {};
    // `prepare` runs only after a successful launch, so it may use the delegate and view model
    // freely. It may return null to give up; grab() turns that into a null image.
    QQuickWindow *window = prepare(shell);
    // Runs the event loop so that sheets, popovers and windows opened by `prepare` can appear.
    // grab() waits another 350 ms, which makes about 650 ms in all after `prepare`.
    QTest::qWait(300);
    // The window was reached through the shell, so it has to be grabbed before the shell goes out
    // of scope. The returned image does not depend on it.
    return ScreenshotCatalog::grab(harness, window);
}

QImage mainWindow(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) { return shell.delegate().mainWindow(); });
}

QImage mainWindowLocationSelected(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // Selects by the same ID helper that belongs to the showcase workspace, so the selection
        // has to change together with that workspace if its cloud location is ever replaced.
        shell.viewModel().selectSidebar(SidebarSelection::location(ShellHarness::showcaseCloudID()));
        return shell.delegate().mainWindow();
    });
}

QImage welcome(ViewHarness &harness)
{
    // Set up once, then every plan and location removed: the welcome pane.
    return shellPicture(harness, workspaceOf({}, {}, true), [](ShellHarness &shell) { return shell.delegate().mainWindow(); });
}

QImage shellSettingsWindow(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // The window is asked for only after it has been opened; with the order reversed there
        // might be no settings window to return yet.
        shell.delegate().openSettingsWindow();
        return shell.delegate().settingsWindow();
    });
}

QImage popover(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // This is a toggle, not an open: it relies on the popover being closed in a newly launched
        // shell. A second call here would ask for the opposite.
        shell.delegate().togglePopover();
        return shell.delegate().popoverWindow();
    });
}

QImage popoverBackingUp(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // The progress values are set before the popover is toggled, so it opens on a backup that
        // is already under way. No backup is started; the view model is only told that one is
        // running.
        shell.viewModel().setIsBackingUp(true);
        shell.viewModel().setBackupPercentDone(0.42);
        shell.viewModel().setBackupCurrentFile(QStringLiteral("/home/ann/Documents/Taxes/2025/receipts.pdf"));
        shell.delegate().togglePopover();
        return shell.delegate().popoverWindow();
    });
}

// Pictures the file access guide with the permission missing or given. Both cases go through the
// same steps and differ only in the one flag of the system snapshot.
QImage fileAccessGuide(ViewHarness &harness, bool granted)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [granted](ShellHarness &shell) {
        // Starts from a copy of the current snapshot and changes a single field, so the rest of
        // the reported environment stays as the shell set it up.
        SystemEnvironmentSnapshot snapshot = shell.viewModel().systemSnapshot();
        snapshot.hasFullDiskAccess = granted;
        // The guard gets the changed snapshot before the sheet opens, so that the guide finds the
        // wanted permission state from the start.
        shell.environment().systemGuard->setSnapshot(snapshot);
        shell.viewModel().setActiveSheet(ActiveSheet::fdaGuide());
        return shell.delegate().mainWindow();
    });
}

QImage diagnosticLogs(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        // Adds a warning before the sheet opens, so the log already holds a known entry when the
        // sheet comes to read it.
        shell.viewModel().appendLog(ActivityLogEntry::Level::warning, QStringLiteral("Backup of Documents skipped 2 files it could not read"));
        shell.viewModel().setActiveSheet(ActiveSheet::diagnosticLogs());
        // Fetches the pointer anew on each call, because the state may not exist until the event
        // loop has handled the sheet request. The wait below therefore tests for null before it
        // asks whether loading is over.
        const auto logs = [&shell] { return shell.delegate().contentState().diagnosticLogs(); };
        if (!QTest::qWaitFor([&] { return logs() && !logs()->isLoading(); }, 5000))
            return static_cast<QQuickWindow *>(nullptr);
        // Reached only when the logs have finished loading within 5 seconds. After a timeout the
        // lambda returns a null window instead, cast so that both returns have the same type, and
        // the picture comes out null rather than showing a half-loaded sheet.
        return shell.delegate().mainWindow();
    });
}

QImage components(ViewHarness &harness)
{
    // The window is passed on unchecked, since grab() accepts null and answers with a null image.
    QQuickWindow *window = harness.loadWindowFromText(componentGalleryQml);
    return ScreenshotCatalog::grab(harness, window);
}

QImage sheetFrame(ViewHarness &harness)
{
    return ScreenshotCatalog::grab(harness, harness.loadWindowFromText(sheetGalleryQml));
}

// Pictures a help button with its popover open. The popover is opened by a real mouse click, so
// the button's own click handling is part of what is exercised.
QImage helpPopover(ViewHarness &harness)
{
    QQuickWindow *window = harness.loadWindowFromText(R"(
AppWindow {
    width: 420; height: 360
    RowLayout {
        x: 24; y: 20; spacing: 6
        Label { text: "Integrity check"; color: Theme.primary; font.pixelSize: Theme.title3Size; font.weight: Font.DemiBold }
        HelpPopoverButton { objectName: "help"; topic: "integrity_check" }
    }
}
)");
    // The window has to be on screen before the click, as the mouse event is delivered to the
    // shown window at a position that depends on its layout. grab() shows it once more later.
    if (!harness.show(window))
        return {};
    auto *button = window->findChild<QQuickItem *>(QStringLiteral("help"));
    // The click point is given in the button's own coordinates, 8 right and 8 down from its
    // corner, and mapped to the scene, so it still hits after the row is moved. If no button is
    // found, the picture is taken without a popover.
    if (button)
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene({8, 8}).toPoint());
    // The settling time inside grab() also covers the popover's opening transition.
    return ScreenshotCatalog::grab(harness, window);
}

QImage quitAlert(ViewHarness &harness)
{
    // The alert is not a QQuickWindow, so it cannot go through ScreenshotCatalog::grab() and
    // repeats the steps of showing, waiting and grabbing here.
    const auto alert = QuitAlertDialog::build(QuitGuard::alert(harness.language()));
    // show() returns at once, whereas running the dialog modally would block until someone
    // answered it.
    alert->show();
    QTest::qWait(200);
    return alert->grab().toImage();
}

// The tray icon in its three states and its sizes, on a light and a dark panel.
QImage trayIcon(ViewHarness &harness)
{
    // One call paints one panel. Whether it is dark or light follows the shared theme at that
    // moment, so the two panels come from separate calls, one per appearance.
    const bool dark = Theme::shared()->isDark();
    const int sizes[] = {16, 22, 24, 32, 48};
    // The width has to hold all the icons. One state takes 142 pixels of icons and five gaps of 4,
    // so 162, and 14 more before the next. The states thus start at x 10, 186 and 362, and the
    // last icon ends at 520. Adding a size or a state means widening the sheet.
    QImage sheet(580, 80, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(dark ? QColor(40, 40, 40) : QColor(230, 230, 230));
    QPainter painter(&sheet);
    int x = 10;
    for (auto state : {MenuBarIndicatorState::idle, MenuBarIndicatorState::running, MenuBarIndicatorState::failed}) {
        for (int size : sizes) {
            // Icons stand on a common bottom line at y 70: the one of 16 starts at y 54 and the
            // one of 48 at y 22.
            painter.drawImage(x, 70 - size, StatusItemIconPainter::paint(size, state, 1.0, dark));
            x += size + 4;
        }
        // Widens the gap between two states from 4 to 18 pixels, which sets the groups apart.
        x += 14;
    }
    // The parameter is there only so that the function has the same signature as the other
    // captures.
    Q_UNUSED(harness);
    return sheet;
}

// The snapshot browser in one of its situations.
std::function<QImage(ViewHarness &)> snapshotBrowser(SnapshotBrowserGallery::Scene scene)
{
    // The scene is captured by value because the returned function is stored in the catalogue and
    // runs long after snapshotBrowser() has returned.
    return [scene](ViewHarness &harness) {
        // The gallery is created when the capture runs, in the language of the harness it is
        // given, so each variant has its own.
        SnapshotBrowserGallery gallery(scene, harness.language());
        // The folder's rows are built on a worker thread.
        if (!QTest::qWaitFor([&] { return gallery.pane.nodes()->count() > 0; }, 5000))
            return QImage();
        // The window is loaded only once the rows exist. The wait above applies to all scenes,
        // including the error and loading ones, so a scene without any rows would time out after 5
        // seconds and give a null image.
        QQuickWindow *window = harness.loadWindowFromText(SnapshotBrowserGallery::windowQml(), gallery.properties());
        const QImage image = ScreenshotCatalog::grab(harness, window);
        // The window uses properties handed out by the gallery, which is a local object. Deleting
        // the window first keeps its bindings from outliving the objects they read.
        delete window;
        return image;
    };
}

// The storage-location form for one preset, with what a user would have typed.
QImage providerForm(ViewHarness &harness, StorageProviderPreset preset,
                    const std::function<void(ProviderFormFieldsViewState &)> &fill)
{
    // The form state is created by the QML itself and looked up by its object name afterwards, so
    // the name in the text and the one in findChild() have to match.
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
    // One test covers two failures: a window that did not load and a state that was not found both
    // leave the pointer null.
    auto *state = window ? window->findChild<ProviderFormFieldsViewState *>(QStringLiteral("formState")) : nullptr;
    if (!state)
        return {};
    state->setLanguage(harness.language());
    // The preset is applied before `fill`, so that what `fill` enters lands on top of the preset's
    // starting values instead of being reset.
    state->resetForPreset(preset);
    fill(*state);
    return ScreenshotCatalog::grab(harness, window);
}

QImage providerBadges(ViewHarness &harness)
{
    // Lays the badges out as a grid of three rows, one per size, with nine presets each, 27 in
    // all. Both repeaters use the name modelData: inside a badge it is the preset, while
    // parent.modelData reads the size from the enclosing row.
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

// The settings window on one page, optionally with a sheet open or the schedule paused.
QImage settingsWindow(ViewHarness &harness, SettingsTab tab, const QString &sheet = {}, bool paused = false)
{
    // The fixture owns the states the window binds to and stays alive until the function returns,
    // which is why the window is deleted by hand further down.
    SettingsWindowFixture fixture(harness.language(), harness.appearance());
    // The page and the pause are set before the window loads, so it comes up in its final state
    // and no page change has to play out.
    fixture.selectPage(tab);
    if (paused)
        fixture.pauseFor(3600);
    // From here on `window` is the loaded QML window, while `fixture.window` is the state object
    // behind it. Sheets are opened on the latter.
    QQuickWindow *window = fixture.load(harness);
    if (!window || !harness.show(window))
        return {};
    // A sheet is opened only after the window is visible, and grab() then gives it time to appear.
    // An empty name means no sheet.
    if (!sheet.isEmpty())
        fixture.window.openSheet(sheet);
    const QImage picture = ScreenshotCatalog::grab(harness, window);
    delete window; // before the states it binds to
    return picture;
}

// The plan editor in one of its situations.
std::function<QImage(ViewHarness &)> planEditor(PlanScreensGallery::EditorScene scene)
{
    // As in snapshotBrowser(), the scene is copied into the function because it is called later.
    return [scene](ViewHarness &harness) {
        PlanScreensGallery gallery(harness.language());
        // The scene is chosen first, since editorProperties() is read on the next line and has to
        // describe the editor that was just set up.
        gallery.showEditor(scene);
        QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::editorWindowQml(), gallery.editorProperties());
        // The sources' symbols and the tester's verdict follow their look-ups on disk.
        QTest::qWait(PlanEditorExclusionsTabState::lookUpDelayMs + 100);
        const QImage image = ScreenshotCatalog::grab(harness, window);
        // Deleted before the local gallery, whose objects the window was given as properties.
        delete window;
        return image;
    };
}

// The plan page in one of its situations.
std::function<QImage(ViewHarness &)> planPage(PlanScreensGallery::PageScene scene)
{
    return [scene](ViewHarness &harness) {
        // Same lifetime rule as in planEditor(): the gallery has to outlive the window, so the
        // window is deleted before the function ends. There is no extra wait for look-ups here.
        PlanScreensGallery gallery(harness.language());
        gallery.showPage(scene);
        QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::pageWindowQml(), gallery.pageProperties());
        const QImage image = ScreenshotCatalog::grab(harness, window);
        delete window;
        return image;
    };
}

// Shows the window and scrolls the named scroll view to its end.
void scrollToEnd(ViewHarness &harness, QQuickWindow *window, const QString &scrollName)
{
    // Layout happens once the window is shown; the content height read below would mean little
    // before that. On failure nothing is reported here, and the later grab() tries to show the
    // window again.
    if (!harness.show(window))
        return;
    QTest::qWait(100);
    // If the scroll view or its content item is not found, the position stays as it is and the
    // picture shows the top of the content.
    if (QQuickItem *scroll = findItem(window, scrollName)) {
        if (auto *flickable = scroll->property("contentItem").value<QQuickItem *>()) {
            // The furthest position is the content height less the visible height. Content of 900
            // in a view of 600 gives 300; content of 400 gives -200, which the clamp below turns
            // into 0 so that short content is not pushed down.
            const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
            flickable->setProperty("contentY", std::max<qreal>(0, end));
        }
    }
}

// A view model over a scripted coordinator that lives as long as the harness's engine.
ViewModelSandbox &sandbox(ViewHarness &harness)
{
    // Each call makes a new sandbox, so keep the reference instead of calling again for the same
    // one. The engine is its parent and deletes it; callers must not.
    return *new ViewModelSandbox(harness.language(), &harness.engine());
}

// The add-location sheet as its state is set up by `prepare`.
QImage addLocationSheet(ViewHarness &harness, std::optional<PlanDraft> returnDraft,
                        const std::function<void(AddRepositorySheetState &)> &prepare, bool scrolledToEnd = false)
{
    ViewModelSandbox &box = sandbox(harness);
    // The view model is told that the sheet is open, with the same draft that the sheet state
    // receives next, so the two agree.
    box.viewModel->setActiveSheet(ActiveSheet::addLocation(returnDraft));
    // Parented to the engine, so the state outlasts this function and the window loaded below can
    // go on using it.
    auto *state = new AddRepositorySheetState(box.viewModel.get(), returnDraft, &harness.engine());
    // Runs before the window exists, so the sheet is built from the finished state. providerForm()
    // works the other way round, because there the QML creates the state.
    prepare(*state);
    // The state is a required property and has to be supplied while loading; the property name in
    // the map must match the one declared in the text.
    QQuickWindow *window = harness.loadWindowFromText(R"(
AppWindow {
    id: win
    width: 660; height: 660
    required property AddRepositorySheetState sheetState
    AddRepositorySheet { anchors.fill: parent; sheetState: win.sheetState }
}
)",
                                                      {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(state))}});
    if (scrolledToEnd)
        scrollToEnd(harness, window, QStringLiteral("sheetScroll"));
    return ScreenshotCatalog::grab(harness, window);
}

} // namespace

// Lists the pictures in the order the tool takes them. Names must be unique, because they become
// part of the file names and a repeated one would overwrite the earlier picture. The tool's text
// filter matches any part of a name, so "popover" also selects "popover-backing-up" and
// "help-popover".
QList<ScreenshotEntry> ScreenshotCatalog::entries()
{
    // Plain functions, lambdas and the functions returned by snapshotBrowser(), planEditor() and
    // planPage() all fit the same capture type. Calls such as planPage(...) only build a function
    // at this point and render nothing.
    return {
        {QStringLiteral("main-window"), mainWindow},
        {QStringLiteral("main-window-location"), mainWindowLocationSelected},
        {QStringLiteral("main-window-welcome"), welcome},
        {QStringLiteral("settings-window"), shellSettingsWindow},
        {QStringLiteral("popover"), popover},
        {QStringLiteral("popover-backing-up"), popoverBackingUp},
        {QStringLiteral("sheet-file-access"), [](ViewHarness &harness) { return fileAccessGuide(harness, false); }},
        {QStringLiteral("sheet-file-access-granted"), [](ViewHarness &harness) { return fileAccessGuide(harness, true); }},
        {QStringLiteral("sheet-diagnostic-logs"), diagnosticLogs},
        {QStringLiteral("components"), components},
        {QStringLiteral("sheet-frame"), sheetFrame},
        {QStringLiteral("help-popover"), helpPopover},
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
        {QStringLiteral("provider-badges"), providerBadges},
        {QStringLiteral("add-location-sheet"),
         [](ViewHarness &harness) { return addLocationSheet(harness, std::nullopt, [](AddRepositorySheetState &) {}); }},
        {QStringLiteral("add-location-sheet-sftp-tested"),
         [](ViewHarness &harness) {
             // Passes a draft instead of nullopt, so the sheet is pictured as opened from a plan
             // that is still being edited.
             return addLocationSheet(harness, PlanDraft(std::nullopt, std::nullopt, QString()),
                                     [](AddRepositorySheetState &state) {
                                         // The preset comes first, so that the fields filled in
                                         // next belong to the form of the chosen provider.
                                         state.pickPreset(QStringLiteral("sftp"));
                                         state.form()->setSftpHost(QStringLiteral("nas.local"));
                                         state.form()->setSftpUser(QStringLiteral("admin"));
                                         state.form()->setSftpPath(QStringLiteral("/volume1/backups/laptop"));
                                         // Switches to a typed master key before setting one, so
                                         // that the key is entered in the mode that uses it.
                                         state.setUseRandomMasterKey(false);
                                         state.setMasterKey(QStringLiteral("correct horse"));
                                         // The test runs asynchronously, so its end is awaited for
                                         // up to 5 seconds. The result of the wait is dropped on
                                         // purpose: after a timeout the picture is still taken,
                                         // showing the test in progress.
                                         state.startConnectionTest();
                                         (void)QTest::qWaitFor([&] { return !state.isTesting(); }, 5000);
                                     });
         }},
        {QStringLiteral("add-location-sheet-import"),
         [](ViewHarness &harness) {
             // The trailing `true` scrolls the sheet to its end before the picture is taken.
             return addLocationSheet(harness, std::nullopt, [](AddRepositorySheetState &state) {
                 state.setMode(AddRepositorySheetState::Mode::importExisting);
                 // The recovery kit is filled in directly, so no kit file has to be read or parsed
                 // for this picture.
                 ParsedRecoveryKit kit;
                 kit.repositoryName = QStringLiteral("Offsite");
                 kit.masterKey = QStringLiteral("HALV-0000-1111");
                 kit.s3AccessKeyIDHint = QStringLiteral("AKIAEXAMPLE");
                 kit.backend = RepositoryBackend::s3(S3BackendConfig::awsS3(QStringLiteral("eu-west-1"), QStringLiteral("photos")));
                 state.applyRecoveryKit(kit);
             }, true);
         }},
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
                 state.setSftpHost(QStringLiteral("nas.local"));
                 state.setSftpPort(QStringLiteral("2222"));
                 state.setSftpUser(QStringLiteral("admin"));
                 state.setSftpPath(QStringLiteral("/volume1/backups/laptop"));
             });
         }},
        {QStringLiteral("provider-form-sftp-password"),
         [](ViewHarness &harness) {
             // Only the password and edit switches are set; host, user and path keep what
             // resetForPreset() gave them.
             return providerForm(harness, StorageProviderPreset::sftp, [](ProviderFormFieldsViewState &state) {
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
             // Despite its name, this entry uses the rustFS preset, not a separate custom one.
             return providerForm(harness, StorageProviderPreset::rustFS, [](ProviderFormFieldsViewState &state) {
                 state.editEndpoint(QStringLiteral("https://rustfs.lan:9000"));
                 state.editBucket(QStringLiteral("backups"));
                 state.setAccessKeyID(QStringLiteral("AKIDEXAMPLE"));
             });
         }},
        {QStringLiteral("plan-editor-new"), planEditor(PlanScreensGallery::EditorScene::newPlan)},
        {QStringLiteral("plan-editor-sources"), planEditor(PlanScreensGallery::EditorScene::sources)},
        {QStringLiteral("plan-editor-destinations"), planEditor(PlanScreensGallery::EditorScene::destinations)},
        {QStringLiteral("plan-editor-exclusions"), planEditor(PlanScreensGallery::EditorScene::exclusions)},
        {QStringLiteral("plan-editor-policy"), planEditor(PlanScreensGallery::EditorScene::policy)},
        {QStringLiteral("plan-editor-delete-alert"), planEditor(PlanScreensGallery::EditorScene::deleteAlert)},
        {QStringLiteral("plan-page"), planPage(PlanScreensGallery::PageScene::idle)},
        {QStringLiteral("plan-page-running"), planPage(PlanScreensGallery::PageScene::running)},
        {QStringLiteral("plan-page-notices"), planPage(PlanScreensGallery::PageScene::notices)},
        {QStringLiteral("plan-page-lock-error"), planPage(PlanScreensGallery::PageScene::lockError)},
        {QStringLiteral("plan-page-empty"), planPage(PlanScreensGallery::PageScene::emptyPlan)},
        {QStringLiteral("settings-general"), [](ViewHarness &h) { return settingsWindow(h, SettingsTab::general); }},
        {QStringLiteral("settings-general-paused"),
         [](ViewHarness &h) { return settingsWindow(h, SettingsTab::general, {}, true); }},
        {QStringLiteral("settings-cache"), [](ViewHarness &h) { return settingsWindow(h, SettingsTab::cache); }},
        {QStringLiteral("settings-about"), [](ViewHarness &h) { return settingsWindow(h, SettingsTab::about); }},
        {QStringLiteral("settings-license-sheet"),
         [](ViewHarness &h) { return settingsWindow(h, SettingsTab::about, QStringLiteral("openSourceLicense")); }},
        {QStringLiteral("settings-audit-sheet"),
         [](ViewHarness &h) { return settingsWindow(h, SettingsTab::about, QStringLiteral("configAudit")); }},
    };
}

// Shows a window and returns its contents, or a null image if the window is null or cannot be
// shown. Because null is accepted, captures can pass on the result of a failed load without
// checking it.
QImage ScreenshotCatalog::grab(ViewHarness &harness, QQuickWindow *window)
{
    if (!window || !harness.show(window))
        return {};
    // Let images, layouts and popup transitions finish.
    QTest::qWait(350);
    // Reads back what the window shows at this moment, so any change to the state has to be made
    // before grab() is called.
    return window->grabWindow();
}

} // namespace halvet::test
