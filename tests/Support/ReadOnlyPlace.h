#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace halvet::test {

// A folder on a file system mounted read-only, as a write-protected card or a read-only share is:
// a child in a mount namespace of its own mounts an empty tmpfs read-only and lives as long as the
// object; this process reaches that mount through the child's view of the file system, so the
// kernel answers every write there with EROFS. Needs unprivileged user and mount namespaces
// (isValid() tells whether the place is there).
class ReadOnlyPlace
{
public:
    ReadOnlyPlace();
    ~ReadOnlyPlace();
    ReadOnlyPlace(const ReadOnlyPlace &) = delete;
    ReadOnlyPlace &operator=(const ReadOnlyPlace &) = delete;

    bool isValid() const { return m_valid; }
    // The read-only folder as this process reaches it.
    QString path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    QProcess m_child;
    QString m_path;
    bool m_valid = false;
};

} // namespace halvet::test
