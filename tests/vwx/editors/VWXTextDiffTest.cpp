// The text diff: two files side by side in a real window, the blocks of differences, F7 and
// Shift+F7 from the keyboard, the status bar, copying, the warning bar, the captions, Esc, and
// the diff view the rest of the program opens through its maker.

#include "common/TestTempDir.h"
#include "vcm/VCMDiffHeaders.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXFindDlg.h"
#include "vwx/diff/VWXDiffHeaderCtrl.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxeditors/VWXDiff.h"
#include "vwxeditors/VWXEditorsStartup.h"
#include "vwxeditors/VWXTextDiffCtrl.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <string>

namespace TARNIX::TEST::TextDiffCases
{
namespace
{

using VWX::CTextDiffCtrl;

std::string Lines(int count, int changed = -1, const std::string& change = "")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i == changed ? change + "\n"
                             : "line " + std::to_string(i + 1) + " of the common text\n";
    return text;
}

class TextDiffTest : public CGuiTest
{
protected:
    void TearDown() override
    {
        DestroyWindows();
        CGuiTest::TearDown();
    }

    // A frame of its own holding a control and its own status bar.
    CTextDiffCtrl* Open(wxFrame*& frame, VWX::CDiffStatusbar*& bar)
    {
        frame = new wxFrame(nullptr, wxID_ANY, L"Diff", wxDefaultPosition, wxSize(900, 420));
        bar = new VWX::CDiffStatusbar(frame);
        frame->SetStatusBar(bar);
        auto* ctrl = new CTextDiffCtrl(frame, bar);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(ctrl, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        Pump();
        return ctrl;
    }
    void Show(CTextDiffCtrl* ctrl, const std::string& left, const std::string& right,
              const VWX::CDiffHeaders& headers, unsigned top = 0)
    {
        VDB::TMIMERecord text;
        text.Type = L"text/plain";
        ctrl->Populate(nullptr, nullptr, VCM::CString(wxString::FromUTF8(left)), nullptr,
                       VCM::CString(wxString::FromUTF8(right)), text, text, headers, top);
        Pump();
    }
    std::vector<unsigned> Selection(CTextDiffCtrl* ctrl)
    {
        std::vector<unsigned> lines;
        for (int i = 0; i < ctrl->GetSelLineCount(); ++i)
            lines.push_back(ctrl->GetSelLineFromIdx(i));
        return lines;
    }
    void Press(wxWindow* target, int key, int modifiers = wxMOD_NONE)
    {
        target->SetFocus();
        Pump();
        wxUIActionSimulator input;
        input.Char(key, modifiers);
        Pump(6);
    }

    CTempDir m_tDir;
};

TEST_F(TextDiffTest, BlocksKeysStatusBarCopyWarningsCaptionsAndEscape)
{
    wxFrame* frame = nullptr;
    VWX::CDiffStatusbar* bar = nullptr;
    CTextDiffCtrl* ctrl = Open(frame, bar);
    const VWX::CDiffHeaders headers(L"notes.txt#3", L"notes.txt (workspace)");

    // Identical files: nothing selected, no block, no warning.
    const std::string same = m_tDir.WriteFile("same.txt", Lines(40));
    Show(ctrl, same, same, headers);
    EXPECT_EQ(ctrl->GetDiffData().GetDiffTotal(), 0u);
    EXPECT_TRUE(Selection(ctrl).empty());
    EXPECT_FALSE(ctrl->HasNextChanges());
    EXPECT_FALSE(ctrl->HasPrevChanges());
    EXPECT_EQ(ctrl->GetWarningText(), L"");

    // An added line: missing on the left (number 0), added on the right, selected first.
    const std::string base = m_tDir.WriteFile("base.txt", Lines(40));
    std::string addedText = Lines(40);
    addedText.insert(addedText.find("line 6 "), "a brand new line\n");
    const std::string added = m_tDir.WriteFile("added.txt", addedText);
    Show(ctrl, base, added, headers);
    ASSERT_EQ(Selection(ctrl), (std::vector<unsigned>{5}));
    EXPECT_EQ(ctrl->GetLineStatus(5, false), VWX::LINE_STATUS_MISSING);
    EXPECT_EQ(ctrl->GetLineStatus(5, true), VWX::LINE_STATUS_ADDED);
    int number = -1;
    VCM::CString text;
    ctrl->GetLineInfo(5, VWX::DIFF_WND_LEFT, number, text);
    EXPECT_EQ(number, 0);
    ctrl->GetLineInfo(5, VWX::DIFF_WND_RIGHT, number, text);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(text, VCM::CString(L"a brand new line"));
    EXPECT_EQ(bar->GetStatusText(2), L"Diff 1 of 1");
    EXPECT_EQ(bar->GetStatusText(3), L"Line 6 of 42");

    // Three blocks: an edited line near the top, a block taller than the panes, an edit at the
    // end. F7 and Shift+F7 from either pane move between them.
    std::string left = Lines(200);
    std::string right = Lines(200, 1, "line 2 of the changed text");
    {
        // Lines 60..139 of the right file replaced: a block of 80 rows.
        std::string tall;
        for (int i = 0; i < 200; ++i)
            tall += (i >= 60 && i < 140 ? "replaced " + std::to_string(i) + " with other words"
                                        : "line " + std::to_string(i + 1) + " of the common text") +
                    (i == 1 ? std::string(" and more") : std::string()) + "\n";
        right = tall;
        right.replace(right.rfind("line 200 "), 4, "LINE");
    }
    const std::string leftPath = m_tDir.WriteFile("left.txt", left);
    const std::string rightPath = m_tDir.WriteFile("right.txt", right);
    Show(ctrl, leftPath, rightPath, headers);
    ASSERT_EQ(ctrl->GetDiffData().GetDiffTotal(), 3u);
    EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{1}));
    EXPECT_EQ(ctrl->GetTopLine(), 0) << "a block near the top shows the top of the file";
    for (wxWindow* pane : {static_cast<wxWindow*>(ctrl->GetLeftPane()),
                           static_cast<wxWindow*>(ctrl->GetRightPane())})
    {
        ctrl->GotoLine(0);
        Press(pane, WXK_F7);
        EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{1})) << pane->GetName();
        Press(pane, WXK_F7);
        const std::vector<unsigned> tall = Selection(ctrl);
        ASSERT_EQ(tall.size(), 80u) << pane->GetName();
        EXPECT_EQ(tall.front(), 60u);
        EXPECT_EQ(ctrl->GetTopLine(), 59) << "a tall block starts below one line of context";
        EXPECT_EQ(bar->GetStatusText(2), L"Diff 2 of 3");
        EXPECT_EQ(bar->GetStatusText(3), L"Line 61 of 201");
        Press(pane, WXK_F7);
        EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{199}));
        EXPECT_FALSE(ctrl->HasNextChanges());
        Press(pane, WXK_F7, wxMOD_SHIFT);
        EXPECT_EQ(Selection(ctrl).size(), 80u);
        Press(pane, WXK_F7, wxMOD_SHIFT);
        EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{1}));
        EXPECT_FALSE(ctrl->HasPrevChanges());
    }
    SettleScreen();
    // (A bordered pane's screen rectangle starts one pixel inside its border here, so the
    // left pane is checked through its panel, whose right edge it touches.)
    EXPECT_EQ(CutShort(ctrl->GetLeftPane()->GetParent()), "");
    EXPECT_EQ(ctrl->GetLeftPane()->GetRect().GetRight(),
              ctrl->GetLeftPane()->GetParent()->GetClientSize().GetWidth() - 1);
    EXPECT_EQ(CutShort(ctrl->GetRightPane()), "");
    EXPECT_EQ(CutShort(ctrl->GetRightHeader()), "");
    EXPECT_EQ(CutShort(ctrl->GetSummary()), "");
    ASSERT_NE(ctrl->GetLeftHeader(), nullptr);
    EXPECT_TRUE(ctrl->GetLeftHeader()->IsShown());
    EXPECT_EQ(ctrl->GetLeftHeader()->GetLabel(), L"notes.txt#3");
    ASSERT_NE(ctrl->GetSummary(), nullptr);
    EXPECT_TRUE(ctrl->GetSummary()->IsShown());
    Screenshot(frame, "text-diff");

    // Ctrl+C copies the focused pane's selected lines.
    Press(ctrl->GetRightPane(), 'C', wxMOD_CONTROL);
    wxString copied;
    if (wxTheClipboard->Open())
    {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            copied = data.GetText();
        wxTheClipboard->Close();
    }
    EXPECT_EQ(copied, L"line 2 of the common text and more\n");

    // A selected matching row shows its line and no current difference.
    ctrl->GotoLine(20);
    EXPECT_EQ(bar->GetStatusText(2), L"");
    EXPECT_EQ(bar->GetStatusText(3), L"Line 21 of 201");

    // A non-zero top line stays and nothing is selected.
    Show(ctrl, leftPath, rightPath, headers, 30);
    EXPECT_EQ(ctrl->GetTopLine(), 30);
    EXPECT_TRUE(Selection(ctrl).empty());

    // Warnings: a long line; a side that cannot be read shows empty and says so.
    const std::string longPath =
        m_tDir.WriteFile("long.txt", Lines(3) + std::string(2500, 'x') + "\n");
    Show(ctrl, base, longPath, headers);
    EXPECT_EQ(ctrl->GetWarningText(),
              L"Warning: The diff window has truncated lines because they are too long.");
    Show(ctrl, base, m_tDir.Sub("missing.txt"), headers);
    EXPECT_TRUE(ctrl->GetWarningText().Contains(L"could not read 'notes.txt (workspace)'"))
        << ctrl->GetWarningText();
    for (unsigned i = 0; i < ctrl->GetNumberOfLines(); ++i)
        EXPECT_EQ(ctrl->GetLineStatus(i, true), VWX::LINE_STATUS_MISSING) << "no old content";

    // Without a title for each pane the captions hide in this view only.
    Show(ctrl, base, added, VWX::CDiffHeaders(L"notes.txt#3", L""));
    EXPECT_FALSE(ctrl->GetLeftHeader()->IsShown());
    EXPECT_TRUE(ctrl->ShowFileHeaders());

    // Esc closes the window holding the control.
    wxWeakRef<wxFrame> alive(frame);
    Press(ctrl->GetLeftPane(), WXK_ESCAPE);
    PumpUntil([&] { return !alive; });
    EXPECT_FALSE(alive);
    {
        wxFileConfig settings(L"TARNIX Client", wxEmptyString, wxString(AppsFile()));
        settings.SetPath(L"/DiffMergeOptions");
        EXPECT_TRUE(settings.ReadBool(L"view headers", true));
    }
}

TEST_F(TextDiffTest, FindStartsPerPaneAndTheLineNumberToolStoresForTheType)
{
    wxFrame* frame = nullptr;
    VWX::CDiffStatusbar* bar = nullptr;
    CTextDiffCtrl* ctrl = Open(frame, bar);
    const VWX::CDiffHeaders headers(L"a.txt#1", L"a.txt#2");
    // Rows 10 to 12 edited on both sides, "needle" in row 11 of each side and again in the
    // matching row 30.
    std::string left;
    std::string right;
    for (int i = 0; i < 40; ++i)
    {
        const std::string common =
            i == 30 ? "a needle in common" : "common line " + std::to_string(i);
        left += (i >= 10 && i <= 12 ? (i == 11 ? "left needle" : "left " + std::to_string(i))
                                    : common) +
                "\n";
        right += (i >= 10 && i <= 12 ? (i == 11 ? "right needle" : "right " + std::to_string(i))
                                     : common) +
                 "\n";
    }
    Show(ctrl, m_tDir.WriteFile("l.txt", left), m_tDir.WriteFile("r.txt", right), headers);
    ASSERT_EQ(Selection(ctrl), (std::vector<unsigned>{10, 11, 12}));

    // Ctrl+F opens the find dialog; its search runs in the left pane from the first
    // selected row, the focus being in the dialog.
    Press(ctrl->GetLeftPane(), 'F', wxMOD_CONTROL);
    VWX::CFindDlg* dialog = ctrl->GetFindDlg();
    ASSERT_NE(dialog, nullptr);
    PumpUntil([&] { return dialog->IsShownOnScreen(); });
    dialog->GetSearchCtrl()->SetValue(L"needle");
    dialog->DoOK();
    Pump();
    EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{11}));
    // F3 in the right pane starts at the last selected row, in the left pane at the first.
    ctrl->GotoLine(0);
    ctrl->ShowNextChanges();
    ASSERT_EQ(Selection(ctrl), (std::vector<unsigned>{10, 11, 12}));
    Press(ctrl->GetRightPane(), WXK_F3);
    EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{30})) << "right: after row 12";
    ctrl->GotoLine(0);
    ctrl->ShowNextChanges();
    Press(ctrl->GetLeftPane(), WXK_F3);
    EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{11})) << "left: after row 10";
    // Shift+F3 searches up from there, wrapping round the top.
    Press(ctrl->GetLeftPane(), WXK_F3, wxMOD_SHIFT);
    EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{30}));
    dialog->Close();
    Pump();

    // The line-number tool shows the numbers and stores the choice for the type: a later
    // view of the type starts with them, one of another type does not.
    EXPECT_FALSE(ctrl->ShowLineNos());
    wxCommandEvent tool(wxEVT_MENU, CTextDiffCtrl::CMD_SHOW_LINE_NOS);
    tool.SetInt(1);
    ctrl->GetEventHandler()->ProcessEvent(tool);
    EXPECT_TRUE(ctrl->ShowLineNos());
    {
        VRO::CMIMEAppConfig config;
        VRO::TMIMEAppFilter filter;
        ASSERT_TRUE(config.GetMIMEFilterFromType(L"text/plain", L"l.txt", filter));
        EXPECT_TRUE(config.ShowMIMELineNo(filter));
    }
    SettleScreen();
    Screenshot(frame, "text-diff-line-numbers");
    EXPECT_EQ(CutShort(ctrl->GetRightPane()), "");
    frame->Destroy();
    Pump();
    CTextDiffCtrl* later = Open(frame, bar);
    Show(later, m_tDir.Sub("l.txt"), m_tDir.Sub("r.txt"), headers);
    EXPECT_TRUE(later->ShowLineNos());
    VDB::TMIMERecord xml;
    xml.Type = L"text/xml";
    later->Populate(nullptr, nullptr,
                    VCM::CString(wxString::FromUTF8(m_tDir.WriteFile("a.xml", "<a/>"))), nullptr,
                    VCM::CString(wxString::FromUTF8(m_tDir.WriteFile("b.xml", "<b/>"))), xml, xml,
                    headers, 0);
    EXPECT_FALSE(later->ShowLineNos()) << "the XML type keeps its own choice";

    // Without the file-type pages the Options tool is disabled.
    wxUpdateUIEvent update(CTextDiffCtrl::CMD_OPTIONS);
    later->GetEventHandler()->ProcessEvent(update);
    EXPECT_FALSE(update.GetEnabled());
}

TEST_F(TextDiffTest, XmlIsFormattedWhenItsTypeAsksShownRawWhenBrokenAndWarnedWhenCut)
{
    wxFrame* frame = nullptr;
    VWX::CDiffStatusbar* bar = nullptr;
    CTextDiffCtrl* ctrl = Open(frame, bar);
    const VWX::CDiffHeaders headers(L"a.xml#1", L"a.xml#2");
    VDB::TMIMERecord xml;
    xml.Type = L"text/xml";
    auto show = [&](const std::string& left, const std::string& right)
    {
        ctrl->Populate(nullptr, nullptr, VCM::CString(wxString::FromUTF8(left)), nullptr,
                       VCM::CString(wxString::FromUTF8(right)), xml, xml, headers, 0);
        Pump();
    };
    const std::string one = m_tDir.WriteFile("one.xml", "<a><b>x</b><c>y</c></a>");
    const std::string two = m_tDir.WriteFile("two.xml", "<a><b>x</b><c>z</c></a>");
    const std::string broken = m_tDir.WriteFile("broken.xml", "<a><b>x</c>");

    // The XML type formats: one element a line, the change on its own row.
    show(one, two);
    EXPECT_GT(ctrl->GetNumberOfLines(), 3u);
    EXPECT_EQ(ctrl->GetDiffData().GetDiffTotal(), 1u);
    EXPECT_EQ(ctrl->GetWarningText(), L"");
    // Broken XML shows as it stands.
    show(broken, two);
    EXPECT_EQ(ctrl->GetLineText(0, VWX::DIFF_WND_LEFT), L"<a><b>x</c>");
    // A formatted file cut at its line limit says so rather than hiding later differences.
    std::string many = "<r>";
    for (int i = 0; i < 10050; ++i)
        many += "<i/>";
    many += "</r>";
    const std::string big = m_tDir.WriteFile("big.xml", many);
    show(big, two);
    EXPECT_EQ(ctrl->GetWarningText(),
              L"Warning: The diff window will not show all lines because there are too many "
              L"lines.");
    // Formatting off for the type: the text as it stands.
    {
        VRO::CMIMEAppConfig config;
        VRO::TMIMEAppFilter filter;
        ASSERT_TRUE(config.GetMIMEFilterFromType(L"text/xml", VCM::CString(wxString::FromUTF8(one)),
                                                 filter));
        config.SetFormatXML(filter, false);
    }
    show(one, two);
    EXPECT_EQ(ctrl->GetLineText(0, VWX::DIFF_WND_LEFT), L"<a><b>x</b><c>y</c></a>");
    EXPECT_EQ(ctrl->GetWarningText(), L"");
}

TEST_F(TextDiffTest, TheRegisteredDiffViewKeepsItsTextWindowAndReadsBothStreamsWhole)
{
    VWX::InstallEditorsWindows(VWX::Services());
    ASSERT_TRUE(VWX::Services().Get<VWX::CViewMakers>().m_fDiff);
    const std::string one = m_tDir.WriteFile("one.txt", Lines(12, 3, "changed line four"));
    const std::string two = m_tDir.WriteFile("two.txt", Lines(12));
    VDB::TMIMERecord text;
    text.Type = L"text/plain";
    VWX::TDiffRequest request;
    request.m_pParent = m_pFrame;
    request.m_strLeftName = VCM::CString(wxString::FromUTF8(one));
    request.m_strRightName = VCM::CString(wxString::FromUTF8(two));
    request.m_pLeftType = &text;
    request.m_pRightType = &text;
    request.m_oHeaders = VWX::CDiffHeaders(L"one", L"two");
    VWX::IWndDetail* view = VWX::Services().Get<VWX::CViewMakers>().m_fDiff(request);
    auto* diff = dynamic_cast<VWX::CDiff*>(view);
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->GetType(), VWX::IWndDetail::WND_DIFF);
    VWX::CTextDiffWnd* wnd = diff->GetTextDiffWnd();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetCtrl()->GetDiffData().GetDiffTotal(), 1u);
    EXPECT_EQ(diff->GetAcceleratorEntries().size(), 8u);

    // Repopulated with text: the same window.
    diff->Populate(nullptr, nullptr, request.m_strRightName, nullptr, request.m_strLeftName, text,
                   text, request.m_oHeaders, 0);
    EXPECT_EQ(diff->GetTextDiffWnd(), wnd);
    EXPECT_EQ(wnd->GetCtrl()->GetNumberOfLines(), 13u);

    // Both sides as streams, no names: each side read whole from its start.
    VFH::CFileReadStream first;
    VFH::CFileReadStream second;
    ASSERT_TRUE(first.Open(wxString::FromUTF8(one).wc_str(), VFH::STREAM_TEXT | VFH::STREAM_LF));
    ASSERT_TRUE(second.Open(wxString::FromUTF8(two).wc_str(), VFH::STREAM_TEXT | VFH::STREAM_LF));
    first.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
    second.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
    diff->Populate(nullptr, &first, VCM::CString(), &second, VCM::CString(), text, text,
                   request.m_oHeaders, 0);
    EXPECT_EQ(diff->GetTextDiffWnd(), wnd);
    ASSERT_EQ(wnd->GetCtrl()->GetNumberOfLines(), 13u);
    EXPECT_EQ(wnd->GetCtrl()->GetLineText(0, VWX::DIFF_WND_LEFT), L"line 1 of the common text");
    EXPECT_EQ(wnd->GetCtrl()->GetLineText(3, VWX::DIFF_WND_LEFT), L"changed line four");
    EXPECT_EQ(wnd->GetCtrl()->GetLineText(11, VWX::DIFF_WND_RIGHT), L"line 12 of the common text");

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(diff, 1, wxEXPAND);
    m_pFrame->SetSizer(sizer);
    m_pFrame->SetSize(wxSize(800, 360));
    m_pFrame->Show();
    m_pFrame->Layout();
    SettleScreen();
    EXPECT_EQ(CutShort(wnd->GetToolBar()), "");
    EXPECT_EQ(CutShort(wnd->GetCtrl()), "");
    Screenshot(m_pFrame, "diff-view");
    // The diff commands reach the text window.
    wnd->GetCtrl()->GotoLine(0);
    wxCommandEvent next(wxEVT_MENU, VWX::CDiff::CMD_SHOW_NEXT_CHANGES);
    diff->GetEventHandler()->ProcessEvent(next);
    EXPECT_EQ(wnd->GetCtrl()->GetSelLineCount(), 1);
    EXPECT_EQ(wnd->GetCtrl()->GetSelLineFromIdx(0), 3u);

    // A window that shows the view hands it the commands of the keys it lent (the changeset
    // window does): they reach the text control, asked and carried out once.
    const bool shown = wnd->GetCtrl()->ShowLineNos();
    wxUpdateUIEvent state(VWX::CTextDiffCtrl::CMD_SHOW_LINE_NOS);
    state.SetEventObject(m_pFrame);
    EXPECT_TRUE(diff->GetEventHandler()->ProcessEvent(state));
    EXPECT_TRUE(state.GetEnabled());
    EXPECT_EQ(state.GetChecked(), shown);
    wxCommandEvent toggle(wxEVT_MENU, VWX::CTextDiffCtrl::CMD_SHOW_LINE_NOS);
    toggle.SetEventObject(m_pFrame);
    toggle.SetInt(shown ? 0 : 1); // the tool's new state
    EXPECT_TRUE(diff->GetEventHandler()->ProcessEvent(toggle));
    EXPECT_EQ(wnd->GetCtrl()->ShowLineNos(), !shown);
    toggle.SetInt(shown ? 1 : 0);
    diff->GetEventHandler()->ProcessEvent(toggle);
    EXPECT_EQ(wnd->GetCtrl()->ShowLineNos(), shown);
}

} // namespace
} // namespace TARNIX::TEST::TextDiffCases
