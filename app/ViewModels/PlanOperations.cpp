// Plans: the plan editor, saving a draft, switching a plan on or off, deleting, and the
// onboarding wizard's pass-throughs.
#include "PlanOperations.h"

#include "ActivityFeed.h"
#include "BackupRunsModel.h"
#include "NavigationModel.h"
#include "ReportingWork.h"
#include "SettingsModel.h"
#include "WorkerThreads.h"
#include "WorkspaceModel.h"

#include "Coordinator/CoordinatorService.h"
#include "Engine/PlanSnapshotTag.h"
#include "Platform/Clock.h"

#include <algorithm>

namespace halvet {

PlanOperations::PlanOperations(const WorkbenchContext &context, const SettingsModel &settings, ActivityFeed &activity,
                               WorkspaceModel &workspace, NavigationModel &navigation, const BackupRunsModel &backups,
                               QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_activity(activity)
    , m_workspace(workspace)
    , m_navigation(navigation)
    , m_backups(backups)
{
}

void PlanOperations::openNewPlanEditor()
{
    std::optional<QUuid> defaultDestination;
    // `constFirst()` needs a non-empty list, so without a repository the draft starts with no
    // destination, and `savePlanDraft()` refuses it until one is picked.
    if (!m_workspace.workspaceState().repositories.isEmpty())
        defaultDestination = m_workspace.workspaceState().repositories.constFirst().id;
    // The name is left empty on purpose: `savePlanDraft()` puts in a localized name if it is still
    // blank when saved.
    m_navigation.showSheet(ActiveSheet::planEditor(PlanDraft(std::nullopt, defaultDestination, QString())));
}

void PlanOperations::openEditPlanEditor(const BackupPlan &plan, PlanEditorTab tab)
{
    std::optional<QUuid> defaultDestination;
    if (!m_workspace.workspaceState().repositories.isEmpty())
        defaultDestination = m_workspace.workspaceState().repositories.constFirst().id;
    PlanDraft draft(plan, defaultDestination, plan.name);
    // The draft's constructor selects the sources tab, so the requested tab has to be set
    // afterwards.
    draft.activeTab = tab;
    m_navigation.showSheet(ActiveSheet::planEditor(draft));
}

// The draft is taken by value because the coroutine outlives the call. False means that nothing
// was saved: either the draft lacks sources or destinations, which shows no message here, or the
// coordinator failed, which the activity feed reports.
AsyncTask<bool> PlanOperations::savePlanDraft(PlanDraft draft)
{
    const QStringList sources = draft.cleanedSources();
    if (sources.isEmpty() || draft.destinationIDs.isEmpty())
        co_return false;

    // Looked up again at saving time, because the draft does not carry the paused destinations,
    // tags, creation time and last run; these come from the workspace's current record.
    const std::optional<BackupPlan> existing
        = draft.existingPlanID ? m_workspace.planWithID(*draft.existingPlanID) : std::nullopt;
    // A destination the user paused stays paused while the plan still backs up to it.
    QList<QUuid> paused;
    if (existing) {
        // For example, with A and B paused and the draft backing up to B and C, only B stays
        // paused.
        for (const QUuid &id : existing->pausedDestinationIDs) {
            if (draft.destinationIDs.contains(id))
                paused.append(id);
        }
    }
    QString name = draft.name.trimmed();
    if (name.isEmpty())
        name = m_settings.text(QStringLiteral("代码工程与个人配置"), QStringLiteral("Code & Developer Configs"));
    PlanSystemGuards guards;
    guards.preventSleepDuringBackup = draft.preventSleep;
    guards.pauseOnPersonalHotspot = draft.pauseOnHotspot;
    guards.pauseOnLowBattery20 = draft.pauseOnBattery20;

    // The first destination is also passed as the primary one; the check at the top makes
    // `constFirst()` valid. Editing keeps the plan's identity, so the save is for the same plan.
    // Without a stored record the plan gets the "halvet" tag, the current time as its creation
    // time and no last run.
    const BackupPlan plan(draft.existingPlanID.value_or(QUuid::createUuid()), name, draft.destinationIDs.constFirst(),
                          draft.destinationIDs, paused, draft.isEnabled, sources, draft.devCaches, draft.cloudFiles,
                          true, draft.maxFileSizeGB, draft.customExcludes(),
                          existing ? existing->tags : QStringList{QStringLiteral("halvet")}, draft.schedule,
                          draft.wakeCatchUp, guards, draft.retentionPreset,
                          existing ? existing->createdAt : m_context.clock->now(),
                          existing ? existing->lastRunAt : std::nullopt);

    // Runs on a worker thread, so it holds its own copies of the plan and the coordinator pointer
    // and touches no member of this object.
    const auto save = [coordinator = m_context.coordinator, plan](std::stop_token) {
        return coordinator->saveBackupPlan(plan);
    };
    const std::optional<PersistedWorkspaceState> state
        = co_await runReportingFailure(*m_context.workers, this, save, m_activity);
    if (!state)
        co_return false;
    // The new state goes in before the selection moves, so that the sidebar selects a plan the
    // workspace already has.
    m_workspace.takeWorkspaceState(*state);
    m_navigation.moveSidebarSelection(SidebarSelection::plan(plan.id));
    co_return true;
}

void PlanOperations::togglePlanEnabled(const BackupPlan &plan)
{
    // The target value comes from the caller's copy, so two calls with the same copy both ask for
    // the same value instead of switching there and back. Nobody awaits the task; a failure still
    // reaches the activity feed.
    runPlanEnabledToggle(plan.id, !plan.isEnabled).detach();
}

AsyncTask<> PlanOperations::runPlanEnabledToggle(QUuid planID, bool enabled)
{
    // Only the switch changes, on the plan as stored now: a copy the screen held since before an
    // edit cannot undo the edit, nor bring back a plan deleted meanwhile.
    const auto toggle = [coordinator = m_context.coordinator, planID, enabled](std::stop_token) {
        return coordinator->setWorkspaceSwitch(WorkspaceSwitch::planEnabled, planID, enabled);
    };
    const std::optional<PersistedWorkspaceState> state
        = co_await runReportingFailure(*m_context.workers, this, toggle, m_activity);
    if (!state)
        co_return;
    m_workspace.takeWorkspaceState(*state);
}

AsyncTask<> PlanOperations::deletePlan(QUuid id)
{
    // Only the plan whose backup is running is refused; other plans can be deleted during that
    // backup.
    if (m_backups.isBackingUp() && m_backups.activeBackupPlanID() == id) {
        m_activity.showError(QStringLiteral("该计划正在运行备份，请先取消备份后再删除。"),
                             QStringLiteral("Cancel the active backup before deleting this plan."));
        co_return;
    }
    const auto removePlan = [coordinator = m_context.coordinator, id](std::stop_token) {
        return coordinator->deleteBackupPlan(id);
    };
    const std::optional<PersistedWorkspaceState> state
        = co_await runReportingFailure(*m_context.workers, this, removePlan, m_activity);
    if (!state)
        co_return;
    m_workspace.takeWorkspaceState(*state);
    // Emitted after the workspace took the new state, so receivers no longer find the plan there.
    // A refused or failed deletion emits nothing.
    emit planDeleted(id);
}

AsyncTask<WorkOutcome<qint64>> PlanOperations::snapshotsOutsidePlans(QUuid locationID, std::stop_token cancel)
{
    const auto count = [coordinator = m_context.coordinator, locationID](std::stop_token stopToken) {
        const QList<ResticSnapshot> snapshots = coordinator->listSnapshots(locationID, stopToken);
        // With five snapshots of which three carry a plan's mark, the result is 2.
        return qint64(std::count_if(snapshots.cbegin(), snapshots.cend(), [](const ResticSnapshot &snapshot) {
            return !PlanSnapshotTag::marks(snapshot.tags);
        }));
    };
    co_return co_await runCatching(*m_context.workers, this, std::move(cancel), count);
}

AsyncTask<PersistedWorkspaceState> PlanOperations::saveBackupPlan(BackupPlan plan)
{
    const auto save = [coordinator = m_context.coordinator, plan = std::move(plan)](std::stop_token) {
        return coordinator->saveBackupPlan(plan);
    };
    // The returned state is not taken into the workspace here, unlike in `savePlanDraft()`; the
    // caller receives it.
    co_return co_await m_context.workers->run(this, std::stop_token(), save);
}

AsyncTask<PersistedWorkspaceState> PlanOperations::setOnboardingCompleted(bool completed)
{
    const auto complete = [coordinator = m_context.coordinator, completed](std::stop_token) {
        return coordinator->setOnboardingCompleted(completed);
    };
    // If this throws, the workspace keeps its previous state.
    const PersistedWorkspaceState state = co_await m_context.workers->run(this, std::stop_token(), complete);
    m_workspace.takeWorkspaceState(state);
    co_return state;
}

AsyncTask<> PlanOperations::completeOnboarding(QUuid planID)
{
    // An error leaves the coroutine here, so the wizard stays on screen and the selection does not
    // move. The selection is set before the surface changes, so the main view opens on the plan.
    co_await setOnboardingCompleted(true);
    m_navigation.moveSidebarSelection(SidebarSelection::plan(planID));
    m_navigation.showSurface(WorkspaceSurface::main);
}

} // namespace halvet
