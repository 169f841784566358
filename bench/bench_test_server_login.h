#pragma once

// The benches' way into the stateful test server: a connection logged in as alice (password
// "secret") and the view of repository Main (1), as the model of each bench defines them, with
// the access word the bench asks for.

#include "peer/PeerClientProxy.h"
#include "vdb/VDBConnectTables.h"
#include "vro/VROReposViewProxy.h"

namespace TARNIX::BENCH
{

// False when the connection or the login fails; proxy and repos are set on success.
inline bool LogInAsAlice(unsigned short port, VCM::TObjectInvokeRef<TEST::CPeerClientProxy>& proxy,
                         VCM::TObjectInvokeRef<VRO::CReposViewProxy>& repos,
                         unsigned int access = 0)
{
    proxy = VCM::TObjectInvokeRef<TEST::CPeerClientProxy>(new TEST::CPeerClientProxy(port));
    proxy->NewConnection();
    proxy->Impl()->EnableUserDB(false);
    if (!proxy->Connect() || !proxy->Impl()->Authenticate(L"desk", L"alice", L"secret"))
        return false;
    VDB::TUserReposRecord row;
    row.ConnectionID = 1;
    row.ReposID = 1;
    row.Name = L"Main";
    row.Access = access;
    repos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
        new VRO::CReposViewProxy(proxy.GetObject(), row));
    return true;
}

} // namespace TARNIX::BENCH
