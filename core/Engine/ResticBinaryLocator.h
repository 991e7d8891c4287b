#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// Finds the restic executable to run and tells what that file is.
//
// Candidates, in order: the explicit path; $HALVET_RESTIC_PATH (not empty; relative to the
// working folder); the install tree's copy <bin>/../libexec/halvet/restic beside the running
// program; then, only for a program that runs from the build tree it was compiled in,
// <working folder>/Resources/Binaries/restic and <working folder>/../../Resources/Binaries/restic.
// An installed program never looks in the working folder (autostart runs it in the home folder,
// and whatever executable lies there would get the repository's key). The first candidate that
// exists wins when it is executable; when it exists but is not executable the search stops there.
class ResticBinaryLocator
{
public:
    explicit ResticBinaryLocator(std::optional<QString> explicitURL = std::nullopt);

    const std::optional<QString> &explicitURL() const { return m_explicitURL; }

    // applicationDirPath: the folder of the running program (<prefix>/bin in an install tree).
    // Throws ResticEngineError::binaryNotFound (with every candidate) or binaryNotExecutable.
    QString resolveExecutableURL(const QString &applicationDirPath) const;
    // The same for the running program (QCoreApplication::applicationDirPath()).
    QString resolveExecutableURL() const;

    // The candidates in search order, rebuilt on every call.
    QStringList candidatePaths(const QString &applicationDirPath) const;

    // Whether the program whose folder is applicationDirPath runs from the build tree it was
    // compiled in, rather than from an install.
    static bool runsFromBuildTree(const QString &applicationDirPath);

    // SHA-256 of the file in lower-case hexadecimal, read in 1 MiB chunks. Throws
    // std::system_error when the file cannot be opened or read.
    static QString sha256Hex(const QString &path);

    // The processor architecture of an ELF executable ("x86_64", "arm64", …; another machine
    // is "0x" and its number in hexadecimal). An unreadable, short or non-ELF file gives an
    // empty list. Never fails.
    static QStringList elfArchitectures(const QString &path);

    // The SHA-256 recorded for the executable when it was installed: the checksum file beside it,
    // named after it with ".sha256" added ("restic.sha256"), in sha256sum's format
    // ("<64 hexadecimal digits>  restic"); its first line's checksum, in lower case. nullopt when
    // there is no such file or its first line starts with no checksum. Never fails.
    static std::optional<QString> recordedSHA256(const QString &executablePath);

private:
    std::optional<QString> m_explicitURL;
};

} // namespace halvet
