#pragma once

#include <QString>

namespace halvet {

// The user's base folders as the XDG base-directory rules name them: the variable when it holds an
// absolute path, otherwise the documented default below the home folder.
class XdgBaseDirectories
{
public:
    // $XDG_CONFIG_HOME, default ~/.config
    static QString configHome();
    // $XDG_CACHE_HOME, default ~/.cache
    static QString cacheHome();
    // $XDG_STATE_HOME, default ~/.local/state
    static QString stateHome();

private:
    static QString fromEnvironment(const char *variable, const QString &defaultBelowHome);
};

} // namespace halvet
