// The owner-drawn line views on a test controller of a few lines: painting into a memory
// device context (line numbers, cut long lines, the selection frame), the key, wheel and
// scroll-bar tables, font sizes, copy to the clipboard, go-to-line, find with wrap, case and
// a miss, the summary strip, and the find dialog with its history.

#include "vwx/controls/VWXTextCtrl.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXFindDlg.h"
#include "vwx/dialogs/VWXGotoLineDlg.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/fdrepdlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VWX::CSummaryCtrl;
using VWX::CTextCtrl;

constexpr int FONT_HEIGHT = 16;

// Lines 0 and 1 form one block, every later line a block of its own.
class CTestController : public VWX::CTextCtrlParent
{
public:
    explicit CTestController(wxWindow* parent)
    {
        m_pPanel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(420, 200),
                               wxVSCROLL | wxHSCROLL);
        m_pView = new CTextCtrl(m_pPanel, this, L"left");
        m_pView->SetSize(0, 0, 400, FONT_HEIGHT * 6 + 2);
        SetFontHeight(FONT_HEIGHT);
        SetMaxLineNoWidth(30);
        SetMaxLineWidth(600);
        GetSelectedBorderColour() = *wxRED;
        GetSelectedBrush() = wxBrush(wxColour(200, 200, 255));
        GetSelectedFont() = *wxNORMAL_FONT;
        GetSelectedFontColour() = *wxBLACK;
        SetInitialised(true);
    }

    unsigned int GetNumberOfLines() const override
    {
        return static_cast<unsigned int>(m_aLines.size());
    }
    void GetLineInfo(unsigned int line, const wchar_t*, int& number, VCM::CString& text) override
    {
        number = line < m_aNumbers.size() ? m_aNumbers[line] : static_cast<int>(line) + 1;
        text = m_aLines[line];
    }
    VCM::CString GetLineText(unsigned int line, const wchar_t*) override { return m_aLines[line]; }
    wxColour GetBackgroundColour() const override { return *wxWHITE; }
    void EnsureLinesVisible(unsigned int line, unsigned int) override
    {
        m_pPanel->SetScrollPos(wxVERTICAL, static_cast<int>(line), true);
        UpdateTextCtrls();
    }
    void SetGDIColors(wxDC& dc, int line, const wchar_t*) override
    {
        dc.SetBrush(wxBrush(line < 0 ? *wxLIGHT_GREY : (line < 2 ? *wxGREEN : *wxBLUE)));
        dc.SetTextForeground(*wxBLACK);
        dc.SetFont(*wxNORMAL_FONT);
    }
    bool IsTopOfBlock(unsigned int line, const wchar_t*, bool, bool* draw) override
    {
        if (draw)
            *draw = false;
        return line == 0 || line >= 2;
    }
    bool IsBottomOfBlock(unsigned int line, const wchar_t*, bool, bool* draw) override
    {
        if (draw)
            *draw = false;
        return line >= 1;
    }
    void OnFontSizeChanged() override { ++m_nFontChanges; }
    void GetMaxTextCtrlSize(int& height, int& width) override
    {
        height = FONT_HEIGHT * 6 + 16; // 6 lines of 16 pixels: a page of 6 - 1 = 6
        width = 400;
    }
    wxWindow* GetWnd() override { return m_pPanel; }
    void OnSelectionChanged() override { m_aCalls.push_back("selection"); }
    void UpdateTextCtrls() override
    {
        m_aCalls.push_back("update");
        m_pView->ScrollToPosition(m_pPanel->GetScrollPos(wxVERTICAL),
                                  m_pPanel->GetScrollPos(wxHORIZONTAL));
    }

    std::vector<unsigned int> Selection() const
    {
        std::vector<unsigned int> lines;
        for (int i = 0; i < GetSelLineCount(); ++i)
            lines.push_back(GetSelLineFromIdx(i));
        return lines;
    }
    void Select(std::initializer_list<unsigned int> lines)
    {
        VCM::CArray<unsigned int> array;
        for (unsigned int line : lines)
            array.Add(line);
        SetSelection(array);
    }
    void Key(int code, bool shift = false, bool ctrl = false)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetShiftDown(shift);
        event.SetControlDown(ctrl);
        DoKeyDown(event);
    }
    int Pos() const { return m_pPanel->GetScrollPos(wxVERTICAL); }
    // The pop-up menu: Copy and Go To Line when m_bMenu, else none.
    bool PopulateContextMenu(wxMenu& menu, unsigned int line, const wchar_t* name) override
    {
        m_aMenuLines.push_back(line);
        m_bCommonMenu = dynamic_cast<VWX::CCommonMenu*>(&menu) != nullptr;
        m_strMenuName = name;
        if (!m_bMenu)
            return false;
        menu.Append(VWX::CMENU_COPY, L"&Copy");
        menu.Append(20172, L"&Go To Line");
        return true;
    }

    wxPanel* m_pPanel;
    CTextCtrl* m_pView;
    std::vector<VCM::CString> m_aLines;
    std::vector<int> m_aNumbers; // displayed numbers; line + 1 beyond
    std::vector<std::string> m_aCalls;
    int m_nFontChanges = 0;
    bool m_bMenu = true;
    bool m_bCommonMenu = false;
    std::vector<unsigned int> m_aMenuLines;
    VCM::CString m_strMenuName;
};

class TextCtrlTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pWindow = new wxFrame(nullptr, wxID_ANY, L"lines", wxDefaultPosition, wxSize(460, 260));
        m_pController = std::make_unique<CTestController>(m_pWindow);
        m_pWindow->Show();
        PumpUntil([this]() { return m_pWindow->IsShownOnScreen(); });
    }
    void TearDown() override
    {
        m_pController->OnClose();
        m_pWindow->Destroy(); // the views go before their controller
        Pump();
        m_pController.reset();
        CGuiTest::TearDown();
    }
    void SetLines(int count)
    {
        m_pController->m_aLines.clear();
        for (int i = 0; i < count; ++i)
            m_pController->m_aLines.push_back(VCM::CString(wxString::Format(L"line %d", i)));
        m_pController->AdjustScrollbars();
    }
    // The view painted into a memory bitmap of its client size.
    wxImage Paint(const std::string& name)
    {
        const wxSize size = m_pController->m_pView->GetClientSize();
        wxBitmap bitmap(size);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            m_pController->m_pView->PaintTo(dc);
        }
        wxImage image = bitmap.ConvertToImage();
        const wxString folder = wxString(TARNIX_TEST_BINARY_DIR) + L"/tests/screenshots";
        wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
        image.SaveFile(folder + L"/" + wxString::FromUTF8(name) + L".png", wxBITMAP_TYPE_PNG);
        return image;
    }
    static int Ink(const wxImage& image, const wxRect& rect)
    {
        return CountPixels(image, rect,
                           [](unsigned char r, unsigned char g, unsigned char b)
                           { return r < 80 && g < 80 && b < 80; });
    }
    static int Red(const wxImage& image, const wxRect& rect)
    {
        return CountPixels(image, rect,
                           [](unsigned char r, unsigned char g, unsigned char b)
                           { return r > 200 && g < 60 && b < 60; });
    }

    wxFrame* m_pWindow = nullptr;
    std::unique_ptr<CTestController> m_pController;
};

TEST_F(TextCtrlTest, PaintsNumbersCutsLongLinesAndFramesTheSelection)
{
    CTestController& c = *m_pController;
    SetLines(4);
    c.m_aLines[1] = VCM::CString(std::wstring(501, L' ')); // ink only where it is cut
    c.m_aNumbers = {1, 0, 3, -4};
    c.SetShowLineNos(true);
    EXPECT_EQ(c.GetMarginWidth(), 38);
    c.SetShowLineNos(false);
    EXPECT_EQ(c.GetMarginWidth(), 16);
    c.SetShowLineNos(true);
    const int width = c.m_pView->GetClientSize().GetWidth();
    // Scrolled so that the end of the 500 spaces is in view.
    wxBitmap measure(10, 10);
    wxMemoryDC measuring(measure);
    measuring.SetFont(*wxNORMAL_FONT);
    const int spaces = measuring.GetTextExtent(wxString(500, L' ')).GetWidth();
    c.m_pView->ScrollToPosition(0, static_cast<unsigned int>(spaces - 100));
    wxImage image = Paint("textview-plain");
    auto row = [&](int line, int x, int w)
    { return wxRect(x, line * FONT_HEIGHT + 2, w, FONT_HEIGHT - 4); };
    EXPECT_GT(Ink(image, row(0, 0, 30)), 0);          // number 1
    EXPECT_EQ(Ink(image, row(1, 0, 30)), 0);          // number 0: none
    EXPECT_EQ(Ink(image, row(3, 0, 30)), 0);          // negative: none
    EXPECT_GT(Ink(image, row(1, 38, width - 38)), 0); // "...<truncated>" after 500 spaces
    // Below the text the colours of line -1 (light grey).
    EXPECT_GT(CountPixels(image, wxRect(0, 4 * FONT_HEIGHT + 2, width, FONT_HEIGHT),
                          [](unsigned char r, unsigned char g, unsigned char b)
                          { return r == g && g == b && r > 150 && r < 250; }),
              0);

    // Selected in the selection font, the long line is drawn whole: no ink.
    c.SetSelectedFonts(true);
    c.SetSelectedBorder(true);
    c.Select({1, 2, 3});
    image = Paint("textview-selection");
    EXPECT_EQ(Ink(image, row(1, 38, width - 38)), 0);
    // One frame around the three: top on the first, bottom on the third, none between.
    EXPECT_GT(Red(image, wxRect(10, FONT_HEIGHT - 1, width - 20, 3)), 0);
    EXPECT_EQ(Red(image, wxRect(10, 2 * FONT_HEIGHT - 1, width - 20, 3)), 0);
    EXPECT_GT(Red(image, wxRect(10, 4 * FONT_HEIGHT - 2, width - 20, 3)), 0);
    EXPECT_GT(Red(image, wxRect(0, 2 * FONT_HEIGHT + 4, 3, 8)), 0); // left edge
    EXPECT_EQ(Red(image, wxRect(0, 4, width, FONT_HEIGHT - 8)), 0); // line 0 unframed

    // Not initialised, or no font height yet: nothing painted (and no division).
    c.m_pView->ScrollToPosition(0, 0);
    c.SetInitialised(false);
    image = Paint("textview-uninitialised");
    EXPECT_EQ(Red(image, wxRect(0, 0, width, 4 * FONT_HEIGHT)), 0);
    c.SetInitialised(true);
    c.SetFontHeight(0);
    image = Paint("textview-no-font");
    EXPECT_EQ(Red(image, wxRect(0, 0, width, 4 * FONT_HEIGHT)), 0);
    EXPECT_EQ(c.m_pView->GetLineCount(), 0u);
    c.AdjustScrollbars(); // no division either
    c.SetFontHeight(FONT_HEIGHT);
    EXPECT_EQ(c.m_pView->GetLineCount(), 6u);
}

TEST_F(TextCtrlTest, SelectionKeysWheelScrollBarsAndFontSizes)
{
    CTestController& c = *m_pController;
    SetLines(40);
    ASSERT_EQ(c.GetWnd()->GetScrollThumb(wxVERTICAL), 6);
    c.m_aCalls.clear();
    c.Select({7, 3, 5});
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{3, 5, 7}));
    EXPECT_EQ(c.m_aCalls, (std::vector<std::string>{"selection", "update"}));
    c.m_aCalls.clear();
    c.AddSelectionLine(5);
    c.RemoveSelectionLine(9);
    EXPECT_TRUE(c.m_aCalls.empty());

    // A click on line 10 (the keyboard line still 0), then Down; Shift+Down twice, Shift+Up.
    c.Select({10});
    c.Key(WXK_DOWN);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{11}));
    c.Select({10});
    c.Key(WXK_DOWN, true);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{10, 11}));
    c.Key(WXK_DOWN, true);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{10, 11, 12}));
    c.Key(WXK_UP, true);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{10, 11}));
    // Up at line 0 and Down at the last line keep the selection but still update.
    c.Select({0});
    c.Key(WXK_UP);
    c.m_aCalls.clear();
    c.Key(WXK_UP);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{0}));
    EXPECT_EQ(c.m_aCalls, (std::vector<std::string>{"update"}));
    c.Select({39});
    c.Key(WXK_DOWN);
    c.Key(WXK_DOWN);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{39}));
    // Shift+Down near the top scrolls to k - page, never below 0.
    c.GetWnd()->SetScrollPos(wxVERTICAL, 20);
    c.Select({2});
    c.Key(WXK_DOWN, true);
    EXPECT_EQ(c.Pos(), 0);

    struct TMove
    {
        int start, key;
        bool shift, ctrl;
        int expected;
    };
    const TMove moves[] = {
        {3, WXK_PAGEUP, false, false, 0},     {10, WXK_PAGEUP, false, false, 4},
        {3, WXK_PAGEUP, true, false, 3},      {3, WXK_PAGEDOWN, false, false, 9},
        {38, WXK_PAGEDOWN, false, false, 34}, {10, WXK_HOME, false, true, 0},
        {10, WXK_END, false, true, 34},       {10, WXK_UP, false, true, 9},
        {10, WXK_DOWN, false, true, 11},
    };
    for (const TMove& m : moves)
    {
        c.GetWnd()->SetScrollPos(wxVERTICAL, m.start);
        c.Key(m.key, m.shift, m.ctrl);
        EXPECT_EQ(c.Pos(), m.expected) << m.start << " " << m.key;
    }
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{39})); // Ctrl+End selected the last

    const int wheel[][3] = {{2, 1, 0}, {7, 1, 4}, {7, 0, 10}};
    for (const auto& w : wheel)
    {
        c.GetWnd()->SetScrollPos(wxVERTICAL, w[0]);
        c.DoMouseWheel(w[1] != 0);
        EXPECT_EQ(c.Pos(), w[2]) << w[0];
    }
    struct TScroll
    {
        wxEventType type;
        int position, start, expected;
    };
    const TScroll scrolls[] = {
        {wxEVT_SCROLLWIN_THUMBTRACK, 100, 0, 34}, {wxEVT_SCROLLWIN_THUMBTRACK, -5, 10, 0},
        {wxEVT_SCROLLWIN_TOP, 0, 10, 0},          {wxEVT_SCROLLWIN_BOTTOM, 0, 10, 34},
        {wxEVT_SCROLLWIN_LINEDOWN, 0, 10, 11},    {wxEVT_SCROLLWIN_PAGEUP, 0, 4, 0}};
    for (const TScroll& s : scrolls)
    {
        c.GetWnd()->SetScrollPos(wxVERTICAL, s.start);
        wxScrollWinEvent event(s.type, s.position, wxVERTICAL);
        c.DoScroll(event);
        EXPECT_EQ(c.Pos(), s.expected) << s.position;
    }

    // Font sizes 4 to 22.
    while (c.CanIncreaseFontSize())
        c.DoIncreaseFontSize();
    EXPECT_EQ(c.GetFontSize(), 22);
    while (c.CanDecreaseFontSize())
        c.DoDecreaseFontSize();
    EXPECT_EQ(c.GetFontSize(), 4);
    EXPECT_EQ(c.m_nFontChanges, 16);

    // Blocks: lines 0 and 1 belong together; past the end gives none.
    VCM::CArray<unsigned int> block;
    c.GetBlockFromLine(1, L"left", block);
    EXPECT_EQ(block.GetSize(), 2);
    c.GetBlockFromLine(40, L"left", block);
    EXPECT_EQ(block.GetSize(), 0);

    // An empty text: Ctrl+End selects nothing, Down and wheels do not fail.
    SetLines(0);
    c.Select({});
    c.Key(WXK_END, false, true);
    c.Key(WXK_DOWN, true);
    EXPECT_TRUE(c.Selection().empty());
}

// With the keyboard in the lines, the keys they do not use reach the window around them: its
// accelerators and its menus' letters.
TEST_F(TextCtrlTest, KeysTheLinesDoNotUseReachTheWindowsMenusAndAccelerators)
{
    SetLines(40);
    auto* bar = new wxMenuBar;
    auto* view = new wxMenu;
    view->Append(20289, L"Repository\tCtrl+3");
    bar->Append(view, L"&View");
    m_pWindow->SetMenuBar(bar);
    std::vector<int> commands;
    m_pWindow->Bind(wxEVT_MENU,
                    [&commands](wxCommandEvent& event) { commands.push_back(event.GetId()); });
    bool opened = false;
    m_pWindow->Bind(wxEVT_MENU_OPEN,
                    [&opened](wxMenuEvent& event)
                    {
                        opened = true;
                        event.Skip();
                    });
    m_pWindow->Raise();
    m_pController->m_pView->SetFocus();
    SettleScreen(100);
    ASSERT_EQ(wxWindow::FindFocus(), m_pController->m_pView);
    wxUIActionSimulator input;
    input.Char('3', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&commands] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<int>{20289});
    input.Char('v', wxMOD_ALT);
    EXPECT_TRUE(PumpUntil([&opened] { return opened; }));
    input.Char(WXK_ESCAPE);
    SettleScreen(100);
    // The lines' own keys stay theirs.
    m_pController->Select({3});
    m_pController->m_pView->SetFocus();
    input.Char(WXK_DOWN);
    EXPECT_TRUE(
        PumpUntil([this] { return m_pController->Selection() == std::vector<unsigned int>{4}; }));
}

TEST_F(TextCtrlTest, ClicksCopyGotoLineFindAndTheSummaryStrip)
{
    CTestController& c = *m_pController;
    SetLines(12);
    c.m_aLines[4] = L"has xABCx inside";
    c.m_aLines[9] = L"abc at the end";
    CTextCtrl* view = c.m_pView;

    // Clicks: plain, Shift to the anchor, Ctrl toggles and anchors, below the text clears.
    auto click = [&](int line, bool shift, bool ctrl)
    {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.m_y = line * FONT_HEIGHT + 3;
        event.SetShiftDown(shift);
        event.SetControlDown(ctrl);
        view->GetEventHandler()->ProcessEvent(event);
    };
    click(3, false, false);
    click(1, true, false);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{1, 2, 3}));
    click(2, false, true);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{1, 3}));
    EXPECT_EQ(view->GetAnchorLine(), 2u);
    EXPECT_EQ(c.GetFocusWndName(), L"left");

    // Copy: each selected line and a line feed.
    c.Select({2, 5});
    c.DoCopy();
    wxString copied;
    if (wxTheClipboard->Open())
    {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            copied = data.GetText();
        wxTheClipboard->Close();
    }
    EXPECT_EQ(copied, L"line 2\nline 5\n");

    // Find: forward from the last line wraps to the top; case; a miss says so.
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    EXPECT_TRUE(view->Find(L"abc", true, false, 11));
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{4}));
    EXPECT_TRUE(view->Find(L"abc", true, true, 4));
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{9}));
    EXPECT_TRUE(view->Find(L"abc", false, true, 9)); // only on the start line: found last
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{9}));
    EXPECT_TRUE(view->Find(L"ABC", false, false, 0)); // backward wraps to the end
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{9}));
    hook.m_aShown.clear();
    EXPECT_FALSE(view->Find(L"nowhere", true, false, 0));
    EXPECT_EQ(hook.m_aShown.size(), 1u);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{9}));

    // Go to line: preset with the first visible line; 0 is refused, 1 selects line 0.
    c.GetWnd()->SetScrollPos(wxVERTICAL, 0);
    hook.m_fAnswer = [](wxDialog* dialog)
    {
        return dynamic_cast<VWX::CGotoLineDlg*>(dialog) ? static_cast<int>(wxID_NONE)
                                                        : static_cast<int>(wxID_OK);
    };
    int refused = -1;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* gotoLine = dynamic_cast<VWX::CGotoLineDlg*>(dialog);
        if (!gotoLine)
            return;
        auto* field = dynamic_cast<wxTextCtrl*>(gotoLine->FindWindow(XRCID("edtLineNo")));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetValue(), L"1");
        SettleScreen();
        Screenshot(gotoLine, "goto-line");
        field->SetValue(L"13");
        refused = gotoLine->OnOk() ? 0 : 1;
        field->SetValue(L"1");
        EXPECT_TRUE(gotoLine->OnOk());
    };
    c.DoGotoLine();
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{0}));
    hook.m_fAction = nullptr;

    // The summary strip: 3 lines in 102 pixels, lines 0-1 one block (green), line 2 another.
    SetLines(3);
    CSummaryCtrl strip(c.m_pPanel, &c);
    wxBitmap bitmap(10, 102);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        strip.PaintTo(dc, wxSize(10, 102));
    }
    const wxImage image = bitmap.ConvertToImage();
    image.SaveFile(wxString(TARNIX_TEST_BINARY_DIR) + L"/tests/screenshots/summary-strip.png",
                   wxBITMAP_TYPE_PNG);
    auto colourAt = [&](int y)
    { return wxColour(image.GetRed(5, y), image.GetGreen(5, y), image.GetBlue(5, y)); };
    EXPECT_EQ(colourAt(0), *wxBLACK); // the frame
    EXPECT_EQ(colourAt(1), *wxGREEN);
    EXPECT_EQ(colourAt(66), *wxGREEN);
    EXPECT_EQ(colourAt(67), *wxBLUE);
    EXPECT_EQ(colourAt(100), *wxBLUE);
    EXPECT_EQ(colourAt(101), *wxBLACK);
    unsigned int line = 99;
    EXPECT_TRUE(strip.LineAt(0, 102, line));
    EXPECT_EQ(line, 0u);
    EXPECT_TRUE(strip.LineAt(101, 102, line)); // the bottom row: the last line, not past it
    EXPECT_EQ(line, 2u);
    SetLines(200);
    EXPECT_TRUE(strip.LineAt(50, 101, line));
    EXPECT_EQ(line, 100u);
    SetLines(0);
    EXPECT_FALSE(strip.LineAt(10, 102, line));       // no line to go to
    EXPECT_FALSE(view->Find(L"x", false, false, 0)); // nothing to search
}

TEST_F(TextCtrlTest, ARightClickSelectsTheLineAndShowsTheProgramsMenuThroughTheMainWindow)
{
    // Lines in the main window: its pop-up menus are the ones it shows itself.
    CTestController c(m_pFrame);
    m_pFrame->Layout();
    c.m_aLines = {L"one", L"two", L"three"};
    c.AdjustScrollbars();
    Pump();
    auto rightClick = [&](int line)
    {
        return ShownMenuItems(*m_pFrame,
                              [&]()
                              {
                                  wxMouseEvent event(wxEVT_RIGHT_DOWN);
                                  event.m_y = line * FONT_HEIGHT + 3;
                                  c.m_pView->GetEventHandler()->ProcessEvent(event);
                              });
    };
    // The common menu's open commands, then the controller's own.
    const std::string shown = "20118 20126 20127 20128 - 20171 20172 ";
    EXPECT_EQ(rightClick(1), shown);
    EXPECT_TRUE(c.m_bCommonMenu);
    EXPECT_EQ(c.m_strMenuName, L"left");
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{1}));
    EXPECT_EQ(m_pFrame->GetShownPopupMenu(), nullptr);

    // On screen: the menu at the pointer over the lines.
    {
        wxUIActionSimulator pointer;
        const wxRect rect = c.m_pView->GetScreenRect();
        pointer.MouseMove(rect.x + 60, rect.y + FONT_HEIGHT + 3);
        Pump();
        int menuPixels = 0;
        wxTheApp->CallAfter(
            [&]
            {
                SettleScreen(300);
                const wxImage shot = Screenshot(m_pFrame, "line-view-menu");
                // The menu's frame and text stand out from the view's white and the lines.
                menuPixels = CountPixels(shot, wxRect(60, FONT_HEIGHT, 120, 60), IsDarkPixel);
                wxUIActionSimulator().Char(WXK_ESCAPE);
            });
        wxMouseEvent event(wxEVT_RIGHT_DOWN);
        event.m_y = FONT_HEIGHT + 3;
        c.m_pView->GetEventHandler()->ProcessEvent(event);
        EXPECT_GT(menuPixels, 0);
    }

    // A click on a selected line keeps the selection.
    c.Select({0, 2});
    EXPECT_EQ(rightClick(2), shown);
    EXPECT_EQ(c.Selection(), (std::vector<unsigned int>{0, 2}));

    // Below the text nothing is asked; a controller without a menu shows none.
    c.m_aMenuLines.clear();
    EXPECT_EQ(rightClick(5), "");
    EXPECT_TRUE(c.m_aMenuLines.empty());
    c.m_bMenu = false;
    EXPECT_EQ(rightClick(0), "");
    EXPECT_EQ(c.m_aMenuLines, (std::vector<unsigned int>{0}));
    wxUIActionSimulator().Char(WXK_ESCAPE); // the helper's Escape found no menu
    Pump();
    c.OnClose();
    c.m_pPanel->Destroy();
    Pump();
}

// The Menu key and Shift+F10 open the menu a right click opens, for the line the keyboard is on
// (the first selected when the arrows left none), below that line at the view's left edge; with
// nothing selected the top line in sight is selected first, and a line out of sight is brought
// into view.
TEST_F(TextCtrlTest, TheMenuKeyAndShiftF10ShowTheMenuBelowTheKeyboardsLine)
{
    CTestController c(m_pFrame);
    m_pFrame->Layout();
    for (int i = 0; i < 40; ++i)
        c.m_aLines.push_back(VCM::CString(wxString::Format(L"line %d", i)));
    c.AdjustScrollbars();
    // The keys reach the view that has the keyboard.
    m_pFrame->Raise();
    c.m_pView->SetFocus();
    EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == c.m_pView; }, 10));
    struct TCase
    {
        int key;
        bool shift;
        std::vector<unsigned int> selected;
        int down;          // Down presses before the key
        unsigned int line; // the menu's line
    };
    const TCase cases[] = {
        {WXK_MENU, false, {}, 0, 0},          {WXK_F10, true, {3}, 0, 3},
        {WXK_WINDOWS_MENU, false, {3}, 1, 4}, {WXK_MENU, false, {1, 2, 5}, 0, 1},
        {WXK_F10, true, {30}, 0, 30},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.key) + " line " + std::to_string(test.line));
        VCM::CArray<unsigned int> lines;
        for (unsigned int line : test.selected)
            lines.Add(line);
        c.SetSelection(lines);
        for (int i = 0; i < test.down; ++i)
            c.Key(WXK_DOWN);
        c.m_aMenuLines.clear();
        std::string items;
        wxPoint place = wxDefaultPosition;
        unsigned int first = 0;
        wxTheApp->CallAfter(
            [&]
            {
                if (VWX::CCommonMenu* menu = m_pFrame->GetShownPopupMenu())
                    for (wxMenuItem* item : menu->GetMenuItems())
                        items += item->IsSeparator() ? "- " : std::to_string(item->GetId()) + " ";
                place = m_pFrame->GetPopupMenuPlace();
                first = c.m_pView->GetFirstVisibleLine();
                wxUIActionSimulator().Char(WXK_ESCAPE);
            });
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = test.key;
        event.SetShiftDown(test.shift);
        c.m_pView->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(items, "20118 20126 20127 20128 - 20171 20172 ");
        EXPECT_EQ(c.m_aMenuLines, (std::vector<unsigned int>{test.line}));
        EXPECT_TRUE(c.IsLineSelected(test.line, nullptr));
        EXPECT_LE(first, test.line);
        EXPECT_LT(test.line, first + c.m_pView->GetLineCount());
        ASSERT_NE(place, wxDefaultPosition);
        EXPECT_EQ(c.m_pView->ScreenToClient(place),
                  wxPoint(0, static_cast<int>(test.line - first + 1) * FONT_HEIGHT));
    }
    // Other modifiers leave the keys to the window around.
    c.m_aMenuLines.clear();
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = WXK_F10;
    c.m_pView->GetEventHandler()->ProcessEvent(event);
    EXPECT_TRUE(c.m_aMenuLines.empty());
    c.OnClose();
    c.m_pPanel->Destroy();
    Pump();
}

class FindDlgTest : public CGuiTest
{
};

TEST_F(FindDlgTest, HistoryFlagsAndEventsAtTheParent)
{
    {
        VCM::CArray<VCM::CString> stored;
        stored.Add(L"newest");
        stored.Add(L"older");
        VRO::COptionsConfig().SetFindHistory(stored);
    }
    auto* parent = new wxFrame(nullptr, wxID_ANY, L"owner");
    parent->Show();
    std::vector<std::pair<wxString, int>> finds;
    int closes = 0;
    parent->Bind(wxEVT_FIND, [&](wxFindDialogEvent& event)
                 { finds.emplace_back(event.GetFindString(), event.GetFlags()); });
    parent->Bind(wxEVT_FIND_CLOSE, [&](wxFindDialogEvent&) { ++closes; });
    auto* dialog = new VWX::CFindDlg(parent);
    EXPECT_EQ(dialog->GetSize(), wxSize(400, 200));
    EXPECT_TRUE(dialog->ShowFindDlg(wxString()));
    EXPECT_EQ(dialog->GetSrchTxt(), L"newest");
    PumpUntil([dialog]() { return dialog->IsShownOnScreen(); });
    SettleScreen();
    Screenshot(dialog, "find-dialog");

    // The older text moves to the top; a text differing only in case is a new entry.
    dialog->GetSearchCtrl()->SetValue(L"older");
    dialog->DoOK();
    EXPECT_EQ(dialog->GetHistory(0), L"older");
    EXPECT_EQ(dialog->GetHistory(1), L"newest");
    EXPECT_EQ(dialog->GetSearchCtrl()->GetString(0), L"older");
    dialog->GetSearchCtrl()->SetValue(L"OLDER");
    dialog->DoOK();
    EXPECT_EQ(dialog->GetHistoryCount(), 3);
    // An empty search is sent but not remembered.
    dialog->GetSearchCtrl()->SetValue(L"");
    dialog->DoOK();
    EXPECT_EQ(dialog->GetHistoryCount(), 3);
    // Flags: Up 0 or 4, Down 1 or 5.
    finds.clear();
    const int flags[][3] = {{0, 0, 0}, {0, 1, 4}, {1, 0, 1}, {1, 1, 5}};
    for (const auto& f : flags)
    {
        dialog->GetDirectionCtrl()->SetSelection(f[0]);
        dialog->GetCaseCtrl()->SetValue(f[1] != 0);
        dialog->GetSearchCtrl()->SetValue(L"older");
        dialog->DoOK();
    }
    ASSERT_EQ(finds.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(finds[i].first, L"older");
        EXPECT_EQ(finds[i].second, flags[i][2]);
    }
    EXPECT_EQ(VWX::CDlgConfig(L"Diff Wnd\\Find", 0, 0).Read(L"casesensitive", -1L), 1);

    // Full: a new text drops the oldest; a present one drops nothing.
    for (int i = 0; i < 25; ++i)
    {
        dialog->GetSearchCtrl()->SetValue(wxString::Format(L"text %d", i));
        dialog->DoOK();
    }
    EXPECT_EQ(dialog->GetHistoryCount(), 20);
    EXPECT_EQ(dialog->GetHistory(0), L"text 24");
    EXPECT_EQ(dialog->GetHistory(19), L"text 5");
    dialog->GetSearchCtrl()->SetValue(L"text 10");
    dialog->DoOK();
    EXPECT_EQ(dialog->GetHistory(0), L"text 10");
    EXPECT_EQ(dialog->GetHistory(19), L"text 5");

    // Closing stores the history and tells the parent; hide-on-find closes after a search.
    closes = 0;
    dialog->DoClose();
    EXPECT_EQ(closes, 1);
    VCM::CArray<VCM::CString> stored;
    VRO::COptionsConfig().GetFindHistory(stored);
    ASSERT_EQ(stored.GetSize(), 20);
    EXPECT_EQ(stored[0], L"text 10");
    VRO::COptionsConfig().SetHideOnFind(true);
    dialog->ShowFindDlg(L"picked");
    EXPECT_EQ(dialog->GetSrchTxt(), L"picked"); // find-selected is on by default
    dialog->DoOK();
    EXPECT_FALSE(dialog->IsShown());
    dialog->Destroy();
    parent->Destroy();
}

} // namespace
} // namespace TARNIX::TEST
