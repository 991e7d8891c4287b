#include "Storage/SSHKnownHostsFile.h"
#include "Storage/SSHKnownHostsFileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace halvet {
namespace {

const QString ed25519 = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIN4AreODd5iSADRbZsC4eGvoISlHb/TTkQEn+GZUvaEH");
const QString ecdsa = QStringLiteral("ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBPq+9Q==");

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(SSHKnownHostsFileTest, TakesOnlyKeyLinesOfTheScan)
{
    const QString scan = QStringLiteral("# 127.0.0.1:2222 SSH-2.0-OpenSSH_9.2\n")
        + QStringLiteral("[127.0.0.1]:2222 ") + ed25519 + QLatin1Char('\n')
        + QStringLiteral("@revoked [127.0.0.1]:2222 ") + ecdsa + QLatin1Char('\n')
        + QStringLiteral("[127.0.0.1]:2222 ") + ecdsa + QStringLiteral(" trailing comment\n")
        + QStringLiteral("[127.0.0.1]:2222 ssh-ed25519 not*base64\n")
        + QStringLiteral("  [127.0.0.1]:2222 ") + ed25519 + QStringLiteral("  \n") // a repeat
        + QStringLiteral("[127.0.0.1]:2222 ") + ecdsa + QLatin1Char('\n');
    EXPECT_EQ(SSHKnownHostsFile::hostKeysFromScan(scan), (QStringList{ed25519, ecdsa}));
    EXPECT_TRUE(SSHKnownHostsFile::hostKeysFromScan(QStringLiteral("Connection refused")).isEmpty());
}

TEST(SSHKnownHostsFileTest, NamesTheServerAsSshLooksItUp)
{
    EXPECT_EQ(SSHKnownHostsFile::hostPattern(QStringLiteral("NAS.local"), 22), QStringLiteral("nas.local"));
    EXPECT_EQ(SSHKnownHostsFile::hostPattern(QStringLiteral("127.0.0.1"), 2222), QStringLiteral("[127.0.0.1]:2222"));
    EXPECT_EQ(SSHKnownHostsFile::hostPattern(QStringLiteral("::1"), 2222), QStringLiteral("[::1]:2222"));
    EXPECT_EQ(SSHKnownHostsFile::contents(QStringLiteral("nas"), 2222, {ed25519, QStringLiteral("x\n@cert-authority * y")}),
              "[nas]:2222 " + ed25519.toUtf8() + '\n');
}

TEST(SSHKnownHostsFileTest, WritesAPrivateFileAndRemovesOnlyItsOwn)
{
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("config/known_hosts"));
    const QString path = SSHKnownHostsFile::write(folder, QStringLiteral("loc"), QStringLiteral("127.0.0.1"), 2222,
                                                  {ed25519, ecdsa});
    EXPECT_EQ(path, QDir(folder).filePath(QStringLiteral("loc")));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(SSHKnownHostsFile::read(path, QStringLiteral("127.0.0.1"), 2222), (QStringList{ed25519, ecdsa}));
    EXPECT_TRUE(SSHKnownHostsFile::read(path, QStringLiteral("127.0.0.1"), 22).isEmpty());

    // Written again: replaced, still private.
    SSHKnownHostsFile::write(folder, QStringLiteral("loc"), QStringLiteral("127.0.0.1"), 2222, {ecdsa});
    EXPECT_EQ(SSHKnownHostsFile::read(path, QStringLiteral("127.0.0.1"), 2222), QStringList{ecdsa});
    EXPECT_EQ(modeOf(path), mode_t(0600));

    // A file the user keeps elsewhere is never removed, also when the path wanders back out.
    const QString users = scratch.filePath(QStringLiteral("known_hosts"));
    QFile(users).open(QIODevice::WriteOnly);
    SSHKnownHostsFile::removeIfInside(folder, users);
    SSHKnownHostsFile::removeIfInside(folder, folder + QStringLiteral("/../../known_hosts"));
    EXPECT_TRUE(QFileInfo::exists(users));
    SSHKnownHostsFile::removeIfInside(folder, path);
    EXPECT_FALSE(QFileInfo::exists(path));

    // A folder that cannot be made is reported with its path.
    try {
        SSHKnownHostsFile::write(users + QStringLiteral("/sub"), QStringLiteral("loc"), QStringLiteral("h"), 22, {ed25519});
        ADD_FAILURE() << "wrote below a file";
    } catch (const SSHKnownHostsFileError &error) {
        EXPECT_TRUE(error.description().contains(users)) << error.description().toStdString();
    }
}

} // namespace
} // namespace halvet
