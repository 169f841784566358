// The merge tool dialog as the connection proxy runs it: the title, the status bar, F7 and
// the conflict tools from the keyboard and the tool bar, sides taken from the tools and from the
// panes' menu opened by its keys, Accept File, and what closing asks and saves; a read-only output
// keeps its bytes and the dialog open.

#include "vwm/VWMMergeFrame.h"
#include "VWMGuiTestBase.h"
#include "common/TestTempDir.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/diff/VWXDiffHeaderCtrl.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/services/VWXEmbeddedMerge.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXCommonMenu.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

namespace TARNIX::TEST::MergeFrameCases
{
namespace
{

using VWM::CMergeCtrl;
using VWM::CMergeFrame;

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

// Lines 1-12 of a text, with line 3 changed on the left only, line 7 changed on both sides
// differently, line 11 changed on the right only.
std::string Version(const char* third, const char* seventh, const char* eleventh,
                    const char* end = "\n")
{
    std::string text;
    for (int i = 1; i <= 12; ++i)
    {
        std::string line = "line number " + std::to_string(i) + " of the notes";
        if (i == 3 && third)
            line = third;
        if (i == 7 && seventh)
            line = seventh;
        if (i == 11 && eleventh)
            line = eleventh;
        text += line + end;
    }
    return text;
}

class MergeFrameTest : public CMergeToolGuiTest
{
protected:
    void SetUp() override
    {
        CMergeToolGuiTest::SetUp();
        VWM::InstallMergeTool(VWX::Services());
        VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", 1, false, false,
                               L"", L"", false, false, false);
        m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>(
            new VRM::CConnectionProxyGUI(entry, false));
        m_oProxy->SetFrame(m_pFrame);
        // No file type configured for it: the built-in merge.
        m_tType.SetMIMEType(L"text", L"x-notes");
        m_tType.SetEncodingType(VFH::ENC_DETECT);
        m_strBase = Version(nullptr, nullptr, nullptr);
        m_strOne = Version("the left's third line", "the left's seventh", nullptr);
        m_strTwo = Version(nullptr, "the right's seventh", "the right's eleventh");
    }
    void TearDown() override
    {
        m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>();
        CMergeToolGuiTest::TearDown();
    }

    // Runs the merge through the proxy into output; the action drives the dialog, boxes are
    // answered by m_fAnswer (their texts collected) and the dialog must be closed by the
    // action.
    bool Run(const std::string& output, const std::function<void(CMergeFrame&)>& action)
    {
        auto open = [this](const std::string& name, const std::string& bytes)
        {
            auto stream = std::make_unique<VFH::CFileReadStream>();
            EXPECT_TRUE(stream->Open(wxString::FromUTF8(m_tDir.WriteFile(name, bytes)).wc_str(),
                                     VFH::STREAM_TEXT | VFH::STREAM_DISABLE_LINE_ENDINGS));
            stream->SetEncoding(VFH::ENC_DETECT, VFH::ENC_UTF32);
            return stream;
        };
        auto base = open("base.txt", m_strBase);
        auto one = open("one.txt", m_strOne);
        auto two = open("two.txt", m_strTwo);
        CModalHook hook;
        bool acted = false;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (dynamic_cast<CMergeFrame*>(dialog))
                return static_cast<int>(wxID_NONE);
            m_aBoxes.push_back(Text(dialog).utf8_string());
            return m_fAnswer ? m_fAnswer(Text(dialog).utf8_string()) : static_cast<int>(wxID_OK);
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* frame = dynamic_cast<CMergeFrame*>(dialog);
            if (!frame)
                return;
            acted = true;
            ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
            Pump(6);
            action(*frame);
            if (frame->IsModal())
            {
                ADD_FAILURE() << "the dialog stayed open";
                frame->EndModal(wxID_CANCEL);
            }
        };
        VRW::CWorkspacePtr none;
        const bool saved = m_oProxy->RunMerge(
            nullptr, base.get(), one.get(), two.get(), VCM::CString(wxString::FromUTF8(output)),
            none, L"notes.txt", L"notes.txt (mine)", L"notes.txt (theirs)", m_tType, true);
        EXPECT_TRUE(acted);
        return saved;
    }
    static void Press(wxWindow* target, int key, int modifiers = wxMOD_NONE)
    {
        target->SetFocus();
        Pump();
        wxUIActionSimulator input;
        input.Char(key, modifiers);
        Pump(6);
    }
    // A tool of the merge window's bar, as a click sends it.
    static void Tool(CMergeFrame& frame, int id)
    {
        wxToolBar* bar = frame.GetMergeWnd()->GetToolBar();
        ASSERT_NE(bar->FindById(id), nullptr) << id;
        wxCommandEvent click(wxEVT_TOOL, id);
        click.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(click);
        Pump();
    }
    static bool Enabled(CMergeFrame& frame, int id)
    {
        wxUpdateUIEvent update(id);
        frame.GetMergeWnd()->GetMergeCtrl()->GetEventHandler()->ProcessEvent(update);
        return update.GetEnabled();
    }
    static std::vector<unsigned> Selection(CMergeCtrl* ctrl)
    {
        std::vector<unsigned> lines;
        for (int i = 0; i < ctrl->GetSelLineCount(); ++i)
            lines.push_back(ctrl->GetSelLineFromIdx(i));
        return lines;
    }
    static void Close(CMergeFrame& frame)
    {
        Press(frame.GetMergeWnd()->GetMergeCtrl()->GetLeftPane(), WXK_ESCAPE);
        Pump(6);
    }

    CTempDir m_tDir;
    VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI> m_oProxy;
    VDB::TMIMERecord m_tType;
    std::string m_strBase, m_strOne, m_strTwo;
    std::vector<std::string> m_aBoxes;
    std::function<int(const std::string&)> m_fAnswer;
};

TEST_F(MergeFrameTest, KeysToolsAndSidesResolveTheMergeAndCloseSavesIt)
{
    const std::string output = m_tDir.Sub("merged.txt"); // not there yet: it is made
    const bool saved =
        Run(output,
            [&](CMergeFrame& frame)
            {
                CMergeCtrl* ctrl = frame.GetMergeWnd()->GetMergeCtrl();
                EXPECT_EQ(frame.GetTitle(), L"Tarnix Merge - [notes.txt]");
                EXPECT_EQ(frame.GetMergeWnd()->GetToolBar()->GetToolBitmapSize(), wxSize(16, 16));
                {
                    // Three files and no server change: View Original Change is there, off.
                    wxToolBar* tools = frame.GetMergeWnd()->GetToolBar();
                    ASSERT_NE(tools->FindById(VWM::CMergeWnd::TOOL_VIEW_ORIGINAL_CHANGE), nullptr);
                    tools->UpdateWindowUI();
                    EXPECT_FALSE(tools->GetToolEnabled(VWM::CMergeWnd::TOOL_VIEW_ORIGINAL_CHANGE));
                }
                ASSERT_NE(ctrl->GetLeftHeader(), nullptr);
                EXPECT_EQ(ctrl->GetLeftHeader()->GetLabel(), L"notes.txt (mine)");
                ASSERT_TRUE(frame.GetMergeData().HasConflict());
                // The first change is selected: the left's line 3.
                EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{2}));
                VWX::CDiffStatusbar* bar = frame.GetStatusBar();
                EXPECT_EQ(bar->GetStatusText(2), L"Diff 1 of 3")
                    << "the right's own change is a block too";
                EXPECT_EQ(bar->GetStatusText(3), L"Line 3 of 13");
                // F7 and Shift+F7 from each pane, the merged one included.
                for (wxWindow* pane : {static_cast<wxWindow*>(ctrl->GetLeftPane()),
                                       static_cast<wxWindow*>(ctrl->GetRightPane()),
                                       static_cast<wxWindow*>(ctrl->GetMergedPane())})
                {
                    ctrl->GotoLine(0);
                    Press(pane, WXK_F7);
                    EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{2})) << pane->GetName();
                    Press(pane, WXK_F7);
                    EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{6})) << pane->GetName();
                    EXPECT_EQ(bar->GetStatusText(1), L"Conflict 1 of 1") << pane->GetName();
                    Press(pane, WXK_F7, wxMOD_SHIFT);
                    EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{2})) << pane->GetName();
                }
                // The change of the right alone is no change to step to.
                ctrl->GotoLine(6);
                EXPECT_FALSE(ctrl->HasNextChanges());
                // The conflict tools.
                ctrl->GotoLine(0);
                EXPECT_FALSE(Enabled(frame, CMergeCtrl::CMD_PREV_CONFLICT));
                Tool(frame, CMergeCtrl::CMD_NEXT_CONFLICT);
                EXPECT_EQ(Selection(ctrl), (std::vector<unsigned>{6}));
                SettleScreen();
                HelpPicture(Screenshot(&frame, "merge-dialog-conflict"), "tarnix-user-guide",
                            "merge-tool");
                EXPECT_EQ(CutShort(ctrl), "");
                EXPECT_EQ(CutShort(frame.GetMergeWnd()->GetToolBar()), "");
                // Select Left from the tool bar resolves the conflict with the left's line.
                Tool(frame, CMergeCtrl::CMD_SELECT_LEFT);
                EXPECT_FALSE(frame.GetMergeData().HasConflict());
                EXPECT_EQ(ctrl->GetMergedPane()->GetLine(6).Trim(), L"the left's seventh");
                SettleScreen();
                Screenshot(&frame, "merge-dialog-select-left");
                // Esc asks to save; Yes writes the result and closes.
                m_fAnswer = [](const std::string&) { return static_cast<int>(wxID_YES); };
                Close(frame);
            });
    EXPECT_TRUE(saved);
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "Do you want to save your changes?");
    EXPECT_EQ(CTempDir::ReadFile(output),
              Version("the left's third line", "the left's seventh", "the right's eleventh"));
}

// The upper panes' pop-up menu from the keyboard, as a user without a mouse resolves the
// conflict: F7 to it, the Menu key or Shift+F10 opens the menu below the conflict's line in
// the pane the keyboard is in, the arrows and Return take one of its sides, and Esc then
// Yes saves what the merged pane shows.
TEST_F(MergeFrameTest, TheKeysOpenThePanesMenuAtTheConflictAndItsItemTakesASide)
{
    struct TCase
    {
        bool right;    // the pane the keyboard is in
        int key;       // and the key that opens its menu
        int modifiers; //
        const wchar_t* item;
        const char* seventh; // the merged line 7 once the item ran
    };
    const TCase cases[] = {
        {false, WXK_MENU, wxMOD_NONE, L"Select Left", "the left's seventh\n"},
        {true, WXK_F10, wxMOD_SHIFT, L"Select Right", "the right's seventh\n"},
        {false, WXK_F10, wxMOD_SHIFT, L"Select Left Then Right",
         "the left's seventh\nthe right's seventh\n"},
        {true, WXK_MENU, wxMOD_NONE, L"Select Base", "line number 7 of the notes\n"},
    };
    int shot = 0;
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(wxString(test.item).utf8_string());
        m_aBoxes.clear();
        const std::string output = m_tDir.Sub("keyed.txt");
        std::remove(output.c_str());
        std::string items, place;
        bool found = false;
        const bool saved = Run(
            output,
            [&](CMergeFrame& frame)
            {
                CMergeCtrl* ctrl = frame.GetMergeWnd()->GetMergeCtrl();
                VWX::CTextCtrl* pane = test.right ? ctrl->GetRightPane() : ctrl->GetLeftPane();
                ctrl->GotoLine(0);
                Press(pane, WXK_F7);
                Press(pane, WXK_F7);
                ASSERT_EQ(Selection(ctrl), (std::vector<unsigned>{6}));
                EXPECT_EQ(frame.GetStatusBar()->GetStatusText(1), L"Conflict 1 of 1");
                // The menu runs a loop of its own below the key: a timer of that loop finds
                // it, notes its place and items, and walks down to the item. Over the dialog
                // the pane itself shows it, and tells of it as it opens.
                wxMenu* open = nullptr;
                pane->Bind(wxEVT_MENU_OPEN,
                           [&](wxMenuEvent& event)
                           {
                               open = event.GetMenu();
                               event.Skip();
                           });
                pane->Bind(wxEVT_MENU_CLOSE,
                           [&](wxMenuEvent& event)
                           {
                               open = nullptr;
                               event.Skip();
                           });
                wxTimer ticks;
                bool shown = false;
                ticks.Bind(wxEVT_TIMER,
                           [&](wxTimerEvent&)
                           {
                               wxMenu* menu = open;
                               if (!menu || shown)
                                   return;
                               shown = true;
                               ticks.Stop();
                               const int height = ctrl->GetFontHeight();
                               const int top =
                                   (6 - static_cast<int>(pane->GetFirstVisibleLine())) * height;
                               const wxPoint at =
                                   pane->ScreenToClient(m_pFrame->GetPopupMenuPlace());
                               if (at.x != 0 || at.y < top || at.y > top + height + 1)
                               {
                                   std::ostringstream text;
                                   text << "at " << at.x << "," << at.y << ", the line at 0,"
                                        << top;
                                   place = text.str();
                               }
                               int downs = 0;
                               for (wxMenuItem* item : menu->GetMenuItems())
                               {
                                   items += item->IsSeparator()
                                                ? "| "
                                                : item->GetItemLabelText().utf8_string() + "; ";
                                   if (found || item->IsSeparator() || !item->IsEnabled())
                                       continue;
                                   ++downs;
                                   found = item->GetItemLabelText() == test.item;
                               }
                               if (shot++ == 0)
                               {
                                   SettleScreen();
                                   Screenshot(&frame, "merge-dialog-keyboard-menu");
                               }
                               wxUIActionSimulator keys;
                               for (int i = 0; found && i < downs; ++i)
                                   keys.Char(WXK_DOWN);
                               keys.Char(found ? WXK_RETURN : WXK_ESCAPE);
                           });
                ticks.Start(20);
                Press(pane, test.key, test.modifiers);
                EXPECT_TRUE(WaitUntil([&] { return shown && !m_pFrame->GetShownPopupMenu(); }, 30));
                ticks.Stop();
                Pump(6);
                EXPECT_TRUE(shown) << "no menu";
                EXPECT_TRUE(found) << items;
                EXPECT_EQ(place, "") << items;
                EXPECT_FALSE(frame.GetMergeData().HasConflict()) << items;
                // Esc asks to save; Yes writes what the merged pane shows and closes.
                m_fAnswer = [](const std::string&) { return static_cast<int>(wxID_YES); };
                Press(pane, WXK_ESCAPE);
            });
        EXPECT_TRUE(saved);
        EXPECT_EQ(m_aBoxes, (std::vector<std::string>{"Do you want to save your changes?"}));
        std::string expected = Version("the left's third line", nullptr, "the right's eleventh");
        const std::string base = "line number 7 of the notes\n";
        expected.replace(expected.find(base), base.size(), test.seventh);
        EXPECT_EQ(CTempDir::ReadFile(output), expected);
    }
}

// The dialog shrunk as far as a user can drag it, and the merge tool in a host window made as
// small: it keeps the room its scroll bars, buttons and panes need, and the toolkit reports no
// control sized below its least size (the tests' main fails on any such report, and standard
// error is read as well).
TEST_F(MergeFrameTest, ShrunkAsFarAsItGoesTheToolKeepsTheRoomItsControlsNeed)
{
    CCapturedStderr captured(m_tDir.Sub("stderr.txt"));
    wxSize least;
    Run(m_tDir.Sub("merged.txt"),
        [&](CMergeFrame& frame)
        {
            for (const wxSize& size : {wxSize(400, 300), wxSize(150, 100), wxSize(20, 20)})
            {
                frame.SetSize(size);
                Pump(6);
                SettleScreen();
            }
            least = frame.GetSize();
            Screenshot(&frame, "merge-dialog-shrunk");
            // Nothing resolved: the work is discarded.
            m_fAnswer = [](const std::string&) { return static_cast<int>(wxID_YES); };
            Close(frame);
        });
    // The tool bar's tools and both panes' headers stay whole.
    EXPECT_GE(least.GetWidth(), 300) << least.GetHeight();
    EXPECT_GE(least.GetHeight(), 200) << least.GetWidth();

    // Embedded in a window of the host's, as the resolve view holds it.
    {
        auto* host = new wxFrame(nullptr, wxID_ANY, L"host", wxDefaultPosition, wxSize(800, 600));
        auto* panel = new wxPanel(host);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* merge = new VWM::CMergeWnd(panel, false, nullptr);
        sizer->Add(merge, 1, wxEXPAND);
        panel->SetSizer(sizer);
        // A host laid out by its sizers takes the merge window's least size as its own.
        auto* hostSizer = new wxBoxSizer(wxVERTICAL);
        hostSizer->Add(panel, 1, wxEXPAND);
        host->SetSizerAndFit(hostSizer);
        ASSERT_GT(merge->GetMinSize().GetHeight(), 0);
        host->Show();
        Pump(6);
        for (const wxSize& size : {wxSize(400, 300), wxSize(150, 100), wxSize(20, 20)})
        {
            host->SetSize(size);
            Pump(6);
            SettleScreen();
        }
        const wxSize held = merge->GetSize();
        EXPECT_GE(held.GetWidth(), merge->GetMinSize().GetWidth());
        EXPECT_GE(held.GetHeight(), merge->GetMinSize().GetHeight());
        host->Destroy();
        Pump(6);
    }
    captured.Restore();
    const std::vector<std::string> complaints = captured.GtkComplaints();
    EXPECT_TRUE(complaints.empty())
        << complaints.size()
        << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
}

// The lower pane of a splitter, as the resolve view shows it: however the host's sash and size
// fall, the merge window keeps the height its tools, panes and scroll bars need, and the
// toolkit lays nothing out below its least size.
TEST_F(MergeFrameTest, InTheLowerPaneOfASplitterTheMergeWindowKeepsItsLeastHeight)
{
    CCapturedStderr captured(m_tDir.Sub("stderr.txt"));
    struct TCase
    {
        wxSize host;
        int sash; // from the top; negative: from the bottom
    };
    const TCase cases[] = {
        {wxSize(800, 600), -60},  {wxSize(800, 600), -20}, {wxSize(600, 420), 300},
        {wxSize(1000, 800), 600}, {wxSize(500, 400), -25},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.host.GetWidth()) + "x" + std::to_string(c.host.GetHeight()) +
                     " sash " + std::to_string(c.sash));
        auto* host = new wxFrame(nullptr, wxID_ANY, L"host", wxDefaultPosition, c.host);
        auto* splitter = new wxSplitterWindow(host, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                              wxSP_3D | wxSP_LIVE_UPDATE | wxCLIP_CHILDREN);
        splitter->SetMinimumPaneSize(20);
        auto* top = new wxPanel(splitter);
        // Made and filled through the makers the resolve view uses.
        VWX::IEmbeddedMerge* embedded =
            VWX::Services().Get<VWX::CEmbeddedMergeMakers>().m_fWindow(splitter, nullptr);
        ASSERT_NE(embedded, nullptr);
        std::unique_ptr<VWX::IMergeModel> model(
            VWX::Services().Get<VWX::CEmbeddedMergeMakers>().m_fModel());
        {
            auto open = [this](const std::string& name, const std::string& bytes)
            {
                auto stream = std::make_unique<VFH::CFileReadStream>();
                EXPECT_TRUE(stream->Open(wxString::FromUTF8(m_tDir.WriteFile(name, bytes)).wc_str(),
                                         VFH::STREAM_TEXT | VFH::STREAM_DISABLE_LINE_ENDINGS));
                stream->SetEncoding(VFH::ENC_DETECT, VFH::ENC_UTF32);
                return stream;
            };
            std::string many;
            for (int i = 0; i < 200; ++i)
                many += "a line long enough to be scrolled across in a narrow pane, number " +
                        std::to_string(i) + "\n";
            auto base = open("base.txt", many + m_strBase);
            auto one = open("one.txt", many + m_strOne);
            auto two = open("two.txt", many + m_strTwo);
            model->Init(base.get(), one.get(), two.get());
        }
        wxWindow* merge = embedded->GetWindow();
        embedded->Populate(model.get(), VCM::CString(wxString::FromUTF8(m_tDir.Sub("out.txt"))),
                           m_tType, L"notes.txt", L"notes.txt (mine)", L"notes.txt (theirs)");
        splitter->SplitHorizontally(top, merge, c.sash);
        host->Show();
        ASSERT_TRUE(PumpUntil([host] { return host->IsShownOnScreen(); }));
        Pump(6);
        SettleScreen();
        const int least = merge->GetEffectiveMinSize().GetHeight();
        EXPECT_GE(merge->GetSize().GetHeight(), least);
        // A drag of the sash towards the bottom stops where the window keeps its height.
        splitter->SetSashPosition(splitter->GetClientSize().GetHeight() - 10);
        Pump(6);
        EXPECT_GE(merge->GetSize().GetHeight(), least);
        if (c.sash == -60)
            Screenshot(host, "merge-in-splitter");
        embedded->Reset();
        host->Destroy();
        Pump(6);
    }
    captured.Restore();
    const std::vector<std::string> complaints = captured.GtkComplaints();
    EXPECT_TRUE(complaints.empty())
        << complaints.size()
        << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
}

TEST_F(MergeFrameTest, ClosingWithAConflictAsksToDiscardAndAReadOnlyOutputKeepsItsBytes)
{
    const std::string output = m_tDir.WriteFile("kept.txt", "the old result\n");
    bool stayed = false;
    EXPECT_FALSE(Run(output,
                     [&](CMergeFrame& frame)
                     {
                         // A key typed in the merged pane changes nothing of the question:
                         // with the conflict open there is nothing to save.
                         CMergeCtrl* ctrl = frame.GetMergeWnd()->GetMergeCtrl();
                         ctrl->GotoLine(0);
                         Press(ctrl->GetMergedPane(), 'x');
                         ASSERT_TRUE(ctrl->GetMergedPane()->IsModified());
                         // No keeps the dialog open.
                         m_fAnswer = [](const std::string&) { return static_cast<int>(wxID_NO); };
                         Close(frame);
                         stayed = frame.IsModal();
                         m_fAnswer = [](const std::string&) { return static_cast<int>(wxID_YES); };
                         Close(frame);
                     }));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(m_aBoxes.size(), 2u);
    EXPECT_EQ(m_aBoxes[0], "Are you sure you want to discard all changes?");
    EXPECT_EQ(m_aBoxes[1], "Are you sure you want to discard all changes?");
    EXPECT_EQ(CTempDir::ReadFile(output), "the old result\n");

    // Accept File on the right, then a save refused by a read-only output: the old bytes
    // stay and so does the dialog; No then closes without saving.
    ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
    m_aBoxes.clear();
    stayed = false;
    EXPECT_FALSE(Run(output,
                     [&](CMergeFrame& frame)
                     {
                         CMergeCtrl* ctrl = frame.GetMergeWnd()->GetMergeCtrl();
                         ASSERT_NE(ctrl->GetAcceptButton(false), nullptr);
                         wxCommandEvent click(wxEVT_BUTTON, CMergeCtrl::CMD_ACCEPT_FILE_2);
                         click.SetEventObject(ctrl->GetAcceptButton(false));
                         ctrl->GetAcceptButton(false)->GetEventHandler()->ProcessEvent(click);
                         EXPECT_FALSE(frame.GetMergeData().HasConflict());
                         m_fAnswer = [](const std::string& text) {
                             return static_cast<int>(
                                 text.find("save") != std::string::npos ? wxID_YES : wxID_OK);
                         };
                         Close(frame);
                         stayed = frame.IsModal();
                         m_fAnswer = [](const std::string& text) {
                             return static_cast<int>(
                                 text.find("save") != std::string::npos ? wxID_NO : wxID_OK);
                         };
                         Close(frame);
                     }));
    EXPECT_TRUE(stayed);
    ASSERT_GE(m_aBoxes.size(), 3u);
    EXPECT_EQ(m_aBoxes[1], "File is Readonly. Make file writable before saving.");
    EXPECT_EQ(CTempDir::ReadFile(output), "the old result\n");
}

TEST_F(MergeFrameTest, AcceptFileSavesThatFilesBytes)
{
    // CR LF on both sides: one line-end style throughout.
    m_strBase = Version(nullptr, nullptr, nullptr, "\r\n");
    m_strOne = Version("the left's third line", "the left's seventh", nullptr, "\r\n");
    m_strTwo = Version(nullptr, "the right's seventh", "the right's eleventh", "\r\n");
    for (const bool left : {true, false})
    {
        const std::string output = m_tDir.Sub(left ? "left.out" : "right.out");
        EXPECT_TRUE(Run(output,
                        [&](CMergeFrame& frame)
                        {
                            CMergeCtrl* ctrl = frame.GetMergeWnd()->GetMergeCtrl();
                            ctrl->AcceptFile(left ? VWM::CMergeTextCtrl::SIDE_FILE_1
                                                  : VWM::CMergeTextCtrl::SIDE_FILE_2);
                            Tool(frame, CMergeCtrl::CMD_SAVE);
                            EXPECT_TRUE(ctrl->IsSaved());
                            m_fAnswer = [](const std::string&)
                            { return static_cast<int>(wxID_NO); };
                            Close(frame);
                        }));
        EXPECT_TRUE(CTempDir::ReadFile(output) == (left ? m_strOne : m_strTwo)) << left;
    }
}

TEST_F(MergeFrameTest, TheSecondRunOpensWhereTheFirstLeftWithTheMainWindowsToolSize)
{
    m_pFrame->SetToolbarStatus(VWX::TOOLBAR_LARGE);
    m_fAnswer = [](const std::string&) { return static_cast<int>(wxID_YES); };
    const wxSize size(760, 540);
    Run(m_tDir.Sub("first.out"),
        [&](CMergeFrame& frame)
        {
            EXPECT_EQ(frame.GetMergeWnd()->GetToolBar()->GetToolBitmapSize(), wxSize(24, 24));
            frame.SetSize(size);
            Pump(6);
            Close(frame);
        });
    wxSize second;
    Run(m_tDir.Sub("second.out"),
        [&](CMergeFrame& frame)
        {
            second = frame.GetSize();
            Close(frame);
        });
    EXPECT_EQ(second, size);
}

TEST_F(MergeFrameTest, InputsWithANulAreNeverSavedAsDots)
{
    m_strOne = std::string("before\0after\n", 13) + m_strOne;
    const std::string output = m_tDir.Sub("nul.out");
    EXPECT_FALSE(
        Run(output,
            [&](CMergeFrame& frame)
            {
                EXPECT_TRUE(frame.GetMergeData().HasReplacedCharacters());
                frame.GetMergeWnd()->GetMergeCtrl()->AcceptFile(VWM::CMergeTextCtrl::SIDE_FILE_1);
                m_fAnswer = [](const std::string& text) {
                    return static_cast<int>(text.find("save your") != std::string::npos ? wxID_YES
                                                                                        : wxID_OK);
                };
                Close(frame);
                EXPECT_TRUE(frame.IsModal()) << "the failed save keeps the dialog";
                m_fAnswer = [](const std::string& text) {
                    return static_cast<int>(text.find("save your") != std::string::npos ? wxID_NO
                                                                                        : wxID_OK);
                };
                Close(frame);
            }));
    ASSERT_GE(m_aBoxes.size(), 2u);
    EXPECT_EQ(m_aBoxes[1], "The merged file cannot be saved: the files hold NUL characters, "
                           "which the merge tool cannot keep.");
    struct stat info;
    EXPECT_NE(::stat(output.c_str(), &info), 0) << "nothing written";
}

} // namespace
} // namespace TARNIX::TEST::MergeFrameCases
