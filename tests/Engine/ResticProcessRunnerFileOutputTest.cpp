/*
 * Runs shell scripts through ResticProcessRunner::runToFile and checks what lies at the
 * destination afterwards: the whole output after a success, the earlier content after a failure, a
 * cancellation or a failed replacement. The fixture gives each test its own temporary folder,
 * runner and destination path, and every call writes to the path the destination field holds at
 * that moment. Scripts touch a marker file where a test must know whether the child has started.
 * Errors are caught and compared as values, and a search beside the destination shows whether
 * temporary files were left.
 */
#include "Engine/ResticEngineError.h"
#include "Engine/ResticProcessRunner.h"
#include "Support/EngineErrorCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stop_token>
#include <thread>
#include <unistd.h>
#include <vector>

namespace halvet {
namespace {

using test::engineErrorOf;

const QString kShell = QStringLiteral("/bin/sh");

class ResticProcessRunnerFileOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The two folders in between are not created here, so a first run has to make them itself.
        destination = QDir(folder.path()).filePath("nested/deeper/restored.bin");
    }

    // Reads the destination field at the time of the call, so a test that wants another path sets
    // it first. The text pw-secret is passed as a secret and must not turn up in an error's
    // description.
    void runToFile(const QString &text, std::stop_token stopToken = {}, const QString &executable = kShell)
    {
        runner.runToFile(executable, {QStringLiteral("-c"), text}, {}, destination, QStringLiteral("/repo"), {QStringLiteral("pw-secret")},
                         stopToken);
    }

    void writeExisting(const QByteArray &content)
    {
        // QFile creates no missing folders, so they have to exist before the file is opened.
        QDir().mkpath(QFileInfo(destination).path());
        QFile file(destination);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray destinationContent() const
    {
        QFile file(destination);
        // The marker text keeps an absent file apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList leftoverTemporaryFiles() const
    {
        // Without the Hidden flag a leftover whose name begins with a dot would go unseen.
        return QDir(QFileInfo(destination).path())
            .entryList({QStringLiteral("*.halvet-tmp-*")}, QDir::Files | QDir::Hidden | QDir::System);
    }


    ResticProcessRunner runner;
    QTemporaryDir folder;
    QString destination;
};

TEST_F(ResticProcessRunnerFileOutputTest, WritesIntoNewFoldersAndReplacesAnExistingFile)
{
    // This makes 588,895 bytes, many times what a pipe or a single read usually holds, so a lost
    // or reordered piece would show.
    runToFile(QStringLiteral("seq 1 100000"));
    QByteArray expected;
    for (int number = 1; number <= 100000; ++number)
        expected += QByteArray::number(number) + '\n';
    EXPECT_EQ(destinationContent(), expected);

    // The new content is far shorter than the old, so any remainder of the first run would be seen
    // behind it.
    runToFile(QStringLiteral("printf 'second'"));
    EXPECT_EQ(destinationContent(), QByteArray("second"));
    // Neither the group nor others may read a restored file.
    EXPECT_EQ(QFileInfo(destination).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
}

TEST_F(ResticProcessRunnerFileOutputTest, FailureLeavesTheDestinationUntouched)
{
    writeExisting("old content");
    const struct
    {
        // The first case fails after output has been written, the second before any child exists,
        // which is why its script is empty.
        const char *name;
        QString text;
        QString executable;
        ResticEngineError::Kind kind;
    } cases[] = {
        {"non-zero exit", QStringLiteral("printf partial; echo 'Fatal: pw-secret failed' >&2; exit 1"), kShell,
         ResticEngineError::Kind::commandFailed},
        {"launch failure", QString(), QDir(folder.path()).filePath("missing-restic"), ResticEngineError::Kind::processLaunchFailed},
    };
    for (const auto &testCase : cases) {
        const ResticEngineError error = engineErrorOf([&] { runToFile(testCase.text, {}, testCase.executable); });
        EXPECT_EQ(error.kind(), testCase.kind) << testCase.name;
        EXPECT_FALSE(error.description().contains("pw-secret")) << testCase.name;
        EXPECT_EQ(destinationContent(), QByteArray("old content")) << testCase.name;
        EXPECT_TRUE(leftoverTemporaryFiles().isEmpty()) << testCase.name;
    }
}

TEST_F(ResticProcessRunnerFileOutputTest, CancellationLeavesTheDestinationUntouched)
{
    writeExisting("old content");
    const QString marker = QDir(folder.path()).filePath("started");
    std::stop_source early;
    early.request_stop();
    EXPECT_EQ(engineErrorOf([&] { runToFile(QStringLiteral("touch '%1'").arg(marker), early.get_token()); }),
              ResticEngineError::cancelled());
    // The second half waits for this same marker. If it existed already, that run would be stopped
    // before its child had written anything.
    EXPECT_FALSE(QFile::exists(marker));

    std::stop_source late;
    std::jthread canceller([&] {
        // Stop once the child has written part of its output.
        for (int waited = 0; waited < 10000 && !QFile::exists(marker); waited += 10)
            QThread::msleep(10);
        // Reached after about 10 s even without a marker, so the test cannot hang on a child that
        // never gets that far.
        late.request_stop();
    });
    EXPECT_EQ(engineErrorOf([&] {
                  // The output is printed before the marker is touched, so the stop meets a run
                  // that already has partial output.
                  runToFile(QStringLiteral("printf partial; touch '%1'; sleep 20").arg(marker), late.get_token());
              }),
              ResticEngineError::cancelled());
    EXPECT_EQ(destinationContent(), QByteArray("old content"));
    EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
}

TEST_F(ResticProcessRunnerFileOutputTest, FolderWithoutWriteAccessFailsBeforeStarting)
{
    QString lockedFolder;
    // The effective user decides, since permissions are checked against it.
    if (::geteuid() == 0) {
        // Root writes anywhere the permissions say no; sysfs refuses new files even to root.
        lockedFolder = QStringLiteral("/sys/kernel");
        if (!QFileInfo(lockedFolder).isDir())
            GTEST_SKIP() << "no sysfs to provide a folder that refuses new files";
    } else {
        lockedFolder = QDir(folder.path()).filePath("locked");
        QDir().mkpath(lockedFolder);
        // Reading and entering stay allowed; only creating files in the folder is refused.
        QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::ExeOwner);
    }
    destination = QDir(lockedFolder).filePath("restored.bin");
    // The marker lies in the writable temporary folder, so its absence means that the child never
    // ran and not that it could not write.
    const QString marker = QDir(folder.path()).filePath("started");
    // The folder's fault, named as such: restic never started.
    EXPECT_EQ(engineErrorOf([&] { runToFile(QStringLiteral("touch '%1'").arg(marker)); }),
              ResticEngineError::destinationNotWritable(lockedFolder, EACCES));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ResticProcessRunnerFileOutputTest, FailedReplacementKeepsWhatWasThere)
{
    // A non-empty folder in the destination's place cannot be replaced by a file.
    QDir().mkpath(destination);
    QFile inside(QDir(destination).filePath("keep.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("kept");
    inside.close();

    // The script itself succeeds and only the last step fails, so the error is the file system's
    // own and not a ResticEngineError.
    EXPECT_THROW(runToFile(QStringLiteral("printf new")), std::filesystem::filesystem_error);
    EXPECT_TRUE(QFileInfo(destination).isDir());
    EXPECT_TRUE(QFile::exists(inside.fileName()));
    EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
}

// Closes some of the program's standard descriptors for a while and puts them back, so that the
// runner's own files and pipes take the numbers 0–2 as they do in a program started without them.
class ClosedStandardDescriptors
{
public:
    explicit ClosedStandardDescriptors(const std::vector<int> &closed)
    {
        // All three are saved before the first is closed. The copies get numbers from 10 upwards,
        // so they do not occupy the numbers to be freed, and they are closed on exec, so no child
        // inherits them.
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            m_saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
        for (const int fd : closed) {
            m_closed.push_back(fd);
            ::close(fd);
        }
    }
    ~ClosedStandardDescriptors()
    {
        // dup2 first closes whatever holds the number by now, then puts the saved descriptor back.
        // The copies may be closed only after that.
        for (const int fd : m_closed)
            ::dup2(m_saved[fd], fd);
        for (const int saved : m_saved)
            ::close(saved);
    }

private:
    int m_saved[3] = {-1, -1, -1};
    std::vector<int> m_closed;
};

// Whatever numbers the destination file and the error pipe get, the child writes its output into
// the file and its errors into the pipe.
TEST_F(ResticProcessRunnerFileOutputTest, OutputArrivesWhenTheProgramRunsWithoutStandardDescriptors)
{
    // A new descriptor gets the lowest free number: with 0 and 2 closed, the first two opened
    // become 0 and 2.
    const std::vector<std::vector<int>> cases = {{0}, {0, 1}, {0, 2}, {0, 1, 2}, {1, 2}};
    for (const std::vector<int> &closed : cases) {
        SCOPED_TRACE(::testing::PrintToString(closed));
        // Removes the previous round's result, so that "restored" can only come from this round.
        QFile::remove(destination);
        // Holds the error of the run that should succeed, so it stays empty when all is well.
        std::optional<ResticEngineError> success;
        std::optional<ResticEngineError> failure;
        {
            // Nothing may print while the descriptors are closed: results are checked afterwards.
            const ClosedStandardDescriptors descriptors(closed);
            try {
                // The line on standard error must not end up in the file, which is compared with
                // "restored" alone.
                runToFile(QStringLiteral("printf restored; read line; echo \"input: $line\" >&2"));
            } catch (const ResticEngineError &error) {
                success = error;
            }
            try {
                runToFile(QStringLiteral("printf partial; echo 'Fatal: broken pack' >&2; exit 1"));
            } catch (const ResticEngineError &error) {
                failure = error;
            }
        }
        EXPECT_FALSE(success.has_value()) << (success ? success->description().toStdString() : std::string());
        EXPECT_EQ(destinationContent(), QByteArray("restored"));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), ResticEngineError::Kind::commandFailed);
        EXPECT_TRUE(failure->message().contains(QStringLiteral("Fatal: broken pack"))) << failure->message().toStdString();
        EXPECT_EQ(destinationContent(), QByteArray("restored"));
        EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
    }
}

TEST_F(ResticProcessRunnerFileOutputTest, ADestinationNameOfNameMaxBytesIsWritten)
{
    // "restored-" has 9 bytes and 246 more make 255, the longest file name Linux allows. A
    // temporary name formed by adding to this one would be too long to create.
    destination = QDir(folder.path()).filePath(QStringLiteral("restored-") + QString(246, QLatin1Char('n')));
    ASSERT_EQ(QFile::encodeName(QFileInfo(destination).fileName()).size(), 255);
    runToFile(QStringLiteral("printf 'long name'"));
    EXPECT_EQ(destinationContent(), QByteArray("long name"));
    EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
}

} // namespace
} // namespace halvet
