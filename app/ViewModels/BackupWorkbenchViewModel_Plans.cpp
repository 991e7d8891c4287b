// Plans: the plan editor, saving a draft, switching a plan on or off, deleting, and the
// onboarding wizard's pass-throughs.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"

namespace halvet {

// Opens the editor on an empty draft with the first stored location preselected, or with no
// destination when there are no locations yet.
void BackupWorkbenchViewModel::openNewPlanEditor()
{
    std::optional<QUuid> defaultDestination;
    if (!m_workspace->workspaceState().repositories.isEmpty())
        defaultDestination = m_workspace->workspaceState().repositories.constFirst().id;
    m_navigation->showSheet(ActiveSheet::planEditor(PlanDraft(std::nullopt, defaultDestination, QString())));
}

void BackupWorkbenchViewModel::openEditPlanEditor(const BackupPlan &plan, PlanEditorTab tab)
{
    std::optional<QUuid> defaultDestination;
    if (!m_workspace->workspaceState().repositories.isEmpty())
        defaultDestination = m_workspace->workspaceState().repositories.constFirst().id;
    // The default destination is handed over along with the plan; the tab is set afterwards
    // because the constructor does not take it.
    PlanDraft draft(plan, defaultDestination, plan.name);
    draft.activeTab = tab;
    m_navigation->showSheet(ActiveSheet::planEditor(draft));
}

// Turns the draft into a complete plan, saves it and selects it. The result is true only after the
// save succeeded; false means an incomplete draft or a failed save, and in both cases the
// workspace and selection stay as they were.
AsyncTask<bool> BackupWorkbenchViewModel::savePlanDraft(PlanDraft draft)
{
    const QStringList sources = draft.cleanedSources();
    // Besides refusing an incomplete draft, this guarantees that constFirst() below has an element
    // to return.
    if (sources.isEmpty() || draft.destinationIDs.isEmpty())
        co_return false;

    // Empty for a new plan, and also when the edited plan has since left the workspace. In that
    // second case the draft's ID is still used, while tags and dates start afresh.
    const std::optional<BackupPlan> existing = draft.existingPlanID ? m_workspace->planWithID(*draft.existingPlanID) : std::nullopt;
    // A destination the user paused stays paused while the plan still backs up to it.
    QList<QUuid> paused;
    // With A and C paused and a draft that backs up to A and B, only A stays paused: C is no
    // longer a destination, and B was not paused before.
    if (existing) {
        for (const QUuid &id : existing->pausedDestinationIDs) {
            if (draft.destinationIDs.contains(id))
                paused.append(id);
        }
    }
    // A name of nothing but spaces counts as empty and gets the default in the current language.
    QString name = draft.name.trimmed();
    if (name.isEmpty())
        name = text(QStringLiteral("代码工程与个人配置"), QStringLiteral("Code & Developer Configs"));
    PlanSystemGuards guards;
    guards.preventSleepDuringBackup = draft.preventSleep;
    guards.pauseOnPersonalHotspot = draft.pauseOnHotspot;
    guards.pauseOnLowBattery20 = draft.pauseOnBattery20;

    // The saved plan replaces every field, so what the draft does not carry has to be copied from
    // the stored plan: tags, creation date and last run. Dropping lastRunAt would make an edited
    // plan look as if it had never run. The first destination is also passed separately, ahead of
    // the full list.
    const BackupPlan plan(draft.existingPlanID.value_or(QUuid::createUuid()), name, draft.destinationIDs.constFirst(),
                          draft.destinationIDs, paused, draft.isEnabled, sources, draft.devCaches, draft.cloudFiles,
                          true, draft.maxFileSizeGB, draft.customExcludes(),
                          existing ? existing->tags : QStringList{QStringLiteral("halvet")}, draft.schedule,
                          draft.wakeCatchUp, guards, draft.retentionPreset, existing ? existing->createdAt : now(),
                          existing ? existing->lastRunAt : std::nullopt);

    const auto save = [coordinator = m_coordinator, plan](std::stop_token) {
        return coordinator->saveBackupPlan(plan);
    };
    const std::optional<PersistedWorkspaceState> state = co_await onWorkerReportingFailure(save);
    if (!state)
        co_return false;
    // The new state comes first, so that the plan selected next can already be found in the
    // workspace.
    m_workspace->takeWorkspaceState(*state);
    m_navigation->moveSidebarSelection(SidebarSelection::plan(plan.id));
    co_return true;
}

// Sends the wanted value, not a request to flip. Two calls with the same outdated copy therefore
// ask for the same state and do not undo each other.
void BackupWorkbenchViewModel::togglePlanEnabled(const BackupPlan &plan)
{
    runPlanEnabledToggle(plan.id, !plan.isEnabled).detach();
}

AsyncTask<> BackupWorkbenchViewModel::runPlanEnabledToggle(QUuid planID, bool enabled)
{
    // Only the switch changes, on the plan as stored now: a copy the screen held since before an
    // edit cannot undo the edit, nor bring back a plan deleted meanwhile.
    const auto toggle = [coordinator = m_coordinator, planID, enabled](std::stop_token) {
        return coordinator->setWorkspaceSwitch(WorkspaceSwitch::planEnabled, planID, enabled);
    };
    const std::optional<PersistedWorkspaceState> state = co_await onWorkerReportingFailure(toggle);
    if (!state)
        co_return;
    m_workspace->takeWorkspaceState(*state);
}

// Refuses only while this very plan is being backed up; a running backup of another plan does not
// stand in the way.
AsyncTask<> BackupWorkbenchViewModel::deletePlan(QUuid id)
{
    if (m_backups->isBackingUp() && m_backups->activeBackupPlanID() == id) {
        m_activity->showError(QStringLiteral("该计划正在运行备份，请先取消备份后再删除。"),
                              QStringLiteral("Cancel the active backup before deleting this plan."));
        co_return;
    }
    const auto removePlan = [coordinator = m_coordinator, id](std::stop_token) {
        return coordinator->deleteBackupPlan(id);
    };
    const std::optional<PersistedWorkspaceState> state = co_await onWorkerReportingFailure(removePlan);
    if (!state)
        co_return;
    // The order matters: once the new state is in place the plan can no longer be found, so
    // reconcileSidebarSelection() moves a selection that still points to it.
    m_workspace->takeWorkspaceState(*state);
    m_backups->forgetPlan(id);
    m_schedulerLoop->forgetPlan(id);
    reconcileSidebarSelection();
}

// Unlike savePlanDraft, this lets exceptions through to the caller and returns the new state
// without taking it into the workspace.
AsyncTask<PersistedWorkspaceState> BackupWorkbenchViewModel::saveBackupPlan(BackupPlan plan)
{
    const auto save = [coordinator = m_coordinator, plan = std::move(plan)](std::stop_token) {
        return coordinator->saveBackupPlan(plan);
    };
    co_return co_await onWorker(save);
}

// Takes the new state into the workspace and returns it too. An exception reaches the caller
// before anything has changed here.
AsyncTask<PersistedWorkspaceState> BackupWorkbenchViewModel::setOnboardingCompleted(bool completed)
{
    const auto complete = [coordinator = m_coordinator, completed](std::stop_token) {
        return coordinator->setOnboardingCompleted(completed);
    };
    const PersistedWorkspaceState state = co_await onWorker(complete);
    m_workspace->takeWorkspaceState(state);
    co_return state;
}

AsyncTask<> BackupWorkbenchViewModel::completeOnboarding(QUuid planID)
{
    // Saved first: if this throws, the selection and the onboarding surface stay where they are.
    co_await setOnboardingCompleted(true);
    m_navigation->moveSidebarSelection(SidebarSelection::plan(planID));
    m_navigation->showSurface(WorkspaceSurface::main);
}

} // namespace halvet
