#pragma once

#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "App/WorkbenchScreenParts.h"
#include "Views/Shell/ContentViewState.h"

#include <memory>

namespace halvet::test {

// ResticWorkbenchTest with the main window's content state over its view model, as the window
// has it: the page and sheet states it shows follow the view model's navigation.
class ResticScreensTest : public ResticWorkbenchTest
{
protected:
    void SetUp() override
    {
        ResticWorkbenchTest::SetUp();
        if (stopped())
            return;
        content = std::make_unique<ContentViewState>(WorkbenchScreenParts::of(*viewModel));
    }
    void TearDown() override
    {
        content.reset();
        ResticWorkbenchTest::TearDown();
    }

    std::unique_ptr<ContentViewState> content;
};

} // namespace halvet::test
