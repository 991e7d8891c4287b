/*
 * Gives screens their parts of the workbench view model: two functions return the view model
 * itself, the third its maintenance model.
 */
#include "RootHeldParts.h"

#include "ViewModels/BackupWorkbenchViewModel.h"
#include "ViewModels/MaintenanceModel.h"

namespace halvet {

const BackupRunsPart &backupsOf(const BackupWorkbenchViewModel &viewModel)
{
    return viewModel;
}

const SchedulerPart &schedulerOf(const BackupWorkbenchViewModel &viewModel)
{
    return viewModel;
}

const MaintenancePart &maintenanceOf(const BackupWorkbenchViewModel &viewModel)
{
    return viewModel.maintenance();
}

} // namespace halvet
