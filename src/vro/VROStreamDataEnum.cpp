#include "vro/VROStreamDataEnum.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBFilterSet.h"
#include "vdb/VDBServerTables.h"
#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_CLASS(CStreamDataEnum, CEnumBaseCore);
wxIMPLEMENT_CLASS(CStreamDataStatsEnum, CEnumBaseCore);
wxIMPLEMENT_CLASS(CStreamDataHistoryEnum, CEnumBaseCore);

namespace
{
// Reported by Add: the name holds characters names may not, or is too long.
constexpr unsigned int kMsgInvalidItemName = 0x40000109;
constexpr unsigned int kMsgItemNameTooLong = 0x4000010A;

// Query kinds and the filters' get types.
enum : unsigned int
{
    QUERY_ID = 1,
    QUERY_PARENT = 2,
    QUERY_CHILD = 3,
    QUERY_STREAM = 4,
    QUERY_MY_TASKS = 5,
    QUERY_SUBMITTED_TASKS = 6,
    QUERY_XREFED_TASKS = 7,
    QUERY_MY_PENDING_MERGES = 8,
    QUERY_NAME = 10,
    QUERY_TYPE_FOR_STATE = 11,
    QUERY_RELEASES_FOR_TASK = 12,
    QUERY_UPDATED_TASKS = 13,
    QUERY_CREATION_HIERARCHY = 14,
};

// The message version of the proxy's server.
bool ServerMsgVersion(VRM::IConnectionProxyBase* proxy, TStreamDataMsgVersion& version,
                      unsigned short& major, unsigned char& minor)
{
    unsigned char letter = 0;
    if (!proxy || !proxy->GetServerVersion(major, minor, letter, false))
        return false;
    version = TStreamData::GetMsgVersion(major, minor, letter);
    return true;
}
} // namespace

// ---- the stream-data list ----

CStreamDataEnum::CStreamDataEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TStreamData>(proxy, handle)
{
}

void CStreamDataEnum::SetID(const unsigned& id, bool flag)
{
    m_nQueryKind = QUERY_ID;
    m_nQueryID = id;
    m_nStateMask = flag ? 1 : 0;
}

void CStreamDataEnum::SetParent(const unsigned& parentID, const unsigned& stateMask,
                                const unsigned& options)
{
    m_nQueryKind = QUERY_PARENT;
    m_nQueryID = parentID;
    m_nStateMask = stateMask;
    m_nOptions = options;
}

void CStreamDataEnum::SetChild(const unsigned& id)
{
    m_nQueryKind = QUERY_CHILD;
    m_nQueryID = id;
}

void CStreamDataEnum::SetStreamID(const unsigned& streamID, bool flag)
{
    m_nQueryKind = QUERY_STREAM;
    m_nQueryID = streamID;
    m_nStateMask = flag ? 1 : 0;
}

void CStreamDataEnum::SetMyTasks(bool mine)
{
    m_nQueryKind = QUERY_MY_TASKS;
    m_nStateMask = mine ? 0x4000 : 0x2000;
}

void CStreamDataEnum::SetSubmittedTasks(unsigned streamID, unsigned count)
{
    m_nQueryKind = QUERY_SUBMITTED_TASKS;
    m_nQueryID = streamID;
    m_nCount = count;
}

void CStreamDataEnum::SetXRefedTasks(const unsigned& changeRef)
{
    m_nQueryKind = QUERY_XREFED_TASKS;
    m_nQueryID = changeRef;
}

void CStreamDataEnum::SetMyPendingMerges(const unsigned& id)
{
    m_nQueryKind = QUERY_MY_PENDING_MERGES;
    m_nQueryID = id;
}

void CStreamDataEnum::SetName(const VCM::CString& name, const unsigned& id)
{
    m_nQueryKind = QUERY_NAME;
    m_strQueryName = name;
    m_nQueryID = id;
}

void CStreamDataEnum::SetTypeForState(const TStreamType& type, const unsigned& stateMask,
                                      const unsigned& options)
{
    m_nQueryKind = QUERY_TYPE_FOR_STATE;
    m_eStreamType = type;
    m_nStateMask = stateMask;
    m_nOptions = options;
}

void CStreamDataEnum::SetReleasesForTask(const unsigned& taskID)
{
    m_nQueryKind = QUERY_RELEASES_FOR_TASK;
    m_nQueryID = taskID;
}

void CStreamDataEnum::SetUpdatedTasksTimestamp(unsigned id, const VCM::CTimestamp& time)
{
    m_nQueryKind = QUERY_UPDATED_TASKS;
    m_nQueryID = id;
    m_tTime = time;
}

void CStreamDataEnum::SetCreationHierarchyID(const unsigned& id)
{
    m_nQueryKind = QUERY_CREATION_HIERARCHY;
    m_nQueryID = id;
}

void CStreamDataEnum::GetFilterSet(VDB::CFilterSet& filter)
{
    switch (m_nQueryKind)
    {
    case QUERY_ID:
        filter.SetGetType(6);
        filter.SetStreamDataID(m_nQueryID);
        filter.SetState32(m_nStateMask);
        break;
    case QUERY_PARENT:
        filter.SetGetType(3);
        filter.SetStreamDataID(m_nQueryID);
        filter.SetState32(m_nStateMask);
        filter.SetOptions(m_nOptions);
        break;
    case QUERY_CHILD:
        filter.SetGetType(5);
        filter.SetStreamDataID(m_nQueryID);
        break;
    case QUERY_STREAM:
        filter.SetGetType(6);
        filter.SetStreamID(m_nQueryID);
        filter.SetState32(m_nStateMask);
        break;
    case QUERY_MY_TASKS:
        filter.SetGetType(7);
        filter.SetState32(m_nStateMask);
        break;
    case QUERY_SUBMITTED_TASKS:
        filter.SetGetType(8);
        filter.SetStreamID(m_nQueryID);
        filter.SetCount(m_nCount);
        break;
    case QUERY_XREFED_TASKS:
        filter.SetGetType(2);
        filter.SetChangeRef(m_nQueryID);
        break;
    case QUERY_MY_PENDING_MERGES:
        filter.SetGetType(4);
        filter.SetStreamDataID(m_nQueryID);
        break;
    case QUERY_NAME:
        filter.SetGetType(9);
        filter.SetName(m_strQueryName);
        filter.SetStreamDataID(m_nQueryID);
        break;
    case QUERY_TYPE_FOR_STATE:
        filter.SetGetType(10);
        filter.SetStreamType(static_cast<VDB::TFilterStreamType>(m_eStreamType));
        filter.SetState32(m_nStateMask);
        filter.SetOptions(m_nOptions);
        break;
    case QUERY_RELEASES_FOR_TASK:
        filter.SetGetType(11);
        filter.SetStreamDataID(m_nQueryID);
        break;
    case QUERY_UPDATED_TASKS:
        filter.SetGetType(12);
        filter.SetTime(m_tTime);
        filter.SetStreamDataID(m_nQueryID);
        break;
    case QUERY_CREATION_HIERARCHY:
        filter.SetGetType(14);
        filter.SetStreamDataID(m_nQueryID);
        break;
    default:
        break;
    }
}

void CStreamDataEnum::Sort(VCM::CArray<TStreamData>& cache)
{
    switch (m_nQueryKind)
    {
    case QUERY_PARENT:
        cache.Sort(TStreamData::CompareByPriority);
        break;
    case QUERY_MY_TASKS:
        cache.Sort(TStreamData::CompareByID);
        break;
    case QUERY_NAME:
        cache.Sort(TStreamData::CompareByType);
        break;
    default:
        break;
    }
}

unsigned char CStreamDataEnum::Add(TStreamData& rec)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!VDB::TStreamDataRecord::IsValidName(rec.Name))
    {
        if (proxy)
            proxy->ReportMessage(kMsgInvalidItemName, L"", L"", L"", L"");
        return kResultNotSent;
    }
    if (rec.Name.length() > static_cast<size_t>(VDB::TStreamDataRecord::GetMaxNameSize()))
    {
        if (proxy)
            proxy->ReportMessage(kMsgItemNameTooLong, L"", L"", L"", L"");
        return kResultNotSent;
    }
    return CEnumBase<TStreamData>::Add(rec);
}

bool CStreamDataEnum::GetMsgVersion(TStreamDataMsgVersion& version, unsigned short* major,
                                    unsigned char* minor)
{
    unsigned short serverMajor = 0;
    unsigned char serverMinor = 0;
    if (!ServerMsgVersion(GetConnection(), version, serverMajor, serverMinor))
        return false;
    if (major)
        *major = serverMajor;
    if (minor)
        *minor = serverMinor;
    return true;
}

bool CStreamDataEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TStreamData& rec)
{
    TStreamDataMsgVersion version;
    if (!GetMsgVersion(version))
        return false;
    rec.PopulateMsg(msg, version);
    return true;
}

bool CStreamDataEnum::PopulateTypeFromMsg(TStreamData& rec, VCM::CBuffer& msg)
{
    TStreamDataMsgVersion version;
    unsigned short major = 0;
    unsigned char minor = 0;
    if (!GetMsgVersion(version, &major, &minor))
        return false;
    rec.PopulateFromMsg(msg, version);
    if (VCM::IsVersionAtLeast(2010, 2, 0, major, minor, 0))
        msg.Get(rec.ExtraFlags[0]);
    if (VCM::IsVersionAtLeast(2013, 1, 0, major, minor, 0) && !msg.IsEndOfBuffer())
    {
        msg.Get(rec.ExtraFlags[1]);
        msg.Get(rec.ExtraFlags[2]);
    }
    return true;
}

void CStreamDataEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_CHANGESET:
    {
        TChange change;
        change.ReadLeadingFields(msg);
        m_aChangesets.Add(change);
        return;
    }
    case RX_CHANGE_INTEG:
    {
        VDB::TChangeInteg integ;
        msg.Get(integ.ID);
        msg.Get(integ.ParentID);
        msg.Get(integ.StreamID);
        msg.Get(integ.ChangeRef);
        msg.Get(integ.IsFull);
        if (m_aChangesets.GetCount() > 0)
        {
            TChange& last = m_aChangesets[m_aChangesets.GetCount() - 1];
            last.m_oIntegrations.AddInteg(integ);
            last.m_bIsMergeChange = true;
        }
        return;
    }
    case RX_NOT_MERGE_CHANGE:
    {
        bool clear = false;
        msg.Get(clear);
        if (clear && m_aChangesets.GetCount() > 0)
            m_aChangesets[m_aChangesets.GetCount() - 1].m_bIsMergeChange = false;
        return;
    }
    default:
        CEnumBase<TStreamData>::OnListMsg(msg);
    }
}

void CStreamDataEnum::ClearCache()
{
    CEnumBase<TStreamData>::ClearCache();
    m_aChangesets.RemoveAll();
}

bool CStreamDataEnum::GetChangesetFromRef(unsigned ref, TChange& change) const
{
    for (int i = 0; i < m_aChangesets.GetCount(); ++i)
        if (m_aChangesets[i].m_nRefNo == ref)
        {
            change = m_aChangesets[i];
            return true;
        }
    return false;
}

unsigned char CStreamDataEnum::ChangeParent(const TStreamData& item, const TStreamData& newParent)
{
    VCM::CBuffer msg;
    msg.Add(item.ID);
    msg.Add(newParent.ID);
    return ReadResult(MethodCall(CALL_CHANGE_PARENT, msg, true));
}

unsigned char CStreamDataEnum::CreateLinkedStream(const TStreamData& item, unsigned& streamID,
                                                  unsigned option)
{
    VCM::CBuffer msg;
    msg.Add(item.ID);
    msg.Add(option);
    VCM::CBuffer& reply = MethodCall(CALL_CREATE_LINKED_STREAM, msg);
    const unsigned char result = ReadResult(reply);
    if (result == 0)
    {
        // A reply that ends after its result counts as the client's failure.
        if (reply.IsEndOfBuffer())
            return VRM::kResultClientFailure;
        reply.Get(streamID);
    }
    return result;
}

unsigned char CStreamDataEnum::CreateProjectFolders(const TStreamData& project)
{
    if (project.Type != VDB::STREAM_TYPE_PROJECT)
        return kResultNotSent;
    VCM::CBuffer msg;
    msg.Add(project.ID);
    return ReadResult(MethodCall(CALL_CREATE_PROJECT_FOLDERS, msg));
}

unsigned char CStreamDataEnum::AddTaskChangeset(unsigned taskID, unsigned changesetID)
{
    VCM::CBuffer msg;
    msg.Add(taskID);
    msg.Add(changesetID);
    return ReadResult(MethodCall(CALL_ADD_TASK_CHANGESET, msg));
}

unsigned int CStreamDataEnum::CallForU32(unsigned short code, VCM::CBuffer& msg)
{
    VCM::CBuffer& reply = MethodCall(code, msg);
    unsigned int value = 0;
    if (!VRM::CMsgTarget::IsServerReply(reply))
        return 0;
    try
    {
        reply.Get(value);
    }
    catch (EBaseException&)
    {
        return 0; // a short reply answers nothing
    }
    return value;
}

unsigned int CStreamDataEnum::GetLinkedStreamID(const TStreamData& item)
{
    if (item.StreamID != 0)
        return item.StreamID;
    VCM::CBuffer msg;
    msg.Add(item.ID);
    return CallForU32(CALL_GET_LINKED_STREAM_ID, msg);
}

unsigned int CStreamDataEnum::GetLinkedStreamDataID(unsigned streamID)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy || !proxy->IsServerVersionAtLeast(2010, 2, 2, false))
        return 0;
    VCM::CBuffer msg;
    msg.Add(streamID);
    return CallForU32(CALL_GET_LINKED_STREAM_DATA_ID, msg);
}

bool CStreamDataEnum::IsParentStreamEmpty(unsigned id)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy || !proxy->IsServerVersionAtLeast(2011, 1, 0, false))
        return false;
    VCM::CBuffer msg;
    msg.Add(id);
    VCM::CBuffer& reply = MethodCall(CALL_IS_PARENT_STREAM_EMPTY, msg);
    if (!VRM::CMsgTarget::IsServerReply(reply) || reply.IsEndOfBuffer())
        return false;
    bool empty = false;
    reply.Get(empty);
    return empty;
}

unsigned char CStreamDataEnum::OrganizeStreams(unsigned id)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy || !proxy->IsServerVersionAtLeast(2011, 2, 0, false))
        return 7;
    VCM::CBuffer msg;
    msg.Add(id);
    return ReadResult(MethodCall(CALL_ORGANIZE_STREAMS, msg));
}

// ---- statistics ----

CStreamDataStatsEnum::CStreamDataStatsEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TStreamDataStats>(proxy, handle)
{
}

int CStreamDataStatsEnum::SortByCreationDate(const TStreamDataStats* a, const TStreamDataStats* b)
{
    const long left = a->CreationDate.GetUTC();
    const long right = b->CreationDate.GetUTC();
    return left < right ? -1 : (right < left ? 1 : 0);
}

void CStreamDataStatsEnum::Sort(VCM::CArray<TStreamDataStats>& cache)
{
    if (m_bSortByCreation)
        cache.Sort(SortByCreationDate);
}

bool CStreamDataStatsEnum::PopulateTypeFromMsg(TStreamDataStats& rec, VCM::CBuffer& msg)
{
    msg.Get(rec.ID);
    msg.Get(rec.Type);
    msg.Get(rec.Name);
    msg.Get(rec.SnapshotDate);
    msg.Get(rec.CreationDate);
    for (unsigned int& counter : rec.Counters)
        msg.Get(counter);
    msg.Get(rec.Props);
    return true;
}

// ---- history ----

CStreamDataHistoryEnum::CStreamDataHistoryEnum(VRM::IConnectionProxyBase* proxy,
                                               unsigned short handle)
    : CEnumBase<TStreamDataHistory>(proxy, handle)
{
}

void CStreamDataHistoryEnum::SetID(const unsigned& itemID)
{
    m_nQueryKind = 1;
    m_nItemID = itemID;
}

void CStreamDataHistoryEnum::SetActivity(const unsigned& itemID, const unsigned& streamID)
{
    m_nQueryKind = 2;
    m_nItemID = itemID;
    m_nStreamID = streamID;
}

void CStreamDataHistoryEnum::GetFilterSet(VDB::CFilterSet& filter)
{
    if (m_nQueryKind == 1)
    {
        filter.SetGetType(6);
        filter.SetStreamDataID(m_nItemID);
    }
    else if (m_nQueryKind == 2)
    {
        filter.SetGetType(0);
        filter.SetStreamDataID(m_nItemID);
        filter.SetStreamID(m_nStreamID);
    }
}

bool CStreamDataHistoryEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TStreamDataHistory& rec)
{
    TStreamDataMsgVersion version;
    unsigned short major = 0;
    unsigned char minor = 0;
    if (!ServerMsgVersion(GetConnection(), version, major, minor))
        return false;
    rec.PopulateMsg(msg, version);
    return true;
}

bool CStreamDataHistoryEnum::PopulateTypeFromMsg(TStreamDataHistory& rec, VCM::CBuffer& msg)
{
    TStreamDataMsgVersion version;
    unsigned short major = 0;
    unsigned char minor = 0;
    if (!ServerMsgVersion(GetConnection(), version, major, minor))
        return false;
    rec.PopulateFromMsg(msg, version);
    return true;
}

} // namespace TARNIX::VRO
