// The issue forms of the stateful test server: call 1 of an issue list (object 13) sets an
// issue's field values to the list the client sent {ID, type, state, owner u32, the values},
// kept as it came; result 1 for an unknown issue or before a login, and the refusal a test set
// with RefuseIssueModify.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

bool CPeerModel::SetIssueFieldValues(uint32_t id, const std::string& props)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto found = m_mIssues.find(id);
    if (found == m_mIssues.end())
        return false;
    found->second.m_strProps = props;
    return true;
}

bool CPeerServer::OnIssueForms(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 1)
        return false;
    CPeerReader in(frame.m_strBody);
    const uint32_t id = in.U32();
    in.U32(); // type
    in.U32(); // state
    in.U32(); // owner
    const uint16_t n = in.U16();
    const std::string props = CPeerWriter().U16(n).Get() + in.Bytes(n);
    if (const uint8_t refused = m_nIssueModifyRefusal.exchange(0))
    {
        Note(m_aRefusals, "issue modify refused: " + std::to_string(id));
        return Reply(session, frame, refused), true;
    }
    const bool done = session.m_bLoggedIn && m_oModel.SetIssueFieldValues(id, props);
    Reply(session, frame, done ? 0 : 1);
    return true;
}

} // namespace TARNIX::TEST
