#pragma once

#include "ResticNode.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace halvet {

// Reads the lines of one "ls --json" run into nodes, as ResticJSONStreamParser::parseListNode
// does (the same nodes, the same nothing for other lines, the same errors), but fast and compact
// for listings of millions of entries: the usual node line is read in one pass without a JSON
// document, the name shares the path's text, and the few distinct types and permission texts are
// shared between nodes. A line it does not take in that pass (escapes in its texts, numbers that
// are not plain integers, anything unusual) goes through parseListNode itself.
// One reader per run; not thread-safe.
class ResticNodeLineReader
{
public:
    std::optional<ResticNode> read(const QString &line);

private:
    // The result, or nullopt when the line needs the full parser.
    std::optional<std::optional<ResticNode>> readUsualLine(const QString &line);
    QString shared(QStringView text, QList<QString> &known);

    QList<QString> m_types;
    QList<QString> m_permissions;
};

} // namespace halvet
