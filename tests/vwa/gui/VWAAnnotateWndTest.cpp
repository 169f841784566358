// The annotate view in a real window: the stored view selection, the view selector switching
// the palette and relabelling the legend, the changeset details of the selection, the
// commands' update, the keys, the tool tip, the scroll position that shows a run of lines,
// and the annotate-history node that hands its data to one window.

#include "vwagui/VWAAnnotateWnd.h"
#include "common/TestTempDir.h"
#include "vcm/VCMResources.h"
#include "vwa/VWATestUtil.h"
#include "vwagui/VWAAnnotateDialogs.h"
#include "vwagui/VWAAnnotateFrame.h"
#include "vwagui/VWAAnnotateHistoryNode.h"
#include "vwagui/VWADataInterpreter.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXFindDlg.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"

#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using ANNOTATE::TLines;

// Changes 1 to 3: three users in three streams; server texts with '&' and '%'.
class CThreeChanges : public VWA::IFileDataGeneratorHelper
{
public:
    VWA::TChange GetChangeInfo(unsigned changeRef, unsigned, VCM::CStringPool& pool) override
    {
        VWA::TChange change;
        change.m_nNumber = changeRef;
        change.m_strName = pool.AddString(VCM::CString().Format(L"CS&%u %%d", changeRef));
        change.m_strClient = pool.AddString(VCM::CString().Format(L"user%u@host", changeRef));
        change.m_strStream = pool.AddString(VCM::CString().Format(L"R&D %u", changeRef));
        change.m_strDescription = pool.AddString(VCM::CString().Format(L"fix %u%%s", changeRef));
        change.m_oTime = VCM::CTimestamp(1600000000L + 86400L * changeRef, 0);
        return change;
    }
};

// 60 lines: 4 of change 3, then 6 of change 2, then 50 of change 1.
VWA::CFileData* MakeAnnotation()
{
    TLines first;
    for (int i = 0; i < 50; ++i)
        first.push_back(L"old line " + std::to_wstring(i));
    TLines second = first;
    for (int i = 0; i < 6; ++i)
        second.insert(second.begin() + i, L"middle " + std::to_wstring(i));
    TLines third = second;
    for (int i = 0; i < 4; ++i)
        third.insert(third.begin() + i, L"new " + std::to_wstring(i));
    VCM::CArray<VWA::TRevLCS> records;
    records.Add(ANNOTATE::Record(third, &second, 3));
    records.Add(ANNOTATE::Record(second, &first, 2));
    records.Add(ANNOTATE::Record(first, nullptr, 1));
    CThreeChanges helper;
    std::unique_ptr<VFH::CMemReadStream> stream(ANNOTATE::NewTextStream(ANNOTATE::Text(third)));
    return new VWA::CFileData(stream.get(), records, helper, 4);
}

class AnnotateWndTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallAnnotateWindows(VWX::Services());
    }
    // Selects position of the selector as the user does: the frame hears the choice.
    static void Choose(VWA::CFrameTarnixAnnotate* frame, int position)
    {
        wxChoice* choice = frame->GetAnnotateWnd()->GetViewSelector();
        choice->SetSelection(position);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(position);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    // Whether the window answers the update of the command, and how.
    static int Update(VWA::CAnnotateWnd* window, int id)
    {
        wxUpdateUIEvent event(id);
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
        return event.GetSetEnabled() ? (event.GetEnabled() ? 1 : 0) : -1;
    }
    static void Command(VWA::CAnnotateWnd* window, int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
    }
    // The annotate frame on the 60 lines, laid out in a shown window of its own.
    static VWA::CFrameTarnixAnnotate* OpenFrame(wxFrame*& top)
    {
        top = new wxFrame(nullptr, wxID_ANY, L"annotate", wxDefaultPosition, wxSize(760, 520));
        auto* frame = new VWA::CFrameTarnixAnnotate(top, VWX::CPerspectivePtr(), MakeAnnotation(),
                                                    false, nullptr);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(frame, 1, wxEXPAND);
        top->SetSizer(sizer);
        top->Show();
        top->Layout();
        Pump();
        return frame;
    }
    static VCM::CArray<unsigned int> Lines(std::vector<unsigned> lines)
    {
        VCM::CArray<unsigned int> out;
        for (unsigned line : lines)
            out.Add(line);
        return out;
    }
};

TEST_F(AnnotateWndTest, ViewsLegendDetailsAndKeys)
{
    VWX::CDlgConfig(L"Annotations Frame", 0, 0).Write(L"View", 1L);
    auto* top = new wxFrame(nullptr, wxID_ANY, L"annotate", wxDefaultPosition, wxSize(760, 520));
    auto* frame = new VWA::CFrameTarnixAnnotate(top, VWX::CPerspectivePtr(), MakeAnnotation(),
                                                false, nullptr);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(frame, 1, wxEXPAND);
    top->SetSizer(sizer);
    top->Show();
    top->Layout();
    Pump();
    VWA::CAnnotateWnd* window = frame->GetAnnotateWnd();
    ASSERT_EQ(60u, window->GetNumberOfLines());

    // The stored view: "Changes by User".
    EXPECT_EQ(1, window->GetViewSelector()->GetSelection());
    EXPECT_EQ(L"Changes by User", window->GetDataInterpreter()->GetDisplayName());
    SettleScreen(300);
    Screenshot(top, "annotate_by_user");
    EXPECT_EQ("", CutShort(frame->GetToolbar()));
    EXPECT_EQ("", CutShort(window->GetTextCtrl()));

    // The tool tip keeps the server's texts as they are.
    EXPECT_EQ(VCM::CString(L"Change: CS&3 %d : Client: user3@host : Date: ") +
                  VCM::CTimestamp(1600000000L + 86400L * 3, 0).Format(wxDateTime::Local) +
                  L"\nfix 3%s",
              window->GetToolTipText(0));
    EXPECT_EQ(L"", window->GetToolTipText(60));

    // The legend by stream: three rows, names as they stand, the named palette.
    Command(window, VWA::ANNOTATE_CMD_LEGEND);
    VWA::CLegendDlg* legend = window->GetLegendDlg();
    ASSERT_TRUE(legend);
    EXPECT_TRUE(legend->IsShown());
    Choose(frame, 2);
    EXPECT_EQ(L"Changes by Stream", window->GetDataInterpreter()->GetDisplayName());
    EXPECT_EQ(3, legend->GetShownRows());
    EXPECT_EQ(L"R&D 3", legend->GetLabel(0)->GetLabelText());
    EXPECT_EQ(wxTheColourDatabase->Find(L"TURQUOISE"), legend->GetSwatch(0)->GetBackgroundColour());
    EXPECT_EQ("", CutShort(legend->GetLabel(2)));
    // By time: all 16 rows, lime green first.
    Choose(frame, 0);
    EXPECT_EQ(16, legend->GetShownRows());
    EXPECT_EQ(wxTheColourDatabase->Find(L"LIME GREEN"),
              legend->GetSwatch(0)->GetBackgroundColour());
    Choose(frame, 2);

    // The details: one change fills them, two empty them.
    Command(window, VWA::ANNOTATE_CMD_DETAILS);
    VWA::CChangesetDlg* details = window->GetChangesetDlg();
    ASSERT_TRUE(details);
    window->SetSelection(Lines({4, 5}));
    window->OnSelectionChanged();
    EXPECT_EQ(L"fix 2%s", details->GetDescription());
    auto* name = dynamic_cast<wxStaticText*>(details->FindWindow(XRCID("stcChangeText")));
    ASSERT_TRUE(name);
    EXPECT_EQ(L"CS&2 %d", name->GetLabelText());
    EXPECT_EQ("", CutShort(name));
    window->SetSelection(Lines({3, 4}));
    window->OnSelectionChanged();
    EXPECT_EQ(L"", details->GetDescription());
    EXPECT_EQ(L"", name->GetLabelText());
    // Closed by its button, the next toggle makes a fresh one.
    wxCommandEvent close(wxEVT_BUTTON, XRCID("btnClose"));
    close.SetEventObject(details->FindWindow(XRCID("btnClose")));
    details->ProcessWindowEvent(close);
    Pump();
    EXPECT_FALSE(window->GetChangesetDlg());
    Command(window, VWA::ANNOTATE_CMD_DETAILS);
    EXPECT_TRUE(window->GetChangesetDlg());

    // Updates: the window's own commands, four disabled ones, nothing for the others.
    EXPECT_EQ(0, Update(window, 20118));
    EXPECT_EQ(0, Update(window, 20126));
    EXPECT_EQ(0, Update(window, 20128));
    EXPECT_EQ(-1, Update(window, 20100));
    // The changeset dialog needs the repository's node factory, which this window lacks.
    EXPECT_EQ(0, Update(window, VWA::ANNOTATE_CMD_LAUNCH_CHANGESET));
    EXPECT_EQ(0, Update(window, VWA::ANNOTATE_CMD_FIND_NEXT));
    EXPECT_EQ(1, Update(window, VWA::ANNOTATE_CMD_LARGER));
    // Text size: larger while at most 20, smaller while above 5.
    const int size = window->GetFontSize();
    const int sizes[][3] = {{20, 1, 1}, {21, 0, 1}, {6, 1, 1}, {5, 1, 0}};
    for (const auto& row : sizes)
    {
        window->SetFontSize(row[0]);
        EXPECT_EQ(row[1], Update(window, VWA::ANNOTATE_CMD_LARGER)) << row[0];
        EXPECT_EQ(row[2], Update(window, VWA::ANNOTATE_CMD_SMALLER)) << row[0];
    }
    window->SetFontSize(size);
    // A size already handled is consumed; a new one goes on.
    wxSizeEvent same(window->GetSize(), window->GetId());
    same.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(same);
    wxSizeEvent again(window->GetSize(), window->GetId());
    again.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(again);
    EXPECT_FALSE(again.GetSkipped());

    // Keys on the text view: F7 and Shift+F7 move between blocks, Ctrl+F opens the find
    // dialog, after which F3 is enabled.
    Command(window, VWA::ANNOTATE_CMD_DETAILS);
    Command(window, VWA::ANNOTATE_CMD_LEGEND);
    EXPECT_FALSE(window->GetChangesetDlg()->IsShown());
    EXPECT_FALSE(legend->IsShown());
    top->Raise();
    ASSERT_TRUE(ClickAndWait(window->GetTextCtrl(),
                             [&] { return wxWindow::FindFocus() == window->GetTextCtrl(); }));
    window->SetSelection(Lines({0}));
    Pump();
    wxUIActionSimulator keys;
    keys.Char(WXK_F7);
    ASSERT_TRUE(PumpUntil([&] { return window->GetSelLineCount() == 6; }));
    EXPECT_EQ(4u, window->GetSelLineFromIdx(0));
    keys.Char(WXK_F7);
    ASSERT_TRUE(PumpUntil([&] { return window->GetSelLineCount() == 50; }));
    keys.Char(WXK_F7, wxMOD_SHIFT);
    ASSERT_TRUE(PumpUntil([&] { return window->GetSelLineCount() == 6; }));
    keys.Char('F', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return window->CanFindNext(); }));
    EXPECT_EQ(1, Update(window, VWA::ANNOTATE_CMD_FIND_NEXT));

    // Closing stores the view shown: "Changes by Stream".
    top->Close(true);
    frame->Close(true);
    DestroyWindows();
    EXPECT_EQ(2L, VWX::CDlgConfig(L"Annotations Frame", 0, 0).Read(L"View", 0L));
}

// The legend and the details as they show; Ctrl+C, F3, Shift+F3 and Ctrl+G by keys on the text
// view; a missing or incomplete details layout gives a message and no dialog.
TEST_F(AnnotateWndTest, DialogsOnScreenKeysAndMissingLayout)
{
    VWX::CDlgConfig(L"Annotations Frame", 0, 0).Write(L"View", 2L);
    wxFrame* top = nullptr;
    VWA::CFrameTarnixAnnotate* frame = OpenFrame(top);
    VWA::CAnnotateWnd* window = frame->GetAnnotateWnd();

    // The details layout missing, then lacking its controls.
    {
        const VCM::CString resources = VCM::CResourcePath::s_pszResourceZipPath;
        CTempDir folder;
        VCM::CResourcePath::s_pszResourceZipPath =
            VCM::CString((folder.Path() + "/").c_str(), wxConvUTF8);
        CModalHook boxes;
        boxes.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
        Command(window, VWA::ANNOTATE_CMD_DETAILS);
        EXPECT_FALSE(window->GetChangesetDlg());
        EXPECT_EQ(1u, boxes.m_aShown.size());
        folder.WriteFile("AnnotationsChangesetDlg.xrc",
                         "<?xml version=\"1.0\"?><resource><object class=\"wxDialog\" "
                         "name=\"AnnotationsChangesetDlg\"><object class=\"wxButton\" "
                         "name=\"btnClose\"><label>Close</label></object></object></resource>");
        Command(window, VWA::ANNOTATE_CMD_DETAILS);
        EXPECT_FALSE(window->GetChangesetDlg());
        EXPECT_EQ(2u, boxes.m_aShown.size());
        VCM::CResourcePath::s_pszResourceZipPath = resources;
    }

    // The legend by stream and the details of change 2, on screen.
    Command(window, VWA::ANNOTATE_CMD_LEGEND);
    VWA::CLegendDlg* legend = window->GetLegendDlg();
    ASSERT_TRUE(legend);
    SettleScreen(300);
    Screenshot(legend, "annotate_legend");
    EXPECT_EQ("", CutShort(legend->GetLabel(0)));
    window->SetSelection(Lines({4}));
    Command(window, VWA::ANNOTATE_CMD_DETAILS);
    VWA::CChangesetDlg* details = window->GetChangesetDlg();
    ASSERT_TRUE(details);
    EXPECT_EQ(L"fix 2%s", details->GetDescription());
    SettleScreen(300);
    Screenshot(details, "annotate_details");
    for (const char* name : {"stcChangeText", "stcClientText", "stcStream", "stcDateText"})
        EXPECT_EQ("", CutShort(details->FindWindow(XRCID(name)))) << name;
    Command(window, VWA::ANNOTATE_CMD_DETAILS);
    Command(window, VWA::ANNOTATE_CMD_LEGEND);

    top->Raise();
    ASSERT_TRUE(ClickAndWait(window->GetTextCtrl(),
                             [&] { return wxWindow::FindFocus() == window->GetTextCtrl(); }));
    wxUIActionSimulator keys;
    // Ctrl+C: the selected lines' text, on a clipboard emptied first.
    if (wxTheClipboard->Open())
    {
        wxTheClipboard->SetData(new wxTextDataObject(L"before"));
        wxTheClipboard->Close();
    }
    window->SetSelection(Lines({4, 5}));
    Pump();
    keys.Char('C', wxMOD_CONTROL);
    auto clipboard = []
    {
        wxTextDataObject data;
        if (wxTheClipboard->Open())
        {
            if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT))
                wxTheClipboard->GetData(data);
            wxTheClipboard->Close();
        }
        return data.GetText();
    };
    ASSERT_TRUE(WaitUntil([&] { return clipboard() != L"before"; }));
    EXPECT_EQ(L"middle 0\nmiddle 1\n", clipboard());

    // Ctrl+F, the text typed and Enter: the first match after the selection; F3 the next,
    // Shift+F3 back.
    window->SetSelection(Lines({0}));
    Pump();
    keys.Char('F', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return window->GetFindDlg() && window->GetFindDlg()->IsShown(); }));
    // The text as typed (typing into the combo box is the find dialog's own test), then its
    // Find Next button.
    window->GetFindDlg()->GetSearchCtrl()->SetValue(L"middle");
    ASSERT_TRUE(ClickAndWait(window->GetFindDlg()->FindWindow(wxID_OK),
                             [&] { return window->GetSelLineFromIdx(0) == 4; }));
    EXPECT_EQ(1, window->GetSelLineCount());
    window->GetFindDlg()->Show(false);
    top->Raise();
    const wxRect text = window->GetTextCtrl()->GetScreenRect();
    keys.MouseMove(text.x + text.width / 2, text.y + text.height / 2);
    window->GetTextCtrl()->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == window->GetTextCtrl(); }));
    keys.Char(WXK_F3);
    ASSERT_TRUE(WaitUntil([&] { return window->GetSelLineFromIdx(0) == 5; }));
    keys.Char(WXK_F3, wxMOD_SHIFT);
    ASSERT_TRUE(WaitUntil([&] { return window->GetSelLineFromIdx(0) == 4; }));

    // Ctrl+G: line 30 typed into the dialog and Enter selects it.
    CModalHook goTo;
    goTo.m_fAction = [&](wxDialog* dialog)
    {
        auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtLineNo")));
        ASSERT_TRUE(field);
        // A click into the field, then the number typed. Without a window manager the dialog
        // is never the active window, so the toolkit's focus stays where it was: the typed
        // text in the field is what shows that the keys reach it.
        wxUIActionSimulator typing;
        const wxRect rect = field->GetScreenRect();
        typing.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        Pump();
        typing.MouseClick();
        Pump();
        field->SelectAll();
        typing.Text("30");
        ASSERT_TRUE(WaitUntil([&] { return field->GetValue() == L"30"; }));
        typing.Char(WXK_RETURN);
    };
    keys.Char('G', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return window->GetSelLineFromIdx(0) == 29; }));
    EXPECT_EQ(1u, goTo.m_aShown.size());

    top->Close(true);
    frame->Close(true);
    DestroyWindows();
}

// The top line that shows a run: a short run centred, a long one from just above it.
TEST_F(AnnotateWndTest, NodeAndScrollPosition)
{
    struct TCase
    {
        unsigned m_nFirst, m_nCount, m_nVisible, m_nLines, m_nTop;
    };
    const TCase cases[] = {{100, 4, 40, 500, 82},
                           {100, 60, 40, 500, 99},
                           {3, 2, 40, 500, 0},
                           {0, 50, 40, 500, 0},
                           {10, 4, 40, 20, 2}};
    for (const TCase& c : cases)
        EXPECT_EQ(c.m_nTop,
                  VWA::CAnnotateWnd::TopLineFor(c.m_nFirst, c.m_nCount, c.m_nVisible, c.m_nLines))
            << c.m_nFirst << "/" << c.m_nCount;

    // The node: title with the short path, one window, then none; data never opened is freed
    // with the factory (the leak checker watches it).
    auto factory = std::make_unique<VWX::CReposNodeFactory>();
    VCM::CFilePath path;
    path.Parse(L"a/very/long/path/to/some/deeply/nested/folder/of/the/project/file.txt");
    VWX::CAnnotateHistoryNodePtr node = factory->GetAnnotateHistoryNode(path, MakeAnnotation());
    ASSERT_TRUE(node.IsOk());
    VWX::CNodePtr other = factory->GetAnnotateHistoryNode(path, MakeAnnotation());
    ASSERT_TRUE(other.IsOk());
    EXPECT_NE(node->GetID(), other->GetID());
    EXPECT_EQ(VWX::IWndDetail::WND_ANNOTATE, node->GetDisplayWndType());
    VWX::IWndDetail* shown = node->GetDisplayWnd(VWX::CPerspectivePtr(), nullptr, 0);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(dynamic_cast<VWA::CFrameTarnixAnnotate*>(shown));
    EXPECT_EQ(VWX::CAnnotateHistoryNode::TitleFor(path), node->GetTitle());
    EXPECT_EQ(0, node->GetTitle().Find(L"Tarnix Annotate - ["));
    EXPECT_LE(node->GetTitle().length(), std::wstring(L"Tarnix Annotate - []").size() + 50);
    EXPECT_EQ(nullptr, node->GetDisplayWnd(VWX::CPerspectivePtr(), nullptr, 0));
    VCM::CFilePath brief;
    brief.Parse(L"src/a.c");
    EXPECT_EQ(L"Tarnix Annotate - [/src/a.c]", VWX::CAnnotateHistoryNode::TitleFor(brief));
    shown->GetWxWnd()->Destroy();
    Pump();
    node = VWX::CAnnotateHistoryNodePtr();
    other = VWX::CNodePtr();
    factory.reset();
}

} // namespace
} // namespace TARNIX::TEST
