/*
 * Turns the selection's identifier into text with the workspace's codec.
 */
#include "SidebarSelection.h"

#include "Persistence/WorkspaceValueCodec.h"

namespace halvet {

QString SidebarSelection::idText() const
{
    return WorkspaceValueCodec::uuidText(m_id);
}

} // namespace halvet
