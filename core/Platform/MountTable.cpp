/*
 * Turns mountinfo text into a set of mount point paths and answers look-ups in it. The factories
 * all lead to fromMountInfo(), which cuts out the path field, decodes its escapes and drops
 * trailing slashes. The set is a snapshot that does not follow later mounts.
 */
#include "MountTable.h"

#include <QFile>

namespace halvet {
namespace {

// mountinfo writes space, tab, newline and backslash in paths as "\ooo" (three octal digits).
QString unescapeMountPath(const QByteArray &field)
{
    // Bytes are collected first and decoded as UTF-8 at the end, since one character may span
    // several bytes.
    QByteArray decoded;
    decoded.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // The last of the three digits sits at i + 3, which must still lie inside the field; a
        // shorter tail is copied as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            // "\040" is 32, a space. "\777" would be 511, too large for a byte, so its backslash
            // is kept as plain text.
            if (ok && digits.size() == 3 && value < 256) {
                decoded.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        decoded.append(c);
    }
    return QString::fromUtf8(decoded);
}

QString withoutTrailingSlash(QString path)
{
    // Stops at one character so that the root stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

MountTable MountTable::current()
{
    return fromFile(QStringLiteral("/proc/self/mountinfo"));
}

MountTable MountTable::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // procfs files report size 0: read until the end.
    return fromMountInfo(file.readAll());
}

MountTable MountTable::fromMountInfo(const QByteArray &mountInfo)
{
    MountTable table;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options ...
        const QList<QByteArray> fields = line.split(' ');
        // The newline at the end of the text leaves an empty last piece with a single field, which
        // is skipped here.
        if (fields.size() < 5)
            continue;
        // isMountPoint() trims its argument the same way; the two must stay alike or look-ups
        // would miss. Several mounts on one path make one entry.
        table.m_mountPoints.insert(withoutTrailingSlash(unescapeMountPath(fields.at(4))));
    }
    return table;
}

bool MountTable::isMountPoint(const QString &path) const
{
    return m_mountPoints.contains(withoutTrailingSlash(path));
}

} // namespace halvet
