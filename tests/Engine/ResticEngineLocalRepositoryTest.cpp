#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"
#include "Support/EngineTimeBound.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/EngineErrorCapture.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/ScopedStackLimit.h"
#include "Support/ResticWithoutReadCapabilities.h"
#include "Support/ScopedUmask.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet {
namespace {

using test::EngineTimeBound;
using test::PrivateRuntimeFolder;
using test::ResticRepositoryTemplate;
using test::ResticTestRepository;
using test::ScopedStackLimit;
using test::TestPaths;
using test::engineErrorOf;

void writeFile(const QString &path, const QByteArray &content, const std::optional<QDateTime> &modified = std::nullopt)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.flush(); // a later flush would set the time again
    if (modified) {
        ASSERT_TRUE(file.setFileTime(*modified, QFileDevice::FileModificationTime));
    }
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList namesOf(const QList<ResticNode> &nodes)
{
    QStringList names;
    for (const ResticNode &node : nodes)
        names << node.name;
    return names;
}

QDateTime utc(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), QTimeZone::utc());
}

// The restic processes whose command line names the text (the repository's folder).
QStringList resticProcessesNaming(const QString &text)
{
    QStringList found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0 || pid.toInt() == ::getpid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = cmdline.readAll();
        if (line.contains(QFile::encodeName(text)))
            found << pid;
    }
    return found;
}

// One repository with one snapshot of a small tree, shared by the browsing and restore cases
// (they only read it).
struct SharedSnapshot
{
    ResticRepositoryTemplate::Copy repository;
    QString source;      // the folder that was backed up
    QString snapshotID;
    EngineConnection connection;
};

SharedSnapshot *sharedSnapshot(std::string &failure)
{
    static std::unique_ptr<SharedSnapshot> shared;
    static std::string sharedFailure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        try {
            auto made = std::make_unique<SharedSnapshot>();
            made->repository = ResticRepositoryTemplate::shared()->makeCopy();
            made->source = QDir(made->repository.workFolder()).filePath(QStringLiteral("src"));
            const QDateTime old = utc(2024, 1, 1);
            for (const char *folder : {"alpha", "folder9", "Folder10", "policy/sub"})
                QDir().mkpath(made->source + QLatin1Char('/') + QLatin1String(folder));
            for (const char *file : {"a.txt", "B.txt", "file10.txt", "file2.txt", "-dash.txt", "name1.txt", "star*name[1].txt"})
                writeFile(made->source + QLatin1Char('/') + QLatin1String(file), QByteArray("content of ") + file);
            writeFile(made->source + QStringLiteral("/policy/newer-here.txt"), "snapshot N", old);
            writeFile(made->source + QStringLiteral("/policy/older-here.txt"), "snapshot O", old);
            writeFile(made->source + QStringLiteral("/policy/missing-here.txt"), "snapshot M", old);
            writeFile(made->source + QStringLiteral("/policy/sub/deep.txt"), "snapshot D", old);
            made->connection = EngineConnection::local(made->repository.repositoryPath(), made->repository.password(),
                                                       made->repository.cacheDirectory());
            EngineTimeBound bound;
            ResticEngine engine(TestPaths::resticExecutable());
            auto stream = engine.backup(made->connection, {made->source}, BackupOptions());
            while (auto event = stream.next(bound.token())) {
                if (const auto *summary = event->as<BackupProgressEvent::Summary>())
                    made->snapshotID = summary->event.snapshotID.value_or(QString());
            }
            if (made->snapshotID.isEmpty())
                throw std::runtime_error("the backup gave no snapshot");
            shared = std::move(made);
        } catch (const ResticEngineError &error) {
            sharedFailure = error.description().toStdString();
        } catch (const std::exception &error) {
            sharedFailure = error.what();
        }
    }
    failure = sharedFailure;
    return shared.get();
}

class ResticEngineLocalRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        if (!ResticRepositoryTemplate::unavailableReason().isEmpty())
            HALVET_SKIP_WITHOUT_TOOL(ResticRepositoryTemplate::unavailableReason().toStdString());
    }
    void TearDown() override { EXPECT_TRUE(m_runtime.secretFolders().isEmpty()); }

    SharedSnapshot &snapshot()
    {
        std::string failure;
        SharedSnapshot *shared = sharedSnapshot(failure);
        if (!shared)
            throw std::runtime_error("no shared snapshot: " + failure);
        return *shared;
    }

    static EngineConnection connectionTo(const ResticRepositoryTemplate::Copy &copy)
    {
        return EngineConnection::local(copy.repositoryPath(), copy.password(), copy.cacheDirectory());
    }

    // restic itself on the copy, for setting up histories and checking the repository afterwards.
    ResticProcessRunner::CommandOutput restic(const ResticRepositoryTemplate::Copy &copy, const QStringList &arguments)
    {
        return ResticProcessRunner().run(TestPaths::resticExecutable(), arguments, copy.resticEnvironment(), std::nullopt,
                                         {0}, {}, std::nullopt, m_bound.token());
    }

    template <typename Event>
    static QList<Event> drain(EventStream<Event> &stream, std::stop_token stopToken)
    {
        QList<Event> events;
        while (auto event = stream.next(stopToken))
            events.append(*event);
        return events;
    }

    PrivateRuntimeFolder m_runtime;
    ResticEngine m_engine{TestPaths::resticExecutable()};
    EngineTimeBound m_bound{std::chrono::seconds(180)};
};

// Source files restic may not read: the snapshot is still made, each unreadable file arrives as an
// error event and the run ends with the warning. restic writes one error record per file, without
// bound: the warning counts them and names the first few, in restic's order.
TEST_F(ResticEngineLocalRepositoryTest, BackupWithUnreadableFilesCompletesWithAShortWarning)
{
    const auto copy = ResticRepositoryTemplate::shared()->makeCopy();
    const QString source = QDir(copy.workFolder()).filePath(QStringLiteral("-source"));
    writeFile(source + QStringLiteral("/readable.txt"), "fine");
    writeFile(source + QStringLiteral("/big.bin"), QByteArray(3 * 1024 * 1024, 'x'));
    QStringList unreadable;
    for (int index = 1; index <= 5; ++index) {
        unreadable << source + QStringLiteral("/locked/secret%1.txt").arg(index);
        writeFile(unreadable.last(), "locked away");
        ASSERT_EQ(::chmod(QFile::encodeName(unreadable.last()).constData(), 0), 0);
    }

    const std::optional<QString> executable = test::ResticWithoutReadCapabilities::make(copy.workFolder());
    if (!executable)
        HALVET_SKIP_WITHOUT_TOOL("setpriv is needed to make a file unreadable for root");
    ResticEngine engine(*executable);
    const EngineConnection connection = connectionTo(copy);
    BackupOptions options;
    options.progressFPS = 60;
    options.tags = {QStringLiteral("first")};
    auto stream = engine.backup(connection, {source}, options);
    const QList<BackupProgressEvent> events = drain(stream, m_bound.token());

    ASSERT_GE(events.size(), 4);
    EXPECT_TRUE(events.first().is<BackupProgressEvent::Status>());
    qsizetype summaries = 0;
    QStringList errorItems;
    for (const BackupProgressEvent &event : events) {
        summaries += event.is<BackupProgressEvent::Summary>();
        if (const auto *error = event.as<BackupProgressEvent::Error>())
            errorItems << error->event.item.value_or(QString());
    }
    EXPECT_EQ(summaries, 1);
    QStringList sortedItems = errorItems;
    sortedItems.sort();
    EXPECT_EQ(sortedItems, unreadable);
    ASSERT_TRUE(events.last().is<BackupProgressEvent::CompletedWithWarnings>());
    const auto *warning = events.last().as<BackupProgressEvent::CompletedWithWarnings>();
    EXPECT_EQ(warning->message, QStringLiteral("Snapshot created with skipped unreadable files: 5 items (")
                                    + errorItems.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" and 2 more)."));
    EXPECT_EQ(warning->skippedCount, 5);
    EXPECT_EQ(warning->firstSkippedItems, errorItems.mid(0, 3));

    const QList<ResticSnapshot> snapshots = m_engine.listSnapshots(connection, m_bound.token());
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots.first().paths, QStringList(source));
    EXPECT_EQ(snapshots.first().tags, std::optional<QStringList>(QStringList(QStringLiteral("first"))));
    // The source whose name begins with "-" was backed up, not read as an option.
    const QList<ResticNode> listed = m_engine.listSnapshotDirectory(connection, snapshots.first().id, source, false, m_bound.token());
    EXPECT_EQ(namesOf(listed), QStringList({QStringLiteral("locked"), QStringLiteral("big.bin"), QStringLiteral("readable.txt")}));

    // The same backup without the unreadable files ends normally, with no warning.
    ASSERT_TRUE(QDir(source + QStringLiteral("/locked")).removeRecursively());
    auto second = engine.backup(connection, {source}, options);
    const QList<BackupProgressEvent> clean = drain(second, m_bound.token());
    ASSERT_FALSE(clean.isEmpty());
    EXPECT_TRUE(clean.last().is<BackupProgressEvent::Summary>());
    EXPECT_FALSE(m_bound.expired());
}

// restic backs up the sources that exist and mentions a missing one only on its error output,
// with exit status 0: the run ends with a warning that names it.
TEST_F(ResticEngineLocalRepositoryTest, BackupWithAMissingSourceCompletesWithAWarningNamingIt)
{
    const auto copy = ResticRepositoryTemplate::shared()->makeCopy();
    const QString source = QDir(copy.workFolder()).filePath(QStringLiteral("present"));
    const QString missing = QDir(copy.workFolder()).filePath(QStringLiteral("moved away"));
    writeFile(source + QStringLiteral("/file.txt"), "here");
    const EngineConnection connection = connectionTo(copy);
    auto stream = m_engine.backup(connection, {source, missing}, BackupOptions());
    const QList<BackupProgressEvent> events = drain(stream, m_bound.token());

    QStringList errorItems;
    qsizetype summaries = 0;
    for (const BackupProgressEvent &event : events) {
        summaries += event.is<BackupProgressEvent::Summary>();
        if (const auto *error = event.as<BackupProgressEvent::Error>())
            errorItems << error->event.item.value_or(QString());
    }
    EXPECT_EQ(summaries, 1);
    EXPECT_EQ(errorItems, QStringList(missing));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), BackupProgressEvent::completedWithWarnings(
                                 QStringLiteral("Snapshot created, but these sources do not exist and were not backed up: ") + missing,
                                 0, {}, {missing}));
    const QList<ResticSnapshot> snapshots = m_engine.listSnapshots(connection, m_bound.token());
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots.first().paths, QStringList(source));
}

TEST_F(ResticEngineLocalRepositoryTest, FlatListingDropsTheFolderAndSortsFoldersFirst)
{
    SharedSnapshot &shared = snapshot();
    const QList<ResticNode> nodes =
        m_engine.listSnapshotDirectory(shared.connection, shared.snapshotID, shared.source + QStringLiteral("//"), false, m_bound.token());
    EXPECT_EQ(namesOf(nodes), QStringList({"alpha", "folder9", "Folder10", "policy", "-dash.txt", "a.txt", "B.txt", "file2.txt",
                                           "file10.txt", "name1.txt", "star*name[1].txt"}));
    for (const ResticNode &node : nodes)
        EXPECT_EQ(QFileInfo(node.path).path(), shared.source);

    // The root: its own entry is dropped.
    const QList<ResticNode> root = m_engine.listSnapshotDirectory(shared.connection, shared.snapshotID, std::nullopt, false, m_bound.token());
    ASSERT_FALSE(root.isEmpty());
    for (const ResticNode &node : root)
        EXPECT_NE(node.path, QStringLiteral("/"));

    // Recursive: the whole subtree with the folder's own entry.
    const QList<ResticNode> tree = m_engine.listSnapshotDirectory(shared.connection, shared.snapshotID,
                                                                  shared.source + QStringLiteral("/policy"), true, m_bound.token());
    EXPECT_EQ(namesOf(tree), QStringList({"policy", "sub", "deep.txt", "missing-here.txt", "newer-here.txt", "older-here.txt"}));

    EXPECT_EQ(engineErrorOf([&] { m_engine.listSnapshotDirectory(shared.connection, "0000dead", std::nullopt, false, m_bound.token()); }).kind(),
              ResticEngineError::Kind::commandFailed);
}

TEST_F(ResticEngineLocalRepositoryTest, SearchMatchesGlobCharactersLiterally)
{
    SharedSnapshot &shared = snapshot();
    const auto find = [&](const QString &pattern) {
        QStringList names = namesOf(m_engine.findSnapshotNodes(shared.connection, shared.snapshotID, pattern, m_bound.token()));
        names.sort();
        return names;
    };
    // Brackets are not a character class: "name[1]" is not "name1".
    EXPECT_EQ(find(QStringLiteral("NAME[1]")), QStringList(QStringLiteral("star*name[1].txt")));
    EXPECT_EQ(find(QStringLiteral("name1")), QStringList(QStringLiteral("name1.txt")));
    // A pattern with a wildcard goes to restic as it is.
    EXPECT_EQ(find(QStringLiteral("file?.txt")), QStringList(QStringLiteral("file2.txt")));
    EXPECT_EQ(find(QStringLiteral("-dash")), QStringList(QStringLiteral("-dash.txt")));
    EXPECT_TRUE(find(QStringLiteral("no such name")).isEmpty());
}

// restic asks "Is there a repository at the following location?" whenever it cannot read the
// config file: only a config file that is not there is a missing repository. One that may not be
// read fails with restic's own cause.
TEST_F(ResticEngineLocalRepositoryTest, ARepositoryThatMayNotBeReadIsNotAMissingOne)
{
    const auto copy = ResticRepositoryTemplate::shared()->makeCopy();
    const std::optional<QString> executable = test::ResticWithoutReadCapabilities::make(copy.workFolder());
    if (!executable)
        HALVET_SKIP_WITHOUT_TOOL("setpriv is needed to make a folder unreadable for root");
    ResticEngine engine(*executable);
    const QByteArray folder = QFile::encodeName(copy.repositoryPath());
    ASSERT_EQ(::chmod(folder.constData(), 0), 0);
    const ResticEngineError error = engineErrorOf([&] { engine.listSnapshots(connectionTo(copy), m_bound.token()); });
    ::chmod(folder.constData(), 0700);
    EXPECT_EQ(error.kind(), ResticEngineError::Kind::commandFailed) << error.description().toStdString();
    EXPECT_TRUE(error.message().contains(QStringLiteral("unable to open config file: stat ") + copy.repositoryPath()
                                         + QStringLiteral("/config: permission denied")))
        << error.description().toStdString();

    const EngineConnection missing = EngineConnection::local(copy.workFolder() + QStringLiteral("/nothing-here"),
                                                             copy.password(), copy.cacheDirectory());
    EXPECT_EQ(engineErrorOf([&] { engine.listSnapshots(missing, m_bound.token()); }),
              ResticEngineError::repositoryNotFound(missing.backend.resticURI()));
}

// A repository folder this user may not write into: restic cannot make its lock there. That is no
// other program's lock: the backup, though told to wait for locks, ends at once with the
// permission's failure, and no lock notice comes.
TEST_F(ResticEngineLocalRepositoryTest, ARepositoryThatMayNotBeWrittenIsNoLock)
{
    const auto copy = ResticRepositoryTemplate::shared()->makeCopy();
    const std::optional<QString> executable = test::ResticWithoutReadCapabilities::make(copy.workFolder());
    if (!executable)
        HALVET_SKIP_WITHOUT_TOOL("setpriv is needed to make a folder read-only for root");
    ResticEngine engine(*executable);
    const QString source = QDir(copy.workFolder()).filePath(QStringLiteral("source"));
    writeFile(source + QStringLiteral("/file.txt"), "here");
    const QStringList folders{copy.repositoryPath(), copy.repositoryPath() + QStringLiteral("/locks")};
    for (const QString &folder : folders)
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    BackupOptions options;
    options.retryLockDuration = QStringLiteral("2m");
    const auto started = std::chrono::steady_clock::now();
    QList<BackupProgressEvent> events;
    const ResticEngineError error = engineErrorOf([&] {
        auto stream = engine.backup(connectionTo(copy), {source}, options);
        events = drain(stream, m_bound.token());
    });
    for (const QString &folder : folders)
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(error.kind(), ResticEngineError::Kind::repositoryNotWritable) << error.description().toStdString();
    EXPECT_EQ(error.description(), QStringLiteral("The repository at ") + copy.repositoryPath()
                                       + QStringLiteral(" cannot be written by this user (permission denied)."));
    for (const BackupProgressEvent &event : events)
        EXPECT_FALSE(event.is<BackupProgressEvent::LockWaiting>());
}

// restic skips a snapshot it does not know with a warning and no match (a blank ID searches every
// snapshot): the search fails instead of answering "nothing found".
TEST_F(ResticEngineLocalRepositoryTest, SearchOfASnapshotResticDoesNotKnowFails)
{
    SharedSnapshot &shared = snapshot();
    const struct
    {
        const char *id;
        const char *message;
    } cases[] = {
        {"zzzz", "no matching ID found for prefix \"zzzz\""},
        {"--help", "no matching ID found for prefix \"--help\""},
        {"", "No snapshot ID was given."},
        {" ", "No snapshot ID was given."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(engineErrorOf([&] {
                      m_engine.findSnapshotNodes(shared.connection, QString::fromUtf8(c.id), QStringLiteral("a"), m_bound.token());
                  }),
                  ResticEngineError::commandFailed(1, QString::fromUtf8(c.message)));
    }
    // The snapshot's short ID is known.
    EXPECT_FALSE(m_engine.findSnapshotNodes(shared.connection, shared.snapshotID.left(8), QStringLiteral("a.txt"), m_bound.token())
                     .isEmpty());
}

TEST_F(ResticEngineLocalRepositoryTest, ExtractionReplacesTheFileOnlyWhenResticSucceeds)
{
    SharedSnapshot &shared = snapshot();
    QTemporaryDir folder;
    const QString destination = folder.filePath(QStringLiteral("out/-dash copy.txt"));
    writeFile(destination, "what was there");
    struct stat before{};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &before), 0);

    m_engine.dumpFile(shared.connection, shared.snapshotID, shared.source + QStringLiteral("/-dash.txt"), destination, m_bound.token());
    EXPECT_EQ(contentOf(destination), QByteArray("content of -dash.txt"));
    struct stat after{};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file renamed into place, not rewritten in place
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("-dash copy.txt")));

    writeFile(destination, "keep me");
    EXPECT_EQ(engineErrorOf([&] {
                  m_engine.dumpFile(shared.connection, shared.snapshotID, shared.source + QStringLiteral("/no-such-file"), destination,
                                    m_bound.token());
              }).kind(),
              ResticEngineError::Kind::commandFailed);
    EXPECT_EQ(contentOf(destination), QByteArray("keep me"));
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("-dash copy.txt")));
}

// restic dumps a folder as a tar stream (an empty folder as 1024 zero bytes) and exits with 0:
// extraction takes only files.
TEST_F(ResticEngineLocalRepositoryTest, ExtractionRefusesWhatIsNotAFile)
{
    SharedSnapshot &shared = snapshot();
    QTemporaryDir folder;
    const QString destination = folder.filePath(QStringLiteral("out.txt"));
    writeFile(destination, "keep me");
    const struct
    {
        const char *name;
        QString snapshotID;
        QString nodePath;
        QString message;
    } cases[] = {
        {"empty folder", shared.snapshotID, shared.source + QStringLiteral("/alpha"),
         QStringLiteral("Cannot extract \"%1/alpha\": it is a folder, not a file.").arg(shared.source)},
        {"folder with files, trailing slash", shared.snapshotID, shared.source + QStringLiteral("/policy/"),
         QStringLiteral("Cannot extract \"%1/policy\": it is a folder, not a file.").arg(shared.source)},
        {"the root", shared.snapshotID, QStringLiteral("/"), QStringLiteral("Cannot extract \"/\": it is a folder, not a file.")},
        {"missing file", shared.snapshotID, shared.source + QStringLiteral("/missing.txt"),
         QStringLiteral("Cannot extract \"%1/missing.txt\": the snapshot holds no such file.").arg(shared.source)},
        {"blank snapshot ID", QString(), shared.source + QStringLiteral("/a.txt"), QStringLiteral("No snapshot ID was given.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engineErrorOf([&] { m_engine.dumpFile(shared.connection, c.snapshotID, c.nodePath, destination, m_bound.token()); }),
                  ResticEngineError::commandFailed(1, c.message));
        EXPECT_EQ(contentOf(destination), QByteArray("keep me"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("out.txt")));
    }
    // A path written without its leading slash still names the file.
    m_engine.dumpFile(shared.connection, shared.snapshotID, shared.source.mid(1) + QStringLiteral("/a.txt"), destination,
                      m_bound.token());
    EXPECT_EQ(contentOf(destination), QByteArray("content of a.txt"));
}

// Each conflict policy against a folder holding a newer and an older copy of two snapshot files
// and lacking a third.
TEST_F(ResticEngineLocalRepositoryTest, RestoreHonoursEachConflictPolicy)
{
    SharedSnapshot &shared = snapshot();
    struct Case
    {
        RestoreOverwriteBehavior policy;
        bool newerReplaced;
        bool olderReplaced;
    } cases[] = {
        {RestoreOverwriteBehavior::overwriteAlways, true, true},
        {RestoreOverwriteBehavior::skipExisting, false, false},
        {RestoreOverwriteBehavior::overwriteIfNewer, false, true},
    };
    const QString policyFolder = shared.source + QStringLiteral("/policy");
    for (const Case &testCase : cases) {
        SCOPED_TRACE(rawValue(testCase.policy).toStdString());
        QTemporaryDir target;
        const QString restored = target.path() + policyFolder;
        writeFile(restored + QStringLiteral("/newer-here.txt"), "local newer copy", utc(2025, 6, 1));
        writeFile(restored + QStringLiteral("/older-here.txt"), "local older copy", utc(2020, 6, 1));

        auto stream = m_engine.restore(shared.connection, shared.snapshotID, {QStringLiteral(" ") + policyFolder + QStringLiteral("\n")},
                                       target.path(), testCase.policy);
        const QList<RestoreProgressEvent> events = drain(stream, m_bound.token());
        ASSERT_FALSE(events.isEmpty());
        EXPECT_TRUE(events.last().is<RestoreProgressEvent::Summary>());

        EXPECT_EQ(contentOf(restored + QStringLiteral("/newer-here.txt")),
                  testCase.newerReplaced ? QByteArray("snapshot N") : QByteArray("local newer copy"));
        EXPECT_EQ(contentOf(restored + QStringLiteral("/older-here.txt")),
                  testCase.olderReplaced ? QByteArray("snapshot O") : QByteArray("local older copy"));
        EXPECT_EQ(contentOf(restored + QStringLiteral("/missing-here.txt")), QByteArray("snapshot M"));
        EXPECT_EQ(contentOf(restored + QStringLiteral("/sub/deep.txt")), QByteArray("snapshot D"));
        // Only the included folder was restored.
        EXPECT_FALSE(QFileInfo::exists(target.path() + shared.source + QStringLiteral("/a.txt")));
    }

    // A new subfolder: everything restored there, the files beside it untouched.
    QTemporaryDir chosen;
    writeFile(chosen.path() + policyFolder + QStringLiteral("/newer-here.txt"), "local newer copy", utc(2025, 6, 1));
    const QString subfolder = chosen.filePath(QStringLiteral("Halvet-Restore-test"));
    auto stream = m_engine.restore(shared.connection, shared.snapshotID, {shared.source + QStringLiteral("/star*name[1].txt"), policyFolder},
                                   subfolder, RestoreOverwriteBehavior::isolatedSubfolder);
    drain(stream, m_bound.token());
    EXPECT_EQ(contentOf(subfolder + policyFolder + QStringLiteral("/newer-here.txt")), QByteArray("snapshot N"));
    EXPECT_EQ(contentOf(subfolder + shared.source + QStringLiteral("/star*name[1].txt")), QByteArray("content of star*name[1].txt"));
    EXPECT_FALSE(QFileInfo::exists(subfolder + shared.source + QStringLiteral("/name1.txt")));
    EXPECT_EQ(contentOf(chosen.path() + policyFolder + QStringLiteral("/newer-here.txt")), QByteArray("local newer copy"));
}

// restic writes the files it could not restore to its error output, one record per failed step,
// and fails with their number only: each record arrives as an error event and the failure names
// the first items, each once.
TEST_F(ResticEngineLocalRepositoryTest, ARestoreThatCannotWriteSomeFilesNamesThem)
{
    SharedSnapshot &shared = snapshot();
    QTemporaryDir target;
    const QString policyFolder = shared.source + QStringLiteral("/policy");
    const QByteArray lockedFolder = QFile::encodeName(target.path() + policyFolder);
    ASSERT_TRUE(QDir().mkpath(target.path() + policyFolder));
    ASSERT_EQ(::chmod(lockedFolder.constData(), 0555), 0);
    const auto unlock = qScopeGuard([&] { ::chmod(lockedFolder.constData(), 0755); });
    const std::optional<QString> executable = test::ResticWithoutReadCapabilities::make(target.path());
    if (!executable)
        HALVET_SKIP_WITHOUT_TOOL("setpriv is needed to keep root from writing into a read-only folder");

    auto stream = ResticEngine(*executable).restore(shared.connection, shared.snapshotID, {policyFolder}, target.path(),
                                                    RestoreOverwriteBehavior::overwriteAlways);
    QList<RestoreProgressEvent> events;
    const ResticEngineError error = engineErrorOf([&] {
        while (auto event = stream.next(m_bound.token()))
            events.append(*event);
    });

    qsizetype records = 0;
    QStringList items;
    for (const RestoreProgressEvent &event : events) {
        const auto *failed = event.as<RestoreProgressEvent::Error>();
        if (!failed)
            continue;
        ++records;
        ASSERT_TRUE(failed->event.item);
        EXPECT_TRUE(failed->event.item->startsWith(policyFolder + QLatin1Char('/'))) << failed->event.item->toStdString();
        if (!items.contains(*failed->event.item))
            items << *failed->event.item;
    }
    ASSERT_GE(items.size(), 4) << error.description().toStdString();
    EXPECT_EQ(error, ResticEngineError::commandFailed(
                         1, QStringLiteral("Fatal: There were %1 errors. Could not restore %2 items (%3 and %4 more).")
                                .arg(records)
                                .arg(items.size())
                                .arg(items.mid(0, 3).join(QStringLiteral(", ")))
                                .arg(items.size() - 3)));
}

// An ID that looks like an option is only ever a snapshot ID: "--help" prints no help and
// "--target=…" chooses no folder. A blank ID (restic's "latest") restores nothing.
TEST_F(ResticEngineLocalRepositoryTest, RestoreTakesTheSnapshotIDNeverAsAnOption)
{
    SharedSnapshot &shared = snapshot();
    QTemporaryDir target;
    QTemporaryDir elsewhere;
    const struct
    {
        const char *name;
        QString snapshotID;
        QString message;
    } cases[] = {
        {"help", QStringLiteral("--help"), QStringLiteral("Fatal: failed to find snapshot: no matching ID found for prefix \"--help\"")},
        {"target", QStringLiteral("--target=") + elsewhere.path(),
         QStringLiteral("Fatal: failed to find snapshot: no matching ID found for prefix \"--target=%1\"").arg(elsewhere.path())},
        {"blank", QStringLiteral(" "), QStringLiteral("No snapshot ID was given.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = m_engine.restore(shared.connection, c.snapshotID, {shared.source + QStringLiteral("/a.txt")}, target.path(),
                                       RestoreOverwriteBehavior::overwriteAlways);
        EXPECT_EQ(engineErrorOf([&] { drain(stream, m_bound.token()); }), ResticEngineError::commandFailed(1, c.message));
        EXPECT_TRUE(QDir(target.path()).isEmpty());
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    }
}

// The target folder is made once nothing stands in the way, with the umask's mode; a restore that
// fails before writing into it takes away the folders it made.
TEST_F(ResticEngineLocalRepositoryTest, ARestoreMakesAMissingTargetAndTakesItAwayWhenItFails)
{
    SharedSnapshot &shared = snapshot();
    const test::ScopedUmask umask(022);
    QTemporaryDir chosen;
    const QString target = chosen.filePath(QStringLiteral("new/Halvet-Restore-test"));
    const struct
    {
        const char *name;
        QString snapshotID;
        QStringList includePaths;
    } failures[] = {
        {"restic finds no such snapshot", QStringLiteral("deadbeef"), {shared.source + QStringLiteral("/a.txt")}},
        {"only blank paths to include", shared.snapshotID, {QStringLiteral(" ")}},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.name);
        auto stream = m_engine.restore(shared.connection, c.snapshotID, c.includePaths, target,
                                       RestoreOverwriteBehavior::overwriteAlways);
        engineErrorOf([&] { drain(stream, m_bound.token()); });
        EXPECT_TRUE(QDir(chosen.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    auto stream = m_engine.restore(shared.connection, shared.snapshotID, {shared.source + QStringLiteral("/a.txt")}, target,
                                   RestoreOverwriteBehavior::overwriteAlways);
    drain(stream, m_bound.token());
    EXPECT_EQ(contentOf(target + shared.source + QStringLiteral("/a.txt")), QByteArray("content of a.txt"));
    for (const QString &made : {chosen.filePath(QStringLiteral("new")), target}) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0755u) << made.toStdString();
    }
}

// A history made with backup --time: one plan's prune keeps and removes what its preset says of
// the snapshots it marked and leaves everything else alone: another plan's snapshots, also those
// of a plan that backs up the same folder and more, the same plan's snapshots of another
// computer, and the snapshots of exactly its folder that no plan marked.
TEST_F(ResticEngineLocalRepositoryTest, FilteredPruneTouchesOnlyThePlansSnapshots)
{
    const auto copy = ResticRepositoryTemplate::shared()->makeCopy();
    const QString planA = QDir(copy.workFolder()).filePath(QStringLiteral("plan-a"));
    const QString planB = QDir(copy.workFolder()).filePath(QStringLiteral("plan-b"));
    writeFile(planA + QStringLiteral("/a.txt"), "a");
    writeFile(planB + QStringLiteral("/b.txt"), "b");
    const QString markA = QStringLiteral("halvet-plan:a");
    const QString markB = QStringLiteral("halvet-plan:b");
    const auto backupAt = [&](const QStringList &sources, const QString &host, int day, const QString &mark) {
        QStringList arguments{QStringLiteral("backup"), QStringLiteral("-q"), QStringLiteral("--host"), host, QStringLiteral("--time"),
                              QStringLiteral("2026-11-%1 12:00:00").arg(day, 2, 10, QLatin1Char('0')), QStringLiteral("--tag"),
                              QStringLiteral("halvet")};
        if (!mark.isEmpty())
            arguments << QStringLiteral("--tag") << mark;
        restic(copy, arguments + QStringList{QStringLiteral("--")} + sources);
    };
    for (int day = 2; day <= 9; ++day)
        backupAt({planA}, QStringLiteral("this-pc"), day, markA);
    backupAt({planB}, QStringLiteral("this-pc"), 3, markB);
    backupAt({planB}, QStringLiteral("this-pc"), 4, markB);
    for (int day = 2; day <= 6; ++day)
        backupAt({planB, planA}, QStringLiteral("this-pc"), day, markB);
    backupAt({planA}, QStringLiteral("other-pc"), 3, markA);
    backupAt({planA}, QStringLiteral("other-pc"), 4, markA);
    for (int day = 2; day <= 4; ++day)
        backupAt({planA}, QStringLiteral("this-pc"), day, QString());
    const EngineConnection connection = connectionTo(copy);
    ASSERT_EQ(m_engine.listSnapshots(connection, m_bound.token()).size(), 20);

    // Keep 3 daily, 2 weekly, 1 monthly of 8 days (a Monday to the next Monday): the last three
    // days stay (they are also the weeks' and the month's last), the other five go.
    const ForgetPruneResult result = m_engine.forgetAndPrune(
        connection, RetentionPreset::compact3d2w1m, ForgetFilter{QStringLiteral("this-pc"), {planA + QStringLiteral("/")}, markA},
        m_bound.token());
    EXPECT_EQ(result.keptSnapshotsCount, 3);
    EXPECT_EQ(result.removedSnapshotsCount, 5);
    EXPECT_EQ(result.preset, RetentionPreset::compact3d2w1m);
    // prune's report follows the JSON summary.
    EXPECT_TRUE(result.outputSummary.startsWith(QLatin1Char('['))) << result.outputSummary.left(200).toStdString();
    EXPECT_GT(result.outputSummary.count(QLatin1Char('\n')), 1);

    QMap<QString, QList<QDate>> remaining;
    for (const ResticSnapshot &snapshot : m_engine.listSnapshots(connection, m_bound.token())) {
        const bool unmarked = snapshot.tags == std::optional<QStringList>(QStringList{QStringLiteral("halvet")});
        remaining[(unmarked ? QStringLiteral("unmarked ") : QString()) + snapshot.hostname.value_or(QString()) + QLatin1Char(' ')
                  + snapshot.paths.join(QLatin1Char(','))]
            .prepend(snapshot.time.date());
    }
    EXPECT_EQ(remaining.value(QStringLiteral("this-pc ") + planA), QList<QDate>({{2026, 11, 7}, {2026, 11, 8}, {2026, 11, 9}}));
    EXPECT_EQ(remaining.value(QStringLiteral("unmarked this-pc ") + planA), QList<QDate>({{2026, 11, 2}, {2026, 11, 3}, {2026, 11, 4}}));
    EXPECT_EQ(remaining.value(QStringLiteral("this-pc ") + planB), QList<QDate>({{2026, 11, 3}, {2026, 11, 4}}));
    EXPECT_EQ(remaining.value(QStringLiteral("other-pc ") + planA), QList<QDate>({{2026, 11, 3}, {2026, 11, 4}}));
    EXPECT_EQ(remaining.value(QStringLiteral("this-pc ") + planA + QLatin1Char(',') + planB),
              QList<QDate>({{2026, 11, 2}, {2026, 11, 3}, {2026, 11, 4}, {2026, 11, 5}, {2026, 11, 6}}));

    // Keep-all counts the plan's snapshots and runs no forget.
    const ForgetPruneResult all = m_engine.forgetAndPrune(connection, RetentionPreset::keepAll,
                                                          ForgetFilter{QStringLiteral("other-pc"), {planA}, markA}, m_bound.token());
    EXPECT_EQ(all.keptSnapshotsCount, 2);
    EXPECT_EQ(all.outputSummary, QStringLiteral("Keep all snapshots (no-op)"));
    // A filter without a plan's mark holds nothing, and forgets nothing.
    const ForgetPruneResult unmarked = m_engine.forgetAndPrune(connection, RetentionPreset::compact3d2w1m,
                                                               ForgetFilter{QStringLiteral("this-pc"), {planA}}, m_bound.token());
    EXPECT_EQ(unmarked.keptSnapshotsCount, 0);
    EXPECT_EQ(unmarked.removedSnapshotsCount, 0);
    EXPECT_EQ(m_engine.listSnapshots(connection, m_bound.token()).size(), 15);

    // Without a filter the preset applies to every host, set of paths and tags alike: of the wider
    // plan's five days in one week, the last three stay and, as there are fewer weeks than asked,
    // the oldest; the plan's folder keeps its last three days, and the unmarked days 2 to 4 go.
    const ForgetPruneResult everywhere = m_engine.forgetAndPrune(connection, RetentionPreset::compact3d2w1m, m_bound.token());
    EXPECT_EQ(everywhere.keptSnapshotsCount, 11);
    EXPECT_EQ(everywhere.removedSnapshotsCount, 4);
    restic(copy, {QStringLiteral("check")});
}

// One folder's snapshots on overlapping days: those made before plans marked theirs (an older
// version's, tagged "halvet"), the plan's own at noon and another plan's later in the day. The
// plan's own are thinned by themselves, so no other snapshot takes their daily, weekly or monthly
// places; the unmarked ones and the other plan's all stay.
TEST_F(ResticEngineLocalRepositoryTest, FilteredPruneLeavesUnmarkedSnapshotsAlone)
{
    const auto copy = ResticRepositoryTemplate::shared()->makeCopy();
    const QString docs = QDir(copy.workFolder()).filePath(QStringLiteral("docs"));
    writeFile(docs + QStringLiteral("/a.txt"), "a");
    const ResticTestRepository cli(copy.repositoryPath(), copy.password(), copy.cacheDirectory());
    const QString host = QStringLiteral("this-pc");
    const QString own = QStringLiteral("halvet-plan:a");
    const QString other = QStringLiteral("halvet-plan:b");
    const auto at = [](int day, int hour) { return QDateTime(QDate(2026, 1, day), QTime(hour, 0), QTimeZone::utc()); };
    // 1 January 2026 is a Thursday: days 1 to 4 are one week, 5 to 10 the next. The unmarked
    // snapshots of days 4 to 6 are newer than the plan's of those days.
    for (int day = 1; day <= 6; ++day)
        cli.backup({docs}, host, at(day, 13), {QStringLiteral("halvet")});
    for (int day = 4; day <= 10; ++day)
        cli.backup({docs}, host, at(day, 12), {QStringLiteral("halvet"), own});
    for (int day = 7; day <= 10; ++day)
        cli.backup({docs}, host, at(day, 14), {QStringLiteral("halvet"), other});
    const EngineConnection connection = connectionTo(copy);
    const auto remaining = [&] {
        QMap<QString, QList<int>> days; // the plan's mark, or "unmarked" → the days left
        for (const ResticSnapshot &snapshot : m_engine.listSnapshots(connection, m_bound.token())) {
            const QStringList tags = snapshot.tags.value_or(QStringList());
            days[tags.contains(own) ? own : tags.contains(other) ? other : QStringLiteral("unmarked")].append(
                snapshot.time.toUTC().date().day());
        }
        for (QList<int> &list : days)
            std::sort(list.begin(), list.end());
        return days;
    };

    // Keep 3 daily, 2 weekly, 1 monthly. The plan's own: days 10, 9, 8 and the first week's last,
    // day 4 (the unmarked snapshot of that day is newer, and would have taken its place).
    const ForgetFilter filter{host, {docs}, own};
    ForgetPruneResult result = m_engine.forgetAndPrune(connection, RetentionPreset::compact3d2w1m, filter, m_bound.token());
    EXPECT_EQ(result.keptSnapshotsCount, 4);
    EXPECT_EQ(result.removedSnapshotsCount, 3);
    const QMap<QString, QList<int>> expected{
        {own, {4, 8, 9, 10}}, {other, {7, 8, 9, 10}}, {QStringLiteral("unmarked"), {1, 2, 3, 4, 5, 6}}};
    EXPECT_EQ(remaining(), expected);
    // Again: nothing more goes.
    result = m_engine.forgetAndPrune(connection, RetentionPreset::compact3d2w1m, filter, m_bound.token());
    EXPECT_EQ(result.keptSnapshotsCount, 4);
    EXPECT_EQ(result.removedSnapshotsCount, 0);
    EXPECT_EQ(remaining(), expected);
    restic(copy, {QStringLiteral("check")});
}

// A history longer than one command line can name: 2048 snapshots of one folder over twelve days
// (restic rewrite doubles them), under the smallest command line a Linux system allows (what a
// 512 KiB stack limit gives the programs it starts). The 2045 snapshots the preset removes go
// all the same.
TEST_F(ResticEngineLocalRepositoryTest, FilteredPruneOfALongHistory)
{
    const auto copy = ResticRepositoryTemplate::shared()->makeCopy();
    const QString source = QDir(copy.workFolder()).filePath(QStringLiteral("long"));
    writeFile(source + QStringLiteral("/a.txt"), "a");
    const ResticTestRepository cli(copy.repositoryPath(), copy.password(), copy.cacheDirectory());
    // restic rewrite tags its copies "rewrite" beside the plan's mark they keep.
    const QString mark = QStringLiteral("halvet-plan:long");
    cli.backup({source}, QStringLiteral("this-pc"), utc(2026, 1, 1), {mark});
    for (int day = 2; day <= 12; ++day)
        cli.copyEverySnapshotAt(utc(2026, 1, day));
    const EngineConnection connection = connectionTo(copy);
    ASSERT_EQ(m_engine.listSnapshots(connection, m_bound.token()).size(), 2048);

    ForgetPruneResult result;
    std::exception_ptr failure;
    {
        const ScopedStackLimit smallCommandLines(512 * 1024);
        ASSERT_TRUE(smallCommandLines.isValid());
        std::thread([&] {
            try {
                result = m_engine.forgetAndPrune(connection, RetentionPreset::compact3d2w1m,
                                                 ForgetFilter{QStringLiteral("this-pc"), {source}, mark}, m_bound.token());
            } catch (...) {
                failure = std::current_exception();
            }
        }).join();
    }
    ASSERT_FALSE(failure) << engineErrorOf([&] { std::rethrow_exception(failure); }).description().toStdString();
    // The newest of each of the last three days; they are also the last of their weeks and month.
    EXPECT_EQ(result.keptSnapshotsCount, 3);
    EXPECT_EQ(result.removedSnapshotsCount, 2045);
    QList<QDate> remaining;
    for (const ResticSnapshot &snapshot : m_engine.listSnapshots(connection, m_bound.token()))
        remaining.prepend(snapshot.time.toUTC().date());
    EXPECT_EQ(remaining, QList<QDate>({{2026, 1, 10}, {2026, 1, 11}, {2026, 1, 12}}));
    restic(copy, {QStringLiteral("check")});
}

// The dry run of a prune of the whole repository changes nothing and names exactly the snapshots
// the prune then removes: of every computer and every plan, under the one preset, with the marks
// and hosts that tell them apart. A repository without snapshots has nothing to remove.
TEST_F(ResticEngineLocalRepositoryTest, APreviewNamesWhatThePruneOfTheWholeRepositoryRemoves)
{
    const auto copy = ResticRepositoryTemplate::shared()->makeCopy();
    const EngineConnection connection = connectionTo(copy);
    EXPECT_EQ(m_engine.previewForget(connection, RetentionPreset::compact3d2w1m, m_bound.token()), RetentionPreview{});

    const QString docs = QDir(copy.workFolder()).filePath(QStringLiteral("docs"));
    writeFile(docs + QStringLiteral("/a.txt"), "a");
    const QStringList marked{QStringLiteral("halvet"), QStringLiteral("halvet-plan:7f3c1e52-0a4b-4c8d-9e1f-2a3b4c5d6e7f")};
    const ResticTestRepository cli(copy.repositoryPath(), copy.password(), copy.cacheDirectory());
    cli.backupWithHistory(docs, QStringLiteral("this-pc"), 8, marked);
    cli.backupWithHistory(docs, QStringLiteral("other-pc"), 6);
    // The ids listed now (snapshots made at the same time may come in either order).
    const auto listedIDs = [&] {
        QSet<QString> ids;
        for (const ResticSnapshot &snapshot : m_engine.listSnapshots(connection, m_bound.token()))
            ids.insert(snapshot.id);
        return ids;
    };
    const QSet<QString> before = listedIDs();
    ASSERT_EQ(before.size(), 14);

    const RetentionPreview all = m_engine.previewForget(connection, RetentionPreset::keepAll, m_bound.token());
    EXPECT_EQ(all.kept.size(), 14);
    EXPECT_TRUE(all.removed.isEmpty());
    const RetentionPreview preview = m_engine.previewForget(connection, RetentionPreset::compact3d2w1m, m_bound.token());
    EXPECT_EQ(listedIDs(), before);
    EXPECT_EQ(preview.kept.size() + preview.removed.size(), before.size());
    QSet<QString> previewed;
    QMap<QString, QStringList> removedTags; // by host
    for (const ResticSnapshot &snapshot : preview.removed) {
        previewed.insert(snapshot.id);
        removedTags[snapshot.hostname.value_or(QString())] = snapshot.tags.value_or(QStringList());
    }
    EXPECT_EQ(removedTags.keys(), (QStringList{QStringLiteral("other-pc"), QStringLiteral("this-pc")}));
    EXPECT_EQ(removedTags.value(QStringLiteral("this-pc")), marked);
    EXPECT_TRUE(removedTags.value(QStringLiteral("other-pc")).isEmpty());

    const ForgetPruneResult pruned = m_engine.forgetAndPrune(connection, RetentionPreset::compact3d2w1m, m_bound.token());
    EXPECT_EQ(before - listedIDs(), previewed);
    EXPECT_EQ(pruned.removedSnapshotsCount, preview.removed.size());
    EXPECT_EQ(pruned.keptSnapshotsCount, preview.kept.size());
}

// Cancelling a running backup or restore stops restic gently: no process, no password folder and
// no lock is left behind.
TEST_F(ResticEngineLocalRepositoryTest, CancellingBackupAndRestoreLeavesNothingBehind)
{
    const auto copy = ResticRepositoryTemplate::shared()->makeCopy();
    const QString source = QDir(copy.workFolder()).filePath(QStringLiteral("large"));
    QDir().mkpath(source);
    const QString sparse = source + QStringLiteral("/zeros.bin");
    QFile file(sparse);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(4) << 30)); // read for many seconds, stored as a few blobs
    file.close();
    const EngineConnection connection = connectionTo(copy);
    BackupOptions options;
    options.progressFPS = 20;

    {
        auto stream = m_engine.backup(connection, {source}, options);
        bool sawProgress = false;
        while (auto event = stream.next(m_bound.token())) {
            const auto *status = event->as<BackupProgressEvent::Status>();
            if (status && status->event.bytesDone.value_or(0) > 0) {
                sawProgress = true;
                break;
            }
        }
        ASSERT_TRUE(sawProgress);
        EXPECT_FALSE(resticProcessesNaming(copy.repositoryPath()).isEmpty());
        stream.cancel();
        const auto error = engineErrorOf([&] {
            while (stream.next(m_bound.token())) {
            }
        });
        EXPECT_EQ(error, ResticEngineError::cancelled());
    }
    EXPECT_TRUE(resticProcessesNaming(copy.repositoryPath()).isEmpty());
    EXPECT_TRUE(m_runtime.secretFolders().isEmpty());
    EXPECT_TRUE(m_engine.listSnapshots(connection, m_bound.token()).isEmpty());
    // check takes the exclusive lock: it fails at once if the backup left its lock.
    restic(copy, {QStringLiteral("check")});

    // A finished backup of a smaller file, then a restore of it cancelled mid-way.
    ASSERT_TRUE(QFile::resize(sparse, qint64(1) << 30));
    {
        auto stream = m_engine.backup(connection, {source}, options);
        drain(stream, m_bound.token());
    }
    const QList<ResticSnapshot> snapshots = m_engine.listSnapshots(connection, m_bound.token());
    ASSERT_EQ(snapshots.size(), 1);
    QTemporaryDir target;
    {
        auto stream = m_engine.restore(connection, snapshots.first().id, {}, target.path(), RestoreOverwriteBehavior::overwriteAlways);
        const auto first = stream.next(m_bound.token());
        ASSERT_TRUE(first.has_value());
        EXPECT_TRUE(first->is<RestoreProgressEvent::Status>());
        stream.cancel();
        const auto error = engineErrorOf([&] {
            while (stream.next(m_bound.token())) {
            }
        });
        EXPECT_EQ(error, ResticEngineError::cancelled());
    }
    EXPECT_TRUE(resticProcessesNaming(copy.repositoryPath()).isEmpty());
    EXPECT_TRUE(m_runtime.secretFolders().isEmpty());
    restic(copy, {QStringLiteral("check")});
}

} // namespace
} // namespace halvet
