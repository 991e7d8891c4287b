/*
 * Counts signals to check that assigning an equal value to the view model or one of its parts
 * stays silent, while a real change is announced. notificationsOf attaches a spy to one signal,
 * runs a callable that does the writes and returns the count; the short form hands the root view
 * model to the form that takes a sender. Several writes share one callable, so the expected number
 * is that of the changes, not of the assignments.
 */
#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <atomic>

namespace halvet::test {
namespace {

// An assignment notifies the screens only when it changes the value.
class ChangeRuleTest : public ::testing::Test
{
protected:
    // How many notifications the writes sent (the view model's, or those of the part given).
    template <typename Signal, typename Write>
    int notificationsOf(Signal signal, Write write)
    {
        return notificationsOf(*viewModel, signal, write);
    }
    // ... of a part.
    template <typename Sender, typename Signal, typename Write>
    int notificationsOf(Sender &sender, Signal signal, Write write)
    {
        // The spy must exist before the write, since it records no earlier signal. It counts until
        // write returns, so an asynchronous change has to be awaited inside write.
        QSignalSpy spy(&sender, signal);
        write();
        return int(spy.count());
    }

    // Built in this order and destroyed in reverse: makeViewModel needs the environment and the
    // coordinator, and the view model goes before both.
    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel = environment.makeViewModel(coordinator);
};

TEST_F(ChangeRuleTest, EqualValuesNotifyNobody)
{
    using VM = BackupWorkbenchViewModel;
    const QUuid id = QUuid::createUuid();

    EXPECT_EQ(notificationsOf(viewModel->activity(), &ActivityFeed::missingCredentialsErrorRepoIDChanged,
                              [&] { viewModel->activity().dismissError(); }), 0);
    EXPECT_EQ(notificationsOf(viewModel->navigation(), &NavigationModel::sidebarSelectionChanged,
                              [&] {
                                  viewModel->navigation().selectSidebar(SidebarSelection::plan(id));
                                  viewModel->navigation().selectSidebar(SidebarSelection::plan(id));
                                  // Another kind with the same identifier is another selection.
                                  viewModel->navigation().selectSidebar(SidebarSelection::location(id));
                              }),
              2);

    EngineBinaryInfo info;
    info.version = QStringLiteral("0.18.0");
    info.fileSizeBytes = 100;
    std::atomic<qint64> size = 100;
    coordinator->onLoadEngineInfo = [&](std::stop_token) {
        EngineBinaryInfo read = info;
        read.fileSizeBytes = size;
        return read;
    };
    // Three loads read 100, 100 and 101 bytes. The first replaces the initial state, the second
    // equals it and is silent, the third differs in size alone: two signals.
    EXPECT_EQ(notificationsOf(viewModel->systemStatus(), &SystemStatusModel::binaryInfoChanged,
                              [&] {
                                  await(viewModel->systemStatus().loadEngineInfo());
                                  await(viewModel->systemStatus().loadEngineInfo());
                                  size = 101;
                                  await(viewModel->systemStatus().loadEngineInfo());
                              }),
              2);

    ResticNode node;
    node.name = QStringLiteral("a.txt");
    node.type = QStringLiteral("file");
    node.path = QStringLiteral("/a.txt");
    // Same name, type and path as node; the size alone makes it another value, so a comparison by
    // path would miss the change.
    ResticNode newer = node;
    newer.size = 5;
    EXPECT_EQ(notificationsOf(&VM::selectedNodeChanged,
                              [&] {
                                  viewModel->selectNode(node);
                                  viewModel->selectNode(node);
                                  viewModel->selectNode(newer);
                              }),
              2);
    // A sheet has no equality: every assignment notifies.
    EXPECT_EQ(notificationsOf(viewModel->navigation(), &NavigationModel::activeSheetChanged,
                              [&] {
                                  viewModel->navigation().closeSheet();
                                  viewModel->navigation().closeSheet();
                              }),
              2);
}

} // namespace
} // namespace halvet::test
