/*
 * Picks the restic command for tests about unreadable files: restic's own path for an ordinary
 * user, or a small sh script written on the spot for root.
 */
#include "ResticWithoutReadCapabilities.h"

#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <unistd.h>

namespace halvet::test {

std::optional<QString> ResticWithoutReadCapabilities::make(const QString &folder)
{
    if (::geteuid() != 0)
        return TestPaths::resticExecutable();
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return std::nullopt;
    const QString executable = QDir(folder).filePath(QStringLiteral("restic-without-read-capabilities"));
    QFile script(executable);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    // A program that root executes regains what the bounding and inheritable sets allow, so both
    // lose the two capabilities. The paths stand in single quotes and must not contain one; "$@"
    // passes the arguments on unchanged.
    script.write("#!/bin/sh\nexec '" + QFile::encodeName(setpriv)
                 + "' --bounding-set=-dac_override,-dac_read_search --inh-caps=-dac_override,-dac_read_search '"
                 + QFile::encodeName(TestPaths::resticExecutable()) + "' \"$@\"\n");
    script.close();
    if (!script.setPermissions(QFile::ReadOwner | QFile::ExeOwner))
        return std::nullopt;
    return executable;
}

} // namespace halvet::test
