/*
 * Reads a folder tree into a map from relative path to a text description, and compares two such
 * maps. below() starts a recursion that fills one shared map; changes() works on finished maps
 * alone and never touches the disk, so a test can read before and after a step and compare later.
 */
#include "DiskEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace halvet::test {

namespace {

void readInto(const QString &root, const QString &folder, QMap<QString, QString> &entries)
{
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const QString relative = QDir(root).relativeFilePath(path);
        const QByteArray encoded = QFile::encodeName(path);
        struct stat status {};
        // An entry that vanishes between the listing and this call is left out instead of failing
        // the whole reading.
        if (::lstat(encoded.constData(), &status) != 0)
            continue;
        // lstat reports the link itself, so a link to a folder is recorded but not descended into,
        // and a loop of links cannot recurse endlessly.
        if (S_ISLNK(status.st_mode)) {
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
            // readlink writes no terminator, so the buffer is cut to the returned length; -1 on
            // failure becomes 0 and leaves the target empty.
            entries.insert(relative, QStringLiteral("link -> ") + QFile::decodeName(target.left(qMax<ssize_t>(length, 0))));
        } else if (S_ISDIR(status.st_mode)) {
            entries.insert(relative, QStringLiteral("folder"));
            readInto(root, path, entries);
        } else {
            QFile file(path);
            entries.insert(relative, QStringLiteral("file: ")
                                         + QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()));
        }
    }
}

} // namespace

QMap<QString, QString> DiskEntries::below(const QString &folder)
{
    QMap<QString, QString> entries;
    readInto(folder, folder, entries);
    return entries;
}

QStringList DiskEntries::changes(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    // For example, {a: "file: 1", b: "folder"} against {a: "file: 2", c: "folder"} gives "c:
    // folder", "changed: a: file: 2", "gone: b".
    QStringList changes;
    for (auto entry = before.cbegin(); entry != before.cend(); ++entry) {
        if (!after.contains(entry.key()))
            changes << QStringLiteral("gone: ") + entry.key();
        else if (after.value(entry.key()) != entry.value())
            changes << QStringLiteral("changed: ") + entry.key() + QStringLiteral(": ") + after.value(entry.key());
    }
    for (auto entry = after.cbegin(); entry != after.cend(); ++entry) {
        if (!before.contains(entry.key()))
            changes << entry.key() + QStringLiteral(": ") + entry.value();
    }
    changes.sort();
    return changes;
}

} // namespace halvet::test
