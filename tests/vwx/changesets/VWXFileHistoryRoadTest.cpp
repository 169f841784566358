// The history of a stream's file against the stateful test server: "Show History" of the
// file opens the file history window; its list holds the server's revisions newest first, the
// first focus selects the newest, the pages fill for the one selected row, the check boxes
// keep their state in the settings, and two revisions picked together compare.

#include "VWXChangesetsTestText.h"
#include "VWXTestStreamFactory.h"

#include "vrw/VRWRevisionFixture.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"

#include "peer/PeerServer.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXDiffTopLine.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXListCtrlBase.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXFileHistoryDlg.h"
#include "vwxchangesets/VWXFileHistoryNodes.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <functional>

namespace TARNIX::VWX
{
// Opens the history of one file from a peer server and works its window through list selections,
// check box events and commands. The fixture starts the application with its own frame and submits
// the first revision; History() adds two more, connects and returns the history node, and Open()
// shows that node and finds its window. The tests then compare the window's list, pages and diffs
// with the three revisions, which have known descriptions and contents. Stream 5 and the path
// /a.txt are shared by all the helpers.
void InstallWorkspaceWindows(VWX::CServices& services);
void InstallEditorsWindows(VWX::CServices& services);
void InstallStreamsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Builds on the revision fixture, which brings the storage engine as the test parameter, and adds
// the application, its frame, the model and the server.
class FileHistoryRoadTest : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        TakeLoggedErrors();
        // The clock is a member of the fixture, so TearDown has to take it out again before the
        // fixture is destroyed.
        VRM::SetClock(&m_oClock);
        VWX::CApplication& app = wxGetApp();
        app.SetFrame(nullptr);
        ASSERT_TRUE(app.OnInit());
        // Created with plain new, since wxWidgets windows are freed through Destroy, which
        // TearDown calls for each top-level window.
        m_pNodeFrame = new CNodeFrame;
        app.SetFrame(m_pNodeFrame);
        app.SetTopWindow(m_pNodeFrame);
        m_pNodeFrame->SetSize(1100, 800);
        m_pNodeFrame->Show();
        Pump();
        VWX::InstallWorkspaceWindows(VWX::Services());
        VWX::InstallEditorsWindows(VWX::Services());
        VWX::InstallChangesetsWindows(VWX::Services());
        CTestStreamFactory::Install();
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        // The helpers and tests use 5 as a literal, so SetUp stops here if the model ever numbers
        // the stream otherwise.
        ASSERT_EQ(5u, m_oModel.AddStream(repos, "main"));
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        // Revision 1 holds "one\ntwo\n" under the description "first". The later revisions are
        // edits of it.
        TModelSubmitItem item;
        item.m_strPath = "/a.txt";
        item.m_strContent = "one\ntwo\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(5, "alice", "first", {item}, result, why)) << why;
        m_oServer.Start();
        VRO::COptionsConfig().SetUpdatePreviews(false);
    }
    void TearDown() override
    {
        // The perspective is a child of the node frame but is owned by the unique_ptr, so it must
        // go before the frame does.
        m_pPerspective.reset();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        VWX::CApplication& app = wxGetApp();
        Pump();
        app.SetFrame(nullptr);
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        // wxWidgets only marks a top-level window for deletion in Destroy. Pumping events lets the
        // deletion happen before the nodes shown in those windows are emptied.
        Pump();
        VWX::EmptyServerNodeFactory();
        VRM::SetClock(nullptr);
        CRevisionFixture::TearDown();
    }
    // Adds a revision to /a.txt straight in the model, based on the latest one. It returns false
    // if the file is missing, and a refused submit is reported with its reason.
    bool SubmitOnServer(const char* description, const char* content)
    {
        TModelSubmitItem item;
        item.m_strPath = "/a.txt";
        item.m_strContent = content;
        item.m_strType = "text/plain";
        const auto file = m_oModel.FindFileAt(5, "/a.txt");
        if (!file)
            return false;
        item.m_eKind = TModelItemKind::EDIT_FILE;
        item.m_nBase = file->m_aRevisions.back().m_nRevision;
        TModelSubmitResult result;
        std::string why;
        const bool done = m_oModel.Submit(5, "alice", description, {item}, result, why);
        EXPECT_TRUE(done) << why;
        return done;
    }
    // The history node of /a.txt in main, three revisions deep.
    VWX::CNodePtr History(const std::string& second = "one\ntwo\nthree\n",
                          const std::string& third = "one\nthree\n")
    {
        // Both go in before the client connects, so its first read already finds three revisions.
        // By default the second adds "three" to the first, and the third then drops "two".
        EXPECT_TRUE(SubmitOnServer("second", second.c_str()));
        EXPECT_TRUE(SubmitOnServer("third", third.c_str()));
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        m_pOnline = ConnectFirstRepos(entry);
        if (!m_pOnline)
            return VWX::CNodePtr();
        // The returned node is not used. The stream is asked for here so that its factory can be
        // found on the next line.
        m_pOnline->GetStreamNode(5);
        VWX::CStreamNodeFactory* stream = m_pOnline->FindStreamFactory(5);
        const auto file = m_oModel.FindFileAt(5, "/a.txt");
        // An empty node tells the test that the stream or the file was not found; the callers
        // assert on it.
        if (!stream || !file)
            return VWX::CNodePtr();
        VCM::CFilePath path;
        path.AddItem(L"a.txt");
        return stream->GetStreamFileHistoryNode(path, file->m_nID, static_cast<VWX::EImageId>(16));
    }
    // Opens the node's window and returns it, or null if none appeared. The perspective is made
    // once and kept for the rest of the test.
    VWX::CFileHistoryDlg* Open(VWX::CNodePtr history)
    {
        if (!m_pPerspective)
        {
            m_pPerspective = std::make_unique<CTestPerspective>(m_pNodeFrame);
            m_pPerspective->SetSize(1000, 700);
            m_pPerspective->RefreshWnd();
        }
        m_pPerspective->OpenWindow(history, 0, 0);
        Pump(5);
        // In the perspective, or in a floating frame of its own.
        std::function<VWX::CFileHistoryDlg*(wxWindow*)> find = [&](wxWindow* window)
        {
            if (auto* dlg = dynamic_cast<VWX::CFileHistoryDlg*>(window))
                return dlg;
            for (wxWindow* child : window->GetChildren())
                if (VWX::CFileHistoryDlg* dlg = find(child))
                    return dlg;
            // The cast gives every return the same type. A bare nullptr would have another type,
            // and the lambda's return type could not be deduced.
            return static_cast<VWX::CFileHistoryDlg*>(nullptr);
        };
        if (VWX::CFileHistoryDlg* dlg = find(m_pPerspective.get()))
            return dlg;
        // Reached only when the perspective does not hold the window. The first history window in
        // any top-level window is taken.
        for (wxWindow* window : wxTopLevelWindows)
            if (VWX::CFileHistoryDlg* dlg = find(window))
                return dlg;
        return nullptr;
    }

    CTestClock m_oClock;
    CNodeFrame* m_pNodeFrame = nullptr;
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    VWX::CReposNodeFactory* m_pOnline = nullptr;
    std::unique_ptr<CTestPerspective> m_pPerspective;
};

TEST_P(FileHistoryRoadTest, TheWindowListsTheRevisionsAndFillsThePageOnShow)
{
    // The option is stored in the settings, so it is set to 0 before the window opens. Otherwise a
    // value kept from elsewhere could start with the parent box ticked.
    VWX::CDlgConfig(L"File History", 0, 0).Write(L"StreamDisplayOptions", 0L);
    VWX::CNodePtr history = History();
    ASSERT_TRUE(history.IsOk()) << "the family registers the stream file's history";
    EXPECT_EQ(Text(history->GetTitle()), "History of 'a.txt'");
    EXPECT_EQ(history->GetDisplayWndType(), 17);
    auto* node = static_cast<VWX::CStreamFileHistoryNode*>(history.GetNode());
    // Compares the pointers, so asking again for the same path and file must give the very same
    // node and not an equal copy.
    EXPECT_EQ(m_pOnline->FindStreamFactory(5)
                  ->GetStreamFileHistoryNode(node->GetPath(), node->GetFileID(),
                                             static_cast<VWX::EImageId>(16))
                  .GetNode(),
              history.GetNode())
        << "one history per file";

    VWX::CFileHistoryDlg* dlg = Open(history);
    ASSERT_NE(dlg, nullptr);
    VWX::CFileHistoryGenericList* list = dlg->GetPanel()->GetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    std::string rows;
    for (long row = 0; row < 3; ++row)
        rows += Text(list->GetItemText(row, 1)) + "," + Text(list->GetItemText(row, 2)) + "," +
                Text(list->GetItemText(row, 4)) + ";";
    // Revision, author and path of each row in a single string, so that a wrong order shows up at
    // a glance.
    EXPECT_EQ(rows, "3,user@host,/a.txt;2,user@host,/a.txt;1,user@host,/a.txt;");
    EXPECT_EQ(list->GetSelectedItemCount(), 1) << "the first focus selects the newest revision";
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
    EXPECT_TRUE(dlg->ShowDescription());
    EXPECT_EQ(Text(dlg->GetDescriptionCtrl()->GetValue()), "third");
    EXPECT_TRUE(dlg->GetDescriptionCtrl()->IsEnabled());

    // Another row: the description follows; several rows: the pages empty and disable.
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    // Setting a row's state adds it to the selection, so row 0 is cleared first. Row 2 is later
    // added without clearing row 1, which makes two selected rows.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump(5);
    EXPECT_EQ(Text(dlg->GetDescriptionCtrl()->GetValue()), "second");
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump(5);
    EXPECT_EQ(Text(dlg->GetDescriptionCtrl()->GetValue()), "");
    EXPECT_FALSE(dlg->GetDescriptionCtrl()->IsEnabled());
    EXPECT_FALSE(dlg->GetIntegrationsList()->IsEnabled());
    // Back to one selected row, the newest.
    list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(2, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump(5);
    EXPECT_EQ(dlg->GetIntegrationsList()->GetColumnCount(), 3);

    // A check box asks for the parent stream's entries and is kept for the next window.
    auto* parent = dynamic_cast<wxCheckBox*>(dlg->FindWindow(XRCID("chkParent")));
    auto* first = dynamic_cast<wxCheckBox*>(dlg->FindWindow(XRCID("chkMoveToFirstDifference")));
    ASSERT_TRUE(parent && first);
    EXPECT_FALSE(parent->GetValue());
    EXPECT_TRUE(first->GetValue()) << "diffs start at their first difference by default";
    // SetValue changes the box without sending an event, so the click is sent by hand, with the
    // box as its source.
    parent->SetValue(true);
    wxCommandEvent ticked(wxEVT_CHECKBOX, parent->GetId());
    ticked.SetEventObject(parent);
    parent->GetEventHandler()->ProcessEvent(ticked);
    // The option goes from 0 to 2, and both the node and the window have to know it, or the next
    // read of the list would still use the old value.
    EXPECT_EQ(static_cast<VWX::CStreamFileHistoryNode*>(history.GetNode())->GetOptions(), 2u);
    EXPECT_EQ(dlg->GetStreamDisplayOptions(), 2u);
    // The stream was added without a parent, so asking for the parent's entries brings no further
    // rows.
    EXPECT_EQ(list->GetItemCount(), 3) << "the list is read again";

    m_pPerspective->Show();
    // Names the wxWindow method explicitly, so this is a repaint and not a reload of the history.
    dlg->wxWindow::Refresh();
    SettleScreen(300);
    EXPECT_EQ(CutShort(dlg), "");
    Screenshot(m_pPerspective.get(), "stream-file-history");
}

// Works on the node alone, without a history window, so the update and command handlers are called
// directly.
TEST_P(FileHistoryRoadTest, TwoRevisionsPickedTogetherCompareAndOneIsNotEnough)
{
    VWX::CNodePtr history = History();
    ASSERT_TRUE(history.IsOk());
    // No window has loaded the node here, so its children are read before they are used.
    history->Refresh(0, true, false);
    const VCM::CArray<VWX::CNodePtr>& rows = history->GetChildren();
    ASSERT_EQ(rows.GetSize(), 3);
    VCM::CArray<VWX::CNodePtr> one, two;
    // Newest first, so the pair is the third revision and the first. They need not be neighbours
    // to be compared.
    one.Add(rows[0]);
    two.Add(rows[0]);
    two.Add(rows[2]);
    EXPECT_FALSE(history->OnListMultiUpdateUI(20187, one));
    EXPECT_TRUE(history->OnListMultiUpdateUI(20187, two));
    EXPECT_TRUE(history->OnListMultiUpdateUI(20188, two));
    // Two rows are enough for the compare commands but do not enable a command the history does
    // not offer for several rows.
    EXPECT_FALSE(history->OnListMultiUpdateUI(20105, two));
    VWX::CCommonMenu menu(m_pNodeFrame, false, false, true);
    history->PopulateMultiListMenu(menu, two);
    EXPECT_NE(menu.FindItem(20187), nullptr);
    // One revision only: handled, nothing compared.
    EXPECT_TRUE(history->OnListMultiCmd(20187, one, VWX::CPerspectivePtr()));
    // False means the command was not taken, in contrast to the single revision above, which
    // counts as handled.
    EXPECT_FALSE(history->OnListMultiCmd(20105, two, VWX::CPerspectivePtr()));
}

// Show Changeset of a revision: a stream file's history has no perspective of its own, so the
// changeset opens in a floating frame.
TEST_P(FileHistoryRoadTest, ShowChangesetOpensTheRevisionsChangesetInAFrameOfItsOwn)
{
    // The stream's node comes with the stream browser's family, as in the program; this
    // family's makers stay its own.
    VWX::InstallStreamsWindows(VWX::Services());
    VWX::InstallChangesetsWindows(VWX::Services());
    VWX::CFileHistoryDlg* dlg = Open(History());
    ASSERT_NE(dlg, nullptr);
    VWX::CFileHistoryGenericList* list = dlg->GetPanel()->GetList();
    // The command acts on the selected row, so the list's own first selection has to have taken
    // place.
    ASSERT_TRUE(WaitUntil([&] { return list->GetSelectedItemCount() == 1; }));
    // Messages up to here come from connecting and opening. Only later ones count against the
    // command.
    const size_t told = m_pNodeFrame->Messages().size();
    // Looks only into floating frames, so a changeset opened anywhere else would not be found and
    // the wait would fail.
    const auto shownChangeset = []
    {
        std::function<VWX::CChangesetDlg*(wxWindow*)> held = [&](wxWindow* window)
        {
            if (auto* shown = dynamic_cast<VWX::CChangesetDlg*>(window))
                return shown;
            for (wxWindow* child : window->GetChildren())
                if (VWX::CChangesetDlg* shown = held(child))
                    return shown;
            return static_cast<VWX::CChangesetDlg*>(nullptr);
        };
        for (wxWindow* window : wxTopLevelWindows)
            if (dynamic_cast<VWX::CFloatingFrame*>(window))
                if (VWX::CChangesetDlg* shown = held(window))
                    return shown;
        return static_cast<VWX::CChangesetDlg*>(nullptr);
    };
    // Sent from the list, as its context menu would do it.
    wxCommandEvent show(wxEVT_MENU, VWX::CFileHistoryRevNode::CMD_SHOW_CHANGESET);
    show.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(show);
    ASSERT_TRUE(WaitUntil([&] { return shownChangeset() != nullptr; }, 30));
    // The changeset of the revision selected (the newest), not the one listed after it.
    VCM::CString description;
    // The window can appear before its changeset has been loaded, so the description is polled
    // until it has text.
    EXPECT_TRUE(WaitUntil(
        [&] { return shownChangeset()->GetDescription(description) && !description.IsEmpty(); },
        30));
    EXPECT_EQ(Text(description), "third");
    const std::vector<std::string> messages = m_pNodeFrame->Messages();
    // The command must open the changeset without telling the user anything.
    EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<long>(told), messages.end()),
              std::vector<std::string>{});
}

// With "Move to first difference" cleared, the next revision's diff opens where the one on show
// was scrolled to; ticked, every diff opens at its first difference.
TEST_P(FileHistoryRoadTest, TheNextDiffKeepsThePlaceUnlessItMovesToTheFirstDifference)
{
    std::string second;
    for (int i = 1; i <= 300; ++i)
        second += "line " + std::to_string(i) + "\n";
    std::string third = second;
    third.replace(third.find("line 280\n"), 8, "line 280 changed");
    VWX::CFileHistoryDlg* dlg = Open(History(second, third));
    ASSERT_NE(dlg, nullptr);
    VWX::CFileHistoryGenericList* list = dlg->GetPanel()->GetList();
    ASSERT_TRUE(WaitUntil([&] { return list->GetSelectedItemCount() == 1; }));
    auto* first = dynamic_cast<wxCheckBox*>(dlg->FindWindow(XRCID("chkMoveToFirstDifference")));
    ASSERT_NE(first, nullptr);
    // Gives the first visible line of the diff on show, or -1 if there is no diff or it cannot
    // report its position.
    const auto topLine = [&]
    {
        auto* diff = dynamic_cast<VWX::IDiffTopLine*>(dlg->GetDiff());
        return diff ? static_cast<int>(diff->GetTopLine()) : -1;
    };
    // Row 0 (the third revision against the second) first differs at line 280; row 1 (the
    // second against the first) near the top.
    const auto select = [&](long row)
    {
        VWX::IWndDetail* before = dlg->GetDiff();
        for (long at = 0; at < list->GetItemCount(); ++at)
            list->SetItemState(at, 0, wxLIST_STATE_SELECTED);
        Pump(3);
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        EXPECT_TRUE(WaitUntil([&] { return dlg->GetDiff() && dlg->GetDiff() != before; }, 30));
        Pump(5);
    };
    // The first round clears the box and expects the place to be kept; the second ticks it and
    // expects a jump.
    for (bool keep : {true, false})
    {
        SCOPED_TRACE(keep ? "kept" : "first difference");
        first->SetValue(!keep);
        wxCommandEvent ticked(wxEVT_CHECKBOX, first->GetId());
        ticked.SetEventObject(first);
        first->GetEventHandler()->ProcessEvent(ticked);
        // A changed box makes the list load again, so its three rows have to be back before one is
        // selected.
        ASSERT_TRUE(WaitUntil([&] { return list->GetItemCount() == 3; }));
        // Page 1 holds the diffs. It must be on show for a diff to be created, and ShowDiffs
        // confirms it.
        dlg->GetNotebook()->SetSelection(1);
        ASSERT_TRUE(dlg->ShowDiffs());
        select(0);
        const int shown = topLine();
        EXPECT_GT(shown, 200);
        select(1);
        // The first revision has two lines against the second's 300, so that diff begins to differ
        // at the top. Staying at the old place and jumping to the difference therefore give
        // clearly different lines.
        if (keep)
            EXPECT_EQ(topLine(), shown);
        else
            EXPECT_LT(topLine(), 20);
        // Back to the first page, so the next round opens the diff page afresh.
        dlg->GetNotebook()->SetSelection(0);
    }
}

// The revisions come from the peer server here, so one storage engine is enough for these window
// tests.
INSTANTIATE_TEST_SUITE_P(Engines, FileHistoryRoadTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);

} // namespace
