#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTypeInfo>
#include <optional>

namespace halvet {

// One entry of a snapshot's file tree ("ls" node lines, "find" matches); its identity is `path`.
struct ResticNode
{
    QString name;
    QString type;
    QString path;
    std::optional<qint64> uid;
    std::optional<qint64> gid;
    std::optional<qint64> size;
    std::optional<quint64> mode;
    std::optional<QString> permissions;
    std::optional<QDateTime> mtime;
    std::optional<QDateTime> atime;
    std::optional<QDateTime> ctime;
    std::optional<quint64> inode;

    // Reads path, then name (taken from the path when missing or empty), then type, then the rest;
    // throws ResticJSONReadError naming the key path.
    static ResticNode fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;

    const QString &id() const { return path; }
    bool isDirectory() const { return type == QLatin1String("dir"); }
    bool isFile() const { return type == QLatin1String("file"); }
    bool isSymlink() const { return type == QLatin1String("symlink"); }

    // The last component of a snapshot path: trailing slashes dropped, "/" for the root.
    static QString lastPathComponent(const QString &path);

    // restic's key of every field, in declaration order.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &visitor)
    {
        visitor.field("name", record.name);
        visitor.field("type", record.type);
        visitor.field("path", record.path);
        visitOptionalFields(record, visitor);
    }

    template <typename Record, typename Visitor>
    static void visitOptionalFields(Record &record, Visitor &visitor)
    {
        visitor.field("uid", record.uid);
        visitor.field("gid", record.gid);
        visitor.field("size", record.size);
        visitor.field("mode", record.mode);
        visitor.field("permissions", record.permissions);
        visitor.field("mtime", record.mtime);
        visitor.field("atime", record.atime);
        visitor.field("ctime", record.ctime);
        visitor.field("inode", record.inode);
    }

    bool operator==(const ResticNode &) const = default;
};

// Every field in declaration order; equal nodes hash equally.
size_t qHash(const ResticNode &node, size_t seed = 0);

} // namespace halvet

// Every field moves by copying its bytes: a growing list of nodes is reallocated, not rebuilt.
Q_DECLARE_TYPEINFO(halvet::ResticNode, Q_RELOCATABLE_TYPE);
