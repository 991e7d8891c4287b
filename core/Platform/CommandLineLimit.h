#pragma once

#include <QString>

namespace halvet {

// How long one argument of a child's command line may be. Linux refuses to start a program with
// an argument longer than 32 pages (MAX_ARG_STRLEN, 131072 bytes with pages of 4096, the
// terminating NUL counted): the start fails with "Argument list too long" (E2BIG) however short
// the rest of the command line is. The whole command line has a limit of its own (ARG_MAX, a
// quarter of the stack limit), which one argument of this length does not reach.
class CommandLineLimit
{
public:
    // The most bytes one argument may hold, its terminating NUL not counted.
    static qsizetype maxArgumentBytes();
    // The bytes a child receives for `argument` (ChildProcess hands it over in UTF-8).
    static qsizetype argumentBytes(const QString &argument);
    // Whether a child can be started with `argument` as one of its arguments.
    static bool fits(const QString &argument) { return argumentBytes(argument) <= maxArgumentBytes(); }
};

} // namespace halvet
