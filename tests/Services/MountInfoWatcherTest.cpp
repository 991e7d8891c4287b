/*
 * Checks that MountInfoWatcher turns changes in a mount table into volumeMounted and
 * volumeUnmounted signals that carry the mount point. One test points it at an ordinary file and
 * calls rescan() after each rewrite, so the comparison of tables is exercised without a real
 * mount. The other follows the mountinfo of a live child process and relies on the event loop
 * alone. In both, the spies are attached before the table changes.
 */
#include "Platform/MountInfoWatcher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvet;

namespace {

const QByteArray rootLine = "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
const QByteArray homeLine = "30 28 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n";
// The kernel writes a space in a mount point as \040; the test below expects the decoded name.
// This line also lacks the optional shared: field, so the dash does not sit at a fixed position.
const QByteArray driveLine = "91 28 8:33 / /media/bob/My\\040Drive rw - vfat /dev/sdc1 rw\n";
const QByteArray stickLine = "92 28 8:49 / /media/bob/Stick rw - vfat /dev/sdd1 rw\n";

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Keeps the order of emission, so comparing the result with a list checks order and number as well
// as the paths.
QStringList arguments(const QSignalSpy &spy)
{
    QStringList result;
    for (const QList<QVariant> &call : spy)
        result.append(call.constFirst().toString());
    return result;
}

} // namespace

TEST(MountInfoWatcherTest, RescanReportsTheDifference)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("mountinfo"));
    ASSERT_TRUE(writeFile(path, rootLine + homeLine + driveLine));

    MountInfoWatcher watcher(path);
    QSignalSpy mounted(&watcher, &MountInfoWatcher::volumeMounted);
    QSignalSpy unmounted(&watcher, &MountInfoWatcher::volumeUnmounted);

    struct Step
    {
        const char *name;
        QByteArray content;
        QStringList mounted;
        QStringList unmounted;
    };
    const QString drive = QStringLiteral("/media/bob/My Drive");
    const QString stick = QStringLiteral("/media/bob/Stick");
    // A step is judged against the table left by the one before, so their order matters: "both
    // swapped at once" follows a table with the stick but without the drive.
    const Step steps[] = {
        {"unchanged", rootLine + homeLine + driveLine, {}, {}},
        {"same table, other order", driveLine + rootLine + homeLine, {}, {}},
        {"a stick plugged in", rootLine + homeLine + driveLine + stickLine, {stick}, {}},
        {"the drive ejected", rootLine + homeLine + stickLine, {}, {drive}},
        {"both swapped at once", rootLine + homeLine + driveLine, {drive}, {stick}},
        {"two gone", rootLine, {}, {QStringLiteral("/home"), drive}},
    };
    for (const Step &step : steps) {
        mounted.clear();
        unmounted.clear();
        ASSERT_TRUE(writeFile(path, step.content));
        watcher.rescan();
        EXPECT_EQ(arguments(mounted), step.mounted) << step.name;
        EXPECT_EQ(arguments(unmounted), step.unmounted) << step.name;
    }

    // A table that cannot be read is not an empty one: nothing is reported, and the next reading
    // is compared with the last good one.
    mounted.clear();
    unmounted.clear();
    ASSERT_TRUE(QFile::remove(path));
    watcher.rescan();
    EXPECT_TRUE(mounted.isEmpty());
    EXPECT_TRUE(unmounted.isEmpty());
    // The last good table held only the root line, so just the stick is new. Had the failed
    // reading counted as empty, "/" would be announced again too.
    ASSERT_TRUE(writeFile(path, rootLine + stickLine));
    watcher.rescan();
    EXPECT_EQ(arguments(mounted), QStringList{stick});
    EXPECT_TRUE(unmounted.isEmpty());
}

// A real mount table change, seen without rescan(): a child in a mount namespace of its own mounts
// and unmounts a tmpfs, and the watcher follows that process's mountinfo.
TEST(MountInfoWatcherTest, FollowsTheKernelTable)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString mountPoint = folder.filePath(QStringLiteral("volume"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));

    // Mapping to root permits the mount without privileges, and private propagation keeps it out
    // of the host's table. The script blocks at each read, so one newline releases one step.
    QProcess child;
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--map-root-user"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                 QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("echo ready; read a; mount -t tmpfs halvet-test \"$1\" || exit 1; read b; "
                                "umount \"$1\" || exit 1; read c"),
                 QStringLiteral("sh"), mountPoint});
    ASSERT_TRUE(child.waitForStarted(5000));
    if (!child.waitForReadyRead(5000) || !child.readAllStandardOutput().startsWith("ready")) {
        child.kill();
        child.waitForFinished(5000);
        GTEST_SKIP() << "no unprivileged mount namespaces here: " << child.readAllStandardError().toStdString();
    }

    // unshare replaces itself with the shell, so this process id is the one inside the new
    // namespace. "ready" was printed there, before the mount.
    MountInfoWatcher watcher(QStringLiteral("/proc/%1/mountinfo").arg(child.processId()));
    QSignalSpy mounted(&watcher, &MountInfoWatcher::volumeMounted);
    QSignalSpy unmounted(&watcher, &MountInfoWatcher::volumeUnmounted);

    child.write("\n");
    ASSERT_TRUE(mounted.wait(5000)) << child.readAllStandardError().toStdString();
    EXPECT_EQ(arguments(mounted), QStringList{mountPoint});

    child.write("\n");
    ASSERT_TRUE(unmounted.wait(5000)) << child.readAllStandardError().toStdString();
    EXPECT_EQ(arguments(unmounted), QStringList{mountPoint});
    EXPECT_EQ(mounted.count(), 1);

    child.write("\n");
    EXPECT_TRUE(child.waitForFinished(5000));
}
