/*
 * Looks in the fixed folder first, so a program of the same name elsewhere on the search path does
 * not replace it.
 */
#include "SystemProgram.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace halvet {

QString SystemProgram::path(const QString &name)
{
    const QString standard = QStringLiteral("/usr/bin/") + name;
    if (QFileInfo(standard).isExecutable())
        return standard;
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? standard : found;
}

} // namespace halvet
