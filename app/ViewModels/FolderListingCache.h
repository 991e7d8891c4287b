#pragma once

#include "Engine/ResticNode.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <list>
#include <optional>

namespace halvet {

// The recent folder listings of the one snapshot being browsed, so that going back, up and forth
// between folders already seen needs no restic run: a snapshot never changes. It holds at most
// `maxFolders` listings and `maxNodes` entries in all; the listing used longest ago goes first,
// and a listing of another snapshot or location replaces everything.
class FolderListingCache
{
public:
    FolderListingCache(qsizetype maxNodes = 300000, qsizetype maxFolders = 64);

    std::optional<QList<ResticNode>> find(const QUuid &locationID, const QString &snapshotID, const QString &folder);
    void insert(const QUuid &locationID, const QString &snapshotID, const QString &folder, const QList<ResticNode> &nodes);
    void clear();

    qsizetype folderCount() const { return qsizetype(m_entries.size()); }
    qsizetype nodeCount() const { return m_nodeCount; }

private:
    struct Entry
    {
        QString folder;
        QList<ResticNode> nodes;
    };

    bool holds(const QUuid &locationID, const QString &snapshotID) const;

    qsizetype m_maxNodes;
    qsizetype m_maxFolders;
    std::optional<QUuid> m_locationID;
    QString m_snapshotID;
    std::list<Entry> m_entries; // most recently used first
    qsizetype m_nodeCount = 0;
};

} // namespace halvet
