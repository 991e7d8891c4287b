/*
 * Exercises a file save that writes to a temporary file beside the target and renames it into
 * place on commit, against real files in a folder made for each test. Storage calls can be
 * replaced, which lets the tests observe the flushes and make a write or a flush fail with a
 * chosen errno. A forked process plays a save that is still running or was killed, to show which
 * leftover files a later save may remove. The calls go in the order create, write, commit; each
 * returns 0 or an errno, and an object dropped before its commit takes its temporary file with it.
 */
#include "Platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvet {
namespace {

// A file that cannot be opened gives "<missing>", so it can't be mistaken for an empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE returns from this helper only; the calling test goes on after a failure here.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// lstat describes a link itself and not the file it leads to.
struct stat statusOf(const QString &path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

class AtomicFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_target = m_folder.filePath(QStringLiteral("document.txt"));
    }

    // Everything in the folder, hidden entries included.
    QStringList entries() const
    {
        // The temporary names begin with a dot, so without the Hidden filter a leftover would go
        // unnoticed.
        return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_folder;
    QString m_target;
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetInOneRenameAndFlushesTheFolderLast)
{
    writeFile(m_target, "old");
    // A rename puts another inode under the name, whereas rewriting the file in place would keep
    // this one.
    const ino_t oldInode = statusOf(m_target).st_ino;
    QList<bool> synced; // whether each flushed descriptor was a folder
    // Only the flush is replaced. It notes what kind of descriptor it was given and then still
    // calls fsync, so the save runs as usual.
    AtomicFile file(AtomicFile::StorageCalls{{}, [&synced](int fd) {
                                                 struct stat status {};
                                                 ::fstat(fd, &status);
                                                 synced.append(S_ISDIR(status.st_mode));
                                                 return ::fsync(fd) == 0;
                                             }});
    // Given in lower case, the id appears in upper case in the temporary name below.
    const QUuid id(QStringLiteral("12345678-9abc-4def-8123-456789abcdef"));
    ASSERT_EQ(file.create(m_target, id), 0);
    EXPECT_EQ(file.temporaryPath(),
              QFile::encodeName(m_folder.filePath(QStringLiteral(".document.txt.halvet-tmp-12345678-9ABC-4DEF-8123-456789ABCDEF"))));
    // The mask 07777 strips the file type and leaves the permission bits: read and write for the
    // owner alone.
    EXPECT_EQ(statusOf(QFile::decodeName(file.temporaryPath())).st_mode & 07777, 0600u);
    ASSERT_EQ(file.write("new "), 0);
    ASSERT_EQ(file.write("content"), 0);
    EXPECT_EQ(contentOf(m_target), QByteArray("old")); // nothing changes before the commit

    ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(contentOf(m_target), QByteArray("new content"));
    EXPECT_NE(statusOf(m_target).st_ino, oldInode);
    // Exactly two flushes, first the file and then the folder. The content must reach storage
    // before the rename gives it the target's name, and the folder's flush makes the rename itself
    // last.
    EXPECT_EQ(synced, QList<bool>({false, true}));
    EXPECT_EQ(file.fd(), -1);
    EXPECT_EQ(entries(), QStringList(QStringLiteral("document.txt")));
}

// A step that fails reports its errno, removes the temporary file and leaves the target as it was:
// a flush that fails must not let a file that may be incomplete take the target's place.
TEST_F(AtomicFileTest, AFailingStepKeepsTheTargetAndLeavesNoTemporaryFile)
{
    const struct
    {
        const char *name;
        bool failWrite;
        bool failSync;
        bool folderInTheWay;
        // 0 marks a row where any error will do, since the test does not fix the errno of the
        // failed rename.
        int error;
    } cases[] = {
        {"write fails", true, false, false, ENOSPC},
        {"flush fails", false, true, false, EIO},
        {"rename fails", false, false, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left either a folder or a file under this name; the two calls
        // clear whichever it is.
        QDir(m_target).removeRecursively();
        QFile::remove(m_target);
        if (c.folderInTheWay) {
            // A folder that is not empty can't be replaced by renaming a file onto it, so the
            // commit fails at that step.
            ASSERT_TRUE(QDir().mkpath(m_target + QStringLiteral("/inside")));
        } else {
            writeFile(m_target, "old");
        }

        AtomicFile::StorageCalls calls;
        if (c.failWrite)
            calls.writeSome = [](int, const char *, qint64) -> qint64 {
                errno = ENOSPC;
                return -1;
            };
        if (c.failSync)
            calls.syncToStorage = [](int) {
                errno = EIO;
                return false;
            };
        AtomicFile file(calls);
        ASSERT_EQ(file.create(m_target), 0);
        // The commit runs only after a successful write, so the error compared below is that of
        // the first step that failed.
        int error = file.write("new");
        if (error == 0)
            error = file.commit();
        if (c.error != 0) {
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_NE(error, 0);
        }
        if (c.folderInTheWay) {
            EXPECT_TRUE(QFileInfo(m_target + QStringLiteral("/inside")).isDir());
        } else {
            EXPECT_EQ(contentOf(m_target), QByteArray("old"));
        }
        file.discard();
        // The target has the same name whether it is a file or the folder in the way, so one
        // expected list serves every row.
        EXPECT_EQ(entries(), QStringList(QStringLiteral("document.txt")));
    }
}

TEST_F(AtomicFileTest, AnEntryInTheWayIsNeverFollowedAndAnUnusedFileGoesAway)
{
    // Choosing the id here makes the temporary path known before create is called, so a link can
    // be put there first.
    const QUuid id = QUuid::createUuid();
    const QString inTheWay = QFile::decodeName(AtomicFile::temporaryPathFor(m_target, id));
    const QString victim = m_folder.filePath(QStringLiteral("victim"));
    writeFile(victim, "untouched");
    ASSERT_TRUE(QFile::link(victim, inTheWay));
    {
        // The inner scope runs the destructor before the checks that follow: an object whose
        // create failed must not remove an entry it did not make.
        AtomicFile file;
        EXPECT_EQ(file.create(m_target, id), EEXIST);
        EXPECT_EQ(file.fd(), -1);
        // Without an open descriptor the commit reports EBADF instead of renaming the entry in the
        // way.
        EXPECT_EQ(file.commit(), EBADF);
    }
    EXPECT_EQ(contentOf(victim), QByteArray("untouched"));
    EXPECT_TRUE(QFileInfo(inTheWay).isSymLink());
    ASSERT_TRUE(QFile::remove(inTheWay));

    // The name of its own is used when the usual one is taken; dropped unused, it is removed.
    {
        AtomicFile file;
        ASSERT_EQ(file.createUnique(m_target), 0);
        EXPECT_TRUE(QFileInfo(QFile::decodeName(file.temporaryPath())).fileName().startsWith(QStringLiteral(".document.txt.halvet-save-")));
        EXPECT_EQ(statusOf(QFile::decodeName(file.temporaryPath())).st_mode & 07777, 0600u);
        // No commit follows, so the end of the scope has to remove the file, and the target never
        // comes into being.
        ASSERT_EQ(file.write("partial"), 0);
    }
    EXPECT_EQ(entries(), QStringList(QStringLiteral("victim")));
}

// A save in another process that stops between creating its temporary file and the rename: it
// writes and then waits until it is killed. Gives the temporary file's path.
class WriterProcess
{
public:
    // The child sends its temporary path through a pipe, and the parent blocks until it has read
    // the line, so the file exists with its content once the constructor returns. If the child
    // fails, its end of the pipe closes, the read meets the end and the path stays empty, which
    // the test checks.
    explicit WriterProcess(const QString &target)
    {
        int channel[2];
        if (::pipe(channel) != 0)
            return;
        // The child never returns from this constructor: it waits in pause or leaves through
        // _exit, which runs no destructors, so it can't clean up the folder that the parent's test
        // still uses.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(channel[0]);
            AtomicFile file;
            if (file.create(target) == 0 && file.write("partial") == 0) {
                const QByteArray path = file.temporaryPath() + '\n';
                if (::write(channel[1], path.constData(), size_t(path.size())) == path.size()) {
                    for (;;)
                        ::pause();
                }
            }
            ::_exit(1);
        }
        ::close(channel[1]);
        // Up to the line feed: the writer keeps its end open while it waits.
        char c;
        while (::read(channel[0], &c, 1) == 1 && c != '\n')
            m_temporaryPath.append(c);
        ::close(channel[0]);
    }
    // Ends the child even when a failed assertion leaves the test early; otherwise it would wait
    // forever.
    ~WriterProcess() { kill(); }

    QString temporaryPath() const { return QFile::decodeName(m_temporaryPath); }
    // SIGKILL, as the crash test kills saves.
    void kill()
    {
        // waitpid returns once the child is gone and its descriptors are closed. The reset to -1
        // makes a second call do nothing, and the check matters because a pid of -1 would send the
        // signal to every process the user may reach.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    QByteArray m_temporaryPath;
};

TEST_F(AtomicFileTest, StaleTemporaryFilesOfTheTargetGoButNotOnesARunningSaveHolds)
{
    enum class Entry { plainFile, link, folder };
    using enum Entry;
    // A name must match in full: six characters after "halvet-save-" go, seven stay. The last two
    // rows have the shape of a temporary name but are a link and a folder, so they stay because of
    // their kind.
    const struct
    {
        const char *name;
        Entry kind;
        bool removed;
    } cases[] = {
        {".document.txt.halvet-tmp-12345678-9ABC-4DEF-8123-456789ABCDEF", plainFile, true},
        {".document.txt.halvet-save-a1B2c3", plainFile, true},
        {".document.txt.halvet-tmp-12345678-9abc-4def-8123-456789abcdef", plainFile, false}, // not a name it makes
        {".document.txt.halvet-tmp-1234", plainFile, false},
        {".document.txt.halvet-save-a1B2c3d", plainFile, false},
        {".other.txt.halvet-tmp-12345678-9ABC-4DEF-8123-456789ABCDEF", plainFile, false},
        {"document.txt.halvet-tmp-12345678-9ABC-4DEF-8123-456789ABCDEF", plainFile, false},
        {".document.txt.halvet-tmp-00000000-9ABC-4DEF-8123-456789ABCDEF", link, false},
        {".document.txt.halvet-save-LINK00", folder, false},
    };
    writeFile(m_folder.filePath(QStringLiteral("victim")), "untouched");
    QStringList kept{QStringLiteral("victim")};
    for (const auto &c : cases) {
        const QString path = m_folder.filePath(QString::fromLatin1(c.name));
        if (c.kind == plainFile)
            writeFile(path, "left behind");
        else if (c.kind == link)
            ASSERT_TRUE(QFile::link(m_folder.filePath(QStringLiteral("victim")), path));
        else
            ASSERT_TRUE(QDir().mkdir(path));
        if (!c.removed)
            kept.append(QString::fromLatin1(c.name));
    }

    // A save of the same target running in another process holds its temporary file.
    WriterProcess running(m_target);
    ASSERT_FALSE(running.temporaryPath().isEmpty());
    // Must remain the last entry of the list, as removeLast below takes it off again once the
    // writer is killed.
    kept.append(QFileInfo(running.temporaryPath()).fileName());
    // QDir and QStringList may order names differently, so both sides are sorted in the same way
    // before they are compared.
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };

    AtomicFile::removeStaleTemporaryFiles(m_target);
    EXPECT_EQ(sorted(entries()), sorted(kept));
    EXPECT_EQ(contentOf(running.temporaryPath()), QByteArray("partial"));

    // Killed, it leaves its file behind: the next save of the target removes it.
    running.kill();
    // SIGKILL leaves the writer no chance to clean up, so its file must still be there.
    ASSERT_TRUE(QFileInfo::exists(running.temporaryPath()));
    {
        // Nothing calls removeStaleTemporaryFiles here: an ordinary save has to clear the leftover
        // on its own.
        AtomicFile file;
        ASSERT_EQ(file.create(m_target), 0);
        ASSERT_EQ(file.write("whole"), 0);
        ASSERT_EQ(file.commit(), 0);
    }
    kept.removeLast();
    EXPECT_EQ(sorted(entries()), sorted(kept + QStringList{QStringLiteral("document.txt")}));
    EXPECT_EQ(contentOf(m_target), QByteArray("whole"));
    EXPECT_EQ(contentOf(m_folder.filePath(QStringLiteral("victim"))), QByteArray("untouched"));
}

// The lengths add up to 255 bytes: 85 x 3, and 102 x 2 + 4 + 47. With the leading dot and the 48
// bytes of ".halvet-tmp-" and a UUID, at most 206 bytes of the target's name fit. In the third
// name the four-byte character covers bytes 205 to 208, so a cut at 206 would split it.
TEST_F(AtomicFileTest, ATargetNameOfNameMaxBytesStillGetsATemporaryFileBesideIt)
{
    // Names of exactly NAME_MAX (255) bytes: ASCII, and characters of two, three and four bytes (a
    // surrogate pair) where the name is cut, which must not be cut in half.
    const QString names[] = {QString(255, QLatin1Char('n')), QString(85, QChar(0x65E5)),
                             QString(102, QChar(0x00E9)) + QStringLiteral("\U0001F600") + QString(47, QLatin1Char('x'))};
    for (const QString &name : names) {
        SCOPED_TRACE(name.left(8).toStdString());
        ASSERT_EQ(QFile::encodeName(name).size(), 255);
        const QString target = m_folder.filePath(name);
        writeFile(target, "old");
        // Both ways of naming the file save over the same target, so its content goes from "old"
        // to "first" to "second".
        for (const bool unique : {false, true}) {
            AtomicFile file;
            ASSERT_EQ(unique ? file.createUnique(target) : file.create(target), 0);
            const QByteArray temporaryName = file.temporaryPath().mid(file.temporaryPath().lastIndexOf('/') + 1);
            EXPECT_LE(temporaryName.size(), 255);
            // Whole characters only: the name reads back as the same bytes.
            EXPECT_EQ(QFile::encodeName(QFile::decodeName(temporaryName)), temporaryName);
            EXPECT_TRUE(temporaryName.startsWith('.' + QFile::encodeName(name.left(20))));
            ASSERT_EQ(file.write(unique ? "second" : "first"), 0);
            ASSERT_EQ(file.commit(), 0);
            EXPECT_EQ(contentOf(target), QByteArray(unique ? "second" : "first"));
        }
        EXPECT_EQ(entries(), QStringList(name));
        ASSERT_TRUE(QFile::remove(target));
    }
}

} // namespace
} // namespace halvet
