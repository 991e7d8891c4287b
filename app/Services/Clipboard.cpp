/*
 * Builds clipboard content, with marker types added to sensitive text, and puts it on the system
 * clipboard.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace halvet {

QMimeData *Clipboard::makeContent(const QString &text, bool isSensitive)
{
    // Has no parent, so the caller owns it until it is handed on; copy() passes it to setMimeData,
    // which takes ownership.
    auto *content = new QMimeData;
    content->setText(text);
    if (isSensitive) {
        content->setData(QStringLiteral("org.nspasteboard.TransientType"), QByteArray());
        content->setData(QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray());
        content->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    }
    return content;
}

void Clipboard::copy(const QString &text, bool isSensitive)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(makeContent(text, isSensitive));
}

} // namespace halvet
