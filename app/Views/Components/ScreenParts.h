#pragma once

#include "ScreenServices.h"

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class LocationOperations;
class MaintenanceModel;
class NavigationModel;
class PlanOperations;
class RestoresModel;
class SchedulerLoop;
class SettingsModel;
class SnapshotBrowserModel;
class SystemStatusModel;
class TrayStatusModel;
class WorkspaceModel;

// The view model's parts the screens show, and its services. The application shell makes it
// once, from the view model, and gives it to the states of its windows; those that make other
// states (the main window's content, the settings window) give each the parts it shows. Every
// part outlives the states.
struct ScreenParts
{
    ActivityFeed &activity;
    WorkspaceModel &workspace;
    SettingsModel &settings;
    NavigationModel &navigation;
    SystemStatusModel &systemStatus;
    MaintenanceModel &maintenance;
    LocationOperations &locations;
    PlanOperations &plans;
    SnapshotBrowserModel &browser;
    RestoresModel &restores;
    BackupRunsModel &backups;
    SchedulerLoop &scheduler;
    TrayStatusModel &trayStatus;
    ScreenServices services;
};

} // namespace halvet
