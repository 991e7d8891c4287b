#pragma once

#include <QString>

namespace halvet::test {

// Where the test run finds its tools and fixtures.
class TestPaths
{
public:
    // The restic executable the project's set-up placed in the tool folder.
    static QString resticExecutable();
    // A file below tests/data.
    static QString dataFile(const QString &relativePath);
};

} // namespace halvet::test
