// The project-item list of the stateful test server (view call 76, object type 49): what the
// folder import asks of it, the linked stream of a version or feature (call 6).
//
// Call 6 {u32 item, u32 option}: {0, u32 stream} with the item's stream, made as a top-level
// stream named after the item when it has none; {4} for an item the server does not know.
// Message 0 (the records of a query) is answered with the end alone (1): the list serves no
// records. Every other message of the list is unhandled (GetUnhandled).

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

void CPeerServer::AddProjectItem(uint32_t id, const std::string& name, uint32_t stream)
{
    std::lock_guard<std::mutex> guard(m_oItemsLock);
    m_mProjectItems[id] = {name, stream};
}

uint32_t CPeerServer::GetProjectItemStream(uint32_t id) const
{
    std::lock_guard<std::mutex> guard(m_oItemsLock);
    const auto it = m_mProjectItems.find(id);
    return it == m_mProjectItems.end() ? 0 : it->second.m_nStream;
}

void CPeerServer::OnStreamDataList(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode == 0)
    {
        // The records of the list's query: none are served, the list ends at once.
        session.Send(frame.m_nHandle, 1, "");
        return;
    }
    if (frame.m_nCode != 6)
    {
        Unhandled(session, frame, "project-item list");
        return;
    }
    CPeerReader in(frame.m_strBody);
    const uint32_t id = in.U32();
    std::string name;
    uint32_t stream = 0;
    {
        std::lock_guard<std::mutex> guard(m_oItemsLock);
        const auto it = m_mProjectItems.find(id);
        if (it == m_mProjectItems.end())
        {
            Reply(session, frame, 4);
            return;
        }
        name = it->second.m_strName;
        stream = it->second.m_nStream;
    }
    if (stream == 0)
    {
        std::string why;
        stream = m_oModel.CreateStream(session.m_mObjects[frame.m_nHandle].m_nRepos, 0, 0, name, "",
                                       false, why);
        if (stream == 0)
        {
            Reply(session, frame, 1);
            return;
        }
        std::lock_guard<std::mutex> guard(m_oItemsLock);
        m_mProjectItems[id].m_nStream = stream;
    }
    Reply(session, frame, 0, CPeerWriter().U32(stream).Get());
}

} // namespace TARNIX::TEST
