/*
 * Keeps the cached list of issue states in step with the server. Lookups and walks run a filter
 * over the cached records, while the changing methods fill a buffer, send it with MethodCall and
 * touch m_aRecords only when the reply's result byte is 0. The two single-member setters go
 * through SetMember of the base, and adding goes through its CacheAdded.
 */
#include "vro/VROIssueStateEnum.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CIssueStateEnum, CListTarget);

// Adding does not look whether the member is already there, so a caller that wants no duplicates
// must check first. With the list 3, 5, member 5 and present false leave 3.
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

// Pass the same type to GetNext along with pos: the filter is built anew on each call and is not
// kept in pos.
bool CIssueStateEnum::GetFirst(unsigned int type, TIssueState& state, TARNIX::__POSITION*& pos)
{
    return WalkFirst(state, pos, [type](const TIssueState& s) { return s.TypeID == type; });
}

bool CIssueStateEnum::GetNext(unsigned int type, TIssueState& state, TARNIX::__POSITION*& pos)
{
    return WalkNext(state, pos, [type](const TIssueState& s) { return s.TypeID == type; });
}

// Type and name must both match, so equal names under different types stay apart.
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
    const unsigned char result = IssueReplyResult(MethodCall(CALL_DELETE, msg));
    if (result == 0)
        RemoveAll([id](const TIssueState& s) { return s.ID == id; });
    return result;
}

unsigned char CIssueStateEnum::AddIssueState(const TIssueState& state)
{
    VCM::CBuffer msg;
    WriteIssueState(msg, state, false);
    // The argument is const, so the cache works on a copy; the caller does not get the new ID back
    // through state.
    TIssueState added = state;
    return CacheAdded(MethodCall(CALL_ADD, msg), added);
}

unsigned char CIssueStateEnum::UpdateIssueState(const TIssueState& state)
{
    // Without the wait, a state whose record has not arrived yet would be taken for unknown and
    // answered with 1.
    WaitForRecords();
    const int index = Find([&](const TIssueState& s) { return s.ID == state.ID; });
    if (index < 0)
        return 1;
    VCM::CBuffer msg;
    WriteIssueState(msg, state, true);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_UPDATE, msg));
    if (result == 0)
        m_aRecords[index] = state;
    return result;
}

unsigned char CIssueStateEnum::SetIssueFieldAccess(unsigned int state, unsigned int field,
                                                   bool editable)
{
    // The member pointer selects the list of the cached record that matches this call code; the
    // two must be changed together.
    return SetMember(CALL_FIELD_ACCESS, state, field, editable, &TIssueState::EditableFields);
}

unsigned char CIssueStateEnum::SetIssueActionAccess(unsigned int state, unsigned int action,
                                                    bool valid)
{
    return SetMember(CALL_ACTION_ACCESS, state, action, valid, &TIssueState::ValidActions);
}

unsigned char CIssueStateEnum::SetValidActions(unsigned int state,
                                               const VCM::CList<unsigned int>& actions)
{
    // The linked list is copied once into an array, which serves both the request and the cached
    // record. It replaces the old actions as a whole, so an empty list clears them.
    VCM::CArray<unsigned int> list;
    for (TARNIX::__POSITION* pos = actions.GetHeadPosition(); pos;)
        list.Add(actions.GetNext(pos));
    VCM::CBuffer msg;
    msg.Add(state);
    msg.Add(list);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_VALID_ACTIONS, msg));
    const int index = Find([state](const TIssueState& s) { return s.ID == state; });
    if (result == 0 && index >= 0)
        m_aRecords[index].ValidActions = list;
    return result;
}

} // namespace TARNIX::VRO
