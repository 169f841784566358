// A workspace file's history in the file history window the changeset windows bring: opened
// in the perspective that shows it, its list holds the workspace's revisions, the first focus
// selects the newest, a submitted revision shows its changeset's description and a local one
// none, the "Differences" page compares a revision with the one before it from the workspace
// database, and the check boxes give the history new options.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBDatabase.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXTextCtrl.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/diff/VWXDiffTextCtrlParent.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXListView.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWSFileHistoryNode.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <functional>

namespace TARNIX::VWX
{
void InstallChangesetsWindows(VWX::CServices& services);
void InstallEditorsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

template <class T>
T* FindChild(wxWindow* window, const std::function<bool(T*)>& match = {})
{
    if (auto* found = dynamic_cast<T*>(window))
        if (!match || match(found))
            return found;
    for (wxWindow* child : window->GetChildren())
        if (T* found = FindChild<T>(child, match))
            return found;
    return nullptr;
}

class WSFileHistoryWindowTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        VWX::InstallEditorsWindows(VWX::Services());
        VWX::InstallChangesetsWindows(VWX::Services());
    }
    void TearDown() override
    {
        m_pPerspective.reset();
        CWorkspaceTreeTest::TearDown();
    }
    // /h.txt with three revisions: 1 made by the workspace's changeset "cs-1" (submitted),
    // 2 and 3 by none the workspace knows (local).
    unsigned int FileWithHistory()
    {
        const unsigned int id = AddFileWithRevisions(
            "h.txt", "third\n",
            {{"first\n", REV_FULL}, {"second\n", REV_FULL}, {"third\n", REV_FULL}});
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = L"cs-1";
        change.RefNo = 11;
        change.Client = L"alice@box";
        change.Description = L"first cut";
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> items(&DB().GetChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord item;
        item.ChangeID = change.ID;
        item.Item = 1;
        item.FileID = id;
        item.Path = PathOf("/h.txt");
        item.MIMEType = L"text/plain";
        items.Add(&item);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = 1;
        rev.Revision = 1;
        EXPECT_TRUE(revs.GetEqual(&rev, true));
        rev.ChangeRef = 11;
        rev.ChangeItem = 1;
        revs.Update(&rev);
        changes.Close();
        items.Close();
        revs.Close();
        txn.Commit();
        return id;
    }
    // The window of the history, opened as the perspective opens a node's window.
    wxWindow* Open(CNodePtr history)
    {
        m_pNodeFrame->SetSize(1000, 760);
        m_pPerspective = std::make_unique<CTestPerspective>(m_pNodeFrame);
        m_pPerspective->SetSize(1000, 700);
        m_pPerspective->RefreshWnd();
        m_pPerspective->OpenWindow(history, 0, 0);
        Pump(5);
        // The window of type 17 (the file history).
        return FindChild<wxWindow>(m_pPerspective.get(),
                                   [](wxWindow* window)
                                   {
                                       auto* detail = dynamic_cast<VWX::IWndDetail*>(window);
                                       return detail && detail->GetType() == 17;
                                   });
    }

    std::unique_ptr<CTestPerspective> m_pPerspective;
};

TEST_P(WSFileHistoryWindowTest, TheWindowShowsTheWorkspaceRevisions)
{
    VWX::CDlgConfig(L"File History", 0, 0).Write(L"StreamDisplayOptions", 0L);
    VWX::CDlgConfig(L"File History", 0, 0).Write(L"MoveToFirstDifference", true);
    ASSERT_TRUE(VWX::CMappingNodeFactory::GetHistoryWindowOpener())
        << "the changeset windows register the window";
    const unsigned int id = FileWithHistory();
    VWX::CWSFileHistoryNodePtr history =
        Factory().GetWSFileHistoryNode(PathOf("/h.txt"), id, VWX::IMAGE_NONE);
    ASSERT_TRUE(history.IsOk());
    EXPECT_EQ(history->GetDisplayWndType(), 17);

    wxWindow* dlg = Open(CNodePtr(history.GetNode()));
    ASSERT_NE(dlg, nullptr);
    auto* detail = dynamic_cast<VWX::IWndDetail*>(dlg);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->GetPerspective().GetPerspective(),
              static_cast<VWX::CPerspective*>(m_pPerspective.get()))
        << "the workspace's history keeps the perspective it is shown in";
    auto* list = FindChild<VWX::CListView>(dlg);
    auto* description = FindChild<wxTextCtrl>(dlg);
    auto* book = FindChild<wxBookCtrlBase>(dlg);
    ASSERT_TRUE(list && description && book);
    EXPECT_EQ(list->GetPerspective().GetPerspective(),
              static_cast<VWX::CPerspective*>(m_pPerspective.get()))
        << "its rows' commands open their windows there too";
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0)
        << "the first focus selects the newest revision";
    EXPECT_TRUE(description->IsEnabled());
    EXPECT_EQ(Narrow(description->GetValue()), "") << "a local revision has no description";

    // The submitted revision: its changeset's description.
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump(5);
    EXPECT_EQ(Narrow(description->GetValue()), "first cut");

    // The "Differences" page: revision 2 against 1, from the workspace database.
    list->SetItemState(2, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump(5);
    book->SetSelection(1);
    Pump(5);
    wxWindow* page = book->GetPage(1);
    ASSERT_NE(page, nullptr);
    auto* diff = FindChild<VWX::IWndDetail>(page);
    ASSERT_NE(diff, nullptr) << "the page shows the diff of the two revisions";
    EXPECT_TRUE(TakeLoggedErrors().empty());
    m_pPerspective->Show();
    SettleScreen(300);
    Screenshot(m_pPerspective.get(), "workspace-file-history-diff");

    // A check box gives the history new options and reads it again.
    auto* parent = dynamic_cast<wxCheckBox*>(dlg->FindWindow(XRCID("chkParent")));
    ASSERT_NE(parent, nullptr);
    parent->SetValue(true);
    wxCommandEvent ticked(wxEVT_CHECKBOX, parent->GetId());
    ticked.SetEventObject(parent);
    parent->GetEventHandler()->ProcessEvent(ticked);
    EXPECT_EQ(history->GetOptions(), 2u);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(VWX::CDlgConfig(L"File History", 0, 0).Read(L"StreamDisplayOptions", 0L), 2L);

    book->SetSelection(0);
    m_pPerspective->Show();
    dlg->Refresh();
    SettleScreen(300);
    EXPECT_EQ(CutShort(dlg), "");
    Screenshot(m_pPerspective.get(), "workspace-file-history-window");
}

// The program holds no workspace between two commands: the diff's own attach is the last, and
// its detach must find no statement of the two revisions still open, or the database stays
// attached with its lock given back, and the next refresh cannot open it.
TEST_P(WSFileHistoryWindowTest, TheDifferencesLetTheDatabaseGoAndTheNextRefreshOpensIt)
{
    const unsigned int id = FileWithHistory();
    VWX::CWSFileHistoryNodePtr history =
        Factory().GetWSFileHistoryNode(PathOf("/h.txt"), id, VWX::IMAGE_NONE);
    ASSERT_TRUE(history.IsOk());
    wxWindow* dlg = Open(CNodePtr(history.GetNode()));
    ASSERT_NE(dlg, nullptr);
    auto* list = FindChild<VWX::CListView>(dlg);
    auto* book = FindChild<wxBookCtrlBase>(dlg);
    ASSERT_TRUE(list && book);
    ASSERT_EQ(list->GetItemCount(), 3);
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump(5);
    m_pHandle.reset();
    m_pConnection->m_aMessages.clear();

    book->SetSelection(1);
    Pump(5);
    auto* diff = FindChild<VWX::IWndDetail>(book->GetPage(1));
    ASSERT_NE(diff, nullptr) << "the page shows the diff of the two revisions";
    EXPECT_EQ(m_pConnection->Shown(CTestConnectionProxy::SHOWN_ERROR), std::vector<std::wstring>())
        << "the detach after the diff found statements still open";
    EXPECT_TRUE(DB().GetDB()->IsDetached()) << "the last holder's detach went through";
    auto* panes = FindChild<VWX::CTextCtrlParent>(book->GetPage(1));
    ASSERT_NE(panes, nullptr);
    EXPECT_EQ(Narrow(panes->GetLineText(0, VWX::DIFF_WND_LEFT)), "first")
        << "the revision was read while the database was attached";

    // The refresh that follows attaches again and reads.
    wxThread::Sleep(600);
    VDB::CDatabaseFactory::PerformHousekeeping();
    EXPECT_NE(Children(Root()).find("h.txt:"), std::string::npos);
    EXPECT_EQ(m_pConnection->Shown(CTestConnectionProxy::SHOWN_ERROR), std::vector<std::wstring>());
    VRW::CWorkspacePtr again(&Workspace());
    EXPECT_TRUE(again.IsOk());
}

// The window opens with the keyboard in its list of revisions, also when its history was
// fetched under a progress that held the windows disabled and then gave the keyboard to the
// main window, whose first control would otherwise keep it; the pop-up menu the window was
// opened from asks for the keyboard back to its list, whose page the window took.
TEST_P(WSFileHistoryWindowTest, TheWindowOpensWithTheKeyboardInTheListOfRevisions)
{
    const unsigned int id = FileWithHistory();
    VWX::CWSFileHistoryNodePtr history =
        Factory().GetWSFileHistoryNode(PathOf("/h.txt"), id, VWX::IMAGE_NONE);
    ASSERT_TRUE(history.IsOk());
    m_pNodeFrame->Show();
    m_pNodeFrame->Raise();
    auto disabler = std::make_unique<wxWindowDisabler>(true);
    wxWindow* dlg = Open(CNodePtr(history.GetNode()));
    ASSERT_NE(dlg, nullptr);
    m_pPerspective->Show();
    auto* list = FindChild<VWX::CListView>(dlg);
    ASSERT_NE(list, nullptr);
    auto* replaced = new wxTextCtrl(m_pNodeFrame, wxID_ANY);
    replaced->Hide();
    wxGetApp().ReturnFocusLater(replaced);
    disabler.reset();
    m_pNodeFrame->SetFocus();
    EXPECT_TRUE(WaitUntil([list] { return wxWindow::FindFocus() == list; }, 10))
        << "the keyboard at "
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetClassInfo()->GetClassName()
                                  : L"none");
    SettleScreen(200);
    EXPECT_EQ(wxWindow::FindFocus(), list) << "the keyboard stays in the list";
    replaced->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Engines, WSFileHistoryWindowTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace
