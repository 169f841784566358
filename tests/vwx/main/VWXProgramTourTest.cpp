// The program's main window as a new user first sees it, with every window family installed as
// the entry point installs them: a fresh home, one server registered whose only repository is
// the last one used, the window at its default size. Every perspective is shown in turn from
// the perspective menu, and the Stream Wizard is opened on main. GTK reports a control sized
// below its least size on standard error; the tour fails on any Gtk-CRITICAL or Gtk-WARNING
// printed on the way (the tests' main fails the running test on those it hears of, and the
// captured standard error catches the rest), and on a perspective label cut short. The bar
// follows the menu's order, and Tab goes round the panes of each perspective.

#include "VWXMainStartup.h"

#include "peer/PeerReports.h"
#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXMenuTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/controls/VWXTextCtrl.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/frame/VWXHTMLWindow.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXStreamSelectionInterface.h"
#include "vwxchangesets/VWXFileHistoryDlg.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspacePropSheet.h"
#include "vwxworkspace/VWXWsPsp.h"
#include "vwxworkspace/VWXWsPspCtrler.h"

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/html/helpfrm.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Whether the toolkit shows the window's widget: a tool bar that lacks the room for its last
// tools unmaps them without telling the window.
bool Mapped(wxWindow* window)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped");
    if (!symbol)
        return window->IsShownOnScreen();
    int (*mapped)(void*) = nullptr;
    std::memcpy(&mapped, &symbol, sizeof mapped);
    return mapped(window->GetHandle()) != 0;
}

// Why a tool's label does not show whole: empty when it is on screen within the bar and as wide
// as its text.
std::string LabelCut(wxWindow* bar, wxWindow* label)
{
    const wxRect shown = label->GetScreenRect();
    const wxRect room = bar->GetScreenRect();
    std::ostringstream why;
    if (!label->IsShownOnScreen() || !Mapped(label))
        why << "not shown";
    else if (shown.GetWidth() < label->GetBestSize().GetWidth())
        why << shown.GetWidth() << " wide for a text of " << label->GetBestSize().GetWidth();
    else if (!room.Contains(shown))
        why << "right edge " << shown.GetRight() << " beyond the bar's " << room.GetRight();
    return why.str();
}

// The rows of the first list shown in the window whose first column is "NAME", each "name |
// description"; empty when there is none.
std::vector<std::string> NamedListRows(wxWindow* window)
{
    std::vector<std::string> rows;
    auto* list = dynamic_cast<wxListCtrl*>(window);
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    if (list && list->IsShownOnScreen() && list->GetColumnCount() >= 2 &&
        list->GetColumn(0, header) && header.GetText() == L"NAME")
    {
        for (long i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(std::string(list->GetItemText(i, 0).utf8_str()) + " | " +
                           std::string(list->GetItemText(i, 1).utf8_str()));
        return rows;
    }
    for (wxWindow* child : window->GetChildren())
    {
        rows = NamedListRows(child);
        if (!rows.empty())
            return rows;
    }
    return rows;
}

// The header of the first column of the first list shown within the window; empty when none.
std::string ShownListHeader(wxWindow* window)
{
    if (auto* list = dynamic_cast<wxListCtrl*>(window);
        list && list->IsShownOnScreen() && list->GetColumnCount() > 0)
    {
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        return list->GetColumn(0, header) ? header.GetText().utf8_string() : std::string();
    }
    for (wxWindow* child : window->GetChildren())
        if (std::string header = ShownListHeader(child); !header.empty())
            return header;
    return std::string();
}

// What the status bar must show with the perspective in front: the text of the list it shows,
// else nothing.
std::string PerspectiveStatus(VWX::CPerspective& perspective)
{
    VWX::IWndDetail* view = perspective.GetDisplayIWnd();
    VWX::CNodePtr node = dynamic_cast<VWX::CListView*>(view) ? view->GetNode() : VWX::CNodePtr();
    return node.IsOk() ? node->GetStatusText().utf8_string() : std::string();
}

// Presses Tab until the keyboard reaches `expected`: on a page of links each press goes to the
// page's next link, every one met once and none skipped, and past the last on to the next pane.
void TabTo(wxWindow* expected, const std::string& what)
{
    const auto there = [expected]
    {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == expected || expected->IsDescendant(focus));
    };
    auto* links = dynamic_cast<VWX::CLinkHtmlWindow*>(wxWindow::FindFocus());
    std::vector<std::string> seen;
    if (links)
    {
        seen.push_back(links->GetKeyboardLink().utf8_string());
        EXPECT_NE(seen.back(), "") << "a page of links holds the keyboard on no link, " << what;
    }
    for (int press = 0; press < 10; ++press)
    {
        const wxString before = links ? links->GetKeyboardLink() : wxString();
        wxUIActionSimulator().Char(WXK_TAB);
        PumpUntil(
            [&]
            {
                return there() ||
                       (links && wxWindow::FindFocus() == links &&
                        links->GetKeyboardLink() != before && !links->GetKeyboardLink().empty());
            });
        if (there() || !links || wxWindow::FindFocus() != links)
            break;
        const std::string link = links->GetKeyboardLink().utf8_string();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), link), 0) << link << " again, " << what;
        seen.push_back(link);
    }
    EXPECT_TRUE(there()) << what << " missed after the links " << ::testing::PrintToString(seen);
}

class ProgramTourTest : public CGuiTest, public ::testing::WithParamInterface<unsigned int>
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallProgram(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_oModel.AddFileType({"application/generic", "", "*.bin", "b"});
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        TModelSubmitItem item;
        item.m_strPath = "/notes.txt";
        item.m_strContent = "notes\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "first", {item}, result, why)) << why;
        // A folder and a report at the top of the reports tree.
        TModelReport folder;
        folder.m_bFolder = true;
        folder.m_strName = "Weekly";
        folder.m_strDescription = "every week";
        m_oModel.Reports().Add(folder);
        TModelReport report;
        report.m_strName = "Status";
        report.m_strDescription = "where things stand";
        report.m_strFileExtension = "HTML Files (*.html)|*.html";
        m_oModel.Reports().Add(report);
        m_oModel.SetReposAccess(m_nRepos, GetParam());
        m_oServer.Start();
    }
    void TearDown() override
    {
        // The main window holds the repository's node: it goes before the nodes.
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }

    // The first start's register-server wizard filled in as the user fills it, until the bar's
    // perspectives are usable.
    void RegisterOnFirstStart(VWX::CFrame* main)
    {
        VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
        ASSERT_NE(bar, nullptr);
        // The register-server wizard as the user fills it in: not evaluating, the server and port,
        // password authentication, the user, Finish.
        bool registered = false;
        {
            CModalHook hook;
            hook.m_fAnswer = [](wxDialog* dialog)
            {
                return dynamic_cast<wxMessageDialog*>(dialog) ? static_cast<int>(wxID_OK)
                                                              : static_cast<int>(wxID_NONE);
            };
            const wxString port =
                wxString::Format(L"%u", static_cast<unsigned>(m_oServer.GetPort()));
            hook.m_fAction = [&](wxDialog* dialog)
            {
                auto* wizard = dynamic_cast<VWX::CWizard*>(dialog);
                if (!wizard || registered)
                    return;
                registered = true;
                const auto set = [wizard](const char* name, const wxString& value)
                {
                    auto* text = dynamic_cast<wxTextCtrl*>(wizard->FindWindow(XRCID(name)));
                    ASSERT_NE(text, nullptr) << name;
                    text->ChangeValue(value);
                };
                auto* evaluating =
                    dynamic_cast<wxCheckBox*>(wizard->FindWindow(XRCID("chkEvaluation")));
                ASSERT_NE(evaluating, nullptr);
                evaluating->SetValue(false);
                wizard->DoNext();
                set("edtName", L"127.0.0.1");
                set("edtPort", port);
                wizard->DoNext();
                wizard->DoNext();
                set("edtUser", L"alice");
                set("edtPassword", L"secret");
                set("edtPasswordConfirmation", L"secret");
                wizard->DoNext();
                wizard->DoFinish();
                if (wizard->IsModal())
                    wizard->EndModal(wxID_CANCEL);
            };
            main->InitialiseRepos();
        }
        ASSERT_TRUE(registered) << "no register-server wizard on the first start";
        ASSERT_TRUE(WaitUntil(
            [bar]
            {
                const wxToolBarToolBase* issues =
                    bar->FindById(VWX::CPerspectivesTB::FIRST_PSP_ID + 5);
                return issues && issues->IsEnabled() &&
                       bar->GetLabel(VWX::CPerspectivesTB::LAST_PSP_ID) != nullptr;
            }))
            << "the perspectives never became usable";
    }

    // A first workspace on main, made in the new-workspace sheet as the user makes it: its
    // perspective comes to the front and the bar gets the workspace combo.
    void MakeWorkspace(VWX::CFrame* main)
    {
        VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
        CModalHook hook;
        hook.m_fAnswer = [](wxDialog* dialog)
        {
            return dynamic_cast<wxMessageDialog*>(dialog) ? static_cast<int>(wxID_OK)
                                                          : static_cast<int>(wxID_NONE);
        };
        const uint32_t stream = m_nMain;
        hook.m_fAction = [stream](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog);
            if (!sheet)
                return;
            VWX::CStreamSelectionInterface* list = sheet->GetGeneralPage()->GetPicker();
            ASSERT_NE(list, nullptr);
            // The sheet opens with the keyboard in the stream tree, the first thing the user
            // fills, not on the picker's tab strip.
            wxWindow* picker = list->GetPickerWindow();
            const auto inTree = [picker]
            {
                wxWindow* focus = wxWindow::FindFocus();
                return dynamic_cast<wxTreeCtrl*>(focus) && picker->IsDescendant(focus);
            };
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            // A box answered unseen before it can leave the bare X server without an active
            // window: the sheet is brought to the front as a window manager would.
            auto* top = static_cast<wxTopLevelWindow*>(dialog);
            if (!top->IsActive())
            {
                top->Raise();
                WaitUntil([top] { return top->IsActive(); }, 5);
            }
            EXPECT_TRUE(WaitUntil(inTree, 5))
                << "the sheet opened with the keyboard on a "
                << (wxWindow::FindFocus()
                        ? wxString(wxWindow::FindFocus()->GetClassInfo()->GetClassName())
                              .utf8_string()
                        : std::string("nothing"))
                << " in "
                << (wxWindow::FindFocus() && wxGetTopLevelParent(wxWindow::FindFocus())
                        ? wxGetTopLevelParent(wxWindow::FindFocus())->GetLabel().utf8_string()
                        : std::string("nothing"))
                << (wxWindow::FindFocus() && picker->IsDescendant(wxWindow::FindFocus())
                        ? " inside the picker"
                        : " outside the picker");
            // A repository without project items: the picker shows its streams, not an empty
            // Projects tab.
            auto* panel = dynamic_cast<VWX::IStreamSelectionPanel*>(list);
            auto* tabs = dynamic_cast<wxAuiNotebook*>(picker);
            if (panel && tabs && panel->GetProjectsTab() >= 0)
            {
                EXPECT_EQ(tabs->GetSelection(), panel->GetStreamsTab())
                    << "the sheet opened on " << tabs->GetPageText(tabs->GetSelection());
            }
            ASSERT_TRUE(list->SetSelection(stream, VCM::CFilePath()));
            Pump(5);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog->FindWindow(wxID_OK));
            dialog->GetEventHandler()->ProcessEvent(ok);
        };
        VWX::CReposNodePtr repos = main->GetReposContext();
        ASSERT_TRUE(repos.IsOk());
        repos->OnTreeCmd(VWX::CReposNode::CMD_CREATE_WORKSPACE, main->GetActivePerspective());
        ASSERT_TRUE(WaitUntil([bar] { return bar->GetCombo() != nullptr; }, 20))
            << "no workspace combo; shown: " << hook.m_aShown.size() << " "
            << (hook.m_aShown.empty() ? std::string() : hook.m_aShown.back().utf8_string())
            << " front "
            << (main->GetActivePerspective().GetPerspective()
                    ? main->GetActivePerspective().GetPerspective()->GetType()
                    : -1);
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0;
    uint32_t m_nMain = 0;
};

TEST_P(ProgramTourTest, EveryPerspectiveAndTheStreamWizardShowWholeWithoutAComplaintOfGtk)
{
    const std::string tag = GetParam() == 0x182 ? "user" : "wide";
    CCapturedStderr captured(
        (wxFileName::GetTempDir() +
         wxString::Format(L"/program-tour-stderr-%d.txt", static_cast<int>(::getpid())))
            .utf8_string());

    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_nRepos);

    // The start as the application object runs it: shown, then the last repository.
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    main->InitialiseRepos();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
    VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
    ASSERT_NE(bar, nullptr);
    // Once logged in, the bar holds the tools of the user's access, Issues among them, and
    // Administration last.
    ASSERT_TRUE(WaitUntil(
        [bar]
        {
            const wxToolBarToolBase* issues = bar->FindById(VWX::CPerspectivesTB::FIRST_PSP_ID + 5);
            return issues && issues->IsEnabled() &&
                   bar->GetLabel(VWX::CPerspectivesTB::LAST_PSP_ID) != nullptr;
        }))
        << "the perspectives never became usable";
    SettleScreen();
    Screenshot(main, "program-tour-" + tag + "-start");

    // Each label of the perspectives bar whole at the default width, also once the label of
    // the perspective in front is drawn in bold.
    const auto labelsWhole = [bar](int shown)
    {
        for (unsigned int id = VWX::CPerspectivesTB::FIRST_PSP_ID;
             id <= VWX::CPerspectivesTB::LAST_PSP_ID; ++id)
        {
            wxWindow* label = bar->GetLabel(id);
            if (label)
            {
                EXPECT_EQ(LabelCut(bar, label), "") << "label of tool " << id << " with " << shown;
            }
        }
    };
    labelsWhole(0);

    // The bar shows the perspectives in the order of the perspective menu, whose keys number
    // them, and each tool's tip names the key of its menu item.
    std::vector<int> onBar;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i)
    {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        if (tool->GetId() >= VWX::CPerspectivesTB::FIRST_PSP_ID &&
            tool->GetId() <= VWX::CPerspectivesTB::LAST_PSP_ID)
        {
            onBar.push_back(tool->GetId());
            wxMenuItem* item = main->GetMenuBar()->FindItem(tool->GetId());
            ASSERT_NE(item, nullptr) << tool->GetId();
            const wxString key = item->GetItemLabel().AfterFirst(L'\t');
            EXPECT_TRUE(tool->GetShortHelp().EndsWith(L"(" + key + L")"))
                << tool->GetShortHelp() << " for the menu's " << key;
        }
    }
    wxMenuItem* viewItem = main->GetMenuBar()->FindItem(VWX::FRAME_CMD_PSP_WORKSPACES);
    ASSERT_TRUE(viewItem && viewItem->GetMenu());
    std::vector<int> inMenu;
    for (const wxMenuItem* item : viewItem->GetMenu()->GetMenuItems())
        if (std::find(onBar.begin(), onBar.end(), item->GetId()) != onBar.end())
            inMenu.push_back(item->GetId());
    EXPECT_EQ(onBar, inMenu);
    if (GetParam() != 0x182)
    {
        EXPECT_EQ(onBar.size(), 8u);
    }

    // Each perspective by its key as a keyboard user switches, made by the key the first
    // time: the perspective's first tree or list (a page of links where it is one page) takes
    // the keyboard at once, and Home moves in it without a Tab first.
    main->Raise();
    for (int tool : onBar)
    {
        wxMenuItem* item = main->GetMenuBar()->FindItem(tool);
        ASSERT_NE(item, nullptr);
        const wxString key = item->GetItemLabel().AfterFirst(L'\t');
        ASSERT_TRUE(key.StartsWith(L"Ctrl+")) << key;
        const int digit = static_cast<int>(key.Last());
        SCOPED_TRACE(key.utf8_string());
        wxUIActionSimulator().Char(digit, wxMOD_CONTROL);
        VWX::CPerspective* front = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                front = main->GetActivePerspective().GetPerspective();
                return front && front->GetToolBarBtnID() == tool;
            }))
            << "no switch";
        wxWindow* window = front->GetWxWnd();
        const auto inView = [window]() -> wxWindow*
        {
            wxWindow* focus = wxWindow::FindFocus();
            if (!focus || !(focus == window || window->IsDescendant(focus)))
                return nullptr;
            if (dynamic_cast<wxTreeCtrl*>(focus) || dynamic_cast<wxListCtrl*>(focus) ||
                dynamic_cast<wxHtmlWindow*>(focus))
                return focus;
            return nullptr;
        };
        EXPECT_TRUE(PumpUntil([&] { return inView() != nullptr; }))
            << "the keyboard is at "
            << (wxWindow::FindFocus()
                    ? wxString(wxWindow::FindFocus()->GetClassInfo()->GetClassName()).utf8_string()
                    : std::string("nothing"));
        // The Issues perspective opens on My Issues, whose pane is the list of the user's
        // issues, at once.
        if (tool == VWX::FRAME_CMD_PSP_ISSUES)
        {
            EXPECT_TRUE(PumpUntil([main] { return ShownListHeader(main) == "Reference"; }))
                << "the pane of My Issues shows " << ShownListHeader(main);
        }
        // The status bar shows what the perspective in front shows, never the count of the
        // list of the one before.
        {
            VWX::CDiffStatusbar* statusBar = main->GetDiffStatusBar();
            ASSERT_NE(statusBar, nullptr);
            std::string expected;
            EXPECT_TRUE(PumpUntil(
                [&]
                {
                    expected = PerspectiveStatus(*front);
                    return statusBar->GetStatusText(0).utf8_string() == expected;
                }))
                << "the status bar shows \"" << statusBar->GetStatusText(0).utf8_string()
                << "\" for \"" << expected << "\"";
        }
        if (auto* tree = dynamic_cast<wxTreeCtrl*>(inView()); tree && tree->GetCount() > 1)
        {
            wxUIActionSimulator().Char(WXK_END);
            ASSERT_TRUE(PumpUntil([tree] { return tree->GetSelection().IsOk(); }));
            const wxTreeItemId last = tree->GetSelection();
            wxUIActionSimulator().Char(WXK_HOME);
            EXPECT_TRUE(PumpUntil([&] { return tree->GetSelection() != last; }))
                << "Home moved nothing in the tree";
        }
        SettleScreen();
        Screenshot(main, "program-tour-" + tag + "-key-" + std::to_string(digit - '0'));
    }

    const int commands[] = {VWX::FRAME_CMD_PSP_MY_WORK, VWX::FRAME_CMD_PSP_WORKSPACES,
                            VWX::FRAME_CMD_PSP_STREAMS, VWX::FRAME_CMD_PSP_PROJECTS,
                            VWX::FRAME_CMD_PSP_MERGE,   VWX::FRAME_CMD_PSP_ISSUES,
                            VWX::FRAME_CMD_PSP_REPORTS, VWX::FRAME_CMD_PSP_ADMIN};
    for (int command : commands)
    {
        SCOPED_TRACE(command);
        wxCommandEvent event(wxEVT_MENU, command);
        main->ProcessEvent(event);
        Pump(10);
        // The Reports perspective opens on its root, whose pane lists what the root holds.
        if (command == VWX::FRAME_CMD_PSP_REPORTS && GetParam() != 0x182)
        {
            const std::vector<std::string> expected = {"Weekly | every week",
                                                       "Status | where things stand"};
            EXPECT_TRUE(WaitUntil([&] { return NamedListRows(main) == expected; }, 20))
                << ::testing::PrintToString(NamedListRows(main));
        }
        SettleScreen();
        Screenshot(main, "program-tour-" + tag + "-" + std::to_string(command));
        labelsWhole(command);
        // Each menu of the bar, the perspective's own among them, and each item in them is
        // taken by a letter no other of its menu has.
        {
            wxMenuBar* menus = main->GetMenuBar();
            std::vector<std::string> faults;
            std::map<wxUniChar, std::string> titles;
            for (size_t i = 0; i < menus->GetMenuCount(); ++i)
            {
                const std::string title = menus->GetMenuLabelText(i).utf8_string();
                const std::vector<std::string> inner =
                    MnemonicFaults(menus->GetMenu(i), title + " > ");
                faults.insert(faults.end(), inner.begin(), inner.end());
                const wxUniChar letter = VWX::MnemonicOf(menus->GetMenuLabel(i));
                if (letter == 0 || !titles.emplace(letter, title).second)
                    faults.push_back("the menu " + title + " has no letter of its own");
            }
            EXPECT_EQ(faults, std::vector<std::string>());
        }
        // Tab goes round the panes of a perspective of a tree and a notebook, starting at the
        // tree, each in turn, and comes back to the tree.
        if (auto* psp =
                dynamic_cast<VWX::CNotebookPsp*>(main->GetActivePerspective().GetPerspective()))
        {
            const std::vector<wxWindow*> stops = psp->GetTabStops();
            ASSERT_FALSE(stops.empty());
            EXPECT_EQ(stops[0], dynamic_cast<wxWindow*>(psp->GetCtrler()->GetTreeView()));
            main->Raise();
            stops[0]->SetFocus();
            ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == stops[0]; }));
            for (size_t i = 1; i <= stops.size(); ++i)
            {
                wxWindow* expected = stops[i % stops.size()];
                std::ostringstream what;
                what << "stop " << i % stops.size() << " of " << stops.size() << ", a "
                     << wxString(expected->GetClassInfo()->GetClassName()).utf8_string();
                TabTo(expected, what.str());
            }
            // The Projects guide's home page link followed with Return from the keyboard.
            for (wxWindow* stop : stops)
            {
                auto* guide = dynamic_cast<VWX::CGettingStartedView*>(stop);
                if (!guide || command != VWX::FRAME_CMD_PSP_PROJECTS)
                    continue;
                static std::vector<std::string> s_opened;
                s_opened.clear();
                VWX::Services().Get<VWX::CGettingStartedHooks>().m_pLaunchBrowser =
                    [](const wxString& url)
                {
                    s_opened.push_back(url.utf8_string());
                    return true;
                };
                guide->SetFocus();
                ASSERT_TRUE(PumpUntil([&] { return guide->GetKeyboardLink() == L"tarnix_home"; }))
                    << "the first link of the guide is " << guide->GetKeyboardLink().utf8_string();
                SettleScreen();
                Screenshot(main, "program-tour-" + tag + "-projects-guide-link");
                wxUIActionSimulator().Char(WXK_RETURN);
                EXPECT_TRUE(PumpUntil([] { return !s_opened.empty(); }));
                EXPECT_EQ(s_opened, std::vector<std::string>{
                                        VWX::CGettingStartedView::GetHomePageURL().utf8_string()});
                VWX::Services().Get<VWX::CGettingStartedHooks>().m_pLaunchBrowser = nullptr;
            }
        }
    }

    // The Stream Wizard on main, looked at and cancelled.
    bool shown = false;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            hook.m_fAction = nullptr;
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            shown = dynamic_cast<VWX::CWizard*>(dialog) != nullptr;
            SettleScreen();
            Screenshot(dialog, "program-tour-" + tag + "-stream-wizard");
            wxUIActionSimulator().Char(WXK_ESCAPE);
            if (!PumpUntil([dialog] { return !dialog->IsModal(); }))
                dialog->EndModal(wxID_CANCEL);
        };
        VRO::TStream stream;
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetRepos()->GetReposViewOnline();
            ASSERT_TRUE(view.IsOk() && view->GetStreamEnum());
            ASSERT_TRUE(view->GetStreamEnum()->GetByID(m_nMain, stream));
        }
        ASSERT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom);
        VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom(main, repos->GetRepos(), stream);
    }
    EXPECT_TRUE(shown) << "no Stream Wizard";

    main->Close(true);
    Pump();
    captured.Restore();
    const std::vector<std::string> complaints = captured.GtkComplaints();
    EXPECT_TRUE(complaints.empty())
        << complaints.size()
        << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
}

// The first start on a fresh home: the window at its default place before any server is known,
// the server registered in the wizard, its only repository taken, then a first workspace whose
// combo joins the bar. The perspectives and the combo arrive after the window was placed: the
// window grows each time, so that every label shows whole, in light and in bold.
// A first start whose register-server wizard and repository selection are both cancelled (by
// Escape) leaves a window that says what to do next. The wizard stands in the middle of the
// screen, as the main window it is centred on, wherever a window manager puts a new window,
// and at the size it was made with, also where the window manager had mapped no window before.
// As at the program's start, the wizard comes at once, before the main window is mapped.
TEST_P(ProgramTourTest, ACancelledFirstStartSaysHowToRegisterAServer)
{
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    // The middle of a window's inside, as it stands on the screen.
    const auto middle = [](wxWindow* window)
    {
        const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
        const wxSize inside = window->GetClientSize();
        return wxPoint(origin.x + inside.x / 2, origin.y + inside.y / 2);
    };
    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxPoint screen(area.x + area.width / 2, area.y + area.height / 2);
    std::vector<std::string> cancelled;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            if (cancelled.empty())
            {
                // Its frame's title and edges, and the main window's bars, stay within these.
                const auto centred = [&]
                {
                    const wxPoint at = middle(dialog);
                    return std::abs(at.x - screen.x) <= 20 && std::abs(at.y - screen.y) <= 40;
                };
                EXPECT_TRUE(WaitUntil(centred, 5))
                    << "the first start's wizard stands around " << middle(dialog).x << ","
                    << middle(dialog).y << ", the screen's middle is " << screen.x << ","
                    << screen.y;
                // As large as a wizard of its size class is made.
                int width = 0, height = 0;
                VWX::CDlgConfig::DefaultSize(wxSystemSettings::GetScreenType(),
                                             VWX::CDlgConfig::SIZE_LARGE, area.width, area.height,
                                             width, height);
                const auto whole = [&]
                {
                    const wxSize size = dialog->GetSize();
                    return size.x + 40 >= width && size.y + 40 >= height;
                };
                EXPECT_TRUE(WaitUntil(whole, 5))
                    << "the first start's wizard is " << dialog->GetSize().x << " by "
                    << dialog->GetSize().y << ", made " << width << " by " << height;
                Screenshot(dialog, "program-first-start-wizard");
            }
            cancelled.push_back(dialog->GetTitle().utf8_string());
            dialog->Raise();
            SettleScreen(100);
            wxUIActionSimulator().Char(WXK_ESCAPE);
            if (!PumpUntil([dialog] { return !dialog->IsModal(); }))
                dialog->EndModal(wxID_CANCEL);
        };
        main->InitialiseRepos();
        // Both wizards come and are cancelled; then the status bar tells what to do.
        WaitUntil(
            [&]
            {
                VWX::CDiffStatusbar* bar = main->GetDiffStatusBar();
                return cancelled.size() == 2 && bar && !bar->GetStatusText(0).empty();
            },
            20);
    }
    EXPECT_EQ(cancelled, (std::vector<std::string>{"Register Server", "Repository Selection"}));
    VWX::CDiffStatusbar* status = main->GetDiffStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetStatusText(0).utf8_string(), "No server: File, Register Server (Ctrl+G)");
    wxRect field;
    ASSERT_TRUE(status->GetFieldRect(0, field));
    EXPECT_LT(status->GetTextExtent(status->GetStatusText(0)).GetWidth(), field.GetWidth())
        << "the hint is cut short";
    SettleScreen();
    Screenshot(main, "program-first-start-cancelled");
}

TEST_P(ProgramTourTest, OnTheFirstStartTheBarShowsWholeOnceLoggedInAndWithAWorkspace)
{
    const std::string tag = GetParam() == 0x182 ? "user" : "wide";
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
    VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
    ASSERT_NE(bar, nullptr);

    ASSERT_NO_FATAL_FAILURE(RegisterOnFirstStart(main));
    const auto labelsWhole = [bar](const std::string& when)
    {
        Pump(10);
        for (unsigned int id = VWX::CPerspectivesTB::FIRST_PSP_ID;
             id <= VWX::CPerspectivesTB::LAST_PSP_ID; ++id)
        {
            if (wxWindow* label = bar->GetLabel(id))
            {
                EXPECT_EQ(LabelCut(bar, label), "") << "label of tool " << id << " " << when;
            }
        }
        // The workspace combo, once there, on screen within the bar and no narrower than it
        // may be made.
        if (wxWindow* combo = bar->GetCombo())
        {
            const wxRect shown = combo->GetScreenRect();
            EXPECT_TRUE(combo->IsShownOnScreen() && Mapped(combo))
                << "the workspace combo is not shown " << when;
            EXPECT_TRUE(bar->GetScreenRect().Contains(shown))
                << "the combo's right edge " << shown.GetRight() << " beyond the bar's "
                << bar->GetScreenRect().GetRight() << " " << when;
            EXPECT_GE(shown.GetWidth(), combo->GetMinSize().GetWidth()) << when;
        }
    };
    SettleScreen();
    labelsWhole("once logged in");

    // A first workspace on main, made as the user makes it: its perspective comes to the front
    // and the bar gets the workspace combo.
    MakeWorkspace(main);
    SettleScreen();
    Screenshot(main, "program-first-start-" + tag + "-workspace");
    labelsWhole("with the workspace combo");

    // Each perspective in front, its label bold, twice round: the window was fitted to the
    // bar once it had all it holds, and a switch neither widens nor moves it.
    const wxRect fitted = main->GetScreenRect();
    const int commands[] = {VWX::FRAME_CMD_PSP_MY_WORK, VWX::FRAME_CMD_PSP_WORKSPACES,
                            VWX::FRAME_CMD_PSP_STREAMS, VWX::FRAME_CMD_PSP_PROJECTS,
                            VWX::FRAME_CMD_PSP_MERGE,   VWX::FRAME_CMD_PSP_ISSUES,
                            VWX::FRAME_CMD_PSP_REPORTS, VWX::FRAME_CMD_PSP_ADMIN};
    for (int round = 0; round < 2; ++round)
        for (int command : commands)
        {
            wxCommandEvent event(wxEVT_MENU, command);
            main->ProcessEvent(event);
            const std::string when =
                "with " + std::to_string(command) + " in front, round " + std::to_string(round);
            labelsWhole(when);
            // The size: a window manager may report the place with its frame's edges a
            // moment after the window was placed.
            const wxRect shown = main->GetScreenRect();
            EXPECT_EQ(shown.GetSize(), fitted.GetSize())
                << when << ": " << shown.x << "," << shown.y << " " << shown.width << "x"
                << shown.height << " for " << fitted.x << "," << fitted.y << " " << fitted.width
                << "x" << fitted.height;
        }
    SettleScreen();
    Screenshot(main, "program-first-start-" + tag + "-end");
    main->Close(true);
    Pump();
}

// The first start's window, at the size the program gave it, registers its server and then
// gets its first workspace: the workspace picker joins the bar after the perspectives, and the
// window grows for it too (under a window manager as well, which answers a resize late), so
// that the picker and its tool sit on the bar, shown and usable, never in the bar's overflow.
TEST_P(ProgramTourTest, TheWorkspacePickerComingAfterTheFirstStartSitsOnTheBarUsable)
{
    const std::string tag = GetParam() == 0x182 ? "user" : "wide";
    CCapturedStderr captured(
        (wxFileName::GetTempDir() +
         wxString::Format(L"/program-picker-stderr-%d.txt", static_cast<int>(::getpid())))
            .utf8_string());
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
    VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
    ASSERT_NE(bar, nullptr);
    ASSERT_NO_FATAL_FAILURE(RegisterOnFirstStart(main));
    SettleScreen();
    ASSERT_EQ(bar->GetCombo(), nullptr);
    const int before = main->GetSize().GetWidth();
    ASSERT_NO_FATAL_FAILURE(MakeWorkspace(main));
    ASSERT_TRUE(WaitUntil([bar] { return bar->GetCombo() != nullptr; }))
        << "no workspace picker on the bar";
    // Where the picker is, and what stands in the way of its use (its tool is greyed while the
    // workspace picked is the one in front).
    const auto unusable = [bar]
    {
        std::string why;
        wxWindow* combo = bar->GetCombo();
        const wxToolBarToolBase* tool = bar->FindById(VWX::CPerspectivesTB::GOTO_WORKSPACE_ID);
        if (!combo || !tool)
            return std::string("no picker or no tool");
        if (!combo->IsShownOnScreen() || !Mapped(combo))
            why += " the picker is not shown (in the overflow)";
        if (!combo->IsEnabled())
            why += " the picker is disabled";
        const wxRect shown = combo->GetScreenRect();
        if (!bar->GetScreenRect().Contains(shown))
            why += " the picker's right edge " + std::to_string(shown.GetRight()) +
                   " beyond the bar's " + std::to_string(bar->GetScreenRect().GetRight());
        if (shown.GetWidth() < combo->GetMinSize().GetWidth())
            why += " the picker is " + std::to_string(shown.GetWidth()) + " wide";
        return why;
    };
    const bool usable = WaitUntil([&unusable] { return unusable().empty(); }, 10);
    SettleScreen();
    Screenshot(main, "program-first-start-" + tag + "-picker");
    EXPECT_TRUE(usable) << unusable() << "; the window " << before << " px wide before, "
                        << main->GetSize().GetWidth() << " after, the bar needs "
                        << bar->GetWholeWidth() << " and has " << bar->GetClientSize().GetWidth();
    for (unsigned int id = VWX::CPerspectivesTB::FIRST_PSP_ID;
         id <= VWX::CPerspectivesTB::LAST_PSP_ID; ++id)
        if (wxWindow* label = bar->GetLabel(id))
        {
            EXPECT_EQ(LabelCut(bar, label), "") << "label of tool " << id;
        }
    main->Close(true);
    Pump();
    captured.Restore();
    const std::vector<std::string> complaints = captured.GtkComplaints();
    EXPECT_TRUE(complaints.empty())
        << complaints.size()
        << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
}

// A restart with the settings the first run left (the window's place and size, the last
// repository, the log pane): the window, its bar with every perspective and a perspective of
// each kind in front, and the help viewer that F1 opens, show without a complaint of GTK.
TEST_P(ProgramTourTest, ARestartWithSavedSettingsShowsTheBarWithoutAComplaintOfGtk)
{
    const std::string tag = GetParam() == 0x182 ? "user" : "wide";
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_nRepos);
    const auto start = [](VWX::CFrame* main)
    {
        wxGetApp().SetTopWindow(main);
        main->Show();
        main->InitialiseRepos();
        EXPECT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
        VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
        EXPECT_TRUE(WaitUntil(
            [bar]
            {
                return bar && bar->GetLabel(VWX::CPerspectivesTB::LAST_PSP_ID) != nullptr &&
                       bar->IsShownOnScreen();
            }))
            << "the perspectives never came";
        SettleScreen();
    };
    // The first run: the window moved and made smaller by the user, then closed, which keeps
    // its settings.
    {
        VWX::CFrame* first = StartRealFrame();
        start(first);
        first->SetSize(wxRect(40, 30, 900, 700));
        SettleScreen();
        const wxWeakRef<wxWindow> closing(first);
        first->Close(true);
        EXPECT_TRUE(WaitUntil([&closing] { return !closing; }, 20)) << "the window stayed";
    }
    CCapturedStderr captured(
        (wxFileName::GetTempDir() +
         wxString::Format(L"/program-restart-stderr-%d.txt", static_cast<int>(::getpid())))
            .utf8_string());
    auto* main = new VWX::CFrame;
    wxGetApp().SetFrame(main);
    main->Initialise();
    start(main);
    Screenshot(main, "program-restart-" + tag);
    for (int command :
         {VWX::FRAME_CMD_PSP_STREAMS, VWX::FRAME_CMD_PSP_ISSUES, VWX::FRAME_CMD_PSP_WORKSPACES})
    {
        wxCommandEvent event(wxEVT_MENU, command);
        main->ProcessEvent(event);
        Pump(10);
    }
    // F1 opens the User Guide over the window, with its contents and page drawn.
    main->Raise();
    main->SetFocus();
    SettleScreen();
    wxUIActionSimulator().Char(WXK_F1);
    const auto viewer = []() -> wxHtmlHelpFrame*
    {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(top); frame && frame->IsShown())
                return frame;
        return nullptr;
    };
    EXPECT_TRUE(PumpUntil([&] { return viewer() && viewer()->IsShownOnScreen(); }))
        << "F1 opened no help viewer";
    if (wxHtmlHelpFrame* help = viewer())
    {
        SettleScreen();
        Screenshot(help, "program-restart-help-" + tag);
        help->Close();
        EXPECT_TRUE(PumpUntil([&] { return viewer() == nullptr; }));
    }
    main->Close(true);
    Pump();
    captured.Restore();
    const std::vector<std::string> complaints = captured.GtkComplaints();
    EXPECT_TRUE(complaints.empty())
        << complaints.size()
        << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
}

// Quit in each perspective and start again with the settings that quit left, a workspace on the
// bar: each start shows the window with its bottom on the display at the width it was closed
// at, without a line of GTK or GLib on standard error.
TEST_P(ProgramTourTest, AQuitInEachPerspectiveStartsAgainWholeAndSilent)
{
    const std::string tag = GetParam() == 0x182 ? "user" : "wide";
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_nRepos);
    const auto start = [](VWX::CFrame* main)
    {
        wxGetApp().SetTopWindow(main);
        main->Show();
        main->InitialiseRepos();
        EXPECT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
        VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
        EXPECT_TRUE(WaitUntil(
            [bar]
            {
                return bar && bar->GetLabel(VWX::CPerspectivesTB::LAST_PSP_ID) != nullptr &&
                       bar->IsShownOnScreen();
            }))
            << "the perspectives never came";
        SettleScreen();
    };
    int width = 0;
    // The window as the user sees it: its inside's place on the screen, and its size.
    const auto shown = [](wxWindow* window)
    { return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetSize()); };
    wxRect closed;
    {
        VWX::CFrame* first = StartRealFrame();
        start(first);
        SettleScreen(300);
        width = first->GetSize().GetWidth();
        // The first workspace widens the perspectives bar, not the window.
        MakeWorkspace(first);
        SettleScreen();
        EXPECT_EQ(first->GetSize().GetWidth(), width) << "the first workspace widened the window";
        width = first->GetSize().GetWidth();
        closed = shown(first);
        const wxWeakRef<wxWindow> closing(first);
        first->Close(true);
        EXPECT_TRUE(WaitUntil([&closing] { return !closing; }, 20)) << "the window stayed";
    }
    int last = 0;
    for (int command : std::vector<int>{VWX::FRAME_CMD_PSP_WORKSPACES, VWX::FRAME_CMD_PSP_MY_WORK,
                                        VWX::FRAME_CMD_PSP_STREAMS, VWX::FRAME_CMD_PSP_PROJECTS,
                                        VWX::FRAME_CMD_PSP_MERGE, VWX::FRAME_CMD_PSP_ISSUES,
                                        VWX::FRAME_CMD_PSP_REPORTS, VWX::FRAME_CMD_PSP_ADMIN, 0})
    {
        SCOPED_TRACE("the start after a quit in perspective " + std::to_string(last));
        CCapturedStderr captured(
            (wxFileName::GetTempDir() +
             wxString::Format(L"/program-quit-stderr-%d.txt", static_cast<int>(::getpid())))
                .utf8_string());
        auto* main = new VWX::CFrame;
        wxGetApp().SetFrame(main);
        main->Initialise();
        start(main);
        // The window manager's last word on the place comes a moment after the showing.
        SettleScreen(300);
        const wxRect place = main->GetScreenRect();
        const int display = wxDisplay::GetFromWindow(main);
        const wxRect area =
            wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned int>(display))
                .GetClientArea();
        EXPECT_LE(place.GetBottom(), area.GetBottom())
            << "the window at " << place.x << "," << place.y << " " << place.width << "x"
            << place.height << " on " << area.width << "x" << area.height;
        EXPECT_EQ(main->GetSize().GetWidth(), width);
        // Where and as large as it was when it closed.
        const wxRect rect = shown(main);
        EXPECT_EQ(rect, closed) << "at " << rect.x << "," << rect.y << " " << rect.width << "x"
                                << rect.height << ", closed at " << closed.x << "," << closed.y
                                << " " << closed.width << "x" << closed.height;
        Screenshot(main, "program-quit-" + std::to_string(last) + "-" + tag);
        if (command != 0 && main->GetPerspectivesTB()->FindById(command) &&
            main->GetPerspectivesTB()->FindById(command)->IsEnabled())
        {
            wxCommandEvent event(wxEVT_MENU, command);
            main->ProcessEvent(event);
            Pump(10);
            SettleScreen();
            last = command;
        }
        closed = shown(main);
        const wxWeakRef<wxWindow> closing(main);
        main->Close(true);
        EXPECT_TRUE(WaitUntil([&closing] { return !closing; }, 20)) << "the window stayed";
        captured.Restore();
        const std::vector<std::string> complaints = captured.GtkComplaints();
        EXPECT_TRUE(complaints.empty())
            << complaints.size()
            << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
    }
}

// A registered server whose repository opens at once, and no place kept for the window (the
// first run ended before the window closed): the perspectives come while the window manager
// still maps the window, which grows for them. It stands wholly on the display at the width it
// grew to, and comes back there with the settings its quit left.
TEST_P(ProgramTourTest, AWindowGrownForItsBarAsItIsShownStaysWholeOnTheDisplay)
{
    const std::string tag = GetParam() == 0x182 ? "user" : "wide";
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_nRepos);
    // What the user sees of the window: its inside, as the display shows it.
    const auto inside = [](wxWindow* window)
    { return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()); };
    const auto whole = [](wxWindow* window, const wxRect& shown)
    {
        const int display = wxDisplay::GetFromWindow(window);
        const wxRect area =
            wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned int>(display))
                .GetClientArea();
        std::ostringstream why;
        if (!area.Contains(shown))
            why << "the window's inside at " << shown.x << "," << shown.y << " " << shown.width
                << "x" << shown.height << " on a display of " << area.x << "," << area.y << " "
                << area.width << "x" << area.height;
        return why.str();
    };
    wxRect closed;
    int width = 0;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "the first start" : "the start again");
        VWX::CFrame* main = run == 0 ? StartRealFrame() : new VWX::CFrame;
        if (run != 0)
        {
            wxGetApp().SetFrame(main);
            main->Initialise();
        }
        wxGetApp().SetTopWindow(main);
#ifdef __WXGTK__
        // As the program's first window: the toolkit knows no frame edges yet, so the window
        // manager maps it before the toolkit lets the showing end, and the repository opened
        // at once gives the bar its perspectives meanwhile.
        main->m_decorSize = wxTopLevelWindow::DecorSize();
#endif
        main->Show();
        main->InitialiseRepos();
        ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
        VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
        ASSERT_TRUE(WaitUntil(
            [bar]
            {
                return bar && bar->GetLabel(VWX::CPerspectivesTB::LAST_PSP_ID) != nullptr &&
                       bar->IsShownOnScreen();
            }))
            << "the perspectives never came";
        // The window manager's last word on the place comes a moment after the showing.
        SettleScreen(300);
        const wxRect shown = inside(main);
        Screenshot(main, "program-grown-" + std::to_string(run) + "-" + tag);
        EXPECT_EQ(whole(main, shown), "");
        if (run == 0)
        {
            width = main->GetSize().GetWidth();
            closed = shown;
        }
        else
        {
            EXPECT_EQ(main->GetSize().GetWidth(), width);
            EXPECT_EQ(shown, closed) << "at " << shown.x << "," << shown.y << " " << shown.width
                                     << "x" << shown.height << ", closed at " << closed.x << ","
                                     << closed.y << " " << closed.width << "x" << closed.height;
        }
        const wxWeakRef<wxWindow> closing(main);
        main->Close(true);
        EXPECT_TRUE(WaitUntil([&closing] { return !closing; }, 20)) << "the window stayed";
    }
}

// A list that is filled again while another perspective is in front (a workspace's files behind
// the Workspaces page) leaves the status bar to what is in front: the page shows no count.
TEST_P(ProgramTourTest, AListFilledBehindThePerspectiveInFrontLeavesTheStatusBarAlone)
{
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    ASSERT_NE(ConnectFirstRepos(entry), nullptr);
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_nRepos);
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    main->InitialiseRepos();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
    ASSERT_TRUE(WaitUntil([main] { return main->GetReposContext().IsOk(); }));
    MakeWorkspace(main);
    auto* psp = dynamic_cast<VWX::CWsPsp*>(main->GetActivePerspective().GetPerspective());
    ASSERT_NE(psp, nullptr) << "the new workspace is not in front";
    VWX::CListView* list = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            list = dynamic_cast<VWX::CListView*>(psp->GetDisplayIWnd());
            return list && list->GetItemCount() > 0;
        },
        20));
    VWX::CDiffStatusbar* bar = main->GetDiffStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(PumpUntil([bar] { return !bar->GetStatusText(0).empty(); }));
    wxCommandEvent front(wxEVT_MENU, VWX::FRAME_CMD_PSP_WORKSPACES);
    main->ProcessEvent(front);
    ASSERT_TRUE(
        PumpUntil([main, psp] { return main->GetActivePerspective().GetPerspective() != psp; }));
    Pump(10);
    EXPECT_EQ(bar->GetStatusText(0).utf8_string(), "");
    // The list behind is filled again, as an update or a file change does.
    list->Populate();
    Pump(20);
    SettleScreen(200);
    Screenshot(main, "program-status-behind");
    EXPECT_EQ(bar->GetStatusText(0).utf8_string(), "") << "a list behind the page set its count";
    main->Close(true);
    Pump();
}

// The rows of the first shown list within the window, by their first column.
std::vector<std::string> ShownListRows(wxWindow* window)
{
    std::vector<std::string> rows;
    if (auto* list = dynamic_cast<wxListCtrl*>(window); list && list->IsShownOnScreen())
    {
        for (long i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(list->GetItemText(i, 0).utf8_string());
        return rows;
    }
    for (wxWindow* child : window->GetChildren())
    {
        rows = ShownListRows(child);
        if (!rows.empty())
            return rows;
    }
    return rows;
}

// The file history shown under the window; null for none.
VWX::CFileHistoryDlg* FindHistory(wxWindow* window)
{
    if (auto* history = dynamic_cast<VWX::CFileHistoryDlg*>(window);
        history && history->IsShownOnScreen())
        return history;
    for (wxWindow* child : window->GetChildren())
        if (VWX::CFileHistoryDlg* history = FindHistory(child))
            return history;
    return nullptr;
}

// The revision list of a file history.
wxListCtrl* RevisionListOf(VWX::CFileHistoryDlg* history)
{
    return history->GetPanel() ? history->GetPanel()->GetList() : nullptr;
}

// The first shown line view under the window (itself included): a pane of a diff.
wxWindow* FirstFocusable(wxWindow* window)
{
    if (dynamic_cast<VWX::CTextCtrl*>(window) && window->IsShownOnScreen())
        return window;
    for (wxWindow* child : window->GetChildren())
        if (wxWindow* found = FirstFocusable(child))
            return found;
    return nullptr;
}

// Every line of the main window's log pane, one after the other.
std::string LogPaneText(VWX::CFrame* main)
{
    std::string text;
    if (VWX::CListLog* log = main->GetListLog())
        for (long i = 0; i < log->GetItemCount(); ++i)
            text += log->GetItemText(i, 0).utf8_string() + "\n";
    return text;
}

// The server goes away and comes back on its port while the program is connected. F5 in the
// Repository perspective lists the streams from the server that came back, at once: what the
// server that went had made for the program names nothing on the new one, and is asked for
// again instead of waited on. While the server is away, the log says which one cannot be
// reached, and the next F5 after it is back connects again.
TEST_P(ProgramTourTest, AServerThatRestartsListsItsStreamsAgainAtTheNextF5)
{
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    ASSERT_NE(ConnectFirstRepos(entry), nullptr);
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_nRepos);
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    main->InitialiseRepos();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
    ASSERT_TRUE(WaitUntil([main] { return main->GetReposContext().IsOk(); }));
    wxCommandEvent streamsCmd(wxEVT_MENU, VWX::FRAME_CMD_PSP_STREAMS);
    main->ProcessEvent(streamsCmd);
    auto* streams = dynamic_cast<VWX::CNotebookPsp*>(main->GetActivePerspective().GetPerspective());
    ASSERT_NE(streams, nullptr);
    ASSERT_TRUE(streams->GetCtrler() && streams->GetCtrler()->GetTreeView());
    auto* tree = dynamic_cast<wxTreeCtrl*>(streams->GetCtrler()->GetTreeView());
    ASSERT_NE(tree, nullptr);
    // The tree's streams under its top, Streams, which the keyboard selects.
    const auto hasStream = [tree](const wchar_t* name)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
             item = tree->GetNextChild(tree->GetRootItem(), cookie))
            if (tree->GetItemText(item) == name)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil([&] { return hasStream(L"main"); }, 20));
    wxUIActionSimulator input;
    main->Raise();
    tree->SetFocus();
    ASSERT_TRUE(PumpUntil([tree] { return wxWindow::FindFocus() == tree; }));
    input.Char(WXK_HOME);
    ASSERT_TRUE(PumpUntil([tree] { return tree->GetSelection() == tree->GetRootItem(); }));
    VWX::CListLog* log = main->GetListLog();
    ASSERT_NE(log, nullptr);
    // Listed again, from the server that answers now: the stream it gained meanwhile shows.
    const auto listed = [&](const wchar_t* name)
    { return wxGetApp().GetWaitCount() == 0 && hasStream(name); };
    // F5 in the tree, and the seconds until the program takes events again after it.
    const auto pressF5 = [&]
    {
        main->Raise();
        tree->SetFocus();
        EXPECT_TRUE(PumpUntil([tree] { return wxWindow::FindFocus() == tree; }));
        const auto start = std::chrono::steady_clock::now();
        input.Char(WXK_F5);
        Pump(5);
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                start)
            .count();
    };
    // Away: the listing ends at once, the server's name and port in the log.
    const unsigned short port = m_oServer.GetPort();
    m_oServer.Stop();
    EXPECT_LT(pressF5(), 10) << "the listing waited on a server that went";
    const VCM::CString unreachable =
        VCM::CString().Format(L"(server 127.0.0.1, port %u)", static_cast<unsigned>(port));
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            return wxGetApp().GetWaitCount() == 0 &&
                   LogPaneText(main).find(unreachable.utf8_string()) != std::string::npos;
        },
        20))
        << LogPaneText(main);

    // Back on the same port: the next F5 connects again and lists from the new server.
    ASSERT_NE(m_oModel.AddStream(m_nRepos, "second"), 0u);
    m_oServer.Start(port);
    ASSERT_EQ(m_oServer.GetPort(), port);
    int before = log->GetErrorCount();
    EXPECT_LT(pressF5(), 10) << "the listing waited on what the server that went had made";
    EXPECT_TRUE(WaitUntil([&] { return listed(L"second"); }, 20));
    EXPECT_EQ(log->GetErrorCount(), before) << LogPaneText(main);

    // Gone and back between two looks, as a restart is: F5 lists again at once.
    m_oServer.Stop();
    ASSERT_NE(m_oModel.AddStream(m_nRepos, "third"), 0u);
    m_oServer.Start(port);
    ASSERT_EQ(m_oServer.GetPort(), port);
    before = log->GetErrorCount();
    EXPECT_LT(pressF5(), 10) << "the listing waited on what the server that went had made";
    EXPECT_TRUE(WaitUntil([&] { return listed(L"third"); }, 20));
    EXPECT_EQ(log->GetErrorCount(), before) << LogPaneText(main);
    SettleScreen(200);
    Screenshot(main, "program-server-restarted");
    main->Close(true);
    Pump();
}

// The new workspace in front, by keyboard: its root is the tree's current item and the list
// shows the root's files at once, F5 reads the folder again, and Tab and Shift+Tab go round
// the tree, the list and the Changesets page in that order, the tool bars left aside, also
// from the filter field of the tool bar; in the Repository perspective they go between the
// tree and the page beside it. The history of a file goes through its own panes in between, and
// from its Differences page the main window's keys still work.
TEST_P(ProgramTourTest, TheNewWorkspaceListsItsRootAndTabGoesRoundItsPanes)
{
    const std::string tag = GetParam() == 0x182 ? "user" : "wide";
    // A second revision of notes.txt, so that its history shows a difference.
    {
        TModelSubmitItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        edit.m_strPath = "/notes.txt";
        edit.m_nBase = m_oModel.FindFileAt(m_nMain, "/notes.txt")->m_aRevisions.back().m_nRevision;
        edit.m_strContent = "notes\nmore\n";
        edit.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "more", {edit}, result, why)) << why;
    }
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    ASSERT_NE(ConnectFirstRepos(entry), nullptr);
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_nRepos);
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    main->InitialiseRepos();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
    ASSERT_TRUE(WaitUntil([main] { return main->GetReposContext().IsOk(); }));
    MakeWorkspace(main);
    auto* psp = dynamic_cast<VWX::CWsPsp*>(main->GetActivePerspective().GetPerspective());
    ASSERT_NE(psp, nullptr) << "the new workspace is not in front";
    wxTreeCtrl* tree = psp->GetWsCtrler()->GetTreeView();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(WaitUntil([tree] { return tree->GetSelection().IsOk(); }, 20));
    EXPECT_EQ(tree->GetSelection(), tree->GetRootItem());
    // The root's list holds the seeded file (after the root's own folders of changesets and
    // issues).
    const auto listed = [psp](const char* name)
    {
        const std::vector<std::string> rows = ShownListRows(psp->GetNotebook());
        return std::find(rows.begin(), rows.end(), name) != rows.end();
    };
    EXPECT_TRUE(WaitUntil([&] { return listed("notes.txt"); }, 20))
        << ::testing::PrintToString(ShownListRows(psp->GetNotebook()));

    // The Changesets page shows the workspace's changeset nodes at its top level, under its
    // hidden root.
    {
        auto* changes = dynamic_cast<wxTreeCtrl*>(psp->GetWsCtrler()->GetChangesPage());
        ASSERT_NE(changes, nullptr);
        const auto top = [changes]
        {
            std::vector<std::string> texts;
            wxTreeItemIdValue cookie;
            const wxTreeItemId root = changes->GetRootItem();
            for (wxTreeItemId item = root.IsOk() ? changes->GetFirstChild(root, cookie)
                                                 : wxTreeItemId();
                 item.IsOk(); item = changes->GetNextChild(root, cookie))
                texts.push_back(changes->GetItemText(item).utf8_string());
            return texts;
        };
        // The local changesets (named for task-based work where the repository has it) and
        // the submitted ones; the pending ones show while there are any.
        const std::string local = (GetParam() & 0x4000000) ? "Current Tasks" : "Local Changesets";
        const auto has = [&](const std::string& text)
        {
            const std::vector<std::string> texts = top();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
        EXPECT_TRUE(WaitUntil([&] { return has(local) && has("Submitted Changesets"); }, 20))
            << ::testing::PrintToString(top());
    }

    // F5 with the keyboard in the tree reads the folder again: a file made there meanwhile
    // shows.
    main->Raise();
    tree->SetFocus();
    ASSERT_TRUE(PumpUntil([tree] { return wxWindow::FindFocus() == tree; }));
    {
        std::ofstream made((psp->GetWSNode()->GetLocalPath() + L"/later.txt").utf8_string());
        made << "later\n";
    }
    Pump(10);
    EXPECT_FALSE(listed("later.txt")) << "listed before F5";
    wxUIActionSimulator input;
    input.Char(WXK_F5);
    EXPECT_TRUE(WaitUntil([&] { return listed("later.txt"); }, 20))
        << ::testing::PrintToString(ShownListRows(psp->GetNotebook()));
    // The status bar counts what the list shows, the new file among the files.
    VWX::CDiffStatusbar* bar = main->GetDiffStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(PumpUntil([bar] { return bar->GetStatusText(0).utf8_string() == "2 Files"; }))
        << "the status bar shows \"" << bar->GetStatusText(0).utf8_string() << "\" for "
        << ::testing::PrintToString(ShownListRows(psp->GetNotebook()));

    // Tab round the panes and back with Shift+Tab, each stop once; the keyboard is where the
    // key put it, never in a tool bar. The notebook's tab row follows its page.
    const std::vector<wxWindow*> stops = psp->GetTabStops();
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[0], tree);
    EXPECT_NE(dynamic_cast<wxListCtrl*>(stops[1]), nullptr);
    EXPECT_EQ(stops[2], psp->GetNotebook()->GetActiveTabCtrl());
    EXPECT_EQ(stops[3], psp->GetWsCtrler()->GetChangesPage());
    const auto holder = [&stops]() -> int
    {
        wxWindow* focus = wxWindow::FindFocus();
        for (size_t i = 0; i < stops.size(); ++i)
            if (focus && (focus == stops[i] || stops[i]->IsDescendant(focus)))
                return static_cast<int>(i);
        return -1;
    };
    const struct
    {
        int nModifiers;
        int nExpected;
    } presses[] = {{wxMOD_NONE, 1},  {wxMOD_NONE, 2},  {wxMOD_NONE, 3},
                   {wxMOD_NONE, 0},  {wxMOD_NONE, 1},  {wxMOD_SHIFT, 0},
                   {wxMOD_SHIFT, 3}, {wxMOD_SHIFT, 2}, {wxMOD_SHIFT, 1}};
    for (const auto& press : presses)
    {
        input.Char(WXK_TAB, press.nModifiers);
        EXPECT_TRUE(PumpUntil([&] { return holder() == press.nExpected; }))
            << "Tab" << (press.nModifiers ? " with Shift" : "") << " to " << press.nExpected
            << ", the keyboard at " << holder();
    }
    SettleScreen();
    Screenshot(main, "program-workspace-tab-" + tag);
    // From the tool bar's filter field Tab goes to the tree, Shift+Tab to the last pane.
    wxWindow* filter = psp->GetSplitTB() ? psp->GetSplitTB()->GetFilterCtrl() : nullptr;
    if (filter && filter->IsShownOnScreen())
    {
        for (const auto& [modifiers, expected] : {std::pair{wxMOD_NONE, 0}, {wxMOD_SHIFT, 3}})
        {
            filter->SetFocus();
            ASSERT_TRUE(PumpUntil([&] { return holder() == -1; }));
            input.Char(WXK_TAB, modifiers);
            EXPECT_TRUE(PumpUntil([&, expected = expected] { return holder() == expected; }))
                << "from the filter field to " << expected << ", the keyboard at " << holder();
        }
    }

    // The history of notes.txt in the notebook: Tab goes through its revisions, options and
    // description, each in turn, and comes back to the tree.
    {
        VWX::CNodePtr file;
        VWX::CNodePtr child;
        unsigned int pos = 0;
        VWX::CNodePtr root(psp->GetWSNode().GetNode());
        for (bool more = root->GetFirstChildItem(child, pos); more;
             more = root->GetNextChildItem(child, pos))
            if (child->GetTreeTxt() == L"notes.txt")
                file = child;
        ASSERT_TRUE(file.IsOk());
        file->OnListCmd(20110, main->GetActivePerspective());
        ASSERT_TRUE(WaitUntil([&] { return psp->GetTabStops().size() > 3; }, 20))
            << "no history page";
        const std::vector<wxWindow*> round = psp->GetTabStops();
        EXPECT_EQ(round.front(), tree);
        EXPECT_EQ(round.back(), psp->GetWsCtrler()->GetChangesPage());
        tree->SetFocus();
        ASSERT_TRUE(PumpUntil([tree] { return wxWindow::FindFocus() == tree; }));
        for (size_t i = 1; i <= round.size(); ++i)
        {
            wxWindow* expected = round[i % round.size()];
            input.Char(WXK_TAB);
            EXPECT_TRUE(PumpUntil(
                [&]
                {
                    wxWindow* focus = wxWindow::FindFocus();
                    return focus && (focus == expected || expected->IsDescendant(focus));
                }))
                << "stop " << i % round.size() << " of " << round.size() << ", a "
                << wxString(expected->GetClassInfo()->GetClassName()).utf8_string();
        }
        SettleScreen();
        Screenshot(main, "program-workspace-history-tab-" + tag);

        // With the keyboard in the Differences page's panes, the main window's keys still
        // work: Alt+V opens the View menu and Ctrl+3 shows the Repository perspective.
        VWX::CFileHistoryDlg* history = FindHistory(main);
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(history->GetNotebook());
        history->GetNotebook()->SetSelection(1);
        if (wxListCtrl* revisions = RevisionListOf(history); revisions && revisions->GetItemCount())
        {
            revisions->SetItemState(0, 0, wxLIST_STATE_SELECTED);
            revisions->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
        wxWindow* pane = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                VWX::IWndDetail* diff = history->GetDiff();
                wxWindow* window = diff ? diff->GetWxWnd() : nullptr;
                pane = window && window->IsShownOnScreen() ? FirstFocusable(window) : nullptr;
                return pane != nullptr;
            },
            20))
            << "no diff on the Differences page";
        pane->SetFocus();
        ASSERT_TRUE(PumpUntil([pane] { return wxWindow::FindFocus() == pane; }));
        bool opened = false, shut = false;
        const auto onOpen = [&opened](wxMenuEvent& event)
        {
            opened = true;
            event.Skip();
        };
        const auto onClose = [&shut](wxMenuEvent& event)
        {
            shut = true;
            event.Skip();
        };
        main->Bind(wxEVT_MENU_OPEN, onOpen);
        main->Bind(wxEVT_MENU_CLOSE, onClose);
        input.Char('v', wxMOD_ALT);
        EXPECT_TRUE(PumpUntil([&opened] { return opened; })) << "Alt+V opened no menu";
        input.Char(WXK_ESCAPE);
        EXPECT_TRUE(WaitUntil([&shut] { return shut; }, 20)) << "Escape left the menu open";
        main->Unbind(wxEVT_MENU_OPEN, onOpen);
        main->Unbind(wxEVT_MENU_CLOSE, onClose);
        SettleScreen();
        pane->SetFocus();
        ASSERT_TRUE(PumpUntil([pane] { return wxWindow::FindFocus() == pane; }));
        Screenshot(main, "program-workspace-history-diff-" + tag);
        input.Char('3', wxMOD_CONTROL);
        EXPECT_TRUE(PumpUntil(
            [main]
            {
                VWX::CPerspective* front = main->GetActivePerspective().GetPerspective();
                return front && front->GetToolBarBtnID() == VWX::FRAME_CMD_PSP_STREAMS;
            }))
            << "Ctrl+3 from the diff pane showed no Repository perspective";
    }

    // In the Repository perspective the Getting Started page beside the tree, a window of its
    // own drawing, is the second stop, its tab row the third.
    wxCommandEvent streamsCmd(wxEVT_MENU, VWX::FRAME_CMD_PSP_STREAMS);
    main->ProcessEvent(streamsCmd);
    auto* streams = dynamic_cast<VWX::CNotebookPsp*>(main->GetActivePerspective().GetPerspective());
    ASSERT_NE(streams, nullptr);
    ASSERT_TRUE(streams->GetCtrler() && streams->GetCtrler()->GetTreeView());
    wxWindow* streamsTree = streams->GetCtrler()->GetTreeView();
    wxWindow* page = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const std::vector<wxWindow*> shown = streams->GetTabStops();
            page = shown.size() == 3 ? dynamic_cast<wxHtmlWindow*>(shown[1]) : nullptr;
            return shown.size() == 3 && shown[0] == streamsTree && page &&
                   shown[2] == streams->GetNotebook()->GetActiveTabCtrl();
        },
        20))
        << streams->GetTabStops().size() << " stops";
    // Tab reaches the page on its one link, "Don't show this page again", the next Tabs go on
    // to the tab row and the tree, and Shift+Tab comes back by the row onto the link; Return
    // follows it: the page goes and stays away.
    auto* guide = dynamic_cast<VWX::CGettingStartedView*>(page);
    ASSERT_NE(guide, nullptr);
    streamsTree->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == streamsTree; }));
    const auto onLink = [&]
    { return wxWindow::FindFocus() == page && guide->GetKeyboardLink() == L"dont_show"; };
    input.Char(WXK_TAB);
    EXPECT_TRUE(PumpUntil(onLink)) << "the page's link missed";
    wxWindow* row = streams->GetNotebook()->GetActiveTabCtrl();
    input.Char(WXK_TAB);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == row; })) << "the tab row missed";
    input.Char(WXK_TAB);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == streamsTree; }))
        << "the tree missed";
    input.Char(WXK_TAB, wxMOD_SHIFT);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == row; }))
        << "the tab row missed from the tree backwards";
    input.Char(WXK_TAB, wxMOD_SHIFT);
    ASSERT_TRUE(PumpUntil(onLink)) << "the page's link missed from the tree backwards";
    SettleScreen();
    Screenshot(main, "program-stream-guide-link-" + tag);
    EXPECT_TRUE(VWX::CGettingStartedView::IsShown(L"StreamGettingStarted"));
    input.Char(WXK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return streams->GetTabStops().size() == 1; }, 20))
        << "the page stayed";
    EXPECT_FALSE(VWX::CGettingStartedView::IsShown(L"StreamGettingStarted"));
    main->Close(true);
    Pump();
}

// The access of the user of the road (files and issues), and every bit but the one that
// hides Administration: all eight perspectives.
INSTANTIATE_TEST_SUITE_P(Access, ProgramTourTest, ::testing::Values(0x182u, 0xfdffffffu));

} // namespace
