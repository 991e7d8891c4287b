/*
 * Restores files, folders, links and whole snapshots from real restic repositories through the
 * view model, and checks the bytes, permissions, links and messages that result. A common base
 * fixture opens the snapshot browser on a repository, and the suites built on it differ in the
 * snapshots they prepare. A typical test queues the file panel's answer, starts a restore, waits
 * until no restore is running and then reads the disk. The first suite shares one repository among
 * its tests, so its snapshots have to stay as they are, while the two link suites make a copy for
 * each test.
 */
#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "Support/CoordinatorHarness.h"
#include "Support/DiskEntries.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/ReadOnlyPlace.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/ScopedUmask.h"
#include "Support/TestPaths.h"
#include "Support/MissingTestTool.h"

#include "Engine/ResticEngine.h"
#include "Services/FilePreviewController.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet::test {
namespace {

// 251 letters and the four characters of ".txt" make 255, and as all are ASCII the count of
// characters is also the count of bytes.
const QString kLongName = QString(251, QLatin1Char('L')) + QStringLiteral(".txt"); // 255 bytes
// Above the preview's limit for a text, within the one for a picture.
constexpr qsizetype kLargeFileBytes = 12'500'000;

// The files of the backed-up folder by their path inside it: names with spaces, a leading "-", a
// backslash, a line break, Chinese text, the longest name a file system takes, a folder, and two
// large files.
QHash<QString, QByteArray> originalFiles()
{
    // Built once and then shared: QByteArray copies on write, so both large entries and later
    // calls refer to the same 12.5 million bytes.
    static const QByteArray large(kLargeFileBytes, 'x');
    return {
        {QStringLiteral("large.log"), large},
        {QStringLiteral("large.png"), large},
        {QStringLiteral("with space.txt"), "second version\n"},
        {QStringLiteral("-leading dash.txt"), "dash\n"},
        {QStringLiteral("back\\slash.txt"), "backslash\n"},
        {QStringLiteral("new\nline.txt"), "line break\n"},
        {QStringLiteral("中文 文件.txt"), QStringLiteral("中文内容\n").toUtf8()},
        {kLongName, QByteArray(3000, 'L')},
        {QStringLiteral("Folder – Ü/inner.txt"), "inner\n"},
    };
}

// Permissions of backed-up files that no umask gives.
QList<std::pair<QString, mode_t>> recordedModes()
{
    // A file created with the usual 0666 cannot get the execute bits of 0751 from a umask, and the
    // umasks used below (022 and 027) would give 0644 and 0640, not 0604. A match therefore shows
    // that the recorded mode was applied.
    return {{QStringLiteral("-leading dash.txt"), 0751}, {kLongName, 0604}};
}

// Looks at the entry itself and not through a link. The mask drops the file type and keeps the
// permission, setuid, setgid and sticky bits. A failed lstat gives 0, which equals no mode
// expected by these tests.
mode_t restoredModeOf(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A view model over the real coordinator and restic, its snapshot browser open on a repository.
class BrowsedRepositoryFixture : public ResticWorkbenchTest
{
protected:
    // Opens the browser on the repository and waits for its first folder.
    void openBrowser(const QString &repositoryPath, const QString &password)
    {
        // A fatal check in a helper ends the helper and not the test that called it, so the caller
        // goes on after a failure here.
        ASSERT_TRUE(scratch.isValid());
        start({.workspace = CoordinatorHarness::Workspace::inMemory});
        // The harness and the view model are used only past this point, when the test has not been
        // stopped.
        if (stopped())
            return;
        location = harness->addLocation(QStringLiteral("Drive"), RepositoryBackend::local(repositoryPath),
                                        RepositorySecrets{password, {}, {}, {}, {}});
        // The location was added through the harness, so the workspace is reloaded before the
        // browser is asked to open it by its id.
        await(viewModel->workspace().reloadWorkspace());
        viewModel->browser().openRestoreBrowser(location.id);
        // Both conditions are needed: the loading flag alone could be down before loading has
        // begun, and nodes alone could appear while snapshots are still being read. A first folder
        // without entries would run into the 60 second limit.
        ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().directoryNodes().isEmpty() && !viewModel->browser().isLoadingSnapshots(); },
                              std::chrono::seconds(60)));
    }

    // Searches just the folder the browser shows at the moment, so the right folder must be loaded
    // first. The node is returned by value and stays usable after the browser moves on. A missing
    // name records a failure without ending the test and gives an empty node.
    ResticNode nodeNamed(const QString &name) const
    {
        for (const ResticNode &node : viewModel->browser().directoryNodes()) {
            if (node.name == name)
                return node;
        }
        ADD_FAILURE() << "no node " << name.toStdString();
        return {};
    }

    // Returns at once when no restore is running, so it has to follow a call that has already
    // raised the flag. It tells that the restore has ended, not that it succeeded; callers check
    // the error message themselves.
    void waitForRestore() { ASSERT_TRUE(waitUntil([&] { return !viewModel->restores().isRestoring(); }, std::chrono::seconds(60))); }

    // The places chosen in the file panel lie in here, so a test can list this folder to find
    // anything left behind.
    QTemporaryDir scratch;
    // Kept for its id and for its credential id, which one test uses to delete the stored secrets.
    RepositoryProfile location;
};

// One local repository for the whole suite with two snapshots of the folder: the first one holds
// an older "with space.txt".
struct RestoreRepository
{
    ResticRepositoryTemplate::Copy copy;
    // An absolute path, which the restored trees repeat below their target folder.
    QString source;
    // The id of the second backup, whose files match originalFiles().
    QString newestSnapshot;
};

// One repository serves the suite, and tests count on its two snapshots and on the contents of the
// newest. A test that has to write into the repository's folder does so only to check that it is
// refused.
class RestoreEndToEndTest : public BrowsedRepositoryFixture
{
protected:
    static void SetUpTestSuite()
    {
        // Leaves shared null when restic or the template repository cannot be had; SetUp then
        // skips every test of the suite.
        if (!QFileInfo(TestPaths::resticExecutable()).isExecutable() || !ResticRepositoryTemplate::shared())
            return;
        shared = new RestoreRepository{ResticRepositoryTemplate::shared()->makeCopy(), {}, {}};
        shared->source = QDir(shared->copy.workFolder()).filePath(QStringLiteral("source"));
        // Writes everything in its newest form first. The older content of "with space.txt" is put
        // in place just for the first backup and then replaced again.
        const QHash<QString, QByteArray> files = originalFiles();
        ResticTestRepository::writeFiles(shared->source, files);
        // chmod is not subject to the umask, so the exact modes are on disk before the first
        // backup records them.
        for (const auto &[name, mode] : recordedModes())
            ::chmod(QFile::encodeName(QDir(shared->source).filePath(name)).constData(), mode);
        const ResticTestRepository restic(shared->copy.repositoryPath(), shared->copy.password(),
                                          shared->copy.cacheDirectory());
        // The file goes from "second version" to "first version", is backed up, and returns to
        // "second version" for the next backup. It is the one file whose bytes differ between the
        // snapshots.
        ResticTestRepository::writeFile(QDir(shared->source).filePath(QStringLiteral("with space.txt")),
                                        "first version\n");
        // The given times fix the order of the snapshots whatever the clock says: this one is from
        // 1 January and the next from 2 January.
        restic.backup({shared->source}, std::nullopt, QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
        ResticTestRepository::writeFile(QDir(shared->source).filePath(QStringLiteral("with space.txt")),
                                        files.value(QStringLiteral("with space.txt")));
        shared->newestSnapshot =
            restic.backup({shared->source}, std::nullopt, QDateTime(QDate(2026, 1, 2), QTime(12, 0)));
    }
    static void TearDownTestSuite()
    {
        delete shared;
        // Cleared so that a repeated run of the suite in the same process does not find a dangling
        // pointer if its setup returns early.
        shared = nullptr;
    }

    void SetUp() override
    {
        // Has to come before openBrowser, whose arguments dereference shared.
        if (!shared)
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        openBrowser(shared->copy.repositoryPath(), shared->copy.password());
    }

    // Restores through the folder panel into a new folder and returns that folder.
    QString restoredInto(const std::function<void()> &start, RestoreOverwriteBehavior policy,
                         const std::function<void(const QString &folder)> &prepare = {})
    {
        // A new random name for each call keeps the restores of one test apart from one another.
        const QString folder = QDir(scratch.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(folder);
        // Runs while the folder is still free of restored files, so a test can place files for the
        // restore to run into.
        if (prepare)
            prepare(folder);
        // The policy and the panel's answer have to be set before start(), which opens the panel
        // and begins the restore.
        viewModel->restores().chooseRestoreConflictPolicy(policy);
        environment.filePanels->answerNext(folder);
        start();
        waitForRestore();
        // A failed restore is recorded here but the folder is returned all the same, so the
        // caller's checks still run and show what did arrive.
        EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
        return folder;
    }

    // A restore repeats the absolute source path below its target. With folder "/t/x" and source
    // "/w/source" the files are in "/t/x/w/source"; the source brings its own leading slash, so no
    // separator is added.
    QString restoredSource(const QString &folder) const { return folder + shared->source; }

    // Owned by SetUpTestSuite and TearDownTestSuite. Null means that the suite has no repository.
    static inline RestoreRepository *shared = nullptr;
};

TEST_F(RestoreEndToEndTest, BrowseSearchHistoryAndPreviewAwkwardNames)
{
    // The list runs from newest to oldest, which is why another test takes the older snapshot from
    // index 1.
    ASSERT_EQ(viewModel->browser().snapshots().size(), 2);
    EXPECT_EQ(viewModel->browser().selectedSnapshotID(), shared->newestSnapshot);
    // The browser opens at the folder that was backed up and not at the root, so the names can be
    // read without walking down the path.
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), shared->source);
    QSet<QString> names;
    for (const ResticNode &node : viewModel->browser().directoryNodes())
        names.insert(node.name);
    // Sets are compared because the order of the listing is not under test here. Names with a
    // backslash or a line break have to arrive unescaped.
    EXPECT_EQ(names, (QSet<QString>{QStringLiteral("with space.txt"), QStringLiteral("-leading dash.txt"),
                                    QStringLiteral("back\\slash.txt"), QStringLiteral("new\nline.txt"),
                                    QStringLiteral("中文 文件.txt"), kLongName, QStringLiteral("Folder – Ü"),
                                    QStringLiteral("large.log"), QStringLiteral("large.png")}));

    // The path is looked up while the source folder is still listed, because loading the new
    // folder replaces the nodes that nodeNamed searches.
    await(viewModel->browser().loadDirectory(std::nullopt, nodeNamed(QStringLiteral("Folder – Ü")).path));
    ASSERT_EQ(viewModel->browser().directoryNodes().size(), 1);
    EXPECT_EQ(viewModel->browser().directoryNodes().first().name, QStringLiteral("inner.txt"));
    await(viewModel->browser().navigateUpDirectory());
    EXPECT_EQ(viewModel->browser().currentDirectoryPath(), shared->source);

    // The queries try text outside ASCII, a leading dash that a command line could take for an
    // option, and a backslash, which is an escape character in glob patterns. Each occurs in
    // exactly one of the backed-up names, so one result is expected.
    for (const QString &query : {QStringLiteral("中文"), QStringLiteral("-leading"), QStringLiteral("back\\slash")}) {
        viewModel->browser().editSearchQuery(query);
        await(viewModel->browser().runSnapshotSearch(), std::chrono::seconds(60));
        // Fatal, because the next lines dereference the optional result.
        ASSERT_TRUE(viewModel->browser().searchResults()) << query.toStdString();
        ASSERT_EQ(viewModel->browser().searchResults()->size(), 1) << query.toStdString();
        EXPECT_TRUE(viewModel->browser().searchResults()->first().name.contains(query)) << query.toStdString();
    }
    // Puts the browser back on the source folder, where the nodeNamed calls below look for their
    // files.
    await(viewModel->browser().loadDirectory(std::nullopt, shared->source));

    viewModel->browser().selectNode(nodeNamed(QStringLiteral("with space.txt")));
    viewModel->browser().loadVersionHistoryForSelectedNode();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isLoadingFileVersions(); }, std::chrono::seconds(60)));
    // One version from each snapshot, since this file's content changed between them.
    EXPECT_EQ(viewModel->browser().fileVersions().size(), 2);

    const QHash<QString, QByteArray> originals = originalFiles();
    // These two names are hard to keep on disk: one holds a line break, and the other fills all
    // 255 bytes, so a prefix or suffix added to it would make it too long for a file name.
    for (const QString &name : {QStringLiteral("new\nline.txt"), kLongName}) {
        viewModel->browser().previewNodeWithQuickLook(nodeNamed(name), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isPreviewingQuickLook(); }, std::chrono::seconds(60)));
        // The arrow on the optional is evaluated only when the check fails, which is when there is
        // a message.
        EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage()->toStdString();
        // The value is used as a plain file path, although the method speaks of a URL.
        const std::optional<QString> shown = viewModel->browser().quickLookController()->previewURL();
        ASSERT_TRUE(shown);
        EXPECT_EQ(ResticTestRepository::readFile(*shown), originals.value(name)) << name.toStdString();
    }
}

// Tries the 12,500,000 byte "large.log" in both languages, then the equally large "large.png". The
// message counts in decimal megabytes, so 12,500,000 bytes read as 12.5 MB, above the 10 MB for
// texts.
TEST_F(RestoreEndToEndTest, APreviewAboveTheLimitOfItsKindIsRefusedBeforeAnythingIsExtracted)
{
    const struct
    {
        AppLanguage language;
        QString message;
    } cases[] = {
        {AppLanguage::en,
         QStringLiteral("'large.log' is too large to preview (12.5 MB): previews open files of up to 10 MB.")},
        {AppLanguage::zhHans, QStringLiteral("「large.log」过大（12.5 MB），无法预览：预览最多打开 10 MB 的文件。")},
    };
    for (const auto &c : cases) {
        // Set before the preview is asked for, so that the refusal is worded in the language of
        // the case.
        viewModel->settings().setAppLanguage(c.language);
        viewModel->browser().previewNodeWithQuickLook(nodeNamed(QStringLiteral("large.log")), std::nullopt);
        // There is no wait before this check: a refusal has to be complete when the call returns,
        // with no work left running.
        EXPECT_FALSE(viewModel->browser().isPreviewingQuickLook());
        EXPECT_EQ(viewModel->activity().activeErrorMessage(), c.message);
        // Without a session directory there is no place into which a file could have been
        // extracted.
        EXPECT_FALSE(viewModel->browser().quickLookController()->sessionDirectory());
    }

    // A picture of the same size is read whole by the window, and has a limit of its own.
    viewModel->activity().dismissError();
    viewModel->browser().previewNodeWithQuickLook(nodeNamed(QStringLiteral("large.png")), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->browser().isPreviewingQuickLook(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    ASSERT_TRUE(viewModel->browser().quickLookController()->previewURL());
    // The full size shows that the picture was extracted whole and not cut off at the limit for
    // texts.
    EXPECT_EQ(QFileInfo(*viewModel->browser().quickLookController()->previewURL()).size(), kLargeFileBytes);
}

// Three files are restored over existing ones and a fourth to a new place, so the folder must hold
// four files at the end. The names are those most likely to go wrong in a command line or in a
// temporary file's name.
TEST_F(RestoreEndToEndTest, SingleFilesReplaceTheChosenFileWithTheSnapshotsBytes)
{
    const QHash<QString, QByteArray> originals = originalFiles();
    for (const QString &name : {QStringLiteral("new\nline.txt"), QStringLiteral("-leading dash.txt"), kLongName}) {
        const QString chosen = QDir(scratch.path()).filePath(name);
        // Without this file the test would show a restore to a new place and not a replacement.
        ResticTestRepository::writeFile(chosen, "to be replaced");
        environment.filePanels->answerNext(chosen);
        viewModel->restores().restoreSingleFileWithPanel(nodeNamed(name), std::nullopt);
        waitForRestore();
        EXPECT_EQ(ResticTestRepository::readFile(chosen), originals.value(name)) << name.toStdString();
        EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(chosen));
    }
    // The older version, from the version list's snapshot.
    const QString older = QDir(scratch.path()).filePath(QStringLiteral("older.txt"));
    environment.filePanels->answerNext(older);
    // Snapshots are listed newest first, so index 1 is the older one. The node comes from the
    // newest listing and the id decides which content is extracted.
    viewModel->restores().restoreSingleFileWithPanel(nodeNamed(QStringLiteral("with space.txt")), viewModel->browser().snapshots().at(1).id);
    waitForRestore();
    EXPECT_EQ(ResticTestRepository::readFile(older), "first version\n");
    // Only the chosen files are left: no temporary file stays behind.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// A single file restored into a read-only place (a write-protected card, a read-only share) fails
// saying the place is read-only, in either language: restic was never the fault.
TEST_F(RestoreEndToEndTest, ASingleFileIntoAReadOnlyPlaceSaysThePlaceIsReadOnly)
{
    const ReadOnlyPlace place;
    // Mounting needs rights that an ordinary run may lack, so the test is skipped and does not
    // fail.
    if (!place.isValid())
        GTEST_SKIP() << "no read-only place can be mounted here (it takes root)";
    // The first path is directly in the read-only place, the second in a folder "new" that does
    // not exist there. Both messages have to name the place itself and not the missing folder.
    for (const QString &chosen : {place.path() + QStringLiteral("/a.txt"), place.path() + QStringLiteral("/new/a.txt")}) {
        SCOPED_TRACE(chosen.toStdString());
        // The body ends in Chinese, so the second pass has to go back to English before it starts
        // its restore.
        viewModel->settings().setAppLanguage(AppLanguage::en);
        // Removes the first pass's error, which could otherwise be taken for the result of the
        // second.
        viewModel->activity().dismissError();
        environment.filePanels->answerNext(chosen);
        viewModel->restores().restoreSingleFileWithPanel(nodeNamed(QStringLiteral("with space.txt")), std::nullopt);
        waitForRestore();
        // Collected just to explain a failure: when no error message appears, the log tells what
        // the restore did.
        QStringList log;
        for (const ActivityLogEntry &entry : viewModel->activity().activityLog())
            log.append(entry.message());
        ASSERT_TRUE(viewModel->activity().activeErrorMessage()) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(*viewModel->activity().activeErrorMessage(),
                  QStringLiteral("The place '%1' is read-only: nothing can be restored into it. Choose another folder.")
                      .arg(place.path()));
        // No second restore is run: the message already on show has to follow the change of
        // language.
        viewModel->settings().setAppLanguage(AppLanguage::zhHans);
        EXPECT_EQ(*viewModel->activity().activeErrorMessage(),
                  QStringLiteral("「%1」是只读位置，无法恢复到此处。请选择其他文件夹。").arg(place.path()));
        EXPECT_FALSE(QFileInfo::exists(chosen));
    }
}

TEST_F(RestoreEndToEndTest, ARestoredFileHasThePermissionsTheSnapshotRecorded)
{
    // A new file is created with 0666, and 0666 without the bits of 027 is 0640, the value
    // expected where nothing is recorded and nothing replaced.
    const ScopedUmask umask(027);
    // A node from a listing that carries no mode keeps what it replaces, else gets a new file's.
    ResticNode unrecorded = nodeNamed(QStringLiteral("中文 文件.txt"));
    unrecorded.mode.reset();
    const struct
    {
        const char *name;
        ResticNode node;
        // The mode of a file placed at the chosen path beforehand; without a value the path is
        // left empty.
        std::optional<mode_t> replacedMode;
        // A recorded mode wins over both the replaced file and the umask: 0751 replaces 0600, and
        // 0604 keeps the read bit for others that 027 would remove. Without a recorded mode, a
        // replaced file's 0604 is kept.
        mode_t expected;
    } cases[] = {
        {"recorded, over a file", nodeNamed(QStringLiteral("-leading dash.txt")), 0600, 0751},
        {"recorded, a new file", nodeNamed(kLongName), std::nullopt, 0604},
        {"not recorded, over a file", unrecorded, 0604, 0604},
        {"not recorded, a new file", unrecorded, std::nullopt, 0640},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString chosen = QDir(scratch.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (c.replacedMode) {
            ResticTestRepository::writeFile(chosen, "to be replaced");
            // Set explicitly, because the mode writeFile leaves depends on the umask in force.
            ASSERT_EQ(::chmod(QFile::encodeName(chosen).constData(), *c.replacedMode), 0);
        }
        environment.filePanels->answerNext(chosen);
        viewModel->restores().restoreSingleFileWithPanel(c.node, std::nullopt);
        waitForRestore();
        EXPECT_FALSE(viewModel->activity().activeErrorMessage());
        // Checked along with the mode, so that right permissions on wrong or missing bytes do not
        // pass.
        EXPECT_EQ(ResticTestRepository::readFile(chosen), originalFiles().value(c.node.name));
        EXPECT_EQ(restoredModeOf(chosen), c.expected);
    }
}

// Makes one restore fail and cancels another, both aimed at the same existing file. In each case
// the user's bytes have to survive, so the chosen file may be replaced only after the content has
// arrived completely.
TEST_F(RestoreEndToEndTest, AFailedOrCancelledSingleFileRestoreLeavesTheExistingFileUntouched)
{
    const QString chosen = QDir(scratch.path()).filePath(QStringLiteral("中文 文件.txt"));
    ResticTestRepository::writeFile(chosen, "the user's own");

    ResticNode missing = nodeNamed(QStringLiteral("中文 文件.txt"));
    // Only the path is changed, to one the snapshot does not hold. The request looks valid until
    // the content is asked for.
    missing.path += QStringLiteral(".gone");
    environment.filePanels->answerNext(chosen);
    viewModel->restores().restoreSingleFileWithPanel(missing, std::nullopt);
    waitForRestore();
    EXPECT_TRUE(viewModel->activity().activeErrorMessage());
    EXPECT_EQ(ResticTestRepository::readFile(chosen), "the user's own");

    environment.filePanels->answerNext(chosen);
    viewModel->restores().restoreSingleFileWithPanel(nodeNamed(QStringLiteral("中文 文件.txt")), std::nullopt);
    // Cancelled straight after the start, with no wait in between, so that the restore is still
    // under way.
    viewModel->restores().cancelActiveRestore();
    waitForRestore();
    // The newest entry is first in the log. A cancelled restore is reported there as such.
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Single-file restore cancelled."));
    EXPECT_EQ(ResticTestRepository::readFile(chosen), "the user's own");
    // The user's file alone may be left; hidden files are listed too, so a partly written
    // temporary file would show.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(chosen).fileName()});
}

TEST_F(RestoreEndToEndTest, ARefusedOrFailedRestoreLeavesNoFolderAndNamesThePlaceTheUserChose)
{
    const QString repository = shared->copy.repositoryPath();
    // Hidden entries are included so that a leftover whose name begins with a dot is noticed as
    // well.
    const auto entriesOf = [](const QString &folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // Taken before any restore, as the state the repository's top folder must still have after the
    // refusal.
    const QStringList repositoryEntries = entriesOf(repository);
    const QString cannotWrite = QStringLiteral("Cannot write to '%1': it is inside this Storage Location's repository.");

    // A single file onto the repository's config: refused in the name of the chosen file.
    const QString config = repository + QStringLiteral("/config");
    // Read beforehand so that the file can be compared byte for byte after the refused restore.
    const QByteArray configBytes = ResticTestRepository::readFile(config);
    environment.filePanels->answerNext(config);
    viewModel->restores().restoreSingleFileWithPanel(nodeNamed(QStringLiteral("with space.txt")), std::nullopt);
    waitForRestore();
    // Only the start is compared: it names the chosen file and the reason, and further text may
    // follow.
    EXPECT_TRUE(viewModel->activity().activeErrorMessage().value_or(QString()).startsWith(cannotWrite.arg(config)))
        << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(ResticTestRepository::readFile(config), configBytes);
    EXPECT_EQ(entriesOf(repository), repositoryEntries);

    // A folder into a new folder of its own: none is made until the restore can go ahead, and one
    // that fails before writing anything is taken away.
    viewModel->restores().chooseRestoreConflictPolicy(RestoreOverwriteBehavior::isolatedSubfolder);
    // A copy of the id, which browsed() uses to find the real snapshot whichever one is selected
    // at the time.
    const QString newest = shared->newestSnapshot;
    // Taken now, while the newest snapshot is listed; the cases below select other snapshots,
    // after which the lookup could fail.
    const ResticNode folder = nodeNamed(QStringLiteral("Folder – Ü"));
    // Gives a copy of the newest snapshot under another id. With "deadbeef" it looks like a real
    // one to the view model, yet the repository has no such snapshot; with the newest id it is the
    // real one again.
    const auto browsed = [&](const QString &id) {
        for (ResticSnapshot snapshot : viewModel->browser().snapshots()) {
            if (snapshot.id == newest) {
                snapshot.id = id;
                return snapshot;
            }
        }
        return ResticSnapshot();
    };
    const struct
    {
        const char *name;
        bool intoTheRepository;
        // Runs just before the restore of its case. The order of the cases matters: deleting the
        // secrets comes last, because no later restore from this location could open the
        // repository.
        std::function<void()> prepare;
    } cases[] = {
        {"into the location's own repository", true, [] {}},
        {"of a snapshot restic cannot find", false,
         [&] { await(viewModel->browser().selectSnapshot(browsed(QStringLiteral("deadbeef")))); }},
        {"with the location's key gone", false,
         [&] {
             // Goes back to the real snapshot first, while the key is still there, so that the
             // missing key is the cause of the failure and not the unknown id of the case before.
             await(viewModel->browser().selectSnapshot(browsed(newest)));
             harness->credentials().deleteSecrets(location.credentialID);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Clears the error of the previous case, so the one found below belongs to this restore.
        viewModel->activity().dismissError();
        const QString chosen =
            c.intoTheRepository ? repository : QDir(scratch.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Does nothing for the repository, which exists already, and makes the new folder for the
        // other cases.
        QDir().mkpath(chosen);
        const QStringList before = entriesOf(chosen);
        environment.filePanels->answerNext(chosen);
        viewModel->restores().restoreDirectoryWithPanel(folder);
        waitForRestore();
        EXPECT_TRUE(viewModel->activity().activeErrorMessage());
        // Equal listings mean that no new folder was left in the chosen one, whether the restore
        // was refused at once or failed later.
        EXPECT_EQ(entriesOf(chosen), before);
    }
}

TEST_F(RestoreEndToEndTest, AnIsolatedRestoreFolderIsAsOpenAsAnyNewFolder)
{
    // A new folder is created with 0777, and 0777 without the bits of 022 is 0755. A folder made
    // as a private temporary one would have 0700 and fail the check below.
    const ScopedUmask umask(022);
    // The lambda runs inside restoredInto, so the policy and the panel's answer are in place by
    // the time the restore begins.
    const QString chosen = restoredInto([&] { viewModel->restores().restoreDirectoryWithPanel(nodeNamed(QStringLiteral("Folder – Ü"))); },
                                        RestoreOverwriteBehavior::isolatedSubfolder);
    const QStringList made = QDir(chosen).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(restoredModeOf(QDir(chosen).filePath(made.first())), 0755u);
}

TEST_F(RestoreEndToEndTest, FolderBatchAndSnapshotRestoresUnderEveryPolicy)
{
    const QHash<QString, QByteArray> originals = originalFiles();
    const ResticNode folder = nodeNamed(QStringLiteral("Folder – Ü"));
    // The node was looked up once above, so this can be used again for every policy whatever the
    // browser lists by then.
    const auto restoreTheFolder = [&] { viewModel->restores().restoreDirectoryWithPanel(folder); };
    const QHash<QString, QByteArray> inner{{QStringLiteral("inner.txt"), "inner\n"}};

    // Isolated: a new folder of the run, named for the snapshot, holds the restored folder.
    const QString isolatedParent = restoredInto(restoreTheFolder, RestoreOverwriteBehavior::isolatedSubfolder);
    const QStringList made = QDir(isolatedParent).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    // The name carries the first eight characters of the snapshot's id, followed by a dash and a
    // part that is not checked here.
    EXPECT_TRUE(made.first().startsWith(QStringLiteral("Halvet-Restore-") + shared->newestSnapshot.left(8) + QLatin1Char('-')));
    const QString isolated = QDir(isolatedParent).filePath(made.first());
    // The place reported to the user is the new folder itself and not the folder chosen in the
    // panel.
    EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(isolated));
    EXPECT_EQ(ResticTestRepository::filesBelow(restoredSource(isolated) + QStringLiteral("/Folder – Ü")), inner);

    // The three policies that restore into the chosen folder meet a file of the user there.
    const QString userFile = QStringLiteral("/Folder – Ü/inner.txt");
    // Makes a prepare step for restoredInto that puts a user's file where the restore will write.
    // The time is captured by value because the parameter is gone when the inner function runs.
    const auto placeUserFile = [&](const QDateTime &modified) {
        return [&, modified](const QString &target) {
            ResticTestRepository::writeFile(restoredSource(target) + userFile, "the user's own", modified);
        };
    };
    // Older than the backed-up file, which was written during this run.
    const QDateTime old(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    // A year ahead, so the user's file counts as newer than the snapshot's.
    const QDateTime future = QDateTime::currentDateTimeUtc().addDays(365);
    const struct
    {
        RestoreOverwriteBehavior policy;
        QDateTime userFileTime;
        // Skipping keeps even an old file. Overwriting if newer replaces the file from 2000 but
        // keeps the one dated a year ahead, and overwriting always replaces that one too, so its
        // time plays no part.
        QByteArray expected;
    } cases[] = {
        {RestoreOverwriteBehavior::skipExisting, old, "the user's own"},
        {RestoreOverwriteBehavior::overwriteIfNewer, old, "inner\n"},
        {RestoreOverwriteBehavior::overwriteIfNewer, future, "the user's own"},
        {RestoreOverwriteBehavior::overwriteAlways, future, "inner\n"},
    };
    for (const auto &testCase : cases) {
        const QString target = restoredInto(restoreTheFolder, testCase.policy, placeUserFile(testCase.userFileTime));
        EXPECT_EQ(ResticTestRepository::readFile(restoredSource(target) + userFile), testCase.expected)
            << rawValue(testCase.policy).toStdString();
        // When restoring into the chosen folder, the reported place is the restored folder at the
        // end of the repeated source path.
        EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(restoredSource(target) + QStringLiteral("/Folder – Ü")));
    }

    // Ticked items from two folders.
    viewModel->browser().toggleNodeChecked(nodeNamed(QStringLiteral("new\nline.txt")).path);
    viewModel->browser().toggleNodeChecked(nodeNamed(kLongName).path);
    // Ticked by a path put together by hand, as the browser still lists the parent folder and has
    // no node for this file.
    viewModel->browser().toggleNodeChecked(folder.path + QStringLiteral("/inner.txt"));
    const QString batch =
        restoredInto([&] { viewModel->restores().restoreSelectedBatchWithPanel(); }, RestoreOverwriteBehavior::overwriteAlways);
    // The comparison covers the whole tree, so it also fails when a file that was not ticked is
    // restored.
    EXPECT_EQ(ResticTestRepository::filesBelow(restoredSource(batch)),
              (QHash<QString, QByteArray>{{QStringLiteral("new\nline.txt"), originals.value(QStringLiteral("new\nline.txt"))},
                                          {kLongName, originals.value(kLongName)},
                                          {QStringLiteral("Folder – Ü/inner.txt"), "inner\n"}}));

    // The whole snapshot: every file with its bytes.
    const QString whole =
        restoredInto([&] { viewModel->restores().restoreEntireSnapshotWithPanel(); }, RestoreOverwriteBehavior::skipExisting);
    // The target was empty, so skipping existing files leaves nothing out and every original has
    // to be there.
    EXPECT_EQ(ResticTestRepository::filesBelow(restoredSource(whole)), originals);
    EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(whole));
}

// A snapshot of a folder with symbolic links: one to a file beside it, one with an awkward name to
// an absolute place that does not exist.
class SymbolicLinkRestoreTest : public BrowsedRepositoryFixture
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(TestPaths::resticExecutable()).isExecutable() || !ResticRepositoryTemplate::shared())
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        // A copy for each test, since the links are backed up into it and the shared repository of
        // the other suite must not gain a snapshot.
        copy = std::make_unique<ResticRepositoryTemplate::Copy>(ResticRepositoryTemplate::shared()->makeCopy());
        const QString source = QDir(copy->workFolder()).filePath(QStringLiteral("links"));
        ResticTestRepository::writeFiles(source, {{QStringLiteral("target.txt"), "target\n"}});
        // symlink() stores the target as given and does not ask whether it exists, which allows
        // the dangling link.
        for (const auto &[name, target] : linkTargets())
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                                QFile::encodeName(QDir(source).filePath(name)).constData()),
                      0);
        ResticTestRepository(copy->repositoryPath(), copy->password(), copy->cacheDirectory()).backup({source});
        openBrowser(copy->repositoryPath(), copy->password());
    }

    // Used both to make the links and to check them. The relative target has to come back as it
    // is, not as an absolute path. The second name joins a leading dash, glob characters and text
    // outside ASCII, so it must be taken literally at each step.
    static QList<std::pair<QString, QString>> linkTargets()
    {
        return {{QStringLiteral("to target"), QStringLiteral("target.txt")},
                {QStringLiteral("-dangling *[1] 链接"), QStringLiteral("/nowhere/at all")}};
    }

    // Leaves the outcome to the caller, since some tests expect an error and others a restored
    // entry.
    void restoreInto(const ResticNode &node, const QString &chosen)
    {
        environment.filePanels->answerNext(chosen);
        viewModel->restores().restoreSingleFileWithPanel(node, std::nullopt);
        waitForRestore();
    }

    // Filled in SetUp and held for the length of the test, because the browser reads from this
    // repository throughout.
    std::unique_ptr<ResticRepositoryTemplate::Copy> copy;
};

// Restores two links, each to a free place and over an existing file, which makes four entries in
// the folder. A dangling link does not count as an existing file, so the final listing also asks
// for system entries.
TEST_F(SymbolicLinkRestoreTest, ALinkComesBackAsALinkToItsRecordedTarget)
{
    for (const auto &[name, target] : linkTargets()) {
        SCOPED_TRACE(name.toStdString());
        const ResticNode node = nodeNamed(name);
        ASSERT_TRUE(node.isSymlink());
        // A new place, and a file of the user's, which the link replaces like a restored file would.
        for (const bool replacing : {false, true}) {
            // The suffix keeps the two places of one link apart, so the second restore does not
            // meet the result of the first.
            const QString chosen = QDir(scratch.path()).filePath(name + (replacing ? QStringLiteral(" (mine)") : QString()));
            if (replacing)
                ResticTestRepository::writeFile(chosen, "the user's own");
            restoreInto(node, chosen);
            EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
            // True for a link whose target does not exist, as this looks at the link itself.
            EXPECT_TRUE(QFileInfo(chosen).isSymLink());
            char buffer[4096];
            // readlink adds no terminating zero, so the length it returns marks the end of the
            // target. On failure it returns -1, which becomes an empty name below and fails the
            // comparison.
            const ssize_t length = ::readlink(QFile::encodeName(chosen).constData(), buffer, sizeof buffer);
            EXPECT_EQ(QFile::decodeName(QByteArray(buffer, int(std::max<ssize_t>(length, 0)))), target);
            EXPECT_EQ(viewModel->restores().lastRestoredFileURL(), QUrl::fromLocalFile(chosen));
        }
    }
    // The newest log entry is first, so this is the report of the last restore.
    EXPECT_EQ(viewModel->activity().activityLog().first().message().left(9), QStringLiteral("Restored "));
    // Nothing but the chosen places is left in the folder.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 4);
}

TEST_F(SymbolicLinkRestoreTest, ALinkFollowsTheRulesOfAFile)
{
    const ResticNode link = nodeNamed(QStringLiteral("to target"));

    // Never into the location's own repository; the refusal names the chosen place.
    const QString intoRepository = copy->repositoryPath() + QStringLiteral("/config");
    // Kept for comparison, as the refused link must neither replace nor change this file.
    const QByteArray config = ResticTestRepository::readFile(intoRepository);
    restoreInto(link, intoRepository);
    EXPECT_TRUE(viewModel->activity().activeErrorMessage().value_or(QString()).contains(QStringLiteral("'") + intoRepository + QStringLiteral("'")));
    EXPECT_EQ(ResticTestRepository::readFile(intoRepository), config);
    // The byte comparison alone follows links, so the kind of the entry is checked separately.
    EXPECT_FALSE(QFileInfo(intoRepository).isSymLink());

    // A folder is not replaced.
    const QString folder = QDir(scratch.path()).filePath(QStringLiteral("a folder"));
    // The folder is given content, so that it can be seen to survive and not just to be made anew.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    restoreInto(link, folder);
    EXPECT_TRUE(viewModel->activity().activeErrorMessage());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());

    // A file is still extracted by restic's dump, with its bytes.
    const QString file = QDir(scratch.path()).filePath(QStringLiteral("target copy.txt"));
    restoreInto(nodeNamed(QStringLiteral("target.txt")), file);
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(ResticTestRepository::readFile(file), "target\n");
    // Covers all three attempts: the two refused ones must leave no temporary link behind, and the
    // last adds just its file.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("a folder"), QStringLiteral("target copy.txt")}));
}

// A snapshot of "Docs" (a file and a folder), and an older one with another "a.txt"; each restore
// goes to a place chosen through a link, as "~/Documents" that leads to "elsewhere/Docs".
class RestoreThroughALinkTest : public BrowsedRepositoryFixture
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(TestPaths::resticExecutable()).isExecutable() || !ResticRepositoryTemplate::shared())
            HALVET_SKIP_WITHOUT_TOOL("restic is not installed");
        copy = std::make_unique<ResticRepositoryTemplate::Copy>(ResticRepositoryTemplate::shared()->makeCopy());
        // The name has to match the folder the links lead to below, as a user's own folder
        // restored to its usual place would.
        source = QDir(copy->workFolder()).filePath(QStringLiteral("Docs"));
        const ResticTestRepository restic(copy->repositoryPath(), copy->password(), copy->cacheDirectory());
        ResticTestRepository::writeFiles(source, {{QStringLiteral("a.txt"), "older a\n"}, {QStringLiteral("sub/b.txt"), "b\n"}});
        // Its id is kept to ask for the older "a.txt" later.
        older = restic.backup({source}, std::nullopt, QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
        // Only this file changes between the snapshots, so "a" or "older a" in a restored file
        // tells which snapshot it came from.
        ResticTestRepository::writeFile(source + QStringLiteral("/a.txt"), "a\n");
        restic.backup({source}, std::nullopt, QDateTime(QDate(2026, 1, 2), QTime(12, 0)));
        openBrowser(copy->repositoryPath(), copy->password());
    }

    std::unique_ptr<ResticRepositoryTemplate::Copy> copy;
    QString source;
    QString older;
};

// Runs six kinds of restore through two shapes of link, twelve in all, each in a folder of its
// own. The disk is recorded before and after, so besides the restored files the test also sees any
// link replaced by a folder or file.
TEST_F(RestoreThroughALinkTest, EveryKindOfRestoreKeepsTheLinkAndFillsTheFolderItLeadsTo)
{
    // Gives a function that starts the restore once the chosen folder is known. Name and snapshot
    // are captured by value because they are needed after this call has returned. The node is
    // "a.txt" in every case; the name decides where it lands.
    const auto restoreFile = [&](const QString &name, const std::optional<QString> &snapshot) {
        return [&, name, snapshot](const QString &chosenFolder) {
            environment.filePanels->answerNext(chosenFolder + QLatin1Char('/') + name);
            viewModel->restores().restoreSingleFileWithPanel(nodeNamed(QStringLiteral("a.txt")), snapshot);
        };
    };
    // The same for restores into a folder. The policy is set on each run, since the one chosen by
    // an earlier case would otherwise still hold.
    const auto restoreFolder = [&](RestoreOverwriteBehavior policy, const std::function<void()> &start) {
        return [&, policy, start](const QString &chosenFolder) {
            viewModel->restores().chooseRestoreConflictPolicy(policy);
            environment.filePanels->answerNext(chosenFolder);
            start();
        };
    };
    // Relative to the folder the link leads to; "*" stands for the one new folder there.
    const QString docs = source.mid(1);
    const struct
    {
        const char *name;
        std::function<void(const QString &chosenFolder)> restore;
        // Paths that must exist after the restore, with their bytes.
        QHash<QString, QByteArray> landed;
        // A link of the user's in the chosen folder, and what it names there.
        std::optional<std::pair<QString, QString>> userLink;
    } kinds[] = {
        {"a single file", restoreFile(QStringLiteral("a.txt"), std::nullopt), {{"a.txt", "a\n"}}, std::nullopt},
        {"a single file onto a link of the user's", restoreFile(QStringLiteral("a.txt"), std::nullopt),
         {{"kept/a.txt", "a\n"}}, std::pair{QStringLiteral("a.txt"), QStringLiteral("kept/a.txt")}},
        {"an older version", restoreFile(QStringLiteral("old.txt"), older), {{"old.txt", "older a\n"}}, std::nullopt},
        {"a folder, skipping existing files",
         restoreFolder(RestoreOverwriteBehavior::skipExisting,
                       [&] { viewModel->restores().restoreDirectoryWithPanel(nodeNamed(QStringLiteral("sub"))); }),
         {{docs + "/sub/b.txt", "b\n"}}, std::nullopt},
        {"ticked items, overwriting",
         restoreFolder(RestoreOverwriteBehavior::overwriteAlways,
                       [&] {
                           // The ticks stay after the restore, so the loop below has to remove
                           // them before this case runs again.
                           viewModel->browser().toggleNodeChecked(source + QStringLiteral("/a.txt"));
                           viewModel->browser().toggleNodeChecked(source + QStringLiteral("/sub/b.txt"));
                           viewModel->restores().restoreSelectedBatchWithPanel();
                       }),
         {{docs + "/a.txt", "a\n"}, {docs + "/sub/b.txt", "b\n"}}, std::nullopt},
        {"the whole snapshot, into a new folder",
         restoreFolder(RestoreOverwriteBehavior::isolatedSubfolder,
                       [&] { viewModel->restores().restoreEntireSnapshotWithPanel(); }),
         {{"*/" + docs + "/a.txt", "a\n"}, {"*/" + docs + "/sub/b.txt", "b\n"}}, std::nullopt},
    };
    const struct
    {
        const char *name;
        // The names are relative, so they resolve inside the case's own folder. In the second
        // shape "Documents" leads to "hop" and that to "elsewhere/Docs"; both links have to
        // survive.
        QList<std::pair<QString, QString>> links; // in the case's folder, and what each names
    } shapes[] = {
        {"a link", {{"Documents", "elsewhere/Docs"}}},
        {"a link to a link", {{"Documents", "hop"}, {"hop", "elsewhere/Docs"}}},
    };
    for (const auto &kind : kinds) {
        for (const auto &shape : shapes) {
            SCOPED_TRACE(std::string(kind.name) + " through " + shape.name);
            const QString folder = QDir(scratch.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
            const QString real = folder + QStringLiteral("/elsewhere/Docs");
            // Creates the folder the links lead to, and gives it a file of the user's that no
            // restore here may touch.
            ResticTestRepository::writeFile(real + QStringLiteral("/mine.txt"), "the user's own");
            for (const auto &[link, target] : shape.links)
                ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(folder + QLatin1Char('/') + link).constData()), 0);
            if (kind.userLink) {
                // The file is written before the link to it is made. The restore then has to
                // follow that link and replace the file's bytes, leaving "a.txt" a link.
                ResticTestRepository::writeFile(real + QLatin1Char('/') + kind.userLink->second, "the user's own");
                ASSERT_EQ(::symlink(QFile::encodeName(kind.userLink->second).constData(),
                                    QFile::encodeName(real + QLatin1Char('/') + kind.userLink->first).constData()),
                          0);
            }
            // Taken after all the preparation, so that none of it is counted as a change made by
            // the restore.
            const QMap<QString, QString> before = DiskEntries::below(folder);

            kind.restore(folder + QStringLiteral("/Documents"));
            waitForRestore();
            // Walks a copy, because each toggle changes the set of ticked paths. Ticks left over
            // would be switched off by the toggles of the next run, which would then restore
            // nothing.
            for (const QString &ticked : QSet<QString>(viewModel->browser().checkedNodePaths()))
                viewModel->browser().toggleNodeChecked(ticked);

            EXPECT_FALSE(viewModel->activity().activeErrorMessage()) << viewModel->activity().activeErrorMessage().value_or(QString()).toStdString();
            // Finds the new folder of an isolated restore. For the other kinds the list is empty,
            // and value(0) then gives an empty string without failing.
            const QStringList made = QDir(real).entryList({QStringLiteral("Halvet-Restore-*")}, QDir::Dirs);
            for (auto landed = kind.landed.cbegin(); landed != kind.landed.cend(); ++landed) {
                QString path = landed.key();
                if (path.startsWith(QLatin1Char('*')))
                    path.replace(0, 1, made.value(0));
                EXPECT_EQ(ResticTestRepository::readFile(real + QLatin1Char('/') + path), landed.value()) << path.toStdString();
            }
            // The links are as they were, and every change is a new entry in the folder they lead
            // to, or the restored file that a link of the user's leads to.
            for (const QString &change : DiskEntries::changes(before, DiskEntries::below(folder))) {
                // New entries are listed by their path alone, altered ones after "changed: ". For
                // the user's link the permitted change is to "kept/a.txt" and not to "a.txt", the
                // link itself. A change to "Documents" or "hop" matches neither form and fails.
                const QString restoredFile = QStringLiteral("changed: elsewhere/Docs/") + kind.landed.keys().value(0) + QStringLiteral(": ");
                EXPECT_TRUE(change.startsWith(QStringLiteral("elsewhere/Docs/")) || (kind.userLink && change.startsWith(restoredFile)))
                    << change.toStdString();
            }
        }
    }
}

// A whole snapshot restored onto a tree where a link stands at a file's place and leads to a
// folder: under Skip Existing it is one more item that stands already, and the restore ends
// without an error; overwriting, the message names the item in the restore's own words, not as
// something restic said.
TEST_F(RestoreThroughALinkTest, ALinkLeftAloneIsSkippedUnderSkipExistingAndNamedInOurWordsOtherwise)
{
    for (const RestoreOverwriteBehavior policy : {RestoreOverwriteBehavior::skipExisting, RestoreOverwriteBehavior::overwriteAlways}) {
        SCOPED_TRACE(rawValue(policy).toStdString());
        // The absolute form is needed because the source path is appended to it directly and the
        // link's target is built from it.
        const QString folder = QFileInfo(QDir(scratch.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces))).absoluteFilePath();
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a folder")));
        // The exact place where the restore would write "a.txt": the chosen folder followed by the
        // absolute source path.
        const QString link = folder + source + QStringLiteral("/a.txt");
        // symlink() does not create missing parent folders.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_EQ(::symlink(QFile::encodeName(folder + QStringLiteral("/a folder")).constData(), QFile::encodeName(link).constData()), 0);

        viewModel->restores().chooseRestoreConflictPolicy(policy);
        environment.filePanels->answerNext(folder);
        viewModel->restores().restoreEntireSnapshotWithPanel();
        waitForRestore();

        // Under both policies the link has to stay as the user made it.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        // One item left alone must not stop the others from being restored.
        EXPECT_EQ(ResticTestRepository::readFile(folder + source + QStringLiteral("/sub/b.txt")), "b\n");
        if (policy == RestoreOverwriteBehavior::skipExisting) {
            // A skipped link is what this policy asks for, so it is not reported as an error.
            EXPECT_EQ(viewModel->activity().activeErrorMessage(), std::nullopt);
            continue;
        }
        // The item is named by its path in the snapshot, the source followed by "/a.txt", and not
        // by its place below the chosen folder.
        EXPECT_EQ(viewModel->activity().activeErrorMessage(),
                  QStringLiteral("Left alone 1 item (%1/a.txt): a link stands where each belongs, and the restore cannot "
                                 "write where it leads.")
                      .arg(source));
    }
}

} // namespace
} // namespace halvet::test
