#include "TestPaths.h"

#include <QDir>
#include <QProcessEnvironment>

namespace halvet::test {

QString TestPaths::resticExecutable()
{
    const QString fromEnvironment = QProcessEnvironment::systemEnvironment().value(QStringLiteral("HALVET_RESTIC_PATH"));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral(HALVET_SOURCE_DIR "/.tools/bin/restic");
}

QString TestPaths::dataFile(const QString &relativePath)
{
    return QDir(QStringLiteral(HALVET_TEST_DATA_DIR)).filePath(relativePath);
}

} // namespace halvet::test
