/*
 * Turns folder permissions, plug-ins and task links between server messages and records. The first
 * and last leave fetching and caching to CEnumBase and supply the field-by-field conversion, plus
 * a sort order or a filter. The plug-in list keeps its own array, which OnRxMsg fills as messages
 * arrive and the index-based walk reads without waiting. For task links, SetTaskID or SetPluginID
 * chooses the scope that GetFilterSet later passes on.
 */
#include "vro/VROFolderPermissionsEnum.h"

#include "vdb/VDBFilterSet.h"
#include "vro/VROComponentEnum.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_CLASS(CFolderPermissionsEnum, CEnumBaseCore);
wxIMPLEMENT_CLASS(CPluginEnum, VRM::CMsgTarget);
wxIMPLEMENT_CLASS(CTaskPluginXRefEnum, CEnumBaseCore);

// ---- folder permissions ----

CFolderPermissionsEnum::CFolderPermissionsEnum(VRM::IConnectionProxyBase* proxy,
                                               unsigned short handle)
    : CEnumBase<TFolderPermissions>(proxy, handle)
{
}

int CFolderPermissionsEnum::ComparePermissions(const TFolderPermissions* a,
                                               const TFolderPermissions* b)
{
    // Any non-zero stream comparison settles the order, so paths are compared only between folders
    // of one stream.
    if (const int byStream = TComponent::CompareStreamIDs(a->StreamID, b->StreamID))
        return byStream;
    return TComponent::CompareFilePaths(a->Folder, b->Folder);
}

void CFolderPermissionsEnum::Sort(VCM::CArray<TFolderPermissions>& cache)
{
    cache.Sort(ComparePermissions);
}

bool CFolderPermissionsEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TFolderPermissions& rec)
{
    // Tested before the first Add, so a refusal leaves msg untouched: 3 users with 2 masks return
    // false and nothing is written.
    if (rec.UserIDs.GetCount() != rec.AccessMasks.GetCount())
        return false;
    msg.Add(rec.Value);
    msg.Add(rec.StreamID);
    msg.Add(rec.ID);
    msg.Add(rec.UserIDs);
    msg.Add(rec.AccessMasks);
    msg.Add(rec.Folder);
    return true;
}

// The fields carry no tags, so this must read them in exactly the order PopulateMsgFromType adds
// them; a change to one side alone shifts every later value.
bool CFolderPermissionsEnum::PopulateTypeFromMsg(TFolderPermissions& rec, VCM::CBuffer& msg)
{
    msg.Get(rec.Value);
    msg.Get(rec.StreamID);
    msg.Get(rec.ID);
    msg.Get(rec.UserIDs);
    msg.Get(rec.AccessMasks);
    msg.Get(rec.Folder);
    return true;
}

// ---- plug-ins ----

CPluginEnum::CPluginEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
}

void CPluginEnum::OnRxMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_EMPTIED:
        m_aPlugins.RemoveAll();
        break;
    case RX_PLUGIN:
    {
        TPluginDetails plugin;
        msg.Get(plugin.ID);
        msg.Get(plugin.Assembly);
        msg.Get(plugin.Class);
        msg.Get(plugin.Instance);
        msg.Get(plugin.RequestedState);
        msg.Get(plugin.Status);
        // Appended without a search for the same ID; only RX_EMPTIED removes older entries.
        m_aPlugins.Add(plugin);
        break;
    }
    default:
        VRM::CMsgTarget::OnRxMsg(msg);
    }
}

bool CPluginEnum::GetFirstPlugin(int& pos, TPluginDetails& plugin) const
{
    pos = 0;
    return GetNextPlugin(pos, plugin);
}

// pos is the index of the next entry to hand out. With two plug-ins, GetFirstPlugin gives entry 0
// and leaves pos at 1, the next call gives entry 1 and leaves 2, and the one after returns false.
bool CPluginEnum::GetNextPlugin(int& pos, TPluginDetails& plugin) const
{
    if (pos < 0 || pos >= m_aPlugins.GetCount())
        return false;
    plugin = m_aPlugins[pos++];
    return true;
}

void CPluginEnum::Release()
{
    VCM::CBuffer msg;
    SendMsg(MSG_RELEASE, msg);
}

// ---- task links ----

CTaskPluginXRefEnum::CTaskPluginXRefEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TTaskPluginXRef>(proxy, handle)
{
}

void CTaskPluginXRefEnum::SetTaskID(unsigned pluginID, unsigned taskID)
{
    m_nPluginID = pluginID;
    m_nTaskID = taskID;
    // Cleared so that an item from an earlier SetPluginID does not narrow the task's links;
    // SetPluginID clears the task for the same reason.
    m_nPluginItemID = 0;
}

void CTaskPluginXRefEnum::SetPluginID(unsigned pluginID, unsigned pluginItemID)
{
    m_nPluginID = pluginID;
    m_nTaskID = 0;
    m_nPluginItemID = pluginItemID;
}

// The three IDs travel in filter fields named for other things: after SetTaskID(4, 9) the
// repository ID is 4, the stream data ID 9 and the stream ID 0.
void CTaskPluginXRefEnum::GetFilterSet(VDB::CFilterSet& filter)
{
    filter.SetReposID(m_nPluginID);
    filter.SetStreamDataID(m_nTaskID);
    filter.SetStreamID(m_nPluginItemID);
}

bool CTaskPluginXRefEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TTaskPluginXRef& rec)
{
    msg.Add(rec.PluginID);
    msg.Add(rec.TaskID);
    msg.Add(rec.PluginItemID);
    return true;
}

bool CTaskPluginXRefEnum::PopulateTypeFromMsg(TTaskPluginXRef& rec, VCM::CBuffer& msg)
{
    msg.Get(rec.PluginID);
    msg.Get(rec.TaskID);
    msg.Get(rec.PluginItemID);
    return true;
}

unsigned char CTaskPluginXRefEnum::Delete(const TTaskPluginXRef& link)
{
    VCM::CBuffer msg;
    if (!PopulateMsgFromType(msg, link))
        return kResultNotSent;
    const unsigned char result = ReadResult(MethodCall(ENUM_MSG_DELETE, msg));
    if (result != 0)
        return result;
    Reset();
    return 0;
}

} // namespace TARNIX::VRO
