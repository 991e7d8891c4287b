#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace halvet {

// The mount points of the system as /proc/self/mountinfo lists them. A value: read it once and
// ask it; tests build one from text.
class MountTable
{
public:
    MountTable() = default;

    // The current table; empty when /proc/self/mountinfo cannot be read.
    static MountTable current();
    // Reads the mountinfo file at the path; empty when it cannot be read.
    static MountTable fromFile(const QString &path);
    // Parses mountinfo text (field 5 of each line is the mount point, with "\ooo" escapes).
    static MountTable fromMountInfo(const QByteArray &mountInfo);

    // Whether something is mounted exactly at the path (a trailing "/" is ignored).
    bool isMountPoint(const QString &path) const;
    const QSet<QString> &mountPoints() const { return m_mountPoints; }

private:
    QSet<QString> m_mountPoints;
};

} // namespace halvet
