// The changeset window's submit against the scripted server: the task talks to the server
// while the window stays live; an accepted submit closes the window and leaves the workspace
// without its local changeset, a refused one leaves the window, its text, its checks and the
// changeset in the workspace database as they were.

#include "vroops/VROSubmitFixture.h"
#include "vroops/VROTestServerFixture.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXTestNodes.h"

#include "common/TestTempDir.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMException.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROUserIssueEnum.h"
#include "vroops/VROIntegStateBase.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWorkspaceLongTasks.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXIssueSubmitOpener.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxchangesets/VWXChangesetDlgWorkspaceData.h"
#include "vwxchangesets/VWXChangesetNodeBases.h"

#include <gtest/gtest.h>

#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <atomic>
#include <functional>

namespace TARNIX::VWX
{
// The workspace family's start-up, as the entry point calls it.
void InstallWorkspaceWindows(VWX::CServices& services);
// The issue family's part that brings My Issues, the workspaces' Active Issues and the
// issue-submit wizard.
void InstallMyIssuesWindows(CServices& services);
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

// The changeset window in a frame of its own, on a workspace of the server a base names (the
// scripted peer or the stateful test server).
template <class TBase>
class CChangesetWindowTest : public TBase
{
protected:
    void SetUp() override
    {
        TBase::SetUp();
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
        VWX::InstallWorkspaceWindows(VWX::Services());
        VWX::InstallChangesetsWindows(VWX::Services());
        VWX::Services().Get<VWX::CMappingNodeMakers>().SetKindMaker(
            VWX::NODE_CURRENT_CHANGESET,
            [](VWX::CMappingNodeFactory& factory, const VWX::TMappingKindArgs& args)
            {
                return VWX::MadeNode<VWX::CCurrentChangesetNode>(
                    new CPeerChangeset(&factory, *args.m_pChange));
            });
        m_pItemFactory = std::make_unique<CTestNodeFactory>();
        m_pReposFactory =
            std::make_unique<VWX::CReposNodeFactory>(nullptr, this->m_pRepos.GetObject());
        VRO::COptionsConfig().SetPostSubmitUpdate(false);
        VRO::COptionsConfig().SetPreSubmitUpdate(false);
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
        VWX::EmptyServerNodeFactory();
        TBase::TearDown();
    }
    // The window of the workspace's default changeset, its items listed from the database.
    VWX::CChangesetDlg* OpenDefault(VWX::TChangesetDlgAction action = VWX::CSDLG_SUBMIT)
    {
        const auto changes =
            this->template Rows<VDB::TChangeRecord>(this->DB().GetLocalChangeTable());
        EXPECT_EQ(changes.size(), 1u);
        VRO::TChange change;
        change.m_nChangeID = changes.at(0).ID;
        change.m_strChangeID = changes.at(0).ChangeID;
        change.m_nStreamID = 2;
        change.m_bIsOurChange = true;
        for (const auto& row :
             this->template Rows<VDB::TChangeItemRecord>(this->DB().GetLocalChangeItemTable()))
        {
            VRO::TChangeItem item;
            item.m_nChangeID = row.ChangeID;
            item.m_nItemNo = row.Item;
            item.m_nType = row.Type;
            item.m_nFileID = row.FileID;
            item.m_oPath = row.Path;
            item.m_strMIMEType = row.MIMEType;
            m_aItems.push_back(std::make_unique<CPeerItem>(m_pItemFactory.get(), item));
            s_aPeerItems.push_back(m_aItems.back().get());
        }
        VWX::CMappingNodeFactory* factory = m_pReposFactory->GetMappingFactory(this->m_oWorkspace);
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

using ChangesetSubmitPeerTest = CChangesetWindowTest<CSubmitPeerTest>;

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

// Cancel while the server holds its verdict back: the wait ends at once (not when the answer
// comes), the window stays with its text, and nothing of the workspace changed. The user's
// Cancel reaches the task as at the progress display's next update, on the task's thread.
TEST_F(ChangesetSubmitPeerTest, CancelEndsAHeldWaitForTheVerdict)
{
    Prepare();
    AddFile("a.txt", "first line\n", L"text/plain");
    std::atomic<bool> asked{false};
    std::atomic<bool> cancel{false};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    m_oPeer.ExpectCall(kSubmitHandle, 0)
        .Reply(0)
        .ExpectOneWay(kSubmitHandle, 1)
        .ExpectDataUntil(kSubmitHandle, 2, 3, nullptr)
        .ExpectOneWay(kSubmitHandle, 10, BodyIs(std::string(1, '\1')))
        .Do([&] { asked = true; }, "the verdict is awaited")
        .WaitForTest(1);
    m_oPeer.StaySilent(100);
    VWX::CChangesetDlg* dlg = OpenDefault();
    StartAt(2016, 1, 0);
    m_pRepos->GoOnline();
    Type(dlg, L"kept text");
    ASSERT_TRUE(dlg->SaveDescription());
    SetOwnSubmitsCount(0);
    const std::string dump = DatabaseDump();
    const auto disk = DiskSnapshot();
    m_pProxy->m_fnOnUpdate = [&](int)
    {
        if (cancel.load())
            throw VRM::EProgressCancel();
    };
    wxWeakRef<VWX::CChangesetDlg> alive(dlg);
    wxCommandEvent submit(wxEVT_MENU, VWX::CChangesetDlg::ID_SUBMIT);
    dlg->GetEventHandler()->ProcessEvent(submit);
    EXPECT_TRUE(WaitUntil([&] { return asked.load(); })) << m_oPeer.Transcript();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(dlg->GetData()->IsTaskRunning());
    cancel = true;
    // The answer is still held: only the cancel can end the task.
    EXPECT_TRUE(WaitUntil([&] { return !alive || !dlg->GetData()->IsTaskRunning(); }, 10));
    m_oPeer.Release(1);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    TEST::Pump(10);
    m_pProxy->m_fnOnUpdate = nullptr;
    ASSERT_TRUE(alive);
    EXPECT_TRUE(dlg->IsShown());
    VCM::CString stored;
    EXPECT_TRUE(dlg->GetDescription(stored));
    EXPECT_EQ(stored.utf8_string(), "kept text");
    EXPECT_TRUE(ShownAnyKind(L"W0004"));
    // The server had every item when the user cancelled: it may keep the changeset, so the
    // next submit brings it back first.
    EXPECT_TRUE(ShownAnyKind(L"W1016"));
    EXPECT_EQ(1u, VRW::OwnSubmitsNotBack(DB()));
    SetOwnSubmitsCount(0);
    EXPECT_EQ(dump, DatabaseDump());
    EXPECT_EQ(disk, DiskSnapshot());
    dlg->Destroy();
    TEST::Pump();
}

// Ways the server does not take the submit. The verdict (message 2) is {u8 success, u8 kind,
// text}: a refusal says success 0. A success counts only once every item went out, so one that
// comes while the item is still being sent is no success either. The large item is larger than
// what the two sockets of a loopback connection hold unread (a send buffer of up to 4 MiB and
// a receive buffer the peer does not grow while it reads nothing), so the client is still
// sending when the early verdict comes, however fast it writes.
struct TNotTaken
{
    const char* m_pName;
    const char* m_pFile;
    std::string m_strContent;
    const wchar_t* m_pType;
    void (*m_pfnScript)(CPeerScript&);
};

const TNotTaken kNotTaken[] = {
    {"RefusedAfterEveryItemWent", "a.txt", "first line\n", L"text/plain",
     [](CPeerScript& peer)
     {
         peer.ExpectCall(kSubmitHandle, 0)
             .Reply(0)
             .ExpectOneWay(kSubmitHandle, 1)
             .ExpectDataUntil(kSubmitHandle, 2, 3, nullptr)
             .ExpectOneWay(kSubmitHandle, 10, BodyIs(std::string(1, '\1')))
             .Send(kSubmitHandle, 2, CPeerWriter().U8(0).U8(0).Text("refused").Get());
     }},
    {"SuccessWhileTheItemIsStillSent", "big.bin", std::string(8 << 20, 'x'), L"application/generic",
     [](CPeerScript& peer)
     {
         peer.ExpectCall(kSubmitHandle, 0)
             .Reply(0)
             .Send(kSubmitHandle, 2, CPeerWriter().U8(1).U8(0).Text("too soon").Get())
             .ExpectEventually(kSubmitHandle, 10, BodyIs(std::string(1, '\0')));
     }},
};

class ChangesetSubmitNotTakenTest : public ChangesetSubmitPeerTest,
                                    public ::testing::WithParamInterface<TNotTaken>
{
};

TEST_P(ChangesetSubmitNotTakenTest, LeavesTheWindowAndTheWorkspaceAsTheyWere)
{
    const TNotTaken& when = GetParam();
    Prepare();
    AddFile(when.m_pFile, when.m_strContent, when.m_pType);
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    when.m_pfnScript(m_oPeer);
    m_oPeer.StaySilent(100);
    VWX::CChangesetDlg* dlg = OpenDefault();
    StartAt(2016, 1, 0);
    m_pRepos->GoOnline();
    Type(dlg, L"kept text");
    // The text was stored before the submit; what the database holds from here on must stay.
    VCM::CString stored;
    ASSERT_TRUE(dlg->SaveDescription());
    const std::string dump = DatabaseDump();
    const auto disk = DiskSnapshot();
    ASSERT_EQ(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).size(), 1u);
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
    // The changeset and its item are still the workspace's, with the text stored; not a row
    // of the databases and not a file changed.
    const auto changes = Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Description, L"kept text");
    EXPECT_EQ(dump, DatabaseDump());
    EXPECT_EQ(disk, DiskSnapshot());
    dlg->Destroy();
    TEST::Pump();
}

INSTANTIATE_TEST_SUITE_P(Verdicts, ChangesetSubmitNotTakenTest, ::testing::ValuesIn(kNotTaken),
                         [](const ::testing::TestParamInfo<TNotTaken>& param)
                         { return std::string(param.param.m_pName); });

// Shelving against the scripted server, with and without revert, stored or refused: the
// unchecked item goes to a new local changeset before the checked one is shelved; a stored
// shelveset closes the window, a refused one leaves window and workspace as they were.
struct TShelveCase
{
    const char* m_pName;
    VWX::TChangesetDlgAction m_eAction;
    bool m_bStored;
};

const TShelveCase kShelveCases[] = {
    {"Stored", VWX::CSDLG_SHELVE, true},
    {"Refused", VWX::CSDLG_SHELVE, false},
    {"StoredAndReverted", VWX::CSDLG_SHELVE_REVERT, true},
    {"RefusedNotReverted", VWX::CSDLG_SHELVE_REVERT, false},
};

constexpr uint16_t kSyncHandle = 90;

class ChangesetShelvePeerTest : public ChangesetSubmitPeerTest,
                                public ::testing::WithParamInterface<TShelveCase>
{
};

TEST_P(ChangesetShelvePeerTest, ShelvesTheCheckedItemsOnly)
{
    const TShelveCase& when = GetParam();
    const bool revert = when.m_eAction == VWX::CSDLG_SHELVE_REVERT;
    Prepare();
    AddFile("a.txt", "shelved\n", L"text/plain");
    AddFile("b.txt", "stays\n", L"text/plain");
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    m_oPeer.ExpectCall(kViewHandle, 55)
        .CreateObject(kSyncHandle, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM)
        .Reply(0, PeerU16(kSyncHandle));
    // The lock pull before the work ends at once.
    m_oPeer.ExpectOneWay(kSyncHandle, 4)
        .Send(kSyncHandle, 2, CPeerWriter().U32(1).U32(2).U32(3).Get());
    // The push of the checked item alone: its rows, its text, the shelve call with the revert
    // flag and the end of the push.
    m_oPeer.ExpectCall(kSyncHandle, 13).Reply(0);
    const auto before = Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
    ASSERT_EQ(before.size(), 1u);
    const std::string shelved = VCM::CString(before[0].ChangeID).utf8_string();
    unsigned int aItem = 0;
    for (const auto& row : Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()))
        if (row.Path.GeneratePath() == L"/a.txt")
            aItem = row.Item;
    m_oPeer.ExpectOneWay(kSyncHandle, 1)
        .ExpectOneWay(kSyncHandle, 1)
        .ExpectOneWay(kSyncHandle, 2)
        .ExpectOneWay(kSyncHandle, 6,
                      [&](const std::string& body, std::string& why)
                      {
                          // The content goes for the checked item only.
                          CPeerReader in(body);
                          in.U32();
                          in.U8();
                          const bool ok = in.Text() == shelved && in.U32() == aItem;
                          if (!ok)
                              why = "the content of another item";
                          return ok;
                      })
        .ExpectData(kSyncHandle, 7)
        .ExpectOneWay(kSyncHandle, 8)
        .ExpectCall(kSyncHandle, 9,
                    [&](const std::string& body, std::string& why)
                    {
                        CPeerReader in(body);
                        const std::string change = in.Text();
                        const bool ok =
                            change == shelved && in.U8() == (revert ? 1 : 0) && in.AtEnd();
                        if (!ok)
                            why = "the changeset and the revert flag: " + change;
                        return ok;
                    })
        .Reply(when.m_bStored ? 0 : 1, CPeerWriter().U32(8).Get())
        .ExpectCall(kSyncHandle, 3)
        .Reply(0);
    // What the revert gave up goes to the server with the commit, in a push of its own.
    if (revert && when.m_bStored)
        m_oPeer.ExpectCall(kSyncHandle, 13).Reply(0).ServeCalls(1, 3);
    m_oPeer.StaySilent(300);
    VWX::CChangesetDlg* dlg = OpenDefault(when.m_eAction);
    StartAt(2016, 1, 0);
    m_pRepos->GoOnline();
    Type(dlg, L"shelved work");
    ASSERT_EQ(s_aPeerItems.size(), 2u);
    s_aPeerItems.at(1)->SetChecked(false, false);
    // The text is stored first; from here on a refusal changes nothing.
    ASSERT_TRUE(dlg->SaveDescription());
    const std::string dump = DatabaseDump();
    const auto disk = DiskSnapshot();
    wxWeakRef<VWX::CChangesetDlg> alive(dlg);
    wxCommandEvent shelve(wxEVT_MENU, VWX::CChangesetDlg::ID_SHELVE);
    dlg->GetEventHandler()->ProcessEvent(shelve);
    EXPECT_TRUE(WaitUntil([&] { return !alive || !dlg->GetData()->IsTaskRunning(); }, 20));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    TEST::Pump(10);
    const std::vector<std::wstring> errors = m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR);
    if (!when.m_bStored)
    {
        ASSERT_TRUE(alive) << ::testing::PrintToString(m_pFrame->Messages());
        EXPECT_TRUE(dlg->IsShown());
        EXPECT_TRUE(s_aPeerItems.at(0)->IsChecked());
        EXPECT_FALSE(s_aPeerItems.at(1)->IsChecked());
        EXPECT_NE(std::find(errors.begin(), errors.end(), L"Failed to shelve changes."),
                  errors.end())
            << ::testing::PrintToString(errors);
        // Nothing moved: both items in the one changeset, not a row or a file changed.
        EXPECT_EQ(dump, DatabaseDump());
        EXPECT_EQ(disk, DiskSnapshot());
        dlg->Destroy();
        TEST::Pump();
        return;
    }
    EXPECT_FALSE(alive);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    // The unchecked item went to a new local changeset; the shelved one stays recorded, or
    // goes with the revert, and its changeset with it.
    const auto changes = Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
    EXPECT_EQ(changes.size(), revert ? 1u : 2u);
    std::map<std::wstring, VCM::CString> owner;
    for (const auto& row : Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()))
        for (const auto& change : changes)
            if (change.ID == row.ChangeID)
                owner[row.Path.GeneratePath().ToStdWstring()] = change.ChangeID;
    ASSERT_EQ(owner.count(L"/b.txt"), 1u);
    EXPECT_NE(owner[L"/b.txt"], before[0].ChangeID);
    if (revert)
        EXPECT_EQ(owner.count(L"/a.txt"), 0u);
    else
        EXPECT_EQ(owner[L"/a.txt"], before[0].ChangeID);
    EXPECT_EQ(ReadAll(DiskPath("b.txt")), "stays\n");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ChangesetShelvePeerTest, ::testing::ValuesIn(kShelveCases),
                         [](const ::testing::TestParamInfo<TShelveCase>& param)
                         { return std::string(param.param.m_pName); });

// A repository factory that reaches the test's connection as the program's reaches its
// connection node's: what a workspace update needs.
class CConnectedReposFactory : public VWX::CReposNodeFactory
{
public:
    CConnectedReposFactory(VRO::CReposViewProxy* repos, VRM::IConnectionProxyBase* connection)
        : CReposNodeFactory(nullptr, repos), m_pConnection(connection)
    {
    }
    VRM::IConnectionProxyBase* GetConnection() override { return m_pConnection; }

private:
    VRM::IConnectionProxyBase* m_pConnection;
};

// The whole flow against the stateful test server: a file submitted earlier is edited in the
// workspace, the changeset window submits the edit, and afterwards the server holds the new
// revision with the text, the workspace the disk's content and no pending change.
using ChangesetServerFlowTest = CChangesetWindowTest<CTestServerSubmit>;

TEST_F(ChangesetServerFlowTest, AnEditSubmittedFromTheWindowLandsOnTheServer)
{
    // The update before submit is the workspace's own, through the repository's connection.
    m_pReposFactory =
        std::make_unique<CConnectedReposFactory>(m_pRepos.GetObject(), m_pProxy.GetObject());
    Prepare();
    AddFile("a.txt", "first line\n", L"text/plain");
    LogIn();
    ASSERT_EQ(0, SubmitNow(L"first")) << Lines(m_oServed.m_oServer.GetRefusals());
    m_oSubmit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
    ASSERT_TRUE(Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable()).empty());

    std::ofstream(DiskPath("a.txt"), std::ios::binary) << "first line\nsecond line\n";
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath path = WSPath("a.txt");
            ASSERT_EQ(0u, proxy.EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                         VCM::CString(), false));
        });
    // The submit brings the workspace up to date first, which gives it the server's revision
    // the edit is based on.
    VRO::COptionsConfig().SetPreSubmitUpdate(true);
    VWX::CChangesetDlg* dlg = OpenDefault();
    ASSERT_EQ(s_aPeerItems.size(), 1u);
    Type(dlg, L"second line");
    wxWeakRef<VWX::CChangesetDlg> alive(dlg);
    wxCommandEvent submit(wxEVT_MENU, VWX::CChangesetDlg::ID_SUBMIT);
    dlg->GetEventHandler()->ProcessEvent(submit);
    EXPECT_TRUE(WaitUntil([&] { return !alive; }, 20)) << ShownText();

    const std::vector<TModelChangeset> changes = m_oServed.m_oModel.GetChangesets();
    ASSERT_EQ(changes.size(), 2u) << Lines(m_oServed.m_oServer.GetRefusals());
    EXPECT_EQ(changes[1].m_strDescription, "second line");
    EXPECT_EQ(changes[1].m_strUser, "alice");
    ASSERT_EQ(changes[1].m_aItems.size(), 1u);
    EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));
    EXPECT_EQ(m_oServed.m_oModel.FindFileAt(5, "/a.txt")->m_aRevisions.size(), 2u);
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable()).empty());
    EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// Another long task holds the workspace (an update, a check-out's wait): the window's Submit
// waits its turn, the user told so, and nothing reaches the server; once that task ended the
// submit runs, holding the workspace while it does.
TEST_F(ChangesetServerFlowTest, ASubmitWaitsWhileAnotherTaskHoldsTheWorkspace)
{
    Prepare();
    AddFile("a.txt", "first line\n", L"text/plain");
    LogIn();
    VWX::CChangesetDlg* dlg = OpenDefault();
    Type(dlg, L"first");
    ASSERT_TRUE(VWX::BeginWorkspaceLongTask(&Workspace()));
    CModalHook hook;
    std::wstring said; // the texts of the box shown
    std::function<void(wxWindow*)> read = [&](wxWindow* window)
    {
        if (auto* message = dynamic_cast<wxMessageDialog*>(window))
            said += message->GetMessage().ToStdWstring();
        if (auto* text = dynamic_cast<wxStaticText*>(window))
            said += text->GetLabel().ToStdWstring();
        for (wxWindow* child : window->GetChildren())
            read(child);
    };
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        read(dialog);
        return static_cast<int>(wxID_OK);
    };
    wxWeakRef<VWX::CChangesetDlg> alive(dlg);
    wxCommandEvent submit(wxEVT_MENU, VWX::CChangesetDlg::ID_SUBMIT);
    dlg->GetEventHandler()->ProcessEvent(submit);
    TEST::Pump(10);
    EXPECT_TRUE(alive);
    ASSERT_EQ(hook.m_aShown.size(), 1u);
    EXPECT_NE(said.find(L"Another task is still running on this workspace."), std::wstring::npos)
        << wxString(said).utf8_str();
    EXPECT_TRUE(m_oServed.m_oModel.GetChangesets().empty());

    VWX::EndWorkspaceLongTask(&Workspace());
    dlg->GetEventHandler()->ProcessEvent(submit);
    EXPECT_TRUE(VWX::IsWorkspaceLongTask(&Workspace()));
    EXPECT_TRUE(WaitUntil([&] { return !alive; }, 20)) << ShownText();
    EXPECT_EQ(m_oServed.m_oModel.GetChangesets().size(), 1u);
    EXPECT_FALSE(VWX::IsWorkspaceLongTask(&Workspace()));
}

// The window's submit of an edit while the workspace is behind bob's changeset: alice's own
// first submit came back with an update, then bob added /bob.txt.
template <class TBase>
class CBehindTest : public CChangesetWindowTest<TBase>
{
protected:
    void TearDown() override
    {
        CChangesetWindowTest<TBase>::TearDown();
        m_pIssueView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
    }
    void PrepareBehind()
    {
        this->m_pReposFactory = std::make_unique<CConnectedReposFactory>(
            this->m_pRepos.GetObject(), this->m_pProxy.GetObject());
        this->Prepare();
        this->AddFile("a.txt", "first line\n", L"text/plain");
        this->LogIn();
        ASSERT_EQ(0, this->SubmitNow(L"first")) << Lines(this->m_oServed.m_oServer.GetRefusals());
        this->m_oSubmit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
        VCM::TObjectInvokeRef<VRO::CReposView> view = this->m_pRepos->GetReposViewOnline();
        ASSERT_TRUE(view.IsOk());
        bool conflicts = false;
        ASSERT_TRUE(view->UpdateToLatest(this->m_oWorkspace, VRO::IntegTypeNormal, conflicts, true))
            << this->ShownText();
        TModelSubmitItem theirs;
        theirs.m_strPath = "/bob.txt";
        theirs.m_strContent = "bob's\n";
        theirs.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(this->m_oServed.m_oModel.Submit(5, "bob", "theirs", {theirs}, result, why))
            << why;
        std::ofstream(this->DiskPath("a.txt"), std::ios::binary) << "first line\nsecond line\n";
        this->Record(
            [&](VRW::CChangeProxy& proxy)
            {
                VCM::CFilePath path = this->WSPath("a.txt");
                ASSERT_EQ(0u, proxy.EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                             VCM::CString(), false));
            });
    }
    // The repository factory of the window answers with issue tracking (0x2).
    void UseIssueTracking()
    {
        VDB::TUserReposRecord row = this->m_pRepos->GetRecord();
        row.Access = 0x2;
        m_pIssueView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(this->m_pProxy.GetObject(), row));
        this->m_pReposFactory = std::make_unique<CConnectedReposFactory>(
            m_pIssueView.GetObject(), this->m_pProxy.GetObject());
    }
    // Submits from the window; true when the window went (the submit went through).
    bool SubmitFromWindow(const wchar_t* text)
    {
        VWX::CChangesetDlg* dlg = this->OpenDefault();
        this->Type(dlg, text);
        wxWeakRef<VWX::CChangesetDlg> alive(dlg);
        wxCommandEvent submit(wxEVT_MENU, VWX::CChangesetDlg::ID_SUBMIT);
        dlg->GetEventHandler()->ProcessEvent(submit);
        const bool gone = WaitUntil([&] { return !alive; }, 20);
        // Whatever the submit left running (the post-submit update) ends first.
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }, 20));
        TEST::Pump();
        return gone;
    }
    bool OnDisk(const char* name) { return CTempDir::Exists(this->DiskPath(name)); }

    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pIssueView;
};

// The updates before and after a submit, as the options say: before, the submit brings bob's
// file first; after, the workspace is updated once the window closed as the Update command
// does, its preview first. Without issue tracking the changeset carries no issues.
struct TUpdatesCase
{
    const char* m_pName;
    bool m_bPre;
    bool m_bPost;
};
const TUpdatesCase kUpdatesCases[] = {
    {"Neither", false, false},
    {"Before", true, false},
    {"After", false, true},
    {"Both", true, true},
};

class ChangesetSubmitUpdatesTest : public CBehindTest<CTestServerSubmit>,
                                   public ::testing::WithParamInterface<TUpdatesCase>
{
};

TEST_P(ChangesetSubmitUpdatesTest, TheUpdatesAroundTheSubmitFollowTheOptions)
{
    const TUpdatesCase& c = GetParam();
    PrepareBehind();
    {
        // Stored when the object goes: the task reads the options afresh.
        VRO::COptionsConfig options;
        options.SetPreSubmitUpdate(c.m_bPre);
        options.SetPostSubmitUpdate(c.m_bPost);
        options.SetUpdatePreviews(true);
    }
    CModalHook hook;
    std::vector<std::string> titles;
    hook.m_fAnswer = [&titles](wxDialog* dialog)
    {
        titles.push_back(dialog->GetTitle().utf8_string());
        return static_cast<int>(titles.back() == "Update Preview" ? wxID_OK : wxID_CANCEL);
    };
    // Without issue tracking the wizard is not asked, even where one is registered.
    int wizardRuns = 0;
    VWX::Services().Get<VWX::CIssueSubmitOpener>().m_fOpener =
        [&wizardRuns](wxWindow*, VWX::CMappingNodeFactory*, const VCM::CString&,
                      VWX::TIssueSubmitDetails&)
    {
        ++wizardRuns;
        return false;
    };
    ASSERT_TRUE(SubmitFromWindow(L"second line")) << ShownText();
    EXPECT_EQ(wizardRuns, 0);

    const std::vector<TModelChangeset> changes = m_oServed.m_oModel.GetChangesets();
    ASSERT_EQ(changes.size(), 3u) << Lines(m_oServed.m_oServer.GetRefusals());
    EXPECT_EQ(changes[2].m_strDescription, "second line");
    // The update after the submit starts once the window has gone.
    if (c.m_bPost)
    {
        EXPECT_TRUE(WaitUntil([&] { return OnDisk("bob.txt"); }, 20));
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }, 20));
    }
    EXPECT_EQ(OnDisk("bob.txt"), c.m_bPre || c.m_bPost)
        << ShownText() << ::testing::PrintToString(m_pFrame->Messages())
        << ::testing::PrintToString(DiskContent())
        << ::testing::PrintToString(m_oServed.m_oModel.GetStreamContent(5));
    if (c.m_bPost)
    {
        EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));
    }
    // No question (the Update command's preview has nothing of the integrations to list here).
    EXPECT_TRUE(titles.empty()) << titles[0];
    for (const TModelIssue& issue : m_oServed.m_oModel.GetIssues())
        EXPECT_TRUE(issue.m_aChanges.empty());
    EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

INSTANTIATE_TEST_SUITE_P(Options, ChangesetSubmitUpdatesTest, ::testing::ValuesIn(kUpdatesCases),
                         [](const ::testing::TestParamInfo<TUpdatesCase>& param)
                         { return std::string(param.param.m_pName); });

// Every check cleared: nothing reaches the server, the main window's log says "No Items were
// submitted" and the window closes as after a submit; with the update before submit on, the
// workspace is still updated first.
using ChangesetSubmitNothingTest = CBehindTest<CTestServerSubmit>;

TEST_F(ChangesetSubmitNothingTest, NothingCheckedClosesTheWindowAfterTheUpdateBeforeSubmit)
{
    PrepareBehind();
    {
        VRO::COptionsConfig options;
        options.SetPreSubmitUpdate(true);
        options.SetPostSubmitUpdate(false);
        options.SetCheckItemsInChangesetDlg(false);
    }
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_CANCEL); };
    const size_t before = m_oServed.m_oModel.GetChangesets().size();
    const size_t told = m_pFrame->Messages().size();
    EXPECT_TRUE(SubmitFromWindow(L"nothing")) << ShownText();
    VRO::COptionsConfig().SetCheckItemsInChangesetDlg(true);
    EXPECT_EQ(m_oServed.m_oModel.GetChangesets().size(), before);
    EXPECT_TRUE(OnDisk("bob.txt")) << "the update before submit ran";
    const std::vector<std::string> messages = m_pFrame->Messages();
    EXPECT_EQ(std::count(messages.begin() + static_cast<long>(told), messages.end(),
                         "info: No Items were submitted"),
              1)
        << ::testing::PrintToString(messages);
    EXPECT_TRUE(hook.m_aShown.empty()) << hook.m_aShown[0];
    EXPECT_FALSE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty())
        << "the edit stays to be submitted";
}

// The update before submit is the workspace's own: a conflict with bob's edit of the same file
// is told with the update's conflict message, and nothing is submitted.
TEST_F(ChangesetSubmitNothingTest, AConflictOfTheUpdateBeforeSubmitIsTold)
{
    PrepareBehind();
    {
        TModelSubmitItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        edit.m_strPath = "/a.txt";
        edit.m_nBase = m_oServed.m_oModel.FindFileAt(5, "/a.txt")->m_aRevisions.back().m_nRevision;
        edit.m_strContent = "bob's first line\n";
        edit.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's edit", {edit}, result, why)) << why;
    }
    {
        VRO::COptionsConfig options;
        options.SetPreSubmitUpdate(true);
        options.SetPostSubmitUpdate(false);
    }
    CModalHook hook;
    std::vector<std::string> told;
    hook.m_fAnswer = [&told](wxDialog* dialog)
    {
        told.push_back(TEST::BoxText(dialog));
        return static_cast<int>(wxID_OK);
    };
    const size_t before = m_oServed.m_oModel.GetChangesets().size();
    SubmitFromWindow(L"mine");
    EXPECT_EQ(m_oServed.m_oModel.GetChangesets().size(), before);
    std::string all;
    for (const std::string& text : told)
        all += text + "|";
    for (const std::string& text : m_pFrame->Messages())
        all += text + "|";
    EXPECT_NE(all.find("onflict"), std::string::npos) << all;
}

// With issue tracking the issue-submit wizard runs before anything goes: cancelled, nothing is
// submitted and the window stays as it was; otherwise the issues it gave go with the changeset.
// Without a wizard the submit goes without issues.
using ChangesetSubmitIssuesTest = CBehindTest<CTestServerSubmit>;

TEST_F(ChangesetSubmitIssuesTest, TheWizardRunsFirstAndItsIssuesGoWithTheChangeset)
{
    PrepareBehind();
    TModelIssue bug;
    std::string why;
    ASSERT_TRUE(m_oServed.m_oModel.IssueAction(0, m_oServed.m_nBug, m_oServed.m_nCreate,
                                               m_oServed.m_nAlice, "", bug, why))
        << why;
    UseIssueTracking();
    int runs = 0;
    bool cancel = true;
    bool unavailable = false;
    VWX::Services().Get<VWX::CIssueSubmitOpener>().m_fOpener =
        [&](wxWindow* parent, VWX::CMappingNodeFactory* factory, const VCM::CString& description,
            VWX::TIssueSubmitDetails& details)
    {
        ++runs;
        EXPECT_NE(parent, nullptr);
        EXPECT_NE(factory, nullptr);
        EXPECT_EQ(description, L"with the bug");
        if (cancel)
            return false;
        if (unavailable)
        {
            details.m_bAvailable = false;
            return true;
        }
        VRO::TIssue issue;
        issue.ID = bug.m_nID;
        issue.Reference = VCM::CString(bug.m_strRef.c_str(), wxConvUTF8);
        issue.TypeID = bug.m_nType;
        issue.StateID = bug.m_nState;
        issue.OwnerID = bug.m_nOwner;
        details.m_aIssues.Add(issue);
        details.m_aActions.Add(0u);
        details.m_aEndUsers.Add(0u);
        return true;
    };

    // Cancelled: no task, the window stays with its text, nothing reaches the server.
    VWX::CChangesetDlg* dlg = OpenDefault();
    Type(dlg, L"with the bug");
    wxCommandEvent submit(wxEVT_MENU, VWX::CChangesetDlg::ID_SUBMIT);
    dlg->GetEventHandler()->ProcessEvent(submit);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    TEST::Pump(10);
    VCM::CString text;
    ASSERT_TRUE(dlg->GetTopPane()->GetDescription(text));
    EXPECT_EQ(text, L"with the bug");
    EXPECT_EQ(m_oServed.m_oModel.GetChangesets().size(), 2u);
    EXPECT_EQ(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).size(), 1u);

    // Details the wizard could not give: the task submits nothing and says so; the window
    // stays.
    cancel = false;
    unavailable = true;
    wxWeakRef<VWX::CChangesetDlg> alive(dlg);
    dlg->GetEventHandler()->ProcessEvent(submit);
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }, 20));
    TEST::Pump(10);
    EXPECT_TRUE(alive);
    EXPECT_EQ(m_oServed.m_oModel.GetChangesets().size(), 2u);
    const std::vector<std::string> told = m_pFrame->Messages();
    EXPECT_NE(std::find_if(told.begin(), told.end(),
                           [](const std::string& line)
                           {
                               return line.find("Failed to get active issue details for "
                                                "submit.") != std::string::npos;
                           }),
              told.end())
        << ::testing::PrintToString(told);

    VRO::CUserIssueTypeEnum before(m_pProxy.GetObject(), m_pConnectDB.get());
    ASSERT_TRUE(before.Initialise());
    VRO::TUserIssueType none;
    EXPECT_FALSE(before.GetFirst(none));

    // Given: the issue goes with the changeset.
    unavailable = false;
    dlg->GetEventHandler()->ProcessEvent(submit);
    EXPECT_TRUE(WaitUntil([&] { return !alive; }, 20)) << ShownText();
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }, 20));
    EXPECT_EQ(runs, 3);
    const std::vector<TModelChangeset> changes = m_oServed.m_oModel.GetChangesets();
    ASSERT_EQ(changes.size(), 3u) << Lines(m_oServed.m_oServer.GetRefusals());
    const auto linked = m_oServed.m_oModel.FindIssue(bug.m_nID);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->m_aChanges, std::vector<uint32_t>{changes[2].m_nID});
    // The issue went with it: the issue types kept for the server are its list now.
    VRO::CUserIssueTypeEnum types(m_pProxy.GetObject(), m_pConnectDB.get());
    ASSERT_TRUE(types.Initialise());
    VRO::TUserIssueType type;
    ASSERT_TRUE(types.GetFirst(type));
    EXPECT_EQ(type.TypeID, m_oServed.m_nBug);
    EXPECT_EQ(type.Name, VCM::CString(L"Bug"));
    EXPECT_FALSE(types.GetNext(type));
}

// The wizard the issue windows register, run by the window's submit as a user runs it: the
// issue active in the workspace is offered checked, its one valid action and that action's one
// end user skip their pages, the hours are typed, and Finish lets the submit go. The server
// receives exactly that issue with the action, the end user, the description and the hours,
// and performs the action.
class ChangesetSubmitIssueWizardTest : public CBehindTest<CTestServerSubmit>
{
};

TEST_F(ChangesetSubmitIssueWizardTest, TheChosenIssueGoesWithItsActionOwnerTextAndHours)
{
    PrepareBehind();
    CPeerModel& model = m_oServed.m_oModel;
    const uint32_t bob = model.FindUser("bob")->m_nID;
    TModelIssueAction resolve;
    resolve.m_nType = m_oServed.m_nBug;
    resolve.m_strName = "Resolve";
    resolve.m_strLabel = "Resolve";
    resolve.m_nEndState = m_oServed.m_nClosed;
    resolve.m_aOperators = {0};
    resolve.m_nEndUserType = 2;
    resolve.m_aEndUsers = {bob};
    const uint32_t resolveID = model.AddIssueActionRecord(resolve);
    model.SetValidActions(m_oServed.m_nOpen, {resolveID});
    TModelIssue bug, other;
    std::string why;
    ASSERT_TRUE(model.IssueAction(0, m_oServed.m_nBug, m_oServed.m_nCreate, m_oServed.m_nAlice, "",
                                  bug, why))
        << why;
    ASSERT_TRUE(model.IssueAction(0, m_oServed.m_nBug, m_oServed.m_nCreate, m_oServed.m_nAlice, "",
                                  other, why))
        << why;
    UseIssueTracking();
    VWX::InstallMyIssuesWindows(VWX::Services());

    // The user's issues as the server lists them; the bug is active in this workspace, the
    // other issue in none.
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pIssueView->GetReposViewOnline();
        ASSERT_TRUE(view.IsOk());
        ASSERT_TRUE(view->UpdateUserIssueTbl(L"mine"));
    }
    const unsigned int workspaceID = m_oWorkspace.GetObject()->GetID();
    VCM::CArray<unsigned int> chosen;
    chosen.Add(bug.m_nID);
    m_pIssueView->ActivateIssues(chosen, workspaceID);
    VRO::CUserIssueEnum* active = m_pIssueView->GetUserIssueEnumForMapping(workspaceID);
    VRO::TUserIssue row;
    ASSERT_TRUE(active && active->GetFirst(row));
    EXPECT_EQ(row.IssueID, bug.m_nID);
    EXPECT_FALSE(active->GetNext(row));

    std::vector<std::string> pages;
    CModalHook hook;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<VWX::CWizard*>(dialog);
        if (!wizard)
            return;
        for (int step = 0; step < 6 && wizard->GetCurrentPage(); ++step)
        {
            VWX::CWizardPage* page = wizard->GetCurrentPage();
            pages.push_back(std::string(page->GetPageTitle().utf8_str()));
            if (pages.back() == "Completing the Submit Issues Wizard")
            {
                wizard->DoFinish();
                return;
            }
            if (pages.back() == "Issue Action Description")
            {
                // The hours box is the page's second text box; the user types into it.
                std::vector<wxTextCtrl*> boxes;
                for (wxWindow* child : page->GetChildren())
                    if (auto* box = dynamic_cast<wxTextCtrl*>(child))
                        boxes.push_back(box);
                EXPECT_EQ(boxes.size(), 2u);
                if (boxes.size() == 2)
                {
                    EXPECT_EQ(boxes[0]->GetValue(), L"with the bug");
                    boxes[1]->SetFocus();
                    EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == boxes[1]; }, 5));
                    wxUIActionSimulator keys;
                    keys.Text("1.5");
                    EXPECT_TRUE(WaitUntil([&] { return boxes[1]->GetValue() == L"1.5"; }, 5));
                    Screenshot(wizard, "submit-wizard-from-changeset");
                }
            }
            wizard->DoNext();
            TEST::Pump();
        }
        dialog->EndModal(wxID_CANCEL);
    };
    ASSERT_TRUE(SubmitFromWindow(L"with the bug")) << ShownText();
    EXPECT_EQ(pages, (std::vector<std::string>{"Active Issues", "Issue Action Description",
                                               "Completing the Submit Issues Wizard"}));
    EXPECT_EQ(m_oServed.m_oServer.GetSubmitIssues(),
              std::vector<std::string>{"issue " + std::to_string(bug.m_nID) + " action " +
                                       std::to_string(resolveID) + " user " + std::to_string(bob) +
                                       " text \"with the bug\" hours 1.5"});
    const std::vector<TModelChangeset> changes = model.GetChangesets();
    ASSERT_EQ(changes.size(), 3u) << Lines(m_oServed.m_oServer.GetRefusals());
    const auto linked = model.FindIssue(bug.m_nID);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->m_aChanges, std::vector<uint32_t>{changes[2].m_nID});
    EXPECT_EQ(linked->m_nState, m_oServed.m_nClosed);
    EXPECT_TRUE(model.FindIssue(other.m_nID)->m_aChanges.empty());
}

} // namespace
} // namespace TARNIX::TEST
