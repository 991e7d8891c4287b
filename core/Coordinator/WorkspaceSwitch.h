#pragma once

namespace halvet {

// An on/off setting of a stored record that a screen turns by itself, apart from any edit: a
// location's backup when its drive is plugged in and its periodic check, and whether a plan runs
// on its schedule.
enum class WorkspaceSwitch {
    autoBackupOnMount, // RepositoryProfile::autoBackupOnMount
    autoCheck,         // RepositoryProfile::autoCheckEnabled
    planEnabled,       // BackupPlan::isEnabled
};

} // namespace halvet
