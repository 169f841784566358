// The repositories of a connection, each with a handle of its own.

#include "sdk/SDKFrameHelpers.h"
#include "vrm/VRMConnection.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

uint32_t ReposWalk(void* connection, unsigned int* position, TTNXRepository* repos, bool first)
{
    if (!position || !repos)
        return tnxInvalidArgument;
    CRecordFill<TTNXRepository> fill;
    const uint32_t result =
        Frame(connection, first ? L"TNX_GetFirstRepos(0x%p)\n" : L"TNX_GetNextRepos(0x%p)\n",
              [&](CConnectionHandle& handle) -> uint32_t
              {
                  VRO::CReposViewProxy* view = nullptr;
                  if (!(first ? handle.Proxy().GetFirstRepos(view, *position)
                              : handle.Proxy().GetNextRepos(view, *position)) ||
                      !view)
                      return tnxNoItem;
                  fill->nId = view->GetID();
                  fill->tHandle = reinterpret_cast<uintptr_t>(
                      SDKCreateOrLookupHandle(view, HANDLE_REPOS, handle.Wrapper()));
                  fill->pszReposName = CConnectionHandle::AllocateStringPtr(view->GetName());
                  fill->nPermissions = view->GetReposAccess();
                  return fill->tHandle != 0 ? tnxSuccess : tnxFailure;
              });
    return fill.Commit(repos, result);
}

} // namespace

VCM::TObjectInvokeRef<VRO::CReposView>
TARNIX::SDK::FindOnlineView(CConnectionHandle& handle, unsigned int reposID, uint32_t& status)
{
    VRO::CReposViewProxy* repos = nullptr;
    if (!handle.Proxy().GetReposByID(reposID, repos) || !repos)
    {
        status = tnxFailure;
        return VCM::TObjectInvokeRef<VRO::CReposView>();
    }
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    status = view.IsOk() ? tnxSuccess : tnxNotConnected;
    return view;
}

VCM::TObjectInvokeRef<VRO::CReposView> TARNIX::SDK::OnlineView(CConnectionHandle& handle,
                                                               unsigned int reposID)
{
    uint32_t status = tnxSuccess;
    return FindOnlineView(handle, reposID, status);
}

extern "C"
{

    TNX_API uint32_t TNX_GetFirstRepos(TNXCONNECTION connection, unsigned int* position,
                                       TTNXRepository* repos)
    {
        if (position)
            *position = 0;
        return ReposWalk(connection, position, repos, true);
    }

    TNX_API uint32_t TNX_GetNextRepos(TNXCONNECTION connection, unsigned int* position,
                                      TTNXRepository* repos)
    {
        return ReposWalk(connection, position, repos, false);
    }

    TNX_API uint32_t TNX_CreateRepository(TNXCONNECTION connection, const char* name)
    {
        return Frame(
            connection, L"TNX_CreateRepository(0x%p)\n",
            [&](CConnectionHandle& handle) -> uint32_t
            {
                VCM::TObjectInvokeRef<VRM::CConnection> online =
                    handle.Proxy().GetConnectionOnline();
                if (!online.IsOk())
                    return tnxFailure;
                const VCM::CArray<unsigned int> none;
                const unsigned char result =
                    online->AddRepository(FromMultibyte(name), VCM::CString(), false, false, false,
                                          VCM::CString(), none, none, none, none);
                return result == 0 ? tnxSuccess : result == 4 ? tnxAccessDenied : tnxFailure;
            });
    }

} // extern "C"
