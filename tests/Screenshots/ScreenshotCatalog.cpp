#include "ScreenshotCatalog.h"

#include "Support/Views/ComponentGallery.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/SheetGallery.h"
#include "Views/ContentViewState.h"

#include "ViewModels/MenuBarIndicatorState.h"
#include "App/QuitAlertDialog.h"
#include "App/StatusItemIconPainter.h"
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
    ShellHarness shell(workspace, harness.language(), harness.appearance());
    if (!shell.launch())
        return {};
    QQuickWindow *window = prepare(shell);
    QTest::qWait(300);
    return ScreenshotCatalog::grab(harness, window);
}

QImage mainWindow(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) { return shell.delegate().mainWindow(); });
}

QImage mainWindowLocationSelected(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        shell.viewModel().selectSidebar(SidebarSelection::location(ShellHarness::showcaseCloudID()));
        return shell.delegate().mainWindow();
    });
}

QImage welcome(ViewHarness &harness)
{
    // Set up once, then every plan and location removed: the welcome pane.
    return shellPicture(harness, workspaceOf({}, {}, true), [](ShellHarness &shell) { return shell.delegate().mainWindow(); });
}

QImage settingsWindow(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        shell.delegate().openSettingsWindow();
        return shell.delegate().settingsWindow();
    });
}

QImage popover(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        shell.delegate().togglePopover();
        return shell.delegate().popoverWindow();
    });
}

QImage popoverBackingUp(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        shell.viewModel().setIsBackingUp(true);
        shell.viewModel().setBackupPercentDone(0.42);
        shell.viewModel().setBackupCurrentFile(QStringLiteral("/home/ann/Documents/Taxes/2025/receipts.pdf"));
        shell.delegate().togglePopover();
        return shell.delegate().popoverWindow();
    });
}

QImage fileAccessGuide(ViewHarness &harness, bool granted)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [granted](ShellHarness &shell) {
        SystemEnvironmentSnapshot snapshot = shell.viewModel().systemSnapshot();
        snapshot.hasFullDiskAccess = granted;
        shell.environment().systemGuard->setSnapshot(snapshot);
        shell.viewModel().setActiveSheet(ActiveSheet::fdaGuide());
        return shell.delegate().mainWindow();
    });
}

QImage diagnosticLogs(ViewHarness &harness)
{
    return shellPicture(harness, ShellHarness::showcaseWorkspace(), [](ShellHarness &shell) {
        shell.viewModel().appendLog(ActivityLogEntry::Level::warning, QStringLiteral("Backup of Documents skipped 2 files it could not read"));
        shell.viewModel().setActiveSheet(ActiveSheet::diagnosticLogs());
        const auto logs = [&shell] { return shell.delegate().contentState().diagnosticLogs(); };
        if (!QTest::qWaitFor([&] { return logs() && !logs()->isLoading(); }, 5000))
            return static_cast<QQuickWindow *>(nullptr);
        return shell.delegate().mainWindow();
    });
}

QImage components(ViewHarness &harness)
{
    QQuickWindow *window = harness.loadWindowFromText(componentGalleryQml);
    return ScreenshotCatalog::grab(harness, window);
}

QImage sheetFrame(ViewHarness &harness)
{
    return ScreenshotCatalog::grab(harness, harness.loadWindowFromText(sheetGalleryQml));
}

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
    if (!harness.show(window))
        return {};
    auto *button = window->findChild<QQuickItem *>(QStringLiteral("help"));
    if (button)
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene({8, 8}).toPoint());
    return ScreenshotCatalog::grab(harness, window);
}

QImage quitAlert(ViewHarness &harness)
{
    const auto alert = QuitAlertDialog::build(QuitGuard::alert(harness.language()));
    alert->show();
    QTest::qWait(200);
    return alert->grab().toImage();
}

// The tray icon in its three states and its sizes, on a light and a dark panel.
QImage trayIcon(ViewHarness &harness)
{
    const bool dark = Theme::shared()->isDark();
    const int sizes[] = {16, 22, 24, 32, 48};
    QImage sheet(580, 80, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(dark ? QColor(40, 40, 40) : QColor(230, 230, 230));
    QPainter painter(&sheet);
    int x = 10;
    for (auto state : {MenuBarIndicatorState::idle, MenuBarIndicatorState::running, MenuBarIndicatorState::failed}) {
        for (int size : sizes) {
            painter.drawImage(x, 70 - size, StatusItemIconPainter::paint(size, state, 1.0, dark));
            x += size + 4;
        }
        x += 14;
    }
    Q_UNUSED(harness);
    return sheet;
}

} // namespace

QList<ScreenshotEntry> ScreenshotCatalog::entries()
{
    return {
        {QStringLiteral("main-window"), mainWindow},
        {QStringLiteral("main-window-location"), mainWindowLocationSelected},
        {QStringLiteral("main-window-welcome"), welcome},
        {QStringLiteral("settings-window"), settingsWindow},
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
    };
}

QImage ScreenshotCatalog::grab(ViewHarness &harness, QQuickWindow *window)
{
    if (!window || !harness.show(window))
        return {};
    // Let images, layouts and popup transitions finish.
    QTest::qWait(350);
    return window->grabWindow();
}

} // namespace halvet::test
