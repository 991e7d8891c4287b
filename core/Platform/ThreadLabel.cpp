/*
 * Cuts the identifier before its last dot: a.b.c with .x gives a.b.x.
 */
#include "ThreadLabel.h"

#include "AppIdentity.h"

namespace halvet {

QString ThreadLabel::forOwner(const QString &suffix)
{
    const QString identifier = AppIdentity::bundleIdentifier();
    return identifier.left(identifier.lastIndexOf(QLatin1Char('.'))) + suffix;
}

} // namespace halvet
