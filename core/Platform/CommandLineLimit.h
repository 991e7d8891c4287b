#pragma once

#include <QString>
#include <QStringList>

namespace halvet {

// How long one argument of a child's command line may be. Linux refuses to start a program with
// an argument longer than 32 pages (MAX_ARG_STRLEN, 131072 bytes with pages of 4096, the
// terminating NUL counted): the start fails with "Argument list too long" (E2BIG) however short
// the rest of the command line is. The whole command line, arguments and environment together,
// has a limit of its own: a quarter of the stack limit the child inherits, at most 6 MiB and never
// less than those 32 pages, the pointer to each string counted besides the strings.
class CommandLineLimit
{
public:
    // The most bytes one argument may hold, its terminating NUL not counted.
    static qsizetype maxArgumentBytes();
    // The bytes a child receives for `argument` (ChildProcess hands it over in UTF-8).
    static qsizetype argumentBytes(const QString &argument);
    // Whether a child can be started with `argument` as one of its arguments.
    static bool fits(const QString &argument) { return argumentBytes(argument) <= maxArgumentBytes(); }

    // The most bytes the arguments and the environment of a child started now may hold together,
    // each string's terminating NUL and the pointer to it counted.
    static qsizetype maxCommandLineBytes();
    // The bytes `arguments` take of that.
    static qsizetype commandLineBytes(const QStringList &arguments);
    // The bytes this process's environment, which a child inherits, takes of that.
    static qsizetype environmentBytes();
};

} // namespace halvet
