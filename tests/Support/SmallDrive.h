#pragma once

#include <QString>
#include <QTemporaryDir>

namespace halvet::test {

// A small drive that fills up: a tmpfs of `bytes` mounted on a private folder (or on `at`, made
// when missing) for as long as the object lives, so the kernel answers a write past its size with
// ENOSPC. Anyone may write on it. Mounting takes root (the test suite's usual user); isValid()
// tells whether the drive is there.
class SmallDrive
{
public:
    explicit SmallDrive(qint64 bytes, const QString &at = {});
    ~SmallDrive();
    SmallDrive(const SmallDrive &) = delete;
    SmallDrive &operator=(const SmallDrive &) = delete;

    bool isValid() const { return m_mounted; }
    // The drive's root folder.
    QString path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    QString m_path;
    bool m_mounted = false;
};

} // namespace halvet::test
