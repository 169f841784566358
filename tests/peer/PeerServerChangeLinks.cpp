// The stateful test server's merge links of a submitted changeset, asked for by the view's
// message 52 {changeset}: the changesets the changeset was merged into by merges done on the
// server, each as an integration record (message 9: ID, parent ID, stream path, stream,
// reference text, full 1), the ones merged further below the changeset they came from
// (parent ID), then the end (message 11 {0}). The model keeps no issue links, so no issue
// record (message 10) is sent.

#include "peer/PeerModel.h"
#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <set>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{

void CPeerServer::SendChangeLinks(TSession& session, const TPeerFrame& frame)
{
    const uint32_t changeID = CPeerReader(frame.m_strBody).U32();
    const std::vector<TModelChangeset> changesets = m_oModel.GetChangesets();
    std::set<uint32_t> sent{changeID};
    // (changeset, the entry it hangs below; 0 for the asked changeset's own)
    std::vector<std::pair<uint32_t, uint32_t>> pending{{changeID, 0}};
    while (!pending.empty())
    {
        const auto [from, parent] = pending.back();
        pending.pop_back();
        for (const TModelChangeset& into : changesets)
        {
            bool merged = false;
            for (uint32_t id : into.m_aIntegrated)
                merged |= id == from;
            if (!merged || !sent.insert(into.m_nID).second)
                continue;
            const auto stream = m_oModel.FindStream(into.m_nStream);
            CPeerWriter record;
            record.U32(into.m_nID).U32(parent);
            record.Bytes(WirePeerPath("/" + (stream ? stream->m_strName : std::string())));
            record.U32(into.m_nStream).Text(std::to_string(into.m_nID)).U8(1);
            session.Send(frame.m_nHandle, 9, record.Get());
            pending.emplace_back(into.m_nID, into.m_nID);
        }
    }
    session.Send(frame.m_nHandle, 11, CPeerWriter().U8(0).Get());
}

} // namespace TARNIX::TEST
