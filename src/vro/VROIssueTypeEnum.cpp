/*
 * Reads and changes the cached list of issue types. Each change is a request built field by field
 * in wire order, and a nonzero result of an add, copy, template, modify or delete call goes to the
 * user through ReportFailure. AddFromTemplate is the long path: it checks the template, creates
 * groups through CreateGroup while it builds the message, sends it last and then drops the cache.
 * The XRC calls pass text through without touching the cache or reporting.
 */
#include "vro/VROIssueTypeEnum.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROUserEnum.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CIssueTypeEnum, CListTarget);

namespace
{

constexpr unsigned int kMsgTypeCopyFailed = 0x8000024D;
constexpr unsigned int kMsgTypeDeleteFailed = 0x8000024E;
constexpr unsigned int kMsgTypeAddFailed = 0x8000024F;
constexpr unsigned int kMsgTypeTemplateFailed = 0x80000250;
constexpr unsigned int kMsgTypeModifyFailed = 0x80000251;
// Unlike the numbers above, this one is reported before anything is sent and takes two arguments,
// the type name and the template name.
constexpr unsigned int kMsgTemplateRefused = 0x400003e3;
// Result byte of a group add that selects the access rights text in AddFromTemplate.
constexpr unsigned char kGroupAccessDenied = 4;

} // namespace

CIssueTypeEnum::CIssueTypeEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CIssueListBase<TIssueType>(proxy, handle)
{
}

// Has three outcomes: no value when there is nothing to add the group on, a nonzero result byte
// when the add failed, and 0 with id set. The caller words its error by which one it gets.
std::optional<unsigned char> CIssueTypeEnum::CreateGroup(const VCM::CString& name,
                                                         const VCM::CString& description,
                                                         unsigned int& id)
{
    // A creator that was set replaces the whole connection path, including the check for a zero ID
    // below, so it must fill id itself whenever it answers 0.
    if (m_fnCreateGroup)
        return m_fnCreateGroup(name, description, id);
    VRM::IConnectionProxyBase* proxy = GetConnection();
    // Each step can come up empty: no proxy, no online connection, or a group list of another
    // type. An empty reference is passed on to the one check below instead of being followed.
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    VCM::TObjectInvokeRef<CGroupEnum> groups =
        connection.IsOk() ? connection->GetGroupEnum().DynamicCast<CGroupEnum>()
                          : VCM::TObjectInvokeRef<CGroupEnum>();
    if (!groups.IsOk())
        return std::nullopt;
    TGroup group;
    group.m_strName = name;
    group.m_strDescription = description;
    const unsigned char result = groups->Add(group);
    if (result != 0)
        return result;
    // A group the reply does not name cannot be the target: 0 would map to no group.
    if (group.m_nID == 0)
        return VRM::kResultClientFailure;
    id = group.m_nID;
    return 0;
}

void CIssueTypeEnum::ReportFailure(unsigned int id, const VCM::CString& argument)
{
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->ReportMessage(id, VCM::CSmartString(argument));
}

bool CIssueTypeEnum::GetFirst(TIssueType& type, TARNIX::__POSITION*& pos)
{
    return WalkFirst(type, pos, [](const TIssueType&) { return true; });
}

bool CIssueTypeEnum::GetNext(TIssueType& type, TARNIX::__POSITION*& pos)
{
    return WalkNext(type, pos, [](const TIssueType&) { return true; });
}

bool CIssueTypeEnum::GetByName(const VCM::CString& name, TIssueType& type)
{
    return Lookup(type, [&](const TIssueType& t) { return t.Name == name; });
}

bool CIssueTypeEnum::GetByID(unsigned int id, TIssueType& type)
{
    return Lookup(type, [id](const TIssueType& t) { return t.ID == id; });
}

unsigned char CIssueTypeEnum::AddIssueType(const VCM::CString& name,
                                           const VCM::CString& referenceFormat)
{
    VCM::CBuffer msg;
    msg.Add(name);
    msg.Add(referenceFormat);
    // The u suffix makes both values unsigned int, the width the request needs.
    msg.Add(0u);
    msg.Add(0u);
    return AddNamed(MethodCall(CALL_ADD, msg), name, kMsgTypeAddFailed);
}

unsigned char CIssueTypeEnum::AddFromCopy(const VCM::CString& name,
                                          const VCM::CString& referenceFormat,
                                          unsigned int sourceType)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    // With no proxy or an older server this returns before any buffer is built, and the method
    // itself reports nothing.
    if (!proxy || !proxy->IsServerVersionAtLeast(2005, 4, true))
        return 1;
    VCM::CBuffer msg;
    msg.Add(name);
    msg.Add(referenceFormat);
    msg.Add(sourceType);
    return AddNamed(MethodCall(CALL_COPY, msg), name, kMsgTypeCopyFailed);
}

// Common end of AddIssueType and AddFromCopy, which differ only in their request and in the
// failure number they pass.
unsigned char CIssueTypeEnum::AddNamed(VCM::CBuffer& reply, const VCM::CString& name,
                                       unsigned int failure)
{
    TIssueType added;
    added.Name = name;
    const unsigned char result = CacheAdded(reply, added);
    if (result != 0)
        ReportFailure(failure, name);
    return result;
}

unsigned char CIssueTypeEnum::AddFromTemplate(const VCM::CString& name,
                                              const VCM::CString& referenceFormat,
                                              const TIssueTemplate& issueTemplate)
{
    const TIssueTemplate& t = issueTemplate;
    const int groups = t.GroupIDs.GetCount();
    const int fields = t.FieldIDs.GetCount();
    // The loops below index these arrays in parallel, so unequal lengths would read past the
    // shorter one. The counts are sent as 16 bits: 65536 groups would be written as 0 with all
    // pairs still following. The check comes before the loop so that a refused template creates no
    // groups.
    if (t.MappedGroupIDs.GetCount() != groups || t.GroupNames.GetCount() != groups ||
        t.GroupDescriptions.GetCount() != groups || t.NewFieldValues.GetCount() != fields ||
        groups > 0xFFFF || fields > 0xFFFF)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportMessage(kMsgTemplateRefused, VCM::CSmartString(name),
                                 VCM::CSmartString(t.Name));
        return 1;
    }
    VRM::IConnectionProxyBase* proxy = GetConnection();
    VCM::CBuffer msg;
    msg.Add(name);
    msg.Add(referenceFormat);
    msg.Add(t.Name);
    msg.Add(static_cast<unsigned short>(groups));
    for (int i = 0; i < groups; ++i)
    {
        // A copy, because CreateGroup writes the new ID into it. With GroupIDs 10, 11 and
        // MappedGroupIDs 7, kTemplateNewGroup, and a new group 42, the pairs sent are 10, 7 and
        // 11, 42.
        unsigned int target = t.MappedGroupIDs[i];
        if (target == kTemplateNewGroup)
        {
            const std::optional<unsigned char> made =
                CreateGroup(t.GroupNames[i], t.GroupDescriptions[i], target);
            // An optional without a value compares unequal to 0, so this catches both a missing
            // connection and a failed add.
            if (made != 0)
            {
                if (proxy)
                {
                    // The empty case must be tested first, since the next condition dereferences
                    // made.
                    const wchar_t* text =
                        !made ? L"Unable to add group '%s' - connection to server lost."
                        : *made == kGroupAccessDenied
                            ? L"Unable to add group '%s' due to insufficient access rights. "
                              L"Please ask the policy administrator to enable the 'User Admin' "
                              L"policy."
                            : L"Unable to add group '%s' due to an unexpected server error. "
                              L"Please ask the administrator to check the event log";
                    proxy->DisplayErrorMsg(text, t.GroupNames[i]);
                }
                return 1;
            }
        }
        msg.Add(t.GroupIDs[i]);
        msg.Add(target);
    }
    msg.Add(static_cast<unsigned short>(fields));
    for (int i = 0; i < fields; ++i)
    {
        msg.Add(t.FieldIDs[i]);
        msg.Add(t.NewFieldValues[i]);
    }
    // Sent only after every group exists, because the message carries their final IDs.
    const unsigned char result = IssueReplyResult(MethodCall(CALL_TEMPLATE, msg));
    if (result != 0)
    {
        ReportFailure(kMsgTypeTemplateFailed, name);
        return result;
    }
    // The reply brings no new ID, so the type cannot be cached the way AddNamed does it. Clearing
    // m_bComplete as well keeps the emptied list from passing for a complete list without types.
    Empty();
    m_bComplete = false;
    return 0;
}

unsigned char CIssueTypeEnum::ModifyIssueType(const TIssueType& type)
{
    VCM::CBuffer msg;
    msg.Add(type.ID);
    msg.Add(type.Name);
    msg.Add(type.ReferenceFormat);
    msg.Add(type.CreationActionID);
    msg.Add(type.DisplayFieldID);
    msg.Add(type.DefaultSubmitActionID);
    msg.Add(type.ChildCreators);
    msg.Add(type.ChildTypes);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_MODIFY, msg));
    if (result != 0)
    {
        ReportFailure(kMsgTypeModifyFailed, type.Name);
        return result;
    }
    // The request does not depend on the cache: a type that is not cached is still sent, and
    // success then leaves the list as it is.
    const int index = Find([&](const TIssueType& t) { return t.ID == type.ID; });
    if (index >= 0)
        m_aRecords[index] = type;
    return 0;
}

unsigned char CIssueTypeEnum::DeleteIssueType(unsigned int id)
{
    VCM::CBuffer msg;
    msg.Add(id);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_DELETE, msg));
    if (result != 0)
    {
        // Only the ID is known here, so the report shows it as decimal text, for example 17 as
        // "17".
        ReportFailure(kMsgTypeDeleteFailed, VCM::CString().Format(L"%u", id));
        return result;
    }
    RemoveAll([id](const TIssueType& t) { return t.ID == id; });
    return 0;
}

unsigned char CIssueTypeEnum::GetXRC(unsigned int type, unsigned int second, unsigned int third,
                                     VCM::CString& xrc)
{
    VCM::CBuffer msg;
    msg.Add(type);
    msg.Add(second);
    msg.Add(third);
    // Read into a local so that xrc keeps its old text when the call fails.
    VCM::CString text;
    const unsigned char result = IssueReplyValue(MethodCall(CALL_GET_XRC, msg), text);
    if (result == 0)
        xrc = text;
    return result;
}

// Folds the result byte into a bool, so the caller cannot tell one failure from another.
bool CIssueTypeEnum::SetXRC(unsigned int type, const VCM::CString& xrc)
{
    VCM::CBuffer msg;
    msg.Add(type);
    msg.Add(xrc);
    return IssueReplyResult(MethodCall(CALL_SET_XRC, msg)) == 0;
}

} // namespace TARNIX::VRO
