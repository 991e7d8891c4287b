/*
 * Checks that a path is resolved to its real location even when its last parts do not exist yet.
 * The fixture builds a small tree with links of several kinds, and each case compares the resolved
 * path with the expected one below the same root. Paths that can't be followed must end in a
 * filesystem_error with the matching errno.
 */
#include "Platform/RealPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace halvet {
namespace {

// A folder "real/inner" with a file, links to it (one through another, one relative), a link
// that leads nowhere yet, and a loop.
class RealPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The temporary folder may itself be reached through a link. Results are compared with
        // paths below this root, so it has to be the real one.
        root = QFileInfo(folder.path()).canonicalFilePath();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/real/inner")));
        QFile file(root + QStringLiteral("/file.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        link(QStringLiteral("link"), root + QStringLiteral("/real/inner"));
        link(QStringLiteral("hop"), QStringLiteral("link"));
        // A relative target starts from the folder that holds the link: from "real", "inner/../.."
        // goes into "inner", back to "real" and up to the root, so "/real/up/file.txt" is
        // "/file.txt".
        link(QStringLiteral("real/up"), QStringLiteral("inner/../.."));
        link(QStringLiteral("dangling"), QStringLiteral("later/Docs"));
        link(QStringLiteral("loop"), QStringLiteral("loop"));
    }

    // symlink does not check its target, which is why the dangling link and the loop can be made
    // at all.
    void link(const QString &name, const QString &target)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root + QLatin1Char('/') + name).constData()), 0);
    }

    QTemporaryDir folder;
    QString root;
};

TEST_F(RealPathTest, FollowsEveryLinkAndPutsTheMissingRestBelowTheRealFolder)
{
    // "/link/../x" becomes "/real/inner/../x" and then "/real/x"; removing ".." from the text
    // first would give "/x".
    const struct
    {
        const char *path;
        const char *expected;
    } cases[] = {
        {"/real/inner", "/real/inner"},
        {"/link", "/real/inner"},
        {"/hop", "/real/inner"},
        {"/hop/", "/real/inner"},
        {"/hop/new/folder", "/real/inner/new/folder"},
        // ".." after a link goes up from where the link leads, not from the link.
        {"/link/../x", "/real/x"},
        {"/real/up/file.txt", "/file.txt"},
        {"/dangling", "/later/Docs"},
        {"/dangling/new", "/later/Docs/new"},
        {"/missing/../x", "/x"},
        {"//real/./inner", "/real/inner"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RealPath::of(root + QLatin1String(c.path)), root + QLatin1String(c.expected)) << c.path;
    }
}

TEST_F(RealPathTest, APathTheKernelCannotGoAlongIsRefused)
{
    // A regular file in the middle of a path is an error, unlike a missing folder, whose remaining
    // parts are simply kept.
    const struct
    {
        const char *path;
        int error;
    } cases[] = {
        {"/loop", ELOOP},
        {"/loop/below", ELOOP},
        {"/file.txt/below", ENOTDIR},
    };
    for (const auto &c : cases) {
        try {
            RealPath::of(root + QLatin1String(c.path));
            // Reached only when nothing was thrown, so a path that resolves after all fails the
            // test.
            ADD_FAILURE() << c.path << " was resolved";
        } catch (const std::filesystem::filesystem_error &error) {
            EXPECT_EQ(error.code().value(), c.error) << c.path;
        }
    }
}

} // namespace
} // namespace halvet
