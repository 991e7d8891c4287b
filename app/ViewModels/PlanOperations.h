#pragma once

#include "AsyncTask.h"
#include "PlanDraft.h"
#include "PlanEditorTab.h"
#include "WorkOutcome.h"
#include "WorkbenchContext.h"

#include "Persistence/BackupPlan.h"
#include "Persistence/PersistedWorkspaceState.h"

#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class SettingsModel;
class WorkspaceModel;

class NavigationModel;

// What the user does to backup plans: the plan editor, saving its draft, switching a plan on or
// off, deleting one, and the first-run wizard's steps that store a plan and finish the wizard.
class PlanOperations : public QObject
{
    Q_OBJECT

public:
    // `navigation` shows the plan editor and the plan saved; `runningBackupPlanID` tells the plan
    // whose backup runs, while one runs.
    PlanOperations(const WorkbenchContext &context, const SettingsModel &settings, ActivityFeed &activity,
                   WorkspaceModel &workspace, NavigationModel &navigation, const BackupRunsModel &backups,
                   QObject *parent = nullptr);

    void openNewPlanEditor();
    void openEditPlanEditor(const BackupPlan &plan, PlanEditorTab tab);
    AsyncTask<bool> savePlanDraft(PlanDraft draft);
    void togglePlanEnabled(const BackupPlan &plan);
    AsyncTask<> deletePlan(QUuid id);
    // How many of the location's snapshots no plan marked (made outside any plan), listed on a
    // worker; the outcome holds the failure instead, which nothing reports.
    AsyncTask<WorkOutcome<qint64>> snapshotsOutsidePlans(QUuid locationID, std::stop_token cancel);
    // The onboarding wizard's pass-throughs; they let the coordinator's error through.
    AsyncTask<PersistedWorkspaceState> saveBackupPlan(BackupPlan plan);
    AsyncTask<PersistedWorkspaceState> setOnboardingCompleted(bool completed);
    // Marks the first run done and shows the workspace with the wizard's plan selected. Lets the
    // coordinator's error through.
    AsyncTask<> completeOnboarding(QUuid planID);

signals:
    // The plan was deleted: what was kept about it goes.
    void planDeleted(QUuid id);

private:
    AsyncTask<> runPlanEnabledToggle(QUuid planID, bool enabled);

    WorkbenchContext m_context;
    const SettingsModel &m_settings;
    ActivityFeed &m_activity;
    WorkspaceModel &m_workspace;
    NavigationModel &m_navigation;
    const BackupRunsModel &m_backups;
};

} // namespace halvet
