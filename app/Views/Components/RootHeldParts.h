#pragma once

namespace halvet {

class BackupWorkbenchViewModel;
class MaintenanceModel;

// The concerns whose fields the view model's root still holds while they move into parts of their
// own, named as the parts they become: a screen reads and follows them as it does a part
// (`backupsOf(viewModel).backupPercentDone()`, `&BackupRunsPart::backupPercentDoneChanged`). When
// a part lands, its two lines here name it (`using BackupRunsPart = BackupRunsModel;`, and
// `backupsOf` returns `viewModel.backups()`), and the screens follow it unchanged.
//
// The backup's run: isBackingUp, its progress, the errors and warnings per plan.
using BackupRunsPart = BackupWorkbenchViewModel;
// The scheduler: the pause of automatic work.
using SchedulerPart = BackupWorkbenchViewModel;
// Maintenance: the integrity check.
using MaintenancePart = MaintenanceModel;

const BackupRunsPart &backupsOf(const BackupWorkbenchViewModel &viewModel);
const SchedulerPart &schedulerOf(const BackupWorkbenchViewModel &viewModel);
const MaintenancePart &maintenanceOf(const BackupWorkbenchViewModel &viewModel);

} // namespace halvet
