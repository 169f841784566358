// The road of a new user, by keyboard alone, in the program's main window with every window
// family installed as the entry point installs them, against the stateful test server: a fresh
// home, the server registered in its wizard, a first workspace from the My Workspaces link, a
// file added from its pop-up menu and submitted (through the wizard of the issues to go with
// the changeset), and a Bug created in My Issues from its pop-up menu. Every key goes through
// the toolkit's input simulator to the window that has the keyboard, as a user's would; the
// test moves no focus and clicks nothing. Each window on the way is looked at in a screenshot.
// Standard error gets no complaint of the toolkit on the whole road.

#include "VWXMainStartup.h"

#include "peer/PeerProjects.h"
#include "peer/PeerSample.h"
#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXHTMLWindow.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXStreamSelectionInterface.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxprojects/VWXCharts.h"
#include "vwxprojects/VWXStreamTypeChartView.h"
#include "vwxstreams/VWXStreamPropSheet.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspacePropSheet.h"
#include "vwxworkspace/VWXWsPsp.h"
#include "vwxworkspace/VWXWsPspCtrler.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/splitter.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// What has the keyboard: its class, name and label, and the title of its window.
std::string Keyboard()
{
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus)
        return "nothing";
    std::ostringstream text;
    text << wxString(focus->GetClassInfo()->GetClassName()).utf8_string() << " '"
         << focus->GetName().utf8_string() << "'";
    if (!focus->GetLabel().empty())
        text << " \"" << focus->GetLabel().utf8_string() << "\"";
    if (wxWindow* top = wxGetTopLevelParent(focus))
        text << " in \"" << top->GetLabel().utf8_string() << "\"";
    return text.str();
}

// Whether the toolkit shows the window's widget: its own message boxes tell the window
// nothing of their showing.
bool ShownByToolkit(wxWindow* window)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped");
    if (!symbol || !window->GetHandle())
        return window->IsShownOnScreen();
    int (*mapped)(void*) = nullptr;
    std::memcpy(&mapped, &symbol, sizeof mapped);
    return mapped(window->GetHandle()) != 0;
}

// Whether the toolkit shows the pop-up menu's own window: it is still taking keys.
bool MenuMapped(wxMenu* menu)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped");
    if (!symbol || !menu->m_menu)
        return false;
    int (*mapped)(void*) = nullptr;
    std::memcpy(&mapped, &symbol, sizeof mapped);
    return mapped(menu->m_menu) != 0;
}

// The toolkit's widget that has the keyboard in the window; null for none.
const void* ToolkitFocus(wxWindow* window)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, "gtk_window_get_focus");
    if (!symbol || !window->GetHandle())
        return nullptr;
    void* (*focus)(void*) = nullptr;
    std::memcpy(&focus, &symbol, sizeof focus);
    return focus(window->GetHandle());
}

// The toolkit's X window of a top-level window; 0 when it has none.
unsigned long XWindowOf(wxWindow* window)
{
    void* widgetWindow = ::dlsym(RTLD_DEFAULT, "gtk_widget_get_window");
    void* xid = ::dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid");
    if (!widgetWindow || !xid || !window->GetHandle())
        return 0;
    void* (*gdkWindow)(void*) = nullptr;
    unsigned long (*id)(void*) = nullptr;
    std::memcpy(&gdkWindow, &widgetWindow, sizeof gdkWindow);
    std::memcpy(&id, &xid, sizeof id);
    void* shown = gdkWindow(window->GetHandle());
    return shown ? id(shown) : 0;
}

// Whether the X server stacks the top-level window `upper` above `lower` among the screen's
// windows, the root's children, which the server lists bottom to top: each window itself, or
// under a window manager the frame it put the window in.
bool StackedAbove(wxWindow* upper, wxWindow* lower)
{
    void* defaultDisplay = ::dlsym(RTLD_DEFAULT, "gdk_display_get_default");
    void* xdisplay = ::dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay");
    void* queryTree = ::dlsym(RTLD_DEFAULT, "XQueryTree");
    void* rootOf = ::dlsym(RTLD_DEFAULT, "XDefaultRootWindow");
    void* xfree = ::dlsym(RTLD_DEFAULT, "XFree");
    if (!defaultDisplay || !xdisplay || !queryTree || !rootOf || !xfree)
        return false;
    void* (*display)() = nullptr;
    void* (*x11)(void*) = nullptr;
    int (*query)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**,
                 unsigned int*) = nullptr;
    unsigned long (*root)(void*) = nullptr;
    int (*release)(void*) = nullptr;
    std::memcpy(&display, &defaultDisplay, sizeof display);
    std::memcpy(&x11, &xdisplay, sizeof x11);
    std::memcpy(&query, &queryTree, sizeof query);
    std::memcpy(&root, &rootOf, sizeof root);
    std::memcpy(&release, &xfree, sizeof release);
    void* server = x11(display());
    if (!server)
        return false;
    // The root's child that holds the window: itself, or a window manager's frame.
    const auto onRoot = [&](unsigned long window)
    {
        for (int depth = 0; window && depth < 16; ++depth)
        {
            unsigned long rootWindow = 0, parent = 0;
            unsigned long* children = nullptr;
            unsigned int count = 0;
            if (!query(server, window, &rootWindow, &parent, &children, &count))
                return 0ul;
            if (children)
                release(children);
            if (parent == rootWindow)
                return window;
            window = parent;
        }
        return 0ul;
    };
    const unsigned long up = onRoot(XWindowOf(upper)), down = onRoot(XWindowOf(lower));
    unsigned long rootWindow = 0, parent = 0;
    unsigned long* children = nullptr;
    unsigned int count = 0;
    if (!up || !down || !query(server, root(server), &rootWindow, &parent, &children, &count))
        return false;
    int upAt = -1, downAt = -1;
    for (unsigned int i = 0; i < count; ++i)
    {
        if (children[i] == up)
            upAt = static_cast<int>(i);
        if (children[i] == down)
            downAt = static_cast<int>(i);
    }
    if (children)
        release(children);
    return upAt >= 0 && downAt >= 0 && upAt > downAt;
}

// Whether a window manager runs on the display: the root window names its check window.
bool UnderWindowManager()
{
    void* defaultDisplay = ::dlsym(RTLD_DEFAULT, "gdk_display_get_default");
    void* xdisplay = ::dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay");
    void* internAtom = ::dlsym(RTLD_DEFAULT, "XInternAtom");
    void* getProperty = ::dlsym(RTLD_DEFAULT, "XGetWindowProperty");
    void* rootOf = ::dlsym(RTLD_DEFAULT, "XDefaultRootWindow");
    void* xfree = ::dlsym(RTLD_DEFAULT, "XFree");
    if (!defaultDisplay || !xdisplay || !internAtom || !getProperty || !rootOf || !xfree)
        return false;
    void* (*display)() = nullptr;
    void* (*x11)(void*) = nullptr;
    unsigned long (*intern)(void*, const char*, int) = nullptr;
    int (*property)(void*, unsigned long, unsigned long, long, long, int, unsigned long,
                    unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**) =
        nullptr;
    unsigned long (*root)(void*) = nullptr;
    int (*release)(void*) = nullptr;
    std::memcpy(&display, &defaultDisplay, sizeof display);
    std::memcpy(&x11, &xdisplay, sizeof x11);
    std::memcpy(&intern, &internAtom, sizeof intern);
    std::memcpy(&property, &getProperty, sizeof property);
    std::memcpy(&root, &rootOf, sizeof root);
    std::memcpy(&release, &xfree, sizeof release);
    void* server = x11(display());
    if (!server)
        return false;
    const unsigned long check = intern(server, "_NET_SUPPORTING_WM_CHECK", 1);
    if (!check)
        return false;
    unsigned long type = 0, count = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const int read =
        property(server, root(server), check, 0, 1, 0, 0, &type, &format, &count, &after, &data);
    const bool found = read == 0 && data && count == 1;
    if (data)
        release(data);
    return found;
}

// The title of the wizard's page in front.
std::string PageTitle(VWX::CWizard* wizard)
{
    return wizard && wizard->GetCurrentPage()
               ? wizard->GetCurrentPage()->GetPageTitle().utf8_string()
               : std::string();
}

// The changeset windows inside the window, in the order of its children.
void ChangesetViews(wxWindow* window, std::vector<VWX::CChangesetDlg*>& views)
{
    if (auto* view = dynamic_cast<VWX::CChangesetDlg*>(window))
        views.push_back(view);
    for (wxWindow* child : window->GetChildren())
        ChangesetViews(child, views);
}

// The text of the first text editor inside the window; empty when there is none.
std::string EditorText(wxWindow* window)
{
    if (auto* text = dynamic_cast<wxStyledTextCtrl*>(window))
        return text->GetText().utf8_string();
    for (wxWindow* child : window->GetChildren())
        if (std::string found = EditorText(child); !found.empty())
            return found;
    return std::string();
}

// Why the changeset window is not whole; empty when it is: shown, its upper pane at the
// asked height, its lower pane the splitter's own child, on screen inside the splitter's
// lower part, with the editor of the selected file showing `text`.
std::string ChangesetViewFault(VWX::CChangesetDlg* view, int asked, const std::string& text)
{
    if (!view->IsShownOnScreen())
        return "not on screen";
    wxSplitterWindow* splitter = view->GetSplitter();
    if (!splitter->IsSplit())
        return "no lower pane";
    const int upper = view->GetTopPane()->GetSize().GetHeight();
    if (std::abs(upper - asked) > 2)
        return "the upper pane is " + std::to_string(upper) + " high, not " + std::to_string(asked);
    wxWindow* lower = splitter->GetWindow2();
    if (lower != view->GetBottomPane())
        return "the splitter shows another window than the lower pane";
    if (lower->GetParent() != splitter)
        return "the lower pane's window lives in a " +
               wxString(lower->GetParent() ? lower->GetParent()->GetClassInfo()->GetClassName()
                                           : L"(none)")
                   .utf8_string() +
               ", not in the splitter";
    if (!lower->IsShownOnScreen())
        return "the lower pane is not on screen";
    wxRect below = splitter->GetScreenRect();
    below.SetTop(below.GetTop() + upper);
    below.SetHeight(splitter->GetSize().GetHeight() - upper);
    if (!below.Contains(lower->GetScreenRect()))
        return "the lower pane lies outside the splitter's lower part";
    const std::string shown = EditorText(lower);
    if (shown.find(text) == std::string::npos)
        return "the lower pane shows \"" + shown + "\"";
    return std::string();
}

class KeyboardRoadTest : public CGuiTest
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
        m_oModel.SetReposAccess(m_nRepos, 0x182u);
        // Issues as the stateful test server has them: one type, Bug, created into Open.
        const uint32_t bug = m_oModel.AddIssueType("Bug", "BUG-%d");
        const uint32_t open = m_oModel.AddIssueState(bug, "Open");
        const uint32_t closed = m_oModel.AddIssueState(bug, "Closed", false);
        m_oModel.AddIssueAction(bug, "Create", 0, open);
        m_oModel.AddIssueAction(bug, "Close", open, closed);
        for (TModelIssueAction action : m_oModel.GetIssueActions())
        {
            action.m_aOperators = {0};
            action.m_aEndUsers = {0xFFFFFFFFu, 0xFFFFFFFEu};
            m_oModel.UpdateIssueActionRecord(action);
        }
        m_oServer.Start();
    }
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }

    // Presses the key and waits until the condition holds; false (the keyboard's place
    // reported) when it does not.
    ::testing::AssertionResult Press(int key, int modifiers, const std::function<bool()>& until,
                                     const std::string& what)
    {
        m_oKeys.Char(key, modifiers);
        if (WaitUntil(until, 15))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << what << ": the keyboard at " << Keyboard() << " after key " << key;
    }
    // Types the text into what has the keyboard.
    void Type(const std::string& text)
    {
        m_oKeys.Text(text.c_str());
        Pump(5);
    }
    // Presses Tab until the condition holds, at most `presses` times.
    ::testing::AssertionResult TabUntil(const std::function<bool()>& until, const std::string& what,
                                        int presses = 12, int modifiers = wxMOD_NONE)
    {
        std::string seen;
        for (int i = 0; i < presses && !until(); ++i)
        {
            m_oKeys.Char(WXK_TAB, modifiers);
            Pump(5);
            PumpUntil(until, 50);
            seen += "\n  " + Keyboard();
        }
        if (until())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << " never reached; the stops:" << seen;
    }

    // Answers a box of the program or the toolkit by Return, once it shows; its title and
    // where the keyboard was are noted on the road.
    void AnswerBox(wxDialog* dialog, const std::string& shot)
    {
        wxWeakRef<wxDialog> box(dialog);
        // A wait of the program (its progress with Cancel) is no question: it ends by itself.
        if (!dynamic_cast<wxMessageDialog*>(dialog) && !dialog->FindWindow(XRCID("stcMessage")))
        {
            m_aRoad.push_back("wait \"" + dialog->GetTitle().utf8_string() + "\"");
            return;
        }
        if (!WaitUntil([&] { return ShownByToolkit(dialog); }, 20))
        {
            ADD_FAILURE() << "\"" << dialog->GetTitle().utf8_string() << "\" never showed";
            return;
        }
        SettleScreen();
        // The toolkit's own box tells the window nothing of its place: the whole screen.
        GrabScreen(dynamic_cast<wxMessageDialog*>(dialog) ? wxGetClientDisplayRect()
                                                          : dialog->GetScreenRect(),
                   shot);
        m_aRoad.push_back(
            "box \"" + dialog->GetTitle().utf8_string() + "\" " +
            (dynamic_cast<wxMessageDialog*>(dialog)
                 ? wxString(static_cast<wxMessageDialog*>(dialog)->GetMessage()).utf8_string()
                 : std::string()) +
            " with " + Keyboard());
        // The toolkit's own box ends its run once this call has returned.
        m_oKeys.Char(WXK_RETURN);
        if (!dynamic_cast<wxMessageDialog*>(dialog) &&
            !WaitUntil([&] { return !box || !box->IsModal(); }, 20))
        {
            ADD_FAILURE() << "Return left \"" << dialog->GetTitle().utf8_string()
                          << "\" open; the keyboard at " << Keyboard();
            if (box && box->IsModal())
                box->EndModal(wxID_OK);
        }
    }

    // Where a road's standard error goes while the toolkit's complaints are looked for.
    static std::string StderrFile(const char* road)
    {
        return (wxFileName::GetTempDir() +
                wxString::Format(L"/%s-stderr-%d.txt", road, static_cast<int>(::getpid())))
            .utf8_string();
    }

    // The program's main window made, made the top window and shown on screen.
    VWX::CFrame* ShowRealFrame()
    {
        VWX::CFrame* main = StartRealFrame();
        wxGetApp().SetTopWindow(main);
        main->Show();
        EXPECT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
        SettleScreen();
        return main;
    }

    // Starts the shown main window on a fresh home: the register-server wizard of the first
    // start, by keys (the evaluation box unticked by its letter, Return for Next on each page,
    // the fields typed with Tab between them), until the perspectives are usable. The wizard's
    // pages, with where the keyboard was on each, go to `pages`.
    void RegisterByKeys(VWX::CFrame* main, std::vector<std::string>& pages)
    {
        bool wizardSeen = false;
        {
            CModalHook hook;
            const std::string port = std::to_string(m_oServer.GetPort());
            hook.m_fAction = [&](wxDialog* dialog)
            {
                auto* wizard = dynamic_cast<VWX::CWizard*>(dialog);
                if (!wizard || wizardSeen)
                {
                    AnswerBox(dialog, "keyboard-road-register-box");
                    return;
                }
                wizardSeen = true;
                ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
                SettleScreen();
                const auto next = [&](const std::string& what)
                {
                    const std::string before = PageTitle(wizard);
                    pages.push_back(before + " with " + Keyboard());
                    Screenshot(dialog, "keyboard-road-register-" + std::to_string(pages.size()));
                    return Press(
                        WXK_RETURN, wxMOD_NONE,
                        [&] { return !wizard->IsModal() || PageTitle(wizard) != before; }, what);
                };
                // The first page: not evaluating.
                auto* evaluating =
                    dynamic_cast<wxCheckBox*>(wizard->FindWindow(XRCID("chkEvaluation")));
                ASSERT_NE(evaluating, nullptr);
                if (evaluating->GetValue())
                {
                    EXPECT_TRUE(Press(
                        'e', wxMOD_ALT, [&] { return !evaluating->GetValue(); },
                        "Alt+E on the evaluation box"));
                }
                ASSERT_TRUE(next("Next from the server type"));
                // The server page: its name, then Tab to the port.
                auto* name = dynamic_cast<wxTextCtrl*>(wizard->FindWindow(XRCID("edtName")));
                auto* portText = dynamic_cast<wxTextCtrl*>(wizard->FindWindow(XRCID("edtPort")));
                ASSERT_TRUE(name && portText);
                EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == name; }, 5))
                    << "the server page opens with the keyboard at " << Keyboard();
                if (wxWindow::FindFocus() != name)
                {
                    ASSERT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == name; }, "Server"));
                }
                Type("127.0.0.1");
                ASSERT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == portText; }, "Port"));
                m_oKeys.Char('a', wxMOD_CONTROL);
                Type(port);
                EXPECT_EQ(name->GetValue().utf8_string(), "127.0.0.1");
                EXPECT_EQ(portText->GetValue().utf8_string(), port);
                ASSERT_TRUE(next("Next from the server"));
                // The authentication page: password, as it stands.
                ASSERT_TRUE(next("Next from the authentication"));
                // The user and the password twice.
                auto* user = dynamic_cast<wxTextCtrl*>(wizard->FindWindow(XRCID("edtUser")));
                auto* password =
                    dynamic_cast<wxTextCtrl*>(wizard->FindWindow(XRCID("edtPassword")));
                auto* again =
                    dynamic_cast<wxTextCtrl*>(wizard->FindWindow(XRCID("edtPasswordConfirmation")));
                ASSERT_TRUE(user && password && again);
                EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == user; }, 5))
                    << "the password page opens with the keyboard at " << Keyboard();
                if (wxWindow::FindFocus() != user)
                {
                    ASSERT_TRUE(
                        TabUntil([&] { return wxWindow::FindFocus() == user; }, "Username"));
                }
                m_oKeys.Char('a', wxMOD_CONTROL);
                Type("alice");
                ASSERT_TRUE(
                    TabUntil([&] { return wxWindow::FindFocus() == password; }, "Password"));
                Type("secret");
                ASSERT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == again; }, "Confirm"));
                Type("secret");
                EXPECT_EQ(user->GetValue().utf8_string(), "alice");
                ASSERT_TRUE(next("Next from the password"));
                // The farewell: Return finishes.
                ASSERT_TRUE(next("Finish"));
                EXPECT_TRUE(WaitUntil([&] { return !wizard->IsModal(); }, 30));
            };
            main->InitialiseRepos();
            EXPECT_TRUE(WaitUntil([main] { return main->GetReposContext().IsOk(); }, 30))
                << ::testing::PrintToString(hook.m_aShown);
        }
        ASSERT_TRUE(wizardSeen) << "no register-server wizard on the first start";
        VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
        ASSERT_TRUE(WaitUntil(
            [bar]
            {
                const wxToolBarToolBase* issues =
                    bar->FindById(VWX::CPerspectivesTB::FIRST_PSP_ID + 5);
                return issues && issues->IsEnabled();
            }))
            << "the perspectives never became usable";
        SettleScreen();
        Screenshot(main, "keyboard-road-registered");
        m_aRoad.push_back("registered, the keyboard at " + Keyboard());
    }

    // Moves the tree's current item by the keys: Home, then Down (Right first on a closed item
    // that has children, which opens it) until the item of the name is current. The items
    // passed are noted in `seen`.
    ::testing::AssertionResult TreeWalk(wxTreeCtrl* tree, const wxString& name)
    {
        TreeHome(tree);
        std::string seen;
        std::vector<wxTreeItemId> opened; // Right pressed on them once already
        for (int i = 0; i < 20; ++i)
        {
            const wxTreeItemId at = tree->GetSelection();
            if (at.IsOk() && tree->GetItemText(at) == name)
                return ::testing::AssertionSuccess();
            const bool opens = at.IsOk() && tree->ItemHasChildren(at) && !tree->IsExpanded(at) &&
                               std::find(opened.begin(), opened.end(), at) == opened.end();
            if (opens)
                opened.push_back(at);
            m_oKeys.Char(opens ? WXK_RIGHT : WXK_DOWN);
            const bool moved = WaitUntil(
                [&] { return opens ? tree->IsExpanded(at) : tree->GetSelection() != at; }, 5);
            seen += " " + (tree->GetSelection().IsOk()
                               ? tree->GetItemText(tree->GetSelection()).utf8_string()
                               : std::string("(none)"));
            // Down moved nothing: the last item, or the keys reach no tree; either way the
            // item is not below.
            if (!opens && !moved)
                return ::testing::AssertionFailure()
                       << name.utf8_string() << " never reached: Down moved nothing after" << seen
                       << "; the keyboard at " << Keyboard();
        }
        return ::testing::AssertionFailure() << name.utf8_string() << " never reached:" << seen;
    }
    // The texts of the tree's items, in order, one a space.
    static std::string TreeItems(wxTreeCtrl* tree)
    {
        std::string out;
        std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item)
        {
            if (!item.IsOk())
                return;
            if (item != tree->GetRootItem() || !tree->HasFlag(wxTR_HIDE_ROOT))
                out += tree->GetItemText(item).utf8_string() + " ";
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
                 child = tree->GetNextChild(item, cookie))
                walk(child);
        };
        walk(tree->GetRootItem());
        return out;
    }

    // Ctrl+<digit>: the perspective of the button comes to the front, its tree with the keyboard.
    wxTreeCtrl* PerspectiveTree(VWX::CFrame* main, char digit, int button)
    {
        const bool front = static_cast<bool>(Press(
            digit, wxMOD_CONTROL,
            [&]
            {
                VWX::CPerspective* shown = main->GetActivePerspective().GetPerspective();
                return shown && shown->GetToolBarBtnID() == button;
            },
            std::string("Ctrl+") + digit));
        auto* psp = dynamic_cast<VWX::CNotebookPsp*>(main->GetActivePerspective().GetPerspective());
        if (!front || !psp || !psp->GetCtrler())
        {
            ADD_FAILURE() << "Ctrl+" << digit << " showed no tree perspective";
            return nullptr;
        }
        auto* tree = dynamic_cast<wxTreeCtrl*>(psp->GetCtrler()->GetTreeView());
        if (!tree || !WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 20))
        {
            ADD_FAILURE() << "the tree of Ctrl+" << digit << " has no keyboard; it is at "
                          << Keyboard();
            return nullptr;
        }
        return tree;
    }

    // The ID of the stream of the name on the server, 0 when there is none.
    uint32_t StreamNamed(const std::string& name) const
    {
        const auto repos = m_oModel.FindRepos(m_nRepos);
        if (repos)
            for (uint32_t id : repos->m_aStreams)
                if (m_oModel.FindStream(id)->m_strName == name)
                    return id;
        return 0;
    }

    // The new-workspace sheet the command `open` brings up, by keys: its stream tree has (or
    // gets by Tab) the keyboard and its current item is the stream of the name, which it
    // offers beside the others (all of its items go to `offered`); Tab to the path, Return
    // for OK, each question answered by Return. The workspace's perspective comes to the front.
    VWX::CWsPsp* WorkspaceBySheet(VWX::CFrame* main, const std::function<void()>& open,
                                  const wxString& stream, std::string& offered,
                                  const std::string& shot)
    {
        bool seen = false;
        {
            CModalHook hook;
            hook.m_fAction = [&](wxDialog* dialog)
            {
                auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog);
                if (!sheet || seen)
                {
                    AnswerBox(dialog, shot + "-box");
                    return;
                }
                seen = true;
                ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
                SettleScreen();
                wxTreeCtrl* tree = nullptr;
                EXPECT_TRUE(TabUntil(
                    [&]
                    {
                        tree = dynamic_cast<wxTreeCtrl*>(wxWindow::FindFocus());
                        return tree != nullptr;
                    },
                    "the stream tree", 4));
                if (tree)
                {
                    PumpUntil(
                        [&]
                        { return TreeItems(tree).find(stream.utf8_string()) != std::string::npos; },
                        200);
                    offered = TreeItems(tree);
                    const wxTreeItemId at = tree->GetSelection();
                    if (!at.IsOk() || tree->GetItemText(at) != stream)
                    {
                        EXPECT_TRUE(TreeWalk(tree, stream));
                    }
                }
                auto* path = dynamic_cast<wxTextCtrl*>(sheet->FindWindow(XRCID("edtDirectory")));
                ASSERT_NE(path, nullptr);
                EXPECT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == path; }, "the path", 3));
                PumpUntil([&] { return !path->GetValue().empty(); }, 100);
                Screenshot(dialog, shot);
                m_oKeys.Char(WXK_RETURN);
                if (!WaitUntil([dialog] { return !dialog->IsModal(); }, 30))
                {
                    ADD_FAILURE() << "Return in the path left the sheet open; the keyboard at "
                                  << Keyboard();
                    dialog->EndModal(wxID_CANCEL);
                }
            };
            open();
            WaitUntil(
                [&]
                {
                    auto* psp =
                        dynamic_cast<VWX::CWsPsp*>(main->GetActivePerspective().GetPerspective());
                    return seen && psp && wxString(psp->GetTitle()) == stream &&
                           wxGetApp().GetWaitCount() == 0;
                },
                30);
        }
        EXPECT_TRUE(seen) << "no new-workspace sheet";
        auto* psp = dynamic_cast<VWX::CWsPsp*>(main->GetActivePerspective().GetPerspective());
        if (!psp || wxString(psp->GetTitle()) != stream)
        {
            std::string tops;
            for (wxWindow* top : wxTopLevelWindows)
                tops += " [" + top->GetLabel().utf8_string() +
                        (top->IsShown() ? " shown" : " hidden") +
                        (dynamic_cast<wxDialog*>(top) && static_cast<wxDialog*>(top)->IsModal()
                             ? " modal"
                             : "") +
                        "]";
            if (auto* log = dynamic_cast<wxListCtrl*>(main->GetLogPane()))
                for (long row = 0; row < log->GetItemCount(); ++row)
                {
                    tops += "\n  log:";
                    for (int col = 0; col < log->GetColumnCount(); ++col)
                        tops += " | " + log->GetItemText(row, col).utf8_string();
                }
            auto* active = main->GetActivePerspective().GetPerspective();
            ADD_FAILURE() << "no workspace of " << stream.utf8_string() << " in front; active "
                          << (active ? typeid(*active).name() : "none") << " title "
                          << (psp ? wxString(psp->GetTitle()).utf8_string() : std::string("-"))
                          << " waits " << wxGetApp().GetWaitCount() << " seen " << seen << " tops"
                          << tops << " keyboard " << Keyboard();
            Screenshot(main, "kr-fail-" + std::to_string(getpid()));
            return nullptr;
        }
        SettleScreen();
        Screenshot(main, shot + "-made");
        return psp;
    }

    // The row of the file in the list of the workspace's root (that list, shown, in `list`);
    // -1 when none.
    static long FileRow(VWX::CWsPsp* psp, const char* name, wxListCtrl*& list)
    {
        for (wxWindow* stop : psp->GetTabStops())
            if (auto* shown = dynamic_cast<wxListCtrl*>(stop))
            {
                list = shown;
                for (long i = 0; i < shown->GetItemCount(); ++i)
                    if (shown->GetItemText(i, 0) == wxString::FromUTF8(name))
                        return i;
            }
        return -1;
    }
    // F5 in the workspace until the file shows; Tab to the list and the arrows to its row.
    ::testing::AssertionResult ToFileRow(VWX::CWsPsp* psp, const char* name, wxListCtrl*& list)
    {
        list = nullptr;
        if (!Press(
                WXK_F5, wxMOD_NONE, [&] { return FileRow(psp, name, list) >= 0; }, "F5"))
            return ::testing::AssertionFailure() << name << " never listed";
        const auto inList = [&] { return list && wxWindow::FindFocus() == list; };
        if (!TabUntil(inList, "the list", 2))
            return ::testing::AssertionFailure() << "the list never had the keyboard";
        ListKey(list, WXK_HOME);
        const auto selected = [&]
        { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); };
        for (int i = 0; i < 10 && selected() != FileRow(psp, name, list); ++i)
        {
            ListKey(list, WXK_DOWN);
        }
        if (selected() != FileRow(psp, name, list))
            return ::testing::AssertionFailure() << "the arrows never reached " << name;
        return ::testing::AssertionSuccess();
    }

    // Ctrl+B in the workspace opens the submit window with the keyboard in its description;
    // the text typed; Ctrl+B submits, the issues' wizard gone through by Return, each box
    // answered by Return, until `done` holds.
    std::string SubmitByKeys(VWX::CFrame* main, const std::string& text, const std::string& shot,
                             const std::function<bool()>& done)
    {
        std::string submitFocus, written;
        {
            CModalHook hook;
            hook.m_fAction = [&](wxDialog* dialog)
            {
                // The issues to go with the changeset: none; Return through its pages.
                if (auto* wizard = dynamic_cast<VWX::CWizard*>(dialog))
                {
                    ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
                    wxWindow* help = wizard->FindWindow(XRCID("btnHelp"));
                    for (int i = 0; i < 5 && wizard->IsModal(); ++i)
                    {
                        WaitUntil([&] { return wxWindow::FindFocus() != help; }, 3);
                        EXPECT_NE(wxWindow::FindFocus(), help) << "Return would ask for help";
                        const std::string before = PageTitle(wizard);
                        m_aRoad.push_back("submit wizard page " + before + " with " + Keyboard());
                        SettleScreen();
                        Screenshot(dialog, shot + "-wizard-" + std::to_string(i));
                        Press(
                            WXK_RETURN, wxMOD_NONE,
                            [&] { return !wizard->IsModal() || PageTitle(wizard) != before; },
                            "Return on " + before);
                    }
                    if (wizard->IsModal())
                    {
                        ADD_FAILURE() << "the issue wizard stayed open at " << PageTitle(wizard);
                        wizard->EndModal(wxID_CANCEL);
                    }
                    return;
                }
                // The update after the submit brings only the user's own changeset, which its
                // preview leaves out: no preview comes. Should one come, Return goes on.
                if (dialog->GetTitle() == L"Update Preview")
                {
                    ADD_FAILURE() << "the update after a submit previewed the user's own work";
                    wxWeakRef<wxDialog> preview(dialog);
                    ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
                    SettleScreen();
                    m_aRoad.push_back("update preview with " + Keyboard());
                    m_oKeys.Char(WXK_RETURN);
                    if (!WaitUntil([&] { return !preview || !preview->IsModal(); }, 20))
                    {
                        ADD_FAILURE() << "Return left the update preview open; the keyboard at "
                                      << Keyboard();
                        if (preview && preview->IsModal())
                            preview->EndModal(wxID_OK);
                    }
                    return;
                }
                AnswerBox(dialog, shot + "-box");
            };
            m_oKeys.Char('b', wxMOD_CONTROL);
            wxTextCtrl* description = nullptr;
            if (!WaitUntil(
                    [&]
                    {
                        description = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
                        return description && description->IsMultiLine();
                    },
                    20))
            {
                ADD_FAILURE() << "Ctrl+B gave no description to type; the keyboard at "
                              << Keyboard();
                return std::string();
            }
            submitFocus = Keyboard();
            Type(text);
            written = description->GetValue().utf8_string();
            SettleScreen();
            const wxImage submitShot = Screenshot(wxGetTopLevelParent(description), shot);
            if (shot == "keyboard-road-submit")
                HelpPicture(submitShot, "tarnix-user-guide", "submit-window");
            m_oKeys.Char('b', wxMOD_CONTROL);
            EXPECT_TRUE(WaitUntil(done, 30)) << "nothing submitted; the keyboard at " << Keyboard();
            EXPECT_TRUE(WaitUntil([&] { return wxGetApp().GetWaitCount() == 0; }));
        }
        m_aRoad.push_back("the submit window opened with " + submitFocus);
        SettleScreen();
        Screenshot(main, shot + "-done");
        return written;
    }

    // Opens the pop-up menu of what has the keyboard with the key and, once it shows, hands it
    // to `act`, which presses the menu's keys; the menu's labels are kept in `items`. False when
    // no menu showed, or when it did not open at the keyboard's row.
    //
    // The toolkit runs a pop-up menu in a loop of its own, nested below whatever dispatched the
    // key. So nothing here waits for the menu inside a callback of its own: a wait that took in
    // the key would hold the menu's loop below it, and the menu would wait for keys for ever. A
    // timer of the toolkit's loop looks for the menu at each tick instead; its tick that finds
    // the menu runs inside the menu's loop, and presses the keys from there.
    bool DriveMenu(VWX::CFrame* main, int key, int modifiers,
                   const std::function<void(VWX::CCommonMenu&)>& act, std::string& items)
    {
        bool shown = false;
        bool acted = false;
        std::string place, stuck;
        std::chrono::steady_clock::time_point actedAt;
        wxTimer ticks;
        ticks.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       VWX::CCommonMenu* menu = main->GetShownPopupMenu();
                       if (!menu)
                           return;
                       if (acted)
                       {
                           // Keys that leave the menu open (a letter two items share) would leave
                           // it waiting for ever: it is closed, and the road told.
                           if (MenuMapped(menu) && std::chrono::steady_clock::now() - actedAt >
                                                       std::chrono::seconds(10))
                           {
                               ticks.Stop();
                               stuck = "the menu stayed open after its keys";
                               m_oKeys.Char(WXK_ESCAPE);
                           }
                           return;
                       }
                       if (shown)
                           return;
                       shown = true;
                       ticks.Stop();
                       for (wxMenuItem* item : menu->GetMenuItems())
                           items += item->IsSeparator() ? "| "
                                                        : item->GetItemLabel().utf8_string() +
                                                              (item->IsEnabled() ? " " : "(off) ");
                       place = MenuPlaceFault(main->GetPopupMenuFocus(), main->GetPopupMenuPlace());
                       SettleScreen();
                       Screenshot(main, "keyboard-road-menu-" + std::to_string(++m_nMenus));
                       act(*menu);
                       acted = true;
                       actedAt = std::chrono::steady_clock::now();
                       ticks.Start(50);
                   });
        ticks.Start(10);
        m_oKeys.Char(key, modifiers);
        WaitUntil([&] { return shown && !main->GetShownPopupMenu(); }, 30);
        ticks.Stop();
        if (!stuck.empty())
            ADD_FAILURE() << "the menu of " << items << ": " << stuck;
        if (!place.empty())
            ADD_FAILURE() << "the menu of " << items << ": " << place;
        return shown && place.empty() && stuck.empty();
    }

    // Opens the pop-up menu with the key and goes down to the item of the label with the arrows
    // (the toolkit passes over separators and items that are off), taking it with Return. False
    // when no menu showed or it has no such item on.
    bool MenuPick(VWX::CFrame* main, int key, int modifiers, const wxString& label,
                  std::string& items)
    {
        bool found = false;
        const bool shown = DriveMenu(
            main, key, modifiers,
            [&](VWX::CCommonMenu& menu)
            {
                int downs = 0;
                for (wxMenuItem* item : menu.GetMenuItems())
                {
                    if (found || item->IsSeparator() || !item->IsEnabled())
                        continue;
                    ++downs;
                    found = item->GetItemLabelText() == label;
                }
                if (!found)
                {
                    m_oKeys.Char(WXK_ESCAPE);
                    return;
                }
                for (int i = 0; i < downs; ++i)
                    m_oKeys.Char(WXK_DOWN);
                m_oKeys.Char(WXK_RETURN);
            },
            items);
        return shown && found;
    }

    // Opens the pop-up menu with the key and, once it shows, presses the item's letter. False
    // when no menu showed.
    bool MenuLetter(VWX::CFrame* main, int key, int modifiers, int letter, std::string& items)
    {
        return DriveMenu(
            main, key, modifiers, [&](VWX::CCommonMenu&) { m_oKeys.Char(letter); }, items);
    }

    // Why a menu the keys opened at `place` (screen coordinates) is not at the keyboard's row of
    // `control`, the tree's current item or the list's selected row; empty when it is: its top
    // left corner lies on the row's left part, at or just below it.
    static std::string MenuPlaceFault(wxWindow* control, const wxPoint& place)
    {
        if (!control)
            return "no control had the keyboard";
        if (place == wxDefaultPosition)
            return "opened at the pointer";
        wxRect row;
        if (auto* tree = dynamic_cast<wxTreeCtrl*>(control))
        {
            if (!tree->GetSelection().IsOk() ||
                !tree->GetBoundingRect(tree->GetSelection(), row, true))
                return "the tree has no current item in sight";
        }
        else if (auto* list = dynamic_cast<wxListCtrl*>(control))
        {
            const long at = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            if (at < 0 || !list->GetItemRect(at, row))
                return "the list has no selected row in sight";
        }
        else
            return "the keyboard was in a " +
                   wxString(control->GetClassInfo()->GetClassName()).utf8_string();
        row = wxRect(control->ClientToScreen(row.GetTopLeft()), row.GetSize());
        if (place.y < row.GetTop() || place.y > row.GetBottom() + 2 || place.x < row.GetLeft() ||
            place.x > row.GetRight())
        {
            std::ostringstream text;
            text << "opened at " << place.x << "," << place.y << ", the row at " << row.x << ","
                 << row.y << " " << row.width << "x" << row.height;
            return text.str();
        }
        return std::string();
    }

    // Ctrl+3: the Repository perspective in front and returned, its tree (with the keyboard) in
    // tree; null, with the test failed, when it shows no tree or no notebook.
    VWX::CNotebookPsp* StreamsPerspective(VWX::CFrame* main, wxTreeCtrl*& tree)
    {
        tree = PerspectiveTree(main, '3', VWX::FRAME_CMD_PSP_STREAMS);
        auto* psp = dynamic_cast<VWX::CNotebookPsp*>(main->GetActivePerspective().GetPerspective());
        if (!tree || !psp || !psp->GetNotebook())
        {
            ADD_FAILURE() << "the Repository perspective shows no tree and notebook";
            return nullptr;
        }
        return psp;
    }

    // The program's main window shown and the first server registered by keys (the wizard's
    // pages seen kept in pages); null on a failure.
    VWX::CFrame* RegisteredFrame(std::vector<std::string>& pages)
    {
        VWX::CFrame* main = ShowRealFrame();
        if (HasFailure())
            return nullptr;
        RegisterByKeys(main, pages);
        return HasFatalFailure() ? nullptr : main;
    }

    // The road's steps printed, the main window closed, and no toolkit complaint on the way.
    void EndRoad(wxWindow* main, CCapturedStderr& captured)
    {
        std::ostringstream road;
        for (const std::string& step : m_aRoad)
            road << "\n  " << step;
        std::cout << "the road:" << road.str() << std::endl;
        main->Close(true);
        Pump();
        captured.Restore();
        const std::vector<std::string> complaints = captured.GtkComplaints();
        EXPECT_TRUE(complaints.empty())
            << complaints.size()
            << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
    }

    // The changeset "the tree" submitted to main: b.txt ("world"), notes.txt, docs/a.txt and
    // src/a.txt; its number, 0 when the server took none.
    uint32_t SubmitTheTree()
    {
        std::vector<TModelSubmitItem> items(6);
        const struct
        {
            TModelItemKind m_eKind;
            const char* m_pPath;
            const char* m_pText;
        } tree[] = {
            {TModelItemKind::ADD_FILE, "/b.txt", "world\n"},
            {TModelItemKind::ADD_FILE, "/notes.txt", "notes\n"},
            {TModelItemKind::ADD_FOLDER, "/docs", ""},
            {TModelItemKind::ADD_FILE, "/docs/a.txt", "docs\n"},
            {TModelItemKind::ADD_FOLDER, "/src", ""},
            {TModelItemKind::ADD_FILE, "/src/a.txt", "src\n"},
        };
        for (size_t i = 0; i < items.size(); ++i)
        {
            items[i].m_eKind = tree[i].m_eKind;
            items[i].m_strPath = tree[i].m_pPath;
            items[i].m_strContent = tree[i].m_pText;
            if (tree[i].m_eKind == TModelItemKind::ADD_FILE)
                items[i].m_strType = "text/plain";
        }
        TModelSubmitResult result;
        std::string why;
        const bool taken = m_oModel.Submit(m_nMain, "alice", "the tree", items, result, why);
        EXPECT_TRUE(taken) << why;
        return taken ? result.m_nChange : 0;
    }

    // The first item a tree shows: its root, or the root's first child when the root is hidden.
    static wxTreeItemId TopItem(wxTreeCtrl* tree)
    {
        const wxTreeItemId root = tree->GetRootItem();
        if (!root.IsOk() || !tree->HasFlag(wxTR_HIDE_ROOT))
            return root;
        wxTreeItemIdValue cookie;
        return tree->GetFirstChild(root, cookie);
    }
    // Home in the tree, once the tree has taken it: its first item is current.
    void TreeHome(wxTreeCtrl* tree)
    {
        m_oKeys.Char(WXK_HOME);
        WaitUntil([tree] { return tree->GetSelection() == TopItem(tree); }, 10);
    }
    static long SelectedRow(wxListCtrl* list)
    {
        return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    }
    // Home or Down in the list, once the list has taken it: Home selects the first row, Down
    // moves the selection.
    void ListKey(wxListCtrl* list, int key)
    {
        const long before = SelectedRow(list);
        m_oKeys.Char(key);
        WaitUntil(
            [list, key, before]
            {
                const long now = SelectedRow(list);
                return key == WXK_HOME ? now == 0 : now != before;
            },
            10);
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    int m_nMenus = 0;
    uint32_t m_nRepos = 0;
    uint32_t m_nMain = 0;
    wxUIActionSimulator m_oKeys;
    std::vector<std::string> m_aRoad; // what each step found, for the report of a failure
};

TEST_F(KeyboardRoadTest, ANewUserWalksTheRoadByKeyboardAlone)
{
    CCapturedStderr captured(StderrFile("keyboard-road"));
    VWX::CFrame* main = ShowRealFrame();
    if (HasFailure())
        return;

    // 1. The register-server wizard of the first start, by keys.
    std::vector<std::string> pages;
    RegisterByKeys(main, pages);
    if (HasFatalFailure())
        return;
    VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();

    // 2. A first workspace from the My Workspaces page: Tab to its "Create a workspace" link,
    // Return; in the sheet main is taken from the stream tree by the keys, Tab to the path the
    // sheet proposes, Return for OK; the question of a new folder answered by Return.
    auto* links = dynamic_cast<VWX::CLinkHtmlWindow*>(wxWindow::FindFocus());
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            links = dynamic_cast<VWX::CLinkHtmlWindow*>(wxWindow::FindFocus());
            return links && !links->GetKeyboardLink().empty();
        },
        20))
        << "My Workspaces has no keyboard; it is at " << Keyboard();
    ASSERT_TRUE(TabUntil([&] { return links->GetKeyboardLink() == L"add_workspace"; },
                         "the Create a workspace link"));
    SettleScreen();
    Screenshot(main, "keyboard-road-my-workspaces");
    std::string sheetFocus, sheetPath, sheetStream;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog);
            if (!sheet)
            {
                AnswerBox(dialog, "keyboard-road-workspace-box");
                return;
            }
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            SettleScreen();
            // As a user sees the window come up before typing: the keyboard's place once it
            // has settled.
            WaitUntil([] { return dynamic_cast<wxTreeCtrl*>(wxWindow::FindFocus()) != nullptr; },
                      3);
            sheetFocus = Keyboard();
            VWX::CStreamSelectionInterface* picker = sheet->GetGeneralPage()->GetPicker();
            ASSERT_NE(picker, nullptr);
            // The stream tree by Tab where the sheet opens elsewhere.
            wxTreeCtrl* tree = nullptr;
            EXPECT_TRUE(TabUntil(
                [&]
                {
                    tree = dynamic_cast<wxTreeCtrl*>(wxWindow::FindFocus());
                    return tree != nullptr;
                },
                "the stream tree", 4));
            // The stream by the keys: Home, then Down until main is the tree's current item.
            if (tree)
            {
                TreeHome(tree);
                for (int i = 0; i < 5; ++i)
                {
                    const wxTreeItemId at = tree->GetSelection();
                    if (at.IsOk() && tree->GetItemText(at) == L"main")
                        break;
                    m_oKeys.Char(WXK_DOWN);
                    PumpUntil([&] { return tree->GetSelection() != at; }, 50);
                }
                sheetStream = tree->GetSelection().IsOk()
                                  ? tree->GetItemText(tree->GetSelection()).utf8_string()
                                  : std::string();
            }
            auto* path = dynamic_cast<wxTextCtrl*>(sheet->FindWindow(XRCID("edtDirectory")));
            ASSERT_NE(path, nullptr);
            EXPECT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == path; }, "the path", 3));
            PumpUntil([&] { return !path->GetValue().empty(); }, 100);
            sheetPath = path->GetValue().utf8_string();
            Screenshot(dialog, "keyboard-road-workspace-sheet");
            m_oKeys.Char(WXK_RETURN);
            if (!WaitUntil([dialog] { return !dialog->IsModal(); }, 30))
            {
                ADD_FAILURE() << "Return in the path left the sheet open; the keyboard at "
                              << Keyboard();
                dialog->EndModal(wxID_CANCEL);
            }
        };
        m_oKeys.Char(WXK_RETURN);
        EXPECT_TRUE(WaitUntil([bar] { return bar->GetCombo() != nullptr; }, 30))
            << ::testing::PrintToString(hook.m_aShown);
    }
    m_aRoad.push_back("the sheet opened with " + sheetFocus + ", stream " + sheetStream +
                      ", path " + sheetPath);
    EXPECT_EQ(sheetStream, "main");
    auto* psp = dynamic_cast<VWX::CWsPsp*>(main->GetActivePerspective().GetPerspective());
    ASSERT_NE(psp, nullptr) << "the new workspace is not in front";
    wxTreeCtrl* tree = psp->GetWsCtrler()->GetTreeView();
    ASSERT_NE(tree, nullptr);
    // The keyboard in one of the workspace's panes, its tree or the list of the root.
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const std::vector<wxWindow*> stops = psp->GetTabStops();
            return stops.size() > 1 &&
                   (wxWindow::FindFocus() == stops[0] || wxWindow::FindFocus() == stops[1]);
        },
        20))
        << "the new workspace has no keyboard; it is at " << Keyboard();
    m_aRoad.push_back("the new workspace in front with " + Keyboard());
    EXPECT_TRUE(WaitUntil([&] { return wxGetApp().GetWaitCount() == 0; }));
    SettleScreen();
    Screenshot(main, "keyboard-road-workspace");

    // 3. A file made in the workspace's folder: F5 in the tree shows it in the list; Tab to the
    // list, the file's row by the arrows, Add from its pop-up menu (the Menu key, its letter);
    // Ctrl+B opens the submit window, the description typed, Ctrl+B submits.
    {
        std::ofstream made((psp->GetWSNode()->GetLocalPath() + L"/hello.txt").utf8_string());
        made << "hello\n";
    }
    wxListCtrl* list = nullptr;
    const auto row = [&](const char* name) -> long
    {
        for (wxWindow* stop : psp->GetTabStops())
            if (auto* shown = dynamic_cast<wxListCtrl*>(stop))
            {
                list = shown;
                for (long i = 0; i < shown->GetItemCount(); ++i)
                    if (shown->GetItemText(i, 0) == wxString::FromUTF8(name))
                        return i;
            }
        return -1;
    };
    ASSERT_TRUE(Press(
        WXK_F5, wxMOD_NONE, [&] { return row("hello.txt") >= 0; }, "F5"));
    ASSERT_TRUE(TabUntil([&] { return list && wxWindow::FindFocus() == list; }, "the list", 2));
    ListKey(list, WXK_HOME);
    for (int i = 0; i < 10 && list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) !=
                                  row("hello.txt");
         ++i)
    {
        ListKey(list, WXK_DOWN);
    }
    ASSERT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), row("hello.txt"))
        << "the arrows never reached the file's row";
    std::string items;
    ASSERT_TRUE(MenuLetter(main, WXK_MENU, wxMOD_NONE, 'a', items)) << "no pop-up menu";
    m_aRoad.push_back("the file's menu: " + items);
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const long at = row("hello.txt");
            return at >= 0 && list->GetItemText(at, 1) != L"" && wxGetApp().GetWaitCount() == 0;
        },
        20));
    SettleScreen();
    HelpPicture(Screenshot(main, "keyboard-road-added"), "tarnix-user-guide", "main-window");
    EXPECT_EQ(SubmitByKeys(main, "first file", "keyboard-road-submit",
                           [&] { return m_oModel.FindFileAt(m_nMain, "/hello.txt").has_value(); }),
              "first file");

    // 4. A Bug in My Issues: Ctrl+6 shows the Issues perspective; My Issues by the arrows;
    // "New Bug" from its pop-up menu (the Menu key), by the arrows; the form takes the keyboard,
    // Tab reaches OK, Return creates the Bug.
    ASSERT_TRUE(Press(
        '6', wxMOD_CONTROL,
        [&]
        {
            VWX::CPerspective* front = main->GetActivePerspective().GetPerspective();
            return front && front->GetToolBarBtnID() == VWX::FRAME_CMD_PSP_ISSUES;
        },
        "Ctrl+6"));
    auto* issues = dynamic_cast<VWX::CNotebookPsp*>(main->GetActivePerspective().GetPerspective());
    ASSERT_TRUE(issues && issues->GetCtrler());
    auto* issueTree = dynamic_cast<wxTreeCtrl*>(issues->GetCtrler()->GetTreeView());
    ASSERT_NE(issueTree, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == issueTree; }, 20))
        << "the Issues tree has no keyboard; it is at " << Keyboard();
    {
        TreeHome(issueTree);
        std::string seen;
        for (int i = 0; i < 8; ++i)
        {
            const wxTreeItemId at = issueTree->GetSelection();
            if (at.IsOk() && issueTree->GetItemText(at) == L"My Issues")
                break;
            m_oKeys.Char(WXK_DOWN);
            WaitUntil([&] { return issueTree->GetSelection() != at; }, 5);
            seen += " " + (issueTree->GetSelection().IsOk()
                               ? issueTree->GetItemText(issueTree->GetSelection()).utf8_string()
                               : std::string());
        }
        ASSERT_TRUE(issueTree->GetSelection().IsOk() &&
                    issueTree->GetItemText(issueTree->GetSelection()) == L"My Issues")
            << "My Issues never reached:" << seen;
    }
    SettleScreen();
    Screenshot(main, "keyboard-road-issues");
    const size_t issuesBefore = m_oModel.GetIssues().size();
    {
        std::string issueItems;
        ASSERT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"New Bug", issueItems))
            << "no New Bug in the menu: " << issueItems;
        m_aRoad.push_back("My Issues' menu: " + issueItems);
    }
    wxWindow* ok = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            wxWindow* focus = wxWindow::FindFocus();
            wxWindow* sheet = focus ? focus->GetParent() : nullptr;
            while (sheet && !sheet->FindWindow(XRCID("btnOK")))
                sheet = sheet->GetParent();
            ok = sheet ? sheet->FindWindow(XRCID("btnOK")) : nullptr;
            return ok != nullptr;
        },
        20))
        << "the new Bug's form has no keyboard; it is at " << Keyboard();
    m_aRoad.push_back("the new Bug opened with " + Keyboard());
    SettleScreen();
    Screenshot(main, "keyboard-road-new-bug");
    ASSERT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == ok; }, "OK of the new Bug", 10));
    ASSERT_TRUE(Press(
        WXK_RETURN, wxMOD_NONE, [&] { return m_oModel.GetIssues().size() == issuesBefore + 1; },
        "Return on OK of the new Bug"));
    EXPECT_TRUE(WaitUntil([&] { return wxGetApp().GetWaitCount() == 0; }));
    SettleScreen();
    Screenshot(main, "keyboard-road-bug-created");
    m_aRoad.push_back("the Bug created, the keyboard at " + Keyboard());

    for (const std::string& page : pages)
        m_aRoad.push_back("page " + page);
    EndRoad(main, captured);
}

// The road on from a first workspace, by keyboard alone: in the Streams tree the Stream Wizard
// on main opens from Shift+F10 (Escape cancels it and gives the tree back its keyboard) and
// from the Menu key, with the keyboard in its Name box; it makes "dev" from main's latest
// changeset at the root (the question of the root answered Yes by the keys). dev shows in the
// tree and in the new-workspace sheet; a workspace on dev takes an edit of notes.txt and
// submits it; another client's edit of the same line goes to main; a workspace on main merges
// dev's change back through the merge wizard (the source stream by the arrows, the changeset
// taken by Return in its list), which meets main's edit as a conflict.
TEST_F(KeyboardRoadTest, AChildStreamIsMadeWorkedInAndMergedBackByKeyboardAlone)
{
    {
        TModelSubmitItem add;
        add.m_eKind = TModelItemKind::ADD_FILE;
        add.m_strPath = "/notes.txt";
        add.m_strContent = "notes\n";
        add.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "notes", {add}, result, why)) << why;
    }
    CCapturedStderr captured(StderrFile("keyboard-child-road"));
    std::vector<std::string> pages;
    VWX::CFrame* main = RegisteredFrame(pages);
    if (!main)
        return;

    // 1. Ctrl+3: the Streams tree with the keyboard, main by the arrows; Shift+F10's "Create
    // Stream From" opens the Stream Wizard with the keyboard in its Name box; Escape cancels it.
    wxTreeCtrl* streams = PerspectiveTree(main, '3', VWX::FRAME_CMD_PSP_STREAMS);
    ASSERT_NE(streams, nullptr);
    ASSERT_TRUE(TreeWalk(streams, L"main"));
    SettleScreen();
    Screenshot(main, "keyboard-road-streams");
    {
        CModalHook hook;
        std::string title;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            title = dialog->GetTitle().utf8_string();
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            SettleScreen();
            EXPECT_TRUE(WaitUntil(
                [] { return dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()) != nullptr; }, 5))
                << "the Stream Wizard opens with the keyboard at " << Keyboard();
            m_aRoad.push_back("the wizard to cancel opened with " + Keyboard());
            Screenshot(dialog, "keyboard-road-stream-wizard-escape");
            m_oKeys.Char(WXK_ESCAPE);
            if (!WaitUntil([dialog] { return !dialog->IsModal(); }, 10))
            {
                ADD_FAILURE() << "Escape left \"" << title << "\" open; the keyboard at "
                              << Keyboard();
                dialog->EndModal(wxID_CANCEL);
            }
        };
        std::string items;
        ASSERT_TRUE(MenuPick(main, WXK_F10, wxMOD_SHIFT, L"Create Stream From", items)) << items;
        m_aRoad.push_back("main's menu: " + items);
        EXPECT_TRUE(WaitUntil([&] { return !title.empty(); }, 20));
        EXPECT_EQ(title, "Stream Wizard");
    }
    EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == streams; }, 10))
        << "after the wizard the keyboard is at " << Keyboard();
    EXPECT_EQ(StreamNamed("dev"), 0u);

    // 2. The Menu key on main: the wizard's Name box has the keyboard, "dev" typed; Return on
    // each page (never on Help), the root question answered Yes.
    std::string nameFocus;
    bool wizardSeen = false;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* wizard = dynamic_cast<VWX::CWizard*>(dialog);
            if (!wizard && dialog->GetTitle() == L"New Stream Location")
            {
                // The question of a stream at the root starts on No: Shift+Tab to Yes, Return.
                wxWeakRef<wxDialog> box(dialog);
                ASSERT_TRUE(WaitUntil([&] { return ShownByToolkit(dialog); }, 20));
                SettleScreen();
                Screenshot(dialog, "keyboard-road-stream-location");
                const auto onYes = []
                {
                    auto* button = dynamic_cast<wxButton*>(wxWindow::FindFocus());
                    return button && button->GetLabelText() == L"Yes";
                };
                EXPECT_TRUE(TabUntil(onYes, "Yes", 3, wxMOD_SHIFT));
                m_aRoad.push_back("the root question answered with " + Keyboard());
                m_oKeys.Char(WXK_RETURN);
                if (!WaitUntil([&] { return !box || !box->IsModal(); }, 20))
                {
                    ADD_FAILURE() << "Return left the question open; the keyboard at "
                                  << Keyboard();
                    if (box && box->IsModal())
                        box->EndModal(wxID_YES);
                }
                return;
            }
            if (!wizard || wizardSeen)
            {
                AnswerBox(dialog, "keyboard-road-stream-box");
                return;
            }
            wizardSeen = true;
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            SettleScreen();
            wxTextCtrl* name = nullptr;
            WaitUntil(
                [&]
                {
                    name = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
                    return name != nullptr;
                },
                5);
            nameFocus = Keyboard();
            if (!name)
            {
                ADD_FAILURE() << "the Stream Wizard opens with the keyboard at " << nameFocus;
                wizard->EndModal(wxID_CANCEL);
                return;
            }
            Type("dev");
            EXPECT_EQ(name->GetValue().utf8_string(), "dev");
            wxWindow* help = wizard->FindWindow(XRCID("btnHelp"));
            for (int i = 0; i < 6 && wizard->IsModal(); ++i)
            {
                WaitUntil([&] { return wxWindow::FindFocus() != help; }, 3);
                EXPECT_NE(wxWindow::FindFocus(), help)
                    << "Return would ask for help on " << PageTitle(wizard);
                const std::string before = PageTitle(wizard);
                m_aRoad.push_back("stream wizard page " + before + " with " + Keyboard());
                SettleScreen();
                Screenshot(dialog, "keyboard-road-stream-wizard-" + std::to_string(i));
                Press(
                    WXK_RETURN, wxMOD_NONE,
                    [&] { return !wizard->IsModal() || PageTitle(wizard) != before; },
                    "Return on " + before);
            }
            if (wizard->IsModal())
            {
                ADD_FAILURE() << "the Stream Wizard stayed open at " << PageTitle(wizard);
                wizard->EndModal(wxID_CANCEL);
            }
        };
        std::string items;
        ASSERT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Create Stream From", items)) << items;
        EXPECT_TRUE(WaitUntil([&] { return StreamNamed("dev") != 0; }, 30))
            << ::testing::PrintToString(hook.m_aShown);
        EXPECT_TRUE(WaitUntil([&] { return wxGetApp().GetWaitCount() == 0; }));
    }
    m_aRoad.push_back("the Stream Wizard opened with " + nameFocus);
    ASSERT_TRUE(wizardSeen);
    const uint32_t dev = StreamNamed("dev");
    ASSERT_NE(dev, 0u) << "the wizard made no stream";
    EXPECT_EQ(m_oModel.FindStream(dev)->m_nParentStream, m_nMain);

    // 3. dev in the Streams tree beside main, in the stream folder it was made in (F5 where it
    // does not show yet), by the arrows.
    SettleScreen();
    Screenshot(main, "keyboard-road-stream-made");
    // After the tree's refresh for the new stream the keyboard may rest on the page beside it
    // (its link); Shift+Tab comes back to the tree.
    WaitUntil([&] { return wxWindow::FindFocus() == streams; }, 5);
    m_aRoad.push_back("after the stream was made the keyboard is at " + Keyboard());
    ASSERT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == streams; }, "the Streams tree", 3,
                         wxMOD_SHIFT));
    if (!WaitUntil([&] { return TreeItems(streams).find("dev") != std::string::npos; }, 3))
    {
        EXPECT_TRUE(Press(
            WXK_F5, wxMOD_NONE, [&] { return TreeItems(streams).find("dev") != std::string::npos; },
            "F5"))
            << TreeItems(streams);
    }
    ASSERT_TRUE(TreeWalk(streams, L"dev")) << TreeItems(streams);
    SettleScreen();
    Screenshot(main, "keyboard-road-streams-dev");

    // 4. A workspace on dev from dev's menu; the sheet offers dev beside main.
    std::string offered;
    VWX::CWsPsp* devPsp = WorkspaceBySheet(
        main,
        [&]
        {
            std::string items;
            EXPECT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Create Workspace", items)) << items;
        },
        L"dev", offered, "keyboard-road-dev-sheet");
    EXPECT_NE(offered.find("main"), std::string::npos) << offered;
    EXPECT_NE(offered.find("dev"), std::string::npos) << offered;
    ASSERT_NE(devPsp, nullptr);

    // 5. In dev's workspace notes.txt checked out from its menu by its letter, edited on disk,
    // submitted by Ctrl+B.
    wxListCtrl* list = nullptr;
    ASSERT_TRUE(ToFileRow(devPsp, "notes.txt", list));
    {
        std::string items;
        // Checkout shares its letter with Open: the arrows take it.
        ASSERT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Checkout", items)) << items;
        m_aRoad.push_back("notes.txt's menu: " + items);
    }
    EXPECT_TRUE(WaitUntil([&] { return wxGetApp().GetWaitCount() == 0; }, 20));
    {
        std::ofstream edit((devPsp->GetWSNode()->GetLocalPath() + L"/notes.txt").utf8_string(),
                           std::ios::binary | std::ios::trunc);
        edit << "notes from dev\n";
    }
    const size_t changesets = m_oModel.GetChangesets().size();
    SubmitByKeys(main, "dev's notes", "keyboard-road-dev-submit",
                 [&] { return m_oModel.GetChangesets().size() == changesets + 1; });
    ASSERT_EQ(m_oModel.GetChangesets().size(), changesets + 1);
    const TModelChangeset devsEdit = m_oModel.GetChangesets().back();
    EXPECT_EQ(devsEdit.m_nStream, dev);

    // 6. Another client edits the same line on main.
    {
        TModelSubmitItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        edit.m_strPath = "/notes.txt";
        edit.m_nBase = m_oModel.FindFileAt(m_nMain, "/notes.txt")->m_aRevisions.back().m_nRevision;
        edit.m_strContent = "notes from main\n";
        edit.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        m_oModel.AddUser("bob", "hunter2");
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "bob", "bob's notes", {edit}, result, why)) << why;
    }

    // 7. A workspace on main from main's menu in the Streams tree.
    streams = PerspectiveTree(main, '3', VWX::FRAME_CMD_PSP_STREAMS);
    ASSERT_NE(streams, nullptr);
    ASSERT_TRUE(TreeWalk(streams, L"main"));
    VWX::CWsPsp* mainPsp = WorkspaceBySheet(
        main,
        [&]
        {
            std::string items;
            EXPECT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Create Workspace", items)) << items;
        },
        L"main", offered, "keyboard-road-main-sheet");
    ASSERT_NE(mainPsp, nullptr);

    // 8. The merge wizard from the workspace root's menu: dev by the arrows on the Source
    // Stream page, Return; "Selected changes" by its letter, Return; dev's changeset by the
    // arrows in the Changesets list, Return there; the boxes answered by Return.
    wxTreeCtrl* wsTree = mainPsp->GetWsCtrler()->GetTreeView();
    ASSERT_NE(wsTree, nullptr);
    ASSERT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == wsTree; }, "the workspace tree", 3));
    TreeHome(wsTree);
    std::vector<std::string> mergePages;
    bool mergeSeen = false;
    std::string sources;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* wizard = dynamic_cast<VWX::CWizard*>(dialog);
            if (!wizard || mergeSeen)
            {
                AnswerBox(dialog, "keyboard-road-merge-box");
                return;
            }
            mergeSeen = true;
            // A step that fails leaves no wizard waiting for keys that never come.
            struct TEnd
            {
                wxWeakRef<wxDialog> m_pWizard;
                ~TEnd()
                {
                    if (m_pWizard && m_pWizard->IsModal())
                    {
                        ADD_FAILURE() << "the merge wizard stayed open";
                        m_pWizard->EndModal(wxID_CANCEL);
                    }
                }
            } end{dialog};
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            SettleScreen();
            wxWindow* help = wizard->FindWindow(XRCID("btnHelp"));
            const auto forward = [&](const std::string& what)
            {
                const std::string before = PageTitle(wizard);
                mergePages.push_back(before + " with " + Keyboard());
                SettleScreen();
                const wxImage mergeShot =
                    Screenshot(dialog, "keyboard-road-merge-" + std::to_string(mergePages.size()));
                if (mergePages.size() == 2)
                    HelpPicture(mergeShot, "tarnix-user-guide", "merge-wizard");
                EXPECT_NE(wxWindow::FindFocus(), help) << "Return would ask for help on " << what;
                return Press(
                    WXK_RETURN, wxMOD_NONE,
                    [&] { return !wizard->IsModal() || PageTitle(wizard) != before; }, what);
            };
            // The source stream: the tree has the keyboard, or gets it by Tab.
            wxTreeCtrl* tree = nullptr;
            ASSERT_TRUE(TabUntil(
                [&]
                {
                    tree = dynamic_cast<wxTreeCtrl*>(wxWindow::FindFocus());
                    return tree && PageTitle(wizard) == "Source Stream";
                },
                "the source stream tree", 6))
                << "on " << PageTitle(wizard);
            PumpUntil([&] { return TreeItems(tree).find("dev") != std::string::npos; }, 200);
            sources = TreeItems(tree);
            ASSERT_TRUE(TreeWalk(tree, L"dev")) << sources;
            ASSERT_TRUE(forward("Return on the source stream"));
            // The type: selected changes by its letter.
            auto* selected =
                dynamic_cast<wxRadioButton*>(wizard->FindWindow(XRCID("btnSelectedChanges")));
            ASSERT_NE(selected, nullptr) << "on " << PageTitle(wizard);
            if (!selected->GetValue())
            {
                EXPECT_TRUE(Press(
                    's', wxMOD_ALT, [&] { return selected->GetValue(); }, "Alt+S"));
            }
            ASSERT_TRUE(forward("Return on the merge type"));
            // The changesets: dev's by the arrows in the list, Return there.
            wxListCtrl* changes = nullptr;
            ASSERT_TRUE(TabUntil(
                [&]
                {
                    changes = dynamic_cast<wxListCtrl*>(wxWindow::FindFocus());
                    return changes != nullptr;
                },
                "the changesets list", 6))
                << "on " << PageTitle(wizard);
            const auto devRow = [&]
            {
                for (long i = 0; i < changes->GetItemCount(); ++i)
                    for (int column = 0; column < changes->GetColumnCount(); ++column)
                        if (changes->GetItemText(i, column) == L"dev's notes")
                            return i;
                return -1L;
            };
            ASSERT_TRUE(WaitUntil([&] { return devRow() >= 0; }, 20))
                << changes->GetItemCount() << " rows";
            ListKey(changes, WXK_HOME);
            for (int i = 0; i < 10 && changes->GetNextItem(-1, wxLIST_NEXT_ALL,
                                                           wxLIST_STATE_SELECTED) != devRow();
                 ++i)
            {
                ListKey(changes, WXK_DOWN);
            }
            EXPECT_EQ(changes->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), devRow());
            // Space ticks the row; Return goes on.
            m_oKeys.Char(WXK_SPACE);
            Pump(10);
            ASSERT_TRUE(forward("Return in the changesets"));
            for (int i = 0; i < 4 && wizard->IsModal(); ++i)
                ASSERT_TRUE(forward("Return on " + PageTitle(wizard)));
        };
        std::string items;
        ASSERT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Merge Changes", items)) << items;
        m_aRoad.push_back("the workspace's menu: " + items);
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                return !m_oServer.GetMergeRequests().empty() && wxGetApp().GetWaitCount() == 0 &&
                       !wxGetApp().HaveCommandWorkers();
            },
            30))
            << ::testing::PrintToString(hook.m_aShown);
        Pump(20);
    }
    EXPECT_TRUE(mergeSeen);
    EXPECT_NE(sources.find("dev"), std::string::npos) << sources;
    ASSERT_FALSE(m_oServer.GetMergeRequests().empty());
    EXPECT_EQ(m_oServer.GetMergeRequests().back().m_nSource, dev);
    SettleScreen();
    Screenshot(main, "keyboard-road-merged");

    for (const std::string& page : mergePages)
        m_aRoad.push_back("merge page " + page);
    for (wxWindow* window : wxTopLevelWindows)
        if (window != main)
            window->Close(true);
    EndRoad(main, captured);
}

} // namespace

// The Projects perspective by keyboard alone, for a user who may make projects: Ctrl+4 gives
// its tree the keyboard; Tab goes round the tree, both links of the getting-started page and
// the panes after them and comes back to the tree, Shift+Tab the same round backwards, and the
// page shows a link lit only while it has the keyboard. "New Project" from the Projects node's
// pop-up menu (the Menu key) makes a project by Return and nothing by Escape; each time the
// tree has the keyboard back, and Tab from it goes on round the panes, never into the tool bar.
// In the new project the sheets of New Version, New Feature and New Task open from the menus
// with the keyboard in them, Tab goes round each, and Escape gives the tree its keyboard back.
TEST_F(KeyboardRoadTest, AProjectIsMadeInTheProjectsTreeByKeyboardAlone)
{
    // Projects, tasks and the right to make projects, as the lead's walk had them.
    m_oModel.SetReposAccess(m_nRepos, 231735458u);
    CCapturedStderr captured(StderrFile("keyboard-projects-road"));
    std::vector<std::string> pages;
    VWX::CFrame* main = RegisteredFrame(pages);
    if (!main)
        return;

    wxTreeCtrl* tree = PerspectiveTree(main, '4', VWX::FRAME_CMD_PSP_PROJECTS);
    ASSERT_NE(tree, nullptr);
    auto* psp = dynamic_cast<VWX::CNotebookPsp*>(main->GetActivePerspective().GetPerspective());
    ASSERT_NE(psp, nullptr);
    VWX::CLinkHtmlWindow* guide = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            for (wxWindow* stop : psp->GetTabStops())
                if (auto* links = dynamic_cast<VWX::CLinkHtmlWindow*>(stop))
                    guide = links;
            return guide != nullptr;
        },
        20))
        << "no getting-started page among the panes";
    SettleScreen();
    Screenshot(main, "keyboard-projects-road-tree");

    // Where the keyboard is: the control, with the link lit on the page that has it. A page
    // without the keyboard that still lights a link is a fault of its own.
    const auto stop = [&]() -> std::string
    {
        wxWindow* focus = wxWindow::FindFocus();
        std::string at = focus == tree ? std::string("tree") : Keyboard();
        if (focus == guide)
            at = "link " + guide->GetKeyboardLink().utf8_string();
        else if (!guide->SelectionToText().empty())
            at += " (the page still lights " + guide->SelectionToText().utf8_string() + ")";
        return at;
    };
    // Tab (Shift+Tab) from the tree until it has the keyboard again: the stops on the way.
    const auto round = [&](int modifiers, std::vector<std::string>& stops)
    {
        stops.clear();
        for (int i = 0; i < 12; ++i)
        {
            const std::string before = stop();
            m_oKeys.Char(WXK_TAB, modifiers);
            Pump(5);
            PumpUntil([&] { return stop() != before; }, 50);
            // The keyboard taken in by its window once the toolkit has given it.
            SettleScreen(100);
            if (stops.empty() || stop() == "tree")
            {
                Screenshot(main, "keyboard-projects-road-tab-" +
                                     std::string(modifiers ? "back-" : "") +
                                     std::to_string(stops.size()));
            }
            stops.push_back(stop());
            if (stops.back() == "tree")
                return true;
        }
        return false;
    };
    const auto text = [](const std::vector<std::string>& stops)
    {
        std::string out;
        for (const std::string& at : stops)
            out += "\n  " + at;
        return out;
    };
    const auto checkRound = [&](int modifiers, const std::string& when)
    {
        std::vector<std::string> stops;
        EXPECT_TRUE(round(modifiers, stops))
            << when << ": the tree never had the keyboard back; the stops:" << text(stops);
        const auto at = [&](const char* name)
        { return std::find(stops.begin(), stops.end(), std::string("link ") + name); };
        EXPECT_TRUE(
            at("tarnix_home") != stops.end() && at("dont_show") != stops.end() &&
            (modifiers ? at("dont_show") < at("tarnix_home") : at("tarnix_home") < at("dont_show")))
            << when << ": the page's links are not both on the round in order:" << text(stops);
        for (size_t i = 0; i < stops.size(); ++i)
        {
            EXPECT_EQ(stops[i].find("still lights"), std::string::npos) << when << ": " << stops[i];
            EXPECT_EQ(std::count(stops.begin(), stops.end(), stops[i]), 1)
                << when << ": the round passes " << stops[i] << " twice:" << text(stops);
            EXPECT_EQ(stops[i].find("ToolBar"), std::string::npos)
                << when << ": the round enters a tool bar:" << text(stops);
        }
        m_aRoad.push_back(when + ":" + text(stops));
    };
    checkRound(wxMOD_NONE, "Tab from the tree");
    checkRound(wxMOD_SHIFT, "Shift+Tab from the tree");

    // "New Project" from the Projects node's menu, by Return with a name and by Escape.
    ASSERT_TRUE(TreeWalk(tree, L"Projects"));
    const auto projectNamed = [&](const std::string& name)
    {
        for (const TModelProjectItem& item : m_oModel.Projects().All())
            if (item.m_nType == 0 && item.m_strName == name)
                return true;
        return false;
    };
    for (const bool made : {true, false})
    {
        const std::string how = made ? "Return" : "Escape";
        std::string title, opened;
        {
            CModalHook hook;
            hook.m_fAction = [&](wxDialog* dialog)
            {
                title = dialog->GetTitle().utf8_string();
                ASSERT_TRUE(WaitUntil([dialog] { return ShownByToolkit(dialog); }, 20));
                SettleScreen();
                WaitUntil([] { return dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()); }, 5);
                opened = Keyboard();
                if (made)
                {
                    m_oKeys.Char('a', wxMOD_CONTROL);
                    Type("Apollo");
                }
                Screenshot(dialog, "keyboard-projects-road-new-project-" + how);
                m_oKeys.Char(made ? WXK_RETURN : WXK_ESCAPE);
                if (!WaitUntil([dialog] { return !dialog->IsModal(); }, 20))
                {
                    ADD_FAILURE() << how << " left \"" << title << "\" open; the keyboard at "
                                  << Keyboard();
                    dialog->EndModal(wxID_CANCEL);
                }
            };
            std::string items;
            ASSERT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"New Project", items)) << items;
            m_aRoad.push_back("the Projects node's menu: " + items);
            EXPECT_TRUE(WaitUntil([&] { return !title.empty(); }, 20));
            EXPECT_TRUE(WaitUntil([&] { return wxGetApp().GetWaitCount() == 0; }, 30));
        }
        m_aRoad.push_back("New Project opened with " + opened);
        EXPECT_EQ(title, "New Project");
        EXPECT_EQ(projectNamed("Apollo"), true) << "after " << how;
        EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 10))
            << "after New Project closed by " << how << " the keyboard is at " << Keyboard();
        SettleScreen();
        Screenshot(main, "keyboard-projects-road-after-" + how);
        checkRound(wxMOD_NONE, "Tab after New Project closed by " + how);
        // Away to another perspective and back: the same round both ways.
        ASSERT_NE(PerspectiveTree(main, '3', VWX::FRAME_CMD_PSP_STREAMS), nullptr);
        ASSERT_EQ(PerspectiveTree(main, '4', VWX::FRAME_CMD_PSP_PROJECTS), tree);
        checkRound(wxMOD_NONE, "Tab after Ctrl+3, Ctrl+4");
        checkRound(wxMOD_SHIFT, "Shift+Tab after Ctrl+3, Ctrl+4");
    }
    EXPECT_NE(TreeItems(tree).find("Apollo"), std::string::npos) << TreeItems(tree);

    // On into the new project by the keys: its Back-Log under it; the sheets its menus open
    // (New Version, New Feature, New Task) each take the keyboard, go round their controls
    // by Tab back to where they started, and close by Escape with the tree's keyboard back.
    const struct
    {
        const wchar_t* m_pItem;    // the tree's item whose menu opens the sheet
        const wchar_t* m_pCommand; // the menu's item
    } sheets[] = {
        {L"Apollo", L"New Version"},
        {L"Back-Log", L"New Feature"},
        {L"Back-Log", L"New Task"},
    };
    for (const auto& sheet : sheets)
    {
        const std::string what = wxString(sheet.m_pItem).utf8_string() + "'s " +
                                 wxString(sheet.m_pCommand).utf8_string();
        ASSERT_TRUE(TreeWalk(tree, sheet.m_pItem)) << TreeItems(tree);
        std::string title, opened, seen;
        bool closed = false;
        {
            CModalHook hook;
            hook.m_fAction = [&](wxDialog* dialog)
            {
                title = dialog->GetTitle().utf8_string();
                ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
                SettleScreen();
                WaitUntil(
                    [dialog]
                    {
                        wxWindow* focus = wxWindow::FindFocus();
                        return focus && focus != dialog && wxGetTopLevelParent(focus) == dialog;
                    },
                    5);
                wxWindow* start = wxWindow::FindFocus();
                opened = Keyboard();
                Screenshot(dialog, "keyboard-projects-road-" +
                                       wxString(sheet.m_pCommand).Lower().utf8_string());
                EXPECT_TRUE(start && start != dialog && wxGetTopLevelParent(start) == dialog)
                    << what << " opens with the keyboard at " << opened;
                // Tab round the sheet's controls until the first again; the toolkit's own
                // widget with the keyboard tells the stops apart, as a list's drop-down button
                // is none of the program's windows.
                const void* first = ToolkitFocus(dialog);
                std::vector<const void*> stops;
                for (int i = 0; i < 30; ++i)
                {
                    const void* before = ToolkitFocus(dialog);
                    const size_t told = captured.GtkComplaints().size();
                    m_oKeys.Char(WXK_TAB);
                    Pump(5);
                    PumpUntil([&] { return ToolkitFocus(dialog) != before; }, 30);
                    const void* at = ToolkitFocus(dialog);
                    seen += "\n    " + Keyboard();
                    if (captured.GtkComplaints().size() != told)
                        seen += " (the toolkit complained)";
                    if (at == first)
                        break;
                    EXPECT_NE(at, nullptr) << what << ": Tab left the sheet's controls:" << seen;
                    if (!at || std::find(stops.begin(), stops.end(), at) != stops.end())
                    {
                        ADD_FAILURE() << what << ": Tab goes round without its start:" << seen;
                        break;
                    }
                    stops.push_back(at);
                }
                EXPECT_EQ(ToolkitFocus(dialog), first)
                    << what << ": Tab never came back to the start:" << seen;
                m_oKeys.Char(WXK_ESCAPE);
                closed = WaitUntil([dialog] { return !dialog->IsModal(); }, 10);
                if (!closed)
                {
                    ADD_FAILURE() << "Escape left \"" << title << "\" open; the keyboard at "
                                  << Keyboard();
                    dialog->EndModal(wxID_CANCEL);
                }
            };
            std::string items;
            EXPECT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, sheet.m_pCommand, items))
                << what << ": " << items;
            m_aRoad.push_back(what + " from the menu: " + items);
            EXPECT_TRUE(WaitUntil([&] { return !title.empty(); }, 20)) << what;
            EXPECT_TRUE(WaitUntil([&] { return wxGetApp().GetWaitCount() == 0; }, 30));
        }
        m_aRoad.push_back(what + ": \"" + title + "\" opened with " + opened + ", Tab:" + seen);
        EXPECT_TRUE(closed) << what;
        EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 10))
            << "after " << what << " closed by Escape the keyboard is at " << Keyboard();
    }

    EndRoad(main, captured);
}

// "Open in New Window" from the pop-up menu of a tree's item or of a list's row, by the Menu
// key: the window comes up active and above the main window, with a title and the keyboard in
// it; once it has closed the keyboard is back where the menu was opened. A table of the items
// of the Repository perspective that offer it: a stream, a folder of a stream, a folder of
// streams, and a changeset of a stream's History, whose window waits on the server.
TEST_F(KeyboardRoadTest, OpenInNewWindowComesUpInFrontWithTheKeyboard)
{
    // The rights of the lead's walk, which show a stream's History.
    m_oModel.SetReposAccess(m_nRepos, 231735458u);
    uint32_t change = 0;
    {
        std::vector<TModelSubmitItem> items(2);
        items[0].m_eKind = TModelItemKind::ADD_FOLDER;
        items[0].m_strPath = "/docs";
        items[1].m_eKind = TModelItemKind::ADD_FILE;
        items[1].m_strPath = "/docs/notes.txt";
        items[1].m_strContent = "notes\n";
        items[1].m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "notes", items, result, why)) << why;
        change = result.m_nChange;
        const uint32_t releases = m_oModel.AddStreamFolder(m_nRepos, "Releases");
        m_oModel.AddStream(m_nRepos, "rel1", releases);
    }
    CCapturedStderr captured(StderrFile("keyboard-new-window-road"));
    std::vector<std::string> pages;
    VWX::CFrame* main = RegisteredFrame(pages);
    if (!main)
        return;
    wxTreeCtrl* tree = PerspectiveTree(main, '3', VWX::FRAME_CMD_PSP_STREAMS);
    ASSERT_NE(tree, nullptr);

    const struct
    {
        wxString m_strItem; // the tree's item
        const char* m_pShot;
    } cases[] = {
        {L"main", "stream"},
        {L"docs", "stream-folder"},
        {L"Releases", "streams-folder"},
        {wxString::Format(L"%u [notes]", change), "changeset"},
    };
    // The window "Open in New Window" opened from the menu of `opener`'s current item, among
    // the top-level windows not in `before`: in front, with the keyboard and a title; closed,
    // the keyboard back on `opener` in its active window, where the next keys go. False when
    // it was not, and the keys that follow would go nowhere.
    const auto check = [&](const std::string& what, wxWindow* opener,
                           const std::vector<wxTopLevelWindow*>& before, const std::string& items,
                           const std::string& shot)
    {
        VWX::CFloatingFrame* frame = nullptr;
        const auto inFront = [&]
        {
            frame = nullptr;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* floating = dynamic_cast<VWX::CFloatingFrame*>(window);
                    floating && floating->IsShown() &&
                    std::find(before.begin(), before.end(), floating) == before.end())
                    frame = floating;
            wxWindow* focus = wxWindow::FindFocus();
            return frame && wxGetApp().GetWaitCount() == 0 && frame->IsActive() && focus &&
                   focus != frame && wxGetTopLevelParent(focus) == frame &&
                   StackedAbove(frame, main);
        };
        const bool front = WaitUntil(inFront, 20);
        // The keyboard stays where it went: nothing left over takes it back afterwards.
        SettleScreen();
        const bool shown = front && inFront();
        EXPECT_TRUE(shown) << what << ": the new window " << (frame ? "is there" : "never came")
                           << (frame && !frame->IsActive() ? ", not active" : "")
                           << (frame && !StackedAbove(frame, main) ? ", behind the main window"
                                                                   : "")
                           << "; the keyboard at " << Keyboard() << "; the menu: " << items;
        if (!frame)
            return false;
        // It stands on the window it was opened from, centred on it, wherever a window manager
        // puts a new window of its own accord (a corner of the screen).
        const auto middle = [](wxWindow* window)
        {
            const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
            const wxSize inside = window->GetClientSize();
            return wxPoint(origin.x + inside.x / 2, origin.y + inside.y / 2);
        };
        const auto onOpener = [&]
        {
            const wxPoint at = middle(frame), around = middle(main);
            return std::abs(at.x - around.x) <= 20 && std::abs(at.y - around.y) <= 40;
        };
        EXPECT_TRUE(WaitUntil(onOpener, 5))
            << what << ": the new window stands around " << middle(frame).x << ","
            << middle(frame).y << ", the main window's middle is " << middle(main).x << ","
            << middle(main).y;
        m_aRoad.push_back(what + ": \"" + frame->wxFrame::GetTitle().utf8_string() + "\" with " +
                          Keyboard());
        EXPECT_FALSE(frame->wxFrame::GetTitle().empty()) << what << ": the new window has no title";
        Screenshot(frame, "keyboard-new-window-" + shot);
        // Closed (no window manager gives it a close box here), it gives the keyboard back.
        frame->Close();
        wxTopLevelWindow* back = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(opener));
        const bool returned = WaitUntil(
            [&] { return wxWindow::FindFocus() == opener && back && back->IsActive(); }, 10);
        EXPECT_TRUE(returned) << what << ": after the new window closed the keyboard is at "
                              << Keyboard()
                              << (back && !back->IsActive() ? ", its window not active" : "");
        return shown && returned;
    };
    const auto topWindows = []
    {
        std::vector<wxTopLevelWindow*> windows;
        for (wxWindow* window : wxTopLevelWindows)
            windows.push_back(dynamic_cast<wxTopLevelWindow*>(window));
        return windows;
    };
    for (const auto& one : cases)
    {
        const std::string what = one.m_strItem.utf8_string();
        ASSERT_TRUE(TreeWalk(tree, one.m_strItem)) << TreeItems(tree);
        const std::vector<wxTopLevelWindow*> before = topWindows();
        std::string items;
        ASSERT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Open in New Window", items))
            << what << ": " << items;
        ASSERT_TRUE(check(what, tree, before, items, one.m_pShot)) << what;
    }

    // The other perspectives' trees: each of their first items whose menu offers it.
    const struct
    {
        char m_cDigit;
        int m_nButton;
        const char* m_pShot;
    } perspectives[] = {
        {'6', VWX::FRAME_CMD_PSP_ISSUES, "issues"},
        {'7', VWX::FRAME_CMD_PSP_REPORTS, "reports"},
    };
    for (const auto& psp : perspectives)
    {
        wxTreeCtrl* other = PerspectiveTree(main, psp.m_cDigit, psp.m_nButton);
        ASSERT_NE(other, nullptr) << psp.m_pShot;
        TreeHome(other);
        int tried = 0;
        for (int i = 0; i < 6; ++i)
        {
            const wxTreeItemId at = other->GetSelection();
            const std::string what = std::string(psp.m_pShot) + " " +
                                     (at.IsOk() ? other->GetItemText(at).utf8_string() : "");
            const std::vector<wxTopLevelWindow*> before = topWindows();
            std::string items;
            if (MenuPick(main, WXK_MENU, wxMOD_NONE, L"Open in New Window", items))
            {
                ++tried;
                ASSERT_TRUE(check(what, other, before, items,
                                  std::string(psp.m_pShot) + "-" + std::to_string(tried)))
                    << what;
            }
            WaitUntil([&] { return wxWindow::FindFocus() == other; }, 5);
            m_oKeys.Char(WXK_DOWN);
            WaitUntil([&] { return other->GetSelection() != at; }, 3);
            if (other->GetSelection() == at)
                break;
        }
        m_aRoad.push_back(std::string(psp.m_pShot) + ": " + std::to_string(tried) +
                          " items opened in a new window");
    }

    EndRoad(main, captured);
}

// A page opened behind the shown one ("Open in New Tab") is reached from the keyboard as a
// desktop notebook's: Tab from the tree goes into the shown page and on to the notebook's tab
// row, where the arrows, Home and End show the page of the tab beside, the first and the last,
// the keyboard staying in the row; Shift+Tab goes back into the page now shown.
TEST_F(KeyboardRoadTest, APageOpenedBehindIsReachedByTabAndShownByTheArrows)
{
    m_oModel.SetReposAccess(m_nRepos, 231735458u);
    CCapturedStderr captured(StderrFile("keyboard-tab-row-road"));
    std::vector<std::string> pages;
    VWX::CFrame* main = RegisteredFrame(pages);
    if (!main)
        return;
    wxTreeCtrl* tree = nullptr;
    VWX::CNotebookPsp* psp = StreamsPerspective(main, tree);
    ASSERT_NE(psp, nullptr);
    VWX::CNotebook* book = psp->GetNotebook();

    ASSERT_TRUE(TreeWalk(tree, L"main")) << TreeItems(tree);
    ASSERT_TRUE(WaitUntil([&] { return book->GetPageCount() >= 1 && book->GetSelection() >= 0; }));
    const size_t before = book->GetPageCount();
    const int shown = book->GetSelection();
    std::string items;
    ASSERT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Open in New Tab", items)) << items;
    ASSERT_TRUE(WaitUntil([&] { return book->GetPageCount() == before + 1; }))
        << book->GetPageCount() << " pages";
    EXPECT_EQ(book->GetSelection(), shown) << "the new page came in front";
    const int behind = static_cast<int>(before);
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 5)) << Keyboard();

    const auto inRow = [&]
    { return dynamic_cast<wxAuiTabCtrl*>(wxWindow::FindFocus()) != nullptr; };
    const auto inPage = [&](int index)
    {
        wxWindow* page = book->GetPage(static_cast<size_t>(index));
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == page || page->IsDescendant(focus));
    };
    m_oKeys.Char(WXK_TAB);
    EXPECT_TRUE(WaitUntil([&] { return inPage(shown); }, 5))
        << "Tab from the tree went to " << Keyboard();
    m_oKeys.Char(WXK_TAB);
    EXPECT_TRUE(WaitUntil(inRow, 5)) << "Tab from the page went to " << Keyboard();
    m_aRoad.push_back("Tab from the page: " + Keyboard());
    const struct
    {
        int m_nKey;
        int m_nPage; // the page shown after the key
    } steps[] = {{WXK_RIGHT, behind},
                 {WXK_RIGHT, behind},
                 {WXK_LEFT, shown},
                 {WXK_END, behind},
                 {WXK_HOME, 0}};
    for (const auto& step : steps)
    {
        m_oKeys.Char(step.m_nKey);
        EXPECT_TRUE(WaitUntil([&] { return book->GetSelection() == step.m_nPage && inRow(); }, 5))
            << "key " << step.m_nKey << ": page " << book->GetSelection() << " shown, not "
            << step.m_nPage << "; the keyboard at " << Keyboard();
    }
    m_oKeys.Char(WXK_END);
    WaitUntil([&] { return book->GetSelection() == behind; }, 5);
    SettleScreen();
    Screenshot(main, "keyboard-tab-row");
    m_oKeys.Char(WXK_TAB, wxMOD_SHIFT);
    EXPECT_TRUE(WaitUntil([&] { return inPage(behind); }, 5))
        << "Shift+Tab from the tab row went to " << Keyboard();
    m_aRoad.push_back("Shift+Tab from the tab row: " + Keyboard());
    EndRoad(main, captured);
}

// A second view of a changeset whose page has loaded, by the Menu key in the tree: "Open in
// New Tab" and "Open in New Window" each make a whole changeset window (the upper pane at
// its asked height, the selected file's text below it), and the page first opened stays as
// it was, its lower pane its own.
TEST_F(KeyboardRoadTest, ASecondViewOfAChangesetIsWholeBesideTheFirst)
{
    m_oModel.SetReposAccess(m_nRepos, 231735458u);
    const uint32_t change = SubmitTheTree();
    ASSERT_NE(change, 0u);
    CCapturedStderr captured(StderrFile("keyboard-second-view-road"));
    std::vector<std::string> pages;
    VWX::CFrame* main = RegisteredFrame(pages);
    if (!main)
        return;
    wxTreeCtrl* tree = nullptr;
    VWX::CNotebookPsp* psp = StreamsPerspective(main, tree);
    ASSERT_NE(psp, nullptr);
    VWX::CNotebook* book = psp->GetNotebook();

    // The height the upper pane is asked for on a fresh home, and the text of the first file.
    constexpr int kAsked = 300;
    const std::string text = "world";
    const auto views = [](wxWindow* window)
    {
        std::vector<VWX::CChangesetDlg*> found;
        ChangesetViews(window, found);
        return found;
    };

    // The changeset's page, opened by the tree's current item and loaded.
    ASSERT_TRUE(TreeWalk(tree, wxString::Format(L"%u [the tree]", change))) << TreeItems(tree);
    m_oKeys.Char(WXK_RETURN);
    VWX::CChangesetDlg* first = nullptr;
    const bool loaded = WaitUntil(
        [&]
        {
            const std::vector<VWX::CChangesetDlg*> shown = views(book);
            first = shown.size() == 1 ? shown.front() : nullptr;
            return first && wxGetApp().GetWaitCount() == 0 && first->GetBottomPane() &&
                   EditorText(first->GetBottomPane()).find(text) != std::string::npos;
        },
        30);
    SettleScreen();
    Screenshot(main, "keyboard-second-view-first");
    ASSERT_TRUE(loaded) << "the changeset's page never showed the file";
    EXPECT_EQ(ChangesetViewFault(first, kAsked, text), "") << "the changeset's page";
    wxWindow* firstLower = first->GetBottomPane();
    const wxRect firstRect = first->GetScreenRect();
    const size_t firstPages = book->GetPageCount();
    const int firstPage = book->GetPageIndex(first);
    m_aRoad.push_back("the changeset's page loaded, the keyboard at " + Keyboard());
    // Return gave the page the keyboard: Tab goes round the panes back to the tree.
    ASSERT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == tree; }, "the tree", 12));
    // The first page as it was: its panes, its place and its tab.
    const auto firstUnchanged = [&](const std::string& after)
    {
        EXPECT_EQ(book->GetPageIndex(first), firstPage) << after;
        EXPECT_EQ(first->GetBottomPane(), firstLower) << after << ": the first page's lower pane";
        EXPECT_EQ(ChangesetViewFault(first, kAsked, text), "") << after << ": the first page";
        EXPECT_EQ(first->GetScreenRect(), firstRect) << after << ": the first page's place";
    };

    // A new tab: the main window keeps its tabs, the first page in front; the new page,
    // brought to the front, is whole too.
    {
        std::string items;
        ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 10)) << Keyboard();
        ASSERT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Open in New Tab", items)) << items;
        VWX::CChangesetDlg* second = nullptr;
        WaitUntil(
            [&]
            {
                for (VWX::CChangesetDlg* view : views(book))
                    if (view != first)
                        second = view;
                return second && book->GetPageCount() == firstPages + 1 &&
                       wxGetApp().GetWaitCount() == 0;
            },
            30);
        SettleScreen();
        Screenshot(main, "keyboard-second-view-tab-opened");
        ASSERT_NE(second, nullptr) << "no second changeset page; the menu: " << items;
        EXPECT_EQ(book->GetPageCount(), firstPages + 1);
        EXPECT_TRUE(book->GetTabCtrlHeight() > 0 && book->IsShownOnScreen())
            << "the main window shows no tabs";
        EXPECT_EQ(book->GetSelection(), firstPage) << "the new tab came to the front";
        firstUnchanged("the new tab");
        // The new tab in front, as a click on it brings it.
        book->SetSelection(static_cast<size_t>(book->GetPageIndex(second)));
        const bool whole =
            WaitUntil([&] { return ChangesetViewFault(second, kAsked, text).empty(); }, 30);
        SettleScreen();
        Screenshot(main, "keyboard-second-view-tab");
        EXPECT_TRUE(whole) << "the new tab's changeset: "
                           << ChangesetViewFault(second, kAsked, text);
        const std::string fault = ChangesetViewFault(second, kAsked, text);
        m_aRoad.push_back("the new tab: " + (fault.empty() ? std::string("whole") : fault));
        // Back to the first page: as it was.
        book->SetSelection(static_cast<size_t>(firstPage));
        WaitUntil([&] { return first->IsShownOnScreen(); }, 10);
        SettleScreen();
        firstUnchanged("back from the new tab");
        // The second page goes again, as its tab's close would take it; the tree gets the
        // keyboard back.
        EXPECT_TRUE(psp->CloseWindow(second));
        Pump(20);
        tree->SetFocus();
    }

    // A new window: a frame of its own titled as the changeset's window, whole.
    {
        std::vector<wxTopLevelWindow*> before;
        for (wxWindow* window : wxTopLevelWindows)
            before.push_back(dynamic_cast<wxTopLevelWindow*>(window));
        ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 10)) << Keyboard();
        std::string items;
        ASSERT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Open in New Window", items)) << items;
        VWX::CFloatingFrame* frame = nullptr;
        VWX::CChangesetDlg* second = nullptr;
        const bool whole = WaitUntil(
            [&]
            {
                for (wxWindow* window : wxTopLevelWindows)
                    if (auto* floating = dynamic_cast<VWX::CFloatingFrame*>(window);
                        floating && floating->IsShown() &&
                        std::find(before.begin(), before.end(), floating) == before.end())
                        frame = floating;
                const std::vector<VWX::CChangesetDlg*> shown =
                    frame ? views(frame) : std::vector<VWX::CChangesetDlg*>();
                second = shown.size() == 1 ? shown.front() : nullptr;
                return second && wxGetApp().GetWaitCount() == 0 &&
                       ChangesetViewFault(second, kAsked, text).empty();
            },
            30);
        ASSERT_NE(frame, nullptr) << "no new window; the menu: " << items;
        SettleScreen();
        Screenshot(frame, "keyboard-second-view-window");
        EXPECT_TRUE(whole) << "the new window's changeset: "
                           << (second ? ChangesetViewFault(second, kAsked, text) : "none");
        EXPECT_EQ(frame->wxFrame::GetTitle().utf8_string(),
                  "Details of change " + std::to_string(change) + " [the tree]");
        m_aRoad.push_back("the new window \"" + frame->wxFrame::GetTitle().utf8_string() +
                          "\" with " + Keyboard());
        // A resize lays it out again, still whole.
        frame->SetSize(frame->GetSize() + wxSize(40, 60));
        WaitUntil([&] { return second && ChangesetViewFault(second, kAsked, text).empty(); }, 10);
        SettleScreen();
        if (second)
        {
            EXPECT_EQ(ChangesetViewFault(second, kAsked, text), "") << "after a resize";
        }
        firstUnchanged("the new window");
        frame->Close();
        EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 10))
            << "after the new window closed the keyboard is at " << Keyboard();
        Pump(20);
        firstUnchanged("the new window closed");
        SettleScreen();
        Screenshot(main, "keyboard-second-view-first-after");
    }

    EndRoad(main, captured);
}

// A changeset's page floated by its tab's menu (the Menu key on the tab strip, then Float): the
// frame that comes up holds the whole window with the keyboard in it, its upper pane at the
// height it had in the notebook, also after a resize; the frame is titled with the tab's text;
// the notebook lets the page go. Then the tab menu's other commands on the page opened again:
// Close All But This keeps it, Close takes it. The toolkit complains of nothing on the way.
TEST_F(KeyboardRoadTest, ATabFloatedByItsMenuKeepsItsPanesAndItsTitle)
{
    m_oModel.SetReposAccess(m_nRepos, 231735458u);
    const uint32_t change = SubmitTheTree();
    ASSERT_NE(change, 0u);
    CCapturedStderr captured(StderrFile("keyboard-tab-float-road"));
    std::vector<std::string> pages;
    VWX::CFrame* main = RegisteredFrame(pages);
    if (!main)
        return;
    wxTreeCtrl* tree = nullptr;
    VWX::CNotebookPsp* psp = StreamsPerspective(main, tree);
    ASSERT_NE(psp, nullptr);
    VWX::CNotebook* book = psp->GetNotebook();
    constexpr int kAsked = 300;
    const std::string text = "world";
    const wxString item = wxString::Format(L"%u [the tree]", change);

    // The changeset's page opened by Return on its tree item, loaded, with the keyboard.
    const auto openPage = [&](const std::string& shot)
    {
        VWX::CChangesetDlg* page = nullptr;
        EXPECT_TRUE(TreeWalk(tree, item)) << TreeItems(tree);
        m_oKeys.Char(WXK_RETURN);
        const bool loaded = WaitUntil(
            [&]
            {
                std::vector<VWX::CChangesetDlg*> shown;
                ChangesetViews(book, shown);
                page = shown.size() == 1 ? shown.front() : nullptr;
                return page && wxGetApp().GetWaitCount() == 0 &&
                       ChangesetViewFault(page, kAsked, text).empty();
            },
            30);
        SettleScreen();
        Screenshot(main, "keyboard-tab-float-" + shot);
        EXPECT_TRUE(loaded) << "the changeset's page: "
                            << (page ? ChangesetViewFault(page, kAsked, text) : "none");
        m_aRoad.push_back("the changeset's page (" + shot + ") with " + Keyboard());
        return loaded ? page : nullptr;
    };
    // The Menu key on the tab strip opens the tab menu, where the letter takes a command; the
    // menu's labels go to `items`. The menu runs a loop of its own: a timer's tick inside that
    // loop presses the letter once the menu shows.
    const auto tabMenu = [&](int letter, std::string& items)
    {
        wxAuiTabCtrl* strip = book->GetActiveTabCtrl();
        if (!strip)
        {
            items = "no tab strip";
            return false;
        }
        strip->SetFocus();
        // The window in front again too, after a menu before this one: a menu opened while the
        // toolkit still gives the keyboard back from that one never shows.
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(strip));
        if (!WaitUntil([&] { return wxWindow::FindFocus() == strip && top && top->IsActive(); },
                       10))
        {
            items = "the tab strip never had the keyboard; it is at " + Keyboard();
            return false;
        }
        wxMenu* menu = book->GetTabMenu();
        bool shown = false;
        wxTimer ticks;
        ticks.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       if (shown || !MenuMapped(menu))
                           return;
                       shown = true;
                       ticks.Stop();
                       for (wxMenuItem* entry : menu->GetMenuItems())
                           items += entry->IsSeparator()
                                        ? "| "
                                        : entry->GetItemLabel().utf8_string() +
                                              (entry->IsEnabled() ? " " : "(off) ");
                       m_oKeys.Char(letter);
                   });
        SettleScreen();
        ticks.Start(10);
        m_oKeys.Char(WXK_MENU);
        WaitUntil([&] { return shown && !MenuMapped(menu); }, 20);
        ticks.Stop();
        return shown;
    };

    VWX::CChangesetDlg* page = openPage("page");
    ASSERT_NE(page, nullptr);
    const int upper = page->GetTopPane()->GetSize().GetHeight();
    const int index = book->GetPageIndex(page);
    ASSERT_GE(index, 0);
    const wxString tab = book->GetPageText(static_cast<size_t>(index));
    const size_t before = book->GetPageCount();
    m_aRoad.push_back("the page \"" + tab.utf8_string() + "\" loaded, its upper pane " +
                      std::to_string(upper) + " high");

    // Float, the pointer resting over the page as a user's often does.
    m_oKeys.MouseMove(page->GetScreenRect().GetBottomRight() - wxSize(100, 100));
    Pump(20);
    std::string items;
    ASSERT_TRUE(tabMenu('f', items)) << "no tab menu for Float: " << items;
    VWX::CFloatingFrame* frame = nullptr;
    const bool whole = WaitUntil(
        [&]
        {
            frame = dynamic_cast<VWX::CFloatingFrame*>(wxGetTopLevelParent(page));
            wxWindow* focus = wxWindow::FindFocus();
            return frame && frame->IsShownOnScreen() && wxGetApp().GetWaitCount() == 0 && focus &&
                   page->IsDescendant(focus) && ChangesetViewFault(page, upper, text).empty();
        },
        30);
    SettleScreen();
    ASSERT_NE(frame, nullptr) << "no floating window; the tab menu: " << items;
    Screenshot(frame, "keyboard-tab-float-window");
    EXPECT_TRUE(whole) << "the floated page: " << ChangesetViewFault(page, upper, text)
                       << "; the keyboard at " << Keyboard();
    EXPECT_EQ(frame->wxFrame::GetTitle(), tab);
    EXPECT_EQ(book->GetPageIndex(page), wxNOT_FOUND);
    EXPECT_EQ(book->GetPageCount(), before - 1);
    m_aRoad.push_back("floated into \"" + frame->wxFrame::GetTitle().utf8_string() + "\" with " +
                      Keyboard());
    // A resize lays it out again, the upper pane where it was.
    frame->SetSize(frame->GetSize() + wxSize(40, 60));
    WaitUntil([&] { return ChangesetViewFault(page, upper, text).empty(); }, 10);
    SettleScreen();
    EXPECT_EQ(ChangesetViewFault(page, upper, text), "") << "after a resize";
    frame->Close();
    EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 10))
        << "after the floating window closed the keyboard is at " << Keyboard();
    Pump(20);

    // The page again, and a second view of it in a new tab from the tree's menu: Close All
    // But This on the first leaves it alone, Close takes it.
    page = openPage("again");
    ASSERT_NE(page, nullptr);
    tree->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 10)) << Keyboard();
    items.clear();
    ASSERT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Open in New Tab", items)) << items;
    ASSERT_TRUE(
        WaitUntil([&] { return book->GetPageCount() == 2u && wxGetApp().GetWaitCount() == 0; }, 30))
        << book->GetPageCount() << " tabs";
    ASSERT_EQ(book->GetSelection(), book->GetPageIndex(page));
    items.clear();
    ASSERT_TRUE(tabMenu('b', items)) << "no tab menu for Close All But This: " << items;
    EXPECT_TRUE(WaitUntil([&] { return book->GetPageCount() == 1u; }, 10)) << items;
    EXPECT_EQ(book->GetPageIndex(page), 0);
    items.clear();
    wxWeakRef<wxWindow> closed(page);
    ASSERT_TRUE(tabMenu('c', items)) << "no tab menu for Close: " << items;
    EXPECT_TRUE(WaitUntil([&] { return !closed && book->GetPageCount() == 0u; }, 10)) << items;
    SettleScreen();
    Screenshot(main, "keyboard-tab-float-closed");

    EndRoad(main, captured);
}

namespace
{

// The roads of a newcomer on the sample server (what tarnix-test-server --sample serves the
// run command): its user, streams and project.
class SampleRoadTest : public KeyboardRoadTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallProgram(VWX::Services());
        std::string why;
        ASSERT_TRUE(BuildSample(m_oModel, "alice", "secret", m_tSample, why)) << why;
        m_nRepos = m_tSample.m_nRepos;
        m_nMain = m_tSample.m_nMain;
        m_oServer.Start();
    }

    // The first control of the class inside the window whose label is `label` (any label when
    // empty); null when there is none.
    template <typename T>
    static T* Find(wxWindow* window, const wxString& label = wxString())
    {
        if (auto* found = dynamic_cast<T*>(window);
            found && (label.empty() || window->GetLabel() == label))
            return found;
        for (wxWindow* child : window->GetChildren())
            if (T* found = Find<T>(child, label))
                return found;
        return nullptr;
    }
    // The texts of the list's first column, in order.
    static std::vector<std::string> Rows(wxListCtrl* list)
    {
        std::vector<std::string> rows;
        for (long i = 0; list && i < list->GetItemCount(); ++i)
            rows.push_back(list->GetItemText(i, 0).utf8_string());
        return rows;
    }

    // Moves the tree's current item by the keys along the path of item names from the top:
    // Home, then Down to each name in turn, Right to open it when another follows.
    ::testing::AssertionResult TreePath(wxTreeCtrl* tree, const std::vector<wxString>& path)
    {
        TreeHome(tree);
        std::string seen;
        for (size_t step = 0; step < path.size(); ++step)
        {
            for (int i = 0; i < 60; ++i)
            {
                const wxTreeItemId at = tree->GetSelection();
                if (at.IsOk() && tree->GetItemText(at) == path[step])
                    break;
                m_oKeys.Char(WXK_DOWN);
                if (!WaitUntil([&] { return tree->GetSelection() != at; }, 5))
                    return ::testing::AssertionFailure()
                           << path[step].utf8_string() << " never reached: Down moved nothing after"
                           << seen << "; the keyboard at " << Keyboard();
                seen += " " + tree->GetItemText(tree->GetSelection()).utf8_string();
            }
            const wxTreeItemId at = tree->GetSelection();
            if (!at.IsOk() || tree->GetItemText(at) != path[step])
                return ::testing::AssertionFailure()
                       << path[step].utf8_string() << " never reached:" << seen;
            if (step + 1 < path.size() && !tree->IsExpanded(at))
            {
                m_oKeys.Char(WXK_RIGHT);
                // Its children may come from the server.
                WaitUntil([&] { return tree->IsExpanded(at) && tree->GetChildrenCount(at) > 0; },
                          10);
            }
        }
        return ::testing::AssertionSuccess();
    }

    TSample m_tSample;
};

// A stream's properties by the keys (the Menu key on its item in the Repository perspective,
// Properties, Escape): main, a stream at the top, shows its Stream Permissions inherited, the
// box "Inherit permissions from parent" ticked over the users it inherits (the repository's,
// the server-wide ones here), which the administrator may untick; no Merge Rules page, which
// is a stream folder's: the folder releases has it, and no Custom Actions. Help's page of the
// sheet names each page either shows, and says which one a kind lacks.
TEST_F(SampleRoadTest, StreamPropertiesShowWhatAStreamInheritsAndAFoldersMergeRules)
{
    CCapturedStderr captured(StderrFile("sample-stream-properties"));
    std::vector<std::string> pages;
    VWX::CFrame* main = RegisteredFrame(pages);
    if (!main)
        return;
    wxTreeCtrl* tree = PerspectiveTree(main, '3', VWX::FRAME_CMD_PSP_STREAMS);
    ASSERT_NE(tree, nullptr);
    struct TSeen
    {
        std::vector<std::string> m_aPages;
        bool m_bTicked = false;
        bool m_bEnabled = false;
        std::vector<std::string> m_aUsers; // the Stream Permissions page's list
    };
    const auto properties = [&](const wxString& name)
    {
        TSeen seen;
        EXPECT_TRUE(TreeWalk(tree, name)) << TreeItems(tree);
        bool shown = false;
        {
            CModalHook hook;
            hook.m_fAction = [&](wxDialog* dialog)
            {
                auto* sheet = dynamic_cast<VWX::CStreamPropSheet*>(dialog);
                if (!sheet || shown)
                {
                    AnswerBox(dialog, "sample-stream-properties-box");
                    return;
                }
                shown = true;
                ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
                auto* book = dynamic_cast<wxTreebook*>(sheet->GetBookCtrl());
                for (size_t i = 0; book && i < book->GetPageCount(); ++i)
                    seen.m_aPages.push_back(book->GetPageText(i).utf8_string());
                if (VWX::CStreamPropSheetSecurityPg* page = sheet->GetStreamPermissionsPage())
                {
                    sheet->SetSelectedPage(page);
                    if (auto* box = Find<wxCheckBox>(page, L"Inherit permissions from parent"))
                    {
                        seen.m_bTicked = box->GetValue();
                        seen.m_bEnabled = box->IsEnabled();
                    }
                    seen.m_aUsers = Rows(Find<wxListCtrl>(page));
                }
                SettleScreen();
                Screenshot(dialog, "sample-stream-properties-" + name.utf8_string());
                m_oKeys.Char(WXK_ESCAPE);
                if (!WaitUntil([dialog] { return !dialog->IsModal(); }, 10))
                {
                    ADD_FAILURE() << "Escape left the sheet open; the keyboard at " << Keyboard();
                    dialog->EndModal(wxID_CANCEL);
                }
            };
            std::string items;
            EXPECT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, L"Properties", items)) << items;
            EXPECT_TRUE(WaitUntil([&] { return shown && wxGetApp().GetWaitCount() == 0; }, 30));
        }
        m_aRoad.push_back(name.utf8_string() + ": " + ::testing::PrintToString(seen.m_aPages) +
                          " inherits " + ::testing::PrintToString(seen.m_aUsers));
        return seen;
    };
    const TSeen stream = properties(L"main");
    const TSeen folder = properties(L"releases");
    const auto has = [](const std::vector<std::string>& titles, const std::string& page)
    { return std::find(titles.begin(), titles.end(), page) != titles.end(); };
    EXPECT_FALSE(has(stream.m_aPages, "Merge Rules")) << ::testing::PrintToString(stream.m_aPages);
    EXPECT_TRUE(has(stream.m_aPages, "Custom Actions"));
    EXPECT_TRUE(has(folder.m_aPages, "Merge Rules")) << ::testing::PrintToString(folder.m_aPages);
    EXPECT_FALSE(has(folder.m_aPages, "Custom Actions"));
    EXPECT_TRUE(stream.m_bTicked);
    EXPECT_TRUE(stream.m_bEnabled);
    EXPECT_TRUE(has(stream.m_aUsers, "alice")) << ::testing::PrintToString(stream.m_aUsers);

    // Help's page of the sheet: a row for every page shown, a page one kind lacks said so.
    std::ifstream file(std::string(TARNIX_TEST_SOURCE_DIR) +
                       "/resources/gui/help/tarnix-admin-guide/ch04s02.html");
    std::stringstream help;
    help << file.rdbuf();
    std::map<std::string, std::string> rows; // page -> its row's text
    const std::string text = help.str();
    const std::string head = "<tr><td valign=\"top\"><b>";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1))
    {
        const size_t begin = at + head.size();
        const std::string names = text.substr(begin, text.find("</b>", begin) - begin);
        const std::string row = text.substr(at, text.find("</tr>", at) - at);
        for (size_t from = 0; from < names.size();)
        {
            const size_t comma = names.find(", ", from);
            rows[names.substr(from, comma - from)] = row;
            from = comma == std::string::npos ? names.size() : comma + 2;
        }
    }
    for (const std::vector<std::string>* shown : {&stream.m_aPages, &folder.m_aPages})
        for (const std::string& page : *shown)
        {
            if (rows.count(page) == 0)
            {
                ADD_FAILURE() << "Help has no row for " << page;
                continue;
            }
            if (!has(stream.m_aPages, page))
            {
                EXPECT_NE(rows[page].find("A stream folder's page"), std::string::npos)
                    << page << ": " << rows[page];
            }
            if (!has(folder.m_aPages, page))
            {
                EXPECT_NE(rows[page].find("a stream folder has none"), std::string::npos)
                    << page << ": " << rows[page];
            }
        }
    EndRoad(main, captured);
}

// The planner's road on the sample by keyboard alone, in the Projects perspective, each step
// from the pop-up menu (the Menu key) of the tree's item or of the list's row: a version made
// from the sample's 1.0 and its stream (a child of main), a feature under it with a stream of
// its own, a task under the feature assigned to the user, Start Work on it (its workspace made
// on the feature's stream and opened), the version's burndown and the project's charts with
// their figures, a release of the version under its Releases, and the feature completed: its
// changes merged into the version's stream, the feature completed and its owner cleared.
TEST_F(SampleRoadTest, ThePlannersRoadByKeyboardAlone)
{
    // A desktop user's road: the windows a command opens after a server's wait are brought to
    // the keyboard by the window manager (the run under one, vwxmain.UnderWindowManager).
    if (!UnderWindowManager())
        GTEST_SKIP() << "walked under a window manager";
    CCapturedStderr captured(StderrFile("planner-road"));
    std::vector<std::string> pages;
    VWX::CFrame* main = RegisteredFrame(pages);
    if (!main)
        return;
    wxTreeCtrl* tree = PerspectiveTree(main, '4', VWX::FRAME_CMD_PSP_PROJECTS);
    ASSERT_NE(tree, nullptr);
    const auto item = [&](const std::string& name) -> std::optional<TModelProjectItem>
    {
        for (const TModelProjectItem& one : m_oModel.Projects().All())
            if (one.m_strName == name)
                return one;
        return std::nullopt;
    };
    const auto parentStream = [&](uint32_t stream)
    {
        const std::optional<TModelStream> found = m_oModel.FindStreamSummary(stream);
        return found ? found->m_nParentStream : 0xFFFFFFFFu;
    };
    int boxes = 0;
    std::vector<std::string> told; // the boxes answered on the way
    // The pop-up menu of what has the keyboard, its item of the label taken; the first dialog
    // it opens goes to `first` (when given), every other is answered by Return.
    const auto pick = [&](const wxString& label, const std::function<void(wxDialog*)>& first)
    {
        std::string items;
        bool firstSeen = false;
        {
            CModalHook hook;
            hook.m_fAction = [&](wxDialog* dialog)
            {
                if (first && !firstSeen)
                {
                    firstSeen = true;
                    ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
                    SettleScreen();
                    first(dialog);
                    return;
                }
                told.push_back(dialog->GetTitle().utf8_string());
                AnswerBox(dialog, "planner-road-box-" + std::to_string(++boxes));
            };
            EXPECT_TRUE(MenuPick(main, WXK_MENU, wxMOD_NONE, label, items))
                << label.utf8_string() << ": " << items;
            EXPECT_TRUE(WaitUntil([&] { return wxGetApp().GetWaitCount() == 0; }, 30));
            Pump(20);
        }
        if (first)
        {
            EXPECT_TRUE(firstSeen) << label.utf8_string() << " opened no window";
        }
        m_aRoad.push_back(label.utf8_string() + " from " + items);
    };
    // The tree's items down to the project item: Projects, Sample Project and then the item's
    // own path below it.
    const auto under = [](std::vector<wxString> below)
    {
        below.insert(below.begin(), {L"Projects", L"Sample Project"});
        return below;
    };
    // The tree's item, then the command of its menu.
    const auto command = [&](const std::vector<wxString>& path, const wxString& label,
                             const std::function<void(wxDialog*)>& first = nullptr)
    {
        tree->SetFocus();
        EXPECT_TRUE(TreePath(tree, path)) << TreeItems(tree);
        pick(label, first);
    };
    // A sheet with a name field: the name typed over what it proposes, Return for OK.
    const auto named = [&](const std::string& name)
    {
        return [&, name](wxDialog* dialog)
        {
            auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtName")));
            ASSERT_NE(field, nullptr) << dialog->GetTitle().utf8_string();
            EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == field; }, 5))
                << dialog->GetTitle().utf8_string() << " opens with the keyboard at " << Keyboard();
            if (wxWindow::FindFocus() != field)
            {
                EXPECT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == field; }, "Name"));
            }
            m_oKeys.Char('a', wxMOD_CONTROL);
            Type(name);
            Screenshot(dialog, "planner-road-" + dialog->GetTitle().Lower().utf8_string());
            m_oKeys.Char(WXK_RETURN);
            if (!WaitUntil([dialog] { return !dialog->IsModal(); }, 20))
            {
                ADD_FAILURE() << "Return left \"" << dialog->GetTitle().utf8_string()
                              << "\" open; the keyboard at " << Keyboard();
                dialog->EndModal(wxID_CANCEL);
            }
        };
    };
    const auto shown = [&](const std::string& name)
    { return WaitUntil([&] { return TreeItems(tree).find(name) != std::string::npos; }, 20); };

    // 1. A version made from 1.0, under the project, and its stream: a child of 1.0's, main.
    command(under({}), L"New Version", named("2.0"));
    const std::optional<TModelProjectItem> project = item("Sample Project");
    ASSERT_TRUE(item("2.0").has_value()) << "no version made";
    EXPECT_EQ(item("2.0")->m_nType, 1);
    EXPECT_EQ(item("2.0")->m_nParent, project->m_nID);
    EXPECT_TRUE(shown("2.0")) << TreeItems(tree);
    command(under({L"2.0"}), L"Create Stream");
    ASSERT_TRUE(WaitUntil([&] { return item("2.0")->m_nStream != 0; }, 10)) << "no stream of 2.0";
    EXPECT_EQ(parentStream(item("2.0")->m_nStream), m_nMain);

    // 2. A feature under the version, and its stream: a child of the version's.
    command(under({L"2.0"}), L"New Feature", named("Faster build"));
    ASSERT_TRUE(item("Faster build").has_value()) << "no feature made";
    EXPECT_EQ(item("Faster build")->m_nParent, item("2.0")->m_nID);
    EXPECT_EQ(item("Faster build")->m_nVersion, item("2.0")->m_nID);
    EXPECT_TRUE(shown("Faster build")) << TreeItems(tree);
    command(under({L"2.0", L"Faster build"}), L"Create Stream");
    ASSERT_TRUE(WaitUntil([&] { return item("Faster build")->m_nStream != 0; }, 10))
        << "no stream of the feature";
    const uint32_t featureStream = item("Faster build")->m_nStream;
    EXPECT_EQ(parentStream(featureStream), item("2.0")->m_nStream);

    // 3. A task under the feature: a row of the feature's list.
    command(under({L"2.0", L"Faster build"}), L"New Task", named("Cache the objects"));
    ASSERT_TRUE(item("Cache the objects").has_value()) << "no task made";
    EXPECT_EQ(item("Cache the objects")->m_nParent, item("Faster build")->m_nID);
    auto* psp = dynamic_cast<VWX::CNotebookPsp*>(main->GetActivePerspective().GetPerspective());
    ASSERT_NE(psp, nullptr);
    // The list of the tree's current item with the keyboard, on the row of the name.
    const auto toRow = [&](const std::string& name) -> wxListCtrl*
    {
        wxListCtrl* list = nullptr;
        const auto row = [&]
        {
            list = nullptr;
            for (wxWindow* stop : psp->GetTabStops())
                if (auto* shownList = dynamic_cast<wxListCtrl*>(stop))
                    for (long i = 0; i < shownList->GetItemCount(); ++i)
                        if (shownList->GetItemText(i, 0).utf8_string() == name ||
                            shownList->GetItemText(i, 1).utf8_string() == name)
                        {
                            list = shownList;
                            return i;
                        }
            return -1L;
        };
        if (!WaitUntil([&] { return row() >= 0; }, 20))
        {
            std::string lists;
            for (wxWindow* stop : psp->GetTabStops())
                if (auto* shownList = dynamic_cast<wxListCtrl*>(stop))
                    for (long i = 0; i < shownList->GetItemCount(); ++i)
                        lists += " [" + shownList->GetItemText(i, 0).utf8_string() + "|" +
                                 shownList->GetItemText(i, 1).utf8_string() + "]";
            Screenshot(main, "planner-road-no-row");
            ADD_FAILURE() << name << " never listed; the lists hold" << lists;
            return nullptr;
        }
        EXPECT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == list; }, "the list", 6));
        ListKey(list, WXK_HOME);
        const auto selected = [&]
        { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); };
        for (int i = 0; i < 10 && selected() != row(); ++i)
        {
            ListKey(list, WXK_DOWN);
        }
        EXPECT_EQ(selected(), row()) << "the arrows never reached " << name;
        return list;
    };
    // Return on the tree's item opens its view.
    const auto open = [&](const std::vector<wxString>& path)
    {
        tree->SetFocus();
        const bool reached = TreePath(tree, path);
        EXPECT_TRUE(reached) << TreeItems(tree);
        m_oKeys.Char(WXK_RETURN);
        Pump(10);
        return reached;
    };
    ASSERT_TRUE(open(under({L"2.0", L"Faster build"})));
    ASSERT_NE(toRow("Cache the objects"), nullptr);
    SettleScreen();
    Screenshot(main, "planner-road-feature-list");

    // 4. Assign: the task to the user, picked from the list by the arrows, Return for OK.
    const uint32_t alice = m_oModel.FindUser("alice")->m_nID;
    pick(L"Assign",
         [&](wxDialog* dialog)
         {
             auto* users = Find<wxListCtrl>(dialog);
             ASSERT_NE(users, nullptr);
             if (wxWindow::FindFocus() != users)
             {
                 EXPECT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == users; }, "users"));
             }
             ListKey(users, WXK_HOME);
             for (int i = 0; i < 10; ++i)
             {
                 const long at = users->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
                 if (at >= 0 && users->GetItemText(at, 0) == L"alice")
                     break;
                 ListKey(users, WXK_DOWN);
             }
             Screenshot(dialog, "planner-road-assign");
             m_oKeys.Char(WXK_RETURN);
             if (!WaitUntil([dialog] { return !dialog->IsModal(); }, 20))
             {
                 ADD_FAILURE() << "Return left the user selection open; the keyboard at "
                               << Keyboard();
                 dialog->EndModal(wxID_CANCEL);
             }
         });
    EXPECT_TRUE(WaitUntil([&] { return item("Cache the objects")->m_nOwner == alice; }, 10))
        << "the task's owner is " << item("Cache the objects")->m_nOwner;

    // 5. Start Work on the task (Get Workspace on its row): the user has no workspace, so the
    // new-workspace sheet comes first, with the keyboard on the task among the user's tasks;
    // Tab to the path, Return for OK, and the workspace opens on the feature's stream.
    ASSERT_NE(toRow("Cache the objects"), nullptr);
    std::string sheetFocus, chosen;
    pick(L"Get Workspace",
         [&](wxDialog* dialog)
         {
             auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog);
             ASSERT_NE(sheet, nullptr) << dialog->GetTitle().utf8_string();
             const auto inSheet = [dialog]
             {
                 wxWindow* focus = wxWindow::FindFocus();
                 return focus && wxGetTopLevelParent(focus) == dialog;
             };
             // The server calls of the sheet's first idle run while it comes up, its controls
             // disabled: the keyboard is on the task all the same once it is active.
             EXPECT_TRUE(WaitUntil(inSheet, 10)) << "the keyboard at " << Keyboard();
             sheetFocus = Keyboard();
             if (auto* tasks = dynamic_cast<wxListCtrl*>(wxWindow::FindFocus()))
             {
                 const long at = tasks->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
                 if (at >= 0)
                     chosen = tasks->GetItemText(at, 1).utf8_string();
             }
             auto* path = dynamic_cast<wxTextCtrl*>(sheet->FindWindow(XRCID("edtDirectory")));
             ASSERT_NE(path, nullptr);
             EXPECT_TRUE(TabUntil([&] { return wxWindow::FindFocus() == path; }, "the path", 4));
             Screenshot(dialog, "planner-road-workspace");
             m_oKeys.Char(WXK_RETURN);
             if (!WaitUntil([dialog] { return !dialog->IsModal(); }, 30))
             {
                 ADD_FAILURE() << "Return in the path left the sheet open; the keyboard at "
                               << Keyboard();
                 dialog->EndModal(wxID_CANCEL);
             }
         });
    m_aRoad.push_back("the new-workspace sheet opened with " + sheetFocus);
    EXPECT_EQ(chosen, "Cache the objects");
    VWX::CWsPsp* workspace = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            workspace = dynamic_cast<VWX::CWsPsp*>(main->GetActivePerspective().GetPerspective());
            return workspace && wxGetApp().GetWaitCount() == 0;
        },
        30))
        << "no workspace in front";
    SettleScreen();
    Screenshot(main, "planner-road-workspace-made");
    if (workspace)
    {
        EXPECT_EQ(wxString(workspace->GetTitle()).utf8_string(), "Faster build");
    }
    EXPECT_TRUE(WaitUntil([&] { return item("Cache the objects")->m_bWorkStarted; }, 10))
        << "the server was not told that work started";

    // 6. The charts: the version's burndown by weeks, the project's by versions, each with
    // the pie of its items by state.
    ASSERT_EQ(PerspectiveTree(main, '4', VWX::FRAME_CMD_PSP_PROJECTS), tree);
    const auto chart = [&](const std::vector<wxString>& path,
                           const std::string& axis) -> VWX::CStreamTypeChartView*
    {
        open(path);
        const std::string name = path.back().utf8_string();
        VWX::CStreamTypeChartView* view = nullptr;
        const bool drawn = WaitUntil(
            [&]
            {
                view = nullptr;
                for (wxWindow* stop : psp->GetTabStops())
                    for (wxWindow* up = stop; up && !view; up = up->GetParent())
                        view = dynamic_cast<VWX::CStreamTypeChartView*>(up);
                return view && view->IsShownOnScreen() && view->GetBarChart() &&
                       view->GetBarChart()->GetXAxisLabel().utf8_string() == axis &&
                       view->GetPieChart()->GetCaptions().GetSize() > 0;
            },
            20);
        EXPECT_TRUE(drawn) << name << ": no chart view with \"" << axis << "\"";
        SettleScreen();
        Screenshot(main, "planner-road-chart-" + name);
        return drawn ? view : nullptr;
    };
    if (VWX::CStreamTypeChartView* view = chart(under({L"2.0"}), "Weeks"))
    {
        EXPECT_EQ(view->GetBarChart()->GetColumnCount(), 12);
        std::string captions;
        for (int i = 0; i < view->GetPieChart()->GetCaptions().GetSize(); ++i)
            captions += view->GetPieChart()->GetCaptions()[i].utf8_string() + " ";
        EXPECT_NE(captions.find("IProgress (1)"), std::string::npos) << captions;
    }
    if (VWX::CStreamTypeChartView* view = chart(under({}), "Project Versions"))
    {
        std::vector<std::string> columns;
        for (int i = 0; i < view->GetBarChart()->GetColumnCount(); ++i)
            columns.push_back(view->GetBarChart()->GetColumn(i)->m_strCaption.utf8_string());
        EXPECT_NE(std::find(columns.begin(), columns.end(), "2.0"), columns.end())
            << ::testing::PrintToString(columns);
    }

    // Opening them logged no error of their layouts.
    for (const std::string& error : TakeLoggedErrors())
        EXPECT_EQ(error.find("XRC error"), std::string::npos) << error;

    // 7. A release of the version, shown under the version's Releases.
    command(under({L"2.0"}), L"New Release", named("2.0.1"));
    ASSERT_TRUE(item("2.0.1").has_value()) << "no release made";
    EXPECT_EQ(item("2.0.1")->m_nType, 4);
    open(under({L"2.0", L"Releases"}));
    EXPECT_NE(toRow("2.0.1"), nullptr);
    SettleScreen();
    Screenshot(main, "planner-road-releases");

    // 8. Complete Feature: the work done on the feature's stream goes into the version's. The
    // changeset window shows the feature's file to add; Ctrl+S (its Submit) submits it.
    {
        std::vector<TModelSubmitItem> work(1);
        work[0].m_strPath = "/docs/cache.txt";
        work[0].m_strContent = "Objects are cached between builds.\n";
        work[0].m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(featureStream, "alice", "Cache the objects", work, result, why))
            << why;
    }
    command(under({L"2.0", L"Faster build"}), L"Complete");
    VWX::CChangesetDlg* merge = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            std::vector<VWX::CChangesetDlg*> views;
            ChangesetViews(main, views);
            merge = views.empty() ? nullptr : views.front();
            return merge && merge->IsShownOnScreen() && wxGetApp().GetWaitCount() == 0;
        },
        30))
        << "no changeset window of the feature's changes";
    SettleScreen();
    Screenshot(main, "planner-road-complete-feature");
    const uint32_t versionStream = item("2.0")->m_nStream;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            told.push_back(dialog->GetTitle().utf8_string());
            AnswerBox(dialog, "planner-road-box-" + std::to_string(++boxes));
        };
        EXPECT_TRUE(Press(
            's', wxMOD_CONTROL,
            [&] { return m_oModel.FindFileAt(versionStream, "/docs/cache.txt").has_value(); },
            "Ctrl+S in the feature's changes"))
            << ::testing::PrintToString(told) << " clobbers "
            << ::testing::PrintToString(m_oServer.GetClobbers()) << " refusals "
            << ::testing::PrintToString(m_oServer.GetRefusals());
    }
    if (auto* log = dynamic_cast<wxListCtrl*>(main->GetLogPane()))
        for (long row = 0; row < log->GetItemCount(); ++row)
            m_aRoad.push_back("log: " + log->GetItemText(row, 0).utf8_string());
    EXPECT_TRUE(WaitUntil([&] { return item("Faster build")->m_nState == 1; }, 20))
        << "the feature is not completed";
    EXPECT_EQ(item("Faster build")->m_nOwner, 0u);
    SettleScreen();
    Screenshot(main, "planner-road-completed");
    for (const std::string& title : told)
        m_aRoad.push_back("box " + title);
    EndRoad(main, captured);
}

// Start Work on the first task of the My Tasks page, by Tab and Return: the user has no
// workspace, so the new-workspace sheet comes up over the workspace selection, the keyboard on
// the task among the user's tasks (its server calls, made as it comes up, disable it a while);
// Return there is the sheet's OK, and the workspace made comes to the front.
TEST_F(SampleRoadTest, StartWorkOnTheMyTasksPageOpensTheSheetWithTheKeyboardOnTheTask)
{
    if (!UnderWindowManager())
        GTEST_SKIP() << "walked under a window manager";
    CCapturedStderr captured(StderrFile("start-work"));
    std::vector<std::string> pages;
    VWX::CFrame* main = RegisteredFrame(pages);
    if (!main)
        return;
    ASSERT_TRUE(Press(
        '1', wxMOD_CONTROL,
        [&]
        {
            VWX::CPerspective* shown = main->GetActivePerspective().GetPerspective();
            return shown && shown->GetToolBarBtnID() == VWX::FRAME_CMD_PSP_MY_WORK;
        },
        "Ctrl+1"));
    VWX::CHTMLWindow* page = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            page = dynamic_cast<VWX::CHTMLWindow*>(wxWindow::FindFocus());
            return page != nullptr;
        },
        20))
        << "the page has no keyboard; it is at " << Keyboard();
    const auto onStart = [&] {
        return wxWindow::FindFocus() == page &&
               page->GetKeyboardLink().StartsWith(L"Assigned#Start:");
    };
    ASSERT_TRUE(TabUntil(onStart, "Start Work"));
    SettleScreen();
    Screenshot(main, "start-work-link");
    std::vector<std::string> titles;
    std::string keyboard, selected;
    bool sheetClosed = false;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            titles.push_back(dialog->GetTitle().utf8_string());
            const bool sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog) != nullptr;
            if (sheet && sheetClosed)
            {
                ADD_FAILURE() << "a second sheet came";
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            if (!sheet && sheetClosed && titles.front() == titles.back())
            {
                ADD_FAILURE() << "the selection came again";
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            if (!sheet && titles.size() > 1)
            {
                // A box on the way (a wait, a question): answered as it stands.
                AnswerBox(dialog, "start-work-box");
                return;
            }
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            if (!sheet)
            {
                // The workspace selection opens the sheet itself; it is closed once the sheet
                // is gone.
                EXPECT_TRUE(WaitUntil([&] { return sheetClosed; }, 60)) << "no sheet came";
                // The selection ends with the workspace made.
                EXPECT_TRUE(WaitUntil([dialog] { return !dialog->IsModal(); }, 20))
                    << "the selection stayed after the sheet";
                if (dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
                return;
            }
            const auto inList = [dialog]
            {
                wxWindow* focus = wxWindow::FindFocus();
                for (wxWindow* up = focus; up && up != dialog; up = up->GetParent())
                    if (dynamic_cast<wxListCtrl*>(up))
                        return wxGetTopLevelParent(focus) == dialog;
                return false;
            };
            EXPECT_TRUE(WaitUntil([&] { return inList() && wxGetApp().GetWaitCount() == 0; }, 20));
            SettleScreen();
            keyboard = Keyboard();
            for (wxWindow* up = wxWindow::FindFocus(); up; up = up->GetParent())
                if (auto* list = dynamic_cast<wxListCtrl*>(up))
                {
                    const long at = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
                    if (at >= 0)
                        selected = list->GetItemText(at, 1).utf8_string();
                    break;
                }
            Screenshot(dialog, "start-work-sheet");
            // Return on the task is the sheet's OK: the workspace is made on it (not the
            // task's own Start Work again, over this sheet).
            sheetClosed = true; // from here on, another sheet is one too many
            EXPECT_TRUE(Press(
                WXK_RETURN, wxMOD_NONE, [dialog] { return !dialog->IsModal(); },
                "Return in the sheet's list"));
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        };
        m_oKeys.Char(WXK_RETURN);
        EXPECT_TRUE(WaitUntil([&] { return sheetClosed && wxGetApp().GetWaitCount() == 0; }, 60));
        Pump(20);
    }
    m_aRoad.push_back("the sheet opened with " + keyboard + ", on \"" + selected + "\"");
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "New Sample Workspace"), 1)
        << ::testing::PrintToString(titles);
    EXPECT_EQ(selected, "Name the new folder in the guide");
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            return dynamic_cast<VWX::CWsPsp*>(main->GetActivePerspective().GetPerspective()) &&
                   wxGetApp().GetWaitCount() == 0;
        },
        30))
        << "no workspace in front";
    SettleScreen();
    Screenshot(main, "start-work-workspace");
    EndRoad(main, captured);
}

} // namespace
