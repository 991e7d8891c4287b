#pragma once

#include <QString>

namespace halvet {

// Where a program of the system (OpenSSH's tools) is: /usr/bin/<name> when it is there, else the
// first on the search path; /usr/bin/<name> again when neither has it, so that running it fails
// with a path the user can recognize.
class SystemProgram
{
public:
    SystemProgram() = delete;

    static QString path(const QString &name);
};

} // namespace halvet
