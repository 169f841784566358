/*
 * Serves issue fields from a record list shared by the issue types of the connection, so walks and
 * name lookups filter by type ID while a field ID is looked up alone. Edits go to the server first
 * and touch the cached records only after a result of 0. Condition texts bypass the cache: each
 * get or set is a call of its own, made only after the server version check.
 */
#include "vro/VROIssueFieldEnum.h"

#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CIssueFieldEnum, CListTarget);

CIssueFieldEnum::CIssueFieldEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CIssueListBase<TIssueField>(proxy, handle)
{
}

bool CIssueFieldEnum::GetFirst(unsigned int type, TIssueField& field, TARNIX::__POSITION*& pos)
{
    return WalkFirst(field, pos, [type](const TIssueField& f) { return f.TypeID == type; });
}

// Pass the same type as to GetFirst; the filter is rebuilt on each call and nothing remembers the
// earlier one.
bool CIssueFieldEnum::GetNext(unsigned int type, TIssueField& field, TARNIX::__POSITION*& pos)
{
    return WalkNext(field, pos, [type](const TIssueField& f) { return f.TypeID == type; });
}

bool CIssueFieldEnum::GetByName(unsigned int type, const VCM::CString& name, TIssueField& field)
{
    return Lookup(field, [&](const TIssueField& f) { return f.TypeID == type && f.Name == name; });
}

bool CIssueFieldEnum::GetByID(unsigned int id, TIssueField& field)
{
    return Lookup(field, [id](const TIssueField& f) { return f.ID == id; });
}

unsigned char CIssueFieldEnum::AddIssueField(const TIssueField& field)
{
    VCM::CBuffer msg;
    WriteIssueField(msg, field, false);
    // The parameter is const and carries no server ID yet, so CacheAdded gets a copy to work on.
    TIssueField added = field;
    return CacheAdded(MethodCall(CALL_ADD, msg), added);
}

unsigned char CIssueFieldEnum::UpdateIssueField(const TIssueField& field)
{
    // Without the wait, a field whose record has not arrived yet would be refused as unknown.
    WaitForRecords();
    if (Find([&](const TIssueField& f) { return f.ID == field.ID; }) < 0)
        return 1;
    VCM::CBuffer msg;
    WriteIssueField(msg, field, true);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_UPDATE, msg));
    // Searched again after the call: an index taken before it would be wrong if the list changed
    // meanwhile, and -1 now skips the store.
    const int index = Find([&](const TIssueField& f) { return f.ID == field.ID; });
    if (result == 0 && index >= 0)
        m_aRecords[index] = field;
    return result;
}

unsigned char CIssueFieldEnum::DeleteIssueField(unsigned int id)
{
    VCM::CBuffer msg;
    msg.Add(id);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_DELETE, msg));
    if (result == 0)
        RemoveAll([id](const TIssueField& f) { return f.ID == id; });
    return result;
}

bool CIssueFieldEnum::HasConditions()
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    // No proxy counts as a server too old, so the condition calls then send nothing.
    return proxy && proxy->IsServerVersionAtLeast(2006, 2, true);
}

unsigned char CIssueFieldEnum::GetCondition(unsigned short code, unsigned int field,
                                            VCM::CString& condition)
{
    if (!HasConditions())
        return 1;
    VCM::CBuffer msg;
    msg.Add(field);
    // Read into a local so that the caller's text survives a failed call.
    VCM::CString text;
    const unsigned char result = IssueReplyValue(MethodCall(code, msg), text);
    if (result == 0)
        condition = text;
    return result;
}

bool CIssueFieldEnum::SetCondition(unsigned short code, unsigned int field,
                                   const VCM::CString& condition)
{
    if (!HasConditions())
        return false;
    VCM::CBuffer msg;
    msg.Add(field);
    msg.Add(condition);
    return IssueReplyResult(MethodCall(code, msg)) == 0;
}

unsigned char CIssueFieldEnum::GetVisibilityCondition(unsigned int field, VCM::CString& condition)
{
    return GetCondition(CALL_GET_VISIBILITY, field, condition);
}

unsigned char CIssueFieldEnum::GetModifyCondition(unsigned int field, VCM::CString& condition)
{
    return GetCondition(CALL_GET_MODIFY, field, condition);
}

bool CIssueFieldEnum::SetVisibilityCondition(unsigned int field, const VCM::CString& condition)
{
    return SetCondition(CALL_SET_VISIBILITY, field, condition);
}

bool CIssueFieldEnum::SetModifyCondition(unsigned int field, const VCM::CString& condition)
{
    return SetCondition(CALL_SET_MODIFY, field, condition);
}

} // namespace TARNIX::VRO
