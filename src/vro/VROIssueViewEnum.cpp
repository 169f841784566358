/*
 * Keeps the list of issue views and folders, where ParentID links a record to its folder and 0
 * stands for the top level. The generic list in the base drives the writes and calls back here to
 * fill requests, read records, sort them and report the outcome. Folder walks filter the one
 * sorted list, and path lookup repeats such a walk for each name. The permission calls bypass the
 * list and talk to the server directly.
 */
#include "vro/VROIssueViewEnum.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CIssueViewEnum, CEnumBaseCore);

namespace
{

// The reports of the writes: success, access denied, other failures.
struct TWriteReports
{
    // The constants below are filled by position, so this order must stay: done, denied, failed.
    TMsgID m_nDone, m_nDenied, m_nFailed;
};
constexpr TWriteReports kAddReports = {47, 0x4000007f, 0x40000080};
constexpr TWriteReports kUpdateReports = {48, 0x40000081, 0x40000082};
constexpr TWriteReports kDeleteReports = {46, 0x4000007d, 0x4000007e};

// Refusals of what the request cannot carry; nothing is sent.
constexpr unsigned int kMsgViewListsUnequal = 0x400003e0;
constexpr unsigned int kMsgViewTooManyConditions = 0x400003e1;
constexpr unsigned int kMsgViewPermissionsRefused = 0x400003e2;

// Success is reported too. For an add, result 0 gives 47, kResultAccessDenied gives 0x4000007f and
// any other value gives 0x40000080. Without a proxy nothing is shown.
void ReportWrite(VRM::IConnectionProxyBase* proxy, const TWriteReports& reports,
                 unsigned char result, const VCM::CString& name)
{
    if (!proxy)
        return;
    const unsigned int id = result == 0                     ? reports.m_nDone
                            : result == kResultAccessDenied ? reports.m_nDenied
                                                            : reports.m_nFailed;
    proxy->ReportMessage(id, VCM::CSmartString(name));
}

} // namespace

CIssueViewEnum::CIssueViewEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TIssueView>(proxy, handle)
{
}

void CIssueViewEnum::Refuse(unsigned int id, const VCM::CString& name)
{
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->ReportMessage(id, VCM::CSmartString(name));
}

// Returning false stops the write, and the reason has been shown by then. The gates come from the
// same proxy as in PopulateTypeFromMsg, so that writing and reading follow one record layout.
bool CIssueViewEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TIssueView& rec)
{
    if (rec.TypeIDs.GetCount() != rec.Filters.GetCount())
    {
        Refuse(kMsgViewListsUnequal, rec.Name);
        return false;
    }
    if (!WriteIssueView(msg, rec, TIssueWireGates::FromProxy(GetConnection())))
    {
        Refuse(kMsgViewTooManyConditions, rec.Name);
        return false;
    }
    return true;
}

bool CIssueViewEnum::PopulateTypeFromMsg(TIssueView& rec, VCM::CBuffer& msg)
{
    // A record message that cannot be read throws from the dispatch; only the stored record of
    // an add's reply is read here too, and a short one must not throw out of the add.
    const bool reply = (msg.GetMsgCode() & VRM::kReplyBit) != 0;
    if (!reply)
    {
        ReadIssueView(msg, rec, TIssueWireGates::FromProxy(GetConnection()));
        return true;
    }
    try
    {
        ReadIssueView(msg, rec, TIssueWireGates::FromProxy(GetConnection()));
        return true;
    }
    catch (EBaseException&)
    {
        return false;
    }
}

// The folder walks and GetIssueViewID rely on this order, as they filter the list without sorting
// it again.
void CIssueViewEnum::Sort(VCM::CArray<TIssueView>& records)
{
    records.Sort([](const TIssueView* a, const TIssueView* b) { return a->Name.compare(b->Name); });
}

bool CIssueViewEnum::GetFirst(TIssueView& view, unsigned int parentID, unsigned int& pos)
{
    if (!GetDataFromServer())
        return false;
    pos = 0;
    return GetNext(view, parentID, pos);
}

// pos belongs to the walk over the whole list, not to the folder, so pass it back unchanged and
// with the same parentID. view is written only on a match and keeps its last value when the walk
// ends.
bool CIssueViewEnum::GetNext(TIssueView& view, unsigned int parentID, unsigned int& pos)
{
    TIssueView rec;
    // This is the two-argument overload of the base, visible here only through the using
    // declaration in the class.
    while (GetNext(rec, pos))
        if (rec.ParentID == parentID)
        {
            view = rec;
            return true;
        }
    return false;
}

unsigned int CIssueViewEnum::GetRootUserPermissions()
{
    VCM::CBuffer msg;
    VCM::CBuffer& reply = MethodCall(ISSUE_VIEW_CALL_ROOT_PERMISSIONS, msg);
    // The reply carries no result byte: the client's own failure byte is no answer.
    if (!IsServerReply(reply))
        return 0;
    unsigned int bits = 0;
    try
    {
        reply.Get(bits);
    }
    catch (EBaseException&)
    {
        return 0;
    }
    return bits;
}

unsigned char CIssueViewEnum::GetPermissions(unsigned int viewID, VCM::CArray<unsigned int>& ids,
                                             VCM::CArray<unsigned int>& bits, bool& inherit)
{
    // Emptied before the call, so that a failure cannot leave another view's entries to be taken
    // for this one's.
    ids.RemoveAll();
    bits.RemoveAll();
    VCM::CBuffer msg;
    msg.Add(viewID);
    VCM::CBuffer& reply = MethodCall(ISSUE_VIEW_CALL_GET_PERMISSIONS, msg);
    const unsigned char result = ReadResult(reply);
    if (result != 0)
        return result;
    // Collected in locals first: if the reply ends in the middle of a pair, no partial list
    // reaches the caller, and inherit keeps its value.
    VCM::CArray<unsigned int> readIDs, readBits;
    bool readInherit = false;
    try
    {
        reply.Get(readInherit);
        unsigned short count = 0;
        reply.Get(count);
        for (unsigned short i = 0; i < count; ++i)
        {
            unsigned int id = 0, value = 0;
            reply.Get(id);
            reply.Get(value);
            readIDs.Add(id);
            readBits.Add(value);
        }
    }
    catch (EBaseException&)
    {
        return VRM::kResultClientFailure;
    }
    ids = readIDs;
    bits = readBits;
    inherit = readInherit;
    return 0;
}

unsigned char CIssueViewEnum::SetPermissions(unsigned int viewID,
                                             const VCM::CArray<unsigned int>& ids,
                                             const VCM::CArray<unsigned int>& bits,
                                             unsigned int& permissions)
{
    // The loop reads bits[i] for each ids[i], so the lengths must match, and the count has to fit
    // the 16 bits it is cast to below.
    if (ids.GetCount() != bits.GetCount() || ids.GetCount() > 0xFFFF)
    {
        Refuse(kMsgViewPermissionsRefused, VCM::CString().Format(L"%u", viewID));
        return kResultNotSent;
    }
    VCM::CBuffer msg;
    msg.Add(viewID);
    msg.Add(static_cast<unsigned short>(ids.GetCount()));
    for (int i = 0; i < ids.GetCount(); ++i)
    {
        msg.Add(ids[i]);
        msg.Add(bits[i]);
    }
    VCM::CBuffer& reply = MethodCall(ISSUE_VIEW_CALL_SET_PERMISSIONS, msg);
    const unsigned char result = ReadResult(reply);
    if (result != 0)
        return result;
    // permissions is assigned only after a complete read, so a short reply leaves the caller's
    // value alone.
    unsigned int value = 0;
    try
    {
        reply.Get(value);
    }
    catch (EBaseException&)
    {
        return VRM::kResultClientFailure;
    }
    permissions = value;
    return 0;
}

// Walks down one folder per name. "Team\Open/" becomes "Team/Open"; Team is looked up under parent
// 0, then Open under the ID of Team, and that last ID is the answer.
unsigned int CIssueViewEnum::GetIssueViewID(const VCM::CString& path)
{
    if (!GetDataFromServer())
        return 0;
    wxString names = path;
    names.Replace(L"\\", L"/");
    if (names.empty())
        return 0;
    // Just one trailing separator is dropped. A leading or doubled one leaves an empty name and
    // gives 0, and so does "/" alone, which becomes empty here.
    if (names.Last() == L'/')
        names.RemoveLast();
    unsigned int current = 0;
    size_t start = 0;
    for (;;)
    {
        const size_t end = names.find(L'/', start);
        // npos as the length takes the rest of the string. In "Team/Open" the first pass has start
        // 0 and end 4, the second start 5 and no end.
        const wxString name = names.substr(start, end == wxString::npos ? end : end - start);
        if (name.empty())
            return 0;
        unsigned int pos = 0;
        TIssueView rec;
        bool found = false;
        // The first match in list order wins and there is no way back: if two siblings differ only
        // in case, the rest of the path is searched under the first alone.
        for (bool more = GetFirst(rec, current, pos); more; more = GetNext(rec, current, pos))
            if (rec.Name.CmpNoCase(name) == 0)
            {
                found = true;
                break;
            }
        if (!found)
            return 0;
        current = rec.ID;
        // No separator follows, so this was the last name and its record is the target; it may be
        // a folder as well as a view.
        if (end == wxString::npos)
            return current;
        start = end + 1;
    }
}

void CIssueViewEnum::OnNotifyAdd(const TIssueView& rec, unsigned char result)
{
    ReportWrite(GetConnection(), kAddReports, result, rec.Name);
}

void CIssueViewEnum::OnNotifyUpdate(const TIssueView& rec, unsigned char result)
{
    ReportWrite(GetConnection(), kUpdateReports, result, rec.Name);
}

void CIssueViewEnum::OnNotifyDelete(unsigned int id, unsigned char result)
{
    TIssueView rec;
    // A delete notice carries only the ID, so the name has to come from the list. The placeholder
    // is used when the record cannot be found there.
    const VCM::CString name = GetByID(id, rec) ? rec.Name : VCM::CString(L"[Unknown]");
    ReportWrite(GetConnection(), kDeleteReports, result, name);
}

} // namespace TARNIX::VRO
