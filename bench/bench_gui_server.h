#pragma once

// The stateful test server of a bench that shows real windows: the bench fills the model, then
// Start serves it, logs alice in and makes the connection node factory and the repository's
// node factory the bench's nodes come from.

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/nodes/VWXServerTree.h"

#include "bench_gui_frame.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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
    std::string why = "no login"; // what is missing while ok is false
    unsigned int access = 0;      // the repository access word the view is given

    // True when the login and both factories are there.
    bool Start()
    {
        server = std::make_unique<TEST::CPeerServer>(model);
        server->Start();
        ok = LogInAsAlice(server->GetPort(), proxy, repos, access);
        if (ok)
        {
            factory = std::make_unique<CBenchFactory>(proxy.GetObject());
            VRM::CServerInfo info;
            factory->GetConnectionNode(info);
            VWX::CReposNodePtr node = factory->GetReposNode(repos.GetObject());
            reposFactory = node.IsOk() ? node->GetFactory() : nullptr;
            ok = reposFactory != nullptr;
            why = "no repository node";
        }
        return ok;
    }
    // A bench's own part of the set-up: false, and why, when it could not make what it times.
    bool Made(bool made, const char* missing)
    {
        if (ok && !made)
            why = missing;
        ok = ok && made;
        return ok;
    }
    // False, with the run's line failed and saying what is missing, when the set-up failed.
    bool Ready(benchmark::State& state) const
    {
        if (!ok)
            state.SkipWithError(why.c_str());
        return ok;
    }
};

} // namespace TARNIX::BENCH
