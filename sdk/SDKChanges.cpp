// Changesets and their items, read from the server through a repository view or from the
// local database of a workspace, behind query handles.

#include "sdk/SDKFrameHelpers.h"
#include "sdk/SDKWorkspaces.h"
#include "vcm/VCMUtils.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWorkspacePtr.h"

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// The items of one changeset. Exactly one list is set.
struct TChangeQuery
{
    // Declared before the lists, so it is destroyed after them: members go in reverse order, and
    // the local item list is dropped while the workspace is still attached. Moving this field
    // below m_oLocal would turn that round.
    VRW::CWorkspacePtr m_oAttached;                        // workspace queries: attached
    VCM::TObjectInvokeRef<VRO::CChangeItemEnum> m_oServer; // server queries
    VCM::TObjectInvokeRef<VRW::CChangeItemEnum> m_oLocal;  // workspace queries
    // Null until a first item has been asked for. The walk takes null as nothing to go on from.
    VRO::POSITION m_pPosition = nullptr;                   // server list position
    // Taken from the changeset when the handle is made and not refreshed, so it does not follow
    // later changes in the workspace. It stays 0 for server queries, whose list is asked instead.
    unsigned int m_nItemCount = 0;                         // workspace: read at creation
    // The creators here do not set it themselves; they pass the wrapper to RegisterQuery.
    // CopyQuery reads it to find the connection of the copy.
    TConnectionWrapper* m_pConnection = nullptr;           // the connection it belongs to
};

// Changesets. Exactly one list is set.
struct TChangesetsQuery
{
    VCM::TObjectInvokeRef<VRO::CChangeEnum> m_oServer; // server queries
    // The place in the walk belongs to the list itself. A copied query refers to the same list, so
    // moving one of them moves the other; a server query has its own m_pPosition in each copy.
    VCM::TObjectInvokeRef<VRW::CChangeEnum> m_oLocal;  // workspace queries; shared cursor
    VRO::POSITION m_pPosition = nullptr;               // server list position
    // Kept because counting opens a second list on the workspace. Unlike an item query, this one
    // does not hold the workspace attached; TNX_GetChangesetCount attaches it for the time of the
    // call.
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;     // workspace queries: for the count
    // Remembered so that the count lists the same kind as the walk. WorkspaceChanges gives no list
    // for other values, so a registered workspace query has 0 or 1 here.
    int m_nKind = 0;                                   // workspace queries: 0 local, 1 integ
    TConnectionWrapper* m_pConnection = nullptr;       // the connection it belongs to
};

// Only a server list is released explicitly; a workspace list and its attachment go with the
// members when the query is deleted. The test is needed because a workspace query has no server
// list.
void DisposeChangeQuery(void* object)
{
    auto* query = static_cast<TChangeQuery*>(object);
    if (query->m_oServer.IsOk())
        query->m_oServer->Release();
    delete query;
}

// Follows the same rule as DisposeChangeQuery: the server list is released if there is one, the
// rest is left to the destructors.
void DisposeChangesetsQuery(void* object)
{
    auto* query = static_cast<TChangesetsQuery*>(object);
    if (query->m_oServer.IsOk())
        query->m_oServer->Release();
    delete query;
}

// Overloaded on the query type, so that CopyQuery can register either query through one name, and
// each type always gets the handle kind and dispose function that fit it.
void* Register(CConnectionHandle& handle, TChangeQuery* query)
{
    return RegisterQuery(handle.Wrapper(), query, HANDLE_CHANGE_QUERY, &DisposeChangeQuery);
}

void* Register(CConnectionHandle& handle, TChangesetsQuery* query)
{
    return RegisterQuery(handle.Wrapper(), query, HANDLE_CHANGESETS_QUERY, &DisposeChangesetsQuery);
}

// Fills the public item from either source. The server flag decides which fields of the source
// count: a server item has no local revisions or merge mark to report, so those are replaced,
// while the other fields are taken over as they are.
void ConvertChangeItem(const VRO::TChangeItem& item, bool server, TTNXChangeItem* out)
{
    out->nChangeID = item.m_nChangeID;
    out->pszChangeID = CConnectionHandle::AllocateStringPtr(item.m_strChangeID);
    out->nItem = item.m_nItemNo;
    out->nType = item.m_nType;
    out->tFolderID = item.m_nFolderID;
    out->tFileID = item.m_nFileID;
    out->pszPath = CConnectionHandle::AllocateStringPtr(item.m_oPath.GeneratePath());
    out->pszRenamePath = CConnectionHandle::AllocateStringPtr(item.m_oRenamePath.GeneratePath());
    out->nServerBaseRevision = item.m_nServerBaseRevision;
    out->nServerNewRevision = item.m_nServerNewRevision;
    // For a server item the local pair repeats the server pair. Server revisions 4 and 5 are thus
    // reported as 4 and 5 in both pairs, whereas a workspace item with local revisions 2 and 3
    // keeps these.
    out->nLocalBaseRevision = server ? item.m_nServerBaseRevision : item.m_nLocalBaseRevision;
    out->nLocalNewRevision = server ? item.m_nServerNewRevision : item.m_nLocalNewRevision;
    ConvertTimestampToDateTime(item.m_tTime, &out->oTimestamp);
    out->pszMIMEType = CConnectionHandle::AllocateStringPtr(item.m_strMIMEType);
    out->bReinstate = item.m_bReinstate ? 1 : 0;
    // The conjunction is evaluated before the conditional, so the result is 1 only for a workspace
    // item that is marked as a merge.
    out->bMerge = !server && item.m_bMerge ? 1 : 0;
    out->dwLockFlags = item.m_nLockFlags;
    out->bFileType = item.IsFileType() ? 1 : 0;
}

// Fills the public changeset from either source. Several fields have a meaning for only one of
// them, and the other source gets a fixed value there, so a 0 may mean not applicable rather than
// a real zero. isDefault is passed in because the list knows it, not the change record.
void ConvertChangeset(const VRO::TChange& change, bool server, bool isDefault, TTNXChangeset* out)
{
    out->nID = change.m_nChangeID;
    out->pszID = CConnectionHandle::AllocateStringPtr(change.m_strChangeID);
    out->nClientId = server ? change.m_nClientID : 0;
    out->nRefNo = change.m_nRefNo;
    // A server changeset has just one reference number, which is given in both fields. With the
    // number 12, nRefNo and nServerRefNo are both 12; a workspace changeset reports its two
    // numbers separately.
    out->nServerRefNo = server ? change.m_nRefNo : change.m_nServerRefNo;
    out->nStreamID = server ? change.m_nStreamID : 2;
    out->nMappingID = change.m_nMappingID;
    ConvertTimestampToDateTime(change.m_tTime, &out->oTimestamp);
    out->pszDescription = CConnectionHandle::AllocateStringPtr(change.m_strDescription);
    out->pszBriefDescription = CConnectionHandle::AllocateStringPtr(
        VCM::GetBriefDescription(change.m_strDescription, false));
    out->pszClientName = CConnectionHandle::AllocateStringPtr(change.m_strClientName);
    // Always 0 for a server changeset, even if it has items. Their number comes from
    // TNX_GetChangeItemCount on a change query.
    out->nItemCount = server ? 0 : change.m_nItemCount;
    out->bDirtyChangeIntegs = !server && change.m_bDirtyIntegrations ? 1 : 0;
    out->bPending = 0;
    out->bHasConflicts = !server && change.m_bHasConflicts ? 1 : 0;
    out->bIsOurChange = !server && change.m_bIsOurChange ? 1 : 0;
    // The reverse of the flags around it: this one is reported for server changesets only, those
    // for workspace changesets only.
    out->bIsMergeChange = server && change.m_bIsMergeChange ? 1 : 0;
    out->bIsDefault = !server && isDefault ? 1 : 0;
}

// A workspace handle that belongs to the connection.
TWorkspacePtr* OwnWorkspace(CConnectionHandle& handle, void* workspace)
{
    // Looks the handle up and then compares its connection with the current one, so a workspace
    // opened on one connection cannot be used through another. The three reasons for refusal, an
    // unknown handle, a foreign connection and an empty workspace, all give null.
    TWorkspacePtr* ws = LookupWorkspace(workspace);
    return ws && ws->m_pConnection == handle.Wrapper() && ws->m_oWorkspace.IsOk() ? ws : nullptr;
}

// Library mutex, entry trace, then a registered copy of the query, for the same connection; 0
// for a handle that is not a query of the kind, a destroyed connection or a failure.
template <typename Q>
void* CopyQuery(void* query, THandleKind kind, const wchar_t* trace)
{
    // Held from the lookup to the registration of the copy, so that other calls taking the same
    // mutex cannot destroy the source query in between.
    VCM::CAutoMutex lock(s_oSDKMutex);
    Trace(trace, query);
    auto* source = static_cast<Q*>(SDKLookupHandle(query, kind));
    if (!source)
        return nullptr;
    // The caller gives no connection, so the one noted in the source query is used. It has to be
    // tested, since a query does not prove by itself that its connection still exists.
    CConnectionHandle handle(source->m_pConnection);
    if (!handle.IsValid())
        return nullptr;
    // The copy is made member by member: the lists are shared references, while the server
    // position is a value of its own. A copy of a server query taken after the second item thus
    // starts with that position and then moves apart from its source. The cast gives the failure
    // value the type void*, which a bare nullptr would not have.
    return GuardNoConnection(static_cast<void*>(nullptr),
                             [&] { return Register(handle, new Q(*source)); });
}

// One step of the item walk for both kinds of query; the list that is set chooses the branch. The
// query is tested before the output, so with both null the result is tnxFailure and not
// tnxInvalidArgument. The record leaves only through Commit, after the frame.
uint32_t ChangeItemWalk(void* connection, void* query, TTNXChangeItem* item, bool first)
{
    if (!query)
        return tnxFailure;
    if (!item)
        return tnxInvalidArgument;
    CRecordFill<TTNXChangeItem> fill;
    const uint32_t result =
        Frame(connection, first ? L"TNX_GetFirstChange(0x%p)\n" : L"TNX_GetNextChangeItem(0x%p)\n",
              [&](CConnectionHandle& handle) -> uint32_t
              {
                  auto* q = OwnQuery<TChangeQuery>(handle, query, HANDLE_CHANGE_QUERY);
                  if (!q)
                      return tnxFailure;
                  if (q->m_oServer.IsOk())
                  {
                      VRO::TChangeItem value;
                      // Asking for the next item with a null position, as before any first one,
                      // ends the walk here without calling the list.
                      if (!first && !q->m_pPosition)
                          return tnxNoItem;
                      const bool found = first ? q->m_oServer->GetFirst(value, q->m_pPosition)
                                               : q->m_oServer->GetNext(value, q->m_pPosition);
                      if (!found)
                          return tnxNoItem;
                      ConvertChangeItem(value, true, &*fill);
                      return tnxSuccess;
                  }
                  if (q->m_oLocal.IsOk())
                  {
                      if (!(first ? q->m_oLocal->GetFirst() : q->m_oLocal->GetNext()))
                          return tnxNoItem;
                      // The local list moves first and is read afterwards. A move that worked but
                      // gives no item is an error, so it is reported as tnxFailure and not taken
                      // for the end of the walk.
                      const VRO::TChangeItem* value = q->m_oLocal->GetItem();
                      if (!value)
                          return tnxFailure;
                      ConvertChangeItem(*value, false, &*fill);
                      return tnxSuccess;
                  }
                  // Reached only if neither list is set, which the creators rule out by testing
                  // their list before they register the query.
                  return tnxFailure;
              });
    return fill.Commit(item, result);
}

// One step of the changeset walk, built like ChangeItemWalk: a server list is walked with the
// query's position, a workspace list with its own cursor. Since copies of a workspace query share
// that cursor, a first call on one copy also restarts the others.
uint32_t ChangesetWalk(void* connection, void* query, TTNXChangeset* changeset, bool first)
{
    if (!changeset)
        return tnxInvalidArgument;
    CRecordFill<TTNXChangeset> fill;
    const uint32_t result = Frame(
        connection, first ? L"TNX_GetFirstChangeset(0x%p)\n" : L"TNX_GetNextChangeset(0x%p)\n",
        [&](CConnectionHandle& handle) -> uint32_t
        {
            auto* q = OwnQuery<TChangesetsQuery>(handle, query, HANDLE_CHANGESETS_QUERY);
            if (!q)
                return tnxFailure;
            if (q->m_oServer.IsOk())
            {
                VRO::TChange value;
                // A null position gives tnxNoItem at once, so GetNext is not called on a walk that
                // has no place yet.
                if (!first && !q->m_pPosition)
                    return tnxNoItem;
                const bool found = first ? q->m_oServer->GetFirst(value, q->m_pPosition)
                                         : q->m_oServer->GetNext(value, q->m_pPosition);
                if (!found)
                    return tnxNoItem;
                ConvertChangeset(value, true, false, &*fill);
                return tnxSuccess;
            }
            if (q->m_oLocal.IsOk())
            {
                // The list is positioned only by its first move.
                if (!first && q->m_oLocal->GetRecord().ID == 0)
                    return tnxNoItem;
                if (!(first ? q->m_oLocal->GetFirst() : q->m_oLocal->GetNext()))
                    return tnxNoItem;
                const VRO::TChange* value = q->m_oLocal->GetChange();
                if (!value)
                    return tnxFailure;
                // Whether the changeset is the default one is asked of the list, so it must be
                // read before the list moves on.
                ConvertChangeset(*value, false, q->m_oLocal->IsDefault(), &*fill);
                return tnxSuccess;
            }
            return tnxFailure;
        });
    return fill.Commit(changeset, result);
}

// A new workspace changeset list of the kind; empty for another kind.
VCM::TObjectInvokeRef<VRW::CChangeEnum> WorkspaceChanges(VRW::CWorkspace& ws, int kind)
{
    // Each call asks the workspace for a new list, with a cursor of its own. The walk keeps one of
    // them, and the count uses another that it throws away.
    if (kind == 0)
        return ws.GetLocalChanges();
    if (kind == 1)
        return ws.GetIntegChanges();
    return VCM::TObjectInvokeRef<VRW::CChangeEnum>();
}

// A server changesets query made from the list; 0 without one.
void* ServerChangesets(CConnectionHandle& handle, VRO::CChangeEnum* made)
{
    // Takes charge of the raw pointer at once, so callers can pass the result of the view straight
    // in, null included. Nothing is allocated before the test, so the early return has nothing to
    // clean up.
    VCM::TObjectInvokeRef<VRO::CChangeEnum> list(made);
    if (!list.IsOk())
        return nullptr;
    auto* query = new TChangesetsQuery;
    query->m_oServer = list;
    return Register(handle, query);
}

} // namespace

// Lets the rest of the library convert a server changeset by the same rules as the walk here, with
// the workspace-only fields at their fixed values.
void TARNIX::SDK::ConvertServerChangeset(const VRO::TChange& change, TTNXChangeset* out)
{
    ConvertChangeset(change, true, false, out);
}

extern "C"
{

    TNX_API TNXHANDLE TNX_CreateChangeQueryHandle(TNXCONNECTION connection, uint32_t reposID,
                                                  const char* changeID)
    {
        Trace(L"TNX_CreateChangeQueryHandle('%d',%s...)\n", static_cast<int>(reposID),
              changeID ? changeID : "");
        return CreateWithView(connection, reposID,
                              [&](CConnectionHandle& handle, VRO::CReposView& view) -> void*
                              {
                                  const VCM::CString text = FromMultibyte(changeID);
                                  VCM::TObjectInvokeRef<VRO::CChangeItemEnum> list(
                                      view.GetChangeItemEnum(text));
                                  if (!list.IsOk())
                                      return nullptr;
                                  auto* query = new TChangeQuery;
                                  query->m_oServer = list;
                                  return Register(handle, query);
                              });
    }

    // Opens the items of one workspace changeset. The kind decides how the number is read: for 0
    // it is looked up with GetLocalChange, for 1 with GetChangeByRef, so the same number can name
    // different changesets. Any other kind gives null before the workspace is attached.
    TNX_API TNXHANDLE TNX_CreateWSChangeQueryHandle(TNXCONNECTION connection, TNXHANDLE workspace,
                                                    int32_t kind, uint32_t number)
    {
        Trace(L"TNX_CreateWSChangeQueryHandle(%u...)\n", number);
        return CreateFrame(
            connection,
            [&](CConnectionHandle& handle) -> void*
            {
                TWorkspacePtr* ws = OwnWorkspace(handle, workspace);
                if (!ws || (kind != 0 && kind != 1))
                    return nullptr;
                VRW::CWorkspacePtr attached(ws->m_oWorkspace);
                VCM::TObjectInvokeRef<VRW::CChangeEnum> change =
                    kind == 0 ? attached->GetLocalChange(number) : attached->GetChangeByRef(number);
                // A list can come back and still hold no changeset; a record ID of 0 shows that.
                // Without the second test the code would go on to ask for the items of nothing.
                if (!change.IsOk() || change->GetRecord().ID == 0)
                    return nullptr;
                VCM::TObjectInvokeRef<VRW::CChangeItemEnum> items = change->GetItems(nullptr);
                if (!items.IsOk())
                    return nullptr;
                const VRO::TChange* value = change->GetChange();
                // Allocated only after the last test, so none of the returns above has to free it.
                auto* query = new TChangeQuery;
                // Storing the attachment in the query makes it outlast this call; the local
                // variable ends with the lambda, but the item list is walked by later calls.
                query->m_oAttached = attached;
                query->m_oLocal = items;
                query->m_nItemCount = value ? value->m_nItemCount : 0;
                return Register(handle, query);
            });
    }

    TNX_API void TNX_DestroyChangeQueryHandle(TNXHANDLE query)
    {
        DestroyHandle(query, HANDLE_CHANGE_QUERY, L"TNX_DestroyChangeQueryHandle(0x%p)\n",
                      &DisposeChangeQuery);
    }

    // The copy is a handle of its own and has to be destroyed separately. For a workspace query
    // both handles walk the same item list.
    TNX_API TNXHANDLE TNX_CopyChangeQueryHandle(TNXHANDLE query)
    {
        return CopyQuery<TChangeQuery>(query, HANDLE_CHANGE_QUERY,
                                       L"TNX_CopyChangeQueryHandle(0x%p)\n");
    }

    TNX_API uint32_t TNX_GetFirstChangeItem(TNXCONNECTION connection, TNXHANDLE query,
                                            TTNXChangeItem* item)
    {
        return ChangeItemWalk(connection, query, item, true);
    }

    TNX_API uint32_t TNX_GetNextChangeItem(TNXCONNECTION connection, TNXHANDLE query,
                                           TTNXChangeItem* item)
    {
        return ChangeItemWalk(connection, query, item, false);
    }

    // Answers without moving the walk: a server list is asked for its count, a workspace query
    // gives the number stored at creation. On a failure the caller's variable keeps its old value,
    // so the result must be checked before it is used.
    TNX_API uint32_t TNX_GetChangeItemCount(TNXCONNECTION connection, TNXHANDLE query,
                                            int32_t* count)
    {
        if (!count)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_GetChangeItemCount(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         auto* q = OwnQuery<TChangeQuery>(handle, query, HANDLE_CHANGE_QUERY);
                         if (!q)
                             return tnxFailure;
                         *count = static_cast<int32_t>(
                             q->m_oServer.IsOk() ? q->m_oServer->GetCount() : q->m_nItemCount);
                         return tnxSuccess;
                     });
    }

    TNX_API TNXHANDLE TNX_CreateChangesetsQueryHandle(TNXCONNECTION connection, uint32_t reposID,
                                                      uint32_t streamID)
    {
        Trace(L"TNX_CreateChangesetsQueryHandle('%d',%d...)\n", static_cast<int>(reposID),
              static_cast<int>(streamID));
        return CreateWithView(
            connection, reposID,
            [&](CConnectionHandle& handle, VRO::CReposView& view) -> void*
            {
                return ServerChangesets(
                    handle, view.EnumSubmittedChanges(streamID, static_cast<VDB::TFilterGetType>(0),
                                                      0, false, VCM::CString()));
            });
    }

    TNX_API TNXHANDLE TNX_CreateChangesetQueryHandleForName(TNXCONNECTION connection,
                                                            uint32_t reposID, const char* changeID)
    {
        Trace(L"TNX_CreateChangesetQueryHandleForName('%d' (Change Name)...)\n",
              static_cast<int>(reposID));
        return CreateWithView(connection, reposID,
                              [&](CConnectionHandle& handle, VRO::CReposView& view) -> void*
                              {
                                  const VCM::CString text = FromMultibyte(changeID);
                                  // Searches by the text and leaves the number at 0; the function
                                  // for an ID below does the opposite. Both use the same server
                                  // call and give a changesets query, to be walked with
                                  // TNX_GetFirstChangeset.
                                  return ServerChangesets(handle,
                                                          view.EnumSubmittedChange(0, 0, text));
                              });
    }

    TNX_API TNXHANDLE TNX_CreateChangesetQueryHandleForId(TNXCONNECTION connection,
                                                          uint32_t reposID, uint32_t changeNumber)
    {
        Trace(L"TNX_CreateChangesetQueryHandleForId('%d' (Change ID)...)\n",
              static_cast<int>(reposID));
        return CreateWithView(connection, reposID,
                              [&](CConnectionHandle& handle, VRO::CReposView& view) -> void* {
                                  return ServerChangesets(
                                      handle,
                                      view.EnumSubmittedChange(0, changeNumber, VCM::CString()));
                              });
    }

    TNX_API TNXHANDLE TNX_CreateWSChangesetsQueryHandle(TNXCONNECTION connection,
                                                        TNXHANDLE workspace, int32_t kind)
    {
        Trace(L"TNX_CreateWSChangesetsQueryHandle()\n");
        return CreateFrame(connection,
                           [&](CConnectionHandle& handle) -> void*
                           {
                               TWorkspacePtr* ws = OwnWorkspace(handle, workspace);
                               if (!ws)
                                   return nullptr;
                               // Attached only while the list is being made; the query keeps a
                               // plain reference to the workspace instead.
                               VRW::CWorkspacePtr attached(ws->m_oWorkspace);
                               VCM::TObjectInvokeRef<VRW::CChangeEnum> list =
                                   WorkspaceChanges(*attached.GetObject(), kind);
                               // An unknown kind also ends here, as WorkspaceChanges answers it
                               // with an empty reference.
                               if (!list.IsOk())
                                   return nullptr;
                               auto* query = new TChangesetsQuery;
                               query->m_oLocal = list;
                               query->m_oWorkspace = ws->m_oWorkspace;
                               query->m_nKind = kind;
                               return Register(handle, query);
                           });
    }

    TNX_API void TNX_DestroyChangesetsQueryHandle(TNXHANDLE query)
    {
        DestroyHandle(query, HANDLE_CHANGESETS_QUERY, L"TNX_DestroyChangesetsQueryHandle(0x%p)\n",
                      &DisposeChangesetsQuery);
    }

    // For a server query the copy goes on from the same position by itself; for a workspace query
    // it shares the cursor with its source.
    TNX_API TNXHANDLE TNX_CopyChangesetsQueryHandle(TNXHANDLE query)
    {
        return CopyQuery<TChangesetsQuery>(query, HANDLE_CHANGESETS_QUERY,
                                           L"TNX_CopyChangesetsQueryHandle(0x%p)\n");
    }

    TNX_API uint32_t TNX_GetFirstChangeset(TNXCONNECTION connection, TNXHANDLE query,
                                           TTNXChangeset* changeset)
    {
        return ChangesetWalk(connection, query, changeset, true);
    }

    TNX_API uint32_t TNX_GetNextChangeset(TNXCONNECTION connection, TNXHANDLE query,
                                          TTNXChangeset* changeset)
    {
        return ChangesetWalk(connection, query, changeset, false);
    }

    // The count is set to 0 before the frame, so on a failure the caller finds 0 there, unlike in
    // TNX_GetChangeItemCount. The result still has to be checked to tell this from an empty list.
    TNX_API uint32_t TNX_GetChangesetCount(TNXCONNECTION connection, TNXHANDLE query,
                                           int32_t* count)
    {
        if (!count)
            return tnxInvalidArgument;
        *count = 0;
        return Frame(connection, L"TNX_GetChangesetCount(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         auto* q =
                             OwnQuery<TChangesetsQuery>(handle, query, HANDLE_CHANGESETS_QUERY);
                         if (!q)
                             return tnxFailure;
                         if (q->m_oServer.IsOk())
                         {
                             *count = static_cast<int32_t>(q->m_oServer->GetCount());
                             return tnxSuccess;
                         }
                         if (!q->m_oWorkspace.IsOk())
                             return tnxFailure;
                         // A list of its own, so that the shared cursor stays where it is.
                         VRW::CWorkspacePtr attached(q->m_oWorkspace);
                         // Listed anew with the kind stored at creation, so the number is that of
                         // this moment and can differ from what a walk begun earlier will show.
                         VCM::TObjectInvokeRef<VRW::CChangeEnum> list =
                             WorkspaceChanges(*attached.GetObject(), q->m_nKind);
                         int32_t n = 0;
                         // Counts by walking the whole list, so the cost grows with the number of
                         // changesets. With three of them, GetFirst and two calls of GetNext
                         // succeed, the third GetNext ends the loop, and n is 3. If no list comes
                         // back, the answer is 0 with tnxSuccess.
                         if (list.IsOk())
                             for (bool found = list->GetFirst(); found; found = list->GetNext())
                                 ++n;
                         *count = n;
                         return tnxSuccess;
                     });
    }

} // extern "C"
