// The merge control in a window of its own: find, go to line and copy from each pane, the
// double-click and the context menu by row status, the text sizes, the header and summary
// switches, and the file type's option sheet (fonts alone ask nothing; changed ignore
// settings ask, and No keeps the resolutions).

#include "vwm/VWMMergeCtrl.h"
#include "VWMGuiTestBase.h"
#include "common/TestTempDir.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXFindDlg.h"
#include "vwx/dialogs/VWXGotoLineDlg.h"
#include "vwx/diff/VWXDiffHeaderCtrl.h"
#include "vwx/diff/VWXDiffOptions.h"
#include "vwx/diff/VWXDiffStatusbar.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <string>

namespace TARNIX::TEST::MergeCtrlCases
{
namespace
{

using VWM::CMergeCtrl;
using VWX::CPropertySheetBase;

// What the test pages of the option sheet answer.
struct TPageValues
{
    bool m_bIgnoreCase = false;
    VRO::TFontsScheme m_eScheme = VRO::FONTS_SCHEME_GRAY;
};
TPageValues g_tValues;

class COptionsPage : public VWX::CDiffOptionsPageBase
{
public:
    using CDiffOptionsPageBase::CDiffOptionsPageBase;
    using CDiffOptionsPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override
    {
        sizer->Add(new wxStaticText(this, wxID_ANY, L"Options"));
    }
    bool ShowLineNumbers() const override { return false; }
    bool ShowWhitespace() const override { return false; }
    bool IgnoreWhitespace() const override { return false; }
    bool IgnoreCase() const override { return g_tValues.m_bIgnoreCase; }
    bool InsertTabSpaces() const override { return false; }
    int GetTabSize() const override { return 4; }
    int GetIntraLinePercent() const override { return 70; }
};

class CDiffFontsPage : public VWX::CDiffFontsPageBase
{
public:
    using CDiffFontsPageBase::CDiffFontsPageBase;
    using CDiffFontsPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override
    {
        sizer->Add(new wxStaticText(this, wxID_ANY, L"Diff fonts"));
    }
    VRO::TFontsScheme GetFontsScheme() const override { return g_tValues.m_eScheme; }
    VRO::TDiffFonts GetFonts() const override { return VRO::TDiffFonts(); }
};

class CMergeFontsPage : public VWX::CMergeFontsPageBase
{
public:
    using CMergeFontsPageBase::CMergeFontsPageBase;
    using CMergeFontsPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override
    {
        sizer->Add(new wxStaticText(this, wxID_ANY, L"Merge fonts"));
    }
    VRO::TFontsScheme GetFontsScheme() const override { return VRO::FONTS_SCHEME_DEFAULT; }
    VRO::TMergeFonts GetFonts() const override { return VRO::TMergeFonts(); }
};

wxString Text(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return box->GetMessage();
    wxString label;
    if (auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("stcMessage"))))
        label = text->GetLabel();
    label.Replace(L"\n", L" ");
    return label;
}

// A merge control in the place of the original-change window's difference view: records
// where it was asked to scroll.
class CRecordingView : public CMergeCtrl
{
public:
    using CMergeCtrl::CMergeCtrl;
    void EnsureLinesVisible(unsigned int first, unsigned int count) override
    {
        m_aAsked.emplace_back(first, count);
    }
    std::vector<std::pair<unsigned int, unsigned int>> m_aAsked;
};

class MergeCtrlTest : public CMergeToolGuiTest
{
protected:
    void SetUp() override
    {
        CMergeToolGuiTest::SetUp();
        g_tValues = TPageValues();
        VWX::Services().Get<VWX::CFileTypePageMakers>().SetMakers(
            [](CPropertySheetBase* sheet, const VRO::TMIMEAppFilter&)
            { return new COptionsPage(sheet); },
            [](CPropertySheetBase* sheet, const VRO::TMIMEAppFilter&)
            { return new CDiffFontsPage(sheet); },
            [](CPropertySheetBase* sheet, const VRO::TMIMEAppFilter&)
            { return new CMergeFontsPage(sheet); });
        // Base, left and right: the left edits line 2, both edit line 8 (differently), the
        // right edits line 14 (so that only the right changed it).
        std::string base;
        std::string one;
        std::string two;
        for (int i = 1; i <= 20; ++i)
        {
            const std::string line = "line " + std::to_string(i) + " of the shared text";
            base += line + "\n";
            one += (i == 2 ? "Left Two" : i == 8 ? "left eight" : line) + "\n";
            two += (i == 8 ? "LEFT EIGHT" : i == 14 ? "right fourteen" : line) + "\n";
        }
        VFH::CFileReadStream streams[3];
        const std::string* bytes[3] = {&base, &one, &two};
        for (int i = 0; i < 3; ++i)
        {
            const std::string path = m_tDir.WriteFile("in" + std::to_string(i), *bytes[i]);
            ASSERT_TRUE(streams[i].Open(wxString::FromUTF8(path).wc_str(),
                                        VFH::STREAM_TEXT | VFH::STREAM_DISABLE_LINE_ENDINGS));
            streams[i].SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
        }
        m_oData.Init(&streams[0], &streams[1], &streams[2]);
        m_pWindow = new wxFrame(nullptr, wxID_ANY, L"Merge", wxDefaultPosition, wxSize(900, 640));
        m_pBar = new VWX::CDiffStatusbar(m_pWindow);
        m_pWindow->SetStatusBar(m_pBar);
        m_pCtrl = new CMergeCtrl(m_pWindow, m_pBar);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pCtrl, 1, wxEXPAND);
        m_pWindow->SetSizer(sizer);
        m_pWindow->Show();
        m_pWindow->Layout();
        m_tType.SetMIMEType(L"text", L"plain");
        m_tType.SetEncodingType(VFH::ENC_DETECT);
        PopulateAgain();
        Pump(6);
    }
    void PopulateAgain()
    {
        m_pCtrl->Populate(&m_oData, VCM::CString(wxString::FromUTF8(m_tDir.Sub("out.txt"))),
                          m_tType, VWM::CMergeHeaders(L"out.txt", L"mine", L"theirs"));
    }
    void TearDown() override
    {
        m_pCtrl->Reset();
        CMergeToolGuiTest::TearDown();
    }
    void Press(wxWindow* target, int key, int modifiers = wxMOD_NONE)
    {
        target->SetFocus();
        Pump();
        wxUIActionSimulator input;
        input.Char(key, modifiers);
        Pump(6);
    }
    std::vector<unsigned> Selection()
    {
        std::vector<unsigned> lines;
        for (int i = 0; i < m_pCtrl->GetSelLineCount(); ++i)
            lines.push_back(m_pCtrl->GetSelLineFromIdx(i));
        return lines;
    }
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_pCtrl->GetEventHandler()->ProcessEvent(event);
        Pump();
    }
    bool Enabled(int id)
    {
        wxUpdateUIEvent update(id);
        m_pCtrl->GetEventHandler()->ProcessEvent(update);
        return update.GetEnabled();
    }
    static wxString Clipboard()
    {
        wxString copied;
        if (wxTheClipboard->Open())
        {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                copied = data.GetText();
            wxTheClipboard->Close();
        }
        return copied;
    }

    CTempDir m_tDir;
    VDB::TMIMERecord m_tType;
    VWM::CMergeData m_oData;
    wxFrame* m_pWindow = nullptr;
    VWX::CDiffStatusbar* m_pBar = nullptr;
    CMergeCtrl* m_pCtrl = nullptr;
};

TEST_F(MergeCtrlTest, FindGotoAndCopyFromEachPane)
{
    // Ctrl+F in the left pane opens the find dialog; F3 in the right pane searches it from the
    // last selected row, Shift+F3 in the left one upwards from the first.
    ASSERT_EQ(Selection(), (std::vector<unsigned>{1}));
    Press(m_pCtrl->GetLeftPane(), 'F', wxMOD_CONTROL);
    VWX::CFindDlg* find = m_pCtrl->GetFindDlg();
    ASSERT_NE(find, nullptr);
    PumpUntil([&] { return find->IsShownOnScreen(); });
    find->GetSearchCtrl()->SetValue(L"shared text");
    find->DoOK();
    Pump();
    EXPECT_EQ(Selection(), (std::vector<unsigned>{2})) << "left, from row 1";
    Press(m_pCtrl->GetRightPane(), WXK_F3);
    EXPECT_EQ(Selection(), (std::vector<unsigned>{3}));
    Press(m_pCtrl->GetLeftPane(), WXK_F3, wxMOD_SHIFT);
    EXPECT_EQ(Selection(), (std::vector<unsigned>{2}));
    find->Close();
    Pump();

    // Ctrl+G in each pane asks for the line.
    for (wxWindow* pane : {static_cast<wxWindow*>(m_pCtrl->GetLeftPane()),
                           static_cast<wxWindow*>(m_pCtrl->GetRightPane())})
    {
        CModalHook hook;
        int asked = 0;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            asked += dynamic_cast<VWX::CGotoLineDlg*>(dialog) != nullptr;
            return static_cast<int>(wxID_CANCEL);
        };
        Press(pane, 'G', wxMOD_CONTROL);
        EXPECT_EQ(asked, 1) << pane->GetName();
    }

    // Ctrl+C: the selected rows of the focused upper pane, the merged pane's own selection.
    m_pCtrl->ShowNextChanges();
    ASSERT_EQ(Selection(), (std::vector<unsigned>{7}));
    Press(m_pCtrl->GetRightPane(), 'C', wxMOD_CONTROL);
    EXPECT_EQ(Clipboard(), L"LEFT EIGHT\n");
    Press(m_pCtrl->GetLeftPane(), 'C', wxMOD_CONTROL);
    EXPECT_EQ(Clipboard(), L"left eight\n");
    VWM::CMergeTextCtrl* merged = m_pCtrl->GetMergedPane();
    merged->SetSelection(0, 6);
    Press(merged, 'C', wxMOD_CONTROL);
    EXPECT_EQ(Clipboard(), L"line 1");
    // Esc from the merged pane reaches the window holding the control.
    int closes = 0;
    m_pWindow->Bind(
        wxEVT_MENU, [&](wxCommandEvent&) { ++closes; }, CMergeCtrl::CMD_CLOSE);
    Press(merged, WXK_ESCAPE);
    EXPECT_EQ(closes, 1);
}

TEST_F(MergeCtrlTest, DoubleClickMenusSizesAndSwitchesFollowTheRowsStatus)
{
    // Rows: 1 edited by the left (its line 2), 7 the conflict, 13 the right's own change.
    EXPECT_EQ(m_pCtrl->GetLineStatus(1, false), VWX::LINE_STATUS_EDITED);
    EXPECT_EQ(m_pCtrl->GetLineStatus(7, true), VWX::LINE_STATUS_CONFLICT);
    EXPECT_EQ(m_pCtrl->GetLineStatus(13, true), VWX::LINE_STATUS_NEUTRAL);
    struct TMenu
    {
        unsigned m_nRow;
        const wchar_t* m_pszPane;
        int m_nItems;
        int m_nSelect; // the entry that takes a side; 0: none
    };
    const TMenu menus[] = {
        {0, VWX::DIFF_WND_LEFT, 4, 0},
        {7, VWX::DIFF_WND_RIGHT, 12, CMergeCtrl::CMD_SELECT_RIGHT},
        {13, VWX::DIFF_WND_LEFT, 7, CMergeCtrl::CMD_SELECT_LEFT},
    };
    for (const TMenu& m : menus)
    {
        wxMenu menu;
        EXPECT_TRUE(m_pCtrl->PopulateContextMenu(menu, m.m_nRow, m.m_pszPane));
        EXPECT_EQ(static_cast<int>(menu.GetMenuItemCount()), m.m_nItems) << m.m_nRow;
        if (m.m_nSelect)
        {
            EXPECT_NE(menu.FindItem(m.m_nSelect), nullptr) << m.m_nRow;
        }
    }
    // A double-click on a matching row does nothing; on the conflict in the right pane it
    // takes the right; on the right's own change in the left pane it takes the left.
    {
        // A changed row also offers the original change.
        wxMenu menu;
        ASSERT_TRUE(m_pCtrl->PopulateContextMenu(menu, 7, VWX::DIFF_WND_RIGHT));
        EXPECT_NE(menu.FindItem(CMergeCtrl::CMD_VIEW_ORIGINAL), nullptr);
    }
    const wxString before = m_pCtrl->GetMergedPane()->GetText();
    m_pCtrl->DoLeftDClick(0, VWX::DIFF_WND_LEFT);
    EXPECT_EQ(m_pCtrl->GetMergedPane()->GetText(), before);
    m_pCtrl->GotoLine(7);
    m_pCtrl->DoLeftDClick(7, VWX::DIFF_WND_RIGHT);
    EXPECT_EQ(m_pCtrl->GetMergedPane()->GetLine(7).Trim(), L"LEFT EIGHT");
    EXPECT_FALSE(m_oData.HasConflict());
    m_pCtrl->GotoLine(13);
    m_pCtrl->DoLeftDClick(13, VWX::DIFF_WND_LEFT);
    EXPECT_EQ(m_pCtrl->GetMergedPane()->GetLine(13).Trim(), L"line 14 of the shared text");
    // After every conflict was resolved the status bar still counts the shown ones.
    m_pCtrl->GotoLine(7);
    EXPECT_EQ(m_pBar->GetStatusText(1), L"Conflict 1 of 1");

    // Text sizes: up to 22 in steps of 2, the merged pane two points larger.
    while (Enabled(CMergeCtrl::CMD_INCREASE_FONT))
        Command(CMergeCtrl::CMD_INCREASE_FONT);
    EXPECT_EQ(m_pCtrl->GetFontSize(), 22);
    EXPECT_EQ(m_pCtrl->GetMergedPane()->GetZoom(), 22 + 2 - 10);
    while (Enabled(CMergeCtrl::CMD_DECREASE_FONT))
        Command(CMergeCtrl::CMD_DECREASE_FONT);
    EXPECT_EQ(m_pCtrl->GetFontSize() % 2, 0);
    EXPECT_LE(m_pCtrl->GetFontSize(), 5);
    Command(CMergeCtrl::CMD_INCREASE_FONT);
    Command(CMergeCtrl::CMD_INCREASE_FONT);

    // Headers and summary on: the captions with their buttons, the strip at the right.
    ASSERT_NE(m_pCtrl->GetLeftHeader(), nullptr);
    EXPECT_TRUE(m_pCtrl->GetLeftHeader()->IsShown());
    EXPECT_TRUE(m_pCtrl->GetAcceptButton(true)->IsShown());
    ASSERT_NE(m_pCtrl->GetSummary(), nullptr);
    EXPECT_TRUE(m_pCtrl->GetSummary()->IsShown());
    SettleScreen();
    Screenshot(m_pWindow, "merge-ctrl-headers-summary");
    EXPECT_EQ(CutShort(m_pCtrl->GetSummary()), "");
    EXPECT_EQ(CutShort(m_pCtrl->GetAcceptButton(false)), "");
    Command(CMergeCtrl::CMD_VIEW_HEADERS);
    EXPECT_FALSE(m_pCtrl->GetLeftHeader()->IsShown());
    EXPECT_FALSE(m_pCtrl->GetAcceptButton(true)->IsShown());
    Command(CMergeCtrl::CMD_VIEW_HEADERS);
    EXPECT_TRUE(m_pCtrl->GetAcceptButton(true)->IsShown());
    Command(CMergeCtrl::CMD_VIEW_SUMMARY);
    EXPECT_FALSE(m_pCtrl->GetSummary()->IsShown());
    Command(CMergeCtrl::CMD_VIEW_SUMMARY);
}

TEST_F(MergeCtrlTest, TheOptionSheetAsksOnlyWhenTheComparisonChangesAndNoKeepsTheWork)
{
    ASSERT_TRUE(Enabled(CMergeCtrl::CMD_OPTIONS));
    m_pCtrl->GotoLine(7);
    m_pCtrl->SelectSide(VWM::CMergeTextCtrl::SIDE_FILE_1);
    ASSERT_FALSE(m_oData.HasConflict());
    const wxString resolved = m_pCtrl->GetMergedPane()->GetText();
    std::vector<std::string> boxes;
    int answer = wxID_NO;
    auto run = [&]
    {
        CModalHook hook;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (dynamic_cast<VWX::CMergeOptions*>(dialog))
                return static_cast<int>(wxID_NONE);
            boxes.push_back(Text(dialog).utf8_string());
            return answer;
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            if (auto* sheet = dynamic_cast<VWX::CMergeOptions*>(dialog))
            {
                PumpUntil([&] { return sheet->IsShownOnScreen(); });
                ClickAndWait(sheet->FindWindow(wxID_OK), [&] { return !sheet->IsModal(); });
            }
        };
        Command(CMergeCtrl::CMD_OPTIONS);
    };
    // Fonts alone: no question, the work stays.
    run();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(m_pCtrl->GetMergedPane()->GetText(), resolved);
    {
        VRO::CMIMEAppConfig config;
        VRO::TMIMEAppFilter filter;
        ASSERT_TRUE(config.GetMIMEFilterFromType(L"text/plain", L"out.txt", filter));
        EXPECT_EQ(config.GetMIMEDiffFontsScheme(filter), VRO::FONTS_SCHEME_GRAY);
    }
    // Case ignored from now on: asked; No keeps the resolution and the text.
    g_tValues.m_bIgnoreCase = true;
    run();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Do you want to apply the options to the current file (all changes will be lost)?");
    EXPECT_EQ(m_pCtrl->GetMergedPane()->GetText(), resolved);
    EXPECT_FALSE(m_oData.HasConflict());
    // Yes merges again under the new setting: "left eight" and "LEFT EIGHT" now agree.
    g_tValues.m_bIgnoreCase = false;
    answer = wxID_YES;
    run();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(m_oData.HasConflict()) << "merged again, the resolution is gone";
}

TEST_F(MergeCtrlTest, ShownAgainTheResultComesFromItsSavedFileOrFromTheChunks)
{
    // Resolved but never saved: the output file is missing, so the pane is rebuilt from the
    // chunks (the resolution kept) and the user is told.
    m_pCtrl->GotoLine(7);
    m_pCtrl->SelectSide(VWM::CMergeTextCtrl::SIDE_FILE_2);
    const wxString resolved = m_pCtrl->GetMergedPane()->GetText();
    TakeLoggedErrors();
    PopulateAgain();
    EXPECT_EQ(m_pCtrl->GetMergedPane()->GetText(), resolved);
    const std::vector<std::string> logged = TakeLoggedErrors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("could not be read back"), std::string::npos) << logged[0];
    // A hand edit saved: shown again from the file, the edit included, nothing said.
    VWM::CMergeTextCtrl* merged = m_pCtrl->GetMergedPane();
    merged->InsertText(merged->PositionFromLine(3), L"typed ");
    ASSERT_TRUE(m_pCtrl->SaveFile());
    const wxString saved = merged->GetText();
    PopulateAgain();
    EXPECT_EQ(merged->GetText(), saved);
    EXPECT_TRUE(TakeLoggedErrors().empty());
    EXPECT_FALSE(m_pCtrl->IsSaved()) << "a new showing is not saved yet";
    // A file whose lines no longer match the chunks: rebuilt again.
    m_tDir.WriteFile("out.txt", "one line only\n");
    PopulateAgain();
    EXPECT_EQ(merged->GetLineCount(), 21);
    EXPECT_EQ(TakeLoggedErrors().size(), 1u);
}

// The merged pane's text is drawn in one font and in colours that read on its background,
// whatever chunk it came from, after a side is taken and after typing into a conflict block:
// only the lines' backgrounds tell the chunks apart.
TEST_F(MergeCtrlTest, TakenAndTypedTextIsDrawnInTheMergeFontAndReadableColours)
{
    VWM::CMergeTextCtrl* merged = m_pCtrl->GetMergedPane();
    // The first character of the line drawn otherwise than the pane's font in a dark colour,
    // with how it is drawn; empty when every one is.
    const auto oddOneOut = [merged](int line)
    {
        const int size = merged->StyleGetSize(wxSTC_STYLE_DEFAULT);
        const wxString face = merged->StyleGetFaceName(wxSTC_STYLE_DEFAULT);
        for (int pos = merged->PositionFromLine(line); pos < merged->GetLineEndPosition(line);
             ++pos)
        {
            const int style = merged->GetStyleAt(pos);
            const wxColour colour = merged->StyleGetForeground(style);
            const double luma =
                (0.299 * colour.Red() + 0.587 * colour.Green() + 0.114 * colour.Blue()) / 255;
            if (merged->StyleGetSize(style) != size || merged->StyleGetFaceName(style) != face ||
                luma > 0.4)
                return "'" + merged->GetTextRange(pos, pos + 1).utf8_string() + "' in style " +
                       std::to_string(style) + ": " + std::to_string(merged->StyleGetSize(style)) +
                       "pt " + merged->StyleGetFaceName(style).utf8_string() + " " +
                       colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() + ", the pane's " +
                       std::to_string(size) + "pt " + face.utf8_string();
        }
        return std::string();
    };
    SettleScreen();
    EXPECT_EQ(oddOneOut(0), "") << "as shown";
    // Typed into the conflict block (row 7), with the marks of words, quotes and numbers.
    ASSERT_TRUE(m_oData.HasConflict());
    merged->SetFocus();
    merged->GotoPos(merged->PositionFromLine(7));
    Pump();
    {
        wxUIActionSimulator keys;
        keys.Text("typed, bob's 2nd");
    }
    ASSERT_TRUE(PumpUntil([&] { return merged->GetLine(7).Trim() == L"typed, bob's 2nd"; }))
        << merged->GetLine(7).utf8_string();
    SettleScreen();
    Screenshot(m_pWindow, "merge-ctrl-typed-in-conflict");
    EXPECT_EQ(oddOneOut(7), "") << "typed into the conflict";
    // F7 from the left pane to the conflict, the left side taken in place of the typing.
    m_pCtrl->GotoLine(0);
    Press(m_pCtrl->GetLeftPane(), WXK_F7);
    Press(m_pCtrl->GetLeftPane(), WXK_F7);
    ASSERT_EQ(Selection(), (std::vector<unsigned>{7}));
    Command(CMergeCtrl::CMD_SELECT_LEFT);
    ASSERT_EQ(merged->GetLine(7).Trim(), L"left eight");
    SettleScreen();
    Screenshot(m_pWindow, "merge-ctrl-left-taken");
    for (int line = 0; line < merged->GetLineCount(); ++line)
        EXPECT_EQ(oddOneOut(line), "") << "line " << line;
}

TEST_F(MergeCtrlTest, ViewOriginalAndEveryCentringScrollTheOriginalChangeWindowWhileItIsOpen)
{
    EXPECT_FALSE(Enabled(CMergeCtrl::CMD_VIEW_ORIGINAL));
    auto* original =
        new wxFrame(nullptr, wxID_ANY, L"Original", wxDefaultPosition, wxSize(400, 300));
    auto* panel = new wxPanel(original);
    auto* view = new CRecordingView(panel, nullptr);
    original->Show();
    Pump();
    m_pCtrl->SetOrigDiffWnd(original->GetId());
    EXPECT_TRUE(Enabled(CMergeCtrl::CMD_VIEW_ORIGINAL));
    // Going to a line centres it in the original change as well.
    m_pCtrl->GotoLine(7);
    ASSERT_FALSE(Selection().empty());
    const unsigned first = Selection().front();
    ASSERT_EQ(view->m_aAsked.size(), 1u) << "the centring reaches the original change";
    EXPECT_EQ(view->m_aAsked[0].first, first);
    // The command: the first selected row, one line; nothing without a selection.
    Command(CMergeCtrl::CMD_VIEW_ORIGINAL);
    ASSERT_EQ(view->m_aAsked.size(), 2u);
    EXPECT_EQ(view->m_aAsked[1], std::make_pair(first, 1u));
    m_pCtrl->SetSelection(VCM::CArray<unsigned int>());
    Command(CMergeCtrl::CMD_VIEW_ORIGINAL);
    EXPECT_EQ(view->m_aAsked.size(), 2u);
    // Stepping to a change centres the whole block there too.
    ASSERT_TRUE(m_pCtrl->HasNextChanges());
    m_pCtrl->ShowNextChanges();
    ASSERT_FALSE(Selection().empty());
    ASSERT_EQ(view->m_aAsked.size(), 3u);
    EXPECT_EQ(view->m_aAsked[2],
              std::make_pair(Selection().front(), static_cast<unsigned>(Selection().size())));
    // Closed: the command is off and does nothing.
    original->Destroy();
    Pump();
    EXPECT_FALSE(Enabled(CMergeCtrl::CMD_VIEW_ORIGINAL));
    Command(CMergeCtrl::CMD_VIEW_ORIGINAL);
    m_pCtrl->SetOrigDiffWnd(0);
    EXPECT_FALSE(Enabled(CMergeCtrl::CMD_VIEW_ORIGINAL));
}

} // namespace
} // namespace TARNIX::TEST::MergeCtrlCases
