// The issue forms of the stateful test server: call 1 of an issue list (object 13) sets an
// issue's field values to the list the client sent {ID, type, state, owner u32, the values},
// kept as it came; result 1 for an unknown issue or before a login, and the refusal a test set
// with RefuseIssueModify. Call 3 of the issue history {history u32, change text} links the
// entry to the submitted changeset of that number; 1 for an unknown changeset, or the refusal
// set with RefuseHistoryAssociation.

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

uint32_t CPeerModel::IssueHistoryChange(uint32_t history) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto found = m_mHistoryChanges.find(history);
    return found == m_mHistoryChanges.end() ? 0 : found->second;
}

void CPeerModel::SetIssueHistoryChange(uint32_t history, uint32_t change)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mHistoryChanges[history] = change;
}

void CPeerServer::OnIssueHistoryAssociate(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t history = in.U32();
    const std::string text = in.Text();
    if (const uint8_t refused = m_nAssociateRefusal.exchange(0))
    {
        Note(m_aRefusals, "history association refused: " + std::to_string(history));
        Reply(session, frame, refused);
        return;
    }
    uint32_t change = 0;
    for (char c : text)
        change = (c >= '0' && c <= '9' && change < 100000000) ? change * 10 + uint32_t(c - '0')
                                                              : 0xFFFFFFFFu;
    if (!session.m_bLoggedIn || change == 0xFFFFFFFFu || !m_oModel.FindChangeset(change))
    {
        Note(m_aRefusals, "history association refused: no changeset " + text);
        Reply(session, frame, 1);
        return;
    }
    m_oModel.SetIssueHistoryChange(history, change);
    Reply(session, frame, 0);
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
