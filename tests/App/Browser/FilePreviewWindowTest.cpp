/*
 * Checks file previews on two levels: the plain reader, given files from a temporary folder, and
 * the window with its state, driven through a real FilePreviewController. In the window tests a
 * file takes one path: the controller names its target, the test writes the bytes there, and
 * presentPreview() hands it to whatever follows the controller. Reading ends later, so results are
 * awaited by running the event loop, while what must change at once is checked without a wait.
 * Closing has to forget the item and delete its file.
 */
#include "Services/FilePreviewController.h"
#include "Support/EventLoopProbe.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Browser/FilePreviewContent.h"
#include "Views/Browser/FilePreviewWindowState.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using Kind = FilePreviewContent::Kind;
using WindowKind = FilePreviewWindowState::ContentKind;

// Returns void because ASSERT_TRUE needs it; a failed open leaves this helper only, not the
// calling test. The bytes are complete on disk on return, as the QFile closes when it goes out of
// scope.
void writePreviewFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray pngOf(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A QPdfWriter begins with its first page already open, so newPage() runs only before the second
// and later ones: for 3 pages it is called twice.
QByteArray pdfWithPages(int pages, QPageSize::PageSizeId size = QPageSize::A5)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(size));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(200, 200, QStringLiteral("Page %1").arg(page + 1));
    }
    // The end of the document is written only when painting ends. Without this call the bytes
    // returned would be an unfinished PDF.
    painter.end();
    return bytes;
}

class FilePreviewContentTest : public ::testing::Test
{
protected:
    FilePreviewContent loaded(const QByteArray &bytes)
    {
        // The counter gives a new path on each call (file-1, file-2), so one case never reads
        // another's bytes. The names have no extension, which leaves only the content to tell the
        // kind.
        const QString path = QDir(folder.path()).filePath(QStringLiteral("file-%1").arg(++count));
        writePreviewFile(path, bytes);
        return FilePreviewContent::load(path);
    }

    QTemporaryDir folder;
    int count = 0;
};

TEST_F(FilePreviewContentTest, EachKindOfFileIsRecognisedByItsContent)
{
    // Not valid UTF-8: 0xE9 opens a three-byte sequence, but a space follows it. That space also
    // ends the hex escape in the literal, which would otherwise take in further hex digits.
    const QByteArray latin1Text = QByteArray("caf\xe9 cr\xe8me");
    // The ELF literal is split after \x7f because E is a hex digit and would join the escape. Its
    // length of 7 is given since the data holds NUL bytes, at which a plain C string would end.
    const struct
    {
        const char *what;
        QByteArray bytes;
        Kind kind;
        int pages;
    } cases[] = {
        {"picture", pngOf({40, 30}), Kind::image, 1},
        {"pdf", pdfWithPages(3), Kind::pdf, 3},
        {"utf-8 text", QStringLiteral("第一行\nsecond line\n").toUtf8(), Kind::text, 0},
        {"empty file", QByteArray(), Kind::text, 0},
        {"binary", QByteArray("\x7f" "ELF\0\0\x01", 7), Kind::noPreview, 0},
        {"text that is not utf-8", latin1Text, Kind::noPreview, 0},
        {"pdf header over garbage", QByteArray("%PDF-1.7 not really"), Kind::text, 0},
    };
    for (const auto &testCase : cases) {
        const FilePreviewContent content = loaded(testCase.bytes);
        EXPECT_EQ(content.kind, testCase.kind) << testCase.what;
        // A picture counts as one page; text and files without a preview have none.
        EXPECT_EQ(content.pages.size(), testCase.pages) << testCase.what;
    }
    EXPECT_EQ(loaded(QStringLiteral("第一行\nsecond line\n").toUtf8()).text, QStringLiteral("第一行\nsecond line\n"));
    // A file that cannot be opened gives noPreview, unlike an empty one, which is an empty text.
    EXPECT_EQ(FilePreviewContent::load(QDir(folder.path()).filePath(QStringLiteral("missing"))).kind,
              Kind::noPreview);
}

TEST_F(FilePreviewContentTest, ReadingIsBounded)
{
    // The picture is shrunk with its 20:1 shape kept: 300 × 0.4 = 120 high goes with 6000 × 0.4 =
    // 2400 wide, so a change of the page limit also changes the expected height.
    const FilePreviewContent wide = loaded(pngOf({6000, 300}));
    ASSERT_EQ(wide.kind, Kind::image);
    EXPECT_EQ(wide.pages.first().width(), FilePreviewContent::kMaximumPageSide);
    EXPECT_EQ(wide.pages.first().height(), 120);

    const FilePreviewContent manyPages = loaded(pdfWithPages(FilePreviewContent::kMaximumPages + 1, QPageSize::A8));
    ASSERT_EQ(manyPages.kind, Kind::pdf);
    EXPECT_EQ(manyPages.pages.size(), FilePreviewContent::kMaximumPages);
    // A PDF page may pass the limit by up to two pixels here, whereas the picture above has to
    // meet it exactly.
    for (const QImage &page : manyPages.pages)
        EXPECT_LE(std::max(page.width(), page.height()), FilePreviewContent::kMaximumPageSide + 2);

    // A long text is cut; a character split by the cut is dropped, not garbled.
    QByteArray longText(FilePreviewContent::kMaximumTextBytes - 1, 'a');
    // Each of these characters takes three bytes in UTF-8, so the text is five bytes over the
    // limit. The cut keeps all the a's and the first byte of 文, and that lone byte must vanish,
    // leaving one character fewer than the limit.
    longText += QStringLiteral("文字").toUtf8();
    const FilePreviewContent text = loaded(longText);
    ASSERT_EQ(text.kind, Kind::text);
    EXPECT_TRUE(text.textIsTruncated);
    EXPECT_EQ(text.text, QString(FilePreviewContent::kMaximumTextBytes - 1, QLatin1Char('a')));
    EXPECT_FALSE(loaded("short").textIsTruncated);
}

class FilePreviewWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(runtime.isValid()); }

    // Writes to the path the controller chose, since the tests expect the controller to delete
    // that file later. The file must exist before presentPreview() is called with it.
    QString extracted(const QString &name, const QByteArray &bytes)
    {
        const QString target = controller.prepareTargetURL(name);
        writePreviewFile(target, bytes);
        return target;
    }

    // Declared before the controller, which is built from its path. Members are destroyed in
    // reverse order, so the controller goes while its directory still exists.
    QTemporaryDir runtime;
    FilePreviewController controller{runtime.path(), nullptr};
};

TEST_F(FilePreviewWindowTest, TheStateFollowsTheControllersItemAndForgetsItOnClose)
{
    FilePreviewWindowState state;
    state.setLanguageRaw(QStringLiteral("en"));
    state.setController(&controller);
    EXPECT_EQ(state.kind(), WindowKind::Nothing);
    EXPECT_EQ(state.noPreviewText(), QStringLiteral("No preview available"));
    state.setLanguageRaw(QStringLiteral("zh-Hans"));
    EXPECT_EQ(state.noPreviewText(), QStringLiteral("无法预览此文件"));

    const QString file = extracted(QStringLiteral("-notes 笔记.txt"), "hello");
    controller.presentPreview(file);
    // No event has run since presentPreview(), so a result that comes back through the event loop
    // cannot have arrived yet.
    EXPECT_EQ(state.kind(), WindowKind::Loading);
    EXPECT_EQ(state.title(), QStringLiteral("-notes 笔记.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.kind() == WindowKind::Text; }, 5000));
    EXPECT_EQ(state.text(), QStringLiteral("hello"));

    // A newer item replaces one still being read.
    const QString picture = extracted(QStringLiteral("photo.png"), pngOf({20, 10}));
    // Both files are ready before either is presented, so the two calls below follow each other
    // with no event between them.
    const QString document = extracted(QStringLiteral("paper.pdf"), pdfWithPages(2));
    controller.presentPreview(picture);
    controller.presentPreview(document);
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.kind() == WindowKind::Pdf; }, 5000));
    // The picture's reading has ended and its result has come back: it did not replace the PDF.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    // Waiting for the pool only ends the reading; a result posted to this thread still sits in its
    // queue. Without draining it, the checks below could pass before the late picture had its
    // chance to replace the PDF.
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(state.kind(), WindowKind::Pdf);
    EXPECT_EQ(state.pageCount(), 2);
    // Pages count from zero: a document of two has pages 0 and 1, and index 2 gives a null image.
    EXPECT_FALSE(state.page(1).isNull());
    EXPECT_TRUE(state.page(2).isNull());

    // The state empties at once, but the file's removal is given up to two seconds.
    state.windowClosed();
    EXPECT_EQ(state.kind(), WindowKind::Nothing);
    EXPECT_EQ(state.pageCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(document); }, 2000));
    EXPECT_FALSE(controller.previewURL());
}

TEST_F(FilePreviewWindowTest, TheWindowShowsEachKindInEveryLanguageAndAppearanceWithoutWarnings)
{
    // The controller outlives the harness and window of each round. Its cleanup() at the end of a
    // round is what lets the next window start hidden.
    for (const auto &variant : test::ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        test::ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = harness.loadWindow(
            QStringLiteral("Views/Browser/FilePreviewWindow.qml"),
            {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
             {QStringLiteral("language"), rawValue(variant.language)}});
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->isVisible());

        const auto shows = [&](const char *objectName) {
            auto *item = window->findChild<QQuickItem *>(QString::fromLatin1(objectName));
            return item && item->isVisible();
        };

        controller.presentPreview(extracted(QStringLiteral("photo.png"), pngOf({64, 48})));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && shows("previewPages"); }, 5000));
        EXPECT_EQ(window->title(), QStringLiteral("photo.png"));

        // The picture already shows previewPages, so the title is needed to tell that the PDF has
        // taken its place.
        controller.presentPreview(extracted(QStringLiteral("paper.pdf"), pdfWithPages(2)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shows("previewPages") && window->title() == QStringLiteral("paper.pdf"); }, 5000));

        controller.presentPreview(extracted(QStringLiteral("read me.txt"), "text"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shows("previewText"); }, 5000));
        EXPECT_FALSE(shows("previewPages"));

        // The length is explicit because the first byte is NUL. The path is kept to check its
        // deletion after the window closes.
        const QString binary = extracted(QStringLiteral("data.bin"), QByteArray("\0\1\2\3", 4));
        controller.presentPreview(binary);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shows("noPreview"); }, 5000));
        auto *note = window->findChild<QQuickItem *>(QStringLiteral("noPreview"));
        EXPECT_EQ(note->property("text").toString(),
                  variant.language == AppLanguage::en ? QStringLiteral("No preview available")
                                                      : QStringLiteral("无法预览此文件"));

        // Closing the window wipes the shown file; the session stays for the next preview.
        window->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(binary); }, 2000));
        EXPECT_FALSE(controller.previewURL());
        EXPECT_TRUE(controller.sessionDirectory());

        // The controller's clean-up hides the window.
        controller.presentPreview(extracted(QStringLiteral("again.txt"), "again"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 2000));
        // Hiding is expected within the call itself, so no wait follows.
        controller.cleanup();
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(FilePreviewWindowTest, ALongTextSaysThatOnlyItsBeginningIsShown)
{
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindow(QStringLiteral("Views/Browser/FilePreviewWindow.qml"),
                                              {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
                                               {QStringLiteral("language"), QStringLiteral("en")}});
    ASSERT_NE(window, nullptr);
    const auto shown = [&](const char *objectName) {
        auto *item = window->findChild<QQuickItem *>(QString::fromLatin1(objectName));
        return item && item->isVisible() ? item : nullptr;
    };
    // Gathers the texts of all items nested in the note, and is empty while the note is hidden.
    // The type is matched by class name, as QQuickText has no public header.
    const auto noteText = [&] {
        QStringList texts;
        if (QQuickItem *note = shown("truncationNote")) {
            for (QQuickItem *item : note->findChildren<QQuickItem *>()) {
                if (item->inherits("QQuickText"))
                    texts << item->property("text").toString();
            }
        }
        return texts;
    };

    // Many short lines, as a log file has them.
    QByteArray lines;
    // Whole lines of 46 bytes are added until the limit is passed, so the file ends 1 to 46 bytes
    // over it.
    while (lines.size() <= FilePreviewContent::kMaximumTextBytes)
        lines += "2026-03-10 12:00:00 a line of a long log file\n";
    controller.presentPreview(extracted(QStringLiteral("long.log"), lines));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("previewText") != nullptr; }, 60000));
    EXPECT_EQ(noteText(), QStringList{QStringLiteral("This file is longer: only its first 1 MB is shown.")});
    // The two items' positions are compared in scene coordinates, as their own y values may be
    // relative to different parents.
    QQuickItem *note = shown("truncationNote");
    ASSERT_NE(note, nullptr);
    // The text starts below the note.
    EXPECT_GE(shown("previewText")->mapToScene({0, 0}).y(), note->mapToScene({0, note->height()}).y());
    window->setProperty("language", QStringLiteral("zh-Hans"));
    EXPECT_EQ(noteText(), QStringList{QStringLiteral("文件较长，仅显示前 1 MB。")});

    // A whole text has no note.
    controller.presentPreview(extracted(QStringLiteral("short.log"), "short"));
    // The long log's text is still visible at first; only the title shows that the new file is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->title() == QStringLiteral("short.log") && shown("previewText"); }, 5000));
    EXPECT_EQ(shown("truncationNote"), nullptr);
}

// Escape closes the window whatever holds the keys: also the text, once a click went into it
// (to select some of it).
TEST_F(FilePreviewWindowTest, EscapeClosesTheWindowAndWipesTheFile)
{
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindow(QStringLiteral("Views/Browser/FilePreviewWindow.qml"),
                                              {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
                                               {QStringLiteral("language"), QStringLiteral("en")}});
    ASSERT_NE(window, nullptr);
    const struct
    {
        QString name;
        QByteArray bytes;
        bool clickIntoText;
    } cases[] = {{QStringLiteral("notes.txt"), "notes", false},
                 {QStringLiteral("clicked.txt"), "a line to select from", true},
                 {QStringLiteral("photo.png"), pngOf({40, 30}), false}};
    // One window serves all the cases, so each presentPreview() must also bring it back after
    // Escape closed it.
    for (const auto &[name, bytes, clickIntoText] : cases) {
        const QString file = extracted(name, bytes);
        controller.presentPreview(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->isActive(); }, 5000));
        if (clickIntoText) {
            QQuickItem *text = nullptr;
            // The text item may remain from the case before, so the title must match too before
            // its position is used.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                text = window->findChild<QQuickItem *>(QStringLiteral("previewText"));
                return text && text->isVisible() && window->title() == name;
            }, 5000));
            // The click point lies inside the text item and is mapped to the scene, whose
            // coordinates are those mouseClick() takes for the window.
            QTest::mouseClick(window, Qt::LeftButton, {}, text->mapToScene({30, 14}).toPoint());
            // Escape must be pressed with the text editor holding the focus, or this case would
            // test no more than the unclicked one.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return window->activeFocusItem() && window->activeFocusItem()->inherits("QQuickTextEdit");
            }, 5000));
        }
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << name.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(file); }, 2000)) << name.toStdString();
    }
}

} // namespace
} // namespace halvet
