/*
 * Turns a copy of the view models' state into the sidebar's texts and row maps, and passes its
 * clicks back through actions. attach subscribes one read to the models' change signals; each read
 * builds fresh inputs, and setInputs stores them and calls announce. announce compares the shown
 * values with those it last announced, and only on a difference updates the two row models and
 * emits changed. The getters compute their values from m_inputs, and the row getters also from the
 * current palette, so m_inputs must be up to date before announce runs.
 */
#include "SidebarState.h"

#include "Persistence/PlanSchedule.h"
#include "Storage/RepositoryBackend.h"
#include "Storage/StorageProviderPreset.h"
#include "ViewModels/BackupRunsModel.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/PlanOperations.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SystemStatusModel.h"
#include "ViewModels/WorkspaceModel.h"
#include "Views/Components/ScreenParts.h"
#include "Views/Components/LocationStatusPresentation.h"
#include "Views/Components/ViewModelObserver.h"
#include "Views/Style/Theme.h"

namespace halvet {

namespace {

// What every row shares: the colours of a sidebar row, chosen or not.
QVariantMap rowFrame(const QUuid &id, const QString &title, const QString &subtitle, bool selected, const ThemePalette &palette)
{
    // These entries are defaults: inserting an existing key into a QVariantMap replaces its value,
    // which is how locationRows later changes subtitleColor and opacity.
    const ThemePalette::SidebarRowColors colors = palette.sidebarRow(selected);
    return {
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("title"), title},
        {QStringLiteral("subtitle"), subtitle},
        {QStringLiteral("selected"), selected},
        {QStringLiteral("background"), colors.background},
        {QStringLiteral("foreground"), colors.title},
        {QStringLiteral("subtitleColor"), colors.subtitle},
        {QStringLiteral("opacity"), 1.0},
    };
}

} // namespace

// Both models identify a row by its "id" entry, which rowFrame fills with the UUID without braces.
SidebarState::SidebarState(QObject *parent)
    : QObject(parent)
    , m_planModel(new VariantRowsModel(QStringLiteral("id"), this))
    , m_locationModel(new VariantRowsModel(QStringLiteral("id"), this))
{
    // The row maps hold finished colours, so a theme change has to rebuild them. Clearing m_shown
    // makes the comparison in announce fail even when there are no rows, so changed is emitted for
    // each theme change.
    connect(Theme::shared(), &Theme::colorsChanged, this, [this] {
        m_shown.clear();
        announce();
    });
}

// Takes one reading of the models. Of the backups it takes only the running plan's ID, so a
// backup's progress does not alter the inputs.
SidebarState::Inputs SidebarState::inputsFrom(const WorkspaceModel &workspace, const NavigationModel &navigation,
                                              const SettingsModel &settings, const SystemStatusModel &systemStatus,
                                              const BackupRunsModel &backups)
{
    Inputs inputs;
    inputs.plans = workspace.workspaceState().plans;
    inputs.repositories = workspace.workspaceState().repositories;
    inputs.selection = navigation.sidebarSelection();
    // The lists are copied, but the status is asked of the live workspace whenever rows are built:
    // the workspace must outlive these inputs.
    inputs.connectionStatus = [&workspace](const RepositoryProfile &location) { return workspace.connectionStatus(location); };
    inputs.language = settings.appLanguage();
    inputs.engineInfo = systemStatus.binaryInfo();
    inputs.runningPlanID = backups.activeBackupPlanID();
    inputs.workspaceUnreadable = workspace.unreadableWorkspace().has_value();
    return inputs;
}

// The values fill Parts by position, so their order must match its declaration.
SidebarState::Parts SidebarState::Parts::from(const ScreenParts &screen)
{
    return {screen.workspace, screen.navigation, screen.settings, screen.systemStatus, screen.plans, screen.backups};
}

void SidebarState::attach(Parts parts)
{
    // The lambda copies parts, but its members are references: the models must stay alive for as
    // long as a signal can call it.
    const auto read = [this, parts] {
        setInputs(inputsFrom(parts.workspace, parts.navigation, parts.settings, parts.systemStatus, parts.backups));
    };
    // The rows show the whole workspace (records and statuses); of the other parts one field each
    // (of a backup, which plan runs: not its progress).
    (new ViewModelObserver(read, this))
        ->observe(&parts.workspace, &WorkspaceModel::changed)
        ->observe(&parts.workspace, &WorkspaceModel::unreadableWorkspaceChanged)
        ->observe(&parts.navigation, &NavigationModel::sidebarSelectionChanged)
        ->observe(&parts.settings, &SettingsModel::appLanguageChanged)
        ->observe(&parts.systemStatus, &SystemStatusModel::binaryInfoChanged)
        ->observe(&parts.backups, &BackupRunsModel::activeBackupPlanIDChanged);
    // The actions outlive this call, so they capture pointers to the models and not the parameter
    // parts, which ends with it.
    NavigationModel *navigation = &parts.navigation;
    PlanOperations *plans = &parts.plans;
    setActions({
        .selectSidebar = [navigation](const SidebarSelection &selection) { navigation->selectSidebar(selection); },
        .openNewPlanEditor = [plans] { plans->openNewPlanEditor(); },
        .addLocation = [navigation] { navigation->showSheet(ActiveSheet::addLocation(std::nullopt)); },
        .openSettings = [navigation](SettingsTab tab) { navigation->openSettings(tab); },
    });
    // Fills the inputs at once, without waiting for a first signal. The actions are set before
    // this, so the rows can be clicked as soon as they are announced.
    read();
}

// Replaces the inputs as a whole and merges nothing: a field the caller leaves out falls back to
// its default.
void SidebarState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    announce();
}

void SidebarState::announce()
{
    // Many changes of the parts it follows (a reading of the drives, a field of the workspace it
    // does not show) touch nothing the sidebar shows; a new list each time would make its
    // repeaters build every row again.
    QVariantList shown{plansTitle(),      locationsTitle(), newPlanText(), addLocationText(),
                       noPlansText(),     noLocationsText(), settingsText(), engineText(),
                       planRows(),        locationRows(),    canAdd(),       addBlockedReason()};
    // The lists are compared by value down to the entries of each row map, so one changed subtitle
    // or colour is enough to go on.
    if (shown == m_shown)
        return;
    // 8 and 9 are the positions of planRows and locationRows in the list above, counted from 0; a
    // value added before them shifts both.
    m_planModel->setRows(shown.at(8).toList());
    m_locationModel->setRows(shown.at(9).toList());
    // Stored before the signal, so that a slot leading back here with nothing new stops at the
    // comparison and does not emit again.
    m_shown = std::move(shown);
    emit changed();
}

// Details not yet read and an empty version both give the unknown text.
QString SidebarState::engineText() const
{
    if (!m_inputs.engineInfo || m_inputs.engineInfo->version.isEmpty())
        return text("restic 版本未知", "restic unknown");
    return QStringLiteral("restic ") + m_inputs.engineInfo->version;
}

QList<SidebarState::PlanRow> SidebarState::planRowsOf(const Inputs &inputs)
{
    QList<PlanRow> rows;
    // With two destinations the English subtitle is the schedule's name followed by " · 2 dest".
    for (const BackupPlan &plan : inputs.plans) {
        // Every destination counts, paused ones included.
        const QString subtitle = displayName(plan.schedule, inputs.language) + QStringLiteral(" · ")
            + QString::number(plan.destinationIDs.size()) + QLatin1Char(' ')
            + localized(inputs.language, QStringLiteral("个目标"), QStringLiteral("dest"));
        // An empty optional never equals a value, so without a selection or a running backup no
        // row is marked.
        rows.append({plan.id, plan.name, subtitle, inputs.selection == SidebarSelection::plan(plan.id),
                     inputs.runningPlanID == plan.id});
    }
    return rows;
}

QList<SidebarState::LocationRow> SidebarState::locationRowsOf(const Inputs &inputs)
{
    QList<LocationRow> rows;
    for (const RepositoryProfile &location : inputs.repositories) {
        // Inputs without a status function count each location as connected.
        const LocationConnectionStatus status = inputs.connectionStatus ? inputs.connectionStatus(location) : LocationConnectionStatus::connected();
        const auto presentation = LocationStatusPresentation::of(status, inputs.language);
        LocationRow row;
        row.id = location.id;
        row.title = location.name;
        row.selected = inputs.selection == SidebarSelection::location(location.id);
        row.dot = presentation.dot;
        row.subtitle = presentation.text;
        // A connected location that has a snapshot shows the first eight characters of its ID in
        // place of the status text: "a1b2c3d4e5f6" becomes "a1b2c3d4". Without a snapshot the
        // status text stays.
        if (status.kind() == LocationConnectionStatus::Kind::connected && location.lastSnapshotID)
            row.subtitle = location.lastSnapshotID->left(8);
        // Marks the kind of status only; locationRows decides whether the subtitle turns orange,
        // since a selected row keeps its own colour.
        row.subtitleIsWarning = status.kind() == LocationConnectionStatus::Kind::credentialsIncomplete
            || status.kind() == LocationConnectionStatus::Kind::serverNotAnswering
            || status.kind() == LocationConnectionStatus::Kind::waitingForLock;
        // Only an unmounted location that is not selected is dimmed. locationRows takes any
        // opacity below 1.0 as the sign to dim the subtitle too.
        row.opacity = status.kind() == LocationConnectionStatus::Kind::unmounted && !row.selected ? 0.78 : 1.0;
        row.preset = rawValue(location.backend.preset());
        rows.append(row);
    }
    return rows;
}

// text takes its language from m_inputs, so inputs in another language alter these strings and
// announce sees the difference.
QString SidebarState::plansTitle() const { return text("备份计划", "Backup Plans"); }
QString SidebarState::locationsTitle() const { return text("存储位置", "Storage Locations"); }
QString SidebarState::newPlanText() const { return text("+ 新建", "+ New"); }
QString SidebarState::addLocationText() const { return text("+ 添加", "+ Add"); }
QString SidebarState::addBlockedReason() const
{
    // Empty exactly while adding is allowed; both answers come from workspaceUnreadable.
    if (canAdd())
        return {};
    return text("无法读取工作区文件：在能读取它之前，无法添加计划或存储位置。",
                "The workspace file cannot be read: until it can, no plan or storage location can be added.");
}

QString SidebarState::noPlansText() const { return text("暂无备份计划", "No backup plans"); }
QString SidebarState::noLocationsText() const { return text("暂无存储位置", "No storage locations"); }
QString SidebarState::settingsText() const { return text("设置", "Settings"); }

QVariantList SidebarState::planRows() const
{
    const ThemePalette &palette = Theme::shared()->palette();
    QVariantList rows;
    for (const PlanRow &plan : planRowsOf(m_inputs)) {
        QVariantMap row = rowFrame(plan.id, plan.title, plan.subtitle, plan.selected, palette);
        // On a selected row the icon takes the colour meant for the accent fill, so that it stands
        // out from the row's background.
        row.insert(QStringLiteral("iconFill"), plan.selected ? Theme::alpha(palette.accentForeground, 0.18)
                                                             : Theme::alpha(palette.primary, 0.06));
        row.insert(QStringLiteral("iconTint"), plan.selected ? palette.accentForeground : palette.accent);
        row.insert(QStringLiteral("running"), plan.running);
        rows.append(row);
    }
    return rows;
}

QVariantList SidebarState::locationRows() const
{
    const ThemePalette &palette = Theme::shared()->palette();
    QVariantList rows;
    for (const LocationRow &location : locationRowsOf(m_inputs)) {
        QVariantMap row = rowFrame(location.id, location.title, location.subtitle, location.selected, palette);
        // The warning is tested first. An unselected, unmounted location is no warning and has
        // opacity 0.78, so it gets the dimmed colour; a selected row has opacity 1.0 and keeps the
        // colour from rowFrame.
        if (!location.selected && location.subtitleIsWarning)
            row.insert(QStringLiteral("subtitleColor"), palette.orange);
        else if (location.opacity < 1.0)
            row.insert(QStringLiteral("subtitleColor"), palette.dimmedSecondary);
        row.insert(QStringLiteral("opacity"), location.opacity);
        row.insert(QStringLiteral("dotColor"), statusColor(location.dot, palette));
        // On the selection fill a status colour (the accent's blue above all) would not show.
        if (location.selected)
            row.insert(QStringLiteral("dotRing"), palette.accentForeground);
        row.insert(QStringLiteral("preset"), location.preset);
        rows.append(row);
    }
    return rows;
}

// Reads back the ID that rowFrame wrote. The row is not marked here: once attached, the selection
// returns through the navigation model's signal and new inputs.
void SidebarState::selectPlan(const QString &id)
{
    // Calling an empty std::function throws, so each operation tests its action first; until
    // setActions is called, clicks do nothing.
    if (m_actions.selectSidebar)
        m_actions.selectSidebar(SidebarSelection::plan(QUuid(id)));
}

void SidebarState::selectLocation(const QString &id)
{
    if (m_actions.selectSidebar)
        m_actions.selectSidebar(SidebarSelection::location(QUuid(id)));
}

// canAdd is tested here as well as shown to the view, so a call that does not come from the
// disabled button is also refused.
void SidebarState::newPlan()
{
    if (canAdd() && m_actions.openNewPlanEditor)
        m_actions.openNewPlanEditor();
}

void SidebarState::addLocation()
{
    if (canAdd() && m_actions.addLocation)
        m_actions.addLocation();
}

void SidebarState::openSettings()
{
    if (m_actions.openSettings)
        m_actions.openSettings(SettingsTab::general);
}

// Shares its action with openSettings; only the tab differs.
void SidebarState::openAbout()
{
    if (m_actions.openSettings)
        m_actions.openSettings(SettingsTab::about);
}

} // namespace halvet
