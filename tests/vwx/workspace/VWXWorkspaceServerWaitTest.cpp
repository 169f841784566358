// The file commands while the server takes its time, against the scripted peer: the lock pull
// and the push of a command run off the GUI thread, the window keeps handling events and
// shows the wait, Escape cancels a held answer with nothing recorded, and a refused push is
// reported once with nothing recorded.

#include "VWXWorkspaceTreeFixture.h"

#include "peer/PeerClientProxy.h"
#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vwx/VWXTestSupport.h"
#include "vwxworkspace/VWXCommandWait.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <atomic>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

constexpr uint16_t kView = 50; // the repository view's handle
constexpr uint16_t kSync = 90; // the change-item synchronisation object's handle

class WorkspaceServerWaitTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord settings;
        ASSERT_TRUE(config.GetFirst(&settings, true));
        settings.Props.SetProperty(0, true);
        settings.NextChangeRef = 100;
        config.Update(&settings);
        config.Close();
        txn.Commit();
        m_pPeerProxy =
            VCM::TObjectInvokeRef<CPeerClientProxy>(new CPeerClientProxy(m_oPeer.GetPort()));
        VDB::TUserReposRecord row;
        row.ConnectionID = 1;
        row.ReposID = 7;
        row.Name = L"repo";
        row.Access = 0x82;
        m_pPeerView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pPeerProxy.GetObject(), row));
    }
    void TearDown() override
    {
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        m_pPeerView->Closedown();
        m_pPeerView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        m_pPeerProxy->DropConnection();
        m_pPeerProxy = VCM::TObjectInvokeRef<CPeerClientProxy>();
        CWorkspaceTreeTest::TearDown();
    }
    // The view, the synchronisation object and the lock pull's request: what every command
    // asks first. The pull's answer is the caller's.
    void ExpectUpToThePull()
    {
        m_oPeer.ExpectHello("127.0.0.1");
        m_oPeer.ExpectCall(0, 4).CreateObject(kView, VRM::OBJECT_REPOS_VIEW).Reply(0, CPeerWriter().U16(kView).Get());
        m_oPeer.ExpectCall(kView, 55)
            .CreateObject(kSync, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM)
            .Reply(0, CPeerWriter().U16(kSync).Get());
        m_oPeer.ExpectOneWay(kSync, 4);
    }
    void EndThePull() { m_oPeer.Send(kSync, 2, CPeerWriter().U32(1).U32(2).U32(3).Get()); }
    // Connects to the peer and puts the workspace on its repository.
    void Online()
    {
        m_oPeer.PresentVersion(2016, 1, 0);
        m_oPeer.Start();
        ASSERT_TRUE(m_pPeerProxy->Connect());
        m_pPeerProxy->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
        m_pPeerView->GoOnline();
        Workspace().SetReposViewProxy(m_pPeerView.GetObject());
    }
    CNodePtr Child(const std::string& name)
    {
        Children(Root());
        const VCM::CArray<CNodePtr>& children = Root()->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (Narrow(children[i]->GetTreeTxt()) == name)
                return children[i];
        return CNodePtr();
    }
    bool CheckedOut(unsigned int id)
    {
        VCM::TObjectInvokeRef<VRW::CLockProxy> locks = Workspace().GetLockProxy(nullptr);
        return locks.IsOk() && locks->IsFileCheckedOut(id);
    }
    size_t ItemCount()
    {
        size_t count = 0;
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            ++count;
        return count;
    }
    bool Checkout(CNodePtr node)
    {
        VCM::CArray<CNodePtr> nodes;
        nodes.Add(node);
        return Factory().FileEdit(nodes, true);
    }

    CPeerScript m_oPeer;
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pPeerProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pPeerView; // the repository on the peer
};

} // namespace

// While the peer holds the lock pull's answer, the window handles what is posted to it and
// shows the wait over a disabled main window; Escape ends the wait at once, the workspace
// stays held until the answer has come, and nothing is checked out.
TEST_P(WorkspaceServerWaitTest, AHeldAnswerStaysCancellable)
{
    const unsigned int id = AddFile("a.txt");
    std::atomic<bool> asked{false};
    ExpectUpToThePull();
    m_oPeer.Do([&] { asked = true; }, "the pull was asked").WaitForTest(1);
    EndThePull();
    // Cancelled: no check-out and no push follow.
    m_oPeer.StaySilent(200);
    CNodePtr node = Child("a.txt");
    ASSERT_TRUE(node.IsOk());
    Online();

    bool posted = false, frameDisabled = false, sawWindow = false;
    std::string cut = "not shown";
    wxTheApp->CallAfter(
        [&]
        {
            EXPECT_TRUE(WaitUntil([&] { return asked.load(); })) << m_oPeer.Transcript();
            wxTheApp->CallAfter([&] { posted = true; });
            EXPECT_TRUE(WaitUntil([&] { return posted; }));
            sawWindow = WaitUntil([] { return VWX::CCommandWait::GetWindow() != nullptr; });
            if (!sawWindow)
                return;
            wxDialog* window = VWX::CCommandWait::GetWindow();
            frameDisabled = !m_pNodeFrame->IsEnabled();
            SettleScreen();
            cut = CutShort(window);
            Screenshot(window, "workspace-server-wait");
            window->Raise();
            window->SetFocus();
            Pump();
            wxUIActionSimulator().Char(WXK_ESCAPE);
            EXPECT_TRUE(WaitUntil([] { return VWX::CCommandWait::GetWindow() == nullptr; }, 10));
        });
    EXPECT_FALSE(Checkout(node));
    EXPECT_TRUE(posted);
    EXPECT_TRUE(sawWindow);
    EXPECT_TRUE(frameDisabled);
    EXPECT_EQ(cut, "");
    EXPECT_TRUE(m_pNodeFrame->IsEnabled());
    // The pull still waits: the workspace takes no other long task meanwhile.
    EXPECT_TRUE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()));
    EXPECT_FALSE(Checkout(node));
    m_oPeer.Release(1);
    EXPECT_TRUE(
        WaitUntil([&] { return !VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()); }));
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    EXPECT_FALSE(CheckedOut(id));
    EXPECT_EQ(ItemCount(), 0u);
}

// The server refuses to open the push of a check-out (result 6): the refusal is reported once,
// the command fails and nothing is recorded.
TEST_P(WorkspaceServerWaitTest, ARefusedPushIsReportedOnce)
{
    const unsigned int id = AddFile("a.txt", "stored a.txt\n");
    ExpectUpToThePull();
    EndThePull();
    m_oPeer.ExpectCall(kSync, 13).Reply(1);
    m_oPeer.StaySilent(200);
    CNodePtr node = Child("a.txt");
    ASSERT_TRUE(node.IsOk());
    Online();
    m_pNodeFrame->Messages();
    EXPECT_FALSE(Checkout(node));
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    EXPECT_FALSE(CheckedOut(id));
    EXPECT_EQ(ItemCount(), 0u);
    const auto& shown = m_pPeerProxy->m_aMessages;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].m_strText,
              L"W0198 - Local changes could not be sent: the server did not open the transfer.");
    EXPECT_TRUE(m_pNodeFrame->Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceServerWaitTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
