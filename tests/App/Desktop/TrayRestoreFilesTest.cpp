// The tray popover's "Restore Files…" over the real coordinator and restic: a click on the button
// opens the main window on the restore browser of the chosen location, with that location's
// snapshots listed.

#include "App/HalvetAppDelegate.h"
#include "Engine/ResticEngine.h"
#include "Support/CoordinatorHarness.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/TestPaths.h"
#include "Support/Views/ViewHarness.h"
#include "Support/MissingTestTool.h"
#include "Support/ViewModelFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// Keeps the browser's order. Comparing the result with a one-element list therefore demands
// exactly that snapshot and no other.
QStringList snapshotIDs(const BackupWorkbenchViewModel &viewModel)
{
    QStringList ids;
    for (const ResticSnapshot &snapshot : viewModel.browser().snapshots())
        ids << snapshot.id;
    return ids;
}

TEST(TrayRestoreFilesTest, TheButtonOpensTheBrowserOfTheSelectedLocationWithItsSnapshots)
{
    // The template is asked for only if the executable exists; without either one the test is
    // skipped.
    if (!QFileInfo(TestPaths::resticExecutable()).isExecutable() || !ResticRepositoryTemplate::shared())
        HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
    ViewHarness harness{AppLanguage::en, AppAppearance::light};

    // Two drives, each with a snapshot of its own.
    CoordinatorHarness coordinator(std::make_shared<ResticEngine>(TestPaths::resticExecutable()));
    QList<RepositoryProfile> locations;
    QStringList snapshots;
    std::vector<ResticRepositoryTemplate::Copy> copies;
    // Each round appends one snapshot and one location, so the same index in both lists means the
    // same drive.
    for (const QString &name : {QStringLiteral("Office drive"), QStringLiteral("Home drive")}) {
        copies.push_back(ResticRepositoryTemplate::shared()->makeCopy());
        // This reference holds only until the next push_back, which may move the elements; it is
        // not used beyond its round.
        const ResticRepositoryTemplate::Copy &copy = copies.back();
        const QString source = QDir(copy.workFolder()).filePath(QStringLiteral("source"));
        ResticTestRepository::writeFile(source + QStringLiteral("/notes.txt"), name.toUtf8());
        snapshots << ResticTestRepository(copy.repositoryPath(), copy.password(), copy.cacheDirectory()).backup({source});
        locations << coordinator.addLocation(name, RepositoryBackend::local(copy.repositoryPath()),
                                             RepositorySecrets{copy.password(), {}, {}, {}, {}});
    }

    ViewModelEnvironment environment;
    HalvetAppDelegate::Options options;
    // The empty owner makes this a pointer that does not delete its target. The coordinator stays
    // with the harness, which is declared before the delegate and so outlives it.
    options.coordinator = std::shared_ptr<CoordinatorService>(std::shared_ptr<void>(), &coordinator.coordinator());
    options.askUser = [](const QuitGuard::Alert &) { return QuitGuard::Answer::keepRunning; };
    // The environment is captured by reference and must outlive the delegate, hence its earlier
    // declaration.
    options.makeViewModel = [&environment](std::shared_ptr<CoordinatorService> service) {
        return environment.makeViewModel(std::move(service));
    };
    HalvetAppDelegate delegate(std::move(options));
    delegate.applicationDidFinishLaunching();
    BackupWorkbenchViewModel &viewModel = delegate.viewModel();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return viewModel.hasBootstrapped() && viewModel.workspace().workspaceState().repositories.size() == 2 && delegate.mainWindow();
    }, 20000));

    // The browser showed the first drive; the user then picks the second in the sidebar and
    // closes the window to the tray.
    viewModel.browser().openRestoreBrowser(locations[0].id);
    // Waiting for the first drive's list ensures that the browser holds something the click has to
    // replace; an empty browser would not show that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshotIDs(viewModel) == QStringList{snapshots[0]}; }, 60000));
    // Only the sidebar selection moves to the second drive. The test does not open the restore
    // browser for it, so the change checked below has to come from the button.
    viewModel.navigation().selectSidebar(SidebarSelection::location(locations[1].id));
    viewModel.navigation().showSurface(WorkspaceSurface::main);
    delegate.mainWindow()->close();

    delegate.togglePopover();
    QQuickWindow *popover = delegate.popoverWindow();
    ASSERT_NE(popover, nullptr);
    // The popover must be on screen before a click is sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    ASSERT_TRUE(ViewHarness::click(popover, QStringLiteral("popoverRestoreFiles")));

    // These states are checked right after the click without waiting, so the handler has to set
    // window, surface and location before it returns. Only the snapshot list may come later, as
    // restic has to be asked for it.
    EXPECT_FALSE(popover->isVisible());
    EXPECT_TRUE(delegate.mainWindow()->isVisible());
    EXPECT_EQ(viewModel.navigation().surface(), WorkspaceSurface::restore);
    EXPECT_EQ(viewModel.browser().restoreRepositoryID(), locations[1].id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return snapshotIDs(viewModel) == QStringList{snapshots[1]}; }, 60000))
        << snapshotIDs(viewModel).join(u' ').toStdString();
}

} // namespace
} // namespace halvet::test
