#include "ContentViewState.h"

#include "ViewModels/NavigationModel.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SystemStatusModel.h"
#include "ViewModels/WorkspaceModel.h"
#include "Views/Components/ViewModelObserver.h"
#include "Views/Components/ViewModelSheetStates.h"

namespace halvet {

ContentViewState::ContentViewState(ScreenParts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_sidebar(new SidebarState(this))
    , m_browser(new SnapshotBrowserScreenState(SnapshotBrowserScreenState::Parts::from(m_parts), this))
{
    m_sidebar->attach(SidebarState::Parts::from(m_parts));
    // Where the user is, the records the selection and the edit sheet name, the language of the
    // texts and the file-access reading the guide shows.
    (new ViewModelObserver([this] { refresh(); }, this))
        ->observe(&m_parts.navigation, &NavigationModel::changed)
        ->observe(&m_parts.workspace, &WorkspaceModel::workspaceStateChanged)
        ->observe(&m_parts.workspace, &WorkspaceModel::unreadableWorkspaceChanged)
        ->observe(&m_parts.settings, &SettingsModel::appLanguageChanged)
        ->observe(&m_parts.systemStatus, &SystemStatusModel::systemSnapshotChanged);
    refresh();
    // At once, not after the observer's pass: the wizard appears in the same turn as its surface,
    // and a window shown in that turn (the first start's) draws the new surface in its first frame.
    connect(&m_parts.navigation, &NavigationModel::surfaceChanged, this, &ContentViewState::refresh);
}

ContentViewState::~ContentViewState() = default;

AppLanguage ContentViewState::language() const
{
    return m_parts.settings.appLanguage();
}

QString ContentViewState::surface() const
{
    // None before start-up has read which one to start with: the window makes no surface it
    // would take back.
    if (m_parts.navigation.awaitsStartingSurface())
        return QString();
    return m_parts.navigation.surface().rawValue();
}

QString ContentViewState::detailKind() const
{
    if (m_detailPageHeld)
        return QString();
    if (m_parts.navigation.selectedPlan())
        return QStringLiteral("plan");
    if (m_parts.navigation.selectedLocation())
        return QStringLiteral("location");
    return QStringLiteral("welcome");
}

QString ContentViewState::welcomeTitle() const
{
    if (m_parts.workspace.unreadableWorkspace())
        return text("无法读取工作区文件", "The Workspace File Cannot Be Read");
    return text("欢迎使用 Halvet", "Welcome to Halvet");
}

QString ContentViewState::welcomeDescription() const
{
    if (const std::optional<WorkspaceModel::UnreadableWorkspace> &unreadable = m_parts.workspace.unreadableWorkspace())
        return unreadable->explanation(language());
    return text("先添加存储位置并创建您的第一个加密备份计划。", "Add a Storage Location and create your first Backup Plan.");
}

bool ContentViewState::offersSetup() const
{
    return !m_parts.workspace.unreadableWorkspace();
}

QString ContentViewState::openWizardText() const
{
    return text("打开引导向导", "Open Setup Wizard");
}

QString ContentViewState::addLocationText() const
{
    return text("+ 添加存储位置", "+ Add Location");
}

void ContentViewState::holdDetailPage(bool held)
{
    if (held == m_detailPageHeld)
        return;
    m_detailPageHeld = held;
    emit changed();
}

void ContentViewState::openSetupWizard()
{
    m_parts.navigation.showSurface(WorkspaceSurface::onboarding);
}

void ContentViewState::addLocation()
{
    m_parts.navigation.showSheet(ActiveSheet::addLocation(std::nullopt));
}

void ContentViewState::closeSheet()
{
    m_parts.navigation.closeSheet();
}

void ContentViewState::dismissSheet()
{
    if (m_sheetKind == QLatin1String("addLocation") && m_addLocationSheet)
        m_addLocationSheet->cancelAndReturn();
    else if (m_sheetKind == QLatin1String("editLocation") && m_editLocationSheet)
        m_editLocationSheet->close();
    else
        closeSheet();
}

void ContentViewState::updateOnboarding()
{
    const bool shown = m_parts.navigation.surface() == WorkspaceSurface::onboarding;
    if (shown == m_onboardingShown)
        return;
    m_onboardingShown = shown;
    if (!shown) {
        // Kept until the next appearance replaces it, so the leaving view never sees none.
        if (m_onboarding)
            m_onboarding->leaveScreen();
        return;
    }
    OnboardingWizardState *previous = m_onboarding;
    m_onboarding = new OnboardingWizardState(OnboardingWizardState::Parts::from(m_parts), this);
    emit onboardingChanged();
    if (previous)
        previous->deleteLater();
}

void ContentViewState::refresh()
{
    updateOnboarding();
    routeSheet();
    updateSheetInputs();
    routePlanPage();
    routeLocationPage();
    emit changed();
}

void ContentViewState::routePlanPage()
{
    const std::optional<BackupPlan> plan = m_parts.navigation.selectedPlan();
    const QUuid planID = plan ? plan->id : QUuid();
    if (planID == m_planPageID)
        return;
    PlanDetailViewState *replaced = m_planPage;
    m_planPageID = planID;
    if (!planID.isNull()) {
        m_planPage = new PlanDetailViewState(this);
        m_planPage->attach(PlanDetailViewState::Parts::from(m_parts), planID);
        emit planPageChanged();
    }
    // Like every replaced state here, it goes on the event loop's next pass: the pane has let go
    // of it by then.
    if (replaced)
        replaced->deleteLater();
}

void ContentViewState::routeSheet()
{
    const std::optional<ActiveSheet> &sheet = m_parts.navigation.activeSheet();
    // An edit sheet for a location that no longer exists would open empty: it closes instead.
    std::optional<RepositoryProfile> edited;
    if (sheet && sheet->kind() == ActiveSheet::Kind::editLocation) {
        for (const RepositoryProfile &location : m_parts.workspace.workspaceState().repositories) {
            if (location.id == sheet->locationID())
                edited = location;
        }
        if (!edited) {
            m_parts.navigation.closeSheet();
            return; // the change comes back through the observer
        }
    }
    const QString identity = sheet ? sheet->id() : QString();
    if (identity == m_sheetIdentity)
        return;

    // A new identity: the sheet in view goes (on the event loop's next pass, once the router has
    // let go of it), and the new one starts from its own defaults.
    if (m_fdaGuide)
        m_fdaGuide->deleteLater();
    if (m_diagnosticLogs)
        m_diagnosticLogs->deleteLater();
    if (m_planEditor)
        m_planEditor->deleteLater();
    if (m_addLocationSheet)
        m_addLocationSheet->deleteLater();
    if (m_editLocationSheet)
        m_editLocationSheet->deleteLater();
    m_sheetIdentity = identity;
    m_sheetKind = sheet ? sheet->name() : QString();

    if (sheet && sheet->kind() == ActiveSheet::Kind::fdaGuide) {
        m_fdaGuide = ViewModelSheetStates::makeFileAccessGuide(ViewModelSheetStates::Parts::from(m_parts),
                                                               [this] { closeSheet(); }, this);
    } else if (sheet && sheet->kind() == ActiveSheet::Kind::diagnosticLogs) {
        m_diagnosticLogs = ViewModelSheetStates::makeDiagnosticLogs(ViewModelSheetStates::Parts::from(m_parts),
                                                                    [this] { closeSheet(); }, this);
    } else if (sheet && sheet->kind() == ActiveSheet::Kind::planEditor && sheet->draft()) {
        m_planEditor = new PlanEditorSheetState(this);
        m_planEditor->attach(PlanEditorSheetState::Parts::from(m_parts));
        m_planEditor->setDraft(*sheet->draft());
    } else if (sheet && sheet->kind() == ActiveSheet::Kind::addLocation) {
        m_addLocationSheet
            = new AddRepositorySheetState(AddRepositorySheetState::Parts::from(m_parts), sheet->draft(), this);
    } else if (sheet && sheet->kind() == ActiveSheet::Kind::editLocation) {
        m_editLocationSheet = new EditLocationSheetState(LocationSheetState::Parts::from(m_parts), *edited, this);
        if (sheet->probesHostKey())
            m_editLocationSheet->form()->probeHost();
    }
    emit sheetChanged();
}

void ContentViewState::routeLocationPage()
{
    const std::optional<RepositoryProfile> location
        = m_parts.navigation.selectedPlan() ? std::nullopt : m_parts.navigation.selectedLocation();
    // Another location gets a page of its own, starting from its own defaults. The last page
    // stays while no location is selected, so a view that still shows it never reads a null.
    if (!location || location->id == m_locationPageID)
        return;
    LocationDetailViewState *previous = m_locationPage;
    m_locationPageID = location->id;
    m_locationPage = new LocationDetailViewState(this);
    m_locationPage->attach(LocationDetailViewState::Parts::from(m_parts), location->id);
    emit locationPageChanged();
    if (previous)
        previous->deleteLater();
}

void ContentViewState::updateSheetInputs()
{
    ViewModelSheetStates::update(m_fdaGuide, m_diagnosticLogs, ViewModelSheetStates::Parts::from(m_parts));
}

} // namespace halvet
