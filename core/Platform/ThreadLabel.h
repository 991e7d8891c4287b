#pragma once

#include <QString>

namespace halvet {

// Names of the application's own worker threads: the bundle identifier's reverse-domain prefix
// (without its last component) followed by a suffix naming the owner.
class ThreadLabel
{
public:
    static QString forOwner(const QString &suffix);
};

} // namespace halvet
