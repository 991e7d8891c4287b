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

} // namespace halvet
