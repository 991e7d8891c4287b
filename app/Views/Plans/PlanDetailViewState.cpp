/*
 * Gathers what the plan page shows from the application's models into one Inputs value and tells
 * each section of the page when its share of it changed. attach() ties groups of fields to the
 * model signals that announce their change; such a signal leads to a new reading, and setInputs()
 * compares old with new and emits only the signals of the sections concerned. The sections read
 * back through inputs(), plan() and the other getters, and their clicks go the opposite way
 * through Actions. The models may end before the page, so the callbacks kept for later check a
 * guard before they use them.
 */
#include "PlanDetailViewState.h"

#include "Services/RelativeDateFormatter.h"
#include "ViewModels/ActivityFeed.h"
#include "ViewModels/LocationOperations.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/PlanOperations.h"
#include "ViewModels/SnapshotBrowserModel.h"
#include "Views/Components/PathProbeCache.h"
#include "Views/Components/ScreenParts.h"
#include "ViewModels/BackupRunsModel.h"
#include "ViewModels/SchedulerLoop.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SystemStatusModel.h"
#include "ViewModels/WorkspaceModel.h"

#include <QDir>
#include <QPointer>

namespace halvet {

namespace {

// Wraps a ready value in a task, so that unlockRepository can answer false in the same type as the
// real call when the models are gone.
AsyncTask<bool> unlocked(bool value)
{
    co_return value;
}

} // namespace

PlanDetailViewState::Parts PlanDetailViewState::Parts::from(const ScreenParts &screen)
{
    // The values are matched by position, so this order has to follow that of the members of
    // Parts.
    return {screen.settings, screen.workspace, screen.systemStatus, screen.scheduler,
            screen.backups,  screen.activity,  screen.plans,        screen.navigation,
            screen.locations, screen.browser,  screen.services.followMountTable};
}

PlanDetailViewState::PlanDetailViewState(QObject *parent)
    : QObject(parent)
    , m_pathProbes(new PathProbeCache(this))
{
    // No reader in attach() sets this field. It lasts because each reading starts from a copy of
    // the current inputs.
    m_inputs.homeDirectory = QDir::homePath();
    m_header = new PlanDetailHeaderState(this);
    m_banners = new PlanDetailBannersState(this);
    m_progress = new PlanDetailProgressCardState(this);
    m_flow = new PlanDetailFlowState(this);
    m_policy = new PlanDetailPolicyStripState(this);
    m_activityLog = new PlanDetailActivityLogState(this);
    // The last run's relative date and the end of a global pause depend on the time alone, and no
    // model signals that. The tick refreshes the header, whose texts can therefore lag by up to 30
    // seconds.
    m_clockTick.setInterval(30 * 1000);
    connect(&m_clockTick, &QTimer::timeout, this, &PlanDetailViewState::headerInputsChanged);
    m_clockTick.start();
}

PlanDetailViewState::~PlanDetailViewState() = default;

// Binds the page to one plan: the readers and actions capture planID by value. Parts refers to the
// models rather than holding them, so the copies of it in the lambdas reach the same objects and
// are of no use once those have ended.
void PlanDetailViewState::attach(Parts parts, const QUuid &planID)
{
    m_pathProbes->refreshOnChangesOf(parts.navigation, parts.followMountTable);
    // The parts end together with the view model: one stands for them all.
    const QPointer<WorkspaceModel> alive(&parts.workspace);
    // Reads into a copy instead of m_inputs itself, so that setInputs() still has the old values
    // to compare with. Fields without a reader keep what they had.
    const auto readInputs = [this, alive] {
        if (!alive)
            return;
        Inputs inputs = m_inputs;
        inputs.statusRevision = m_statusRevision;
        m_readers.readInto(inputs);
        setInputs(std::move(inputs));
    };
    // The statuses are drawn anew only when something they depend on changed.
    const auto withStatuses = [this, readInputs] {
        // Inputs holds connectionStatus as a function, which cannot be compared. The raised number
        // stands for it: setInputs() sees a new revision and has the banners and the cards ask for
        // the statuses again.
        ++m_statusRevision;
        readInputs();
    };
    // A status line of a running backup moves several fields at once, several times a second:
    // they are read once, after the burst.
    const auto afterBurst = [this, readInputs] {
        // The exchange sets the flag and returns its earlier value. If five fields change in one
        // burst, the first signal starts the timer, the other four return here, and one reading
        // follows.
        if (std::exchange(m_progressReadPending, true))
            return;
        // A zero timer fires once control is back in the event loop, after the signals of the
        // burst. With this as its context, it does not fire after the page is destroyed.
        QTimer::singleShot(0, this, [this, readInputs] {
            // The flag is cleared before the reading, so that a signal raised during it starts
            // another one instead of being lost.
            m_progressReadPending = false;
            readInputs();
        });
    };
    // Each field the page reads, with the signals of its part that tell of its change and how the
    // page reads again then.
    m_readers.follow(this, withStatuses, [parts, alive](Inputs &inputs) {
        inputs.language = parts.settings.appLanguage();
        // The function stays in the inputs and is called later, when the header draws its text, so
        // it needs its own check that the models still exist.
        inputs.formatRelativeDate = [parts, alive](const QDateTime &date) {
            return alive ? parts.settings.formatRelativeDate(date) : QString();
        };
    }, &parts.settings, &SettingsModel::appLanguageChanged);
    m_readers.follow(this, readInputs, [parts, planID](Inputs &inputs) {
        inputs.fullDiskAccessBannerDismissed = parts.settings.dismissedFDABannerPlanIDs().contains(planID);
    }, &parts.settings, &SettingsModel::dismissedFDABannerPlanIDsChanged);
    m_readers.follow(this, withStatuses, [parts, alive, planID](Inputs &inputs) {
        // The inputs arrive as a copy of the last ones. Without the reset, a plan deleted from the
        // workspace would stay on the page.
        inputs.plan.reset();
        for (const BackupPlan &plan : parts.workspace.workspaceState().plans) {
            if (plan.id == planID)
                inputs.plan = plan;
        }
        inputs.repositories = parts.workspace.workspaceState().repositories;
        // The plan's page tells its own backups' outcomes, not another plan's.
        inputs.connectionStatus = [parts, alive, planID](const RepositoryProfile &location) {
            return alive ? parts.workspace.connectionStatus(location, planID) : LocationConnectionStatus::connected();
        };
    }, &parts.workspace, &WorkspaceModel::workspaceStateChanged, &WorkspaceModel::credentialCompletenessByRepoIDChanged,
           &WorkspaceModel::runtimeConnectionErrorByRepoIDChanged);
    // A drive that comes or goes changes no field, only the statuses.
    m_readers.follow(this, withStatuses, {}, &parts.systemStatus, &SystemStatusModel::drivesChanged);
    m_readers.follow(this, readInputs, [parts](Inputs &inputs) {
        inputs.hasFullDiskAccess = parts.systemStatus.systemSnapshot().hasFullDiskAccess;
    }, &parts.systemStatus, &SystemStatusModel::systemSnapshotChanged);
    m_readers.follow(this, readInputs, [parts, planID](Inputs &inputs) {
        inputs.schedulerPausedUntil = parts.scheduler.schedulerPausedUntil();
        // A plan without an entry gives nullopt, which also clears a deferral carried over from
        // the previous inputs. The warning below is read in the same way.
        const auto deferral = parts.scheduler.runtimeDeferralByPlanID().constFind(planID);
        inputs.deferral
            = deferral == parts.scheduler.runtimeDeferralByPlanID().constEnd() ? std::nullopt : std::optional(*deferral);
    }, &parts.scheduler, &SchedulerLoop::schedulerPausedUntilChanged, &SchedulerLoop::runtimeDeferralByPlanIDChanged);
    m_readers.follow(this, readInputs, [parts, planID](Inputs &inputs) {
        inputs.isBackingUp = parts.backups.isBackingUp();
        inputs.activeBackupPlanID = parts.backups.activeBackupPlanID();
        const auto warning = parts.backups.lastBackupWarningByPlanID().constFind(planID);
        inputs.lastBackupWarning
            = warning == parts.backups.lastBackupWarningByPlanID().constEnd() ? std::nullopt : std::optional(*warning);
        // For a plan without an entry, value() returns a default-constructed value, so no separate
        // lookup is needed.
        inputs.skippedRetentions = parts.backups.skippedRetentionsByPlanID().value(planID);
        inputs.interruptedLocations = parts.backups.interruptedLocationsByPlanID().value(planID);
    }, &parts.backups, &BackupRunsModel::isBackingUpChanged, &BackupRunsModel::activeBackupPlanIDChanged,
           &BackupRunsModel::lastBackupWarningByPlanIDChanged, &BackupRunsModel::skippedRetentionsByPlanIDChanged,
           &BackupRunsModel::interruptedLocationsByPlanIDChanged);
    // Only this group waits for the end of a burst; the others are read as soon as their signal
    // comes.
    m_readers.follow(this, afterBurst, [parts](Inputs &inputs) {
        inputs.backupPercentDone = parts.backups.backupPercentDone();
        inputs.backupFilesDone = parts.backups.backupFilesDone();
        inputs.backupTotalFiles = parts.backups.backupTotalFiles();
        inputs.backupCurrentFile = parts.backups.backupCurrentFile();
        inputs.destinationStatuses = parts.backups.destinationStatuses();
    }, &parts.backups, &BackupRunsModel::backupPercentDoneChanged, &BackupRunsModel::backupFilesDoneChanged,
           &BackupRunsModel::backupTotalFilesChanged, &BackupRunsModel::backupCurrentFileChanged,
           &BackupRunsModel::destinationStatusesChanged);
    m_readers.follow(this, readInputs, [parts](Inputs &inputs) {
        inputs.activeErrorMessage = parts.activity.activeErrorMessage();
        inputs.isRepositoryLockedError = parts.activity.isRepositoryLockedError();
        inputs.lockedRepositoryID = parts.activity.lockedRepositoryID();
        inputs.missingCredentialsErrorRepoID = parts.activity.missingCredentialsErrorRepoID();
        inputs.activityLog = parts.activity.activityLog();
    }, &parts.activity, &ActivityFeed::activeErrorMessageChanged, &ActivityFeed::isRepositoryLockedErrorChanged,
           &ActivityFeed::lockedRepositoryIDChanged, &ActivityFeed::missingCredentialsErrorRepoIDChanged,
           &ActivityFeed::activityLogChanged);
    // The first reading fills the page without waiting for a model to signal a change.
    readInputs();

    // Looks the plan up at the moment of the click, so that the operations get its current state
    // and not a copy from when the page was attached. If the models have ended or the plan was
    // deleted, there is no plan and the click does nothing.
    const auto currentPlan = [parts, alive, planID]() -> std::optional<BackupPlan> {
        if (alive) {
            for (const BackupPlan &plan : parts.workspace.workspaceState().plans) {
                if (plan.id == planID)
                    return plan;
            }
        }
        return std::nullopt;
    };
    Actions actions;
    actions.togglePlanEnabled = [parts, currentPlan] {
        if (const std::optional<BackupPlan> plan = currentPlan())
            parts.plans.togglePlanEnabled(*plan);
    };
    actions.openEditPlanEditor = [parts, currentPlan](PlanEditorTab tab) {
        if (const std::optional<BackupPlan> plan = currentPlan())
            parts.plans.openEditPlanEditor(*plan, tab);
    };
    // Tests the guard first, so a click after the models have ended reports false and does not
    // touch them.
    actions.startBackup = [parts, alive, planID] { return alive && parts.backups.startBackup(planID, true); };
    actions.cancelActiveBackup = [parts, alive] {
        if (alive)
            parts.backups.cancelActiveBackup();
    };
    actions.dismissFullDiskAccessBanner = [parts, alive, planID] {
        if (alive)
            parts.settings.dismissFDABanner(planID);
    };
    actions.openSheet = [parts, alive](const ActiveSheet &sheet) {
        if (alive)
            parts.navigation.showSheet(sheet);
    };
    actions.unlockRepository = [parts, alive](QUuid id) {
        return alive ? parts.locations.unlockRepository(id) : unlocked(false);
    };
    actions.dismissError = [parts, alive] {
        if (alive)
            parts.activity.dismissError();
    };
    actions.dismissWarning = [parts, alive, planID] {
        if (alive)
            parts.backups.dismissBackupWarning(planID);
    };
    actions.dismissSkippedRetentions = [parts, alive, planID] {
        if (alive)
            parts.backups.dismissSkippedRetentions(planID);
    };
    actions.dismissInterruptedBackup = [parts, alive, planID] {
        if (alive)
            parts.backups.dismissInterruptedBackup(planID);
    };
    actions.selectLocation = [parts, alive](const QUuid &id) {
        if (alive)
            parts.navigation.selectSidebar(SidebarSelection::location(id));
    };
    actions.openRestoreBrowser = [parts, alive, planID](const QUuid &id) {
        if (alive)
            parts.browser.openRestoreBrowser(id, planID);
    };
    setActions(std::move(actions));
}

// Replaces the inputs as a whole and emits one signal for each section whose fields differ. A
// field that a section starts to read must be added to that section's condition, or its changes
// will not reach the view.
void PlanDetailViewState::setInputs(Inputs inputs)
{
    // The new values are in place before the first signal, because the connected sections read
    // m_inputs back while it is being emitted.
    const Inputs old = std::exchange(m_inputs, std::move(inputs));
    const Inputs &now = m_inputs;
    const bool language = old.language != now.language;
    const bool plan = old.plan != now.plan;
    // Both fields decide isRunningThisPlan(), and so whether the header shows Cancel.
    const bool run = old.isBackingUp != now.isBackingUp || old.activeBackupPlanID != now.activeBackupPlanID;
    const bool locations = old.repositories != now.repositories || old.statusRevision != now.statusRevision;

    if (plan)
        emit planChanged();
    if (language || plan || run || old.schedulerPausedUntil != now.schedulerPausedUntil)
        emit headerInputsChanged();
    if (language || plan || run || locations || old.deferral != now.deferral
        || old.hasFullDiskAccess != now.hasFullDiskAccess
        || old.fullDiskAccessBannerDismissed != now.fullDiskAccessBannerDismissed
        || old.homeDirectory != now.homeDirectory || old.activeErrorMessage != now.activeErrorMessage
        || old.isRepositoryLockedError != now.isRepositoryLockedError || old.lockedRepositoryID != now.lockedRepositoryID
        || old.missingCredentialsErrorRepoID != now.missingCredentialsErrorRepoID
        || old.lastBackupWarning != now.lastBackupWarning || old.skippedRetentions != now.skippedRetentions
        || old.interruptedLocations != now.interruptedLocations)
        emit bannerInputsChanged();
    // A step from 0.41 to 0.42 in backupPercentDone alone emits this signal and no other, so the
    // rest of the page is not worked out again several times a second.
    if (language || run || old.backupPercentDone != now.backupPercentDone
        || old.backupFilesDone != now.backupFilesDone || old.backupTotalFiles != now.backupTotalFiles
        || old.backupCurrentFile != now.backupCurrentFile || old.destinationStatuses != now.destinationStatuses)
        emit progressInputsChanged();
    // The cards show a destination's server that does not answer, not the run's progress.
    const auto notices = [](const Inputs &inputs) {
        // Pairs each notice with its destination, in order. A new percentage leaves the lists
        // equal, whereas a changed notice or an added, removed or moved destination makes them
        // differ.
        QList<std::pair<QUuid, DestinationProgressStatus::Notice>> list;
        for (const DestinationProgressStatus &row : inputs.destinationStatuses)
            list.append({row.id, row.notice});
        return list;
    };
    if (language || plan || locations || notices(old) != notices(now))
        emit flowInputsChanged();
    if (language || plan)
        emit policyInputsChanged();
    if (language || old.activityLog != now.activityLog)
        emit activityLogInputsChanged();
}

const BackupPlan &PlanDetailViewState::plan() const
{
    // The fallback lets the sections read a plan's fields without checking for one. The reference
    // points into m_inputs and must not be kept past the next setInputs().
    return m_inputs.plan ? *m_inputs.plan : m_noPlan;
}

QDateTime PlanDetailViewState::now() const
{
    // A clock in the inputs takes precedence over the system's. QDateTime compares moments, so the
    // UTC value can be set against times in another zone.
    return m_inputs.now ? m_inputs.now() : QDateTime::currentDateTimeUtc();
}

std::optional<RepositoryProfile> PlanDetailViewState::location(const QUuid &id) const
{
    // Returns a copy, which stays valid when the inputs are replaced; an unknown id gives nullopt.
    for (const RepositoryProfile &location : m_inputs.repositories) {
        if (location.id == id)
            return location;
    }
    return std::nullopt;
}

LocationConnectionStatus PlanDetailViewState::connectionStatus(const RepositoryProfile &location) const
{
    // Until a reader has supplied the function, a location counts as connected and no problem is
    // shown for it.
    return m_inputs.connectionStatus ? m_inputs.connectionStatus(location) : LocationConnectionStatus::connected();
}

bool PlanDetailViewState::isRunningThisPlan() const
{
    // The plan is tested before it is dereferenced. While another plan backs up, isBackingUp is
    // true but this is false, so the header gives a reason for the blocked button instead of
    // showing Cancel.
    return m_inputs.isBackingUp && m_inputs.plan && m_inputs.activeBackupPlanID == m_inputs.plan->id;
}

} // namespace halvet
