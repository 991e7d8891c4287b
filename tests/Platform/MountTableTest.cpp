/*
 * Checks how mount points are read from text in the kernel's mountinfo format, and which folders
 * above a path could be a removable drive. The parser is fed fixed text first and then the running
 * system's table. The candidate folders are worked out from the path alone, so none of the drives
 * named here has to exist.
 */
#include "Platform/MountTable.h"
#include "Storage/RemovableMedia.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(MountTableTest, ReadsMountPointsWithEscapes)
{
    // The fifth field is the mount point, with special characters as octal escapes: \040 is a
    // space and \134 a backslash, so the second line yields "My Drive\x". The last two lines hold
    // no mount and are skipped.
    const MountTable table = MountTable::fromMountInfo(
        "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "91 28 8:33 / /run/media/bob/My\\040Drive\\134x rw - vfat /dev/sdc1 rw\n"
        "garbage\n"
        "\n");
    EXPECT_EQ(table.mountPoints().size(), 2);
    EXPECT_TRUE(table.isMountPoint(QStringLiteral("/")));
    EXPECT_TRUE(table.isMountPoint(QStringLiteral("/run/media/bob/My Drive\\x")));
    EXPECT_TRUE(table.isMountPoint(QStringLiteral("/run/media/bob/My Drive\\x/")));
    EXPECT_FALSE(table.isMountPoint(QStringLiteral("/run/media/bob")));
}

TEST(MountTableTest, ReadsTheSystemTable)
{
    EXPECT_TRUE(MountTable::current().isMountPoint(QStringLiteral("/")));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A table that can't be read counts as one without mounts.
    EXPECT_TRUE(MountTable::fromFile(folder.path() + QStringLiteral("/none")).mountPoints().isEmpty());
}

TEST(MountTableTest, CandidateDriveFolders)
{
    struct Case
    {
        const char *path;
        QStringList folders;
    };
    // Below "/media" a drive may sit directly or under a user's folder, so both are offered, the
    // deeper one first. Below "/run/media" only the level under the user counts.
    const Case cases[] = {
        {"/media/alice/Backup/repo", {QStringLiteral("/media/alice/Backup"), QStringLiteral("/media/alice")}},
        {"/media/Backup", {QStringLiteral("/media/Backup")}},
        {"/media/Backup/", {QStringLiteral("/media/Backup")}},
        {"/media/", {}},
        {"/media", {}},
        {"/run/media/alice/Backup/repo", {QStringLiteral("/run/media/alice/Backup")}},
        {"/run/media/alice", {}},
        {"/home/alice/media/x", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RemovableMedia::candidateVolumeFolders(QString::fromUtf8(c.path)), c.folders) << c.path;
    EXPECT_TRUE(RemovableMedia::isRemovableMediaPath(QStringLiteral("/media/x")));
    EXPECT_FALSE(RemovableMedia::isRemovableMediaPath(QStringLiteral("/media")));
    EXPECT_FALSE(RemovableMedia::isRemovableMediaPath(QStringLiteral("/mediaX/y")));
}

} // namespace
} // namespace halvet
