/*
 * Follows files extracted for preview from creation to wiping. A private session folder appears
 * with the first target, each target exists empty before its content is written, and showing
 * another file, closing the window or ending the session retires what was shown. Retiring means
 * zeros over the content and removal of the name, done directly or through a runner given to the
 * constructor. HeldWork is such a runner: it queues the work, so a test can look at the state
 * between removal and wipe. Hard links act as witnesses, as they keep the content readable after
 * its own name is gone.
 */
#include "Services/FilePreviewController.h"
#include "Services/FilePreviewError.h"

#include "Support/EventLoopProbe.h"
#include "Support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace halvet {
namespace {

// Permission bits of the entry itself, as lstat does not follow a symbolic link. The mask drops
// the file type: 0100600 for a regular file becomes 0600. A failed call gives 0, which equals none
// of the modes expected here, so a missing path fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// An existing file is truncated and reused, so a prepared target keeps its inode and its mode. A
// failed assertion leaves only this helper; the calling test goes on. The content is flushed when
// the QFile is destroyed on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads like an empty one, so a comparison tells something only when
// the expected content is not empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A second name for a file: what a wipe leaves in the file shows through it.
QString witnessOf(const QString &file, const QString &witness)
{
    // link fails when the new name exists, so a witness of an earlier round goes first. Both names
    // must lie on one file system, which holds as the callers keep them under the same temporary
    // folder.
    QFile::remove(witness);
    EXPECT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(witness).constData()), 0);
    return witness;
}

// Holds the controller's background work until the test runs it.
struct HeldWork
{
    QList<std::function<void()>> pending;

    FilePreviewController::BackgroundRunner runner()
    {
        // The runner keeps a pointer to this object, so a HeldWork is declared before the
        // controller that uses it and is destroyed after it.
        return [this](std::function<void()> work) { pending.append(std::move(work)); };
    }
    void runAll()
    {
        // Work leaves the queue before it runs, and the queue is looked at again each time, so
        // work queued by other work runs as well.
        while (!pending.isEmpty())
            pending.takeFirst()();
    }
};

class FilePreviewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(temporary.isValid()); }

    // Extracts `bytes` the way the extraction does: into the file the controller made.
    QString extracted(const QString &name, const QByteArray &bytes)
    {
        const QString target = controller.prepareTargetURL(name);
        writeFile(target, bytes);
        return target;
    }

    QTemporaryDir temporary;
    // Declared after temporary, whose path it takes; on destruction the controller goes first,
    // while its folder still exists.
    FilePreviewController controller{temporary.path(), nullptr};
};

TEST(FilePreviewFileNameTest, NamesAreMadeSafeForThePreviewFolder)
{
    // Only the last path component counts, outer white space is trimmed, and ':' and '\' become
    // '_'. What then is empty or a dot entry falls back to preview.dat, while a lone slash gives
    // '_'. A line break inside the name stays, unlike one at its end.
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("preview.dat")},
        {QStringLiteral("."), QStringLiteral("preview.dat")},
        {QStringLiteral(".."), QStringLiteral("preview.dat")},
        {QStringLiteral("  \n\t "), QStringLiteral("preview.dat")},
        {QStringLiteral("a:b\\c.txt"), QStringLiteral("a_b_c.txt")},
        {QStringLiteral(" report.pdf\n"), QStringLiteral("report.pdf")},
        {QStringLiteral("/Users/a/Documents/notes.md"), QStringLiteral("notes.md")},
        {QStringLiteral("folder/"), QStringLiteral("folder")},
        {QStringLiteral("/"), QStringLiteral("_")},
        {QStringLiteral("-leading dash.txt"), QStringLiteral("-leading dash.txt")},
        {QStringLiteral("line\nbreak.txt"), QStringLiteral("line\nbreak.txt")},
        {QStringLiteral("数据 备份.txt"), QStringLiteral("数据 备份.txt")},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(FilePreviewController::sanitizedFileName(name), expected) << name.toStdString();
}

TEST(FilePreviewFileNameTest, ALongNameIsCutBetweenCharactersAndKeepsItsExtension)
{
    // 251 letters and ".txt" make 255 bytes, the longest name common Linux file systems take. A
    // target also gets eight hex digits and a dash in front, nine bytes more, so the name has to
    // leave room for them.
    const QString latin = QString(251, QLatin1Char('x')) + QStringLiteral(".txt");
    const QString cut = FilePreviewController::sanitizedFileName(latin);
    EXPECT_LE(cut.toUtf8().size(), FilePreviewController::kMaximumNameBytes);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("xx.txt")));

    // 85 three-byte characters: 255 bytes.
    const QString chinese = QString(85, QChar(0x6587));
    const QString cutChinese = FilePreviewController::sanitizedFileName(chinese);
    EXPECT_LE(cutChinese.toUtf8().size(), FilePreviewController::kMaximumNameBytes);
    // The integer division counts the whole characters that fit. Were the limit 100 bytes, 33
    // characters or 99 bytes would remain, and the last byte would go unused rather than hold part
    // of a character.
    EXPECT_EQ(cutChinese, QString(FilePreviewController::kMaximumNameBytes / 3, QChar(0x6587)));

    // Characters outside the basic plane are never split.
    QString emoji;
    // Each one takes four bytes in UTF-8 and two QChars, so 70 of them make 280 bytes and are sure
    // to be cut.
    for (int i = 0; i < 70; ++i)
        emoji += QString::fromUcs4(U"\U0001F600");
    const QString cutEmoji = FilePreviewController::sanitizedFileName(emoji + QStringLiteral(".png"));
    EXPECT_TRUE(cutEmoji.endsWith(QStringLiteral(".png")));
    // A surrogate left without its partner turns into a replacement character in UTF-8, so the way
    // there and back would give another string.
    EXPECT_EQ(QString::fromUtf8(cutEmoji.toUtf8()), cutEmoji);
    EXPECT_LE(cutEmoji.toUtf8().size(), FilePreviewController::kMaximumNameBytes);
}

TEST_F(FilePreviewControllerTest, TargetsArePrivateNewFilesInOneSessionFolder)
{
    // The folder is made on first need; building the controller creates no session.
    EXPECT_FALSE(controller.sessionDirectory());
    const QString first = controller.prepareTargetURL(QStringLiteral("report.pdf"));
    const QString second = controller.prepareTargetURL(QStringLiteral("report.pdf"));
    EXPECT_NE(first, second);

    ASSERT_TRUE(controller.sessionDirectory());
    const QString folder = *controller.sessionDirectory();
    EXPECT_EQ(QFileInfo(folder).dir().absolutePath(), QDir(temporary.path()).absolutePath());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("halvet-ql-")));
    // Ten characters for "halvet-ql-" and 36 for a UUID without braces.
    EXPECT_EQ(QFileInfo(folder).fileName().size(), 10 + 36);
    EXPECT_EQ(modeOf(folder), 0700u);

    for (const QString &target : {first, second}) {
        EXPECT_EQ(QFileInfo(target).absolutePath(), folder);
        EXPECT_TRUE(QFileInfo(target).fileName().contains(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-report\\.pdf$"))))
            << target.toStdString();
        // Made before the extraction writes, private from the start.
        EXPECT_TRUE(QFileInfo(target).isFile());
        // The empty file is what the extraction later writes into, so its content never lies in a
        // file with wider permissions.
        EXPECT_EQ(QFileInfo(target).size(), 0);
        EXPECT_EQ(modeOf(target), 0600u);
    }
}

TEST_F(FilePreviewControllerTest, AVanishedSessionFolderIsReplacedByANewOne)
{
    controller.prepareTargetURL(QStringLiteral("a.txt"));
    const QString old = *controller.sessionDirectory();
    // Removed behind the controller's back, so its remembered path now leads nowhere and
    // prepareTargetURL has to notice that.
    ASSERT_TRUE(QDir(old).removeRecursively());
    const QString target = controller.prepareTargetURL(QStringLiteral("a.txt"));
    ASSERT_TRUE(controller.sessionDirectory());
    EXPECT_NE(*controller.sessionDirectory(), old);
    EXPECT_TRUE(target.startsWith(*controller.sessionDirectory()));
}

TEST_F(FilePreviewControllerTest, AFolderThatCannotBeMadeIsReported)
{
    // A regular file where the parent folder should be makes the creation fail for every user,
    // root included, which permission bits would not.
    const QString blocked = QDir(temporary.path()).filePath(QStringLiteral("file"));
    writeFile(blocked, "x");
    FilePreviewController blockedController(blocked, nullptr);
    try {
        blockedController.prepareTargetURL(QStringLiteral("a.txt"));
        FAIL() << "no error";
    } catch (const FilePreviewError &error) {
        EXPECT_EQ(error.kind(), FilePreviewError::Kind::sessionFolderCreationFailed);
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Cannot create folder")));
    }
    // A failed attempt leaves no session behind, so no later step can take the path for a usable
    // folder.
    EXPECT_FALSE(blockedController.sessionDirectory());
}

TEST_F(FilePreviewControllerTest, PresentingShowsTheFileAndWipesThePreviousOne)
{
    QSignalSpy presented(&controller, &FilePreviewController::presentRequested);
    const QString first = extracted(QStringLiteral("one.txt"), "first");
    ::chmod(QFile::encodeName(first).constData(), 0644);
    controller.presentPreview(first);
    // The chmod above stands for an extraction that loosens the mode; presenting tightens it
    // again.
    EXPECT_EQ(modeOf(first), 0600u);
    EXPECT_EQ(controller.previewURL(), first);
    EXPECT_EQ(controller.numberOfPreviewItems(), 1);
    // With a single item the index plays no part: 3 gives the same file as 0 would.
    EXPECT_EQ(controller.previewItem(3), first);
    EXPECT_EQ(controller.previewItemURL(), QUrl::fromLocalFile(first));
    EXPECT_EQ(presented.count(), 1);

    // The same file again stays.
    controller.presentPreview(first);
    EXPECT_TRUE(QFileInfo::exists(first));

    const QString second = extracted(QStringLiteral("two.txt"), "second");
    controller.presentPreview(second);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(controller.previewURL(), second);
    // Three calls, three requests: presenting the same file again also asks for the window.
    EXPECT_EQ(presented.count(), 3);
}

TEST_F(FilePreviewControllerTest, ClosingTheWindowWipesTheShownFileOnceTheCloseHasFinished)
{
    const QString shown = extracted(QStringLiteral("shown.txt"), "secret content");
    controller.presentPreview(shown);
    controller.windowWillClose();
    EXPECT_TRUE(QFileInfo::exists(shown)); // not during the close itself
    // The clean-up waits for the event loop, which runs only inside this wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.previewURL(); }, 2000));
    EXPECT_FALSE(QFileInfo::exists(shown));
    EXPECT_EQ(controller.numberOfPreviewItems(), 0);
    EXPECT_FALSE(controller.previewItem(0));
    ASSERT_TRUE(controller.sessionDirectory());
    // Closing ends the shown file but not the session; later targets can use the same folder.
    EXPECT_TRUE(QFileInfo(*controller.sessionDirectory()).isDir());
}

TEST_F(FilePreviewControllerTest, AFilePresentedWhileTheWindowClosesStays)
{
    const QString closed = extracted(QStringLiteral("closed.txt"), "old");
    controller.presentPreview(closed);
    controller.windowWillClose();
    const QString next = extracted(QStringLiteral("next.txt"), "new");
    // The close's clean-up is still pending at this point, so it will run with another file as the
    // current one and must not take that.
    controller.presentPreview(next);
    // The close's clean-up has run: the closed file is gone, the file presented since stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(closed); }, 5000));
    // The closed file may already have gone in presentPreview, as the one shown before. Draining
    // the queue makes sure the deferred clean-up has had its turn before the new file is checked.
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(controller.previewURL(), next);
    EXPECT_TRUE(QFileInfo::exists(next));
}

TEST_F(FilePreviewControllerTest, CleanupEndsTheSession)
{
    QSignalSpy dismissed(&controller, &FilePreviewController::dismissRequested);
    const QString shown = extracted(QStringLiteral("shown.txt"), "shown");
    // Never presented, so it is found only if the whole session folder is cleared and not just the
    // shown file.
    const QString abandoned = extracted(QStringLiteral("abandoned.txt"), "abandoned");
    controller.presentPreview(shown);
    const QString folder = *controller.sessionDirectory();

    controller.cleanup();
    EXPECT_FALSE(controller.previewURL());
    EXPECT_EQ(controller.numberOfPreviewItems(), 0);
    EXPECT_FALSE(controller.sessionDirectory());
    EXPECT_FALSE(QFileInfo::exists(shown));
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(dismissed.count(), 1);

    // Without a session there is nothing to remove.
    controller.cleanup();
    EXPECT_FALSE(controller.sessionDirectory());
    // The request to dismiss goes out on each call, with or without a session.
    EXPECT_EQ(dismissed.count(), 2);
    // The folder handed to the constructor is left alone; only the session folder inside it is
    // removed.
    EXPECT_TRUE(QFileInfo(temporary.path()).isDir());
}

TEST_F(FilePreviewControllerTest, WipingOverwritesAtLeast64BytesWithZerosBeforeDeleting)
{
    // A second name of the same file shows what the wipe left in it.
    for (const QByteArray &content : {QByteArray(), QByteArray("tiny"), QByteArray(5000, 'z')}) {
        const QString file = extracted(QStringLiteral("wipe.bin"), content);
        const QString witness = QDir(temporary.path()).filePath(QStringLiteral("witness"));
        QFile::remove(witness);
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(witness).constData()), 0);

        FilePreviewController::zeroWipeAndRemoveFile(file);
        EXPECT_FALSE(QFileInfo::exists(file));
        // Contents of 0 and 4 bytes both end as 64 zeros, so a short file grows before it is
        // deleted; 5000 bytes end as 5000 zeros.
        EXPECT_EQ(readFile(witness), QByteArray(std::max<qsizetype>(content.size(), 64), '\0')) << content.size();
    }
    // A missing file is no error.
    FilePreviewController::zeroWipeAndRemoveFile(QDir(temporary.path()).filePath(QStringLiteral("missing")));
}

TEST(FilePreviewFolderTest, SessionsGoToAPrivateFolderOfTheCacheNeverToTheRuntimeFolder)
{
    // restic's password files need the runtime folder, a small memory-backed one: a large preview
    // there made the next backup fail.
    QTemporaryDir cache;
    QTemporaryDir runtime;
    ASSERT_TRUE(cache.isValid() && runtime.isValid());
    // Both variables lead to scratch folders before anything asks for the default path, so the
    // user's own cache stays untouched.
    const test::ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.path());
    const test::ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.path());
    const QString previews = cache.filePath(QStringLiteral("app.halvet.Halvet/previews"));
    EXPECT_EQ(FilePreviewController::defaultPreviewsFolder(), previews);

    // A previews folder that exists open to others is made private again.
    ASSERT_TRUE(QDir().mkpath(previews));
    // Set explicitly because the mode that mkpath leaves depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(previews).constData(), 0755), 0);
    FilePreviewController controller;
    const QString target = controller.prepareTargetURL(QStringLiteral("report.pdf"));
    ASSERT_TRUE(controller.sessionDirectory());
    EXPECT_EQ(QFileInfo(*controller.sessionDirectory()).absolutePath(), previews);
    EXPECT_EQ(modeOf(previews), 0700u);
    EXPECT_EQ(modeOf(*controller.sessionDirectory()), 0700u);
    EXPECT_EQ(modeOf(target), 0600u);
    // Hidden entries count too, while "." and ".." are left out, as with them no folder would ever
    // be empty.
    EXPECT_TRUE(QDir(runtime.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    controller.cleanup();
}

TEST(FilePreviewFolderTest, PicturesAndPdfsHaveALimitOfTheirOwn)
{
    // The extension decides, whatever its case. In disk.img.zip the inner ".img" earns no picture
    // limit, and a name without an extension gets the limit for other files.
    const struct
    {
        const char *name;
        qint64 limit;
    } cases[] = {
        {"photo.JPG", FilePreviewController::kMaximumPictureOrPdfBytes},
        {"diagram.png", FilePreviewController::kMaximumPictureOrPdfBytes},
        {"scan.pdf", FilePreviewController::kMaximumPictureOrPdfBytes},
        {"notes.txt", FilePreviewController::kMaximumOtherFileBytes},
        {"server.log", FilePreviewController::kMaximumOtherFileBytes},
        {"disk.img.zip", FilePreviewController::kMaximumOtherFileBytes},
        {"Makefile", FilePreviewController::kMaximumOtherFileBytes},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FilePreviewController::maximumPreviewBytes(QString::fromUtf8(c.name)), c.limit) << c.name;
}

TEST_F(FilePreviewControllerTest, AFileLeavesAtOnceAndIsWipedInTheBackground)
{
    // A wipe writes as many zeros as the file holds: for a large file that takes long, and the
    // GUI thread never waits for it.
    HeldWork held;
    FilePreviewController background(temporary.filePath(QStringLiteral("held")), nullptr, held.runner());
    // Run now, so that later queue checks see only the work of the endings under test.
    held.runAll(); // the sweep of leftovers
    const QByteArray content(5000, 's');
    const auto extract = [&](const QString &name) {
        const QString target = background.prepareTargetURL(name);
        writeFile(target, content);
        return target;
    };

    // Four ways in which a shown file stops being wanted. Each gets the path of that file; those
    // that act on the controller's current file ignore it.
    const struct
    {
        const char *name;
        std::function<void(const QString &shown)> end;
    } endings[] = {
        {"another file shown", [&](const QString &) { background.presentPreview(extract(QStringLiteral("next.txt"))); }},
        {"the window closed",
         [&](const QString &shown) {
             // This ending alone is deferred to the event loop, so the file's disappearance has to
             // be awaited before the common checks.
             background.windowWillClose();
             EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(shown); }, 2000));
         }},
        {"the session ended", [&](const QString &) { background.cleanup(); }},
        {"an extraction no longer wanted", [&](const QString &shown) { background.discardFile(shown); }},
    };
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.name);
        const QString shown = extract(QStringLiteral("shown.txt"));
        background.presentPreview(shown);
        const QString witness = witnessOf(shown, temporary.filePath(QStringLiteral("witness")));
        // Presenting may itself have queued a wipe: the second round displaces next.txt from the
        // first. Emptying the queue here means that whatever is pending after the ending was put
        // there by it.
        held.runAll();

        ending.end(shown);
        EXPECT_FALSE(QFileInfo::exists(shown));
        // The name is gone, yet all 5000 bytes are intact through the witness until the queued
        // work runs.
        EXPECT_EQ(readFile(witness), content); // not wiped on this thread
        EXPECT_FALSE(held.pending.isEmpty());
        held.runAll();
        EXPECT_EQ(readFile(witness), QByteArray(content.size(), '\0'));
    }
    background.cleanup();
    held.runAll();
    // Nothing may remain in the folder after the last wipe, including hidden entries.
    EXPECT_TRUE(QDir(temporary.filePath(QStringLiteral("held"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(FilePreviewControllerTest, SessionsLeftByAnEarlierRunAreWipedAtStart)
{
    const QString previews = temporary.filePath(QStringLiteral("previews"));
    // Named like a real session, with the prefix and a UUID, since the sweep has to tell sessions
    // from other entries such as notes.
    const QString leftover = QDir(previews).filePath(QStringLiteral("halvet-ql-0BB7D2C4-5D4E-4E0E-9E39-3D7B5D5C6A11"));
    ASSERT_TRUE(QDir().mkpath(leftover + QStringLiteral("/deeper")));
    writeFile(leftover + QStringLiteral("/12345678-old.txt"), "left behind");
    writeFile(leftover + QStringLiteral("/deeper/more.txt"), "more");
    const QString witness = witnessOf(leftover + QStringLiteral("/12345678-old.txt"), temporary.filePath(QStringLiteral("witness")));
    const QString unrelated = QDir(previews).filePath(QStringLiteral("notes"));
    writeFile(unrelated, "not a session");

    HeldWork held;
    FilePreviewController starting(previews, nullptr, held.runner());
    // A session made before the sweep runs is the new run's own.
    const QString own = starting.prepareTargetURL(QStringLiteral("new.txt"));
    // The constructor only queues the sweep; nothing has been removed yet.
    EXPECT_TRUE(QFileInfo::exists(leftover));
    held.runAll();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    // "left behind" has 11 bytes, so the minimum of 64 applies to swept files too.
    EXPECT_EQ(readFile(witness), QByteArray(64, '\0'));
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_EQ(readFile(unrelated), "not a session");
    starting.cleanup();
    // Runs the wipes queued by cleanup while the temporary folder still exists.
    held.runAll();
}

} // namespace
} // namespace halvet
