#pragma once

#include <memory>

namespace halvet {

class ActivityFeed;
class Clock;
class CoordinatorService;
class OperationGate;
class SettingsModel;
class WorkerThreads;
class WorkspaceModel;

// What the view model's parts work with: the coordinator, the clock, the worker threads, and the
// parts every other part reads or reports to. The composition root (BackupWorkbenchViewModel)
// makes the shared parts first and hands this to every feature part it makes after them; the
// pointers are not owned and outlive the parts that hold them.
//
// A part runs blocking work as `context.workers->run(this, cancel, work)` (awaited from an
// AsyncTask, resumed on the GUI thread only while the part still exists), reports a failure to
// `context.activity`, and asks `context.gate` before it starts work on a repository.
struct WorkbenchContext
{
    std::shared_ptr<CoordinatorService> coordinator;
    std::shared_ptr<const Clock> clock;
    WorkerThreads *workers = nullptr;
    // The language and the stored settings.
    SettingsModel *settings = nullptr;
    // The activity log and the errors shown.
    ActivityFeed *activity = nullptr;
    // The workspace as last read and each location's status.
    WorkspaceModel *workspace = nullptr;
    // Which operation runs on which repository.
    OperationGate *gate = nullptr;
};

} // namespace halvet
