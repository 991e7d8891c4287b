#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace halvet::test {

// Marks a file immutable (the file-system flag chattr +i sets): the kernel then refuses every
// change of it, its permissions too, even to root, as a drive that keeps no permissions does.
// The mark comes off again when the object goes. Needs a file system with the flag (ext4, xfs,
// btrfs, tmpfs since Linux 6.0) and the right to set it; `isSet()` says whether it took.
class ImmutableFileFlag
{
public:
    explicit ImmutableFileFlag(const QString &path)
        : m_path(path)
    {
        m_isSet = change(true);
    }
    ~ImmutableFileFlag()
    {
        if (m_isSet)
            change(false);
    }
    ImmutableFileFlag(const ImmutableFileFlag &) = delete;
    ImmutableFileFlag &operator=(const ImmutableFileFlag &) = delete;

    bool isSet() const { return m_isSet; }

private:
    bool change(bool immutable) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool changed = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (changed) {
            flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            changed = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return changed;
    }

    QString m_path;
    bool m_isSet = false;
};

} // namespace halvet::test
