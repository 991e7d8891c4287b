#include "Services/FullDiskAccessProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace halvet;

TEST(FullDiskAccessProbeTest, ProtectedSourcePaths)
{
    const QString home = QStringLiteral("/home/ann");
    struct Case
    {
        QString path;
        bool isProtected;
    };
    const Case cases[] = {
        {QStringLiteral("~"), true},
        {QStringLiteral("~/Pictures/2024"), true},
        {QStringLiteral("/home/ann"), true},
        {QStringLiteral("/home/ann/"), true},
        {QStringLiteral("  ~/Documents/ \n"), true},
        {QStringLiteral("/home/ann/Music"), true},
        {QStringLiteral("/home/ann/./Desktop/notes"), true},
        {QStringLiteral("~/Documentsfoo"), false},
        {QStringLiteral("~/Projects"), false},
        {QStringLiteral("/home/annex/Documents"), false},
        {QStringLiteral("/home/ann/documents"), false},
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("/Library/Application Support/com.apple.TCC"), true},
        {QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db"), true},
        {QStringLiteral("/srv/data"), false},
    };
    QStringList input;
    QStringList expected;
    for (const Case &c : cases) {
        input.append(c.path);
        if (c.isProtected)
            expected.append(c.path);
    }
    // The caller's own texts come back, untrimmed and in order.
    EXPECT_EQ(FullDiskAccessProbe::protectedSourcePaths(input, home), expected);
    // A home folder given with a trailing slash is the same home.
    EXPECT_EQ(FullDiskAccessProbe::protectedSourcePaths({QStringLiteral("~/Movies/x")}, QStringLiteral("/home/ann/")),
              QStringList{QStringLiteral("~/Movies/x")});
}

TEST(FullDiskAccessProbeTest, AccessIsGrantedWhenAProtectedFolderCanBeRead)
{
    QTemporaryDir home;
    // None of the folders exists: nothing is closed to us.
    EXPECT_TRUE(FullDiskAccessProbe::hasFullDiskAccess(home.path()));

    // Something that exists but is no readable folder or file (a pipe must not block the probe).
    const QByteArray fifo = QFile::encodeName(home.filePath(QStringLiteral("Desktop")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_FALSE(FullDiskAccessProbe::hasFullDiskAccess(home.path()));

    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Music")));
    EXPECT_TRUE(FullDiskAccessProbe::hasFullDiskAccess(home.path()));
}

TEST(FullDiskAccessProbeTest, AnUnreadableFolderIsNoAccess)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QTemporaryDir home;
    const QString documents = home.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkdir(documents));
    ASSERT_EQ(::chmod(QFile::encodeName(documents).constData(), 0), 0);
    EXPECT_FALSE(FullDiskAccessProbe::hasFullDiskAccess(home.path()));
    ::chmod(QFile::encodeName(documents).constData(), 0700);
}
