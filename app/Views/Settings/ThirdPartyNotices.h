#pragma once

#include <QString>
#include <QStringList>

namespace halvet {

// The open-source notices the application ships (THIRD_PARTY_NOTICES.txt, installed under the
// data folder's "halvet"), with restic's own licence notice when the file is missing or unreadable.
class ThirdPartyNotices
{
public:
    // Where the installed file may lie: the share folder beside the executable's folder (this
    // process's unless another is given) first, then the system's data folders.
    static QStringList candidatePaths(const QString &applicationDir = {});
    // The first candidate that reads as UTF-8 text, else the built-in notice.
    static QString text(const QStringList &candidates = candidatePaths());
    // restic's BSD 2-Clause notice, with no line break after its last line.
    static QString builtInNotice();
};

} // namespace halvet
