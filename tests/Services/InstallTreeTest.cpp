#include "Platform/InstallTree.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvet;

TEST(InstallTreeTest, ProgramFolderOfAnInstallTree)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char *folder : {"usr/bin", "usr/share/halvet", "opt/bin", "opt/share/other", "build/app",
                               "build/share/halvet"})
        ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
    struct Case
    {
        const char *folder;
        bool installed;
    };
    const Case cases[] = {
        {"usr/bin", true},
        {"usr/bin/", true},
        {"opt/bin", false},   // no share/halvet beside it
        {"build/app", false}, // a build folder, though share/halvet stands beside it
        {"usr/share/halvet/../../bin", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InstallTree::isProgramFolder(root.filePath(QString::fromLatin1(c.folder))), c.installed) << c.folder;
    EXPECT_FALSE(InstallTree::isProgramFolder(QString()));
    EXPECT_FALSE(InstallTree::isRunningFromInstallTree());
}
