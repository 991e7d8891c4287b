/*
 * Checks on a real file system how password files are laid out, wiped and removed, and which
 * leftover folders the sweep deletes. The shared fixture points XDG_RUNTIME_DIR at a temporary
 * folder first, so the sweeps work there and not in the runtime folder of whoever runs the tests.
 * A wiped file is also unlinked, so its bytes are read back through a hard link made beforehand in
 * a sibling folder. The sweep cases set folder times by hand instead of waiting.
 */
#include "Security/EphemeralFileError.h"
#include "Security/EphemeralPasswordFile.h"
#include "Support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet {
namespace {

// Gives the test its own private runtime folder (the temporary folder of the password files).
class PrivateRuntimeFolder : public ::testing::Test
{
protected:
    // A failed ASSERT in here makes GoogleTest skip the test body, so no test runs with a
    // half-built setup.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        runtime = m_root.filePath(QStringLiteral("runtime"));
        outside = m_root.filePath(QStringLiteral("outside"));
        ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(outside).constData(), 0700), 0);
        m_runtimeVariable.emplace("XDG_RUNTIME_DIR", runtime);
        // The sweeps delete folders, so a test may go on only if the class really resolves to the
        // private folder.
        ASSERT_EQ(EphemeralPasswordFile::temporaryFolder(), runtime);
    }

    static int mode(const QString &path)
    {
        // lstat reports on a link itself, not on its target. The mask keeps the setuid, setgid and
        // sticky bits, so a stray one fails the comparison, and the -1 for a failed call equals no
        // possible mode.
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            return -1;
        return int(status.st_mode & 07777);
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // The marker keeps a missing file from passing as an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // ASSERT macros need a function returning void, and they leave just this helper: the
        // calling test carries on after a failure. The bytes reach the disk when the QFile is
        // destroyed at the end.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }

    // A second name for the file's data, to look at the bytes after the file itself is deleted.
    QString keepLink(const QString &path, const QString &name)
    {
        const QString link = QDir(outside).filePath(name);
        // A hard link needs both names on one file system, which holds because both folders lie
        // under m_root. EXPECT is used since the function returns a value.
        EXPECT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        return link;
    }

    // Moves both the access and the modification time back by the given seconds, measured from the
    // wall clock that file times use.
    static void setAge(const QString &path, double seconds)
    {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const qint64 nanos = qint64(seconds * 1e9);
        struct timespec when = now;
        // Whole seconds and the remainder are subtracted apart, so the nanoseconds can drop below
        // zero and need a borrow. With now = 100 s + 200000000 ns and an age of 0.5 s, they become
        // -300000000, which the borrow turns into 99 s + 700000000 ns.
        when.tv_sec -= nanos / 1000000000;
        when.tv_nsec -= nanos % 1000000000;
        if (when.tv_nsec < 0) {
            when.tv_nsec += 1000000000;
            --when.tv_sec;
        }
        const struct timespec times[2] = {when, when};
        // utimensat rejects nanoseconds outside 0 to 999999999, hence the borrow above. The flag
        // dates a link itself instead of its target.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    QString runtime;
    QString outside;

private:
    QTemporaryDir m_root;
    // Declared after m_root and therefore destroyed before it: the override ends before the folder
    // it names is deleted.
    std::optional<test::ScopedEnvironment> m_runtimeVariable;
};

using EphemeralPasswordFileTest = PrivateRuntimeFolder;

TEST_F(EphemeralPasswordFileTest, HoldsExactlyThePasswordInAPrivateFolder)
{
    struct Case
    {
        QString password;
        qint64 byteLength;
    };
    // byteLength is the UTF-8 length but at least 64: 13 ASCII letters and spaces still give 64,
    // while ten repeats of three 3-byte characters give 90.
    const Case cases[] = {
        {QString(), 64},
        {QStringLiteral("correct horse"), 64},
        {QString(100, QLatin1Char('p')), 100},
        {QStringLiteral("密码✓").repeated(10), 90},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.password.toStdString());
        EphemeralPasswordFile file(testCase.password);
        EXPECT_EQ(QFileInfo(file.directoryURL()).absolutePath(), runtime);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^halvet-pw-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                        .match(QFileInfo(file.directoryURL()).fileName())
                        .hasMatch())
            << file.directoryURL().toStdString();
        EXPECT_EQ(file.fileURL(), file.directoryURL() + QStringLiteral("/pw.key"));
        EXPECT_EQ(mode(file.directoryURL()), 0700);
        EXPECT_EQ(mode(file.fileURL()), 0600);
        // The file holds just the password, with no padding and no newline, even where byteLength
        // says 64.
        EXPECT_EQ(contents(file.fileURL()), testCase.password.toUtf8());
        EXPECT_EQ(file.byteLength(), testCase.byteLength);
    }
}

TEST_F(EphemeralPasswordFileTest, CleanupZeroesTheBytesAndRemovesTheFolder)
{
    for (const QString &password : {QStringLiteral("short"), QString(100, QLatin1Char('x'))}) {
        auto file = std::make_unique<EphemeralPasswordFile>(password);
        // The link has to exist before the clean-up removes the first name. The password length in
        // its name (kept-5, kept-100) keeps the two rounds from colliding.
        const QString link = keepLink(file->fileURL(), QStringLiteral("kept-%1").arg(password.size()));
        const QString folder = file->directoryURL();
        file->cleanup();
        // "short" occupies 5 bytes on disk, yet 64 zeros are read back: the wipe writes byteLength
        // bytes and so lengthens a short file. byteLength must still answer after the clean-up.
        EXPECT_EQ(contents(link), QByteArray(qsizetype(file->byteLength()), '\0'));
        EXPECT_FALSE(QFileInfo::exists(file->fileURL()));
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST_F(EphemeralPasswordFileTest, CleanupRunsOnceWhateverCallsIt)
{
    auto file = std::make_shared<EphemeralPasswordFile>(QStringLiteral("secret"));
    const QString folder = file->directoryURL();
    file->cleanup();
    // Whatever appears at the same place later belongs to someone else: a second clean-up, or the
    // release of the last holder, must not touch it.
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/pw.key"), "new");
    file->cleanup();
    // With a second holder, resetting the first one destroys nothing. The destructor runs at
    // second.reset(), and that is the call which must leave the new file alone.
    std::shared_ptr<EphemeralPasswordFile> second = file;
    file.reset();
    second.reset();
    EXPECT_EQ(contents(folder + QStringLiteral("/pw.key")), QByteArray("new"));

    // Without an explicit clean-up, releasing the last holder does it.
    auto released = std::make_shared<EphemeralPasswordFile>(QStringLiteral("secret"));
    const QString releasedFolder = released->directoryURL();
    released.reset();
    EXPECT_FALSE(QFileInfo::exists(releasedFolder));
}

TEST(EphemeralFileErrorTest, DescriptionsNameTheErrorNumber)
{
    EXPECT_EQ(EphemeralFileError(EphemeralFileError::Kind::passwordFileCreationFailed, 17).description(),
              QStringLiteral("Failed to create ephemeral 0600 password file (errno 17)"));
    // The number appears in the two creation failures only; for an incomplete write the text stays
    // the same although 5 is passed in.
    EXPECT_EQ(EphemeralFileError(EphemeralFileError::Kind::passwordFileIncompleteWrite, 5).description(),
              QStringLiteral("Incomplete write to ephemeral password file"));
    EXPECT_EQ(EphemeralFileError(EphemeralFileError::Kind::askPassCreationFailed, 13).description(),
              QStringLiteral("Failed to create ephemeral SSH askpass script (errno 13)"));
    EXPECT_EQ(EphemeralFileError(EphemeralFileError::Kind::askPassIncompleteWrite, 5).description(),
              QStringLiteral("Incomplete write to ephemeral SSH askpass script"));
}

TEST_F(EphemeralPasswordFileTest, ZeroWipeOverwritesRegularFilesOnlyAndNeverFollowsALink)
{
    const QString target = QDir(outside).filePath(QStringLiteral("target"));
    writeFile(target, "precious");
    const QString link = QDir(runtime).filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // The link goes, but the eight bytes behind it stay: following it would have put zeros into
    // the target.
    EphemeralPasswordFile::zeroWipeAndUnlink(link, 64);
    EXPECT_EQ(contents(target), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    // Opening a FIFO for writing normally waits for a reader. None exists here, so such an open
    // would hang the test instead of failing it.
    const QString fifo = QDir(runtime).filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EphemeralPasswordFile::zeroWipeAndUnlink(fifo, 64); // must not block
    EXPECT_FALSE(QFileInfo::exists(fifo));

    const QString empty = QDir(runtime).filePath(QStringLiteral("empty"));
    writeFile(empty, "");
    const QString kept = keepLink(empty, QStringLiteral("empty-kept"));
    // The length is a minimum to write, not capped by the file's size: an empty file ends up with
    // 100 zero bytes under its second name.
    EphemeralPasswordFile::zeroWipeAndUnlink(empty, 100);
    EXPECT_EQ(contents(kept), QByteArray(100, '\0'));
    EXPECT_FALSE(QFileInfo::exists(empty));
}

// ---- The sweep

using StaleFolderSweepTest = PrivateRuntimeFolder;

TEST_F(StaleFolderSweepTest, RemovesFoldersByAgeAndName)
{
    const QString fresh = runtime + QStringLiteral("/halvet-pw-AAAA");
    const QString stale = runtime + QStringLiteral("/halvet-pw-BBBB");
    const QString preview = runtime + QStringLiteral("/halvet-ql-CCCC");
    const QString otherKind = runtime + QStringLiteral("/halvet-xx-DDDD");
    const QString plainFile = runtime + QStringLiteral("/halvet-pw-file");
    for (const QString &folder : {fresh, stale, preview, otherKind})
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    writeFile(plainFile, "left alone");
    // Times are set last, because creating "sub" or writing inside a folder renews that folder's
    // modification time. The sweep has to start within a second of this call, or the folder
    // reaches the limit of 600.
    setAge(fresh, 599);
    setAge(stale, 600);
    setAge(preview, 3600);
    setAge(otherKind, 3600);

    // With false the age decides, and the limit itself counts as stale: 600 goes while 599 stays.
    // The halvet-xx folder is old enough but has a prefix the sweep does not handle.
    EphemeralPasswordFile::sweepStaleDirectories(false, 600);
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(preview));
    EXPECT_TRUE(QFileInfo::exists(otherKind));
    EXPECT_EQ(contents(plainFile), QByteArray("left alone"));

    // With true the age no longer matters, so the fresh folder goes too. Only this call really
    // tests the plain file, which was never aged: its name matches, but it is no folder.
    EphemeralPasswordFile::sweepStaleDirectories(true, 600);
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QFileInfo::exists(otherKind));
    EXPECT_TRUE(QFileInfo::exists(plainFile));
}

TEST_F(StaleFolderSweepTest, WipesEveryFileBeforeRemovingTheFolder)
{
    const QString folder = runtime + QStringLiteral("/halvet-ql-1234");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/nested/deeper")));
    writeFile(folder + QStringLiteral("/small"), QByteArray(10, 'a'));
    // A dot file two levels down is missed by a listing that leaves out hidden entries or does not
    // descend, and 200000 bytes need more than a single small block of zeros.
    writeFile(folder + QStringLiteral("/nested/deeper/.hidden"), QByteArray(200000, 'b'));
    const QString small = keepLink(folder + QStringLiteral("/small"), QStringLiteral("small"));
    const QString large = keepLink(folder + QStringLiteral("/nested/deeper/.hidden"), QStringLiteral("large"));

    EphemeralPasswordFile::sweepStaleDirectories(true, 600);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Ten bytes become 64 zeros, while the large file is covered over its full size: the wipe
    // length is the larger of the two.
    EXPECT_EQ(contents(small), QByteArray(64, '\0'));
    EXPECT_EQ(contents(large), QByteArray(200000, '\0'));
}

TEST_F(StaleFolderSweepTest, FollowsNoLinkAndTouchesNothingItDoesNotOwn)
{
    // A link named like a password folder, pointing at a folder with a file.
    const QString victimFolder = QDir(outside).filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(victimFolder));
    writeFile(victimFolder + QStringLiteral("/data"), "victim data");
    ASSERT_EQ(::symlink(QFile::encodeName(victimFolder).constData(),
                        QFile::encodeName(runtime + QStringLiteral("/halvet-pw-link")).constData()),
              0);

    // Inside a real stale folder: a link to an outside file and a file of another user.
    const QString folder = runtime + QStringLiteral("/halvet-pw-5678");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outsideFile = QDir(outside).filePath(QStringLiteral("document"));
    writeFile(outsideFile, "outside document");
    ASSERT_EQ(::symlink(QFile::encodeName(outsideFile).constData(), QFile::encodeName(folder + QStringLiteral("/ln")).constData()), 0);
    const QString foreign = folder + QStringLiteral("/foreign");
    writeFile(foreign, "someone else's");
    // Giving a file to another user needs root or the equivalent capability; without it this
    // assertion ends the test. Adding 4242 gives a user id different from the current one.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), ::geteuid() + 4242, ::getegid()), 0);

    // A stale folder of another user.
    const QString foreignFolder = runtime + QStringLiteral("/halvet-pw-9999");
    ASSERT_TRUE(QDir().mkpath(foreignFolder));
    writeFile(foreignFolder + QStringLiteral("/file"), "theirs");
    ASSERT_EQ(::chown(QFile::encodeName(foreignFolder).constData(), ::geteuid() + 4242, ::getegid()), 0);

    // No folder was aged here, so the sweep is forced with true; otherwise everything would
    // survive for being fresh.
    EphemeralPasswordFile::sweepStaleDirectories(true, 600);
    EXPECT_EQ(contents(victimFolder + QStringLiteral("/data")), QByteArray("victim data"));
    EXPECT_TRUE(QFileInfo(runtime + QStringLiteral("/halvet-pw-link")).isSymLink());
    EXPECT_EQ(contents(outsideFile), QByteArray("outside document"));
    // A link inside a swept folder is itself removed, unlike the link in the runtime folder, which
    // merely has a matching name and stays.
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("/ln")).isSymLink());
    EXPECT_EQ(contents(foreign), QByteArray("someone else's"));
    EXPECT_EQ(contents(foreignFolder + QStringLiteral("/file")), QByteArray("theirs"));
}

} // namespace
} // namespace halvet
