#pragma once

#include <QString>
#include <QTemporaryDir>

namespace halvet::test {

// A folder on a file system mounted read-only, as a write-protected card or a read-only share is:
// an empty tmpfs mounted read-only on a private folder for as long as the object lives, so the
// kernel answers every write there with EROFS, whatever path leads there. Mounting takes root
// (the test suite's usual user); isValid() tells whether the place is there.
class ReadOnlyPlace
{
public:
    ReadOnlyPlace();
    ~ReadOnlyPlace();
    ReadOnlyPlace(const ReadOnlyPlace &) = delete;
    ReadOnlyPlace &operator=(const ReadOnlyPlace &) = delete;

    bool isValid() const { return m_valid; }
    // The read-only folder.
    QString path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    QString m_path;
    bool m_mounted = false;
    bool m_valid = false;
};

} // namespace halvet::test
