#pragma once

#include <QString>

class QMimeData;

namespace halvet {

// The system clipboard as the application writes to it. A sensitive text (a master key) is
// marked for clipboard managers so that they keep it out of their history and do not show it:
// the empty marker types "org.nspasteboard.TransientType" and "org.nspasteboard.ConcealedType",
// and "x-kde-passwordManagerHint" = "secret", which the Linux clipboard managers honour.
class Clipboard
{
public:
    // The content of one copy: the text as plain text, plus the markers when it is sensitive.
    static QMimeData *makeContent(const QString &text, bool isSensitive);
    // Replaces whatever the clipboard holds, from any application, with the text. GUI thread.
    static void copy(const QString &text, bool isSensitive);
};

} // namespace halvet
