/*
 * Tells an installed program from one started in its build folder by paths alone: the name and
 * neighbours of a folder, or its place below the compiled-in build directory.
 */
#include "InstallTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace halvet {

bool InstallTree::isProgramFolder(const QString &applicationDirPath)
{
    const QDir programFolder(applicationDirPath);
    if (applicationDirPath.isEmpty() || programFolder.dirName() != QLatin1String("bin"))
        return false;
    return QFileInfo(QDir::cleanPath(programFolder.absolutePath() + QStringLiteral("/../share/halvet"))).isDir();
}

bool InstallTree::isRunningFromInstallTree()
{
    return isProgramFolder(QCoreApplication::applicationDirPath());
}

bool InstallTree::isInBuildTree(const QString &folder)
{
    // Links are resolved on both sides so that two spellings of one folder compare equal.
    // canonicalFilePath() is empty for a path that does not exist, which then keeps its cleaned
    // absolute form.
    const auto resolved = [](const QString &path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
    };
    const QString buildTree = resolved(QStringLiteral(HALVET_BUILD_TREE));
    const QString candidate = resolved(folder);
    // The added slash keeps siblings out: with the tree at /src/build, /src/build/bin matches and
    // /src/build-old does not.
    return candidate == buildTree || candidate.startsWith(buildTree + QLatin1Char('/'));
}

} // namespace halvet
