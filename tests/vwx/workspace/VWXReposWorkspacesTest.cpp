// A repository's workspaces in the server tree, against the scripted peer: the repository node
// lists the top folder nodes of the workspace factories the family's maker makes (in the list's
// order, before the folders, and only the repository's own), asking the server nothing, and
// Update All gets them; a repository that comes back with another view proxy hands each
// workspace factory its workspace of the new proxy's list, and leaves them as they are when
// that list cannot be had.

#include "peer/PeerScript.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWReposHooks.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace TARNIX::TEST
{
namespace
{

class ReposWorkspacesTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallWorkspaceWindows(VWX::Services());
    }
    void TearDown() override
    {
        VRO::CReposViewProxy::SetWorkspaceListHook(&VRW::ReposWorkspaceList);
        VWX::EmptyServerNodeFactory();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        CGuiTest::TearDown();
    }
    // A stored workspace of the registration's repository, its root in the home folder.
    unsigned int AddWorkspace(unsigned int connectionID, unsigned int reposID, const wchar_t* name)
    {
        const std::string root = m_tHome.Sub(VCM::CString(name).utf8_string());
        std::filesystem::create_directories(root);
        VDB::TMappingRecord definition;
        definition.ConnectionID = connectionID;
        definition.ReposID = reposID;
        definition.StreamID = 5;
        definition.Stream = name;
        definition.SetFriendlyName(name);
        VCM::CArray<VCM::CFilePath> sources;
        VCM::CArray<VCM::CFilePath> roots;
        sources.Add(VCM::CFilePath());
        VCM::CFilePath path;
        path.Parse(VCM::CString(wxString::FromUTF8(root.c_str())));
        roots.Add(path);
        definition.SetMultiPathEntries(sources, roots);
        definition.Path = path.GeneratePath();
        VRM::CConnectDB* db = VRM::CConnectDB::GetDB();
        VRM::CConnectDBAutoAttach attach(db);
        VDB::CTransaction txn(db->GetDatabase(), 60000);
        VDB::CIterator<VDB::TMappingRecord> rows(&db->m_oMappingTable, 0, &txn);
        rows.Add(&definition);
        rows.Close();
        txn.Commit();
        return definition.ID;
    }
    // The tree texts and kinds of the node's children after a refresh: "text:kind".
    static std::vector<std::string> Children(VWX::CNodePtr node)
    {
        node->Refresh(0, true, false);
        std::vector<std::string> out;
        const VCM::CArray<VWX::CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            out.push_back(children[i]->GetTreeTxt().utf8_string() + ":" +
                          std::to_string(children[i].GetType()));
        return out;
    }

    std::deque<VRM::CServerInfo> m_aRegistered;
};

TEST_F(ReposWorkspacesTest, TheRepositoryListsItsWorkspacesAndANewViewProxyReachesTheirFactories)
{
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret");
    // Listing the workspaces, refreshing and handing over a view ask the server nothing: what
    // the client sent meanwhile would be waiting for the peer once the test lets it go on.
    peer.WaitForTest(1).StaySilent(100).WaitForTest(2);
    peer.Start();
    m_aRegistered.push_back(PeerRegistration(peer.GetPort(), true));
    VRM::CServerInfo& entry = m_aRegistered.back();
    ASSERT_TRUE(entry.Add());
    const unsigned int beta = AddWorkspace(entry.GetID(), 1, L"Beta");
    const unsigned int alpha = AddWorkspace(entry.GetID(), 1, L"Alpha");
    AddWorkspace(entry.GetID(), 2, L"Elsewhere");

    VWX::CConnectionNodePtr server = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
    ASSERT_TRUE(server.IsOk());
    server->DoTreeExpansion(VWX::CPerspectivePtr());
    ASSERT_TRUE(WaitUntil([&] { return !server->ConnectionInProgress(); })) << peer.Transcript();
    ASSERT_TRUE(server->GetConnection()->IsConnected()) << peer.Transcript();
    VWX::CConnectionNodeFactory* connection = server->GetFactory();
    ASSERT_EQ(Children(VWX::CNodePtr(server.GetNode())), std::vector<std::string>{"Main:8"});
    ASSERT_EQ(connection->GetReposFactories().GetSize(), 1);
    VWX::CReposNodeFactory* factory = connection->GetReposFactories()[0];
    VWX::CReposNodePtr repos = factory->GetReposNode();

    // The list's order is the workspaces' own (by stream); no folder kind has a maker here.
    EXPECT_EQ(Children(VWX::CNodePtr(repos.GetNode())),
              (std::vector<std::string>{"Alpha [Alpha]:11", "Beta [Beta]:11"}));
    const VCM::CArray<VWX::CMappingNodeFactory*> mappings = factory->GetMappingFactories();
    ASSERT_EQ(mappings.GetSize(), 2);
    const VCM::CArray<VWX::CNodePtr> workspaces = repos->GetChildren();
    EXPECT_TRUE(workspaces[0] == mappings[alpha < beta ? 0 : 1]->GetMappingRootNode());
    // Asked again, the same nodes.
    Children(VWX::CNodePtr(repos.GetNode()));
    EXPECT_TRUE(repos->GetChildren()[0] == workspaces[0]);
    EXPECT_TRUE(repos->GetChildren()[1] == workspaces[1]);

    // Update All starts with the first workspace the node lists.
    std::vector<unsigned int> updated;
    VWX::Services().Get<VWX::CReposNodeOpeners>().m_fWorkspaceUpdater =
        [&](VWX::CNodePtr node, VWX::CPerspectivePtr, std::function<void(bool)>)
    {
        updated.push_back(node->GetID());
        return true;
    };
    ASSERT_TRUE(repos->OnTreeUpdateUI(VWX::CReposNode::CMD_UPDATE_ALL));
    repos->OnTreeCmd(VWX::CReposNode::CMD_UPDATE_ALL, VWX::CPerspectivePtr());
    EXPECT_EQ(updated, std::vector<unsigned int>{workspaces[0]->GetID()});

    // The repository comes back with another view proxy: the factories work on its workspaces.
    VRO::CReposViewProxy* old = factory->GetRepos();
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> renewed(
        new VRO::CReposViewProxy(server->GetConnection(), old->GetRecord()));
    EXPECT_TRUE(connection->GetReposNode(renewed.GetObject()) == repos);
    EXPECT_EQ(factory->GetRepos(), renewed.GetObject());
    VRW::CWorkspaceEnum* list = renewed->GetWorkspaceEnum();
    ASSERT_NE(list, nullptr);
    for (VWX::CMappingNodeFactory* mapping : {mappings[0], mappings[1]})
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace = mapping->GetWorkspace();
        ASSERT_TRUE(workspace.IsOk());
        EXPECT_EQ(workspace, list->GetWorkspaceByID(workspace.GetObject()->GetID()));
        EXPECT_EQ(workspace.GetObject()->GetReposViewProxy(), renewed.GetObject());
        EXPECT_EQ(mapping->GetRepos(), renewed.GetObject());
    }
    EXPECT_EQ(factory->GetMappingFactories().GetSize(), 2);

    // A proxy without a list leaves each factory its workspace.
    VRO::CReposViewProxy::SetWorkspaceListHook(nullptr);
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> listless(
        new VRO::CReposViewProxy(server->GetConnection(), old->GetRecord()));
    EXPECT_TRUE(connection->GetReposNode(listless.GetObject()) == repos);
    EXPECT_EQ(factory->GetRepos(), listless.GetObject());
    for (VWX::CMappingNodeFactory* mapping : {mappings[0], mappings[1]})
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace = mapping->GetWorkspace();
        ASSERT_TRUE(workspace.IsOk());
        EXPECT_EQ(workspace.GetObject()->GetReposViewProxy(), renewed.GetObject());
    }
    VRO::CReposViewProxy::SetWorkspaceListHook(&VRW::ReposWorkspaceList);
    peer.Release(1);
    EXPECT_TRUE(WaitUntil(
        [&] { return peer.Transcript().find("wait for the test (2)") != std::string::npos; }));
    // The views made here belong to no connection proxy, which would close them down.
    VWX::EmptyServerNodeFactory();
    renewed->Closedown();
    listless->Closedown();
    peer.Release(2);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

} // namespace
} // namespace TARNIX::TEST
