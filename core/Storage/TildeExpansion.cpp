/*
 * Swaps a leading "~" for the home folder; mid(1) keeps the slash, so "~/b" becomes "<home>/b".
 */
#include "TildeExpansion.h"

#include <QDir>

namespace halvet {

QString TildeExpansion::expand(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace halvet
