// Project-item queries of the repository view and the paths between items and streams.

#include "vro/VROReposView.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFolderPermissionsEnum.h"
#include "vro/VROStreamDataEnum.h"

namespace TARNIX::VRO
{

namespace
{

bool ItemsAvailable(VRM::IConnectionProxyBase* proxy)
{
    return proxy && proxy->IsServerVersionAtLeast(2009, 2, true);
}

} // namespace

CStreamDataEnumPtr CReposView::StreamDataQuery()
{
    if (!ItemsAvailable(Reporter()))
        return {};
    VCM::CBuffer args;
    return CStreamDataEnumPtr(CallForObject<CStreamDataEnum>(METHOD_GET_STREAM_DATA_ENUM, args,
                                                             VRM::OBJECT_STREAM_DATA_ENUM));
}

CStreamDataEnumPtr CReposView::GetStreamDataEnum()
{
    return StreamDataQuery();
}

// Each restricted getter takes the list into the reference it returns, then sets its query; a
// setter that throws drops the reference, which releases the list.
CStreamDataEnumPtr CReposView::GetStreamDataEnumForID(const unsigned int& id, bool flag)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetID(id, flag);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumChildren(const unsigned int& id,
                                                         const unsigned int& state,
                                                         const unsigned int& options)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetParent(id, state, options);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumParents(const unsigned int& id)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetChild(id);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumForStream(const unsigned int& streamID, bool flag)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetStreamID(streamID, flag);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumForMyTasks(bool mine)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetMyTasks(mine);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumForSubmittedTasks(unsigned int streamID,
                                                                  unsigned int count)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetSubmittedTasks(streamID, count);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumForChange(const unsigned int& changeRef)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetXRefedTasks(changeRef);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumForMyMerges(const unsigned int& id)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetMyPendingMerges(id);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumForName(const VCM::CString& name,
                                                        const unsigned int& parentID)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetName(name, parentID);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumForStateByType(const VDB::TStreamType& type,
                                                               const unsigned int& state,
                                                               const unsigned int& options)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetTypeForState(type, state, options);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumForReleases(const unsigned int& taskID)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetReleasesForTask(taskID);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumForUpdatedTasks(unsigned int id,
                                                                const VCM::CTimestamp& time)
{
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetUpdatedTasksTimestamp(id, time);
    return list;
}

CStreamDataEnumPtr CReposView::GetStreamDataEnumCreationHierarchy(const unsigned int& id)
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2014, 2, true))
        return {};
    CStreamDataEnumPtr list = StreamDataQuery();
    if (list.IsOk())
        list->SetCreationHierarchyID(id);
    return list;
}

CStreamDataHistoryEnum* CReposView::GetStreamDataHistoryEnum()
{
    if (!ItemsAvailable(Reporter()))
        return nullptr;
    VCM::CBuffer args;
    return CallForObject<CStreamDataHistoryEnum>(METHOD_GET_STREAM_DATA_HISTORY_ENUM, args,
                                                 VRM::OBJECT_STREAM_DATA_HISTORY_ENUM);
}

CStreamDataHistoryEnum* CReposView::GetStreamDataHistoryEnumForID(const unsigned int& id)
{
    CStreamDataHistoryEnum* list = GetStreamDataHistoryEnum();
    if (list)
        list->SetID(id);
    return list;
}

CStreamDataHistoryEnum*
CReposView::GetStreamDataHistoryEnumForActivity(const unsigned int& id,
                                                const unsigned int& streamID)
{
    CStreamDataHistoryEnum* list = GetStreamDataHistoryEnum();
    if (list)
        list->SetActivity(id, streamID);
    return list;
}

CTaskPluginXRefEnum* CReposView::GetTaskPluginXRefEnum()
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2010, 1, 4, true))
        return nullptr;
    VCM::CBuffer args;
    return CallForObject<CTaskPluginXRefEnum>(METHOD_GET_TASK_PLUGIN_XREF_ENUM, args,
                                              VRM::OBJECT_TASK_PLUGIN_XREF_ENUM);
}

CTaskPluginXRefEnum* CReposView::GetTaskPluginXRefEnumForTask(unsigned int a, unsigned int b)
{
    CTaskPluginXRefEnum* list = GetTaskPluginXRefEnum();
    if (list)
        list->SetTaskID(a, b);
    return list;
}

CTaskPluginXRefEnum* CReposView::GetTaskPluginXRefEnumForPlugin(unsigned int a, unsigned int b)
{
    CTaskPluginXRefEnum* list = GetTaskPluginXRefEnum();
    if (list)
        list->SetPluginID(a, b);
    return list;
}

CStreamDataStatsEnumPtr CReposView::GetStreamDataStatsForChildren(const unsigned int& id,
                                                                  const VCM::CProperties& options)
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2011, 1, true))
        return {};
    VCM::CBuffer args;
    args.Add(id);
    args.Add(options);
    return CStreamDataStatsEnumPtr(CallForObject<CStreamDataStatsEnum>(
        METHOD_GET_STREAM_DATA_STATS_CHILDREN, args, VRM::OBJECT_STREAM_DATA_STATS_ENUM));
}

CStreamDataStatsEnumPtr CReposView::GetStreamDataStatsForVersion(const unsigned int& id,
                                                                 unsigned char value,
                                                                 const VCM::CProperties& options)
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2011, 1, true))
        return {};
    VCM::CBuffer args;
    args.Add(id);
    args.Add(value);
    args.Add(options);
    return CStreamDataStatsEnumPtr(CallForObject<CStreamDataStatsEnum>(
        METHOD_GET_STREAM_DATA_STATS_VERSION, args, VRM::OBJECT_STREAM_DATA_STATS_ENUM));
}

// Paths ----------------------------------------------------------------------------------------

unsigned char CReposView::GetStreamDataFromPath(const VCM::CFilePath& path, unsigned int stateMask,
                                                TStreamData& item, CStreamDataEnumPtr& children,
                                                CFileEnum*& files)
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2011, 1, true))
        return 1;
    VCM::CBuffer args;
    args.Add(path);
    VCM::CBuffer& reply = MethodCall(METHOD_GET_STREAM_DATA_FOR_PATH, args);
    unsigned char result = VRM::kResultClientFailure;
    reply.Get(result);
    if (result != 0)
        return result;
    if (!IsServerReply(reply))
        return VRM::kResultClientFailure;
    unsigned int itemID = 0, parentID = 0;
    unsigned short handle = 0;
    reply.Get(itemID);
    reply.Get(parentID);
    reply.Get(handle);
    // Read before the next calls reuse the reply buffer.
    VCM::TObjectInvokeRef<VRM::CConnection> connection = GetOwnConnection(true);
    if (!connection.IsOk())
        return 5;
    // The listing only when the handle names a file listing; a wrong class is no listing.
    CFileEnum* listing = nullptr;
    if (handle != 0)
    {
        VCM::TObjectInvokeRef<VRM::CMsgTarget> object =
            connection->ObjectFromHandle(handle, VRM::OBJECT_FILE_ENUM);
        if (object.IsOk() && object->IsKindOf(&CFileEnum::ms_classInfo))
            listing = static_cast<CFileEnum*>(object.GetObject());
    }
    CStreamDataEnumPtr items = GetStreamDataEnumForID(itemID, false);
    TStreamData found;
    unsigned int pos = 0;
    if (!items.IsOk() || !items->GetFirst(found, pos))
        return 5;
    item = found;
    children =
        parentID != 0 ? GetStreamDataEnumChildren(parentID, stateMask, 0) : CStreamDataEnumPtr();
    files = listing;
    return 0;
}

unsigned char CReposView::GetStreamDataFromPath(const VCM::CFilePath& path, unsigned int stateMask,
                                                TStreamData& item, CStreamDataEnumPtr& children,
                                                TFile& file)
{
    VCM::CFilePath folder = path;
    if (folder.GetItemCount() > 0)
        folder.RemoveLastItem();
    CFileEnum* files = nullptr;
    const unsigned char result = GetStreamDataFromPath(folder, stateMask, item, children, files);
    if (result != 0 || !files)
        return result;
    const VCM::CString name =
        path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()) : VCM::CString();
    const bool found = files->GetFileByName(name.wc_str(), file);
    files->Release();
    return found ? 0 : 5;
}

TStreamData CReposView::GetStreamDataFromPath(const VCM::CString& text)
{
    VCM::CFilePath path;
    if (!path.Parse(text))
        return TStreamData();
    TStreamData taken;
    unsigned int parentID = 0;
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
    {
        CStreamDataEnumPtr list = GetStreamDataEnumForName(path.GetItemText(i), parentID);
        TStreamData first;
        unsigned int pos = 0;
        if (!list.IsOk() || !list->GetFirst(first, pos))
            return TStreamData();
        taken = first;
        // Of two items of one name an active one wins.
        if (!first.IsActive() && list->GetCount() >= 2)
        {
            TStreamData next;
            while (list->GetNext(next, pos))
                if (next.IsActive())
                {
                    taken = next;
                    break;
                }
        }
        parentID = taken.ID;
    }
    return taken;
}

VCM::CString CReposView::GetStreamDataStreamPath(const TStreamData& item, unsigned int& streamID)
{
    VCM::CString path, pending;
    streamID = 0;
    CStreamDataEnumPtr parents = GetStreamDataEnumParents(item.ID);
    if (!parents.IsOk())
        return path;
    TStreamData rec;
    unsigned int pos = 0;
    if (parents->GetLast(rec, pos))
    {
        // The root comes last; its name starts the path whatever its kind.
        path = rec.Name;
        while (parents->GetPrevious(rec, pos))
        {
            if (rec.HasOwnStream())
            {
                if (!pending.empty())
                {
                    path += L"/" + pending;
                    pending.clear();
                }
                path += L"/" + rec.Name;
                streamID = rec.ID;
            }
            else if (pending.empty())
                pending = rec.Name;
            else
                pending += L"/" + rec.Name;
        }
    }
    if (item.HasOwnStream())
    {
        if (!pending.empty())
            path += L"/" + pending;
        path += L"/" + item.Name;
        streamID = item.ID;
    }
    return path;
}

} // namespace TARNIX::VRO
