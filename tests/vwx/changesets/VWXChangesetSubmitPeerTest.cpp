// The changeset window's submit against the scripted server: the task talks to the server
// while the window stays live; an accepted submit closes the window and leaves the workspace
// without its local changeset, a refused one leaves the window, its text, its checks and the
// changeset in the workspace database as they were.

#include "vroops/VROSubmitFixture.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXTestNodes.h"

#include "vdb/VDBWSChangeTables.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXMappingNodeFactory.h"
#include "vwx/VWXNodeTable.h"
#include "vwx/VWXServerTree.h"
#include "vwx/VWXTestSupport.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxchangesets/VWXChangesetDlgWorkspaceData.h"
#include "vwxchangesets/VWXChangesetNodeBases.h"

#include <gtest/gtest.h>

#include <wx/weakref.h>

namespace TARNIX::VWX
{
// The workspace family's start-up, as the entry point calls it.
void InstallWorkspaceWindows();
} // namespace TARNIX::VWX

namespace TARNIX::TEST
{
namespace
{

// One item of the local changeset, as its node in the item list.
class CPeerItem : public VWX::CNode, public VWX::IMappingLinkedItem, public VWX::IChangeItemNumber
{
public:
    CPeerItem(VWX::CNodeFactory* factory, const VRO::TChangeItem& item)
        : CNode(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE,
                item.m_oPath.GeneratePath(), 0x0E),
          m_tItem(item)
    {
    }
    VWX::CNodePtr GetLinkNode() override { return VWX::CNodePtr(); }
    bool GetChangeItem(VRO::TChangeItem& item) override
    {
        item = m_tItem;
        return true;
    }
    unsigned int GetChangeItemNo() override { return m_tItem.m_nItemNo; }
    VRO::TChangeItem m_tItem;
};

std::vector<CPeerItem*> s_aPeerItems;

// The scripted server connects without a login, which a connection counts as online only
// after: the workspace mode is told the repository is online while the script runs.
class CPeerWorkspaceData : public VWX::CChangesetDlgWorkspaceData
{
public:
    using CChangesetDlgWorkspaceData::CChangesetDlgWorkspaceData;
    bool IsOnline() const override { return GetMappingFactory() != nullptr; }
};

class CPeerChangeset : public VWX::CCurrentChangesetNode
{
public:
    CPeerChangeset(VWX::CNodeFactory* factory, const VRO::TChange& change)
        : CCurrentChangesetNode(factory, VWX::IMAGE_NONE, change.m_strChangeID, 0x0E),
          m_tChange(change)
    {
    }
    bool GetChangeRecord(VRO::TChange& change) override
    {
        change = m_tChange;
        return true;
    }
    void SubmitChanges(VWX::CPerspectivePtr) override {}
    unsigned int GetLimit() override { return 0; }
    unsigned int GetRealCount() override { return 0; }
    void DoRefresh(VCM::CArray<VWX::CNodePtr>& children) override
    {
        for (CPeerItem* item : s_aPeerItems)
            children.Add(VWX::CNodePtr(item));
    }
    VRO::TChange m_tChange;
};

class ChangesetSubmitPeerTest : public CSubmitPeerTest
{
protected:
    void SetUp() override
    {
        CSubmitPeerTest::SetUp();
        VWX::CApplication& app = wxGetApp();
        app.SetFrame(nullptr);
        ASSERT_TRUE(app.OnInit());
        m_pFrame = new CPspFrame;
        app.SetFrame(m_pFrame);
        app.SetTopWindow(m_pFrame);
        m_pFrame->SetSize(1000, 700);
        m_pFrame->Show();
        m_pPsp = new CTestPerspective(m_pFrame);
        TEST::Pump();
        VWX::InstallWorkspaceWindows();
        VWX::InstallChangesetsWindows();
        VWX::CMappingNodeFactory::SetKindMaker(
            VWX::NODE_CURRENT_CHANGESET,
            [](VWX::CMappingNodeFactory& factory, const VWX::TMappingKindArgs& args)
            {
                return VWX::MadeNode<VWX::CCurrentChangesetNode>(
                    new CPeerChangeset(&factory, *args.m_pChange));
            });
        m_pItemFactory = std::make_unique<CTestNodeFactory>();
        m_pReposFactory = std::make_unique<VWX::CReposNodeFactory>(nullptr, m_pRepos.GetObject());
        VRO::COptionsConfig().SetPostSubmitUpdate(false);
    }
    void TearDown() override
    {
        VWX::CApplication& app = wxGetApp();
        TEST::Pump();
        app.SetFrame(nullptr);
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        TEST::Pump();
        m_pReposFactory.reset();
        s_aPeerItems.clear();
        m_aItems.clear();
        m_pItemFactory.reset();
        VWX::CMappingNodeFactory::SetKindMaker(VWX::NODE_CURRENT_CHANGESET,
                                               VWX::TMappingKindMaker());
        VWX::EmptyServerNodeFactory();
        CSubmitPeerTest::TearDown();
    }
    // The window of the workspace's default changeset, its items listed from the database.
    VWX::CChangesetDlg* OpenDefault(VWX::TChangesetDlgAction action = VWX::CSDLG_SUBMIT)
    {
        const auto changes = Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
        EXPECT_EQ(changes.size(), 1u);
        VRO::TChange change;
        change.m_nChangeID = changes.at(0).ID;
        change.m_strChangeID = changes.at(0).ChangeID;
        change.m_nStreamID = 2;
        change.m_bIsOurChange = true;
        for (const auto& row : Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()))
        {
            VRO::TChangeItem item;
            item.m_nChangeID = row.ChangeID;
            item.m_nItemNo = row.Item;
            item.m_nType = row.Type;
            item.m_nFileID = row.FileID;
            item.m_oPath = row.Path;
            m_aItems.push_back(std::make_unique<CPeerItem>(m_pItemFactory.get(), item));
            s_aPeerItems.push_back(m_aItems.back().get());
        }
        VWX::CMappingNodeFactory* factory = m_pReposFactory->GetMappingFactory(m_oWorkspace);
        auto* data = new CPeerWorkspaceData(action, change, factory, VCM::CArray<unsigned int>());
        auto* dlg = new VWX::CChangesetDlg(m_pFrame, VWX::CPerspectivePtr(m_pPsp), data);
        dlg->SetSize(wxRect(wxPoint(0, 0), m_pFrame->GetClientSize()));
        dlg->Show();
        dlg->Populate();
        TEST::Pump(10);
        return dlg;
    }
    void Type(VWX::CChangesetDlg* dlg, const wchar_t* text)
    {
        dlg->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl()->SetValue(text);
    }

    CPspFrame* m_pFrame = nullptr;
    CTestPerspective* m_pPsp = nullptr;
    std::unique_ptr<CTestNodeFactory> m_pItemFactory;
    std::vector<std::unique_ptr<CPeerItem>> m_aItems;
    std::unique_ptr<VWX::CReposNodeFactory> m_pReposFactory;
};

TEST_F(ChangesetSubmitPeerTest, AnAcceptedSubmitClosesTheWindowAndEmptiesTheChangeset)
{
    Prepare();
    AddFile("a.txt", "first line\n", L"text/plain");
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    ServeAcceptedSubmit(m_oPeer);
    m_oPeer.StaySilent(100);
    VWX::CChangesetDlg* dlg = OpenDefault(); // built offline: nothing asked of the server
    StartAt(2016, 1, 0);
    m_pRepos->GoOnline();
    ASSERT_TRUE(dlg->CanSubmit());
    Type(dlg, L"the change");
    wxWeakRef<VWX::CChangesetDlg> alive(dlg);
    VRO::CReposViewProxy* own = Workspace().GetReposViewProxy();
    wxCommandEvent submit(wxEVT_MENU, VWX::CChangesetDlg::ID_SUBMIT);
    dlg->GetEventHandler()->ProcessEvent(submit);
    // The window stays live while the task talks to the server: a posted call runs.
    bool ran = false;
    m_pFrame->CallAfter([&ran] { ran = true; });
    EXPECT_TRUE(WaitUntil([&] { return ran; }));
    EXPECT_TRUE(WaitUntil([&] { return !alive; }, 20)) << m_oPeer.Transcript();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(Workspace().GetReposViewProxy(), own);
    EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
}

TEST_F(ChangesetSubmitPeerTest, ARefusedSubmitLeavesTheWindowAndTheWorkspaceAsTheyWere)
{
    Prepare();
    // Large enough that the refusal comes while the item is still being sent.
    AddFile("big.bin", std::string(1 << 20, 'x'), L"application/generic");
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    m_oPeer.ExpectCall(kSubmitHandle, 0)
        .Reply(0)
        .Send(kSubmitHandle, 2, CPeerWriter().U8(1).U8(0).Text("too soon").Get())
        .ExpectEventually(kSubmitHandle, 10, BodyIs(std::string(1, '\0')));
    m_oPeer.StaySilent(100);
    VWX::CChangesetDlg* dlg = OpenDefault();
    StartAt(2016, 1, 0);
    m_pRepos->GoOnline();
    Type(dlg, L"kept text");
    // The text was stored before the submit; what the database holds from here on must stay.
    VCM::CString stored;
    ASSERT_TRUE(dlg->SaveDescription());
    const size_t items = Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).size();
    ASSERT_EQ(items, 1u);
    wxCommandEvent submit(wxEVT_MENU, VWX::CChangesetDlg::ID_SUBMIT);
    dlg->GetEventHandler()->ProcessEvent(submit);
    wxWeakRef<VWX::CChangesetDlg> alive(dlg);
    EXPECT_TRUE(WaitUntil([&] { return !alive || !dlg->GetData()->IsTaskRunning(); }, 20));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    TEST::Pump(10);
    ASSERT_TRUE(alive) << ::testing::PrintToString(m_pFrame->Messages());
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_TRUE(dlg->GetDescription(stored));
    EXPECT_EQ(stored.utf8_string(), "kept text");
    EXPECT_TRUE(s_aPeerItems.at(0)->IsChecked());
    // The changeset and its item are still the workspace's, with the text stored.
    const auto changes = Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Description, L"kept text");
    EXPECT_EQ(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).size(), items);
    dlg->Destroy();
    TEST::Pump();
}

} // namespace
} // namespace TARNIX::TEST
