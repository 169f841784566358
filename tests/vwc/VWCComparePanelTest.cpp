// The compare window and panel over sides of the test's own (lists in memory, revisions as
// files), in a real window: rows, peers and placeholders by state, pruning by the show mask,
// flat mode, selection, expansion and scrolling in step, the context menu, the toggles and
// what they persist, the difference pane, loading and its failures, and screenshots.

#include "vwc/VWCComparePanel.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMException.h"
#include "vro/VROOptionsConfig.h"
#include "vwc/VWCAppStreamData.h"
#include "vwc/VWCCompareTreeHeader.h"
#include "vwc/VWCCompareWnd.h"
#include "vwccore/VWCStreamData.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwxeditors/VWXDiff.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <fstream>
#include <string>
#include <vector>

namespace TARNIX::TEST::ComparePanelCases
{
namespace
{

using TList = VCM::CArray<VRO::TFileHashInfo>;
using VWC::CCompareTree;

VRO::TFileHashInfo Entry(bool folder, unsigned int id, unsigned int parent, const wchar_t* name,
                         unsigned char digest = 0)
{
    VRO::TFileHashInfo info;
    info.m_bIsFolder = folder;
    info.m_nID = id;
    info.m_nParentID = parent;
    info.m_strName = name;
    info.m_aDigest[0] = digest;
    return info;
}

// root { src { lib { b.txt } }, docs { d.txt }, a.txt, m.txt }, and on the right b.txt edited,
// docs/d.txt the same, a.txt gone, c.txt new.
TList LeftList()
{
    TList list;
    for (const auto& e :
         {Entry(true, 1, 0, L""), Entry(true, 2, 1, L"docs"), Entry(false, 3, 2, L"d.txt", 1),
          Entry(true, 4, 1, L"src"), Entry(true, 5, 4, L"lib"), Entry(false, 6, 5, L"b.txt", 1),
          Entry(false, 7, 1, L"a.txt", 1), Entry(false, 8, 1, L"m.txt", 1)})
        list.Add(e);
    return list;
}

TList RightList()
{
    TList list;
    for (const auto& e :
         {Entry(true, 1, 0, L""), Entry(true, 2, 1, L"docs"), Entry(false, 3, 2, L"d.txt", 1),
          Entry(true, 4, 1, L"src"), Entry(true, 5, 4, L"lib"), Entry(false, 6, 5, L"b.txt", 2),
          Entry(false, 9, 1, L"c.txt", 1), Entry(false, 8, 1, L"m.txt", 1)})
        list.Add(e);
    return list;
}

// A side held in memory: its list, whether a refresh succeeds, and revisions as small files.
class CMemorySide : public VWC::IData
{
public:
    CMemorySide(const wchar_t* header, TList list) : m_strHeader(header), m_aFull(list) {}
    bool OnBrowse(wxWindow*) override { return false; }
    bool CanBrowse() override { return m_bBrowse; }
    bool CanRefresh() override { return !m_strHeader.empty(); }
    bool OnRefresh() override
    {
        ++m_nRefreshes;
        if (m_bCancel)
            throw VRM::EProgressCancel(); // as the wait ends when the user cancels its progress
        if (!m_bOk)
            return false;
        m_aList = m_aFull;
        return true;
    }
    const TList& GetData() override { return m_aList; }
    VCM::CString GetHeaderString() override { return m_strHeader; }
    void SetHeaderString(const VCM::CString& header) override { m_strHeader = header; }
    VRO::CReposViewProxy* GetReposProxy() override { return nullptr; }
    bool GetFileInfo(int index, VCM::CFilePath& path, VCM::CString& file, VDB::TMIMERecord& type,
                     VCM::CString& header) override
    {
        ++m_nFetches;
        header = m_strHeader;
        type.Type = L"text/plain";
        type.Flags = L"u";
        if (!m_bFetchOk)
            return false;
        file = wxGetApp().GetTempFilePath(L"txt");
        std::ofstream(file.ToStdString())
            << (index < 0 ? std::string()
                          : path.GeneratePath().ToStdString() + " on " + m_strHeader.ToStdString() +
                                "\nline two\n");
        m_aFiles.push_back(file);
        return true;
    }

    VCM::CString m_strHeader;
    TList m_aFull;
    TList m_aList;
    bool m_bBrowse = false; // the header field and button are enabled
    bool m_bOk = true;
    bool m_bFetchOk = true;
    bool m_bCancel = false;
    int m_nRefreshes = 0;
    int m_nFetches = 0;
    std::vector<VCM::CString> m_aFiles;
};

wxString MessageOf(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return box->GetMessage();
    if (auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("stcMessage"))))
        return text->GetLabel();
    return dialog->GetTitle();
}

class ComparePanelTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            m_aMessages.push_back(MessageOf(dialog).ToStdString());
            return wxID_OK;
        };
    }
    // The panel in a window of its own, over two memory sides.
    void Open(const wchar_t* left, const wchar_t* right, bool populate = true)
    {
        m_pLeft = new CMemorySide(left, LeftList());
        m_pRight = new CMemorySide(right, RightList());
        m_pLeft->m_bBrowse = m_pRight->m_bBrowse = m_bBrowsable;
        // In the main window, whose pop-up menus the harness can read.
        m_pWindow = m_pFrame;
        m_pWindow->SetSize(10, 10, 900, 640);
        m_pWindow->DestroyChildren();
        m_pPanel = new VWC::CComparePanel(m_pWindow, VWX::CPerspectivePtr(), m_pLeft, m_pRight);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pPanel, 1, wxEXPAND);
        m_pWindow->SetSizer(sizer);
        m_pWindow->Show();
        m_pWindow->Layout();
        Pump(5);
        if (populate)
            m_pPanel->Populate();
        Settle();
    }
    void Settle()
    {
        PumpUntil([&] { return !Left()->IsDirty() && !Right()->IsDirty(); });
        Pump(3);
    }
    CCompareTree* Left() { return m_pPanel->GetCompareWnd()->GetLeftTree(); }
    CCompareTree* Right() { return m_pPanel->GetCompareWnd()->GetRightTree(); }
    // Every row of a tree in display order, expanded or not: "<indent><text>|<type>".
    static std::vector<std::string> Rows(CCompareTree* tree)
    {
        std::vector<std::string> rows;
        std::function<void(const wxTreeItemId&, int)> walk =
            [&](const wxTreeItemId& item, int depth)
        {
            void* cookie = nullptr;
            for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
                 child = tree->GetNextChild(item, cookie))
            {
                auto* data = dynamic_cast<VWC::CCompareTreeData*>(tree->GetItemData(child));
                rows.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') +
                               tree->GetItemText(child).ToStdString() + "|" +
                               std::to_string(data ? data->m_eType : -1));
                walk(child, depth + 1);
            }
        };
        walk(tree->GetRootItem(), 0);
        return rows;
    }
    wxTreeItemId Find(CCompareTree* tree, const wchar_t* text)
    {
        return tree->FindItem(wxTreeItemId(), text, 0);
    }
    void Command(int id, bool checked)
    {
        m_pPanel->GetToolBar()->ToggleTool(id, checked);
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked ? 1 : 0);
        event.SetEventObject(m_pPanel->GetToolBar());
        m_pPanel->GetEventHandler()->ProcessEvent(event);
        Settle();
    }
    bool Enabled(int id)
    {
        wxUpdateUIEvent event(id);
        m_pPanel->GetEventHandler()->ProcessEvent(event);
        return event.GetEnabled();
    }
    void Click(CCompareTree* tree, const wxTreeItemId& item, int dx = 60)
    {
        auto* row = static_cast<VWC::CTreeListItem*>(item.GetID());
        int x = 0, y = 0;
        tree->CalcScrolledPosition(row->GetX() + dx, row->GetY() + tree->GetLineHeight() / 2, &x,
                                   &y);
        wxUIActionSimulator input;
        input.MouseMove(tree->ClientToScreen(wxPoint(x, y)));
        Pump();
        input.MouseClick();
        Pump(5);
    }

    CModalHook m_oHook;
    std::vector<std::string> m_aMessages;
    wxFrame* m_pWindow = nullptr;
    VWC::CComparePanel* m_pPanel = nullptr;
    CMemorySide* m_pLeft = nullptr;  // owned by the panel
    CMemorySide* m_pRight = nullptr; // owned by the panel
    TList m_aExtra;
    bool m_bBrowsable = false; // sides opened from now on can be typed into
};

// Each state's rows and peers: a placeholder is blank at the same height as its entry; the
// folders above a change are modified; both trees have the same rows.
TEST_F(ComparePanelTest, RowsAndPeersByState)
{
    Open(L"main", L"main/dev");
    const std::vector<std::string> left = {"docs|1",      "  d.txt|1", "src|3", "  lib|3",
                                           "    b.txt|3", "a.txt|4",   "|2",    "m.txt|1"};
    const std::vector<std::string> right = {"docs|1",      "  d.txt|1", "src|3",   "  lib|3",
                                            "    b.txt|3", "|2",        "c.txt|4", "m.txt|1"};
    EXPECT_EQ(Rows(Left()), left);
    EXPECT_EQ(Rows(Right()), right);
    // Peers sit at the same height.
    Left()->ExpandAll(Left()->GetRootItem());
    Settle();
    const wxTreeItemId a = Find(Left(), L"a.txt");
    auto* data = dynamic_cast<VWC::CCompareTreeData*>(Left()->GetItemData(a));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_nIndex, 6);
    auto* peer = dynamic_cast<VWC::CCompareTreeData*>(Right()->GetItemData(data->m_oPeer));
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->m_nIndex, -1);
    EXPECT_EQ(Right()->GetItemText(data->m_oPeer), L"");
    EXPECT_EQ(static_cast<VWC::CTreeListItem*>(a.GetID())->GetY(),
              static_cast<VWC::CTreeListItem*>(data->m_oPeer.GetID())->GetY());
    // A placeholder keeps its look when selected: its selection colour is its background.
    const VWC::TFonts& fonts = m_pPanel->GetCompareWnd()->GetFonts();
    EXPECT_EQ(fonts.m_tDeleted.m_oSelection, fonts.m_tDeleted.m_oBackground);
    EXPECT_EQ(fonts.m_tModified.m_oBackground, wxColour(129, 180, 235));
    EXPECT_EQ(fonts.m_tAdded.m_oBackground, wxColour(176, 223, 186));
    EXPECT_TRUE(CutShort(m_pPanel).empty()) << CutShort(m_pPanel);
    Screenshot(m_pWindow, "vwc-compare-panel");
}

// Every show mask from 1 to 15: file rows of the shown states only, folders while their own
// state or something below them is shown, both trees alike; the mask is what the options hold.
TEST_F(ComparePanelTest, PruningByShowMask)
{
    Open(L"main", L"main/dev");
    for (int mask = 1; mask <= 15; ++mask)
    {
        VRO::COptionsConfig().SetCompareListOptions(mask);
        m_pPanel->ProcessTreeData();
        const std::vector<std::string> left = Rows(Left());
        ASSERT_EQ(left.size(), Rows(Right()).size()) << mask;
        auto has = [&](const std::string& row)
        { return std::find(left.begin(), left.end(), row) != left.end(); };
        EXPECT_EQ(has("    b.txt|3"), (mask & 2) != 0) << mask;
        EXPECT_EQ(has("src|3"), (mask & 2) != 0) << mask; // only modified contents
        EXPECT_EQ(has("a.txt|4"), (mask & 4) != 0) << mask;
        EXPECT_EQ(has("|2"), (mask & 8) != 0) << mask; // c.txt's placeholder on the left
        EXPECT_EQ(has("m.txt|1"), (mask & 1) != 0) << mask;
        EXPECT_EQ(has("docs|1"), (mask & 1) != 0) << mask;
    }
}

// Flat mode shows every file under the root with its path from the compared folder.
TEST_F(ComparePanelTest, FlatModeAndFolderToggle)
{
    Open(L"main", L"main/dev");
    const int before = m_pLeft->m_nRefreshes + m_pRight->m_nRefreshes;
    Command(VWC::CMD_COMPARE_FOLDERS, false);
    const std::vector<std::string> flat = {"/docs/d.txt|1", "/src/lib/b.txt|3", "a.txt|4", "|2",
                                           "m.txt|1"};
    EXPECT_EQ(Rows(Left()), flat);
    EXPECT_FALSE(Left()->HasButtons());
    // The path of a flat row is its text.
    Click(Left(), Find(Left(), L"/src/lib/b.txt"));
    int leftIndex = 0, rightIndex = 0;
    VCM::CFilePath leftPath, rightPath;
    ASSERT_TRUE(
        m_pPanel->GetCompareWnd()->GetSelectedFiles(leftIndex, leftPath, rightIndex, rightPath));
    EXPECT_EQ(leftPath.GeneratePath(L'/', false), L"src/lib/b.txt");
    Screenshot(m_pWindow, "vwc-compare-flat");
    // No server traffic for a toggle, and the choice is kept in the GUI state file.
    EXPECT_EQ(m_pLeft->m_nRefreshes + m_pRight->m_nRefreshes, before);
    bool stored = true;
    EXPECT_TRUE(VWX::CDlgConfig(L"Stream Comparer", 0, 0).Read(L"ShowFolders", &stored));
    EXPECT_FALSE(stored);
    Command(VWC::CMD_COMPARE_FOLDERS, true);
    EXPECT_EQ(Rows(Left()).front(), "docs|1");
}

// The matching toggle writes bit 0x1 of the list options and rebuilds without loading.
TEST_F(ComparePanelTest, MatchingToggleWritesTheOptions)
{
    Open(L"main", L"main/dev");
    const int before = m_pLeft->m_nRefreshes;
    Command(VWC::CMD_COMPARE_MATCHING, false);
    EXPECT_EQ(VRO::COptionsConfig().GetCompareListOptions(), 14);
    const std::vector<std::string> rows = Rows(Left());
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "m.txt|1"), 0) << ::testing::PrintToString(rows);
    Command(VWC::CMD_COMPARE_MATCHING, true);
    EXPECT_EQ(VRO::COptionsConfig().GetCompareListOptions(), 15);
    EXPECT_EQ(m_pLeft->m_nRefreshes, before);
}

// Selecting in one tree selects the peer in the other; the pane shows below for a modified
// file only, and only with its toggle on, which is kept in the GUI state file.
TEST_F(ComparePanelTest, SelectionInStepAndTheDifferencePane)
{
    Open(L"main", L"main/dev");
    Right()->ExpandAll(Right()->GetRootItem());
    Settle();
    EXPECT_TRUE(Left()->IsExpanded(Find(Left(), L"lib"))); // expansion in step
    const wxTreeItemId b = Find(Right(), L"b.txt");
    Click(Right(), b);
    EXPECT_TRUE(Right()->IsSelected(b));
    EXPECT_TRUE(Left()->IsSelected(Find(Left(), L"b.txt")));
    EXPECT_TRUE(m_pPanel->IsDiffShown());
    EXPECT_EQ(m_pLeft->m_nFetches, 1);
    for (const VCM::CString& file : m_pLeft->m_aFiles)
        EXPECT_FALSE(wxFileExists(file)) << "the pane's copies go once it has read them";
    Screenshot(m_pWindow, "vwc-compare-diff-pane");
    Click(Left(), Find(Left(), L"m.txt"));
    EXPECT_FALSE(m_pPanel->IsDiffShown());
    Click(Left(), Find(Left(), L"src"));
    EXPECT_FALSE(m_pPanel->IsDiffShown());
    Click(Left(), Find(Left(), L"b.txt"));
    EXPECT_TRUE(m_pPanel->IsDiffShown());
    Command(VWC::CMD_COMPARE_SHOW_DIFF, false);
    EXPECT_FALSE(m_pPanel->IsDiffShown());
    bool stored = true;
    EXPECT_TRUE(VWX::CDlgConfig(L"Stream Comparer", 0, 0).Read(L"ShowDiff", &stored));
    EXPECT_FALSE(stored);
    Click(Left(), Find(Left(), L"a.txt"));
    EXPECT_FALSE(m_pPanel->IsDiffShown());
    // A collapse in one tree collapses the peer.
    Left()->Collapse(Find(Left(), L"src"));
    Settle();
    EXPECT_FALSE(Right()->IsExpanded(Find(Right(), L"src")));
}

// The wheel scrolls both trees by 3 lines a notch; the Page keys by a page.
TEST_F(ComparePanelTest, WheelAndPageKeys)
{
    for (unsigned int i = 0; i < 200; ++i)
        m_aExtra.Add(Entry(false, 100 + i, 1, wxString::Format(L"f%03u.txt", i).wc_str(), 1));
    Open(L"main", L"main/dev", false);
    for (int i = 0; i < m_aExtra.GetCount(); ++i)
    {
        m_pLeft->m_aFull.Add(m_aExtra[i]);
        m_pRight->m_aFull.Add(m_aExtra[i]);
    }
    m_pPanel->Populate();
    Settle();
    VWC::CCompareWnd* window = m_pPanel->GetCompareWnd();
    EXPECT_EQ(window->GetScrollPos(wxVERTICAL), 0);
    // One notch down over the left tree (the input simulator turns no wheel).
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.SetPosition(wxPoint(50, 50));
    Left()->GetEventHandler()->ProcessEvent(wheel);
    Pump();
    EXPECT_EQ(window->GetScrollPos(wxVERTICAL), 3);
    int x = 0, leftY = 0, rightY = 0;
    Left()->GetViewStart(&x, &leftY);
    Right()->GetViewStart(&x, &rightY);
    EXPECT_EQ(leftY, 3);
    EXPECT_EQ(rightY, 3);
    window->ScrollBy(1, VWC::CCompareWnd::SCROLL_PAGE);
    EXPECT_EQ(window->GetScrollPos(wxVERTICAL), 3 + window->GetScrollThumb(wxVERTICAL));
    window->ScrollBy(-1, VWC::CCompareWnd::SCROLL_END);
    EXPECT_EQ(window->GetScrollPos(wxVERTICAL), 0);
}

// The context menu: a file row offers the three commands (Show Left File off for a row on the
// right only), a folder or placeholder row offers none.
TEST_F(ComparePanelTest, ContextMenuByRowType)
{
    Open(L"main", L"main/dev");
    auto* frame = wxGetApp().GetFrame();
    ASSERT_NE(frame, nullptr);
    // The press as the tree gets it; the menu runs inside it.
    auto rightClick = [&](CCompareTree* tree, const wxTreeItemId& item)
    {
        auto* row = static_cast<VWC::CTreeListItem*>(item.GetID());
        int x = 0, y = 0;
        tree->CalcScrolledPosition(row->GetX() + 60, row->GetY() + tree->GetLineHeight() / 2, &x,
                                   &y);
        wxMouseEvent press(wxEVT_RIGHT_DOWN);
        press.SetPosition(wxPoint(x, y));
        press.SetEventObject(tree);
        tree->GetEventHandler()->ProcessEvent(press);
    };
    // The menu on screen, then closed with Escape.
    bool grabbed = false;
    wxTheApp->CallAfter(
        [&]
        {
            if (frame->GetShownPopupMenu())
            {
                SettleScreen(300);
                GrabScreen(m_pWindow->GetScreenRect(), "vwc-compare-context-menu");
                grabbed = true;
            }
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    rightClick(Right(), Find(Right(), L"m.txt"));
    EXPECT_TRUE(grabbed);
    const std::string items =
        ShownMenuItems(*frame, [&] { rightClick(Right(), Find(Right(), L"c.txt")); });
    EXPECT_NE(items.find("20247 20248 20249"), std::string::npos) << items;
    EXPECT_FALSE(Right()->ShowsLeftFile());
    EXPECT_TRUE(Right()->ShowsRightFile());
    EXPECT_EQ(ShownMenuItems(*frame, [&] { rightClick(Left(), Find(Left(), L"docs")); }), "");
    // The blank row of c.txt in the left tree.
    const wxTreeItemId c = Find(Right(), L"c.txt");
    auto* data = dynamic_cast<VWC::CCompareTreeData*>(Right()->GetItemData(c));
    EXPECT_EQ(ShownMenuItems(*frame, [&] { rightClick(Left(), data->m_oPeer); }), "");
}

// A double click on a file present on the right only asks for both revisions (the left one as
// an empty file); a failed fetch says so.
TEST_F(ComparePanelTest, DoubleClickAndFailedRevisions)
{
    Open(L"main", L"main/dev");
    const wxTreeItemId c = Find(Right(), L"c.txt");
    auto* row = static_cast<VWC::CTreeListItem*>(c.GetID());
    int x = 0, y = 0;
    Right()->CalcScrolledPosition(row->GetX() + 60, row->GetY() + 5, &x, &y);
    wxUIActionSimulator input;
    input.MouseMove(Right()->ClientToScreen(wxPoint(x, y)));
    Pump();
    input.MouseDblClick();
    PumpUntil([&] { return m_pRight->m_nFetches > 0; });
    EXPECT_EQ(m_pLeft->m_nFetches, 1);
    EXPECT_EQ(m_pRight->m_nFetches, 1);
    ASSERT_EQ(m_pLeft->m_aFiles.size(), 1u);
    // The revisions handed to the difference tool stay for it to read.
    EXPECT_TRUE(wxFileExists(m_pLeft->m_aFiles[0]));
    m_pRight->m_bFetchOk = false;
    wxCommandEvent diff(wxEVT_MENU, VWC::CMD_COMPARE_DIFF);
    m_pPanel->GetEventHandler()->ProcessEvent(diff);
    ASSERT_FALSE(m_aMessages.empty());
    EXPECT_EQ(m_aMessages.back(), "Cannot Find File Revision Data.");
    // The left copy of a pair that did not come whole is not left behind.
    ASSERT_EQ(m_pLeft->m_aFiles.size(), 2u);
    EXPECT_FALSE(wxFileExists(m_pLeft->m_aFiles.back()));
}

// Auto-load on: one described side loads but shows nothing against the empty one (no file
// reads as added); Refresh Trees waits for both. Typing the other side and pressing Enter
// compares. Off: nothing loads.
TEST_F(ComparePanelTest, AutoLoadAndEnter)
{
    m_bBrowsable = true;
    Open(L"main", L"");
    EXPECT_EQ(m_pLeft->m_nRefreshes, 1);
    EXPECT_EQ(m_pRight->m_nRefreshes, 0);
    EXPECT_TRUE(Rows(Left()).empty());
    EXPECT_TRUE(Rows(Right()).empty());
    EXPECT_FALSE(Enabled(VWC::CMD_COMPARE_REFRESH));
    // Typed into the field and Enter pressed, as a user does.
    auto* field = m_pPanel->GetRightHeader()->GetTextCtrl();
    m_pWindow->Raise();
    wxUIActionSimulator input;
    input.MouseMove(field->ClientToScreen(wxPoint(10, field->GetClientSize().y / 2)));
    Pump();
    input.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == field; }));
    input.Text("main/dev");
    Pump(3);
    EXPECT_TRUE(Enabled(VWC::CMD_COMPARE_REFRESH));
    input.Char(WXK_RETURN);
    Settle();
    EXPECT_EQ(m_pRight->GetHeaderString(), VCM::CString(L"main/dev"));
    EXPECT_EQ(m_pRight->m_nRefreshes, 1);
    EXPECT_EQ(m_pLeft->m_nRefreshes, 2);
    EXPECT_EQ(Rows(Left()).front(), "docs|1");
    Pump();

    VRO::COptionsConfig().SetCompareAutoLoad(false);
    Open(L"main", L"");
    EXPECT_EQ(m_pLeft->m_nRefreshes, 0);
    EXPECT_TRUE(Rows(Left()).empty());
}

// A side that fails to load is named in a warning, and no trees are built from it.
TEST_F(ComparePanelTest, FailedSideIsNamedAndNotCompared)
{
    m_pLeft = nullptr;
    Open(L"main", L"main/dev", false);
    m_pRight->m_bOk = false;
    m_pPanel->Populate();
    Settle();
    ASSERT_EQ(m_aMessages.size(), 1u);
    EXPECT_NE(m_aMessages[0].find("main/dev"), std::string::npos) << m_aMessages[0];
    EXPECT_TRUE(Rows(Left()).empty());
    EXPECT_TRUE(m_pPanel->HasFailed(false));
    m_pRight->m_bOk = true;
    m_pPanel->RefreshCompare(true);
    Settle();
    EXPECT_FALSE(m_pPanel->HasFailed(false));
    EXPECT_FALSE(Rows(Left()).empty());
    // A side no longer described has not failed, and nothing is compared against it.
    m_pRight->m_bOk = false;
    m_pPanel->RefreshCompare(true);
    EXPECT_TRUE(m_pPanel->HasFailed(false));
    m_pPanel->GetRightHeader()->SetHeader(L"");
    m_pPanel->RefreshCompare(false);
    Settle();
    EXPECT_FALSE(m_pPanel->HasFailed(false));
    EXPECT_TRUE(Rows(Left()).empty());
}

// A load the user cancels counts as a failed one: it is named, and no trees are built from it.
TEST_F(ComparePanelTest, CancelledLoadCountsAsFailed)
{
    Open(L"main", L"main/dev", false);
    m_pLeft->m_bCancel = true;
    m_pPanel->Populate();
    Settle();
    ASSERT_EQ(m_aMessages.size(), 1u);
    EXPECT_NE(m_aMessages[0].find("cancelled"), std::string::npos) << m_aMessages[0];
    EXPECT_NE(m_aMessages[0].find("main"), std::string::npos) << m_aMessages[0];
    EXPECT_TRUE(m_pPanel->HasFailed(true));
    EXPECT_TRUE(Rows(Left()).empty());
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
}

// A side that lacks the file takes part as a new empty file in the program's temporary folder,
// its header text filled in all the same; an index outside the list fetches nothing.
TEST_F(ComparePanelTest, LackingFileIsAnEmptyTemporaryFile)
{
    struct TCase
    {
        const wchar_t* m_pHeader;
        const wchar_t* m_pShown;
    };
    const TCase cases[] = {
        {L"main`src^42", L"main^42"}, {L"main`src", L"main"}, {L"", L"No Stream Selected"}};
    for (const TCase& c : cases)
    {
        VWC::CAppStreamData side(nullptr);
        side.SetHeaderString(c.m_pHeader);
        VCM::CFilePath path;
        VCM::CString file, header;
        VDB::TMIMERecord type;
        ASSERT_TRUE(side.GetFileInfo(-1, path, file, type, header)) << c.m_pHeader;
        EXPECT_EQ(header, VCM::CString(c.m_pShown));
        EXPECT_TRUE(wxFileExists(file));
        EXPECT_EQ(wxFileName::GetSize(file), 0u);
        EXPECT_TRUE(file.StartsWith(wxGetApp().GetTempDirPath()));
        EXPECT_FALSE(side.GetFileInfo(3, path, file, type, header)); // no such entry
    }
}

} // namespace
} // namespace TARNIX::TEST::ComparePanelCases
