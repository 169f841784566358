#include "vro/VROIssueStateEnum.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CIssueStateEnum, CListTarget);

enum : unsigned short
{
    STATE_CALL_DELETE = 1,
    STATE_CALL_ADD = 2,
    STATE_CALL_UPDATE = 3,
    STATE_CALL_FIELD_ACCESS = 4,
    STATE_CALL_ACTION_ACCESS = 5,
    STATE_CALL_VALID_ACTIONS = 6,
};

void SetIssueListMember(VCM::CArray<unsigned int>& list, unsigned int member, bool present)
{
    if (present)
        list.Add(member);
    else
        list.RemoveValue(member);
}

CIssueStateEnum::CIssueStateEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CIssueListBase<TIssueState>(proxy, handle)
{
}

bool CIssueStateEnum::GetFirst(unsigned int type, TIssueState& state, TARNIX::__POSITION*& pos)
{
    return WalkFirst(state, pos, [type](const TIssueState& s) { return s.TypeID == type; });
}

bool CIssueStateEnum::GetNext(unsigned int type, TIssueState& state, TARNIX::__POSITION*& pos)
{
    return WalkNext(state, pos, [type](const TIssueState& s) { return s.TypeID == type; });
}

bool CIssueStateEnum::GetByName(unsigned int type, const VCM::CString& name, TIssueState& state)
{
    return Lookup(state, [&](const TIssueState& s) { return s.TypeID == type && s.Name == name; });
}

bool CIssueStateEnum::GetByID(unsigned int id, TIssueState& state)
{
    return Lookup(state, [id](const TIssueState& s) { return s.ID == id; });
}

unsigned char CIssueStateEnum::DeleteIssueState(unsigned int id)
{
    VCM::CBuffer msg;
    msg.Add(id);
    const unsigned char result = IssueReplyResult(MethodCall(STATE_CALL_DELETE, msg));
    if (result == 0)
        RemoveAll([id](const TIssueState& s) { return s.ID == id; });
    return result;
}

unsigned char CIssueStateEnum::AddIssueState(const TIssueState& state)
{
    VCM::CBuffer msg;
    WriteIssueState(msg, state, false);
    VCM::CBuffer& reply = MethodCall(STATE_CALL_ADD, msg);
    const unsigned char result = IssueReplyResult(reply);
    if (result != 0)
        return result;
    TIssueState added = state;
    if (!ReadIssueReply([&] { reply.Get(added.ID); }))
        return VRM::kResultClientFailure;
    m_aRecords.Add(added);
    return 0;
}

unsigned char CIssueStateEnum::UpdateIssueState(const TIssueState& state)
{
    WaitForRecords();
    const int index = Find([&](const TIssueState& s) { return s.ID == state.ID; });
    if (index < 0)
        return 1;
    VCM::CBuffer msg;
    WriteIssueState(msg, state, true);
    const unsigned char result = IssueReplyResult(MethodCall(STATE_CALL_UPDATE, msg));
    if (result == 0)
        m_aRecords[index] = state;
    return result;
}

unsigned char CIssueStateEnum::SetMember(unsigned short code, unsigned int state,
                                         unsigned int member, bool present,
                                         VCM::CArray<unsigned int> TIssueState::*list)
{
    const int index = Find([state](const TIssueState& s) { return s.ID == state; });
    if (index < 0)
        return 1;
    if ((m_aRecords[index].*list).Find(member) == present)
        return 0;
    VCM::CBuffer msg;
    msg.Add(state);
    msg.Add(member);
    msg.Add(present);
    const unsigned char result = IssueReplyResult(MethodCall(code, msg));
    // The call pumped the connection: the list may have started again meanwhile.
    const int now = Find([state](const TIssueState& s) { return s.ID == state; });
    if (result == 0 && now >= 0)
        SetIssueListMember(m_aRecords[now].*list, member, present);
    return result;
}

unsigned char CIssueStateEnum::SetIssueFieldAccess(unsigned int state, unsigned int field,
                                                   bool editable)
{
    return SetMember(STATE_CALL_FIELD_ACCESS, state, field, editable, &TIssueState::EditableFields);
}

unsigned char CIssueStateEnum::SetIssueActionAccess(unsigned int state, unsigned int action,
                                                    bool valid)
{
    return SetMember(STATE_CALL_ACTION_ACCESS, state, action, valid, &TIssueState::ValidActions);
}

unsigned char CIssueStateEnum::SetValidActions(unsigned int state,
                                               const VCM::CList<unsigned int>& actions)
{
    VCM::CArray<unsigned int> list;
    for (TARNIX::__POSITION* pos = actions.GetHeadPosition(); pos;)
        list.Add(actions.GetNext(pos));
    VCM::CBuffer msg;
    msg.Add(state);
    msg.Add(list);
    const unsigned char result = IssueReplyResult(MethodCall(STATE_CALL_VALID_ACTIONS, msg));
    const int index = Find([state](const TIssueState& s) { return s.ID == state; });
    if (result == 0 && index >= 0)
        m_aRecords[index].ValidActions = list;
    return result;
}

} // namespace TARNIX::VRO
