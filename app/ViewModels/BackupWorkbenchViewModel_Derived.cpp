// Whether work is in flight, and the clean-ups when previews end and when the application quits.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "MaintenanceModel.h"
#include "RestoresModel.h"
#include "SnapshotBrowserModel.h"
#include "SchedulerLoop.h"

#include "Platform/BootTimeTimer.h"
#include "Security/EphemeralPasswordFile.h"
#include "Services/DiagnosticLogStore.h"

namespace halvet {

bool BackupWorkbenchViewModel::hasAnyOperationInFlight() const
{
    return m_gate->anyRunning();
}

void BackupWorkbenchViewModel::prepareForTermination()
{
    if (m_didPrepareForTermination)
        return;
    beginTermination();
    // Cancelling only asks restic to stop: wait, a bounded time, for every piece of work (and
    // so every restic it runs) to end, so none outlives the application holding a lock.
    m_workers.waitForAll(m_dependencies.terminationGrace);
    finishTermination();
}

void BackupWorkbenchViewModel::beginTermination()
{
    if (m_isStopping)
        return;
    m_isStopping = true;
    emit isStoppingChanged();
    emit derivedStateChanged();

    m_backups->cancelActiveBackup();
    m_maintenance->cancelTasks();
    m_restores->cancelActiveRestore();
    m_browser->cancelBrowsingTasks();
    m_schedulerLoop->stop();
    m_workers.stopAll();
}

bool BackupWorkbenchViewModel::hasUnfinishedWork() const
{
    return hasAnyOperationInFlight() || m_workers.runningCount() > 0;
}

void BackupWorkbenchViewModel::finishTermination()
{
    if (m_didPrepareForTermination)
        return;
    m_didPrepareForTermination = true;
    beginTermination();
    m_browser->cleanupTransientPreviews();
    m_diagnosticLogStore->flush();
    EphemeralPasswordFile::sweepStaleDirectories(true, 600);
}

} // namespace halvet
