#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace halvet {

// Whether the application may read the user's private folders, and which source paths need that.
// Linux has no such permission; a sandbox (or a folder's own modes) can still keep them closed,
// so the probe reports access when the protected folders are readable.
class FullDiskAccessProbe
{
public:
    // Linux has no settings pane for this permission: the URL is empty.
    static QUrl systemSettingsURL();

    // The home subfolders treated as protected, in this order.
    static QStringList tccProtectedHomeSubfolders();

    // The given paths (unchanged, in order) that lie in the home folder itself, in one of the
    // protected subfolders, or in the system's privacy database folder.
    static QStringList protectedSourcePaths(const QStringList &sourcePaths, const QString &homeDirectory);

    // True as soon as one protected folder that exists can be listed; true when none exists;
    // false when some exist and none can be read.
    static bool hasFullDiskAccess(const QString &homeDirectory);

private:
    static QString normalizedPath(const QString &path);
};

} // namespace halvet
