/*
 * Sets up and ends the tests of the view model over restic. start builds from the inside out: the
 * engine, the harness that takes it, then the view model on the harness's coordinator.
 */
#include "ResticWorkbenchTest.h"

#include "Support/MissingTestTool.h"
#include "Support/TestPaths.h"

#include "Engine/ResticEngine.h"

#include <QFileInfo>

namespace halvet::test {

void ResticWorkbenchTest::start(Setup setup)
{
    // Checked even when the test brings its own engine.
    if (!QFileInfo(TestPaths::resticExecutable()).isExecutable())
        HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
    ASSERT_TRUE(runtime.isValid());
    std::shared_ptr<BackupEngine> engine =
        setup.engine ? std::move(setup.engine) : std::make_shared<ResticEngine>(TestPaths::resticExecutable());
    harness = std::make_unique<CoordinatorHarness>(std::move(engine), setup.workspace, nullptr,
                                                   std::move(setup.credentials), std::move(setup.keyring));
    // The harness outlives the view model, which only borrows its coordinator.
    viewModel = environment.makeViewModel(std::shared_ptr<CoordinatorService>(std::shared_ptr<void>(), &harness->coordinator()),
                                          setup.adjustViewModel);
    // Fixes the language, so texts can be compared whatever the system's locale.
    viewModel->settings().setAppLanguage(AppLanguage::en);
}

void ResticWorkbenchTest::TearDown()
{
    viewModel.reset();
    // There is no harness when start skipped or failed before making one.
    if (harness) {
        EXPECT_TRUE(runtime.secretFolders().isEmpty()) << runtime.secretFolders().join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace halvet::test
