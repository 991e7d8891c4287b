/*
 * Keeps folder listings of a single snapshot in a list ordered by last use. A hit in find moves
 * its entry to the front, and insert adds at the front and drops from the back until both limits
 * hold. The running node count has to change with each entry added or removed, since the eviction
 * loop relies on it.
 */
#include "FolderListingCache.h"

namespace halvet {

FolderListingCache::FolderListingCache(qsizetype maxNodes, qsizetype maxFolders)
    : m_maxNodes(maxNodes)
    , m_maxFolders(maxFolders)
{
}

bool FolderListingCache::holds(const QUuid &locationID, const QString &snapshotID) const
{
    // After clear() the location is an empty optional, which equals no id, so a cleared cache
    // holds nothing.
    return m_locationID == locationID && m_snapshotID == snapshotID;
}

std::optional<QList<ResticNode>> FolderListingCache::find(const QUuid &locationID, const QString &snapshotID,
                                                          const QString &folder)
{
    if (!holds(locationID, snapshotID))
        return std::nullopt;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->folder == folder) {
            // Splicing relinks the entry without copying its nodes.
            m_entries.splice(m_entries.begin(), m_entries, it);
            return m_entries.front().nodes;
        }
    }
    return std::nullopt;
}

void FolderListingCache::insert(const QUuid &locationID, const QString &snapshotID, const QString &folder,
                                const QList<ResticNode> &nodes)
{
    if (!holds(locationID, snapshotID)) {
        clear();
        m_locationID = locationID;
        m_snapshotID = snapshotID;
    }
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->folder == folder) {
            // An older listing of the same folder goes first, so a folder has one entry and its
            // nodes are not counted twice.
            m_nodeCount -= it->nodes.size();
            m_entries.erase(it);
            break;
        }
    }
    // A listing too large for the whole cache is not kept, and the other folders stay.
    if (nodes.size() > m_maxNodes || m_maxFolders < 1)
        return;
    m_entries.push_front(Entry{folder, nodes});
    m_nodeCount += nodes.size();
    // With a limit of 300000 nodes, adding 150000 to a held 200000 makes 350000, so the older
    // listing goes. The new one survives the loop, as it fits both limits alone.
    while (m_nodeCount > m_maxNodes || qsizetype(m_entries.size()) > m_maxFolders) {
        m_nodeCount -= m_entries.back().nodes.size();
        m_entries.pop_back();
    }
}

void FolderListingCache::clear()
{
    m_entries.clear();
    m_nodeCount = 0;
    m_locationID.reset();
    m_snapshotID.clear();
}

} // namespace halvet
