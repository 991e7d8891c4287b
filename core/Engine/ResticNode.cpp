/*
 * Reads a node from restic's JSON object, writes it back, and hashes it for use as a key. Reading
 * and writing rely on the field visitors in the header, so a new field belongs there, and in the
 * hash below too if it is to count.
 */
#include "ResticNode.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

#include <QHashFunctions>

namespace halvet {

ResticNode ResticNode::fromJson(const QJsonObject &object, const QString &path)
{
    ResticNode node;
    ResticJSONObjectReader reader(object, path);
    reader.field("path", node.path);
    std::optional<QString> name;
    reader.field("name", name);
    node.name = (name && !name->isEmpty()) ? *name : lastPathComponent(node.path);
    reader.field("type", node.type);
    visitOptionalFields(node, reader);
    return node;
}

QJsonObject ResticNode::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

// The loop stops at one character so that "/" and "//" both end as "/", not as an empty text.
// "/home/user/" gives "user"; a path without a slash comes back whole.
QString ResticNode::lastPathComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

namespace {

// Mixes in whether there is a value first, so that an absent size and a size of 0 take different
// ways into the hash.
template <typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    using ::qHash;
    seed = qHash(value.has_value(), seed);
    return value ? qHash(*value, seed) : seed;
}

} // namespace

// Each result seeds the next step, so equal texts in different fields, such as name and path, do
// not cancel out.
size_t qHash(const ResticNode &node, size_t seed)
{
    using ::qHash;
    seed = qHash(node.name, seed);
    seed = qHash(node.type, seed);
    seed = qHash(node.path, seed);
    seed = hashOptional(node.uid, seed);
    seed = hashOptional(node.gid, seed);
    seed = hashOptional(node.size, seed);
    seed = hashOptional(node.mode, seed);
    seed = hashOptional(node.permissions, seed);
    seed = hashOptional(node.mtime, seed);
    seed = hashOptional(node.atime, seed);
    seed = hashOptional(node.ctime, seed);
    seed = hashOptional(node.inode, seed);
    return seed;
}

} // namespace halvet
