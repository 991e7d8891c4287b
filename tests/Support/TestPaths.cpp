/*
 * Builds the paths the tests use from compile-time macros, so they do not follow the working
 * directory; the restic executable alone can be redirected at run time.
 */
#include "TestPaths.h"

#include <QDir>
#include <QProcessEnvironment>

namespace halvet::test {

QString TestPaths::resticExecutable()
{
    const QString fromEnvironment = QProcessEnvironment::systemEnvironment().value(QStringLiteral("HALVET_RESTIC_PATH"));
    // A variable set to an empty text counts as unset, so the tool folder's restic is used.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return sourceFile(QStringLiteral(".tools/bin/restic"));
}

QString TestPaths::dataFile(const QString &relativePath)
{
    return sourceFile(QStringLiteral("tests/data/") + relativePath);
}

QString TestPaths::sourceFile(const QString &relativePath)
{
    return QDir::cleanPath(QDir(QStringLiteral(HALVET_SOURCE_DIR)).filePath(relativePath));
}

QString TestPaths::buildDirectory()
{
    return QStringLiteral(HALVET_BUILD_DIR);
}

QString TestPaths::applicationBinary()
{
    return QStringLiteral(HALVET_APP_BINARY);
}

} // namespace halvet::test
