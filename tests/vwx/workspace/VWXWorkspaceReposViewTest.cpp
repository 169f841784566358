// The repository view the workspace tree works through, against the stateful test server: the
// one its workspace was opened on (a repository that came back into the connection's list has
// a view of its own, with the user's access word of now), never a clone's, whose connection
// ends with the background task that opened it.

#include "VWXWorkspaceTreeFixture.h"

#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposAccess.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

class WorkspaceReposViewTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(repos, VRO::ACCESS_WRITE);
        m_nMain = m_oModel.AddStream(repos, "main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "u"});
        TModelSubmitItem add;
        add.m_eKind = TModelItemKind::ADD_FILE;
        add.m_strPath = "/h.txt";
        add.m_strContent = "one\n";
        add.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "test", {add}, result, why)) << why;
        m_nServerID = m_oModel.FindFileAt(m_nMain, "/h.txt")->m_nID;
        m_oServer.Start();
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
        LeaveRepos();
        m_oClone = VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CWorkspaceTreeTest::TearDown();
    }
    VWX::CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }
    // The workspace's file h.txt at its first revision, as the server knows it.
    void WorkspaceFile()
    {
        const unsigned int id = AddFileWithRevisions("h.txt", "one\n", {{"one\n", REV_FULL}});
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        file.ID = id;
        EXPECT_TRUE(files.GetEqual(&file, true));
        file.ParentID = m_nServerID;
        files.Update(&file);
        files.Close();
        txn.Commit();
    }
    CNodePtr File(VWX::CMappingFolderNodePtr root)
    {
        root->Refresh(0, true, false);
        const VCM::CArray<CNodePtr>& children = root->GetChildren();
        return children.GetSize() == 1 ? children[0] : CNodePtr();
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nMain = 0;
    uint32_t m_nServerID = 0;
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_oClone;
};

} // namespace

// The tree shown so far works through the repository's old view, whose row gave no write
// access. The repository came back into the connection's list with a view of its own and the
// access the user has now; the workspace is opened on it. The tree takes that view at once:
// its file offers Check Out.
TEST_P(WorkspaceReposViewTest, TheTreeTakesTheViewItsWorkspaceWasOpenedOn)
{
    VWX::CReposNodeFactory* online = Connect();
    ASSERT_NE(online, nullptr);
    ASSERT_EQ(m_nMain, 5u); // the workspace's stream
    VRO::CReposViewProxy* old = online->GetRepos();
    VDB::TUserReposRecord row = old->GetRecord();
    ASSERT_NE(row.Access & VRO::ACCESS_WRITE, 0u);
    m_pOpenedIn = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
        new VRO::CReposViewProxy(old->GetConnection(), row));
    m_pOpenedIn->GoOnline();
    row.Access &= ~VRO::ACCESS_WRITE;
    old->UpdateRec(row);
    Workspace().SetReposViewProxy(m_pOpenedIn.GetObject());
    WorkspaceFile();

    VWX::CMappingFolderNodePtr root = online->GetMappingNode(m_oWorkspace);
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(online->GetRepos(), m_pOpenedIn.GetObject());
    CNodePtr file = File(root);
    ASSERT_TRUE(file.IsOk());
    EXPECT_TRUE(file->OnTreeUpdateUI(20169));
    EXPECT_TRUE(m_oServer.GetUnhandled().empty());
}

// A background task talks to the server through a clone of the connection, and the workspace
// works through the clone's view meanwhile (as an update or a merge does). The tree asked for
// its root then keeps the repository's own view: once the task is over and its clone gone, the
// tree still works through the user's connection.
TEST_P(WorkspaceReposViewTest, AClonesViewIsNeverTaken)
{
    VWX::CReposNodeFactory* online = Connect();
    ASSERT_NE(online, nullptr);
    VRO::CReposViewProxy* own = online->GetRepos();
    WorkspaceFile();
    VWX::CMappingFolderNodePtr root = OpenIn(online);
    ASSERT_TRUE(root.IsOk());

    m_oClone = VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>(own->GetConnection()->Clone());
    ASSERT_TRUE(m_oClone.IsOk());
    ASSERT_TRUE(m_oClone->IsClone());
    VRO::CReposViewProxy* cloned = nullptr;
    ASSERT_TRUE(m_oClone->GetReposByID(own->GetID(), cloned));
    ASSERT_NE(cloned, nullptr);
    ASSERT_NE(cloned, own);
    Workspace().SetReposViewProxy(cloned);
    EXPECT_EQ(online->GetMappingNode(m_oWorkspace).GetNode(), root.GetNode());
    EXPECT_EQ(online->GetRepos(), own);

    // The task is over: the workspace has its view back and the clone goes.
    Workspace().SetReposViewProxy(own);
    m_oClone->GoOffline();
    m_oClone = VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>();
    CNodePtr file = File(root);
    ASSERT_TRUE(file.IsOk());
    EXPECT_EQ(online->GetConnection(), own->GetConnection());
    EXPECT_TRUE(file->OnTreeUpdateUI(20169));
    EXPECT_TRUE(m_oServer.GetUnhandled().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceReposViewTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
