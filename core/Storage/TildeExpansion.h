#pragma once

#include <QString>

namespace halvet {

// Expansion of a leading "~" to the user's home folder.
class TildeExpansion
{
public:
    // "~" and "~/…" become the home folder and the path below it; every other text (a "~" in
    // the middle, "~name") is returned unchanged.
    static QString expand(const QString &path);
};

} // namespace halvet
