/*
 * Redirects the program's settings to a temporary folder and empties them.
 */
#include "PrivateSettings.h"

#include <QSettings>
#include <QTemporaryDir>

namespace halvet::test {

void PrivateSettings::reset()
{
    // Static, so repeated resets share one folder, which is deleted at program exit.
    static const QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings(QStringLiteral("Halvet"), QStringLiteral("Halvet")).clear();
}

} // namespace halvet::test
