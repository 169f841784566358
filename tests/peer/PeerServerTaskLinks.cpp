// The tasks the test server links to a submitted changeset: the items whose changeset is the
// one asked for, in ID order.

#include "peer/PeerServer.h"

namespace TARNIX::TEST
{

std::vector<TModelProjectItem> CPeerServer::TasksOfChangeset(uint32_t changeRef)
{
    CPeerProjects& projects = m_oModel.Projects();
    projects.Note("changeset tasks " + std::to_string(changeRef));
    std::vector<TModelProjectItem> items;
    if (changeRef == 0)
        return items;
    for (const TModelProjectItem& item : projects.All())
        if (item.m_nType == 3 && item.m_nChangeset == changeRef)
            items.push_back(item);
    return items;
}

} // namespace TARNIX::TEST
