#pragma once

#include "App/WorkbenchScreenParts.h"

namespace halvet {

class BackupWorkbenchViewModel;

namespace test {

// The parts a screen state takes, from the view model, as the application shell hands them.
template <typename State>
typename State::Parts partsOf(BackupWorkbenchViewModel &viewModel)
{
    return State::Parts::from(WorkbenchScreenParts::of(viewModel));
}

} // namespace test
} // namespace halvet
