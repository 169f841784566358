/*
 * Looks up and edits issue actions in the record cache inherited from CIssueListBase. Lookups hand
 * a predicate to the base's walk and search helpers. Edits go to the server first and touch the
 * cache only once the reply's result is 0, so the cache follows what the server accepted.
 */
#include "vro/VROIssueActionEnum.h"

#include "vro/VROIssueStateEnum.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CIssueActionEnum, CListTarget);

CIssueActionEnum::CIssueActionEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CIssueListBase<TIssueAction>(proxy, handle)
{
}

// The position is meant for GetNext with the same type, as the type is not kept between calls.
bool CIssueActionEnum::GetFirst(unsigned int type, TIssueAction& action, TARNIX::__POSITION*& pos)
{
    return WalkFirst(action, pos, [type](const TIssueAction& a) { return a.TypeID == type; });
}

bool CIssueActionEnum::GetNext(unsigned int type, TIssueAction& action, TARNIX::__POSITION*& pos)
{
    return WalkNext(action, pos, [type](const TIssueAction& a) { return a.TypeID == type; });
}

// A name is matched within one type only, so actions of different types may share it.
bool CIssueActionEnum::GetByName(unsigned int type, const VCM::CString& name, TIssueAction& action)
{
    return Lookup(action,
                  [&](const TIssueAction& a) { return a.TypeID == type && a.Name == name; });
}

bool CIssueActionEnum::GetByID(unsigned int id, TIssueAction& action)
{
    return Lookup(action, [id](const TIssueAction& a) { return a.ID == id; });
}

unsigned char CIssueActionEnum::DeleteIssueAction(unsigned int id)
{
    VCM::CBuffer msg;
    msg.Add(id);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_DELETE, msg));
    if (result == 0)
        RemoveAll([id](const TIssueAction& a) { return a.ID == id; });
    return result;
}

unsigned char CIssueActionEnum::AddIssueAction(TIssueAction& action)
{
    VCM::CBuffer msg;
    WriteIssueAction(msg, action, false);
    return CacheAdded(MethodCall(CALL_ADD, msg), action);
}

unsigned char CIssueActionEnum::UpdateIssueAction(const TIssueAction& action)
{
    // Without this wait, an action whose record has not arrived yet would look unknown and be
    // refused with 1.
    WaitForRecords();
    if (Find([&](const TIssueAction& a) { return a.ID == action.ID; }) < 0)
        return 1;
    VCM::CBuffer msg;
    WriteIssueAction(msg, action, true);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_UPDATE, msg));
    // Searched again because the call pumps the connection: records may have moved or gone
    // meanwhile, and an index taken before it could name another action.
    const int index = Find([&](const TIssueAction& a) { return a.ID == action.ID; });
    if (result == 0 && index >= 0)
        m_aRecords[index] = action;
    return result;
}

unsigned char CIssueActionEnum::SetEndUser(unsigned int action, unsigned int user, bool member)
{
    // The call code and the member pointer must name the same list, or the server would change one
    // list and the cache another; the three setters below follow the same pattern.
    return SetMember(CALL_END_USER, action, user, member, &TIssueAction::EndUsers);
}

unsigned char CIssueActionEnum::SetValidOperator(unsigned int action, unsigned int user,
                                                 bool member)
{
    return SetMember(CALL_OPERATOR, action, user, member, &TIssueAction::Operators);
}

unsigned char CIssueActionEnum::SetMandatoryField(unsigned int action, unsigned int field,
                                                  bool member)
{
    return SetMember(CALL_MANDATORY, action, field, member, &TIssueAction::MandatoryFields);
}

unsigned char CIssueActionEnum::SetNotifiedUser(unsigned int action, unsigned int user, bool member)
{
    return SetMember(CALL_NOTIFIED, action, user, member, &TIssueAction::NotifiedUsers);
}

unsigned char CIssueActionEnum::DeleteMandatoryField(unsigned int field)
{
    // The IDs first: each call pumps the connection, which may change the cache.
    VCM::CArray<unsigned int> listing;
    for (int i = 0; i < m_aRecords.GetCount(); ++i)
        if (m_aRecords[i].MandatoryFields.Find(field))
            listing.Add(m_aRecords[i].ID);
    // Stands when no action lists the field, as the loop then never runs.
    unsigned char result = 1;
    for (int i = 0; i < listing.GetCount(); ++i)
    {
        // Removals already made stay. If actions 3, 5 and 8 list the field and 5 fails, 3 has lost
        // it and 8 is not tried; a repeated call then finds only 5 and 8.
        result = SetMandatoryField(listing[i], field, false);
        if (result != 0)
            return result;
    }
    return result;
}

} // namespace TARNIX::VRO
