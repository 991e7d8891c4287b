#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace halvet::test {

// Everything below a folder as lstat sees it, links not followed: each entry's path relative to
// the folder, with "folder", "link -> <what it names>" or "file: <its bytes>". Two readings of a
// folder compare what a step changed on the disk.
class DiskEntries
{
public:
    static QMap<QString, QString> below(const QString &folder);

    // What `after` holds that `before` did not, and every entry of `before` that `after` lost or
    // holds differently ("gone: <path>", "changed: <path>: <after>"), in path order.
    static QStringList changes(const QMap<QString, QString> &before, const QMap<QString, QString> &after);
};

} // namespace halvet::test
