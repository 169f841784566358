/*
 * Carries user, group and event records between memory and the server's message layout, and keeps
 * the list of client connections from the messages that fill it. The record lists plug into the
 * generic list base through a pair of methods, one writing a record and one reading it, and the
 * field order in each is the wire format. Membership changes made on either the user or the group
 * list pass through one helper that also makes the other list stale. The connection list has no
 * such base: its messages switch a completeness flag, and its readers wait on that flag.
 */
#include "vro/VROUserEnum.h"

#include "vdb/VDBFilterSet.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROOptionsConfig.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CUserEnum, CEnumBaseCore);
wxIMPLEMENT_ABSTRACT_CLASS(CGroupEnum, CEnumBaseCore);
wxIMPLEMENT_ABSTRACT_CLASS(CEventEnum, CEnumBaseCore);
wxIMPLEMENT_ABSTRACT_CLASS(CConnectionEnum, CListTarget);

namespace
{

// Reported after deletes: by result 4, 0 and any other.
constexpr TMsgID kMsgUserDeleteDenied = 0x4000005C;
constexpr TMsgID kMsgDeleted = 31;
constexpr TMsgID kMsgUserDeleteFailed = 0x4000005D;
constexpr TMsgID kMsgGroupDeleteDenied = 0x4000005E;
constexpr TMsgID kMsgGroupDeleted = 32;
constexpr TMsgID kMsgGroupDeleteFailed = 0x4000005F;
constexpr TMsgID kMsgEventsDeleteDenied = 0x40000062;
constexpr TMsgID kMsgEventsDeleted = 36;
constexpr TMsgID kMsgEventsDeleteFailed = 0x40000063;

// The largest count the 16-bit prefix can carry. Senders compare against it before writing, since
// a cast would turn 65536 ids into an announced 0.
constexpr unsigned int kMaxCount16 = 0xFFFF;

TMsgID ByResult(unsigned char result, TMsgID denied, TMsgID done, TMsgID failed)
{
    // Any code other than access denied and 0 counts as a failure, so an unfamiliar result is
    // never reported as a completed delete.
    if (result == kResultAccessDenied)
        return denied;
    return result == 0 ? done : failed;
}

void AddIDs(VCM::CBuffer& msg, const VCM::CArray<unsigned int>& ids)
{
    // The caller must have checked the count. With 65537 ids the cast would announce 1, and the
    // reader would take the remaining ids for the fields that follow.
    msg.Add(static_cast<unsigned short>(ids.GetCount()));
    for (int i = 0; i < ids.GetCount(); ++i)
        msg.Add(ids[i]);
}

// Each id is read as it comes, so a count beyond the body fails at the first missing one.
void GetIDs(VCM::CBuffer& msg, VCM::CArray<unsigned int>& ids)
{
    unsigned short count = 0;
    msg.Get(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        unsigned int id = 0;
        msg.Get(id);
        // Ids are appended and the array is not cleared first, so ids it already holds stay in
        // front of the ones read.
        ids.Add(id);
    }
}

// A membership call (the group, then the user); when the server made the change, both this
// list and the other one (users or groups) are read anew.
template <typename Call>
unsigned char ChangeMembership(CEnumBaseCore& own, CEnumBaseCore* other, unsigned int groupID,
                               unsigned int userID, Call call)
{
    VCM::CBuffer msg;
    msg.Add(groupID);
    msg.Add(userID);
    const unsigned char result = call(msg);
    if (result == 0)
    {
        // A membership is held twice, as a group id in the user and as a user id in the group.
        // Resetting one list alone would leave the other showing the old state; any result but 0
        // leaves both as they are.
        own.Reset();
        if (other)
            other->Reset();
    }
    return result;
}

// Reports the deletion of a user or group by the name the list holds for it.
template <typename Enum, typename Record>
void ReportDelete(Enum& list, unsigned int id, unsigned char result, TMsgID denied, TMsgID done,
                  TMsgID failed)
{
    Record rec;
    // The name comes from the list, so the lookup works only while the record can still be found
    // there; otherwise the report says "[Unknown]".
    const VCM::CString name = list.GetByID(id, rec) ? rec.m_strName : VCM::CString(L"[Unknown]");
    if (list.GetConnection())
        list.GetConnection()->ReportMessage(ByResult(result, denied, done, failed), name);
}

} // namespace

// Values ------------------------------------------------------------------------------------------

VCM::CString TUser::GetAuthenticationTxt() const
{
    // The parts are added in a fixed order, and a separator is written only when something
    // precedes it. A user with a password and a certificate gives "Password, Certificate"; one
    // with nothing set gives an empty text.
    VCM::CString text;
    if (m_bPasswordAuth)
        text = VCM::CString(L"Password");
    if (m_bUnixPasswordAuth)
        text = text.IsEmpty() ? VCM::CString(L"Unix Password") : text + L",  Unix Password";
    if (!m_strDomainCredentials.IsEmpty())
        text = text.IsEmpty() ? VCM::CString(L"Windows Domain") : text + L",  Windows Domain";
    if (!m_strCertificateName.IsEmpty())
        text = text.IsEmpty() ? VCM::CString(L"Certificate") : text + L", Certificate";
    return text;
}

VCM::CString TEvent::GetTitle() const
{
    // A line feed at index 63 still gives a title of 63 characters, and one at index 0 gives an
    // empty title. From index 64 on it lies beyond the limit, and the cut below drops it with the
    // rest.
    const int lineFeed = m_strDescription.Find(L'\n');
    if (lineFeed >= 0 && lineFeed <= 63)
        return VCM::CString(m_strDescription.Left(static_cast<size_t>(lineFeed)));
    if (m_strDescription.GetLength() <= 64)
        return m_strDescription;
    return VCM::CString(m_strDescription.Left(64));
}

const wchar_t* TEvent::GetTypeDescription() const
{
    switch (m_nType)
    {
    case 0:
        return L"Information";
    case 1:
        return L"Warning";
    case 2:
        return L"Error";
    case 3:
        return L"Fatal Error";
    // The type arrives as a single byte, so a received event can hold values from 4 to 255 as
    // well.
    default:
        return L"[Unknown]";
    }
}

// Users -------------------------------------------------------------------------------------------

CUserEnum::CUserEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TUser>(proxy, handle)
{
}

bool CUserEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TUser& rec)
{
    // Tested before the first field is written, so a refused record leaves msg untouched.
    if (static_cast<unsigned int>(rec.m_aGroupIDs.GetCount()) > kMaxCount16)
        return false;
    msg.Add(rec.m_nID);
    msg.Add(rec.m_strName);
    msg.Add(rec.m_strDescription);
    msg.Add(rec.m_strEmail);
    msg.Add(static_cast<unsigned char>(rec.m_bPasswordAuth ? 1 : 0));
    // The password travels only in this direction; PopulateTypeFromMsg has no field for it at this
    // place.
    msg.Add(rec.m_strPassword);
    msg.Add(rec.m_strDomainCredentials);
    msg.Add(rec.m_strCertificateName);
    AddIDs(msg, rec.m_aGroupIDs);
    msg.Add(rec.m_bLocked);
    // The flag is the last field and is left out for servers before 2006.4.2. The reading side
    // makes the same test, and the two must stay alike or one end would expect a field the other
    // does not send.
    if (IsServerAtLeast(2006, 4, 2))
        msg.Add(rec.m_bUnixPasswordAuth);
    return true;
}

bool CUserEnum::PopulateTypeFromMsg(TUser& rec, VCM::CBuffer& msg)
{
    msg.Get(rec.m_nID);
    msg.Get(rec.m_strName);
    msg.Get(rec.m_strDescription);
    msg.Get(rec.m_strEmail);
    msg.Get(rec.m_bPasswordAuth);
    msg.Get(rec.m_strDomainCredentials);
    msg.Get(rec.m_strCertificateName);
    GetIDs(msg, rec.m_aGroupIDs);
    msg.Get(rec.m_bLocked);
    if (IsServerAtLeast(2006, 4, 2))
        msg.Get(rec.m_bUnixPasswordAuth);
    // Clears whatever password the caller's record held before, as the message brings none to
    // overwrite it.
    rec.m_strPassword = VCM::CString();
    return true;
}

void CUserEnum::OnNotifyDelete(unsigned int id, unsigned char result)
{
    ReportDelete<CUserEnum, TUser>(*this, id, result, kMsgUserDeleteDenied, kMsgDeleted,
                                   kMsgUserDeleteFailed);
}

unsigned char CUserEnum::AddUserGroupMap(unsigned int groupID, unsigned int userID)
{
    // The group list is the other holder of the relation. When it is null, only this list is
    // reset.
    return ChangeMembership(*this, GetConnectionGroupEnum(GetConnection()), groupID, userID,
                            [this](VCM::CBuffer& msg)
                            { return ReadResult(MethodCall(USER_CALL_ADD_MAP, msg)); });
}

unsigned char CUserEnum::DeleteUserGroupMap(unsigned int groupID, unsigned int userID)
{
    return ChangeMembership(*this, GetConnectionGroupEnum(GetConnection()), groupID, userID,
                            [this](VCM::CBuffer& msg)
                            { return ReadResult(MethodCall(USER_CALL_DELETE_MAP, msg)); });
}

unsigned char CUserEnum::ChangePassword(const VCM::CString& text1, const VCM::CString& text2,
                                        const VCM::CString& text3)
{
    VCM::CBuffer msg;
    msg.Add(text1);
    msg.Add(text2);
    msg.Add(text3);
    // The strings go out in the order given. No list is reset afterwards, since cached users carry
    // no password that could be out of date.
    return ReadResult(MethodCall(USER_CALL_CHANGE_PASSWORD, msg));
}

bool CUserEnum::GetByName(unsigned int& id, const VCM::CString& name)
{
    TUser rec;
    unsigned int pos = 0;
    // The walk uses a record of its own, so id is written only on a match and keeps its value when
    // the name is not found.
    for (bool more = GetFirst(rec, pos); more; more = GetNext(rec, pos))
        if (rec.m_strName == name)
        {
            id = rec.m_nID;
            return true;
        }
    return false;
}

// Groups ------------------------------------------------------------------------------------------

CGroupEnum::CGroupEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TGroup>(proxy, handle)
{
}

bool CGroupEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TGroup& rec)
{
    if (static_cast<unsigned int>(rec.m_aUserIDs.GetCount()) > kMaxCount16)
        return false;
    msg.Add(rec.m_nID);
    msg.Add(rec.m_strName);
    msg.Add(rec.m_strDescription);
    AddIDs(msg, rec.m_aUserIDs);
    return true;
}

bool CGroupEnum::PopulateTypeFromMsg(TGroup& rec, VCM::CBuffer& msg)
{
    msg.Get(rec.m_nID);
    msg.Get(rec.m_strName);
    msg.Get(rec.m_strDescription);
    GetIDs(msg, rec.m_aUserIDs);
    return true;
}

void CGroupEnum::OnNotifyDelete(unsigned int id, unsigned char result)
{
    ReportDelete<CGroupEnum, TGroup>(*this, id, result, kMsgGroupDeleteDenied, kMsgGroupDeleted,
                                     kMsgGroupDeleteFailed);
}

unsigned char CGroupEnum::AddUserGroupMap(unsigned int groupID, unsigned int userID)
{
    // The call codes belong to the list they are sent on: 6 adds a membership on the user list but
    // removes one on the group list, so the two sets cannot be exchanged.
    return ChangeMembership(*this, GetConnectionUserEnum(GetConnection()), groupID, userID,
                            [this](VCM::CBuffer& msg)
                            { return ReadResult(MethodCall(GROUP_CALL_ADD_MAP, msg)); });
}

unsigned char CGroupEnum::DeleteUserGroupMap(unsigned int groupID, unsigned int userID)
{
    return ChangeMembership(*this, GetConnectionUserEnum(GetConnection()), groupID, userID,
                            [this](VCM::CBuffer& msg)
                            { return ReadResult(MethodCall(GROUP_CALL_DELETE_MAP, msg)); });
}

bool CGroupEnum::GetByName(const VCM::CString& name, TGroup& rec)
{
    unsigned int pos = 0;
    // The caller's record is the walk's own buffer, so after a false result it may hold the last
    // group visited.
    for (bool more = GetFirst(rec, pos); more; more = GetNext(rec, pos))
        if (rec.m_strName == name)
            return true;
    return false;
}

// Events ------------------------------------------------------------------------------------------

CEventEnum::CEventEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TEvent>(proxy, handle)
{
}

bool CEventEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TEvent& rec)
{
    msg.Add(rec.m_nID);
    msg.Add(static_cast<unsigned char>(rec.m_nType));
    msg.Add(rec.m_strMessageID);
    msg.Add(rec.m_strUser);
    msg.Add(rec.m_nNumber);
    msg.Add(rec.m_nReposID);
    msg.Add(rec.m_strClient);
    msg.Add(rec.m_tTime);
    msg.Add(rec.m_strDescription);
    return true;
}

bool CEventEnum::PopulateTypeFromMsg(TEvent& rec, VCM::CBuffer& msg)
{
    msg.Get(rec.m_nID);
    // One byte on the wire but an int in the record, hence the detour through a local of the
    // wire's width.
    unsigned char type = 0;
    msg.Get(type);
    rec.m_nType = type;
    msg.Get(rec.m_strMessageID);
    msg.Get(rec.m_strUser);
    msg.Get(rec.m_nNumber);
    msg.Get(rec.m_nReposID);
    msg.Get(rec.m_strClient);
    msg.Get(rec.m_tTime);
    msg.Get(rec.m_strDescription);
    return true;
}

void CEventEnum::GetFilterSet(VDB::CFilterSet& filter)
{
    COptionsConfig options;
    // Fetching everything wins over the configured number: with a count of 500 and that option on,
    // the filter still gets 0.
    filter.SetCount(options.IsFetchAllEvents() ? 0 : options.FetchEventCount());
}

void CEventEnum::OnNotifyDeleteAll(unsigned char result)
{
    if (GetConnection())
        GetConnection()->ReportMessage(
            ByResult(result, kMsgEventsDeleteDenied, kMsgEventsDeleted, kMsgEventsDeleteFailed));
}

// Client connections ------------------------------------------------------------------------------

CConnectionEnum::CConnectionEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

void CConnectionEnum::RefreshConnections()
{
    // Set from the start and cleared by GetFirst and GetNext, but not by GetCount.
    if (m_bRefreshBlocked)
        return;
    VCM::CBuffer msg;
    // The call's own result is not looked at; the new content comes in through OnListMsg.
    MethodCall(CALL_REFRESH, msg);
}

bool CConnectionEnum::GetFirst(TConnection& rec)
{
    m_bRefreshBlocked = false;
    WaitForList([this] { return m_bComplete; });
    // The object has a single position, so a second GetFirst restarts a walk already under way.
    m_nPos = 0;
    return GetNext(rec);
}

bool CConnectionEnum::GetNext(TConnection& rec)
{
    m_bRefreshBlocked = false;
    // Checked against the present size on each call, because a list emptied in the middle of a
    // walk sets the position back to 0 and fills again from there.
    if (m_nPos < 0 || m_nPos >= m_aConnections.GetCount())
        return false;
    rec = m_aConnections[m_nPos++];
    return true;
}

unsigned int CConnectionEnum::GetCount()
{
    // Stricter than GetFirst: when the wait fails, records that have already arrived are not
    // counted.
    if (!WaitForList([this] { return m_bComplete; }))
        return 0;
    return static_cast<unsigned int>(m_aConnections.GetCount());
}

void CConnectionEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_EMPTIED:
        // Cleared along with the records, so readers wait again until message 2 instead of taking
        // a half-filled list for the whole.
        m_bComplete = false;
        m_aConnections.RemoveAll();
        m_nPos = 0;
        break;
    case RX_RECORD:
    {
        TConnection rec;
        msg.Get(rec.m_strName);
        msg.Get(rec.m_strAddress);
        msg.Get(rec.m_strClient);
        msg.Get(rec.m_nDisconnectTime);
        msg.Get(rec.m_nConnections);
        m_aConnections.Add(rec);
        break;
    }
    case RX_COMPLETE:
        m_bComplete = true;
        break;
    default:
        CListTarget::OnListMsg(msg);
        break;
    }
}

} // namespace TARNIX::VRO
