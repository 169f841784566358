#pragma once

// What the report windows' tests share: the report windows installed, a user and a
// repository on the stateful test server, a connection to it that ends at the repository's
// node factory, and every opener, parameter control and server entry gone after each case.

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/VWXIssueTestSupport.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwxreports/VWXReportParamsCtrl.h"
#include "vwxreports/VWXReportsStartup.h"

namespace TARNIX::TEST
{

class CReportsTest : public CDialogScriptTest
{
protected:
    void SetUp() override
    {
        CDialogScriptTest::SetUp();
        VWX::InstallReportsWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
    }
    void TearDown() override
    {
        m_fScript = nullptr;
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CDialogScriptTest::TearDown();
    }
    // Connects to the test server and answers the node factory of its first repository.
    VWX::CReposNodeFactory* Connect()
    {
        m_oServer.Start();
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        VWX::CReposNodePtr reposNode =
            repos ? node->GetFactory()->GetReposNode(repos) : VWX::CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0;
};

} // namespace TARNIX::TEST
