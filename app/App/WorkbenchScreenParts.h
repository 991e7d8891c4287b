#pragma once

#include "Views/Components/ScreenParts.h"

namespace halvet {

class BackupWorkbenchViewModel;

// Where the screens' parts come from: the view model's parts and the services of the view model
// itself, taken once by the application shell when it makes its windows' states.
struct WorkbenchScreenParts
{
    // The parts and services of `viewModel`, which outlives every state made from them.
    static ScreenParts of(BackupWorkbenchViewModel &viewModel);
};

} // namespace halvet
