#pragma once

// The stateful test server of a bench that shows real windows: the bench fills the model, then
// Start serves it, logs alice in and makes the connection node factory and the repository's
// node factory the bench's nodes come from.

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMGUIHooks.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"

#include "bench_gui_frame.h"
#include "bench_test_server_login.h"

#include <memory>

namespace TARNIX::BENCH
{

struct CBenchServer
{
    TEST::CPeerModel model;
    std::unique_ptr<TEST::CPeerServer> server;
    VCM::TObjectInvokeRef<TEST::CPeerClientProxy> proxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos;
    std::unique_ptr<CBenchFactory> factory;
    VWX::CReposNodeFactory* reposFactory = nullptr;
    bool ok = false;
    unsigned int access = 0; // the repository access word the view is given

    // True when the login and both factories are there.
    bool Start()
    {
        server = std::make_unique<TEST::CPeerServer>(model);
        server->Start();
        ok = LogInAsAlice(server->GetPort(), proxy, repos, access);
        if (ok)
        {
            // The connection node's proxy, as the program's start-up lends it.
            VRM::InstallGUIServices(VWX::Services());
            factory = std::make_unique<CBenchFactory>(proxy.GetObject());
            VRM::CServerInfo info;
            factory->GetConnectionNode(info);
            VWX::CReposNodePtr node = factory->GetReposNode(repos.GetObject());
            reposFactory = node.IsOk() ? node->GetFactory() : nullptr;
            ok = reposFactory != nullptr;
        }
        return ok;
    }
};

} // namespace TARNIX::BENCH
