// Stream types (the project items of a repository): lists behind handles, look-ups, creation,
// update, move, an item's own stream, task changesets, and the links between items and the
// identifiers an outside plug-in system gives them.
//
// A list handle holds one counted reference on its server enumeration; copies share it with
// positions of their own, and the last handle destroyed ends it on the server.

#include "sdk/SDKFrameHelpers.h"
#include "vro/VROFolderPermissionsEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

struct TStreamTypesList
{
    VRO::CStreamDataEnumPtr m_oList;             // one counted reference
    unsigned int m_nPosition = 0;                // of this handle's walk
    TConnectionWrapper* m_pConnection = nullptr; // the connection it belongs to
};

void DisposeStreamTypes(void* object)
{
    delete static_cast<TStreamTypesList*>(object);
}

void* Register(TConnectionWrapper* connection, TStreamTypesList* list)
{
    return RegisterQuery(connection, list, HANDLE_STREAM_TYPES, &DisposeStreamTypes);
}

TStreamTypesList* OwnList(CConnectionHandle& handle, void* list)
{
    auto* found = OwnQuery<TStreamTypesList>(handle, list, HANDLE_STREAM_TYPES);
    return found && found->m_oList.IsOk() ? found : nullptr;
}

int AsInt(const void* pointer)
{
    return static_cast<int>(reinterpret_cast<uintptr_t>(pointer));
}

uint32_t ConvertStreamType(const VRO::TStreamData& item, TTNXStreamType* out)
{
    out->nId = item.ID;
    out->nParentId = item.ParentID;
    out->nProjectId = item.ProjectID;
    out->nVersionId = item.VersionID;
    out->tType = static_cast<int32_t>(item.Type);
    out->tState = static_cast<int32_t>(item.State);
    out->pszName = CConnectionHandle::AllocateStringPtr(item.Name);
    out->pszDescription = CConnectionHandle::AllocateStringPtr(item.Description);
    out->nOwnerId = item.OwnerID;
    out->nStreamId = item.StreamID;
    out->bCreateNewStream = item.CreateNewStream ? 1 : 0;
    out->nStreamParentId = item.CreateFromID;
    out->nPrority = item.Priority;
    out->bIsActive = item.IsWorking() ? 1 : 0;
    out->pszUrl = CConnectionHandle::AllocateStringPtr(item.URL);
    return tnxSuccess;
}

// Writes the record's fields over the item; what the record does not carry stays as the item
// has it.
uint32_t ConvertFromStreamType(const TTNXStreamType& in, VRO::TStreamData& item)
{
    item.ID = in.nId;
    item.ParentID = in.nParentId;
    item.ProjectID = in.nProjectId;
    item.VersionID = in.nVersionId;
    item.Type = static_cast<VDB::TStreamType>(in.tType);
    item.State = static_cast<unsigned int>(in.tState);
    item.Name = FromMultibyte(in.pszName);
    item.Description = FromMultibyte(in.pszDescription);
    item.OwnerID = in.nOwnerId;
    item.StreamID = in.nStreamId;
    item.CreateNewStream = in.bCreateNewStream != 0;
    item.CreateFromID = in.nStreamParentId;
    item.Priority = static_cast<unsigned char>(in.nPrority & 0xFF);
    item.URL = FromMultibyte(in.pszUrl);
    if ((in.bIsActive > 0) != item.IsWorking())
    {
        if (in.bIsActive > 0)
            item.StartWork();
        else
            item.StopWork();
    }
    return tnxSuccess;
}

// The list made by query, registered; 0 when there is no repository view online or no list.
template <typename F>
void* CreateList(void* connection, unsigned int reposID, F&& query)
{
    return CreateWithView(connection, reposID,
                          [&](CConnectionHandle& handle, VRO::CReposView& view) -> void*
                          {
                              VRO::CStreamDataEnumPtr made = query(view);
                              if (!made.IsOk())
                                  return nullptr;
                              auto* list = new TStreamTypesList;
                              list->m_oList = made;
                              return Register(handle.Wrapper(), list);
                          });
}

// The repository's online view; 2 without it (this family never answers 4).
template <typename F>
uint32_t WithView(CConnectionHandle& handle, unsigned int reposID, F&& body)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(handle, reposID);
    if (!view.IsOk())
        return tnxFailure;
    return body(*view.GetObject());
}

uint32_t StreamTypeWalk(void* connection, void* list, TTNXStreamType* record, bool first)
{
    if (!list)
        return tnxFailure;
    if (!record)
        return tnxInvalidArgument;
    CRecordFill<TTNXStreamType> fill;
    fill.StartFrom(*record);
    const uint32_t result = Frame(
        connection, first ? L"TNX_GetFirstStreamType(0x%p)\n" : L"TNX_GetNextStreamType(0x%p)\n",
        [&](CConnectionHandle& handle) -> uint32_t
        {
            TStreamTypesList* own = OwnList(handle, list);
            if (!own)
                return tnxFailure;
            VRO::CStreamDataEnumPtr held = own->m_oList; // for the call
            VRO::TStreamData item;
            if (!(first ? held->GetFirst(item, own->m_nPosition)
                        : held->GetNext(item, own->m_nPosition)))
                return tnxNoItem;
            return ConvertStreamType(item, &*fill);
        });
    return fill.Commit(record, result);
}

// The plug-in link list of one item or one plug-in identifier, released after body.
template <typename F>
unsigned int WithLinks(CConnectionHandle& handle, unsigned int reposID, F&& body)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(handle, reposID);
    if (!view.IsOk())
        return 0;
    return body(*view.GetObject());
}

// Library mutex, connection, entry trace, body(view) on the repository's online view inside
// Guard, exit trace; 0 for no connection, no view or a caught exception.
template <typename F>
unsigned int IdLookup(void* connection, const wchar_t* trace, unsigned int reposID, F&& body)
{
    VCM::CAutoMutex lock(s_oSDKMutex);
    CConnectionHandle handle(connection);
    Trace(trace, connection);
    unsigned int id = 0;
    if (handle.IsValid())
        id = Guard(handle, 0u, [&] { return WithLinks(handle, reposID, body); });
    Trace(L"  returns %d\n", static_cast<int>(id));
    return id;
}

class CLinksUse
{
public:
    explicit CLinksUse(VRO::CTaskPluginXRefEnum* list) : m_oList(list) {}
    ~CLinksUse()
    {
        if (m_oList.IsOk())
            m_oList->Release();
    }
    CLinksUse(const CLinksUse&) = delete;
    CLinksUse& operator=(const CLinksUse&) = delete;
    bool IsOk() const { return m_oList.IsOk(); }
    VRO::CTaskPluginXRefEnum* operator->() const { return m_oList.GetObject(); }
    VRO::CTaskPluginXRefEnum& operator*() const { return *m_oList.GetObject(); }

private:
    VCM::TObjectInvokeRef<VRO::CTaskPluginXRefEnum> m_oList;
};

bool FirstLink(VRO::CTaskPluginXRefEnum& list, VRO::TTaskPluginXRef& link)
{
    unsigned int position = 0;
    return list.GetFirst(link, position);
}

} // namespace

extern "C"
{

    TNX_API TNXHANDLE TNX_CreateChildStreamTypesHandle(TNXCONNECTION connection,
                                                       unsigned int reposID, unsigned int parentID,
                                                       unsigned int stateMask, unsigned int options)
    {
        Trace(L"TNX_CreateStreamTypesQueryHandle(%d,%d,%d)\n", AsInt(connection),
              static_cast<int>(reposID), static_cast<int>(parentID));
        return CreateList(connection, reposID,
                          [&](VRO::CReposView& view)
                          { return view.GetStreamDataEnumChildren(parentID, stateMask, options); });
    }

    TNX_API TNXHANDLE TNX_CreateChangesetStreamTypesHandle(TNXCONNECTION connection,
                                                           unsigned int reposID,
                                                           unsigned int changeRefNo)
    {
        Trace(L"TNX_CreateChangesetStreamTypesHandle(%d,%d,%d)\n", AsInt(connection),
              static_cast<int>(reposID), static_cast<int>(changeRefNo));
        return CreateList(connection, reposID,
                          [&](VRO::CReposView& view)
                          { return view.GetStreamDataEnumForChange(changeRefNo); });
    }

    TNX_API TNXHANDLE TNX_CreateUpdatedTasksStreamTypesHandle(TNXCONNECTION connection,
                                                              unsigned int reposID,
                                                              unsigned int itemID,
                                                              TTNXDateTime since)
    {
        Trace(L"TNX_CreateUpdatedTasksStreamTypesHandle(%d,%d)\n", AsInt(connection),
              static_cast<int>(reposID));
        const VCM::CTimestamp time = ConvertDateTimeToTimestamp(since);
        return CreateList(connection, reposID,
                          [&](VRO::CReposView& view)
                          { return view.GetStreamDataEnumForUpdatedTasks(itemID, time); });
    }

    TNX_API void TNX_DestroyStreamTypesHandle(TNXHANDLE list)
    {
        DestroyHandle(list, HANDLE_STREAM_TYPES, L"TNX_DestroyStreamTypesHandle(0x%p)\n",
                      &DisposeStreamTypes);
    }

    TNX_API TNXHANDLE TNX_CopyStreamTypesHandle(TNXHANDLE list)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_CopyStreamTypesHandle(0x%p)\n", list);
        auto* found = static_cast<TStreamTypesList*>(SDKLookupHandle(list, HANDLE_STREAM_TYPES));
        if (!found || !found->m_oList.IsOk())
            return nullptr;
        return GuardNoConnection(static_cast<void*>(nullptr),
                                 [&]
                                 {
                                     auto* copy = new TStreamTypesList(*found);
                                     return Register(found->m_pConnection, copy);
                                 });
    }

    TNX_API uint32_t TNX_GetFirstStreamType(TNXCONNECTION connection, TNXHANDLE list,
                                            TTNXStreamType* record)
    {
        return StreamTypeWalk(connection, list, record, true);
    }

    TNX_API uint32_t TNX_GetNextStreamType(TNXCONNECTION connection, TNXHANDLE list,
                                           TTNXStreamType* record)
    {
        return StreamTypeWalk(connection, list, record, false);
    }

    TNX_API uint32_t TNX_GetStreamTypeCount(TNXCONNECTION connection, TNXHANDLE list, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_GetStreamTypeCount(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         TStreamTypesList* own = OwnList(handle, list);
                         if (!own)
                             return tnxFailure;
                         *count = static_cast<int>(own->m_oList->GetCount());
                         return tnxSuccess;
                     });
    }

    TNX_API uint32_t TNX_GetStreamTypeByID(TNXCONNECTION connection, unsigned int reposID,
                                           unsigned int itemID, TTNXStreamType* record)
    {
        if (!record)
            return tnxInvalidArgument;
        CRecordFill<TTNXStreamType> fill;
        fill.StartFrom(*record);
        const uint32_t result =
            Frame(connection, L"TNX_GetStreamTypeByID(0x%p)\n",
                  [&](CConnectionHandle& handle)
                  {
                      return WithView(handle, reposID,
                                      [&](VRO::CReposView& view) -> uint32_t
                                      {
                                          VRO::CStreamDataEnumPtr items =
                                              view.GetStreamDataEnumForID(itemID, false);
                                          if (!items.IsOk())
                                              return tnxFailure;
                                          VRO::TStreamData item;
                                          unsigned int position = 0;
                                          if (!items->GetFirst(item, position))
                                              return tnxNoItem;
                                          return ConvertStreamType(item, &*fill);
                                      });
                  });
        return fill.Commit(record, result);
    }

    TNX_API unsigned int TNX_GetStreamTypeIDFromStreamID(TNXCONNECTION connection,
                                                         unsigned int reposID,
                                                         unsigned int streamID)
    {
        return IdLookup(connection, L"TNX_GetStreamTypeIDFromStreamID(0x%p)\n", reposID,
                        [&](VRO::CReposView& view) -> unsigned int
                        {
                            VRO::CStreamDataEnumPtr all = view.GetStreamDataEnum();
                            return all.IsOk() ? all->GetLinkedStreamDataID(streamID) : 0u;
                        });
    }

    TNX_API uint32_t TNX_CreateStreamType(TNXCONNECTION connection, TNXHANDLE list,
                                          TTNXStreamType* record)
    {
        if (!list)
            return tnxFailure;
        if (!record)
            return tnxInvalidArgument;
        CRecordFill<TTNXStreamType> fill;
        fill.StartFrom(*record);
        const uint32_t result = Frame(connection, L"TNX_CreateStreamType(0x%p)\n",
                                      [&](CConnectionHandle& handle) -> uint32_t
                                      {
                                          TStreamTypesList* own = OwnList(handle, list);
                                          if (!own)
                                              return tnxFailure;
                                          VRO::CStreamDataEnumPtr held = own->m_oList;
                                          VRO::TStreamData item;
                                          ConvertFromStreamType(*record, item);
                                          if (held->Add(item) != 0)
                                              return tnxFailure;
                                          return ConvertStreamType(item, &*fill);
                                      });
        if (result != tnxSuccess)
            return result; // the caller's record stays as it was
        return fill.Commit(record, result);
    }

    TNX_API uint32_t TNX_UpdateStreamType(TNXCONNECTION connection, unsigned int reposID,
                                          const TTNXStreamType* record)
    {
        if (!record)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_UpdateStreamType(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithView(handle, reposID,
                                         [&](VRO::CReposView& view) -> uint32_t
                                         {
                                             VRO::CStreamDataEnumPtr items =
                                                 view.GetStreamDataEnumForID(record->nId, false);
                                             if (!items.IsOk())
                                                 return tnxFailure;
                                             // The server replaces the whole item: what the
                                             // record does not carry comes from its copy.
                                             VRO::TStreamData item;
                                             unsigned int position = 0;
                                             if (!items->GetFirst(item, position))
                                                 return tnxFailure;
                                             ConvertFromStreamType(*record, item);
                                             return items->Update(item) == 0 ? tnxSuccess
                                                                             : tnxFailure;
                                         });
                     });
    }

    TNX_API uint32_t TNX_MoveStreamType(TNXCONNECTION connection, unsigned int reposID,
                                        const TTNXStreamType* record, const TTNXStreamType* parent)
    {
        if (!record || !parent)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_MoveStreamType(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithView(handle, reposID,
                                         [&](VRO::CReposView& view) -> uint32_t
                                         {
                                             VRO::TStreamData item;
                                             VRO::TStreamData newParent;
                                             ConvertFromStreamType(*record, item);
                                             ConvertFromStreamType(*parent, newParent);
                                             VRO::CStreamDataEnumPtr items =
                                                 view.GetStreamDataEnumForID(item.ID, false);
                                             if (!items.IsOk())
                                                 return tnxFailure;
                                             return items->ChangeParent(item, newParent) == 0
                                                        ? tnxSuccess
                                                        : tnxFailure;
                                         });
                     });
    }

    TNX_API uint32_t TNX_CreateStreamTypeStream(TNXCONNECTION connection, unsigned int reposID,
                                                TTNXStreamType* record)
    {
        if (!record)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_CreateStreamTypeStream(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithView(handle, reposID,
                                         [&](VRO::CReposView& view) -> uint32_t
                                         {
                                             VRO::TStreamData item;
                                             ConvertFromStreamType(*record, item);
                                             VRO::CStreamDataEnumPtr items =
                                                 view.GetStreamDataEnumForID(item.ID, false);
                                             if (!items.IsOk())
                                                 return tnxFailure;
                                             unsigned int streamID = 0;
                                             if (items->CreateLinkedStream(item, streamID, 0) != 0)
                                                 return tnxFailure;
                                             record->nStreamId = streamID;
                                             return tnxSuccess;
                                         });
                     });
    }

    TNX_API uint32_t TNX_AddTaskChangeset(TNXCONNECTION connection, unsigned int reposID,
                                          unsigned int taskID, unsigned int changeRefNo)
    {
        return Frame(connection, L"TNX_AddTaskChangeset(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithView(handle, reposID,
                                         [&](VRO::CReposView& view) -> uint32_t
                                         {
                                             VRO::CStreamDataEnumPtr items =
                                                 view.GetStreamDataEnumForID(taskID, false);
                                             if (!items.IsOk())
                                                 return tnxFailure;
                                             return items->AddTaskChangeset(taskID, changeRefNo) ==
                                                            0
                                                        ? tnxSuccess
                                                        : tnxFailure;
                                         });
                     });
    }

    TNX_API unsigned int TNX_GetPluginIDFromTarnixID(TNXCONNECTION connection, unsigned int reposID,
                                                     unsigned int pluginNo, unsigned int itemID)
    {
        return IdLookup(connection, L"TNX_GetPluginIDFromTarnixID(0x%p)\n", reposID,
                        [&](VRO::CReposView& view) -> unsigned int
                        {
                            CLinksUse links(view.GetTaskPluginXRefEnumForTask(pluginNo, itemID));
                            VRO::TTaskPluginXRef link;
                            return links.IsOk() && FirstLink(*links, link) ? link.PluginItemID : 0u;
                        });
    }

    TNX_API unsigned int TNX_GetTarnixIDFromPluginID(TNXCONNECTION connection, unsigned int reposID,
                                                     unsigned int pluginNo,
                                                     unsigned int pluginItemID)
    {
        return IdLookup(connection, L"TNX_GetTarnixIDFromPluginID(0x%p)\n", reposID,
                        [&](VRO::CReposView& view) -> unsigned int
                        {
                            CLinksUse links(
                                view.GetTaskPluginXRefEnumForPlugin(pluginNo, pluginItemID));
                            VRO::TTaskPluginXRef link;
                            return links.IsOk() && FirstLink(*links, link) ? link.TaskID : 0u;
                        });
    }

    TNX_API void TNX_SetPluginIDForTarnixID(TNXCONNECTION connection, unsigned int reposID,
                                            unsigned int pluginNo, unsigned int itemID,
                                            unsigned int pluginItemID)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_SetPluginIDForTarnixID(0x%p)\n", connection);
        if (!handle.IsValid())
            return;
        Guard(handle, 0u,
              [&]
              {
                  return WithLinks(
                      handle, reposID,
                      [&](VRO::CReposView& view) -> unsigned int
                      {
                          CLinksUse links(view.GetTaskPluginXRefEnumForTask(pluginNo, itemID));
                          if (!links.IsOk())
                          {
                              handle.HandleError(L"The server keeps no plug-in links");
                              return 0u;
                          }
                          VRO::TTaskPluginXRef old;
                          const bool linked = FirstLink(*links, old);
                          if (linked && links->Delete(old) != 0)
                          {
                              handle.HandleError(L"The plug-in link could not be removed");
                              return 0u;
                          }
                          if (pluginItemID == 0)
                              return 0u;
                          VRO::TTaskPluginXRef link;
                          link.PluginID = pluginNo;
                          link.TaskID = itemID;
                          link.PluginItemID = pluginItemID;
                          if (links->Add(link) == 0)
                              return 0u;
                          // The item keeps the link it had.
                          if (linked)
                              links->Add(old);
                          handle.HandleError(L"The plug-in link could not be added");
                          return 0u;
                      });
              });
    }

} // extern "C"
