// The workspaces of a repository, found by walk or by a local path, each with a handle.

#include "sdk/SDKWorkspaces.h"
#include "sdk/SDKFrameHelpers.h"
#include "vcm/VCMFilePath.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspacePtr.h"

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace TARNIX::SDK
{

namespace
{

// The cleanup given to SDKCreateOrLookupHandle for workspace records, hence the void* signature;
// TNX_ReleaseWorkspace also calls it directly. Deleting the record drops its one workspace
// reference, while m_pConnection is a plain pointer and the connection stays untouched.
void DisposeWorkspace(void* object)
{
    delete static_cast<TWorkspacePtr*>(object);
}

// The repository of a handle, when it belongs to this connection.
VRO::CReposViewProxy* LookupRepos(CConnectionHandle& handle, void* repos)
{
    // The cast from void* relies on the lookup being limited to HANDLE_REPOS.
    auto* view = static_cast<VRO::CReposViewProxy*>(SDKLookupHandle(repos, HANDLE_REPOS));
    // A live repository handle of another connection gives the same null as an unknown one, so a
    // caller can't mix the handles of two connections.
    if (!view || view->GetConnection() != static_cast<VRM::IConnectionProxyBase*>(&handle.Proxy()))
        return nullptr;
    return view;
}

// The shared body of the first and next calls. The caller keeps the walk's state in position, and
// nothing about the walk is stored here; the two calls differ only in whether position is reset to
// 0.
uint32_t WorkspaceWalk(void* connection, void* repos, unsigned int* position,
                       TTNXWorkspace* workspace, bool first)
{
    // Both pointers are tested before the lock is taken, since they are written to or read later
    // without another test.
    if (!position || !workspace)
        return tnxInvalidArgument;
    // Held until the return, so the handle lookups, the connection's list cache and the new
    // workspace handle are all covered by one lock.
    VCM::CAutoMutex lock(s_oSDKMutex);
    CConnectionHandle handle(connection);
    if (!handle.IsValid())
        return tnxFailure;
    VRO::CReposViewProxy* view = LookupRepos(handle, repos);
    if (!view)
        return tnxFailure;
    Trace(first ? L"TNX_GetFirstWorkspace(0x%p)\n" : L"TNX_GetNextWorkspace(0x%p)\n", workspace);
    // The lambda fills this local record; the caller's record is handed over only in Commit,
    // together with the result.
    CRecordFill<TTNXWorkspace> fill;
    uint32_t result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                            [&]() -> uint32_t
                            {
                                VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> list =
                                    GetWorkspaceList(handle, view);
                                if (!list.IsOk())
                                    return tnxFailure;
                                // A first call ignores whatever the caller's position held, so it
                                // may come in uninitialised.
                                if (first)
                                    *position = 0;
                                // The position comes from the caller and the list may have been
                                // reloaded since the last call, so it is checked against the
                                // present count each time. With 3 workspaces a position of 3 ends
                                // the walk, and an empty list ends it at 0.
                                if (*position >= static_cast<unsigned int>(list->GetCount()))
                                    return tnxNoItem;
                                VCM::TObjectRef<VRW::CWorkspace> ws;
                                // GetNext moves this copy and not the caller's position.
                                unsigned int pos = *position;
                                if (!list->GetNext(ws, pos) || !ws.IsOk())
                                    return tnxNoItem;
                                const uint32_t status = ConvertWorkspace(handle, ws, &*fill);
                                // The position moves on only once the workspace has its handle.
                                // After a failed conversion the next call meets the same workspace
                                // again instead of skipping it.
                                if (status == tnxSuccess)
                                    *position = pos;
                                return status;
                            });
    result = fill.Commit(workspace, result);
    Trace(L"  returns %d\n", result);
    return result;
}

} // namespace

// On false, path may already hold the parsed items, so callers must not use it then.
bool ParseLocalPath(const char* text, VCM::CFilePath& path)
{
    if (!text || !path.Parse(FromMultibyte(text)))
        return false;
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
    {
        unsigned long length = 0;
        const wchar_t* item = path.GetItemText(i, &length);
        // The limit is inclusive: an item of 127 characters passes, one of 128 is refused.
        if (length > kMaxPathItem)
            return false;
        // The length decides together with the characters, so only the exact items are refused:
        // "..." or ".git" passes.
        if ((length == 1 && item[0] == L'.') || (length == 2 && item[0] == L'.' && item[1] == L'.'))
            return false;
    }
    return true;
}

// A non-null result can still have an empty m_oWorkspace, so callers test it with IsOk before use.
TWorkspacePtr* LookupWorkspace(void* handle)
{
    return static_cast<TWorkspacePtr*>(SDKLookupHandle(handle, HANDLE_WORKSPACE));
}

// Lists are cached in the connection's wrapper under the repository's ID. Callers hold
// s_oSDKMutex, as the map has no lock of its own here.
VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> GetWorkspaceList(CConnectionHandle& handle,
                                                            VRO::CReposViewProxy* repos)
{
    if (!repos)
        return VCM::TObjectInvokeRef<VRW::CWorkspaceEnum>();
    auto& lists = handle.Wrapper()->m_aWorkspaceLists;
    const auto known = lists.find(repos->GetID());
    // A matching ID is not enough: the cached list must also have been built on this very view. A
    // list of another view with the same ID is passed over and replaced below.
    if (known != lists.end() && known->second.IsOk() && known->second->GetReposViewProxy() == repos)
        return known->second;
    VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> list(new VRW::CWorkspaceEnum(repos));
    // The list enters the cache only after it has loaded, so a failed load leaves no half-filled
    // entry and the next call tries again.
    if (!list->Initialise())
        return VCM::TObjectInvokeRef<VRW::CWorkspaceEnum>();
    lists[repos->GetID()] = list;
    return list;
}

uint32_t ConvertWorkspace(CConnectionHandle& handle, const VCM::TObjectRef<VRW::CWorkspace>& ws,
                          TTNXWorkspace* out)
{
    // The record takes its own reference to the workspace, so the handle doesn't depend on the
    // list the workspace came from. The wrapper is stored for the later calls that get only a
    // workspace handle.
    auto* record = new TWorkspacePtr{ws, handle.Wrapper()};
    void* value =
        SDKCreateOrLookupHandle(record, HANDLE_WORKSPACE, handle.Wrapper(), &DisposeWorkspace);
    // Without a handle nothing else owns the record, so it is freed here, and out has not been
    // written yet.
    if (!value)
    {
        delete record;
        return tnxFailure;
    }
    out->tHandle = reinterpret_cast<uintptr_t>(value);
    const VRW::CWorkspace* workspace = ws.GetObject();
    out->nId = workspace->GetID();
    // Only the first path mapping is reported; a workspace without mappings gets a null path,
    // since GetPathMapDest(0) needs at least one.
    out->pszPath =
        workspace->GetPathMapCount() > 0
            ? CConnectionHandle::AllocateStringPtr(workspace->GetPathMapDest(0).GeneratePath())
            : nullptr;
    out->nStreamID = workspace->GetStreamID();
    out->pszFriendlyName = CConnectionHandle::AllocateStringPtr(workspace->GetFriendlyName());
    return tnxSuccess;
}

} // namespace TARNIX::SDK

extern "C"
{

    TNX_API uint32_t TNX_GetFirstWorkspace(TNXCONNECTION connection, TNXHANDLE repos,
                                           unsigned int* position, TTNXWorkspace* workspace)
    {
        return WorkspaceWalk(connection, repos, position, workspace, true);
    }

    TNX_API uint32_t TNX_GetNextWorkspace(TNXCONNECTION connection, TNXHANDLE repos,
                                          unsigned int* position, TTNXWorkspace* workspace)
    {
        return WorkspaceWalk(connection, repos, position, workspace, false);
    }

    // Finds the workspace by asking each one in list order whether it manages the path; the first
    // that does wins, even if a later one would too.
    TNX_API uint32_t TNX_WorkspaceForPath(TNXCONNECTION connection, TNXHANDLE repos,
                                          const char* path, TTNXWorkspace* workspace)
    {
        if (!workspace)
            return tnxInvalidArgument;
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        if (!handle.IsValid())
            return tnxFailure;
        VRO::CReposViewProxy* view = LookupRepos(handle, repos);
        if (!view)
            return tnxFailure;
        Trace(L"TNX_WorkspaceForPath(0x%p,0x%p,'%s',0x%p)\n", connection, repos, path ? path : "",
              workspace);
        CRecordFill<TTNXWorkspace> fill;
        uint32_t result =
            Guard(handle, static_cast<uint32_t>(tnxFailure),
                  [&]() -> uint32_t
                  {
                      // The list is fetched before the path is looked at, so a list that can't be
                      // loaded gives tnxFailure even for a bad path.
                      VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> list =
                          GetWorkspaceList(handle, view);
                      if (!list.IsOk())
                          return tnxFailure;
                      VCM::CFilePath local;
                      // A null or refused path counts as one that no workspace manages, not as an
                      // invalid argument.
                      if (!ParseLocalPath(path, local))
                          return tnxNotControlled;
                      VCM::TObjectRef<VRW::CWorkspace> ws;
                      unsigned int pos = 0;
                      // Empty entries are stepped over without ending the search.
                      for (bool more = list->GetFirst(ws, pos); more; more = list->GetNext(ws, pos))
                          if (ws.IsOk() && ws.GetObject()->ManagesPath(local, nullptr, nullptr))
                              return ConvertWorkspace(handle, ws, &*fill);
                      return tnxNotControlled;
                  });
        result = fill.Commit(workspace, result);
        Trace(L"  returns %d\n", result);
        return result;
    }

    TNX_API uint32_t TNX_RefreshRepos(TNXCONNECTION connection, TNXHANDLE repos)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_RefreshRepos(0x%p)\n", repos);
        uint32_t result = tnxFailure;
        if (handle.IsValid())
            if (VRO::CReposViewProxy* view = LookupRepos(handle, repos))
                result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                               [&]() -> uint32_t
                               {
                                   // The view is refreshed first because the workspace list is
                                   // built on it and is reloaded next.
                                   view->Refresh();
                                   const auto known =
                                       handle.Wrapper()->m_aWorkspaceLists.find(view->GetID());
                                   // The cached list is reloaded in place, so the cache entry
                                   // stays the same object. With no list cached nothing is loaded
                                   // here; GetWorkspaceList does that at the next need.
                                   if (known != handle.Wrapper()->m_aWorkspaceLists.end() &&
                                       known->second.IsOk())
                                       known->second->Initialise();
                                   return tnxSuccess;
                               });
        Trace(L"  returns %d\n", result);
        return result;
    }

    // Needs no connection argument, as the record knows its own. An unknown handle gives
    // tnxFailure, while a path outside the workspace or one that is refused gives
    // tnxNotControlled.
    TNX_API uint32_t TNX_DoesWSManagePath(TNXHANDLE workspace, const char* path)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_DoesWSManagePath(0x%p,%s)\n", workspace, path ? path : "");
        uint32_t result = tnxFailure;
        // The reference is tested before m_pConnection is used: it is dropped when the connection
        // is destroyed, and the stored pointer must not be followed after that.
        if (TWorkspacePtr* ws = LookupWorkspace(workspace); ws && ws->m_oWorkspace.IsOk())
        {
            CConnectionHandle handle(ws->m_pConnection);
            result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                           [&]() -> uint32_t
                           {
                               VCM::CFilePath local;
                               // The short circuit keeps ManagesPath from seeing a path that did
                               // not parse.
                               return ParseLocalPath(path, local) &&
                                              ws->m_oWorkspace.GetObject()->ManagesPath(
                                                  local, nullptr, nullptr)
                                          ? tnxSuccess
                                          : tnxNotControlled;
                           });
        }
        Trace(L"  Returns %d\n", result);
        return result;
    }

    // tnxSuccess means out of date. tnxFailure covers the rest: a current workspace, one that is
    // not simple, and an unknown handle.
    TNX_API uint32_t TNX_WSIsOutOfDate(TNXHANDLE workspace)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_WSIsOutOfDate(0x%p)\n", workspace);
        TWorkspacePtr* ws = LookupWorkspace(workspace);
        if (!ws || !ws->m_oWorkspace.IsOk())
        {
            Trace(L"  ** Workspace not found!\n");
            return tnxFailure;
        }
        CConnectionHandle handle(ws->m_pConnection);
        const uint32_t result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                                      [&]() -> uint32_t
                                      {
                                          // Attaching can come out empty, so IsOk stands first in
                                          // the chain and the later tests run only on an attached
                                          // workspace.
                                          VRW::CWorkspacePtr attached(ws->m_oWorkspace);
                                          return attached.IsOk() && attached->IsSimpleWorkspace() &&
                                                         attached->IsOutOfDate()
                                                     ? tnxSuccess
                                                     : tnxFailure;
                                      });
        Trace(result == tnxSuccess ? L"  Returns tnxSuccess\n" : L"  Returns tnxFailure\n");
        return result;
    }

    TNX_API uint32_t TNX_ReleaseWorkspace(TNXHANDLE workspace)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_ReleaseWorkspace(0x%p)\n", workspace);
        void* object = nullptr;
        // Taking the handle out of the table passes the record to this call, so a second release
        // of the same handle ends here.
        if (!SDKTakeHandle(workspace, HANDLE_WORKSPACE, &object))
        {
            Trace(L"\t**Handle not found\n");
            return tnxFailure;
        }
        // No connection is looked up, so a handle whose connection is already gone can still be
        // released.
        GuardNoConnection(0,
                          [&]
                          {
                              DisposeWorkspace(object);
                              return 0;
                          });
        Trace(L"\tHandle found and deleted\n");
        return tnxSuccess;
    }

} // extern "C"
