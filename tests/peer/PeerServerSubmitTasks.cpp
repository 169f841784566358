// The tasks a submit names: a server from 2009.2 reads their IDs after the workspace's
// identity and links each task to the changeset once the changeset is stored.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

void CPeerServer::ReadSubmitTasks(CPeerReader& in, TSubmitObject& submit)
{
    if (in.Left() < 4)
        return;
    for (uint32_t n = in.U32(); n > 0 && in.Left() >= 4; --n)
        submit.m_aTasks.push_back(in.U32());
}

void CPeerServer::LinkSubmittedTasks(uint32_t changeRef, const TSubmitObject& submit)
{
    CPeerProjects& projects = m_oModel.Projects();
    for (uint32_t id : submit.m_aTasks)
    {
        projects.Note("submit links " + std::to_string(id) + " changeset " +
                      std::to_string(changeRef));
        auto item = projects.Find(id);
        if (!item || item->m_nType != 3)
            continue;
        item->m_nChangeset = changeRef;
        projects.Replace(*item);
    }
}

} // namespace TARNIX::TEST
