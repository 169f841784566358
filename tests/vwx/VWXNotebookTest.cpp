// The notebook of node windows and its tab art: replacing and adding pages, closing with a
// vetoing and a plain page, Close All But This, floating a page, a page destroyed from
// outside, the tab art's sizes, chopped texts, glyphs and the active tab drawn on a memory DC,
// and a notebook perspective's sash.

#include "vwx/controls/VWXNotebook.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/controls/VWXNotebookLightArt.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXLocationBar.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CNodePtr;
using VWX::CNotebook;
using VWX::CPerspectivePtr;

class CTestNotebookPsp : public wxPanel, public VWX::CNotebookPsp
{
public:
    CTestNotebookPsp(wxWindow* parent, const wchar_t* title)
        : wxPanel(parent, wxID_ANY), VWX::CNotebookPsp(VWX::PSP_STREAMS, title, VWX::IMAGE_NONE,
                                                       VWX::CReposNodePtr(),
                                                       VWX::CMappingFolderNodePtr(),
                                                       VWX::PSP_FLAG_SPLIT_TOOLBAR)
    {
        if (wxSizer* sizer = parent->GetSizer())
            sizer->Add(this, 1, wxEXPAND);
    }
    using VWX::CNotebookPsp::OpenRawWnd;
    using VWX::CNotebookPsp::OpenWndDetail;
    using VWX::CNotebookPsp::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    VWX::CReposNodePtr GetReposNode() override { return VWX::CReposNodePtr(); }
};

class NotebookTest : public CPspTest
{
protected:
    void SetUp() override
    {
        CPspTest::SetUp();
        m_pPsp = new CTestNotebookPsp(m_pPspFrame, L"Streams");
        m_pPsp->Populate();
        m_pPspFrame->Layout();
        Pump();
        m_pBook = m_pPsp->GetNotebook();
        ASSERT_NE(m_pBook, nullptr);
    }
    // Every page has its record and every record its page.
    void ExpectInStep()
    {
        EXPECT_EQ(m_pBook->GetPageInfoCount(), static_cast<int>(m_pBook->GetPageCount()));
        for (size_t i = 0; i < m_pBook->GetPageCount(); ++i)
        {
            CNotebook::TPageInfo info;
            EXPECT_TRUE(m_pBook->GetPageInfo(m_pBook->GetPage(i), info)) << i;
        }
    }
    CTestNotebookPsp* m_pPsp = nullptr;
    CNotebook* m_pBook = nullptr;
};

TEST_F(NotebookTest, ReplaceInPlaceByANewViewAndAddPages)
{
    CTestNode* a = Node(L"Alpha");
    CTestNode* b = Node(L"Beta");
    m_pPsp->OpenWindow(CNodePtr(a), 0, 0);
    ASSERT_EQ(m_pBook->GetPageCount(), 1u);
    wxWindow* list = m_pBook->GetPage(0);
    EXPECT_EQ(m_pBook->GetPageText(0), L"Alpha");

    // The same list view shows the next node: the tab is updated in place.
    m_pPsp->OpenWindow(CNodePtr(b), 4, 0);
    EXPECT_EQ(m_pBook->GetPageCount(), 1u);
    EXPECT_EQ(m_pBook->GetPage(0), list);
    EXPECT_EQ(m_pBook->GetPageText(0), L"Beta");
    EXPECT_TRUE(m_pPsp->GetDisplayNode() == CNodePtr(b));

    // A node with a view of its own replaces the page by a new one, right after it.
    m_pPsp->OpenWindow(CNodePtr(Node(L"Gamma")), 1, 0); // behind
    m_pPsp->OpenWindow(CNodePtr(Node(L"Delta")), 2, 0); // in front
    EXPECT_EQ(m_pBook->GetPageCount(), 3u);
    EXPECT_EQ(m_pBook->GetPageText(static_cast<size_t>(m_pBook->GetSelection())), L"Delta");
    ExpectInStep();

    // A primary page keeps its page: the first non-primary one is replaced instead.
    CTestNode* file = Node(L"File");
    file->SetDisplayWndIsPrimary(true);
    m_pPsp->OpenWindow(CNodePtr(file), 2, 0);
    m_pBook->SetSelection(m_pBook->GetPageIndex(m_pBook->GetPage(3)));
    m_pPsp->OpenWindow(CNodePtr(Node(L"Epsilon")), 0, 0);
    EXPECT_EQ(m_pBook->GetPageText(3), L"File");
    EXPECT_EQ(m_pBook->GetPageText(0), L"Epsilon");
    ExpectInStep();
    Screenshot(m_pPspFrame, "notebook_pages");
}

// Above the notebook the location bar shows the path of the node shown; a click on a step
// shows that node in its place.
TEST_F(NotebookTest, TheLocationBarShowsTheShownNodesPathAndAClickOnAStepGoesThere)
{
    CTestNode* leaf = Node(L"Stream dev");
    CTestNode* mid = Node(L"Repository");
    CTestNode* root = Node(L"Server");
    mid->AddParent(root);
    leaf->AddParent(mid);
    const auto steps = [this]
    {
        std::vector<std::wstring> texts;
        VWX::CLocationBar* bar = m_pPsp->GetLocationBar();
        for (int i = 0; bar && i < bar->GetStepCount(); ++i)
            texts.push_back(bar->GetStepText(i).ToStdWstring());
        return texts;
    };
    m_pPsp->OpenWindow(CNodePtr(leaf), 0, 0);
    Pump();
    VWX::CLocationBar* bar = m_pPsp->GetLocationBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsShownOnScreen());
    EXPECT_GE(bar->GetSize().GetHeight(),
              VWX::CLocationBar::SEPARATOR_HEIGHT + 2 * VWX::CLocationBar::MARGIN);
    EXPECT_LT(bar->GetPosition().y, m_pBook->GetPosition().y) << "above the notebook";
    EXPECT_EQ(steps(), (std::vector<std::wstring>{L"Server", L"Repository", L"Stream dev"}));
    SettleScreen(100);
    Screenshot(m_pPspFrame, "notebook_location_bar");
    // A click on the middle step.
    int x = 0;
    while (x < bar->GetSize().GetWidth() && bar->HitTest(x) != 1)
        ++x;
    ASSERT_EQ(bar->HitTest(x), 1);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.m_x = x + 2;
    up.m_y = 5;
    up.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(up);
    Pump();
    EXPECT_TRUE(m_pPsp->GetDisplayNode() == CNodePtr(mid));
    EXPECT_EQ(steps(), (std::vector<std::wstring>{L"Server", L"Repository"}));
    // Parent links the factory's destruction order must not follow.
    for (CTestNode* node : {leaf, mid})
        while (node->GetParents().GetSize() > 0)
            node->RemoveParent(node->GetParents()[0]);
}

// A page shown for the node a tree beside the notebook selected (the selection's launch mode)
// leaves the keyboard in that tree, so that the next arrow key moves on in it; a page a command
// opened (in place or as a new page) takes it into its first control, the list here.
TEST_F(NotebookTest, APageShownForATreesSelectionLeavesTheKeyboardInTheTree)
{
    auto* tree = new wxTreeCtrl(m_pPspFrame, wxID_ANY);
    tree->AddRoot(L"Streams");
    m_pPspFrame->GetSizer()->Insert(0, tree, 0, wxEXPAND);
    m_pPspFrame->Layout();
    m_pPspFrame->Raise();
    struct TCase
    {
        const wchar_t* name;
        int mode;
        bool inPage;
    };
    for (const TCase& c :
         {TCase{L"Alpha", VWX::LAUNCH_CURRENT_FIXED, false},
          TCase{L"Beta", VWX::LAUNCH_CURRENT_FIXED, false},
          TCase{L"Gamma", VWX::LAUNCH_CURRENT, true}, TCase{L"Delta", VWX::LAUNCH_NEW_PAGE, true}})
    {
        SCOPED_TRACE(c.name);
        tree->SetFocus();
        SettleScreen(100);
        ASSERT_EQ(wxWindow::FindFocus(), tree);
        m_pPsp->OpenWindow(CNodePtr(Node(c.name)), c.mode, 0);
        Pump();
        EXPECT_EQ(m_pBook->GetPageText(static_cast<size_t>(m_pBook->GetSelection())), c.name);
        wxWindow* page = m_pBook->GetCurrentPage();
        wxWindow* focus = wxWindow::FindFocus();
        if (c.inPage)
            EXPECT_TRUE(focus && (focus == page || page->IsDescendant(focus)));
        else
            EXPECT_EQ(focus, tree);
    }
}

// With the keyboard in the tab strip, the Menu key and Shift+F10 open the tab menu, whose Close
// closes the selected page: a page opened by mistake goes without the mouse.
TEST_F(NotebookTest, TheTabStripOpensTheTabMenuFromTheKeyboard)
{
    for (const wchar_t* title : {L"One", L"Two"})
        m_pPsp->OpenWindow(CNodePtr(Node(title)), 2, 0);
    ASSERT_EQ(m_pBook->GetPageCount(), 2u);
    wxAuiTabCtrl* strip = m_pBook->GetActiveTabCtrl();
    ASSERT_NE(strip, nullptr);
    m_pPspFrame->Raise();
    strip->SetFocus();
    ASSERT_TRUE(WaitUntil([strip] { return wxWindow::FindFocus() == strip; }, 10));
    int opened = 0;
    const auto onOpen = [&](wxMenuEvent& event)
    {
        event.Skip();
        if (event.GetMenu() && event.GetMenu()->FindItem(CNotebook::CMD_TAB_CLOSE))
            ++opened;
    };
    m_pBook->Bind(wxEVT_MENU_OPEN, onOpen);
    wxUIActionSimulator keys;
    // Shift+F10: the menu opens; Escape leaves it and both pages.
    wxTheApp->CallAfter([&] { wxTheApp->CallAfter([&] { keys.Char(WXK_ESCAPE); }); });
    keys.Char(WXK_F10, wxMOD_SHIFT);
    EXPECT_TRUE(WaitUntil([&] { return opened == 1; }, 10));
    Pump();
    EXPECT_EQ(m_pBook->GetPageCount(), 2u);
    // The Menu key and "c": the selected page closes.
    strip->SetFocus();
    ASSERT_TRUE(WaitUntil([strip] { return wxWindow::FindFocus() == strip; }, 10));
    wxTheApp->CallAfter([&] { wxTheApp->CallAfter([&] { keys.Char('c'); }); });
    keys.Char(WXK_MENU);
    EXPECT_TRUE(WaitUntil([&] { return m_pBook->GetPageCount() == 1u; }, 10)) << opened << " menus";
    m_pBook->Unbind(wxEVT_MENU_OPEN, onOpen);
}

TEST_F(NotebookTest, ClosingAskesThePagesAndDestroysThem)
{
    for (const wchar_t* title : {L"One", L"Two", L"Three"})
        m_pPsp->OpenWindow(CNodePtr(Node(title)), 2, 0);
    CTestView* editor = new CTestView(m_pBook, CPerspectivePtr(m_pPsp));
    m_pBook->AddNewWindow(editor, L"Editor", L"tip", VWX::IMAGE_NONE, CNotebook::OPT_SELECT,
                          editor);
    m_pBook->AddNewWindow(editor, L"Editor", L"tip", VWX::IMAGE_NONE, CNotebook::OPT_SELECT,
                          editor); // already a page: no second tab
    ASSERT_EQ(m_pBook->GetPageCount(), 4u);
    EXPECT_EQ(editor->m_nPopulated, 1);

    // A vetoing page stays with its record; a plain page closes (unhandled means yes).
    editor->m_bRefuse = true;
    EXPECT_FALSE(m_pBook->DoPageClose(m_pBook->GetPageIndex(editor)));
    EXPECT_TRUE(editor->IsShown());
    CNotebook::TPageInfo info;
    EXPECT_TRUE(m_pBook->GetPageInfo(editor, info));
    wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, CNotebook::NOTEBOOK_ID);
    close.SetSelection(m_pBook->GetPageIndex(editor));
    close.SetEventObject(m_pBook);
    m_pBook->GetEventHandler()->ProcessEvent(close);
    EXPECT_FALSE(close.IsAllowed());

    // Close All But This keeps the selected page and the refusing one; the plain ones go
    // and are destroyed at idle time.
    m_pBook->SetSelection(0);
    wxWeakRef<wxWindow> plain(m_pBook->GetPage(1));
    EXPECT_FALSE(m_pBook->CloseAllTabs(m_pBook->GetSelection()));
    EXPECT_EQ(m_pBook->GetPageCount(), 2u);
    ExpectInStep();
    Pump();
    EXPECT_FALSE(plain);

    wxCloseEvent frameClose(wxEVT_CLOSE_WINDOW);
    frameClose.SetCanVeto(true);
    m_pPsp->HandleClose(frameClose);
    EXPECT_TRUE(frameClose.GetVeto());
    EXPECT_EQ(m_pBook->GetSelection(), m_pBook->GetPageIndex(editor));
    editor->m_bRefuse = false;
    EXPECT_TRUE(m_pPsp->CloseAllTabs());
    EXPECT_EQ(m_pBook->GetPageCount(), 0u);
    ExpectInStep();
}

TEST_F(NotebookTest, FloatAndAPageDestroyedFromOutside)
{
    m_pPsp->OpenWindow(CNodePtr(Node(L"Stays")), 2, 0);
    CTestView* view = new CTestView(m_pBook, CPerspectivePtr(m_pPsp));
    m_pBook->AddNewWindow(view, L"Floats", L"", VWX::IMAGE_NONE, CNotebook::OPT_SELECT, view);
    wxCommandEvent floatCmd(wxEVT_MENU, CNotebook::CMD_TAB_FLOAT);
    m_pBook->GetEventHandler()->ProcessEvent(floatCmd);
    EXPECT_EQ(m_pBook->GetPageCount(), 1u);
    EXPECT_EQ(m_pBook->GetPageIndex(view), wxNOT_FOUND);
    auto* frame = dynamic_cast<VWX::CFloatingFrame*>(wxGetTopLevelParent(view));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->wxFrame::GetTitle(), L"Floats");
    ExpectInStep();

    CTestView* doomed = new CTestView(m_pBook, CPerspectivePtr(m_pPsp));
    m_pBook->AddNewWindow(doomed, L"Doomed", L"", VWX::IMAGE_NONE, 0, doomed);
    EXPECT_EQ(m_pBook->GetPageCount(), 2u);
    delete doomed;
    EXPECT_EQ(m_pBook->GetPageCount(), 1u);
    ExpectInStep();
}

TEST_F(NotebookTest, AFocusedWindowsCommandIsRoutedOnceAndTheFilterFieldNeverCoversTools)
{
    // The focused window takes the command; the same command raised from its handler is not
    // routed a second time.
    auto* field = new wxTextCtrl(m_pPsp, wxID_ANY);
    std::vector<std::string> seen;
    field->Bind(wxEVT_MENU,
                [&](wxCommandEvent& event)
                {
                    seen.push_back("cmd " + std::to_string(event.GetId()));
                    seen.push_back(m_pPsp->HandleCmd(event.GetId()) ? "again routed" : "again not");
                });
    field->Bind(wxEVT_UPDATE_UI,
                [&](wxUpdateUIEvent& event)
                {
                    seen.push_back("ui " + std::to_string(event.GetId()));
                    event.Enable(true);
                });
    m_pPspFrame->Raise();
    field->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == field; }));
    EXPECT_TRUE(m_pPsp->HandleCmd(20201));
    wxUpdateUIEvent update(20201);
    m_pPsp->HandleUpdateUI(update);
    EXPECT_TRUE(update.GetEnabled());
    EXPECT_EQ(seen, (std::vector<std::string>{"cmd 20201", "again not", "ui 20201"}));
    delete field;

    // The filter field sits at the right end; where the room right of the tools is too small
    // it is hidden rather than laid over them.
    VWX::CSplitPspTB* bar = m_pPsp->GetSplitTB();
    ASSERT_NE(bar, nullptr);
    for (int id : {20201, 20202, 20203})
        bar->AddTool(id, L"", wxBitmap(16, 16));
    bar->Realize();
    bar->SetNode(CNodePtr());
    VWX::CFilterCtrl* filter = bar->GetFilterCtrl();
    ASSERT_NE(filter, nullptr);
    const int tools = 3 * bar->GetToolSize().GetWidth();
    bar->OnSize(1000);
    EXPECT_TRUE(filter->IsShown());
    EXPECT_GE(filter->GetPosition().x, tools);
    EXPECT_LE(filter->GetRect().GetRight(), 1000);
    bar->OnSize(tools + filter->GetSize().GetWidth() / 2);
    EXPECT_FALSE(filter->IsShown());
    bar->OnSize(1000);
    EXPECT_TRUE(filter->IsShown());
}

TEST_F(NotebookTest, SashFromTheStateFile)
{
    const std::pair<long, int> cases[] = {
        {-1, 300}, {99, 300}, {100, 100}, {1000, 1000}, {1001, 300}};
    int n = 0;
    for (const auto& [stored, applied] : cases)
    {
        const std::wstring title = L"Sash " + std::to_wstring(n++);
        if (stored >= 0)
            VWX::CDlgConfig(L"Main", 0, 0).Write(VCM::CString(title + L" Splitter Pos"), stored);
        CTestNotebookPsp* psp = new CTestNotebookPsp(m_pPspFrame, title.c_str());
        psp->Populate();
        psp->SetSize(40, 300);
        psp->OnSize(); // 50 pixels or less: nothing yet
        EXPECT_TRUE(psp->IsSashPending());
        psp->SetSize(1200, 300);
        psp->OnSize();
        EXPECT_FALSE(psp->IsSashPending());
        EXPECT_EQ(psp->GetSplitter()->GetSashPosition(), applied) << stored;
        psp->GetSplitter()->SetSashPosition(222);
        delete psp; // saves the position
        long saved = 0;
        VWX::CDlgConfig(L"Main", 0, 0).Read(VCM::CString(title + L" Splitter Pos"), &saved);
        EXPECT_EQ(saved, 222);
    }
}

using NotebookArt = CPspTest;

TEST_F(NotebookArt, SizesChoppedTextGlyphsAndTheActiveTab)
{
    VWX::CNotebookLightArt art;
    art.SetFlags(wxAUI_NB_WINDOWLIST_BUTTON);
    art.SetSizingInfo(wxSize(700, 30), 3);
    EXPECT_EQ(art.GetFixedTabWidth(), 220);
    art.SetSizingInfo(wxSize(700, 30), 20);
    EXPECT_EQ(art.GetFixedTabWidth(), 100);
    art.SetFlags(0);
    art.SetSizingInfo(wxSize(150, 30), 2);
    EXPECT_EQ(art.GetFixedTabWidth(), 73);

    wxBitmap target(300, 40);
    wxMemoryDC dc(target);
    dc.SetFont(*wxNORMAL_FONT);
    int extent = 0;
    const wxSize size = art.GetTabSize(dc, nullptr, L"Caption", wxBitmapBundle(), true,
                                       wxAUI_BUTTON_STATE_HIDDEN, &extent);
    const wxSize text = dc.GetTextExtent(L"Caption");
    EXPECT_EQ(size, wxSize(text.x + 10 + 16, text.y + 6));
    EXPECT_EQ(extent, size.x);
    art.SetFlags(wxAUI_NB_TAB_FIXED_WIDTH);
    EXPECT_EQ(art.GetTabSize(dc, nullptr, L"Caption", wxBitmapBundle(), false, 0, &extent).x,
              art.GetFixedTabWidth());
    art.SetFlags(0);

    const wxString longText = L"A caption far too long for its tab";
    const int limit = 80;
    const wxString chopped = VWX::wxAuiChopText(dc, longText, limit);
    EXPECT_TRUE(chopped.EndsWith(L"..."));
    EXPECT_LE(dc.GetTextExtent(chopped).x, limit);
    const wxString oneMore = longText.Left(chopped.length() - 3 + 1) + L"...";
    EXPECT_GT(dc.GetTextExtent(oneMore).x, limit);
    EXPECT_EQ(VWX::wxAuiChopText(dc, longText, 1), L"...");
    EXPECT_EQ(VWX::wxAuiChopText(dc, L"Fits", 500), L"Fits");

    // Glyph pixels: set bits are masked, clear ones take the colour.
    const wxImage glyph =
        VWX::wxAuiBitmapFromBits(VWX::close_bits, 16, 16, wxColour(10, 200, 30)).ConvertToImage();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool set = (VWX::close_bits[y * 2 + x / 8] >> (x % 8)) & 1;
            const bool masked = glyph.IsTransparent(x, y) ||
                                (glyph.HasMask() && glyph.GetRed(x, y) == glyph.GetMaskRed() &&
                                 glyph.GetGreen(x, y) == glyph.GetMaskGreen() &&
                                 glyph.GetBlue(x, y) == glyph.GetMaskBlue());
            EXPECT_EQ(masked, set) << x << "," << y;
            if (!set)
            {
                EXPECT_EQ(glyph.GetGreen(x, y), 200);
            }
        }

    // The active tab: a (0,122,204) block with a 2-pixel strip across the row.
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    wxAuiNotebookPage page;
    page.caption = L"Active";
    page.active = true;
    wxRect tabRect;
    wxRect buttonRect;
    art.DrawTab(dc, nullptr, page, wxRect(10, 0, 200, 40), wxAUI_BUTTON_STATE_HIDDEN, &tabRect,
                &buttonRect, &extent);
    dc.SelectObject(wxNullBitmap);
    const wxImage drawn = target.ConvertToImage();
    auto blue = [&](int x, int y) {
        return drawn.GetRed(x, y) == 0 && drawn.GetGreen(x, y) == 122 && drawn.GetBlue(x, y) == 204;
    };
    EXPECT_TRUE(blue(tabRect.x + 2, tabRect.y + 2));
    // The strip runs right of the tab (across the tab row: inRect's width without a window).
    EXPECT_TRUE(blue(190, tabRect.y + tabRect.height - 1));
    EXPECT_FALSE(blue(190, tabRect.y + tabRect.height - 4));
    EXPECT_FALSE(blue(250, tabRect.y + tabRect.height - 1));
    drawn.SaveFile(wxString(TARNIX_TEST_BINARY_DIR) + L"/tests/screenshots/tabart_light.png",
                   wxBITMAP_TYPE_PNG);

    // In a tab row of the height the art asks for, on black, the white caption lies inside
    // the tab, clear of its top and bottom rows.
    const int row = art.GetBestTabCtrlSize(m_pPspFrame, wxAuiNotebookPageArray(), wxSize());
    page.caption = L"Tjgy";
    dc.SelectObject(target);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    art.DrawTab(dc, nullptr, page, wxRect(10, 0, 200, row), wxAUI_BUTTON_STATE_HIDDEN, &tabRect,
                &buttonRect, &extent);
    dc.SelectObject(wxNullBitmap);
    const wxImage inRow = target.ConvertToImage();
    const wxRect inside(tabRect.x, tabRect.y + 1, tabRect.width, tabRect.height - 2);
    const auto white = [](unsigned char r, unsigned char g, unsigned char b)
    { return r > 200 && g > 200 && b > 200; };
    const int all = CountPixels(inRow, wxRect(0, 0, 300, row + 1), white);
    EXPECT_GT(all, 10);
    EXPECT_EQ(CountPixels(inRow, inside, white), all)
        << "row " << row << ", tab " << tabRect.y << "+" << tabRect.height;
}

} // namespace
} // namespace TARNIX::TEST
