/*
 * Fetches a repository's online view through a cancellable lookup, after checking that it has a
 * live connection.
 */
#include "vwx/app/VWXOnlineView.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXServerWait.h"

namespace TARNIX::VWX
{

VCM::TObjectInvokeRef<VRO::CReposView> ConnectedOnlineView(VRO::CReposViewProxy* repos,
                                                           VRM::IConnectionProxyBase* connection)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    if (!repos || !connection || !connection->IsConnected())
        return view;
    // The lambda fills the local view by reference; if it never assigns, the empty reference is
    // returned.
    RunCancellableLookup(connection, L"Connecting to the repository",
                         [&] { view = repos->GetReposViewOnline(); });
    return view;
}

VCM::TObjectInvokeRef<VRO::CReposView> ConnectedOnlineView(VRO::CReposViewProxy* repos)
{
    // A null repository is tested before its connection is asked for.
    return ConnectedOnlineView(repos, repos ? repos->GetConnection() : nullptr);
}

} // namespace TARNIX::VWX
