#include "ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

namespace halvet::test {
namespace {

// An assignment notifies the screens only when it changes the value.
class ChangeRuleTest : public ::testing::Test
{
protected:
    // How many notifications the writes sent.
    template <typename Signal, typename Write>
    int notificationsOf(Signal signal, Write write)
    {
        QSignalSpy spy(viewModel.get(), signal);
        write();
        return int(spy.count());
    }

    ViewModelEnvironment environment;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel =
        environment.makeViewModel(std::make_shared<ScriptedCoordinator>());
};

TEST_F(ChangeRuleTest, EqualValuesNotifyNobody)
{
    using VM = BackupWorkbenchViewModel;
    const QUuid id = QUuid::createUuid();

    EXPECT_EQ(notificationsOf(&VM::missingCredentialsErrorRepoIDChanged,
                              [&] { viewModel->setMissingCredentialsErrorRepoID(std::nullopt); }),
              0);
    EXPECT_EQ(notificationsOf(&VM::sidebarSelectionChanged,
                              [&] {
                                  viewModel->setSidebarSelection(SidebarSelection::plan(id));
                                  viewModel->setSidebarSelection(SidebarSelection::plan(id));
                                  // Another kind with the same identifier is another selection.
                                  viewModel->setSidebarSelection(SidebarSelection::location(id));
                              }),
              2);

    EngineBinaryInfo info;
    info.version = QStringLiteral("0.18.0");
    info.fileSizeBytes = 100;
    EngineBinaryInfo bigger = info;
    bigger.fileSizeBytes = 101;
    EXPECT_EQ(notificationsOf(&VM::binaryInfoChanged,
                              [&] {
                                  viewModel->setBinaryInfo(info);
                                  viewModel->setBinaryInfo(info);
                                  viewModel->setBinaryInfo(bigger);
                              }),
              2);

    ResticNode node;
    node.name = QStringLiteral("a.txt");
    node.type = QStringLiteral("file");
    node.path = QStringLiteral("/a.txt");
    ResticNode newer = node;
    newer.size = 5;
    EXPECT_EQ(notificationsOf(&VM::selectedNodeChanged,
                              [&] {
                                  viewModel->setSelectedNode(node);
                                  viewModel->setSelectedNode(node);
                                  viewModel->setSelectedNode(newer);
                              }),
              2);
    EXPECT_EQ(notificationsOf(&VM::lastRestoredFileURLChanged,
                              [&] {
                                  viewModel->setLastRestoredFileURL(QUrl::fromLocalFile(QStringLiteral("/r")));
                                  viewModel->setLastRestoredFileURL(QUrl::fromLocalFile(QStringLiteral("/r")));
                              }),
              1);
    EXPECT_EQ(notificationsOf(&VM::checkedNodePathsChanged,
                              [&] {
                                  viewModel->setCheckedNodePaths({QStringLiteral("/a"), QStringLiteral("/b")});
                                  viewModel->setCheckedNodePaths({QStringLiteral("/b"), QStringLiteral("/a")});
                              }),
              1);
    // Not a number is equal to nothing, itself included.
    EXPECT_EQ(notificationsOf(&VM::restorePercentDoneChanged,
                              [&] {
                                  viewModel->setRestorePercentDone(std::numeric_limits<double>::quiet_NaN());
                                  viewModel->setRestorePercentDone(std::numeric_limits<double>::quiet_NaN());
                              }),
              2);
    // A sheet has no equality: every assignment notifies.
    EXPECT_EQ(notificationsOf(&VM::activeSheetChanged,
                              [&] {
                                  viewModel->setActiveSheet(std::nullopt);
                                  viewModel->setActiveSheet(std::nullopt);
                              }),
              2);
}

} // namespace
} // namespace halvet::test
