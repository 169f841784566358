// The user's task lists of the stateful test server (view call 76, query 7): with the group
// bit 0x4000 the open tasks that wait in one of the user's groups (owned by no user), else the
// open tasks the user owns. A task taken over (its owner written) leaves its group. The user's
// pending merges (query 4): the items the user owns that are marked with pending merges.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <algorithm>

namespace TARNIX::TEST
{

std::vector<TModelProjectItem> CPeerServer::MyTaskItems(const TSession& session, uint32_t mask)
{
    std::vector<TModelProjectItem> items;
    const auto user = m_oModel.FindUser(session.m_strUser);
    if (!user)
        return items;
    const bool groups = (mask & 0x4000) != 0;
    for (const TModelProjectItem& item : m_oModel.Projects().All())
    {
        if (item.m_nType != 3 || item.m_nState != 0)
            continue;
        const bool inGroup = item.m_nOwnerGroup != 0 && item.m_nOwner == 0 &&
                             std::find(user->m_aGroups.begin(), user->m_aGroups.end(),
                                       item.m_nOwnerGroup) != user->m_aGroups.end();
        if (groups ? inGroup : item.m_nOwner == user->m_nID)
            items.push_back(item);
    }
    return items;
}

std::vector<TModelProjectItem> CPeerServer::MyPendingMergeItems(const TSession& session,
                                                                uint32_t id)
{
    std::vector<TModelProjectItem> items;
    const auto user = m_oModel.FindUser(session.m_strUser);
    if (!user)
        return items;
    for (const TModelProjectItem& item : m_oModel.Projects().All())
        if (item.m_bPendingMerges && item.m_nOwner == user->m_nID && (id == 0 || item.m_nID == id))
            items.push_back(item);
    return items;
}

} // namespace TARNIX::TEST
