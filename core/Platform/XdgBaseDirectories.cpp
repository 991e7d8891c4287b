/*
 * Resolves three per-user base folders, each from its own environment variable with a fallback
 * below the home folder.
 */
#include "XdgBaseDirectories.h"

#include <QDir>
#include <QtGlobal>

namespace halvet {

QString XdgBaseDirectories::configHome()
{
    return fromEnvironment("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString XdgBaseDirectories::cacheHome()
{
    return fromEnvironment("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString XdgBaseDirectories::stateHome()
{
    return fromEnvironment("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

QString XdgBaseDirectories::fromEnvironment(const char *variable, const QString &defaultBelowHome)
{
    // A relative value is invalid and must be ignored.
    const QString value = qEnvironmentVariable(variable);
    // Unset and empty count alike. With home /home/user, XDG_STATE_HOME="state" is relative and
    // gives /home/user/.local/state, while "/data//state/" is tidied to /data/state.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + defaultBelowHome);
}

} // namespace halvet
