// The stateful test server's issue administration calls: types, states, actions and fields
// deleted, states added and updated, valid actions and mandatory fields set, a type's creation
// action changed, and templates made of a type. The model holds the outcome.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

constexpr uint8_t kTypeIssueTemplates = 14;

std::vector<uint32_t> ReadAdminIds(CPeerReader& in)
{
    std::vector<uint32_t> ids(in.U32());
    for (uint32_t& id : ids)
        id = in.U32();
    return ids;
}

// A state as the client writes it, after its ID when it sends one.
TModelIssueState ReadAdminState(CPeerReader& in, bool withID)
{
    TModelIssueState state;
    if (withID)
        state.m_nID = in.U32();
    state.m_nType = in.U32();
    state.m_strName = in.Text();
    state.m_strLabel = in.Text();
    state.m_nImage = in.U8();
    state.m_bActive = in.U8() != 0;
    state.m_bChangeAccept = in.U8() != 0;
    state.m_nActivation = in.U32();
    state.m_aEditable = ReadAdminIds(in);
    state.m_aActions = ReadAdminIds(in);
    return state;
}

} // namespace

bool CPeerServer::OnIssueAdmin(TSession& session, const TPeerFrame& frame, uint8_t type)
{
    CPeerReader in(frame.m_strBody);
    const auto answer = [&](bool done) { Reply(session, frame, done ? 0 : 1); };
    if (frame.m_nHandle == 0)
    {
        if (frame.m_nCode != 28) // the issue template list
            return false;
        if (!session.m_bLoggedIn)
        {
            Reply(session, frame, 4);
            return true;
        }
        const uint16_t handle = NewObject(session, kTypeIssueTemplates, 0);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        session.Send(handle, 0, "");
        session.Send(handle, 2, "");
        return true;
    }
    switch (type)
    {
    case kTypeIssueTemplates:
        if (frame.m_nCode != 1)
            return false;
        answer(m_oModel.AddIssueTemplate(in.U32()));
        return true;
    case kTypeIssueTypes:
        if (frame.m_nCode == 1)
        {
            answer(m_oModel.DeleteIssueType(in.U32()));
            return true;
        }
        if (frame.m_nCode == 3)
        {
            TModelIssueType modified;
            modified.m_nID = in.U32();
            modified.m_strName = in.Text();
            modified.m_strFormat = in.Text();
            modified.m_nCreation = in.U32();
            answer(m_oModel.ModifyIssueType(modified));
            return true;
        }
        return false;
    case kTypeIssueStates:
        switch (frame.m_nCode)
        {
        case 1:
            answer(m_oModel.DeleteIssueState(in.U32()));
            return true;
        case 2:
        {
            const uint32_t id = m_oModel.StoreIssueState(ReadAdminState(in, false));
            Reply(session, frame, 0, CPeerWriter().U32(id).Get());
            return true;
        }
        case 3:
            answer(m_oModel.StoreIssueState(ReadAdminState(in, true)) != 0);
            return true;
        case 6:
        {
            const uint32_t state = in.U32();
            answer(m_oModel.SetValidActions(state, ReadAdminIds(in)));
            return true;
        }
        default:
            return false;
        }
    case kTypeIssueActions:
        if (frame.m_nCode == 1)
        {
            answer(m_oModel.DeleteIssueAction(in.U32()));
            return true;
        }
        if (frame.m_nCode == 6)
        {
            const uint32_t action = in.U32();
            const uint32_t field = in.U32();
            answer(m_oModel.SetMandatoryField(action, field, in.U8() != 0));
            return true;
        }
        return false;
    case kTypeIssueFields:
        if (frame.m_nCode != 1)
            return false;
        answer(m_oModel.DeleteIssueField(in.U32()));
        return true;
    default:
        return false;
    }
}

} // namespace TARNIX::TEST
