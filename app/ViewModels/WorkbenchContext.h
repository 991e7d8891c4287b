#pragma once

#include <memory>

namespace halvet {

class Clock;
class CoordinatorService;
class WorkerThreads;

// What every part of the view model works with: the coordinator, the clock and the worker
// threads. The composition root (BackupWorkbenchViewModel) fills it before it makes any part;
// the other parts a part uses come as references in its constructor. The pointers are not owned
// and outlive the parts that hold them.
//
// A part runs blocking work as `context.workers->run(this, cancel, work)` (awaited from an
// AsyncTask, resumed on the GUI thread only while the part still exists); runCatching() gives how
// the work ended instead of throwing, runReportingFailure() shows a failure (ReportingWork.h).
struct WorkbenchContext
{
    std::shared_ptr<CoordinatorService> coordinator;
    std::shared_ptr<const Clock> clock;
    WorkerThreads *workers = nullptr;
};

} // namespace halvet
