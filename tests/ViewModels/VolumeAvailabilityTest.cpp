#include "Support/ViewModelFixture.h"

#include "Support/CallHold.h"
#include "Support/ScriptedCoordinator.h"

#include "Platform/MountInfoWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace halvet::test {
namespace {

class VolumeAvailabilityTest : public ::testing::Test
{
protected:
    // The mount table lists these mount points (besides the root), and the watcher is told.
    void setMounted(BackupWorkbenchViewModel &viewModel, const QStringList &mountPoints)
    {
        writeMountTable(mountPoints);
        MountInfoWatcher *watcher = viewModel.findChild<MountInfoWatcher *>();
        ASSERT_TRUE(watcher);
        watcher->rescan();
    }

    void writeMountTable(const QStringList &mountPoints)
    {
        QFile mountInfo(environment.mountInfoPath());
        ASSERT_TRUE(mountInfo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mountInfo.write("29 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n");
        int id = 120;
        for (const QString &mountPoint : mountPoints) {
            mountInfo.write(QStringLiteral("%1 29 8:17 / %2 rw,nosuid,nodev shared:70 - ext4 /dev/sdb1 rw\n")
                                .arg(id++)
                                .arg(mountPoint)
                                .toUtf8());
        }
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    const RepositoryProfile drive = localLocation(QStringLiteral("Drive"), QStringLiteral("/media/ann/Drive/restic"));
};

// A drive whose reading does not answer (a mount that hangs): the reading waits on a worker
// thread while the window goes on with the last one, and the window's thread never asks.
TEST_F(VolumeAvailabilityTest, AReadingThatHangsNeverHoldsTheWindow)
{
    CallHold reading;
    std::atomic<bool> present = true;
    std::atomic<int> askedOnTheWindowsThread = 0;
    coordinator->setWorkspace(workspaceOf({drive}, {}));
    const auto viewModel = environment.makeViewModel(coordinator, [&](BackupWorkbenchViewModel::Dependencies &dependencies) {
        dependencies.volumeAvailability = [&](const RepositoryProfile &) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++askedOnTheWindowsThread;
            else
                reading.pass();
            return present.load();
        };
    });
    await(viewModel->bootstrap());
    EXPECT_EQ(viewModel->workspace().connectionStatus(drive), LocationConnectionStatus::connected());

    reading.hold();
    present = false;
    setMounted(*viewModel, {QStringLiteral("/media/ann/Other")});
    ASSERT_TRUE(reading.waitForWaiting(1, std::chrono::seconds(5)));
    EXPECT_EQ(viewModel->workspace().connectionStatus(drive), LocationConnectionStatus::connected());

    reading.letGo();
    EXPECT_TRUE(waitUntil([&] { return viewModel->workspace().connectionStatus(drive) == LocationConnectionStatus::unmounted(); }));
    EXPECT_EQ(askedOnTheWindowsThread, 0);
}

// Without a seam the drives come from the mount table: read with the workspace at start-up (its
// first showing, before they are read, says nothing of it), and again when a drive is plugged in or
// out or a location comes.
TEST_F(VolumeAvailabilityTest, DrivesFollowTheMountTable)
{
    coordinator->setWorkspace(workspaceOf({drive}, {}));
    writeMountTable({QStringLiteral("/media/ann/Drive")});
    const auto viewModel = environment.makeViewModel(coordinator);
    std::optional<LocationConnectionStatus> firstShown;
    QObject::connect(&viewModel->workspace(), &WorkspaceModel::workspaceStateChanged, viewModel.get(), [&] {
        if (!firstShown)
            firstShown = viewModel->workspace().connectionStatus(drive);
    });
    await(viewModel->bootstrap());
    EXPECT_EQ(firstShown, LocationConnectionStatus::notReadYet());
    EXPECT_EQ(viewModel->workspace().connectionStatus(drive), LocationConnectionStatus::connected());

    const auto statusBecomes = [&](const RepositoryProfile &location, const LocationConnectionStatus &status) {
        return waitUntil([&] { return viewModel->workspace().connectionStatus(location) == status; });
    };
    setMounted(*viewModel, {});
    EXPECT_TRUE(statusBecomes(drive, LocationConnectionStatus::unmounted()));
    setMounted(*viewModel, {QStringLiteral("/media/ann/Drive")});
    EXPECT_TRUE(statusBecomes(drive, LocationConnectionStatus::connected()));

    // A location that comes later is read too; one off removable media is always there.
    const RepositoryProfile other = localLocation(QStringLiteral("Other"), QStringLiteral("/run/media/ann/Other/restic"));
    const RepositoryProfile server = localLocation(QStringLiteral("Server"), QStringLiteral("/srv/restic"));
    coordinator->setWorkspace(workspaceOf({drive, other, server}, {}));
    reloadWorkspace(*viewModel);
    EXPECT_TRUE(statusBecomes(other, LocationConnectionStatus::unmounted()));
    EXPECT_EQ(viewModel->workspace().connectionStatus(server), LocationConnectionStatus::connected());
    setMounted(*viewModel, {QStringLiteral("/run/media/ann/Other")});
    EXPECT_TRUE(statusBecomes(other, LocationConnectionStatus::connected()));
    EXPECT_TRUE(statusBecomes(drive, LocationConnectionStatus::unmounted()));
}

} // namespace
} // namespace halvet::test
