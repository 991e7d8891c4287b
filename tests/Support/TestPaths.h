#pragma once

#include <QString>

namespace halvet::test {

// Where the test run finds its tools and fixtures. Only TestPaths.cpp is compiled with the
// folders' paths, so the other test files compile alike in every clone of the project.
class TestPaths
{
public:
    // The restic executable the project's set-up placed in the tool folder.
    static QString resticExecutable();
    // A file below tests/data.
    static QString dataFile(const QString &relativePath);
    // A file or folder of the source tree, by its path relative to the tree's root.
    static QString sourceFile(const QString &relativePath);
    // The build folder of this configuration (build/debug), and the application built there.
    static QString buildDirectory();
    static QString applicationBinary();
};

} // namespace halvet::test
