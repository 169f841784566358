// The policy-set list of the stateful test server (connection call 3): one-way 0 asks for the
// list again; call 1 adds a set from its IDs and texts (from 2006.4 on followed by the ID of the
// set whose policies it copies) and answers its new ID; call 2 replaces a whole set, policies
// and all; call 3 deletes one by ID. An unknown ID answers 1.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

// The IDs and texts of a set, as calls 1 and 2 carry them after the set's own ID.
void ReadSetFields(CPeerReader& in, TModelPolicySet& set)
{
    set.m_nRepos = in.U32();
    set.m_nStream = in.U32();
    set.m_nUser = in.U32();
    set.m_strPath = in.Text();
    set.m_strName = in.Text();
    set.m_strDescription = in.Text();
}

bool CopiesPolicies(const unsigned int* v)
{
    return v[0] == 0 || v[0] > 2006 || (v[0] == 2006 && v[1] >= 4);
}

// An empty property list: no entries.
const std::string kNoPolicies("\0\0", 2);

} // namespace

void CPeerServer::BeginPolicySetList(TSession& session, const TPeerFrame& frame)
{
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return;
    }
    const uint16_t handle = NewObject(session, kTypePolicySets, 0);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    SendPolicySets(session, handle);
}

void CPeerServer::SendPolicySets(TSession& session, uint16_t handle)
{
    session.Send(handle, 0, "");
    for (const TModelPolicySet& set : m_oModel.GetPolicySets())
    {
        CPeerWriter record;
        record.U32(set.m_nID).U32(set.m_nRepos).U32(set.m_nStream).U32(set.m_nUser);
        record.Text(set.m_strPath).Text(set.m_strName).Text(set.m_strDescription);
        record.Bytes(set.m_strPolicies.empty() ? kNoPolicies : set.m_strPolicies);
        session.Send(handle, 1, record.Get());
    }
    session.Send(handle, 2, "");
}

void CPeerServer::OnPolicySetList(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 0: // the list asked for again
        SendPolicySets(session, frame.m_nHandle);
        return;
    case 1:
    {
        TModelPolicySet set;
        ReadSetFields(in, set);
        const bool copies = CopiesPolicies(m_aVersion);
        if (!copies && !in.AtEnd())
            Note(m_aUnhandled, "policy-set add: a copy-from ID sent before 2006.4");
        const uint32_t from = copies && in.Left() >= 4 ? in.U32() : 0;
        const uint32_t id = m_oModel.AddPolicySet(set, from);
        LogEvent(session, "POLICY_SET_ADDED", "Policy set '" + set.m_strName + "' was added.",
                 set.m_nRepos);
        Reply(session, frame, 0, CPeerWriter().U32(id).Get());
        return;
    }
    case 2:
    {
        TModelPolicySet set;
        set.m_nID = in.U32();
        ReadSetFields(in, set);
        set.m_strPolicies = in.Bytes(in.Left());
        Reply(session, frame, m_oModel.UpdatePolicySet(set) ? 0 : 1);
        return;
    }
    case 3:
        Reply(session, frame, m_oModel.DeletePolicySet(in.U32()) ? 0 : 1);
        return;
    default:
        break;
    }
    Unhandled(session, frame, "policy-set list");
}

} // namespace TARNIX::TEST
