/*
 * Checks JSONFileProfileStore against a real folder: loading, private creation, writing through a
 * temporary file with a fallback, clearing leftovers, failure reports and links. The fixture
 * supplies a fresh temporary root and a sample workspace, and results are checked on disk as well
 * as through load(). ScriptedStore overrides the store's system-call hooks to force a name clash,
 * a failed write or a failed flush, and logs the flushes. The link tests make a root of their own
 * for each case, since each one needs a different layout.
 */
#include "Persistence/JSONFileProfileStore.h"
#include "Persistence/WorkspaceFileError.h"
#include "Persistence/WorkspaceFormatError.h"

#include "Support/HeldFileLock.h"
#include "Support/SampleWorkspace.h"
#include "Support/ScopedEnvironment.h"
#include "Support/ScopedUmask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace halvet;
using halvet::test::ScopedUmask;

namespace {

// Uses lstat, so a link reports its own mode and not that of its target. A failed call gives 0,
// which differs from the 0700 and 0600 the tests expect, so a missing entry fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
    // type, so a regular file with mode 0100600 gives 0600.
    return info.st_mode & 07777;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // An ASSERT in a helper returns from the helper alone: the failure is recorded, but the
    // calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A file that cannot be opened reads as no bytes, the same as an empty file, so an empty result
// does not prove that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in the folder, hidden entries included.
QStringList entriesOf(const QString &folder)
{
    // QDir::System matters for the link tests: without it Qt leaves out links whose target does
    // not exist. Sorting by name lets tests compare the list with a fixed order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A store whose system calls can be made to fail, and which records what each flush saw.
class ScriptedStore : public JSONFileProfileStore
{
public:
    using JSONFileProfileStore::JSONFileProfileStore;

    // Makes the temporary file's name predictable, so a test can put something in its place first;
    // while unset, the base class picks the id.
    std::optional<QUuid> fixedTemporaryID;
    int failingWrites = 0;  // how many of the next writes fail with ENOSPC
    int failingSyncs = 0;   // how many of the next flushes fail with EIO
    struct Sync
    {
        bool isFolder;
        mode_t mode;
    };
    // In call order, with a scripted failure included, because the entry is added before the
    // failure is decided.
    QList<Sync> syncs;

protected:
    QUuid makeTemporaryID() const override
    {
        return fixedTemporaryID ? *fixedTemporaryID : JSONFileProfileStore::makeTemporaryID();
    }
    qint64 writeSome(int fd, const char *data, qint64 size) override
    {
        if (failingWrites > 0) {
            --failingWrites;
            // errno is set as a failing write(2) would, since the store's error text is expected
            // to carry the system's message for it.
            errno = ENOSPC;
            return -1;
        }
        // Short writes exercise the loop that continues where the last write stopped.
        return JSONFileProfileStore::writeSome(fd, data, std::min<qint64>(size, 100));
    }
    bool syncToStorage(int fd) override
    {
        struct stat info {};
        ::fstat(fd, &info);
        // The mode is read from the open descriptor at the moment of the flush, so a file that is
        // tightened later would still show its earlier mode here.
        syncs.append({S_ISDIR(info.st_mode), static_cast<mode_t>(info.st_mode & 07777)});
        if (failingSyncs > 0) {
            --failingSyncs;
            errno = EIO;
            return false;
        }
        return JSONFileProfileStore::syncToStorage(fd);
    }
};

class JSONFileProfileStoreTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    // Two levels below the root, and neither exists when a test starts, so a save has to create
    // both unless the test makes them.
    QString folder() const { return m_root.filePath(QStringLiteral("config/Halvet")); }
    QString file() const { return folder() + QStringLiteral("/profiles.json"); }

    QTemporaryDir m_root;
    const PersistedWorkspaceState m_sample = test::SampleWorkspace::make();
};

TEST_F(JSONFileProfileStoreTest, MissingFileIsTheEmptyDocumentAndTouchesNothing)
{
    JSONFileProfileStore store(file());
    const PersistedWorkspaceState state = store.load();
    // A missing file starts at the current version 2, whereas a file holding {} is read as version
    // 1.
    EXPECT_EQ(state.schemaVersion, 2);
    EXPECT_TRUE(state.repositories.isEmpty());
    EXPECT_TRUE(state.plans.isEmpty());
    EXPECT_FALSE(state.onboardingCompleted);
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(JSONFileProfileStoreTest, FileHoldingAnEmptyObjectIsSchemaVersionOne)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    writeFile(file(), "{}");
    EXPECT_EQ(JSONFileProfileStore(file()).load().schemaVersion, 1);
}

TEST_F(JSONFileProfileStoreTest, SavedDocumentLoadsBackEqualWithInstantsCutToWholeSeconds)
{
    JSONFileProfileStore store(file());
    store.save(m_sample);
    EXPECT_EQ(store.load(), m_sample);

    PersistedWorkspaceState precise = m_sample;
    // 999 ms shows cutting and not rounding: 10:30:00.999 must come back as 10:30:00.
    precise.plans[0].lastRunAt = precise.plans[0].lastRunAt->addMSecs(999);
    store.save(precise);
    const PersistedWorkspaceState loaded = store.load();
    EXPECT_EQ(loaded.plans[0].lastRunAt, m_sample.plans[0].lastRunAt);
    EXPECT_EQ(loaded, m_sample);
}

TEST_F(JSONFileProfileStoreTest, SaveAlwaysWritesTheCurrentSchemaVersion)
{
    PersistedWorkspaceState old = m_sample;
    old.schemaVersion = 1;
    JSONFileProfileStore store(file());
    store.save(old);
    EXPECT_EQ(old.schemaVersion, 1);
    EXPECT_EQ(store.load().schemaVersion, 2);
    EXPECT_TRUE(readFile(file()).contains("\"schemaVersion\": 2"));
}

TEST_F(JSONFileProfileStoreTest, SaveCreatesMissingFoldersPrivately)
{
    // With a umask of 0 nothing is masked off, so the private modes below come from the store
    // itself.
    const ScopedUmask umask(0);
    JSONFileProfileStore store(file());
    store.save(m_sample);
    EXPECT_EQ(modeOf(m_root.filePath(QStringLiteral("config"))), 0700u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(entriesOf(folder()), QStringList{QStringLiteral("profiles.json")});
}

TEST_F(JSONFileProfileStoreTest, SaveTightensAnOpenFolderAndFile)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Modes are set by chmod because the ones given at creation depend on the umask of the
    // process.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    writeFile(file(), "{}");
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);

    JSONFileProfileStore(file()).save(m_sample);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(JSONFileProfileStoreTest, EveryFileThatIsWrittenIsPrivateFromTheStartAndTheFolderIsFlushedLast)
{
    const ScopedUmask umask(0);
    // The second pass fails the first write, which sends the save to the fallback; the flush rules
    // are the same on both ways.
    for (const bool directWriteFails : {false, true}) {
        SCOPED_TRACE(directWriteFails ? "fallback" : "direct");
        ScriptedStore store(file());
        store.failingWrites = directWriteFails ? 1 : 0;
        store.save(m_sample);

        ASSERT_FALSE(store.syncs.isEmpty());
        // Stops one short of the end: everything before the last flush must be a file with mode
        // 0600, and the last must be the folder.
        for (qsizetype index = 0; index + 1 < store.syncs.size(); ++index) {
            EXPECT_FALSE(store.syncs[index].isFolder);
            EXPECT_EQ(store.syncs[index].mode, 0600u);
        }
        EXPECT_TRUE(store.syncs.last().isFolder) << "the rename is flushed through the folder";
        EXPECT_EQ(store.load(), m_sample);
    }
}

TEST_F(JSONFileProfileStoreTest, AnEntryInTheWayOfTheTemporaryFileIsLeftAloneAndTheFallbackSaves)
{
    // The id is given in lower case, while the store writes it in upper case without braces in the
    // file name below.
    const QUuid id(QStringLiteral("12345678-9abc-4def-8123-456789abcdef"));
    const QString temporaryName = QStringLiteral(".profiles.json.halvet-tmp-12345678-9ABC-4DEF-8123-456789ABCDEF");
    const QString victim = m_root.filePath(QStringLiteral("victim.txt"));
    writeFile(victim, "untouched");

    // Following the link would overwrite victim.txt, and replacing the plain file would destroy
    // another process's data, so both entries have to survive.
    for (const bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "symbolic link" : "plain file");
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        const QString inTheWay = folder() + QLatin1Char('/') + temporaryName;
        // A plain file there is held by the save of another process that is still writing it.
        std::optional<test::HeldFileLock> runningSave;
        if (asLink) {
            ASSERT_TRUE(QFile::link(victim, inTheWay));
        } else {
            writeFile(inTheWay, "someone else's");
            // Taken before the save, because the store clears unlocked files with such a name as
            // leftovers. The optional lives to the end of the pass, so the lock covers the checks
            // too.
            runningSave.emplace(inTheWay);
            ASSERT_TRUE(runningSave->isHeld());
        }

        ScriptedStore store(file());
        store.fixedTemporaryID = id;
        store.save(m_sample);

        EXPECT_EQ(store.load(), m_sample);
        EXPECT_EQ(readFile(victim), QByteArray("untouched"));
        EXPECT_EQ(QFileInfo(inTheWay).isSymLink(), asLink);
        if (!asLink) {
            EXPECT_EQ(readFile(inTheWay), QByteArray("someone else's"));
        }
        // The entry in the way and the document are the whole content, so the fallback left no
        // file of its own.
        EXPECT_EQ(entriesOf(folder()), (QStringList{temporaryName, QStringLiteral("profiles.json")}));
        EXPECT_EQ(modeOf(file()), 0600u);
    }
}

// A save killed after it created its temporary file leaves the file behind: the next start (the
// first load) and the next save remove such files, but never one that a running save still holds.
TEST_F(JSONFileProfileStoreTest, StaleTemporaryFilesGoAtStartUpAndBeforeTheNextSave)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Two name patterns count as leftovers: -tmp- with an upper-case UUID and -save- with six
    // characters.
    const QString stale[] = {
        folder() + QStringLiteral("/.profiles.json.halvet-tmp-12345678-9ABC-4DEF-8123-456789ABCDEF"),
        folder() + QStringLiteral("/.profiles.json.halvet-save-a1B2c3"),
    };
    // Has a leftover's name, so the lock alone saves it; the file after it is not locked and is
    // spared for belonging to .other.json.
    const QString held = folder() + QStringLiteral("/.profiles.json.halvet-tmp-0F0F0F0F-0000-4000-8000-000000000001");
    const QString unrelated = folder() + QStringLiteral("/.other.json.halvet-tmp-12345678-9ABC-4DEF-8123-456789ABCDEF");
    for (const QString &path : {held, unrelated})
        writeFile(path, "kept");
    const test::HeldFileLock runningSave(held);
    ASSERT_TRUE(runningSave.isHeld());
    // Listed in the name order that entriesOf() gives: .other before .profiles.
    const QStringList keptEntries{QFileInfo(unrelated).fileName(), QFileInfo(held).fileName()};

    for (const bool atStartUp : {true, false}) {
        SCOPED_TRACE(atStartUp ? "start-up" : "next save");
        for (const QString &path : stale)
            writeFile(path, QByteArray(4096, 'x'));
        // A new store for each pass, since clearing at start-up belongs to a store's first load.
        // The second pass saves without loading, which shows that save() clears by itself.
        JSONFileProfileStore store(file());
        if (atStartUp) {
            store.load();
            EXPECT_EQ(entriesOf(folder()), keptEntries);
        } else {
            store.save(m_sample);
            EXPECT_EQ(entriesOf(folder()), keptEntries + QStringList{QStringLiteral("profiles.json")});
        }
    }
    EXPECT_EQ(readFile(held), QByteArray("kept"));
}

TEST_F(JSONFileProfileStoreTest, AFailedWriteOrFlushLeavesNoTemporaryFileAndSavesThroughTheFallback)
{
    // Each case fails one call, so the direct attempt uses up the failure and the fallback finds
    // working calls.
    const struct
    {
        const char *name;
        int failingWrites;
        int failingSyncs;
    } cases[] = {{"write fails", 1, 0}, {"flush fails", 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous pass's document, which could otherwise pass for the result of this
        // save.
        QDir(folder()).removeRecursively();
        ScriptedStore store(file());
        store.failingWrites = c.failingWrites;
        store.failingSyncs = c.failingSyncs;
        store.save(m_sample);
        EXPECT_EQ(store.load(), m_sample);
        EXPECT_EQ(entriesOf(folder()), QStringList{QStringLiteral("profiles.json")});
    }
}

TEST_F(JSONFileProfileStoreTest, WhenBothWritesFailThePreviousDocumentStays)
{
    JSONFileProfileStore(file()).save(m_sample);
    const QByteArray before = readFile(file());

    PersistedWorkspaceState changed = m_sample;
    changed.plans.clear();
    ScriptedStore store(file());
    // One failure for the direct write and one for the fallback.
    store.failingWrites = 2;
    try {
        store.save(changed);
        FAIL() << "save reported success";
    } catch (const WorkspaceFileError &error) {
        EXPECT_EQ(error.kind(), WorkspaceFileError::Kind::write);
        EXPECT_EQ(error.path(), file());
        // The ENOSPC set by writeSome() has to survive until the error is built to show up in the
        // text.
        EXPECT_TRUE(error.description().contains(qt_error_string(ENOSPC))) << error.description().toStdString();
    }
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(entriesOf(folder()), QStringList{QStringLiteral("profiles.json")});
}

TEST_F(JSONFileProfileStoreTest, AFolderThatCannotBeCreatedFailsTheSave)
{
    // With a plain file at config, the folder config/Halvet cannot be made.
    writeFile(m_root.filePath(QStringLiteral("config")), "a file where the folder belongs");
    try {
        JSONFileProfileStore(file()).save(m_sample);
        FAIL() << "save reported success";
    } catch (const WorkspaceFileError &error) {
        EXPECT_EQ(error.kind(), WorkspaceFileError::Kind::createFolder);
    }
    EXPECT_EQ(readFile(m_root.filePath(QStringLiteral("config"))), QByteArray("a file where the folder belongs"));
}

TEST_F(JSONFileProfileStoreTest, ADamagedFileFailsTheLoadAndStaysAsItIs)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Valid JSON, but the plan has no name, so the error carries an indexed key path. The text
    // written further down is cut off and fails already in parsing.
    const QByteArray damaged = R"({"plans": [{"id": "D0000000-0000-4000-8000-00000000000D"}]})";
    writeFile(file(), damaged);
    try {
        JSONFileProfileStore(file()).load();
        FAIL() << "loaded a plan without a name";
    } catch (const WorkspaceFormatError &error) {
        EXPECT_EQ(error.keyPath(), QStringLiteral("plans[0].name"));
    }
    writeFile(file(), "{\"plans\": [");
    EXPECT_THROW(JSONFileProfileStore(file()).load(), WorkspaceFormatError);
    EXPECT_EQ(readFile(file()), QByteArray("{\"plans\": ["));
    EXPECT_EQ(entriesOf(folder()), QStringList{QStringLiteral("profiles.json")});
}

TEST_F(JSONFileProfileStoreTest, AnUnreadableFileFailsTheLoad)
{
    // Permission bits do not stop root, so the chmod below would not make the read fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    JSONFileProfileStore(file()).save(m_sample);
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0), 0);
    try {
        JSONFileProfileStore(file()).load();
        FAIL() << "read a file without permission";
    } catch (const WorkspaceFileError &error) {
        // A file that exists but cannot be read must not pass for a missing one, which would load
        // as an empty document.
        EXPECT_EQ(error.kind(), WorkspaceFileError::Kind::read);
    }
}

// A workspace file, or its folder, that is a link leading nowhere (a drive not mounted, a loop)
// is a read error naming the link and where it leads, not a first run; a save then writes
// nothing, neither the link's place nor the missing folder.
TEST_F(JSONFileProfileStoreTest, ALinkThatCannotBeFollowedFailsTheLoadAndTheSaveWritesNothing)
{
    struct Case
    {
        const char *name;
        bool folderIsLink; // else the file is
        bool loop;         // else the link leads to a place not there
    };
    for (const Case &c : {Case{"dangling file", false, false}, Case{"file loop", false, true},
                          Case{"dangling folder", true, false}, Case{"folder loop", true, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString config = root.filePath(QStringLiteral("config"));
        ASSERT_TRUE(QDir().mkpath(config));
        const QString halvet = config + QStringLiteral("/Halvet");
        const QString profiles = halvet + QStringLiteral("/profiles.json");
        const QString link = c.folderIsLink ? halvet : profiles;
        if (!c.folderIsLink) {
            ASSERT_TRUE(QDir().mkpath(halvet));
        }
        // In a loop the link leads to a second link beside it that leads back: profiles.json to
        // profiles.json.loop to profiles.json. Otherwise the target lies under a folder that does
        // not exist.
        const QString leadsTo = c.loop ? link + QStringLiteral(".loop") : root.filePath(QStringLiteral("unmounted/dotfiles"));
        ASSERT_EQ(::symlink(QFile::encodeName(leadsTo).constData(), QFile::encodeName(link).constData()), 0);
        if (c.loop) {
            ASSERT_EQ(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(leadsTo).constData()), 0);
        }
        // Lists the folder that holds the link; with a linked folder that is config, as Halvet
        // itself cannot be opened.
        const QStringList before = entriesOf(c.folderIsLink ? config : halvet);

        JSONFileProfileStore store(profiles);
        try {
            store.load();
            FAIL() << "read an unreachable file as a first run";
        } catch (const WorkspaceFileError &error) {
            EXPECT_EQ(error.kind(), WorkspaceFileError::Kind::read);
            // The path is the workspace file even when the folder is the link; the system message
            // is what names the link.
            EXPECT_EQ(error.path(), profiles);
            EXPECT_TRUE(error.systemMessage().startsWith(link + QStringLiteral(" is a link to ") + leadsTo
                                                         + QStringLiteral(", which cannot be followed (")))
                << error.systemMessage().toStdString();
        }
        EXPECT_THROW(store.save(m_sample), WorkspaceFileError);
        EXPECT_EQ(entriesOf(c.folderIsLink ? config : halvet), before);
        // Creating missing folders must not reach through the link and make the target's parents.
        EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("unmounted"))));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

// A save through a link that leads somewhere writes where it leads; the link stays a link.
TEST_F(JSONFileProfileStoreTest, ASaveThroughALinkWritesWhereItLeadsAndKeepsTheLink)
{
    for (const bool folderIsLink : {false, true}) {
        SCOPED_TRACE(folderIsLink ? "folder" : "file");
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString dotfiles = root.filePath(QStringLiteral("dotfiles/Halvet"));
        ASSERT_TRUE(QDir().mkpath(dotfiles));
        const QString halvet = root.filePath(QStringLiteral("config/Halvet"));
        const QString profiles = halvet + QStringLiteral("/profiles.json");
        const QString real = dotfiles + QStringLiteral("/profiles.json");
        if (folderIsLink) {
            // Just the parent is made, since Halvet itself is to be the link. The target folder is
            // empty here, so the first save creates the document.
            ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("config"))));
            ASSERT_EQ(::symlink(QFile::encodeName(dotfiles).constData(), QFile::encodeName(halvet).constData()), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(halvet));
            writeFile(real, "{}");
            // A relative target counts from the link's own folder, config/Halvet, so ../../ leads
            // to the root.
            ASSERT_EQ(::symlink("../../dotfiles/Halvet/profiles.json", QFile::encodeName(profiles).constData()), 0);
        }
        const QString link = folderIsLink ? halvet : profiles;

        JSONFileProfileStore store(profiles);
        store.save(m_sample);
        store.save(m_sample); // a second save replaces the file it wrote, not the link
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(JSONFileProfileStore(real).load(), m_sample);
        EXPECT_EQ(store.load(), m_sample);
        EXPECT_EQ(entriesOf(dotfiles), QStringList{QStringLiteral("profiles.json")});
        if (!folderIsLink) {
            EXPECT_EQ(entriesOf(halvet), QStringList{QStringLiteral("profiles.json")});
        }
    }
}

TEST(JSONFileProfileStoreLocationTest, DefaultFileFollowsXdgConfigHome)
{
    const test::ScopedEnvironment configHome("XDG_CONFIG_HOME", QStringLiteral("/somewhere/config"));
    EXPECT_EQ(JSONFileProfileStore().fileURL(), QStringLiteral("/somewhere/config/Halvet/profiles.json"));
    for (const char *ignored : {"", "relative/config"}) {
        // Empty and relative values count as unset, as the XDG rules ask, and the path falls back
        // to .config in the home folder.
        qputenv("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(JSONFileProfileStore::defaultFileURL(), QDir::homePath() + QStringLiteral("/.config/Halvet/profiles.json"));
    }
    EXPECT_EQ(JSONFileProfileStore(QStringLiteral("/given/path.json")).fileURL(), QStringLiteral("/given/path.json"));
}

} // namespace
