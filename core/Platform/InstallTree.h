#pragma once

#include <QString>

namespace halvet {

// An installed Halvet: <prefix>/bin/halvet, <prefix>/libexec/halvet/restic and the shared files in
// <prefix>/share/halvet/. A program started from a build folder is not installed; the services
// that speak to the desktop as the application (notifications) stay quiet there.
class InstallTree
{
public:
    // Whether the folder is the bin folder of an install tree: named "bin", with
    // ../share/halvet beside it.
    static bool isProgramFolder(const QString &applicationDirPath);
    // The same for the running program (QCoreApplication::applicationDirPath()).
    static bool isRunningFromInstallTree();
    // Whether the folder lies in the build tree this program was compiled in.
    static bool isInBuildTree(const QString &folder);
};

} // namespace halvet
