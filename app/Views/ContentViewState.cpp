/*
 * Translates the view model's surface, selection and active sheet into what the main window's root
 * displays. User actions here only write to the view model; refresh then reads it back, routes the
 * sheet, feeds the open sheet its inputs and announces the change. routeSheet keeps the sheet's
 * identity between passes and replaces the sheet states only when that identity differs. The
 * sidebar and browser states live as long as this object.
 */
#include "ContentViewState.h"

#include "ViewModelObserver.h"
#include "ViewModels/BackupWorkbenchViewModel.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QClipboard>
#include <QUrl>

namespace halvet {

ContentViewState::ContentViewState(BackupWorkbenchViewModel *viewModel, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_sidebar(new SidebarState(this))
    , m_browser(new SnapshotBrowserScreenState(viewModel, this))
{
    m_sidebar->attach(viewModel);
    new ViewModelObserver(viewModel, [this] { refresh(); }, this);
    // Picks up a sheet that is already active in the view model at construction.
    refresh();
}

ContentViewState::~ContentViewState() = default;

// The language is read on each call, so the texts follow a language change once changed() makes
// the bindings read again.
QString ContentViewState::text(const char *zh, const char *en) const
{
    return localized(m_viewModel->appLanguage(), QString::fromUtf8(zh), QString::fromUtf8(en));
}

QString ContentViewState::surface() const
{
    return m_viewModel->surface().rawValue();
}

QString ContentViewState::detailKind() const
{
    if (m_viewModel->selectedPlan())
        return QStringLiteral("plan");
    if (m_viewModel->selectedLocation())
        return QStringLiteral("location");
    return QStringLiteral("welcome");
}

// Tests plan before location, in the same order as detailKind, so that title and kind speak of the
// same item. The welcome pane has its own title, hence the empty string.
QString ContentViewState::detailTitle() const
{
    if (const auto plan = m_viewModel->selectedPlan())
        return plan->name;
    if (const auto location = m_viewModel->selectedLocation())
        return location->name;
    return {};
}

QString ContentViewState::welcomeTitle() const
{
    return text("欢迎使用 Halvet", "Welcome to Halvet");
}

QString ContentViewState::welcomeDescription() const
{
    return text("先添加存储位置并创建您的第一个加密备份计划。", "Add a Storage Location and create your first Backup Plan.");
}

QString ContentViewState::openWizardText() const
{
    return text("打开引导向导", "Open Setup Wizard");
}

QString ContentViewState::addLocationText() const
{
    return text("+ 添加存储位置", "+ Add Location");
}

void ContentViewState::openSetupWizard()
{
    m_viewModel->setSurface(WorkspaceSurface::onboarding);
}

void ContentViewState::addLocation()
{
    m_viewModel->setActiveSheet(ActiveSheet::addLocation(std::nullopt));
}

// Clears the view model's sheet only; routeSheet lets the state object go when it meets the empty
// identity.
void ContentViewState::closeSheet()
{
    m_viewModel->setActiveSheet(std::nullopt);
}

// Routing comes first so that a guide created in this pass gets its inputs in the same pass.
void ContentViewState::refresh()
{
    routeSheet();
    updateSheetInputs();
    emit changed();
}

void ContentViewState::routeSheet()
{
    const std::optional<ActiveSheet> &sheet = m_viewModel->activeSheet();
    // An edit sheet for a location that no longer exists would open empty: it closes instead.
    if (sheet && sheet->kind() == ActiveSheet::Kind::editLocation) {
        const auto &locations = m_viewModel->workspaceState().repositories;
        const bool exists = std::any_of(locations.begin(), locations.end(),
                                        [&](const RepositoryProfile &location) { return location.id == sheet->locationID(); });
        if (!exists) {
            m_viewModel->setActiveSheet(std::nullopt);
            return; // the change comes back through the observer
        }
    }
    // No sheet counts as the empty identity. Without the comparison below, every refresh would
    // rebuild the open sheet and lose what the user had set in it.
    const QString identity = sheet ? sheet->id() : QString();
    if (identity == m_sheetIdentity)
        return;

    // A new identity: the sheet in view goes, and the new one starts from its own defaults.
    if (m_fdaGuide)
        m_fdaGuide->deleteLater();
    // Deletion is deferred because the sheet's own close action may be what led here, and its
    // state must survive until that call returns. The QPointer turns null once the deletion has
    // run.
    if (m_diagnosticLogs)
        m_diagnosticLogs->deleteLater();
    m_sheetIdentity = identity;
    m_sheetKind = sheet ? sheet->name() : QString();

    // Only these two kinds have a state object here; for the others just the kind and identity
    // change.
    if (sheet && sheet->kind() == ActiveSheet::Kind::fdaGuide) {
        m_fdaGuide = new FullDiskAccessGuideViewState(this);
        BackupWorkbenchViewModel *viewModel = m_viewModel;
        // The actions are given by position: refresh the snapshot, reveal the home folder, close.
        m_fdaGuide->setActions({
            [viewModel] { viewModel->refreshSystemSnapshot(); },
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::homePath())); },
            [this] { closeSheet(); },
        });
    } else if (sheet && sheet->kind() == ActiveSheet::Kind::diagnosticLogs) {
        m_diagnosticLogs = new DiagnosticLogsSheetState(this);
        m_diagnosticLogs->setLanguage(m_viewModel->appLanguage());
        BackupWorkbenchViewModel *viewModel = m_viewModel;
        // Also by position: the empty third entry holds the place of exportReport, and dropping it
        // would shift the two after it.
        m_diagnosticLogs->setActions({
            [viewModel](bool errorsOnly) { return viewModel->prepareDiagnosticReport(errorsOnly); },
            [](const QString &report) { QGuiApplication::clipboard()->setText(report); },
            {},
            [viewModel] {
                const QString file = viewModel->ensureDiagnosticLogFile();
                // absolutePath() is the folder that holds the file, so the folder opens and not
                // the log itself.
                QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
            },
            [this] { closeSheet(); },
        });
    }
    emit sheetChanged();
}

void ContentViewState::updateSheetInputs()
{
    if (m_fdaGuide)
        m_fdaGuide->setInputs(m_viewModel->systemSnapshot().hasFullDiskAccess, m_viewModel->appLanguage());
    if (m_diagnosticLogs)
        m_diagnosticLogs->setLanguage(m_viewModel->appLanguage());
}

} // namespace halvet
