#include "Services/QuickLookPreviewController.h"
#include "Services/QuickLookPreviewError.h"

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

mode_t modeOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class QuickLookPreviewControllerTest : public ::testing::Test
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
    QuickLookPreviewController controller{temporary.path(), nullptr};
};

TEST(QuickLookPreviewFileNameTest, NamesAreMadeSafeForThePreviewFolder)
{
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
        EXPECT_EQ(QuickLookPreviewController::sanitizedFileName(name), expected) << name.toStdString();
}

TEST(QuickLookPreviewFileNameTest, ALongNameIsCutBetweenCharactersAndKeepsItsExtension)
{
    const QString latin = QString(251, QLatin1Char('x')) + QStringLiteral(".txt");
    const QString cut = QuickLookPreviewController::sanitizedFileName(latin);
    EXPECT_LE(cut.toUtf8().size(), QuickLookPreviewController::kMaximumNameBytes);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("xx.txt")));

    // 85 three-byte characters: 255 bytes.
    const QString chinese = QString(85, QChar(0x6587));
    const QString cutChinese = QuickLookPreviewController::sanitizedFileName(chinese);
    EXPECT_LE(cutChinese.toUtf8().size(), QuickLookPreviewController::kMaximumNameBytes);
    EXPECT_EQ(cutChinese, QString(QuickLookPreviewController::kMaximumNameBytes / 3, QChar(0x6587)));

    // Characters outside the basic plane are never split.
    QString emoji;
    for (int i = 0; i < 70; ++i)
        emoji += QString::fromUcs4(U"\U0001F600");
    const QString cutEmoji = QuickLookPreviewController::sanitizedFileName(emoji + QStringLiteral(".png"));
    EXPECT_TRUE(cutEmoji.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(QString::fromUtf8(cutEmoji.toUtf8()), cutEmoji);
    EXPECT_LE(cutEmoji.toUtf8().size(), QuickLookPreviewController::kMaximumNameBytes);
}

TEST_F(QuickLookPreviewControllerTest, TargetsArePrivateNewFilesInOneSessionFolder)
{
    EXPECT_FALSE(controller.sessionDirectory());
    const QString first = controller.prepareTargetURL(QStringLiteral("report.pdf"));
    const QString second = controller.prepareTargetURL(QStringLiteral("report.pdf"));
    EXPECT_NE(first, second);

    ASSERT_TRUE(controller.sessionDirectory());
    const QString folder = *controller.sessionDirectory();
    EXPECT_EQ(QFileInfo(folder).dir().absolutePath(), QDir(temporary.path()).absolutePath());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("halvet-ql-")));
    EXPECT_EQ(QFileInfo(folder).fileName().size(), 10 + 36);
    EXPECT_EQ(modeOf(folder), 0700u);

    for (const QString &target : {first, second}) {
        EXPECT_EQ(QFileInfo(target).absolutePath(), folder);
        EXPECT_TRUE(QFileInfo(target).fileName().contains(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-report\\.pdf$"))))
            << target.toStdString();
        // Made before the extraction writes, private from the start.
        EXPECT_TRUE(QFileInfo(target).isFile());
        EXPECT_EQ(QFileInfo(target).size(), 0);
        EXPECT_EQ(modeOf(target), 0600u);
    }
}

TEST_F(QuickLookPreviewControllerTest, AVanishedSessionFolderIsReplacedByANewOne)
{
    controller.prepareTargetURL(QStringLiteral("a.txt"));
    const QString old = *controller.sessionDirectory();
    ASSERT_TRUE(QDir(old).removeRecursively());
    const QString target = controller.prepareTargetURL(QStringLiteral("a.txt"));
    ASSERT_TRUE(controller.sessionDirectory());
    EXPECT_NE(*controller.sessionDirectory(), old);
    EXPECT_TRUE(target.startsWith(*controller.sessionDirectory()));
}

TEST_F(QuickLookPreviewControllerTest, AFolderThatCannotBeMadeIsReported)
{
    const QString blocked = QDir(temporary.path()).filePath(QStringLiteral("file"));
    writeFile(blocked, "x");
    QuickLookPreviewController blockedController(blocked, nullptr);
    try {
        blockedController.prepareTargetURL(QStringLiteral("a.txt"));
        FAIL() << "no error";
    } catch (const QuickLookPreviewError &error) {
        EXPECT_EQ(error.kind(), QuickLookPreviewError::Kind::sessionFolderCreationFailed);
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Cannot create folder")));
    }
    EXPECT_FALSE(blockedController.sessionDirectory());
}

TEST_F(QuickLookPreviewControllerTest, PresentingShowsTheFileAndWipesThePreviousOne)
{
    QSignalSpy presented(&controller, &QuickLookPreviewController::presentRequested);
    const QString first = extracted(QStringLiteral("one.txt"), "first");
    ::chmod(QFile::encodeName(first).constData(), 0644);
    controller.presentPreview(first);
    EXPECT_EQ(modeOf(first), 0600u);
    EXPECT_EQ(controller.previewURL(), first);
    EXPECT_EQ(controller.numberOfPreviewItems(), 1);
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
    EXPECT_EQ(presented.count(), 3);
}

TEST_F(QuickLookPreviewControllerTest, ClosingTheWindowWipesTheShownFileOnceTheCloseHasFinished)
{
    const QString shown = extracted(QStringLiteral("shown.txt"), "secret content");
    controller.presentPreview(shown);
    controller.windowWillClose();
    EXPECT_TRUE(QFileInfo::exists(shown)); // not during the close itself
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.previewURL(); }, 2000));
    EXPECT_FALSE(QFileInfo::exists(shown));
    EXPECT_EQ(controller.numberOfPreviewItems(), 0);
    EXPECT_FALSE(controller.previewItem(0));
    ASSERT_TRUE(controller.sessionDirectory());
    EXPECT_TRUE(QFileInfo(*controller.sessionDirectory()).isDir());
}

TEST_F(QuickLookPreviewControllerTest, AFilePresentedWhileTheWindowClosesStays)
{
    const QString closed = extracted(QStringLiteral("closed.txt"), "old");
    controller.presentPreview(closed);
    controller.windowWillClose();
    const QString next = extracted(QStringLiteral("next.txt"), "new");
    controller.presentPreview(next);
    QTest::qWait(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.previewURL(), next);
    EXPECT_TRUE(QFileInfo::exists(next));
    EXPECT_FALSE(QFileInfo::exists(closed));
}

TEST_F(QuickLookPreviewControllerTest, CleanupEndsTheSession)
{
    QSignalSpy dismissed(&controller, &QuickLookPreviewController::dismissRequested);
    const QString shown = extracted(QStringLiteral("shown.txt"), "shown");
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
    EXPECT_EQ(dismissed.count(), 2);
    EXPECT_TRUE(QFileInfo(temporary.path()).isDir());
}

TEST_F(QuickLookPreviewControllerTest, WipingOverwritesAtLeast64BytesWithZerosBeforeDeleting)
{
    // A second name of the same file shows what the wipe left in it.
    for (const QByteArray &content : {QByteArray(), QByteArray("tiny"), QByteArray(5000, 'z')}) {
        const QString file = extracted(QStringLiteral("wipe.bin"), content);
        const QString witness = QDir(temporary.path()).filePath(QStringLiteral("witness"));
        QFile::remove(witness);
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(witness).constData()), 0);

        QuickLookPreviewController::zeroWipeAndRemoveFile(file);
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(readFile(witness), QByteArray(std::max<qsizetype>(content.size(), 64), '\0')) << content.size();
    }
    // A missing file is no error.
    QuickLookPreviewController::zeroWipeAndRemoveFile(QDir(temporary.path()).filePath(QStringLiteral("missing")));
}

} // namespace
} // namespace halvet
