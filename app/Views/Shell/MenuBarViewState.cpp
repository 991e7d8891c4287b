/*
 * Turns a copied set of inputs into what the popover shows, and its button presses into calls on
 * the models. attach stores the parts, subscribes to their signals and fills in the actions; each
 * signal then leads through refreshFromParts to inputsFrom and setInputs, which emits changed so
 * that QML reads the getters again. The static rules work on an Inputs value alone, so they can
 * run without any model. A single-shot timer covers the one change no signal is relied on for: a
 * scheduler pause running out as time passes.
 */
#include "MenuBarViewState.h"

#include "Views/Components/ScreenParts.h"

#include "Persistence/PlanSchedule.h"
#include "ViewModels/BackupRunsModel.h"
#include "ViewModels/MaintenanceModel.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/SchedulerLoop.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SnapshotBrowserModel.h"
#include "ViewModels/TrayStatusModel.h"
#include "ViewModels/WorkspaceModel.h"
#include "Views/Components/LocationStatusPresentation.h"
#include "Views/Components/ViewModelObserver.h"
#include "Views/Style/Theme.h"

#include <cmath>

namespace halvet {

namespace {

// Returns a pointer into the list passed in, so it holds only while that list lives and stays
// unmodified. Null means that no location has this id, as when a plan still names one that is
// gone.
const RepositoryProfile *locationWithID(const QList<RepositoryProfile> &repositories, const QUuid &id)
{
    for (const RepositoryProfile &repository : repositories) {
        if (repository.id == id)
            return &repository;
    }
    return nullptr;
}

// 0 to 1; a value that is no number counts as 0.
double clampedFraction(double value)
{
    // The finite check comes first because std::clamp would hand NaN straight back. Infinity also
    // becomes 0, not 1; 1.2 becomes 1 and -0.1 becomes 0.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

} // namespace

MenuBarViewState::MenuBarViewState(QObject *parent)
    : QObject(parent)
{
    // Colours are looked up in the palette when a getter runs, so a theme change must announce
    // itself even though the inputs stay the same.
    connect(Theme::shared(), &Theme::colorsChanged, this, &MenuBarViewState::changed);
    m_pauseEnd.setSingleShot(true);
    connect(&m_pauseEnd, &QTimer::timeout, this, &MenuBarViewState::refreshFromParts);
}

// Values are copied, but the two functions set near the end refer to the live models and answer
// when called. The workspace and the settings must therefore outlive the returned inputs.
MenuBarViewState::Inputs MenuBarViewState::inputsFrom(const Parts &parts)
{
    const WorkspaceModel &workspace = parts.workspace;
    const SettingsModel &settings = parts.settings;
    Inputs inputs;
    inputs.isBackingUp = parts.backups.isBackingUp();
    inputs.isCheckingIntegrity = parts.maintenance.isCheckingIntegrity();
    inputs.backupPercentDone = parts.backups.backupPercentDone();
    inputs.backupCurrentFile = parts.backups.backupCurrentFile();
    inputs.schedulerPausedUntil = parts.scheduler.schedulerPausedUntil();
    // The clock is read once per refresh, so every pause rule judges the same instant.
    inputs.now = parts.now();
    inputs.plans = workspace.workspaceState().plans;
    inputs.repositories = workspace.workspaceState().repositories;
    inputs.hasRecentOrActiveFailure = parts.trayStatus.hasRecentOrActiveFailure();
    inputs.awaitsReadings = parts.trayStatus.awaitsReadings();
    inputs.headline = parts.trayStatus.headline();
    inputs.failureLine = parts.trayStatus.failureLine();
    inputs.primaryPlan = parts.navigation.primaryPlan();
    inputs.selectedLocation = parts.navigation.selectedLocation();
    inputs.connectionStatus = [&workspace](const RepositoryProfile &location) { return workspace.connectionStatus(location); };
    inputs.formatRelativeDate = [&settings](const QDateTime &date) { return settings.formatRelativeDate(date); };
    inputs.language = settings.appLanguage();
    return inputs;
}

MenuBarViewState::Parts MenuBarViewState::Parts::from(const ScreenParts &screen)
{
    return {
        .backups = screen.backups,
        .maintenance = screen.maintenance,
        .scheduler = screen.scheduler,
        .workspace = screen.workspace,
        .settings = screen.settings,
        .navigation = screen.navigation,
        .trayStatus = screen.trayStatus,
        .browser = screen.browser,
        .now = screen.services.currentTime,
    };
}

// Meant to be called once: each call makes a further observer, owned by this object, and the
// earlier one stays connected. The models must outlive this state, since the parts and the actions
// refer to them without owning them.
void MenuBarViewState::attach(Parts parts, std::function<void()> openDashboard, std::function<void()> quit)
{
    // Parts has reference members and so cannot be assigned, which is why it is built in place.
    // From here on the stored copy is used, as the parameter has been moved from.
    m_parts.emplace(std::move(parts));
    const Parts &from = *m_parts;
    // The popover shows the run with its progress line (the bar and the file), a check, the pause
    // and the records with their statuses; the headline, the failure mark and what failed are the
    // tray status's, and the sidebar's selection decides the primary plan and the location
    // "Restore Files…" opens.
    (new ViewModelObserver([this] { refreshFromParts(); }, this))
        ->observe(&from.backups, &BackupRunsModel::isBackingUpChanged)
        ->observe(&from.backups, &BackupRunsModel::backupPercentDoneChanged)
        ->observe(&from.backups, &BackupRunsModel::backupCurrentFileChanged)
        ->observe(&from.maintenance, &MaintenanceModel::isCheckingIntegrityChanged)
        ->observe(&from.scheduler, &SchedulerLoop::schedulerPausedUntilChanged)
        ->observe(&from.workspace, &WorkspaceModel::changed)
        ->observe(&from.settings, &SettingsModel::appLanguageChanged)
        ->observe(&from.trayStatus, &TrayStatusModel::changed)
        ->observe(&from.navigation, &NavigationModel::selectionChanged);
    // The actions capture these pointers by value, so they depend on the models alone and not on
    // locals of this function.
    BackupRunsModel *backups = &from.backups;
    SchedulerLoop *scheduler = &from.scheduler;
    NavigationModel *navigation = &from.navigation;
    SnapshotBrowserModel *browser = &from.browser;
    setActions({
        .cancelActiveBackup = [backups] { backups->cancelActiveBackup(); },
        .startBackup = [backups](std::optional<QUuid> planID) { backups->startBackup(planID, true); },
        .setPauseDuration = [scheduler](std::optional<int> minutes) { scheduler->setPauseDuration(minutes); },
        .pauseUntilMorning8AM = [scheduler] { scheduler->pauseUntilMorning8AM(); },
        .openGeneralSettings = [navigation] { navigation->openSettings(SettingsTab::general); },
        // The restore browser of the location, which starts listing its snapshots.
        .openRestoreBrowser = [browser](const QUuid &locationID) { browser->openRestoreBrowser(locationID); },
        .openDashboard = std::move(openDashboard),
        .quit = std::move(quit),
    });
    // Fills the popover at once instead of waiting for the first signal from a model.
    refreshFromParts();
}

// Takes a new copy of the inputs, then sets the timer to match. Before attach there are no parts
// and it does nothing, so inputs given directly to setInputs don't arm the timer.
void MenuBarViewState::refreshFromParts()
{
    if (!m_parts)
        return;
    setInputs(inputsFrom(*m_parts));
    // The extra 50 ms put the next reading of the clock past the end of the pause: one hour left
    // gives 3,600,050 ms. The wait is capped at 24 hours, which also keeps it within int. With 30
    // hours left the timer fires after 24, finds the pause still running and is set again for the
    // remaining 6. A timeout that comes early is handled the same way.
    if (isGloballyPaused(m_inputs))
        m_pauseEnd.start(int(std::min<qint64>(m_inputs.now.msecsTo(*m_inputs.schedulerPausedUntil) + 50, 24LL * 3600 * 1000)));
    else
        m_pauseEnd.stop();
}

// Emits even when nothing differs, as the inputs are not compared; all properties share this one
// signal.
void MenuBarViewState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    emit changed();
}

// A pause that ends exactly now counts as over, and a past end left in the scheduler counts as no
// pause.
bool MenuBarViewState::isGloballyPaused(const Inputs &inputs)
{
    return inputs.schedulerPausedUntil && *inputs.schedulerPausedUntil > inputs.now;
}

// The first match wins: work in progress hides an earlier failure, and a failure hides a pause. A
// backup started after a failed one therefore shows the accent colour until it ends.
StatusTint MenuBarViewState::statusTint(const Inputs &inputs)
{
    if (isWorking(inputs))
        return StatusTint::accent;
    if (inputs.hasRecentOrActiveFailure)
        return StatusTint::red;
    if (isGloballyPaused(inputs))
        return StatusTint::orange;
    // Nothing green before the readings came.
    if (inputs.awaitsReadings)
        return StatusTint::gray;
    return StatusTint::green;
}

// Goes from the most current news to the most general: the running backup, the check, the failure,
// the last run of the primary plan, then plain counts. A failure without a line of its own falls
// through to the later cases.
QString MenuBarViewState::subtitleText(const Inputs &inputs)
{
    const AppLanguage language = inputs.language;
    if (inputs.isBackingUp) {
        return !inputs.backupCurrentFile.isEmpty() ? inputs.backupCurrentFile
                                                   : localized(language, QStringLiteral("加密传输中…"), QStringLiteral("Encrypting…"));
    }
    if (inputs.isCheckingIntegrity)
        return localized(language, QStringLiteral("后台加密块抽检进行中…"), QStringLiteral("Checking encrypted pack integrity…"));
    if (inputs.hasRecentOrActiveFailure && !inputs.failureLine.isEmpty())
        return inputs.failureLine;
    // The formatter is tested as well because calling an empty std::function throws.
    if (inputs.primaryPlan && inputs.primaryPlan->lastRunAt && inputs.formatRelativeDate)
        return localized(language, QStringLiteral("上次备份："), QStringLiteral("Last: ")) + inputs.formatRelativeDate(*inputs.primaryPlan->lastRunAt);
    const qint64 plans = inputs.plans.size();
    const qint64 locations = inputs.repositories.size();
    return localized(language,
                     QString::number(plans) + QStringLiteral(" 个计划 · ") + QString::number(locations) + QStringLiteral(" 个存储位置"),
                     englishCount(plans, QStringLiteral("plan"), QStringLiteral("plans")) + QStringLiteral(" · ")
                         + englishCount(locations, QStringLiteral("location"), QStringLiteral("locations")));
}

// The global pause comes before the plan's own switch, so during it a disabled plan also reads as
// globally paused.
QString MenuBarViewState::planScheduleStatusText(const Inputs &inputs, const BackupPlan &plan)
{
    if (isGloballyPaused(inputs))
        return localized(inputs.language, QStringLiteral("已全局暂停"), QStringLiteral("Globally paused"));
    if (plan.isEnabled)
        return nextSummaryText(plan.schedule, inputs.language);
    return localized(inputs.language, QStringLiteral("已暂停调度"), QStringLiteral("Paused"));
}

QList<MenuBarViewState::PlanRow> MenuBarViewState::planRowsOf(const Inputs &inputs)
{
    QList<PlanRow> rows;
    // With one plan the main button is enough, so a row gets its own button only from two plans
    // up. While a backup runs no row has one, and the main button cancels instead.
    const bool runButtons = inputs.plans.size() >= 2 && !inputs.isBackingUp;
    for (const BackupPlan &plan : inputs.plans) {
        PlanRow row{plan.id, plan.name, planScheduleStatusText(inputs, plan), runButtons, {}};
        for (const QUuid &destinationID : plan.destinationIDs) {
            const RepositoryProfile *location = locationWithID(inputs.repositories, destinationID);
            // A destination whose location is gone is left out. The plan keeps its row even if no
            // destination remains.
            if (!location)
                continue;
            // Inputs without a status function show their locations as connected.
            const auto status = LocationStatusPresentation::of(
                inputs.connectionStatus ? inputs.connectionStatus(*location) : LocationConnectionStatus::connected(), inputs.language);
            row.destinations.append({location->name, status.dot, status.text, status.textTint});
        }
        rows.append(row);
    }
    return rows;
}

// Tries the selected location, then the primary plan, then the first location in the list. If the
// primary plan names a removed location followed by an existing one, the existing one is chosen.
std::optional<QUuid> MenuBarViewState::restoreTarget(const Inputs &inputs)
{
    if (inputs.selectedLocation)
        return inputs.selectedLocation->id;
    // The primary plan's first destination that still names a location.
    if (inputs.primaryPlan) {
        for (const QUuid &destinationID : inputs.primaryPlan->destinationIDs) {
            if (locationWithID(inputs.repositories, destinationID))
                return destinationID;
        }
    }
    if (!inputs.repositories.isEmpty())
        return inputs.repositories.constFirst().id;
    return std::nullopt;
}

QColor MenuBarViewState::statusColor() const
{
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function.
    return halvet::statusColor(statusTint(m_inputs), Theme::shared()->palette());
}

// Without plans it reads as with one plan, but primaryButtonEnabled then turns the button off.
QString MenuBarViewState::primaryButtonText() const
{
    if (m_inputs.isBackingUp)
        return text("取消", "Cancel");
    return m_inputs.plans.size() >= 2 ? text("备份主计划", "Run Primary") : text("立即备份", "Back Up");
}

double MenuBarViewState::progress() const
{
    // The value is taken as a fraction despite its name: 0.42 passes unchanged, while 42 would
    // show a full bar.
    return clampedFraction(m_inputs.backupPercentDone);
}

// The map keys are the contract with the QML delegates, so renaming one here means renaming it
// there. Tints become colours only at this point, which keeps planRowsOf independent of the theme.
QVariantList MenuBarViewState::planRows() const
{
    const ThemePalette &palette = Theme::shared()->palette();
    QVariantList rows;
    for (const PlanRow &plan : planRowsOf(m_inputs)) {
        QVariantList destinations;
        for (const DestinationRow &destination : plan.destinations) {
            destinations.append(QVariantMap{
                {QStringLiteral("name"), destination.name},
                {QStringLiteral("dotColor"), halvet::statusColor(destination.dot, palette)},
                {QStringLiteral("statusText"), destination.statusText},
                {QStringLiteral("statusColor"), halvet::statusColor(destination.statusTint, palette)},
            });
        }
        // The id is written without braces, a form runPlan can parse back into the same QUuid.
        rows.append(QVariantMap{
            {QStringLiteral("planID"), plan.planID.toString(QUuid::WithoutBraces)},
            {QStringLiteral("name"), plan.name},
            {QStringLiteral("scheduleStatus"), plan.scheduleStatus},
            {QStringLiteral("showsRunButton"), plan.showsRunButton},
            {QStringLiteral("destinations"), destinations},
        });
    }
    return rows;
}

QString MenuBarViewState::runText() const { return text("备份", "Run"); }
QString MenuBarViewState::resumeScheduleText() const { return text("恢复自动调度", "Resume Schedule"); }
QString MenuBarViewState::pauseOneHourText() const { return text("暂停 1 小时", "Pause 1h"); }
QString MenuBarViewState::pauseUntilMorningText() const { return text("暂停至明早", "Until Morning"); }
QString MenuBarViewState::settingsText() const { return text("设置…", "Settings…"); }
QString MenuBarViewState::restoreFilesText() const { return text("恢复历史文件…", "Restore Files…"); }
QString MenuBarViewState::openAppText() const { return text("打开主窗口", "Open App"); }
QString MenuBarViewState::quitText() const { return text("退出", "Quit"); }

// Decides by the same inputs that gave the button its label, so a press does what the label said
// at that moment.
void MenuBarViewState::triggerPrimaryButton()
{
    if (m_inputs.isBackingUp) {
        if (m_actions.cancelActiveBackup)
            m_actions.cancelActiveBackup();
    } else if (!m_inputs.plans.isEmpty() && m_actions.startBackup) {
        // No plan id is passed, which leaves the choice of plan to the backup model.
        m_actions.startBackup(std::nullopt);
    }
}

void MenuBarViewState::runPlan(const QString &planID)
{
    // Text that is not a valid id parses to a null QUuid and is ignored, so it is not mistaken for
    // a request without a plan.
    const QUuid id(planID);
    if (!id.isNull() && m_actions.startBackup)
        m_actions.startBackup(id);
}

void MenuBarViewState::resumeSchedule()
{
    // Passing no duration is how a pause is lifted, through the same action that sets one.
    if (m_actions.setPauseDuration)
        m_actions.setPauseDuration(std::nullopt);
}

void MenuBarViewState::pauseOneHour()
{
    if (m_actions.setPauseDuration)
        m_actions.setPauseDuration(60);
}

void MenuBarViewState::pauseUntilMorning()
{
    if (m_actions.pauseUntilMorning8AM)
        m_actions.pauseUntilMorning8AM();
}

void MenuBarViewState::openSettings()
{
    if (m_actions.openGeneralSettings)
        m_actions.openGeneralSettings();
}

// The browser is asked for first, then the main window is opened. Without any location the window
// still opens, just without a restore request.
void MenuBarViewState::restoreFiles()
{
    if (const auto target = restoreTarget(m_inputs); target && m_actions.openRestoreBrowser)
        m_actions.openRestoreBrowser(*target);
    if (m_actions.openDashboard)
        m_actions.openDashboard();
}

void MenuBarViewState::openApp()
{
    if (m_actions.openDashboard)
        m_actions.openDashboard();
}

void MenuBarViewState::quit()
{
    if (m_actions.quit)
        m_actions.quit();
}

} // namespace halvet
