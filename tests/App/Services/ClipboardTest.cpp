/*
 * Checks which formats a copy puts on the application's clipboard. A sensitive text is accompanied
 * by three marker formats, an ordinary one goes alone, and both copies run in one test so that the
 * second has markers to replace.
 */
#include "Services/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(ClipboardTest, ASensitiveCopyCarriesTheMarkersOfClipboardManagers)
{
    QClipboard *clipboard = QGuiApplication::clipboard();

    Clipboard::copy(QStringLiteral("HALV-ABCD-EFGH"), true);
    const QMimeData *sensitive = clipboard->mimeData();
    ASSERT_NE(sensitive, nullptr);
    EXPECT_EQ(sensitive->text(), QStringLiteral("HALV-ABCD-EFGH"));
    QStringList formats = sensitive->formats();
    // Sorted and compared whole, so an extra format fails as surely as a missing one.
    formats.sort();
    EXPECT_EQ(formats, (QStringList{QStringLiteral("org.nspasteboard.ConcealedType"),
                                    QStringLiteral("org.nspasteboard.TransientType"), QStringLiteral("text/plain"),
                                    QStringLiteral("x-kde-passwordManagerHint")}));
    EXPECT_EQ(sensitive->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    EXPECT_TRUE(sensitive->data(QStringLiteral("org.nspasteboard.TransientType")).isEmpty());
    EXPECT_TRUE(sensitive->data(QStringLiteral("org.nspasteboard.ConcealedType")).isEmpty());

    // A plain copy replaces it whole: no marker of the previous copy stays.
    Clipboard::copy(QStringLiteral("report text"), false);
    // Fetched anew: the clipboard owns the object behind the earlier pointer and may have
    // destroyed it with the new copy.
    const QMimeData *plain = clipboard->mimeData();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->text(), QStringLiteral("report text"));
    EXPECT_EQ(plain->formats(), QStringList{QStringLiteral("text/plain")});
}

} // namespace
} // namespace halvet
