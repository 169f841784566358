// The road of a new user in the real main window against the stateful test server: connect,
// the repository's Workspaces perspective, Create Workspace, and the new workspace opening in
// a perspective of its own with its folder tree, its Changesets and Issues pages, the
// "Workspace" menu and the workspace tool bar. The tool bar and the menu follow the
// repository's access word and the internal-operations option; the whole-workspace commands
// are answered by the workspace node whatever view has the focus; the controller's sash and
// pages follow what it stored. A child stream made in the Stream Wizard takes a workspace, its
// edit is submitted, merged back into a workspace of main over main's own edit, resolved in the
// merge tool of the resolve view and submitted, as the server then records.

#include "peer/PeerServer.h"
#include "peer/PeerServerFaults.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTaskTable.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/controls/VWXNotebookBase.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/diff/VWXDiffHeaderCtrl.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXFilterObject.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXStreamSelectionInterface.h"
#include "vwxworkspace/VWXCommandWait.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXMyWorkNode.h"
#include "vwxworkspace/VWXMyWorkspacesNode.h"
#include "vwxworkspace/VWXMyWorkspacesPsp.h"
#include "vwxworkspace/VWXMyWorkspacesPspView.h"
#include "vwxworkspace/VWXSolutionSelectWiz.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspacePageNodes.h"
#include "vwxworkspace/VWXWorkspacePropSheet.h"
#include "vwxworkspace/VWXWorkspaceSelectionDlg.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"
#include "vwxworkspace/VWXWorkspaceStatusRequest.h"
#include "vwxworkspace/VWXWorkspaceStreamList.h"
#include "vwxworkspace/VWXWorkspaceTaskListView.h"
#include "vwxworkspace/VWXWsPsp.h"
#include "vwxworkspace/VWXWsPspCtrler.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/html/htmlcell.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <dlfcn.h>

namespace TARNIX::VWX
{
// The families' start-up, as the entry point calls it: the stream browser, the merge wizards
// and the changeset windows.
void InstallStreamsWindows(VWX::CServices& services);
void InstallMergeWindows(VWX::CServices& services);
void InstallChangesetsWindows(VWX::CServices& services);
void InstallEditorsWindows(VWX::CServices& services);
void InstallIssuesWindows(VWX::CServices& services);
} // namespace TARNIX::VWX
namespace TARNIX::VWM
{
// The merge tool and the merge the resolve view embeds.
void InstallMergeTool(VWX::CServices& services);
} // namespace TARNIX::VWM

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

std::string Narrow(const wxString& text)
{
    return std::string(text.utf8_str());
}

// The first tree of the window or below it; null when there is none.
wxTreeCtrl* FindTree(wxWindow* window)
{
    if (auto* tree = dynamic_cast<wxTreeCtrl*>(window))
        return tree;
    for (wxWindow* child : window->GetChildren())
        if (wxTreeCtrl* tree = FindTree(child))
            return tree;
    return nullptr;
}

// A tree's items below the item as "name(children)" texts, in order.
std::string TreeText(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    std::string out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = item.IsOk() ? tree->GetFirstChild(item, cookie) : wxTreeItemId();
         child.IsOk(); child = tree->GetNextChild(item, cookie))
    {
        out += (out.empty() ? "" : " ") + Narrow(tree->GetItemText(child));
        const std::string below = TreeText(tree, child);
        if (!below.empty())
            out += "(" + below + ")";
    }
    return out;
}

// The tools of a bar as "id label|help" lines, separators as "-".
std::string ToolsOf(wxToolBarBase* bar)
{
    std::string out;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i)
    {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        if (tool->IsSeparator())
            out += "-\n";
        else
            out += std::to_string(tool->GetId()) + " " + Narrow(tool->GetLabel()) + "|" +
                   Narrow(tool->GetShortHelp()) + "\n";
    }
    return out;
}

// The items of a menu as "id text|help" lines, separators as "-".
std::string ItemsOf(wxMenu* menu)
{
    std::string out;
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->IsSeparator())
            out += "-\n";
        else
            out += std::to_string(item->GetId()) + " " + Narrow(item->GetItemLabel()) + "|" +
                   Narrow(item->GetHelp()) + "\n";
    }
    return out;
}

// The first item of the tree below the item whose text is the name.
wxTreeItemId FindItem(wxTreeCtrl* tree, const wxTreeItemId& item, const std::string& name)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = item.IsOk() ? tree->GetFirstChild(item, cookie) : wxTreeItemId();
         child.IsOk(); child = tree->GetNextChild(item, cookie))
    {
        if (Narrow(tree->GetItemText(child)) == name)
            return child;
        const wxTreeItemId below = FindItem(tree, child, name);
        if (below.IsOk())
            return below;
    }
    return wxTreeItemId();
}

// Whether the toolkit's own keyboard focus inside top-level window `top` is the widget of
// `window` or one inside it (the program's record of the focus can differ from it).
bool ToolkitFocusIn(wxWindow* top, wxWindow* window)
{
    void* getFocus = ::dlsym(RTLD_DEFAULT, "gtk_window_get_focus");
    void* isAncestor = ::dlsym(RTLD_DEFAULT, "gtk_widget_is_ancestor");
    if (!getFocus || !isAncestor || !top->GetHandle() || !window->GetHandle())
        return false;
    void* (*focusOf)(void*) = nullptr;
    int (*ancestor)(void*, void*) = nullptr;
    std::memcpy(&focusOf, &getFocus, sizeof focusOf);
    std::memcpy(&ancestor, &isAncestor, sizeof ancestor);
    void* focus = focusOf(top->GetHandle());
    return focus && (focus == window->GetHandle() || ancestor(focus, window->GetHandle()) != 0);
}

// The first list view of the window or below it.
VWX::CListView* FindList(wxWindow* window)
{
    if (auto* list = dynamic_cast<VWX::CListView*>(window))
        return list;
    for (wxWindow* child : window->GetChildren())
        if (VWX::CListView* list = FindList(child))
            return list;
    return nullptr;
}

// The text box of a shown window that asks for a changeset's description.
wxTextCtrl* FindPromptBelow(wxWindow* window)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(window))
        if (text->IsShownOnScreen() && text->GetValue() == L"<<Enter description here>>")
            return text;
    for (wxWindow* child : window->GetChildren())
        if (wxTextCtrl* text = FindPromptBelow(child))
            return text;
    return nullptr;
}
wxTextCtrl* FindPrompt()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (wxTextCtrl* text = FindPromptBelow(window))
            return text;
    return nullptr;
}

// The shown, editable multi-line text boxes of every window.
void CollectDescriptionsBelow(wxWindow* window, std::set<wxTextCtrl*>& found)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(window))
        if (text->IsShownOnScreen() && text->IsMultiLine() && text->IsEditable())
            found.insert(text);
    for (wxWindow* child : window->GetChildren())
        CollectDescriptionsBelow(child, found);
}
void CollectDescriptions(std::set<wxTextCtrl*>& found)
{
    for (wxWindow* window : wxTopLevelWindows)
        CollectDescriptionsBelow(window, found);
}

// The hosted window the box lies in (a changeset's window), null when none.
wxWindow* SubmitWindowOf(wxWindow* box)
{
    for (wxWindow* window = box; window && !window->IsTopLevel(); window = window->GetParent())
        if (dynamic_cast<VWX::IWndDetail*>(window))
            return window;
    return nullptr;
}

// The first tool bar of the window or below it that has a tool of this short help.
wxToolBar* FindToolBarWith(wxWindow* window, const std::string& help)
{
    if (auto* bar = dynamic_cast<wxToolBar*>(window))
        for (size_t i = 0; i < bar->GetToolsCount(); ++i)
            if (Narrow(bar->GetToolByPos(static_cast<int>(i))->GetShortHelp()) == help)
                return bar;
    for (wxWindow* child : window->GetChildren())
        if (wxToolBar* bar = FindToolBarWith(child, help))
            return bar;
    return nullptr;
}

// The captions of the side-by-side panes shown in the window, in window order, one a line.
std::string HeadersBelow(wxWindow* window)
{
    std::string out;
    if (auto* header = dynamic_cast<VWX::CDiffHeaderCtrl*>(window))
        if (header->IsShownOnScreen())
            out += Narrow(header->GetLabel()) + "\n";
    for (wxWindow* child : window->GetChildren())
        out += HeadersBelow(child);
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MessageOf(wxDialog* dialog)
{
    if (auto* plain = dynamic_cast<wxMessageDialog*>(dialog))
        return Narrow(plain->GetMessage());
    if (wxWindow* text = dialog->FindWindow(XRCID("stcMessage")))
        return Narrow(text->GetLabel());
    return Narrow(dialog->GetTitle());
}

void Press(wxDialog* dialog, const char* name)
{
    wxWindow* button = dialog->FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

bool IsEnabledNow(wxWindow* window)
{
    wxUpdateUIEvent update(window->GetId());
    update.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(update);
    return update.GetEnabled();
}

class WorkspacePerspectiveTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallWorkspaceWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        std::vector<TModelSubmitItem> items;
        for (const char* folder : {"/doc", "/src", "/src/deep"})
        {
            TModelSubmitItem add;
            add.m_eKind = TModelItemKind::ADD_FOLDER;
            add.m_strPath = folder;
            items.push_back(add);
        }
        for (const char* path : {"/a.txt", "/src/b.txt", "/src/deep/c.txt", "/doc/d.txt"})
        {
            TModelSubmitItem add;
            add.m_eKind = TModelItemKind::ADD_FILE;
            add.m_strPath = path;
            add.m_strContent = std::string(path) + "\n";
            add.m_strType = "text/plain";
            items.push_back(add);
        }
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "add", items, result, why)) << why;
    }
    void TearDown() override
    {
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    void StartFrame()
    {
        m_pMain = StartRealFrame();
        wxGetApp().SetTopWindow(m_pMain);
        m_pMain->SetSize(1100, 750);
        m_pMain->Show();
        Pump();
    }
    // The repository factory of Main, logged in to the test server.
    VWX::CReposNodeFactory* Connect()
    {
        m_oServer.Start();
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        m_nServerID = entry.GetID();
        return ConnectFirstRepos(entry);
    }
    VWX::CPerspective* Front() const { return m_pMain->GetActivePerspective().GetPerspective(); }
    // Creates a workspace on main (or the stream given) through the repository's Create
    // Workspace, as a user does, and waits for its perspective to come to the front; the
    // sheet's stream list as it showed, its items by level ("name(children)").
    VWX::CWsPsp* CreateWorkspace(VWX::CReposNodeFactory* repos, uint32_t stream = 0,
                                 std::string* offered = nullptr)
    {
        if (stream == 0)
            stream = m_nMain;
        CModalHook hook;
        hook.m_fAnswer = [](wxDialog* dialog)
        {
            return dynamic_cast<wxMessageDialog*>(dialog) ? static_cast<int>(wxID_OK)
                                                          : static_cast<int>(wxID_NONE);
        };
        hook.m_fAction = [stream, offered](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog);
            if (!sheet)
                return;
            VWX::CStreamSelectionInterface* list = sheet->GetGeneralPage()->GetPicker();
            ASSERT_NE(list, nullptr);
            if (offered)
                if (wxTreeCtrl* tree = FindTree(list->GetPickerWindow()))
                    *offered = TreeText(tree, tree->GetRootItem());
            ASSERT_TRUE(list->SetSelection(stream, VCM::CFilePath()));
            Pump(5);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog->FindWindow(wxID_OK));
            dialog->GetEventHandler()->ProcessEvent(ok);
        };
        repos->GetReposNode()->OnTreeCmd(VWX::CReposNode::CMD_CREATE_WORKSPACE,
                                         m_pMain->GetActivePerspective());
        if (!WaitUntil([this] { return Front() && Front()->GetType() == VWX::PSP_WORKSPACE; }))
            return nullptr;
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
        Pump(10);
        return dynamic_cast<VWX::CWsPsp*>(Front());
    }
    // The lines of a group of the GUI state file, as written.
    std::string Group(const std::string& name)
    {
        std::ifstream in(StateFilePath());
        std::string line, out;
        bool inside = false;
        while (std::getline(in, line))
        {
            if (!line.empty() && line[0] == '[')
                inside = line == "[" + name + "]";
            else if (inside && !line.empty())
                out += line + "\n";
        }
        return out;
    }
    bool Logged(const std::string& text)
    {
        VWX::CListLog* log = m_pMain->GetListLog();
        for (int row = 0; log && row < log->GetItemCount(); ++row)
            for (int column = 0; column < log->GetColumnCount(); ++column)
                if (Narrow(log->GetItemText(row, column)).find(" - " + text) != std::string::npos)
                    return true;
        return false;
    }
    // The number of rows of the main window's log, and the messages logged from row on.
    size_t LogRows()
    {
        VWX::CListLog* log = m_pMain->GetListLog();
        return log ? static_cast<size_t>(log->GetItemCount()) : 0;
    }
    std::string LogSince(size_t from)
    {
        std::string out;
        VWX::CListLog* log = m_pMain->GetListLog();
        for (int row = static_cast<int>(from); log && row < log->GetItemCount(); ++row)
        {
            const std::string text = Narrow(log->GetItemText(row, log->GetColumnCount() - 1));
            if (text.find("Connected to server") == std::string::npos)
                out += text + "\n";
        }
        return out;
    }
    wxMenu* WorkspaceMenu() const
    {
        wxMenuBar* bar = m_pMain->GetMenuBar();
        const int index = bar ? bar->FindMenu(L"Workspace") : wxNOT_FOUND;
        return index == wxNOT_FOUND ? nullptr : bar->GetMenu(static_cast<size_t>(index));
    }
    // The pages of the controller's notebook by caption, in order.
    static std::string Pages(VWX::CWsPspCtrler* ctrler)
    {
        std::string out;
        VWX::CNotebookBase* notebook = ctrler->GetNotebook();
        for (size_t i = 0; i < notebook->GetPageCount(); ++i)
            out += Narrow(notebook->GetPageText(i)) +
                   (static_cast<int>(i) == notebook->GetSelection() ? "*" : "") + " ";
        return out;
    }

    // Makes "dev" from main in the Stream Wizard, its name typed, at the latest changeset and
    // the root; dev is its ID on the server, 0 when the server holds none.
    void MakeDevInWizard(VWX::CReposNodeFactory* repos, uint32_t& dev)
    {
        {
            CModalHook hook;
            std::vector<std::string> asked;
            hook.m_fAnswer = [&asked](wxDialog* dialog)
            {
                if (dynamic_cast<VWX::CWizard*>(dialog))
                    return static_cast<int>(wxID_NONE);
                asked.push_back(Narrow(dialog->GetTitle()));
                return static_cast<int>(wxID_YES);
            };
            hook.m_fAction = [&hook](wxDialog* dialog)
            {
                hook.m_fAction = nullptr;
                auto* wizard = dynamic_cast<VWX::CWizard*>(dialog);
                ASSERT_NE(wizard, nullptr);
                ASSERT_TRUE(PumpUntil([wizard] { return wizard->IsShownOnScreen(); }));
                Pump(10);
                wxUIActionSimulator keys;
                keys.Text("dev");
                Pump(10);
                wizard->DoNext(); // to the changeset and location page
                wizard->DoNext(); // the latest changeset, at the root: Yes
                EXPECT_TRUE(PumpUntil([wizard] { return !wizard->GetNextButton()->IsEnabled(); }));
                wizard->DoFinish();
                if (wizard->IsModal())
                {
                    ADD_FAILURE() << "the wizard stayed open";
                    wizard->EndModal(wxID_CANCEL);
                }
            };
            VRO::TStream main;
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view =
                    repos->GetRepos()->GetReposViewOnline();
                ASSERT_TRUE(view.IsOk() && view->GetStreamEnum());
                ASSERT_TRUE(view->GetStreamEnum()->GetByID(m_nMain, main));
            }
            ASSERT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom);
            EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom(
                m_pMain, repos->GetRepos(), main));
            EXPECT_EQ(asked, std::vector<std::string>({"New Stream Location"}));
        }
        dev = 0;
        const auto held = m_oModel.FindRepos(m_nRepos);
        ASSERT_TRUE(held.has_value());
        for (uint32_t id : held->m_aStreams)
            if (m_oModel.FindStream(id)->m_strName == "dev")
                dev = id;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0;
    uint32_t m_nMain = 0;
    unsigned int m_nServerID = 0;
    VWX::CFrame* m_pMain = nullptr;
};

// Stand-ins of the projects family's nodes that My Workspaces lists (that family registers the
// real ones at start-up): a feature and a pending merge, with what the page reads of them.
class CFeatureStandIn : public VWX::CNode, public VWX::IProjectItem
{
public:
    CFeatureStandIn(VWX::CReposNodeFactory* factory, const VRO::TStreamData& item)
        : CNode(VWX::NODE_STREAM_TYPE, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, item.Name, 3),
          m_pFactory(factory), m_tItem(item)
    {
    }
    const VRO::TStreamData& GetStreamData() override { return m_tItem; }
    VWX::CReposNodeFactory* GetItemReposFactory() override { return m_pFactory; }
    VCM::CString GetIDRef() override { return VCM::CString().Format(L"F%u", m_tItem.ID); }
    VCM::CString GetPath() override { return L"Tarn/" + m_tItem.Name; }
    VCM::CString GetListColTxt(int column) override
    {
        return column == 1 ? m_tItem.Name : column == 5 ? GetPath() : GetIDRef();
    }

private:
    VWX::CReposNodeFactory* m_pFactory;
    VRO::TStreamData m_tItem;
};

class CMergeStandIn : public VWX::CNode, public VWX::IPendingMergeItem
{
public:
    CMergeStandIn(VWX::CReposNodeFactory* factory, unsigned int id)
        : CNode(VWX::NODE_MY_TASK_PENDING_MERGE, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE,
                VCM::CString().Format(L"merge %u", id), 3)
    {
    }
    bool IsConflict() override { return false; }
    VCM::CString GetListColTxt(int column) override
    {
        return column == 1 ? GetTitle() : column == 5 ? VCM::CString(L"Tarn/T1") : L"2";
    }
};

} // namespace

TEST_F(WorkspacePerspectiveTest, ANewWorkspaceOpensInItsOwnPerspectiveWithItsTaskArea)
{
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // The repository's first perspective is My Workspaces, with the node's tools.
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    ASSERT_NE(Front(), nullptr);
    ASSERT_EQ(Front()->GetType(), VWX::PSP_MY_WORKSPACES);
    auto* mine = dynamic_cast<VWX::CMyWorkspacesPsp*>(Front());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetNode().GetType(), VWX::NODE_MY_WORKSPACES);
    ASSERT_NE(mine->GetSplitTB(), nullptr);
    const std::string mineTools = ToolsOf(mine->GetSplitTB());
    EXPECT_NE(mineTools.find("20123 Create Workspace|"), std::string::npos) << mineTools;
    Screenshot(m_pMain, "workspace-psp-my-workspaces");

    VWX::CWsPsp* psp = CreateWorkspace(repos);
    ASSERT_NE(psp, nullptr);
    EXPECT_EQ(Narrow(psp->GetTitle()), "main");
    VWX::CMappingFolderNodePtr ws = psp->GetWSNode();
    ASSERT_TRUE(ws.IsOk());
    EXPECT_TRUE(ws->IsTopLevelFolder());
    EXPECT_EQ(psp->GetReposNode().GetNode(), repos->GetReposNode().GetNode());
    EXPECT_EQ(m_pMain->GetPerspectivesTB()->GetWorkspace().GetNode(), ws.GetNode());

    // The task area: the folders (no files) above Changesets, selected, and Issues.
    VWX::CWsPspCtrler* ctrler = psp->GetWsCtrler();
    ASSERT_NE(ctrler, nullptr);
    EXPECT_EQ(Pages(ctrler), "Changesets* Issues ");
    wxTreeCtrl* folders = ctrler->GetTreeView();
    ASSERT_NE(folders, nullptr);
    ASSERT_TRUE(folders->GetRootItem().IsOk());
    folders->ExpandAll();
    std::vector<std::string> shown;
    const std::function<void(wxTreeItemId)> walk = [&](wxTreeItemId item)
    {
        shown.push_back(Narrow(folders->GetItemText(item)));
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = folders->GetFirstChild(item, cookie); child.IsOk();
             child = folders->GetNextChild(item, cookie))
            walk(child);
    };
    walk(folders->GetRootItem());
    ASSERT_EQ(shown.size(), 4u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[1], "doc");
    EXPECT_EQ(shown[2], "src");
    EXPECT_EQ(shown[3], "deep");
    EXPECT_TRUE(ctrler->IsSplit());
    EXPECT_GT(ctrler->GetSashPosition(), VWX::CWsPspCtrler::MIN_PANE);
    // The workspace's own list is open beside it from the start, its root's entries in it.
    EXPECT_TRUE(PumpUntil([&] { return psp->GetDisplayIWnd() != nullptr; }));
    EXPECT_EQ(psp->GetDisplayNode().GetNode(), VWX::CNodePtr(ws).GetNode());

    // The "Workspace" menu and the tool bar: one key per command, the same in both.
    wxMenu* menu = WorkspaceMenu();
    ASSERT_NE(menu, nullptr);
    // Every title of the menu bar has an Alt letter of its own, the Workspace menu's W.
    {
        wxMenuBar* bar = m_pMain->GetMenuBar();
        std::string titles;
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            titles += bar->GetMenuLabel(i).utf8_string() + " ";
        EXPECT_EQ(titles, "&File &View &Workspace &Help ");
    }
    EXPECT_EQ(
        ItemsOf(menu),
        "20102 &Update To Latest\tCtrl+U|Download the latest files from the server and update "
        "your workspace\n"
        "20134 C&heck Consistency\tCtrl+K|Check for edited/missing files\n"
        "20115 Su&bmit\tCtrl+B|Submit your workspace changes\n"
        "-\n"
        "20104 &Add\tCtrl+D|Add the selected file(s)/folder\n"
        "20169 Ch&eckout\tCtrl+E|Checkout the selected file(s)\n"
        "20174 &Revert\tCtrl+T|Revert the selected file(s)\n"
        "20166 &Delete|Delete the selected file(s)\n"
        "-\n"
        "20274 Show &Changesets Tab|Show/Hide the Changesets Tab\n"
        "20276 Show &Issues Tab|Show/Hide the Issues Tab\n"
        "20277 Show &Server Files Tab|Show the stream folders and files on the server\n");
    ASSERT_NE(psp->GetSplitTB(), nullptr);
    EXPECT_EQ(ToolsOf(psp->GetSplitTB()),
              "20295 Back (Alt+Left)|Navigate backwards\n"
              "20296 Forward (Alt+Right)|Navigate forwards\n"
              "20297 Up (Alt+Up)|Navigate to parent folder\n"
              "-\n"
              "20102 Update To Latest (Ctrl+U)|Download data from server and integrate\n"
              "20134 Check Consistency (Ctrl+K)|Check for edited/missing files\n"
              "20115 Submit (Ctrl+B)|Submit the selected changeset\n"
              "-\n"
              "20104 Add (Ctrl+D)|Add the selected file(s)/folder\n"
              "20169 Checkout (Ctrl+E)|Checkout the selected file(s)\n"
              "20174 Revert (Ctrl+T)|Revert the selected file(s)/folder\n"
              "20166 Delete|Delete the selected item(s)\n");
    EXPECT_EQ(CutShort(psp->GetSplitTB()), "");
    EXPECT_EQ(CutShort(folders), "");
    EXPECT_EQ(CutShort(ctrler->GetNotebook()), "");

    // Update To Latest is the workspace node's, also with another view focused.
    ctrler->GetNotebook()->SetFocus();
    Pump();
    EXPECT_EQ(psp->HandleBaseUpdateUI(VWX::CWsPsp::CMD_UPDATE),
              ws->OnTreeUpdateUI(VWX::CWsPsp::CMD_UPDATE));
    // A folder chosen in the tree shows its entries in the display notebook.
    wxTreeItemIdValue cookie;
    wxTreeItemId src = folders->GetFirstChild(folders->GetRootItem(), cookie);
    src = folders->GetNextChild(folders->GetRootItem(), cookie);
    ASSERT_EQ(Narrow(folders->GetItemText(src)), "src");
    folders->SelectItem(src);
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            // The tree opens a selection once the keyboard has rested a moment.
            m_oClock.AdvanceMs(100);
            VWX::CNodePtr shownNode = psp->GetDisplayNode();
            return shownNode.IsOk() && Narrow(shownNode->GetTreeTxt()) == "src";
        }));
    Pump(10);

    // The perspective buttons stay the main window's: Workspaces leads back to My Workspaces.
    folders->SetFocus();
    Pump();
    wxUpdateUIEvent workspaces(VWX::FRAME_CMD_PSP_WORKSPACES);
    m_pMain->ProcessEvent(workspaces);
    EXPECT_TRUE(workspaces.GetEnabled());
    Screenshot(m_pMain, "workspace-psp-new");

    // Opening it again selects the same perspective.
    const int count = m_pMain->GetPerspectives().GetSize();
    m_pMain->CreateWorkspacePerspective(ws);
    Pump(10);
    EXPECT_EQ(m_pMain->GetPerspectives().GetSize(), count);
    EXPECT_EQ(Front(), psp);

    // Leaving the repository records its workspace; coming back opens it again.
    m_pMain->SetReposContext(VWX::CReposNodePtr(), false);
    Pump(5);
    const std::string stored = Group("Dlgs/Main-" + std::to_string(m_nRepos));
    EXPECT_NE(stored.find("Active\\ Psp=1\n"), std::string::npos) << stored;
    EXPECT_NE(
        stored.find("Active\\ WS=" + std::to_string(ws->GetWorkspaceObject()->GetID()) + "\n"),
        std::string::npos)
        << stored;
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    EXPECT_TRUE(PumpUntil([&] { return Front() == psp; }));
    int open = 0;
    for (int i = 0; i < m_pMain->GetPerspectives().GetSize(); ++i)
        open += m_pMain->GetPerspectives()[i]->GetType() == VWX::PSP_WORKSPACE;
    EXPECT_EQ(open, 1);
    // The tool bar's workspace box lists the real workspace and shows it.
    VWX::CPerspectivesTB* bar = m_pMain->GetPerspectivesTB();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->GetCombo()->FindString(L"main"), wxNOT_FOUND);
    EXPECT_EQ(bar->GetCombo()->GetStringSelection(), L"main");

    // As at the next start, with the perspective gone: the stored workspace opens in a new
    // perspective of its own.
    m_pMain->SetReposContext(VWX::CReposNodePtr(), false);
    Pump(5);
    m_pMain->UnregisterPerspective(VWX::CPerspectivePtr(psp), true);
    EXPECT_TRUE(PumpUntil([&] { return m_pMain->GetPerspectivesToDeleteCount() == 0; }));
    EXPECT_EQ(m_pMain->FindWorkspacePerspective(ws), nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    ASSERT_TRUE(PumpUntil([&] { return Front() && Front()->GetType() == VWX::PSP_WORKSPACE; }));
    auto* again = dynamic_cast<VWX::CWsPsp*>(Front());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetWSNode().GetNode(), ws.GetNode());
    EXPECT_EQ(bar->GetWorkspace().GetNode(), ws.GetNode());
    SettleScreen();
    Screenshot(m_pMain, "workspace-psp-restored");
}

// One key, one command: Ctrl+D is the workspace's Add while its perspective is in front and the
// window's Disconnect elsewhere, and the File menu shows the key only while it has it.
TEST_F(WorkspacePerspectiveTest, CtrlDAddsInTheWorkspaceAndDisconnectsElsewhere)
{
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    VWX::CWsPsp* psp = CreateWorkspace(repos);
    ASSERT_NE(psp, nullptr);
    wxMenuBar* bar = m_pMain->GetMenuBar();
    const auto labelOf = [bar](int id)
    {
        wxMenuItem* item = bar->FindItem(id);
        return item ? Narrow(item->GetItemLabel()) : std::string("none");
    };
    // What the key sends, taken before the window acts on it.
    struct TRecorder
    {
        std::vector<int> m_aSent;
        void OnMenu(wxCommandEvent& event)
        {
            const int id = event.GetId();
            if (id == VWX::CWsPsp::CMD_ADD || id == VWX::FRAME_CMD_DISCONNECT)
                m_aSent.push_back(id);
            else
                event.Skip();
        }
        // Add as if a file were selected: the key's road, not the selection, is under test.
        void OnUpdate(wxUpdateUIEvent& event)
        {
            if (event.GetId() == VWX::CWsPsp::CMD_ADD)
                event.Enable(true);
            else
                event.Skip();
        }
    } recorder;
    std::vector<int>& sent = recorder.m_aSent;
    m_pMain->Bind(wxEVT_MENU, &TRecorder::OnMenu, &recorder);
    m_pMain->Bind(wxEVT_UPDATE_UI, &TRecorder::OnUpdate, &recorder);
    wxUIActionSimulator keys;
    const auto press = [&]
    {
        sent.clear();
        keys.Char('D', wxMOD_CONTROL);
        PumpUntil([&] { return !sent.empty(); });
        Pump(5);
    };

    m_pMain->Raise();
    wxTreeCtrl* folders = psp->GetWsCtrler()->GetTreeView();
    ASSERT_NE(folders, nullptr);
    folders->SetFocus();
    ASSERT_TRUE(PumpUntil([folders] { return wxWindow::FindFocus() == folders; }));
    EXPECT_EQ(labelOf(VWX::CWsPsp::CMD_ADD), "&Add\tCtrl+D");
    EXPECT_EQ(labelOf(VWX::FRAME_CMD_DISCONNECT), "&Disconnect");
    Pump(5);
    press();
    EXPECT_EQ(sent, std::vector<int>{VWX::CWsPsp::CMD_ADD});

    // Back on My Workspaces (Ctrl+2) the key is Disconnect's again.
    keys.Char('2', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return Front() && Front()->GetType() == VWX::PSP_MY_WORKSPACES; }));
    Pump(5);
    EXPECT_EQ(labelOf(VWX::CWsPsp::CMD_ADD), "none");
    EXPECT_EQ(labelOf(VWX::FRAME_CMD_DISCONNECT), "&Disconnect\tCtrl+D");
    press();
    EXPECT_EQ(sent, std::vector<int>{VWX::FRAME_CMD_DISCONNECT});
    m_pMain->Unbind(wxEVT_MENU, &TRecorder::OnMenu, &recorder);
    m_pMain->Unbind(wxEVT_UPDATE_UI, &TRecorder::OnUpdate, &recorder);
}

TEST_F(WorkspacePerspectiveTest, ProjectsAndInternalOperationsAddToTheBarAndTheMenu)
{
    m_oModel.SetReposAccess(m_nRepos, 0x100000);
    std::ofstream(OptionsFile(), std::ios::app) << "\n[Options]\nShowInternalOperations=1\n";
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    VWX::CWsPsp* psp = CreateWorkspace(repos);
    ASSERT_NE(psp, nullptr);
    // No issues: no Issues page and no item for it; projects: Work On Task, without a key.
    EXPECT_EQ(Pages(psp->GetWsCtrler()), "Changesets* ");
    wxMenu* menu = WorkspaceMenu();
    ASSERT_NE(menu, nullptr);
    const std::string items = ItemsOf(menu);
    EXPECT_NE(
        items.find("-\n20211 &Work On Task|Start working on a selected task\n-\n20104 &Add\t"),
        std::string::npos)
        << items;
    EXPECT_EQ(items.find("20276"), std::string::npos) << items;
    EXPECT_NE(items.find("20277 Show &Server Files Tab|Show the stream folders and files on the "
                         "server\n-\n20162 Sa&ve DB Statistics|\n20163 C&lear DB Statistics|\n"),
              std::string::npos)
        << items;
    const std::string tools = ToolsOf(psp->GetSplitTB());
    EXPECT_NE(tools.find("-\n20211 Work On Task|Start working on a selected task\n-\n20104"),
              std::string::npos)
        << tools;
    Screenshot(m_pMain, "workspace-psp-projects");
}

TEST_F(WorkspacePerspectiveTest, TheControllerPlacesItsSashAndKeepsOnlyAStreamPageItCouldOpen)
{
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    VWX::CWsPsp* psp = CreateWorkspace(repos);
    ASSERT_NE(psp, nullptr);
    VWX::CWsPspCtrler* ctrler = psp->GetWsCtrler();
    ASSERT_NE(ctrler, nullptr);

    // Nothing stored (a first start) puts the sash in the middle.
    EXPECT_EQ(ctrler->GetSashPosition(), ctrler->GetClientSize().y / 2);
    // A stored sash that leaves a pane under 20 pixels gives way to the middle.
    const int height = ctrler->GetClientSize().y;
    ASSERT_GT(height, 200);
    struct TCase
    {
        long stored;
        int expected;
    };
    for (const TCase& c : {TCase{0, height / 2}, TCase{15, height / 2},
                           TCase{height - 10, height / 2}, TCase{120, 120}})
    {
        VWX::CDlgConfig settings(L"WsPspCtrler", 0, 0);
        settings.Write(L"SplitterSashPos", c.stored);
        ctrler->SetSashPosition(60);
        ctrler->OnInitialize();
        EXPECT_EQ(ctrler->GetSashPosition(), c.expected) << c.stored;
    }
    // A sash dragged near the top comes back at the next resize.
    ctrler->SetSashPosition(25);
    ctrler->SetSize(ctrler->GetSize() + wxSize(0, -2));
    Pump();
    EXPECT_EQ(ctrler->GetSashPosition(), 120);

    // Offline the stream page cannot open: said in the log, and not kept for the next start.
    repos->GetRepos()->GetConnection()->GoOffline();
    psp->ProcessWindowsMenu(VWX::CWsPsp::CMD_SHOW_STREAM_PAGE);
    EXPECT_EQ(ctrler->GetStreamPage(), nullptr);
    EXPECT_TRUE(PumpUntil([this] { return Logged("Failed to connect to server"); }));
    // Closing the Changesets tab keeps the controller working; the menu opens it again.
    VWX::CNotebookBase* notebook = ctrler->GetNotebook();
    ASSERT_EQ(Narrow(notebook->GetPageText(0)), "Changesets");
    wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, notebook->GetId());
    close.SetSelection(0);
    close.SetEventObject(notebook);
    notebook->GetEventHandler()->ProcessEvent(close);
    EXPECT_EQ(ctrler->GetChangesPage(), nullptr);
    notebook->DeletePage(0);
    psp->ProcessWindowsMenu(VWX::CWsPsp::CMD_SHOW_CHANGES_PAGE);
    EXPECT_EQ(Pages(ctrler), "Issues Changesets* ");

    m_pMain->Close(true);
    Pump(10);
    const std::string stored = Group("Dlgs/WsPspCtrler");
    EXPECT_NE(stored.find("ShowStreamsTab=0\n"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("SelectStreamsTab"), std::string::npos) << stored;
    EXPECT_NE(stored.find("SplitterSashPos="), std::string::npos) << stored;
}

TEST_F(WorkspacePerspectiveTest, ListsOfAWorkspaceFolderShowItsEntriesAndTheTreeItsFolders)
{
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    VWX::CWsPsp* psp = CreateWorkspace(repos);
    ASSERT_NE(psp, nullptr);
    VWX::CMappingFolderNodePtr ws = psp->GetWSNode();
    VWX::CNodePtr changes(ws->GetFactory()->GetWorkspaceChangesNode().GetNode());
    ASSERT_TRUE(changes.IsOk());
    EXPECT_EQ(Narrow(changes->GetTitle()), "Changes");
    VWX::CNodePtr file, folder;
    for (int i = 0; i < ws->GetChildren().GetSize(); ++i)
    {
        VWX::CNodePtr child = ws->GetChildren()[i];
        (child.GetType() == VWX::NODE_MAPPING_FILE ? file : folder) = child;
    }
    ASSERT_TRUE(file.IsOk());
    ASSERT_TRUE(folder.IsOk());
    EXPECT_TRUE(psp->DisplayNodeInList(VWX::CNodePtr(ws.GetNode()), file));
    EXPECT_TRUE(psp->DisplayNodeInList(VWX::CNodePtr(ws.GetNode()), folder));
    EXPECT_FALSE(psp->DisplayNodeInList(VWX::CNodePtr(ws.GetNode()), changes));
    EXPECT_TRUE(psp->DisplayNodeInList(changes, file));
    EXPECT_TRUE(psp->DisplayNodeInList(VWX::CNodePtr(), changes));
    VWX::CWsPspFoldersTree* tree =
        dynamic_cast<VWX::CWsPspFoldersTree*>(psp->GetWsCtrler()->GetTreeView());
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->IncludeChildNode(file));
    EXPECT_TRUE(tree->IncludeChildNode(folder));
    // The perspective's commands before its controller exists do nothing: here, after, a
    // page already open is only brought to the front.
    psp->ProcessWindowsMenu(VWX::CWsPsp::CMD_SHOW_ISSUES_PAGE);
    EXPECT_EQ(Pages(psp->GetWsCtrler()), "Changesets Issues* ");
}

// ---- My Work ----

class CSortTask : public VWX::CMyTaskSortInterfaceNode
{
public:
    CSortTask(VWX::TNodeType type, unsigned int stream, unsigned int priority)
        : CMyTaskSortInterfaceNode(type, nullptr, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"task", 0),
          m_nStream(stream), m_nPriority(priority)
    {
    }
    unsigned int GetStreamID() override { return m_nStream; }
    unsigned int GetPriority() override { return m_nPriority; }
    unsigned int GetStreamDataID() override { return 0; }

private:
    unsigned int m_nStream;
    unsigned int m_nPriority;
};

class CSortItem : public VWX::CNode, public VWX::IProjectItem
{
public:
    explicit CSortItem(unsigned char priority)
        : CNode(VWX::NODE_STREAM_TYPE, nullptr, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"item", 0)
    {
        m_tItem.Priority = priority;
    }
    const VRO::TStreamData& GetStreamData() override { return m_tItem; }
    VWX::CReposNodeFactory* GetItemReposFactory() override { return nullptr; }
    VCM::CString GetIDRef() override { return L"F1"; }
    VCM::CString GetPath() override { return L"/p"; }

private:
    VRO::TStreamData m_tItem;
};

TEST(MyWorkOrder, TasksByStreamMergeFirstPriorityThenNodeAndItemsAfterThem)
{
    using VWX::NODE_MY_TASK;
    using VWX::NODE_MY_TASK_PENDING_MERGE;
    // In construction order, so node IDs rise along the list.
    CSortTask taskS1P5(NODE_MY_TASK, 1, 5);
    CSortTask mergeS1P9(NODE_MY_TASK_PENDING_MERGE, 1, 9);
    CSortTask taskS1P5b(NODE_MY_TASK, 1, 5);
    CSortTask groupS0P7(VWX::NODE_MY_GROUP_TASK, 0, 7);
    CSortItem itemP2(2);
    CSortItem itemP1(1);
    CSortItem itemP1b(1);
    // A stream-type node that is no project item, and a child of another kind.
    VWX::CNode plain(VWX::NODE_STREAM_TYPE, nullptr, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"x", 0);
    struct TCase
    {
        VWX::CNode* a;
        VWX::CNode* b;
        int expected;
    };
    const TCase cases[] = {
        {&groupS0P7, &taskS1P5, -1}, // the smaller stream first
        {&mergeS1P9, &taskS1P5, -1}, // a pending merge before a task of its stream
        {&taskS1P5, &mergeS1P9, 1},
        {&taskS1P5, &taskS1P5b, -1}, // same stream and priority: by node
        {&taskS1P5b, &taskS1P5, 1},
        {&itemP2, &taskS1P5, 1}, // project items after the tasks
        {&taskS1P5, &itemP2, -1},
        {&itemP1, &itemP2, -1},  // items by priority
        {&itemP1, &itemP1b, -1}, // then by node
        {&itemP1b, &itemP1, 1},
        {&plain, &itemP1, 1}, // anything else last, never cast
        {&taskS1P5, &taskS1P5, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(VWX::CMyWorkNode::CompareChildren(VWX::CNodePtr(c.a), VWX::CNodePtr(c.b)),
                  c.expected)
            << c.a->GetID() << " " << c.b->GetID();
    EXPECT_EQ(VWX::CMyWorkNode::CompareChildren(VWX::CNodePtr(), VWX::CNodePtr(&itemP1)), 1);
    EXPECT_EQ(VWX::CMyWorkNode::CompareChildren(VWX::CNodePtr(&itemP1), VWX::CNodePtr()), -1);
    EXPECT_EQ(VWX::CMyWorkNode::CompareChildren(VWX::CNodePtr(), VWX::CNodePtr()), 0);
}

TEST_F(WorkspacePerspectiveTest, MyWorkShowsItsNodeInPlaceWithItsOptionsAndFloatsAnyOther)
{
    m_oModel.SetReposAccess(m_nRepos, 0x102 | (1u << 26));
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    m_pMain->CreateMyWorkPerspective(repos->GetReposNode());
    Pump(10);
    ASSERT_NE(Front(), nullptr);
    ASSERT_EQ(Front()->GetType(), VWX::PSP_MY_WORK);
    auto* work = dynamic_cast<VWX::CMyWorkPsp*>(Front());
    ASSERT_NE(work, nullptr);
    VWX::CNodePtr node = work->GetNode();
    ASSERT_EQ(node.GetType(), VWX::NODE_MY_WORK);
    EXPECT_EQ(work->GetDisplayNode().GetNode(), node.GetNode());
    EXPECT_EQ(Narrow(work->GetTitle()), "My Work");
    EXPECT_EQ(ToolsOf(work->GetSplitTB()), "20331 Options|Configure My Work\n");
    // No task windows registered: no children, and Options is disabled without its sheet.
    EXPECT_EQ(node->GetChildCount(), 0);
    EXPECT_FALSE(work->HandleBaseUpdateUI(VWX::CMyWorkNode::CMD_OPTIONS));
    bool accepted = false;
    VWX::Services().Get<VWX::CMyWorkNodeOpeners>().m_fOptions = [&](wxWindow*)
    { return accepted ? 1 : 0; };
    EXPECT_TRUE(work->HandleBaseUpdateUI(VWX::CMyWorkNode::CMD_OPTIONS));
    EXPECT_TRUE(work->HandleBaseCmd(VWX::CMyWorkNode::CMD_OPTIONS));
    VWX::Services().Get<VWX::CMyWorkNodeOpeners>().m_fOptions = {};
    // Every column header of the list.
    std::string headers;
    for (int i = 0; i < node->GetListColCount(); ++i)
        headers += Narrow(node->GetListColHeader(i)) + "|";
    EXPECT_EQ(headers, "ID|Name|State|Priority|Workspace|Path|");
    Screenshot(m_pMain, "workspace-psp-my-work");

    // Another node floats in a frame of its own.
    const size_t before = wxTopLevelWindows.GetCount();
    VWX::CNodePtr mine(repos->GetMyWorkspacesNode().GetNode());
    work->OpenWindow(mine, VWX::LAUNCH_CURRENT_FIXED, 0);
    Pump(5);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), before + 1);
    EXPECT_EQ(work->GetDisplayNode().GetNode(), node.GetNode());
}

// ---- the workspace selection dialog ----

TEST_F(WorkspacePerspectiveTest, TheSelectionDialogOpensTheWorkspaceOnTheStreamOrSwitchesIt)
{
    const uint32_t dev = m_oModel.AddStream(m_nRepos, "dev", m_nMain);
    {
        TModelSubmitItem add;
        add.m_eKind = TModelItemKind::ADD_FILE;
        add.m_strPath = "/dev-only.txt";
        add.m_strContent = "made on dev\n";
        add.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(dev, "alice", "dev work", {add}, result, why)) << why;
    }
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    VWX::CWsPsp* psp = CreateWorkspace(repos);
    ASSERT_NE(psp, nullptr);
    VWX::CMappingFolderNodePtr ws = psp->GetWSNode();
    VRW::CWorkspace* workspace = ws->GetWorkspaceObject();
    ASSERT_NE(workspace, nullptr);
    const unsigned int id = workspace->GetID();
    const std::string root = m_tHome.Sub("Main/main");
    ASSERT_EQ(ReadFile(root + "/a.txt"), "/a.txt\n");
    // Another perspective in front, so that OK has something to bring forward.

    m_pMain->CreateMyWorkspacesPerspective(repos->GetReposNode());
    Pump(5);
    ASSERT_EQ(Front()->GetType(), VWX::PSP_MY_WORKSPACES);

    std::vector<std::string> told;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (dynamic_cast<VWX::CWorkspaceSelectionDlg*>(dialog) ||
            dynamic_cast<VWX::CWorkspacePropSheet*>(dialog))
            return static_cast<int>(wxID_NONE);
        told.push_back(MessageOf(dialog));
        return static_cast<int>(wxID_OK);
    };

    // On the workspace's own stream: chosen first, OK opens it without a switch.
    {
        std::string cut;
        long rows = -1, selected = -1;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* select = dynamic_cast<VWX::CWorkspaceSelectionDlg*>(dialog);
            rows = select->GetList()->GetItemCount();
            selected = select->GetList()->GetSelectedItemCount();
            for (const char* name : {"btnOK", "btnCancel", "btnNew"})
                cut += CutShort(dialog->FindWindow(XRCID(name)));
            cut += CutShort(select->GetList());
            EXPECT_TRUE(IsEnabledNow(dialog->FindWindow(XRCID("btnNew"))));
            Screenshot(dialog, "workspace-select-dialog");
            Press(dialog, "btnOK");
        };
        VWX::CWorkspaceSelectionDlg dialog(m_pMain, repos, m_nMain, 0);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(selected, 1);
        EXPECT_EQ(cut, "");
        EXPECT_EQ(dialog.GetSelectedWorkspace(), id);
        EXPECT_TRUE(dialog.AssociateTask());
        EXPECT_TRUE(told.empty());
        EXPECT_TRUE(PumpUntil([&] { return Front() == psp; }));
        EXPECT_EQ(workspace->GetStreamID(), m_nMain);
    }

    // No stream: nothing chosen, OK disabled and refused; Escape cancels.
    {
        bool okEnabled = true;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* select = dynamic_cast<VWX::CWorkspaceSelectionDlg*>(dialog);
            okEnabled = IsEnabledNow(dialog->FindWindow(XRCID("btnOK")));
            EXPECT_FALSE(select->OnOk());
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(escape);
        };
        VWX::CWorkspaceSelectionDlg dialog(m_pMain, repos, 0, 0);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_FALSE(okEnabled);
        EXPECT_EQ(told, std::vector<std::string>{"You must select a workspace."});
        EXPECT_EQ(dialog.GetSelectedWorkspace(), 0u);
        told.clear();
    }
    // Nothing chosen, Return alone in the list: OK's refusal, the dialog staying open with
    // nothing chosen; Escape then cancels.
    {
        bool openAfter = false;
        long selectedAfter = -1;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* select = dynamic_cast<VWX::CWorkspaceSelectionDlg*>(dialog);
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            ASSERT_TRUE(PumpUntil([select] { return select->GetList()->GetItemCount() == 1; }));
            ASSERT_EQ(select->GetList()->GetSelectedItemCount(), 0);
            ASSERT_TRUE(PumpUntil(
                [select]
                {
                    return select->GetList()->HasFocus() ||
                           select->GetList()->IsDescendant(wxWindow::FindFocus());
                }));
            wxUIActionSimulator keys;
            keys.Char(WXK_RETURN);
            WaitUntil([&] { return !told.empty() || !dialog->IsModal(); }, 10);
            openAfter = dialog->IsModal();
            selectedAfter = select->GetList()->GetSelectedItemCount();
            // Return let go reaches this dialog too.
            WaitUntil([] { return !wxGetKeyState(WXK_RETURN); }, 10);
            Pump(10);
            if (openAfter)
                keys.Char(WXK_ESCAPE);
        };
        VWX::CWorkspaceSelectionDlg dialog(m_pMain, repos, 0, 0);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        // Escape let go here, not in the next dialog while it comes up.
        WaitUntil([] { return !wxGetKeyState(WXK_ESCAPE); }, 10);
        Pump(10);
        EXPECT_TRUE(openAfter);
        EXPECT_EQ(selectedAfter, 0);
        EXPECT_EQ(told, std::vector<std::string>{"You must select a workspace."});
        EXPECT_EQ(dialog.GetSelectedWorkspace(), 0u);
        told.clear();
    }
    // Nothing chosen, by the keyboard alone: Down chooses the only row (it has nowhere else
    // to go), and Return then answers the dialog with it.
    {
        long chosenByKey = -1;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* select = dynamic_cast<VWX::CWorkspaceSelectionDlg*>(dialog);
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            ASSERT_TRUE(PumpUntil([select] { return select->GetList()->GetItemCount() == 1; }));
            ASSERT_EQ(select->GetList()->GetSelectedItemCount(), 0);
            wxUIActionSimulator keys;
            keys.Char(WXK_DOWN);
            PumpUntil([select] { return select->GetList()->GetSelectedItemCount() == 1; });
            chosenByKey = select->GetList()->GetSelectedItemCount();
            if (chosenByKey != 1)
            {
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            keys.Char(WXK_RETURN);
        };
        VWX::CWorkspaceSelectionDlg dialog(m_pMain, repos, 0, 0);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(chosenByKey, 1);
        EXPECT_EQ(dialog.GetSelectedWorkspace(), id);
        EXPECT_TRUE(told.empty()) << told.front();
        told.clear();
        m_pMain->CreateMyWorkspacesPerspective(repos->GetReposNode());
        Pump(5);
    }

    // On another stream: OK switches the workspace, whose name followed its stream.
    {
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* select = dynamic_cast<VWX::CWorkspaceSelectionDlg*>(dialog);
            select->GetList()->SetSelectedWorkspace(id);
            Press(dialog, "btnOK");
        };
        VWX::CWorkspaceSelectionDlg dialog(m_pMain, repos, dev, 0);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(told.empty()) << told.front();
        EXPECT_FALSE(dialog.IsSwitching());
        EXPECT_EQ(dialog.GetSelectedWorkspace(), id);
        EXPECT_EQ(workspace->GetStreamID(), dev);
        EXPECT_EQ(Narrow(workspace->GetFriendlyName()), "dev");
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(root + "/dev-only.txt") == "made on dev\n"; }));
        EXPECT_EQ(ReadFile(root + "/src/b.txt"), "/src/b.txt\n");
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }, 5))
            << wxGetApp().GetWaitCount();
        // The switched workspace comes to the front in its perspective, its folders tree
        // naming the new stream as the location bar does, and its own list open again in
        // place of the tabs the switch closed.
        EXPECT_TRUE(PumpUntil([&] { return Front() == psp; }));
        wxTreeCtrl* folders = psp->GetWsCtrler()->GetTreeView();
        EXPECT_EQ(Narrow(folders->GetItemText(folders->GetRootItem())), "dev [dev]");
        EXPECT_EQ(Narrow(folders->GetItemText(folders->GetRootItem())), Narrow(ws->GetTreeTxt()));
        EXPECT_TRUE(PumpUntil([&] { return psp->GetDisplayIWnd() != nullptr; }));
        EXPECT_EQ(psp->GetDisplayNode().GetNode(), VWX::CNodePtr(ws).GetNode());
        ASSERT_NE(psp->GetNotebook(), nullptr);
        EXPECT_EQ(psp->GetNotebook()->GetPageCount(), 1u);

        // A name of its own stays, and the tree names the stream it is on now, also when
        // the new stream holds the same files as the old one.
        const uint32_t side = m_oModel.AddStream(m_nRepos, "side", dev);
        ASSERT_TRUE(repos->GetRepos()->GetWorkspaceEnum()->UpdateWorkspace(
            id, L"ws1", workspace->IsReadOnly(), workspace->IsMonitored()));
        hook.m_fAction = [&](wxDialog* shown)
        {
            auto* select = dynamic_cast<VWX::CWorkspaceSelectionDlg*>(shown);
            select->GetList()->SetSelectedWorkspace(id);
            Press(shown, "btnOK");
        };
        // Chosen from another perspective, as Start Work in My Tasks does.
        m_pMain->CreateMyWorkspacesPerspective(repos->GetReposNode());
        Pump(5);
        ASSERT_EQ(Front()->GetType(), VWX::PSP_MY_WORKSPACES);
        VWX::CWorkspaceSelectionDlg again(m_pMain, repos, side, 0);
        EXPECT_EQ(again.ShowModal(), wxID_OK);
        EXPECT_EQ(workspace->GetStreamID(), side);
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }, 5));
        EXPECT_TRUE(PumpUntil([&] { return Front() == psp; }));
        EXPECT_EQ(Narrow(folders->GetItemText(folders->GetRootItem())), "ws1 [side]");
        EXPECT_EQ(psp->GetNotebook()->GetPageCount(), 1u);

        // The workspace's own Switch Workspace command closes the tabs too, and opens the
        // list again.
        auto& openers = VWX::Services().Get<VWX::CWorkspaceOpeners>();
        const auto sheet = openers.m_fPropSheet;
        openers.m_fPropSheet = [&](wxWindow*, VWX::CReposNodeFactory*,
                                   VCM::TObjectRef<VRW::CWorkspace>, bool, unsigned int& stream)
        {
            stream = m_nMain;
            return static_cast<int>(wxID_OK);
        };
        ws->DoRebase(VWX::CPerspectivePtr(psp));
        openers.m_fPropSheet = sheet;
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }, 5));
        EXPECT_TRUE(PumpUntil([&] { return workspace->GetStreamID() == m_nMain; }));
        EXPECT_EQ(Narrow(folders->GetItemText(folders->GetRootItem())), "ws1 [main]");
        EXPECT_EQ(psp->GetNotebook()->GetPageCount(), 1u);
        EXPECT_EQ(psp->GetDisplayNode().GetNode(), VWX::CNodePtr(ws).GetNode());
    }

    // New Workspace: a sheet that says OK without making a workspace is a failure, a
    // cancelled one leaves the dialog as it was.
    {
        int sheets = 0;
        std::vector<int> states;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (dynamic_cast<VWX::CWorkspacePropSheet*>(dialog))
                return ++sheets == 1 ? static_cast<int>(wxID_OK) : static_cast<int>(wxID_NONE);
            if (dynamic_cast<VWX::CWorkspaceSelectionDlg*>(dialog))
                return static_cast<int>(wxID_NONE);
            told.push_back(MessageOf(dialog));
            return static_cast<int>(wxID_OK);
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            if (auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog))
            {
                sheet->EndModal(wxID_CANCEL);
                return;
            }
            Press(dialog, "btnNew");
            states.push_back(dialog->IsModal());
            Press(dialog, "btnNew");
            states.push_back(dialog->IsModal());
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(escape);
        };
        VWX::CWorkspaceSelectionDlg dialog(m_pMain, repos, m_nMain, 0);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(sheets, 2);
        EXPECT_EQ(states, (std::vector<int>{1, 1}));
        EXPECT_EQ(told, std::vector<std::string>{"Failed to create new workspace."});
        EXPECT_TRUE(dialog.AssociateTask());
        EXPECT_EQ(dialog.GetSelectedWorkspace(), 0u);
    }
}

// ---- the task list of a workspace's task selection ----

class CTaskRow : public VWX::CNode, public VWX::ITaskRecordNode
{
public:
    CTaskRow(unsigned int stream, unsigned int workspace)
        : CNode(VWX::NODE_MY_TASK, nullptr, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"task", 0)
    {
        m_tTask.StreamID = stream;
        m_tTask.WorkspaceID = workspace;
    }
    const VDB::TTaskRecord& GetTask() override { return m_tTask; }

private:
    VDB::TTaskRecord m_tTask;
};

TEST_F(WorkspacePerspectiveTest, TheTaskListShowsTasksOfTheStreamNotYetLinkedToTheWorkspace)
{
    VWX::CNode other(VWX::NODE_MY_TASKS, nullptr, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"x", 0);
    struct TCase
    {
        unsigned int listStream, listWorkspace, taskStream, taskWorkspace;
        bool shown;
    };
    const TCase cases[] = {
        {5, 9, 5, 9, false}, // on the stream, linked to this workspace
        {5, 9, 5, 3, true},  // linked to another workspace
        {5, 9, 5, 0, true},  // linked to none
        {5, 9, 6, 3, false}, // on another stream
        {0, 0, 0, 3, true},  // no workspace: tasks without a stream linked somewhere
        {0, 0, 0, 0, false},
    };
    for (const TCase& c : cases)
    {
        auto* list = new VWX::CWorkspaceTaskListView(m_pFrame, c.listStream, c.listWorkspace);
        CTaskRow task(c.taskStream, c.taskWorkspace);
        EXPECT_EQ(list->DisplayNodeInList(VWX::CNodePtr(&other), VWX::CNodePtr(&task)), c.shown)
            << c.listStream << " " << c.listWorkspace << " " << c.taskStream << " "
            << c.taskWorkspace;
        EXPECT_TRUE(list->DisplayNodeInList(VWX::CNodePtr(&other), VWX::CNodePtr(&other)));
        list->Destroy();
    }
}

// ---- a workspace or a repository gone ----

// A deleted workspace's perspective leaves the front (the first perspective comes forward) but
// stays open; a deleted repository takes all of its perspectives with it, the last one giving
// the front to a new Administration perspective; the notice of another repository changes
// nothing.
TEST_F(WorkspacePerspectiveTest, AGoneWorkspaceLeavesTheFrontAndAGoneRepositoryTakesItsPerspectives)
{
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    VWX::CWsPsp* psp = CreateWorkspace(repos);
    ASSERT_NE(psp, nullptr);
    const VCM::CArray<VWX::CPerspective*>& all = m_pMain->GetPerspectives();
    ASSERT_GE(all.GetSize(), 2);
    ASSERT_NE(all[0], psp);
    VWX::CPerspective* first = all[0];
    ASSERT_EQ(Front(), psp);

    // An unchanged workspace keeps the front.
    m_pMain->NtfWorkspaceUpdate();
    EXPECT_EQ(Front(), psp);

    // Deleted through its own command, its files kept.
    struct TAnswer
    {
        TAnswer()
        {
            VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fDeleteQuestion =
                [](wxWindow*, const VCM::CString&, const VCM::CString&, bool& files, bool& parents)
            {
                files = false;
                parents = false;
                return true;
            };
        }
    } answer;
    VWX::CMappingFolderNodePtr ws = psp->GetWSNode();
    const std::string root = Narrow(ws->GetWorkspaceObject()->GetPathMapDest(0).GeneratePath());
    ASSERT_TRUE(ws->OnTreeCmd(20166, m_pMain->GetActivePerspective()));
    Pump(5);
    EXPECT_EQ(Front(), first);
    EXPECT_TRUE(m_pMain->IsRegisteredPerspective(psp)) << "closed, not only moved away";
    EXPECT_TRUE(std::filesystem::exists(root)) << root;

    // Another repository's deletion leaves everything as it is.
    const unsigned int id = repos->GetRepos()->GetID();
    const int count = m_pMain->GetPerspectives().GetSize();
    m_pMain->NtfReposDelete(id + 1000);
    EXPECT_EQ(m_pMain->GetPerspectives().GetSize(), count);
    EXPECT_EQ(Front(), first);

    // This one's takes all of its perspectives, their windows destroyed at idle; the last one
    // leaves the front to the Administration perspective (a stand-in of the servers' here).
    struct TAdmin
    {
        TAdmin()
        {
            VWX::Services().Get<VWX::CFrameSteps>().SetPerspectiveCreator(
                VWX::PSP_ADMIN, [](wxWindow* parent, VWX::CReposNodePtr)
                { return new CTestPerspective(parent, VWX::PSP_ADMIN, L"Administration"); });
        }
        ~TAdmin() {}
    } admin;
    std::vector<wxWeakRef<wxWindow>> windows;
    for (int i = 0; i < m_pMain->GetPerspectives().GetSize(); ++i)
        windows.emplace_back(m_pMain->GetPerspectives()[i]->GetWxWnd());
    m_pMain->NtfReposDelete(id);
    Pump(5);
    ASSERT_NE(Front(), nullptr);
    EXPECT_EQ(Front()->GetType(), VWX::PSP_ADMIN);
    for (int i = 0; i < m_pMain->GetPerspectives().GetSize(); ++i)
    {
        VWX::CReposNodePtr of = m_pMain->GetPerspectives()[i]->GetReposNode();
        EXPECT_FALSE(of.IsOk() && of->GetFactory() == repos)
            << "left: type " << m_pMain->GetPerspectives()[i]->GetType();
    }
    for (const wxWeakRef<wxWindow>& window : windows)
        EXPECT_FALSE(window) << "not destroyed";
    Screenshot(m_pMain, "workspace-repository-gone");
}

// ---- the My Workspaces page ----

// On a repository with projects My Workspaces lists the user's open features and pending
// merges, as the options ask for them, before the workspaces; the page shows them in their
// sections.
TEST_F(WorkspacePerspectiveTest, MyWorkspacesListsTheUsersFeaturesAndPendingMergesFirst)
{
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        VWX::NODE_STREAM_TYPE, [](VWX::CReposNodeFactory& factory, const VRO::TStreamData& item)
        { return VWX::MadeNode(new CFeatureStandIn(&factory, item)); });
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<unsigned int>(
        VWX::NODE_MY_TASK_PENDING_MERGE, [](VWX::CReposNodeFactory& factory, const unsigned int& id)
        { return VWX::MadeNode(new CMergeStandIn(&factory, id)); });
    const uint32_t alice = m_oModel.FindUser("alice")->m_nID;
    const uint32_t bob = m_oModel.AddUser("bob", "secret");
    auto item = [&](const char* name, uint8_t type, uint32_t owner, uint8_t state, bool merges)
    {
        TModelProjectItem one;
        one.m_strName = name;
        one.m_nType = type;
        one.m_nOwner = owner;
        one.m_nState = state;
        one.m_bPendingMerges = merges;
        return m_oModel.Projects().Add(one);
    };
    item("Tarn", 0, alice, 0, false);
    item("F1", 2, alice, 0, false);
    item("F2", 2, alice, 2, false); // closed
    item("F3", 2, bob, 0, false);   // another user's
    const uint32_t task = item("T1", 3, alice, 0, true);
    m_oModel.SetReposAccess(m_nRepos, 0x300102);
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    ASSERT_NE(CreateWorkspace(repos), nullptr);
    VWX::CMyWorkspacesNodePtr mine = repos->GetMyWorkspacesNode();
    ASSERT_TRUE(mine.IsOk());
    struct TCase
    {
        const char* what;
        uint32_t access;
        bool features;
        bool changes;
        std::vector<std::string> rows; // name|stream column of each child, in order
    };
    const std::string merge = "merge " + std::to_string(task) + "|Tarn/T1";
    const TCase cases[] = {
        {"no projects", 0x300102 & ~0x100000u, true, true, {"main|main"}},
        {"features and merges", 0x300102, true, true, {"F1|Tarn/F1", merge, "main|main"}},
        {"features only", 0x300102, true, false, {"F1|Tarn/F1", "main|main"}},
        {"no merges kept", 0x100102, true, true, {"F1|Tarn/F1", "main|main"}},
        {"merges only", 0x300102, false, true, {merge, "main|main"}},
    };
    for (const TCase& c : cases)
    {
        // The word the login gave: projects (0x100000) and kept merges (0x200000).
        VDB::TUserReposRecord record = repos->GetRepos()->GetRecord();
        record.Access = c.access;
        repos->GetRepos()->UpdateRec(record);
        {
            VRO::COptionsConfig options;
            options.SetMyTasksPendingFeatures(c.features, 5);
            options.SetMyTasksPendingChanges(c.changes, 5);
            options.SetMyTasksUpdateConflicts(false, 5);
        }
        mine->Refresh(0, true, false);
        std::vector<std::string> rows;
        const VCM::CArray<VWX::CNodePtr> children = mine->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            rows.push_back(Narrow(mine->GetChildListColTxt(children[i], 0)) + "|" +
                           Narrow(mine->GetChildListColTxt(children[i], 1)));
        EXPECT_EQ(rows, c.rows) << c.what;
    }
    // The page with every section asked for.
    {
        VRO::COptionsConfig options;
        options.SetMyTasksPendingFeatures(true, 5);
        options.SetMyTasksPendingChanges(true, 5);
    }
    m_pMain->CreateMyWorkspacesPerspective(repos->GetReposNode());
    Pump(10);
    auto* psp = dynamic_cast<VWX::CMyWorkspacesPsp*>(Front());
    ASSERT_NE(psp, nullptr);
    auto* page = dynamic_cast<VWX::CMyWorkspacesPspView*>(psp->GetDisplayIWnd());
    ASSERT_NE(page, nullptr);
    mine->Refresh(-1, true, false);
    page->Populate();
    ASSERT_TRUE(PumpUntil([&] { return !page->IsRebuildPending(); }));
    const std::string text = Narrow(page->GetComposedText());
    EXPECT_NE(text.find("MY FEATURES"), std::string::npos) << text;
    EXPECT_NE(text.find("F1"), std::string::npos) << text;
    EXPECT_NE(text.find("merge " + std::to_string(task)), std::string::npos) << text;
    EXPECT_EQ(text.find("F3"), std::string::npos) << text;
    Pump(5);
    SettleScreen(300);
    Screenshot(m_pMain, "workspace-my-workspaces-features");
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        VWX::NODE_STREAM_TYPE, {});
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<unsigned int>(
        VWX::NODE_MY_TASK_PENDING_MERGE, {});
}

TEST_F(WorkspacePerspectiveTest, TheMyWorkspacesPageShowsNamesAsTextAndOpensOnlyItsOwnLinks)
{
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    auto* mine = dynamic_cast<VWX::CMyWorkspacesPsp*>(Front());
    ASSERT_NE(mine, nullptr);
    auto* page = dynamic_cast<VWX::CMyWorkspacesPspView*>(mine->GetDisplayIWnd());
    ASSERT_NE(page, nullptr);
    // No workspace yet: the getting-started text in the workspaces' place.
    ASSERT_TRUE(
        PumpUntil([&] { return page->GetRebuildCount() > 0 && !page->IsRebuildPending(); }));
    EXPECT_NE(page->GetComposedText().Find(L"GETTING STARTED"), wxNOT_FOUND);
    EXPECT_NE(page->GetComposedText().Find(L"<b>Main</b>"), wxNOT_FOUND);
    EXPECT_EQ(page->GetComposedText().Find(L"/*"), wxNOT_FOUND);

    VWX::CWsPsp* psp = CreateWorkspace(repos);
    ASSERT_NE(psp, nullptr);
    VWX::CMappingFolderNodePtr ws = psp->GetWSNode();
    VRW::CWorkspace* workspace = ws->GetWorkspaceObject();
    // A name that is markup shows as text and makes no link.
    const VCM::CString hostile = L"<a href=\"file:x\">y</a>";
    ASSERT_TRUE(repos->GetRepos()->GetWorkspaceEnum()->UpdateWorkspace(
        workspace->GetID(), hostile, workspace->IsReadOnly(), workspace->IsMonitored()));
    m_pMain->NtfWorkspaceUpdate();
    m_pMain->CreateMyWorkspacesPerspective(repos->GetReposNode());
    Pump(10);
    ASSERT_EQ(Front(), mine);
    repos->GetMyWorkspacesNode()->Refresh(-1, true, false);
    // Many requests between two idle events make one rebuild.
    const int before = page->GetRebuildCount();
    for (int i = 0; i < 5; ++i)
        page->Populate();
    ASSERT_TRUE(page->IsRebuildPending());
    Pump(3);
    EXPECT_EQ(page->GetRebuildCount(), before + 1);
    const std::string text = Narrow(page->GetComposedText());
    EXPECT_NE(text.find("&lt;a href=&quot;file:x&quot;&gt;y&lt;/a&gt;"), std::string::npos) << text;
    EXPECT_EQ(text.find("file:x\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<b>WORKSPACES"), std::string::npos) << text;
    EXPECT_EQ(text.find("RECENTLY SUBMITTED"), std::string::npos) << text;
    EXPECT_NE(text.find(">Changes<"), std::string::npos) << text;
    const std::string id = std::to_string(ws->GetID());
    EXPECT_NE(text.find("workspace#Start:" + id), std::string::npos) << text;
    EXPECT_NE(text.find("home_update.gif"), std::string::npos) << text;
    EXPECT_EQ(text.find("/*"), std::string::npos) << text;
    Pump(5);
    Screenshot(m_pMain, "workspace-my-workspaces-page");

    // A filter that lets no workspace through says so, not that there is none yet.
    {
        VWX::CFilterObject* filter =
            repos->GetMyWorkspacesNode()->GetFilterObject(VWX::CPerspectivePtr(mine));
        ASSERT_NE(filter, nullptr);
        filter->SetWindowID(static_cast<int>(wxGetTopLevelParent(page)->GetId()));
        filter->SetFilterString(L"no such workspace");
        page->Populate();
        ASSERT_TRUE(PumpUntil([&] { return !page->IsRebuildPending(); }));
        const VCM::CString filtered = page->GetComposedText();
        EXPECT_NE(filtered.Find(L"No workspace matches the filter."), wxNOT_FOUND);
        EXPECT_EQ(filtered.Find(L"GETTING STARTED"), wxNOT_FOUND);
        filter->SetFilterString(L"");
        page->Populate();
        ASSERT_TRUE(PumpUntil([&] { return !page->IsRebuildPending(); }));
        EXPECT_NE(page->GetComposedText().Find(L"WORKSPACES"), wxNOT_FOUND);
    }

    // Which node changes concern the page: its repository's, its workspaces', not others.
    struct TConcern
    {
        VWX::CNodePtr node;
        bool rebuilds;
    };
    const TConcern concerns[] = {
        {VWX::CNodePtr(ws.GetNode()), true},
        {VWX::CNodePtr(repos->GetReposNode().GetNode()), true},
        {VWX::CNodePtr(repos->GetMyWorkspacesNode().GetNode()), true},
        {VWX::CNodePtr(ws->GetFactory()->GetWorkspaceChangesNode().GetNode()), false},
    };
    for (const TConcern& c : concerns)
    {
        Pump(3);
        ASSERT_FALSE(page->IsRebuildPending());
        page->Refresh(c.node, false);
        EXPECT_EQ(page->IsRebuildPending(), c.rebuilds) << c.node->GetType();
    }
    Pump(3);

    // Links: the page's own kinds and ids act; only web links reach the browser.
    std::vector<std::string> browsed;
    VWX::Services().Get<VWX::CMyWorkspacesPspViewHooks>().m_fBrowser = [&](const wxString& url)
    { browsed.push_back(Narrow(url)); };
    for (const char* link : {"workspace#Start:99999999", "file:x", "javascript:alert(1)",
                             "workspace#Start:", "workspace#Bogus:", "https://example.com/kb"})
        page->OnLinkClicked(wxHtmlLinkInfo(link));
    EXPECT_EQ(browsed, std::vector<std::string>{"https://example.com/kb"});
    page->OnLinkClicked(wxHtmlLinkInfo(wxString::FromUTF8(("workspace#Start:" + id).c_str())));
    EXPECT_TRUE(PumpUntil([&] { return Front() == psp; }));
    // Closing a section keeps it closed at the next rebuild.
    for (const char* link :
         {"PendingMerge#Close", "ConflictMerge#Close", "CompletedFeatures#Close"})
        page->OnLinkClicked(wxHtmlLinkInfo(link));
    int32_t count = 0;
    const VRO::COptionsConfig options;
    EXPECT_FALSE(options.GetMyTasksPendingChanges(count, true));
    EXPECT_FALSE(options.GetMyTasksUpdateConflicts(count, true));
    EXPECT_FALSE(options.GetMyTasksPendingFeatures(count, true));
    VWX::Services().Get<VWX::CMyWorkspacesPspViewHooks>().m_fBrowser = {};

    // Offline every row's actions show disabled.
    repos->GetRepos()->GetConnection()->GoOffline();
    page->DoPopulate();
    const std::string offline = Narrow(page->GetComposedText());
    for (const char* image : {"home_update", "home_submit", "home_rebase", "home_delete"})
    {
        EXPECT_NE(offline.find(std::string(image) + "_disabled.gif"), std::string::npos) << image;
        EXPECT_EQ(offline.find(std::string(image) + ".gif"), std::string::npos) << image;
    }
}

// ---- the solution wizard ----

TEST_F(WorkspacePerspectiveTest, TheSolutionWizardListsSolutionFilesOncePerFolderAndPicksAWorkspace)
{
    {
        std::vector<TModelSubmitItem> items;
        for (const char* folder : {"/empty", "/sol"})
        {
            TModelSubmitItem add;
            add.m_eKind = TModelItemKind::ADD_FOLDER;
            add.m_strPath = folder;
            items.push_back(add);
        }
        for (const char* path : {"/app.sln", "/sol/x.SLN", "/sol/Mixed.SlN", "/sol/y.slnx",
                                 "/sol/sln", "/sol/a.sln.bak", "/sol/notes.txt"})
        {
            TModelSubmitItem add;
            add.m_eKind = TModelItemKind::ADD_FILE;
            add.m_strPath = path;
            add.m_strContent = "x\n";
            add.m_strType = "text/plain";
            items.push_back(add);
        }
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "solutions", items, result, why)) << why;
    }
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    VWX::CWsPsp* psp = CreateWorkspace(repos);
    ASSERT_NE(psp, nullptr);
    const unsigned int id = psp->GetWSNode()->GetWorkspaceObject()->GetID();

    const auto children = [](wxTreeCtrl* tree, wxTreeItemId item)
    {
        std::string out;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            out += Narrow(tree->GetItemText(child)) + " ";
        return out;
    };
    const auto find = [](wxTreeCtrl* tree, const char* name)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(tree->GetRootItem(), cookie); child.IsOk();
             child = tree->GetNextChild(tree->GetRootItem(), cookie))
            if (Narrow(tree->GetItemText(child)) == name)
                return child;
        return wxTreeItemId();
    };
    CModalHook hook;
    bool ran = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<VWX::CSolutionSelectWiz*>(dialog);
        ASSERT_NE(wizard, nullptr);
        ran = true;
        VWX::CSolutionSelectWizSLNPage* page = wizard->GetSolutionPage();
        wxTreeCtrl* tree = page->GetTree();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(children(tree, tree->GetRootItem()), "doc empty sol src app.sln ");
        EXPECT_EQ(Narrow(page->GetSelectedSolution()), "app.sln");
        // Only names ending in ".sln", in any case, are solutions.
        const wxTreeItemId sol = find(tree, "sol");
        ASSERT_TRUE(sol.IsOk());
        tree->Expand(sol);
        EXPECT_EQ(children(tree, sol), "Mixed.SlN x.SLN ");
        EXPECT_FALSE(tree->ItemHasChildren(sol) && tree->GetChildrenCount(sol, false) == 0);
        // An empty folder loses its expander; a second expansion asks nothing more.
        const wxTreeItemId empty = find(tree, "empty");
        tree->Expand(empty);
        EXPECT_FALSE(tree->ItemHasChildren(empty));
        const int listings = page->GetListingCount();
        tree->Collapse(sol);
        tree->Expand(sol);
        EXPECT_EQ(page->GetListingCount(), listings);
        EXPECT_EQ(children(tree, sol), "Mixed.SlN x.SLN ");
        Pump(3);
        Screenshot(dialog, "workspace-solution-wizard-solutions");

        wizard->DoNext();
        VWX::CSolutionSelectWizWSPage* wsPage = wizard->GetWorkspacePage();
        ASSERT_NE(wsPage->GetList(), nullptr);
        EXPECT_EQ(wsPage->GetList()->GetItemCount(), 1);
        wsPage->GetList()->SetSelectedWorkspace(id);
        Pump(3);
        ASSERT_TRUE(wizard->GetWorkspace().IsOk());
        EXPECT_EQ(wizard->GetWorkspace().GetObject()->GetID(), id);
        EXPECT_TRUE(IsEnabledNow(wsPage->FindWindow(XRCID("btnNew"))));
        EXPECT_EQ(CutShort(wsPage->GetList()), "");
        EXPECT_TRUE(wizard->GetFinishButton()->IsEnabled());
        EXPECT_FALSE(wizard->GetNextButton()->IsEnabled());
        EXPECT_TRUE(wizard->GetBackButton()->IsEnabled());
        Pump(10);
        Screenshot(dialog, "workspace-solution-wizard-workspace");
        wizard->DoFinish();
    };
    VWX::CSolutionSelectWiz wizard(m_pMain, repos, m_nMain, 0);
    EXPECT_TRUE(wizard.Run());
    EXPECT_TRUE(ran);
}

TEST_F(WorkspacePerspectiveTest, SevenWorkspacesGetARecentBlockByLastSubmitThenAllByName)
{
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Stored workspaces of this repository with their last submits (0: none); two share one.
    const std::vector<std::pair<std::string, unsigned int>> stored = {
        {"w4", 0}, {"w2", 100}, {"w5", 500}, {"w7", 0}, {"w1", 500}, {"w3", 300}, {"w6", 0}};
    {
        VRM::CConnectDB* db = VRM::CConnectDB::GetDB();
        VRM::CConnectDBAutoAttach attach(db);
        VDB::CTransaction txn(db->GetDatabase(), 60000);
        VDB::CIterator<VDB::TMappingRecord> rows(&db->m_oMappingTable, 0, &txn);
        for (const auto& [name, submit] : stored)
        {
            const std::string folder = m_tHome.Sub("ws/" + name);
            std::filesystem::create_directories(folder);
            VDB::TMappingRecord definition;
            definition.ConnectionID = m_nServerID;
            definition.ReposID = m_nRepos;
            definition.StreamID = m_nMain;
            definition.Stream = L"main";
            definition.SetFriendlyName(VCM::CString(wxString::FromUTF8(name.c_str())));
            if (submit)
                definition.Props.SetProperty(1, submit);
            VCM::CArray<VCM::CFilePath> sources, roots;
            sources.Add(VCM::CFilePath());
            VCM::CFilePath path;
            path.Parse(VCM::CString(wxString::FromUTF8(folder.c_str())));
            roots.Add(path);
            definition.SetMultiPathEntries(sources, roots);
            definition.Path = path.GeneratePath();
            rows.Add(&definition);
        }
        rows.Close();
        txn.Commit();
    }
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    VRW::CWorkspaceEnum* list = repos->GetRepos()->GetWorkspaceEnum();
    list->Empty();
    ASSERT_TRUE(list->Initialise());
    ASSERT_EQ(list->GetCount(), 7);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    auto* mine = dynamic_cast<VWX::CMyWorkspacesPsp*>(Front());
    ASSERT_NE(mine, nullptr);
    repos->GetMyWorkspacesNode()->Refresh(-1, true, false);
    auto* page = dynamic_cast<VWX::CMyWorkspacesPspView*>(mine->GetDisplayIWnd());
    ASSERT_NE(page, nullptr);
    page->DoPopulate();
    const std::string text = Narrow(page->GetComposedText());
    const size_t recent = text.find("<b>RECENTLY SUBMITTED</b>");
    const size_t all = text.find("<b>ALL WORKSPACES");
    ASSERT_NE(recent, std::string::npos) << text;
    ASSERT_NE(all, std::string::npos) << text;
    const auto at = [&](const std::string& name, size_t from)
    { return text.find("<b>" + name + "</b>", from); };
    // The latest first, equal times by name; the rest by name after them.
    EXPECT_LT(at("w1", recent), at("w5", recent));
    EXPECT_LT(at("w5", recent), at("w3", recent));
    EXPECT_LT(at("w3", recent), all);
    EXPECT_GT(at("w2", recent), all);
    std::string order;
    for (size_t from = all; (from = text.find("workspace#Start:", from)) != std::string::npos;)
    {
        const size_t name = text.find("<b>", from) + 3;
        order += text.substr(name, 2) + " ";
        from = name;
    }
    EXPECT_EQ(order, "w1 w2 w3 w4 w5 w6 w7 ");
    Screenshot(m_pMain, "workspace-my-workspaces-seven");
}

// With no workspace yet, the My Workspaces page has the keyboard as it comes to the front (it
// is the perspective's only view), Tab on it reaches a link that creates a workspace (shown
// selected) and Return follows it: the new-workspace sheet opens; Escape closes it.
TEST_F(WorkspacePerspectiveTest, TheCreateAWorkspaceLinkTakesTabAndReturn)
{
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    auto* mine = dynamic_cast<VWX::CMyWorkspacesPsp*>(Front());
    ASSERT_NE(mine, nullptr);
    auto* page = dynamic_cast<VWX::CMyWorkspacesPspView*>(mine->GetDisplayIWnd());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(
        PumpUntil([&] { return page->GetRebuildCount() > 0 && !page->IsRebuildPending(); }));
    m_pMain->Raise();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == page; }))
        << (wxWindow::FindFocus() ? Narrow(wxWindow::FindFocus()->GetName()) : "none");
    // The page that takes the keyboard shows its first link as the keyboard's.
    ASSERT_TRUE(PumpUntil([&] { return !page->GetKeyboardLink().IsEmpty(); }));
    wxUIActionSimulator keys;
    std::vector<std::string> visited;
    for (int i = 0; i < 8 && Narrow(page->GetKeyboardLink()) != "add_workspace"; ++i)
    {
        const wxString before = page->GetKeyboardLink();
        keys.Char(WXK_TAB);
        PumpUntil([&] { return page->GetKeyboardLink() != before; });
        visited.push_back(Narrow(page->GetKeyboardLink()));
    }
    ASSERT_EQ(Narrow(page->GetKeyboardLink()), "add_workspace") << visited.size();
    EXPECT_EQ(wxWindow::FindFocus(), page);
    SettleScreen(200);
    Screenshot(m_pMain, "workspace-my-workspaces-link-key");
    // Shift+Tab goes back the same way.
    if (visited.size() > 1)
    {
        keys.Char(WXK_TAB, wxMOD_SHIFT);
        EXPECT_TRUE(PumpUntil([&] { return page->GetKeyboardLink() != L"add_workspace"; }));
        EXPECT_EQ(Narrow(page->GetKeyboardLink()), visited[visited.size() - 2]);
        keys.Char(WXK_TAB);
        EXPECT_TRUE(PumpUntil([&] { return page->GetKeyboardLink() == L"add_workspace"; }));
    }
    CModalHook hook;
    bool sheet = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog) != nullptr;
        ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
        SettleScreen(200);
        keys.Char(WXK_ESCAPE);
        if (!PumpUntil([dialog] { return !dialog->IsModal(); }))
            dialog->EndModal(wxID_CANCEL);
    };
    keys.Char(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return sheet; }));
    Pump(10);
}

// The middle of a link's first word on the screen; false when the page has no such link.
bool LinkOnScreen(wxHtmlWindow* page, const wxString& href, wxPoint& at)
{
    std::function<const wxHtmlCell*(const wxHtmlCell*)> find =
        [&](const wxHtmlCell* cell) -> const wxHtmlCell*
    {
        for (; cell; cell = cell->GetNext())
        {
            if (!cell->GetFirstChild())
            {
                const wxHtmlLinkInfo* link = cell->GetLink();
                if (link && link->GetHref() == href && cell->GetWidth() > 0)
                    return cell;
            }
            else if (const wxHtmlCell* inner = find(cell->GetFirstChild()))
                return inner;
        }
        return nullptr;
    };
    const wxHtmlCell* cell = find(page->GetInternalRepresentation());
    if (!cell)
        return false;
    const wxPoint middle = cell->GetAbsPos() + wxPoint(cell->GetWidth() / 2, cell->GetHeight() / 2);
    at = page->ClientToScreen(page->CalcScrolledPosition(middle));
    return true;
}

TEST_F(WorkspacePerspectiveTest, ARightClickOnAPageLinkRunsNothingALeftClickFollowsIt)
{
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    auto* mine = dynamic_cast<VWX::CMyWorkspacesPsp*>(Front());
    ASSERT_NE(mine, nullptr);
    auto* page = dynamic_cast<VWX::CMyWorkspacesPspView*>(mine->GetDisplayIWnd());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(
        PumpUntil([&] { return page->GetRebuildCount() > 0 && !page->IsRebuildPending(); }));
    m_pMain->Raise();
    SettleScreen(200);
    wxPoint at;
    ASSERT_TRUE(LinkOnScreen(page, L"add_workspace", at));
    CModalHook hook;
    hook.m_fAction = [](wxDialog* dialog)
    {
        PumpUntil([dialog] { return dialog->IsShownOnScreen(); });
        dialog->EndModal(wxID_CANCEL);
    };
    wxUIActionSimulator mouse;
    mouse.MouseMove(at);
    SettleScreen(100);
    for (int button : {wxMOUSE_BTN_RIGHT, wxMOUSE_BTN_MIDDLE})
    {
        mouse.MouseClick(button);
        SettleScreen(300);
        EXPECT_EQ(hook.m_aShown, std::vector<wxString>()) << "button " << button;
    }
    mouse.MouseClick(wxMOUSE_BTN_LEFT);
    EXPECT_TRUE(PumpUntil([&] { return hook.m_aShown.size() == 1; }))
        << "the left click opened nothing";
    Pump(10);
}

// Each action picture of a workspace's row names its action in a tool tip; the words and the
// page around them have none.
TEST_F(WorkspacePerspectiveTest, TheWorkspaceRowsPicturesNameTheirActionsInToolTips)
{
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    auto* mine = dynamic_cast<VWX::CMyWorkspacesPsp*>(Front());
    ASSERT_NE(mine, nullptr);
    auto* page = dynamic_cast<VWX::CMyWorkspacesPspView*>(mine->GetDisplayIWnd());
    ASSERT_NE(page, nullptr);
    VWX::CWsPsp* psp = CreateWorkspace(repos);
    ASSERT_NE(psp, nullptr);
    const std::string id = std::to_string(psp->GetWSNode()->GetID());
    m_pMain->CreateMyWorkspacesPerspective(repos->GetReposNode());
    Pump(10);
    ASSERT_EQ(Front(), mine);
    repos->GetMyWorkspacesNode()->Refresh(-1, true, false);
    page->Populate();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !page->IsRebuildPending() && page->GetComposedText().Find(L"home_update") >= 0;
        }));
    m_pMain->Raise();
    SettleScreen(200);
    const std::pair<const char*, const char*> pictures[] = {
        {"Update", "Update to Latest"},
        {"Submit", "Submit Changes"},
        {"Rebase", "Switch Workspace"},
        {"Delete", "Delete Workspace"},
        {"Properties", ""},
        {"Start", ""},
    };
    wxUIActionSimulator mouse;
    for (const auto& [action, tip] : pictures)
    {
        wxPoint at;
        ASSERT_TRUE(LinkOnScreen(
            page, wxString::FromUTF8(std::string("workspace#") + action + ":" + id), at))
            << action;
        mouse.MouseMove(at);
        EXPECT_TRUE(PumpUntil([&, tip = tip] { return Narrow(page->GetToolTipText()) == tip; }))
            << action << ": \"" << Narrow(page->GetToolTipText()) << "\"";
        if (std::string(action) == "Update")
        {
            SettleScreen(800);
            Screenshot(m_pMain, "workspace-my-workspaces-picture-tip");
        }
    }
    // Away from the pictures, no tip.
    const wxRect shown = page->GetScreenRect();
    mouse.MouseMove(shown.GetLeft() + 5, shown.GetBottom() - 5);
    EXPECT_TRUE(PumpUntil([&] { return page->GetToolTipText().empty(); }))
        << Narrow(page->GetToolTipText());
}

// In the new-workspace sheet with the streams family's picker, Tab from the stream tree
// reaches the workspace path in one stop and Shift+Tab comes back, each time the sheet opens.
TEST_F(WorkspacePerspectiveTest, TabFromTheStreamTreeReachesTheWorkspacePath)
{
    VWX::InstallStreamsWindows(VWX::Services());
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    for (int round = 0; round < 3; ++round)
    {
        CModalHook hook;
        std::string forward, back;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog);
            if (!sheet)
                return;
            ASSERT_TRUE(PumpUntil([sheet] { return sheet->IsShownOnScreen(); }));
            VWX::CStreamSelectionInterface* list = sheet->GetGeneralPage()->GetPicker();
            ASSERT_NE(list, nullptr);
            wxTreeCtrl* tree = FindTree(list->GetPickerWindow());
            ASSERT_NE(tree, nullptr);
            SettleScreen(200);
            tree->SetFocus();
            ASSERT_TRUE(PumpUntil([tree] { return wxWindow::FindFocus() == tree; }));
            wxUIActionSimulator keys;
            keys.Char(WXK_TAB);
            PumpUntil([tree] { return wxWindow::FindFocus() != tree; });
            Pump(5);
            wxWindow* focus = wxWindow::FindFocus();
            forward = focus ? Narrow(focus->GetName()) : "";
            if (round == 0)
                Screenshot(sheet, "workspace-sheet-tab-from-tree");
            keys.Char(WXK_TAB, wxMOD_SHIFT);
            PumpUntil([focus] { return wxWindow::FindFocus() != focus; });
            Pump(5);
            back = wxWindow::FindFocus() == tree ? "tree" : "";
            keys.Char(WXK_ESCAPE);
            if (!PumpUntil([sheet] { return !sheet->IsModal(); }))
                sheet->EndModal(wxID_CANCEL);
        };
        repos->GetReposNode()->OnTreeCmd(VWX::CReposNode::CMD_CREATE_WORKSPACE,
                                         m_pMain->GetActivePerspective());
        EXPECT_EQ(forward, "edtDirectory") << "round " << round;
        EXPECT_EQ(back, "tree") << "round " << round;
        Pump(10);
    }
}

// A child stream made with the Stream Wizard in the real main window, its name typed: the
// new-workspace sheet offers it beside its parent, and a workspace on it opens with the files
// the child took from main.
TEST_F(WorkspacePerspectiveTest, AChildStreamMadeInTheStreamWizardTakesAWorkspace)
{
    VWX::InstallStreamsWindows(VWX::Services());
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    uint32_t dev = 0;
    MakeDevInWizard(repos, dev);
    ASSERT_NE(dev, 0u) << "the wizard made the stream on the server";

    std::string offered;
    VWX::CWsPsp* psp = CreateWorkspace(repos, dev, &offered);
    // The sheet's stream list (the streams family's picker): the child beside its parent.
    EXPECT_NE(offered.find("dev"), std::string::npos) << offered;
    EXPECT_NE(offered.find("main"), std::string::npos) << offered;
    ASSERT_NE(psp, nullptr);
    EXPECT_EQ(Narrow(psp->GetTitle()), "dev");
    VWX::CMappingFolderNodePtr ws = psp->GetWSNode();
    ASSERT_TRUE(ws.IsOk());
    ws->Refresh(0, true, false);
    std::string files;
    const VCM::CArray<VWX::CNodePtr>& children = ws->GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
        files += (files.empty() ? "" : " ") + Narrow(children[i]->GetTreeTxt());
    EXPECT_EQ(files, "doc src a.txt");
    SettleScreen();
    Screenshot(m_pMain, "workspace-psp-child-stream");
}

// The child stream's road on to its merge back: the edit of a.txt submitted from the changeset
// window of dev's workspace, bob's edit of the same line on main, and the merge wizard of a
// workspace of main, whose Source Stream page offers dev; the merge of all of dev's changes
// meets main's edit, is told as a conflict and opens for resolving; dev's side taken in the
// merge tool and saved, main's submit holds the merged text and records dev's edit as merged.
TEST_F(WorkspacePerspectiveTest, AChildStreamsEditMergedBackIntoMainMeetsMainsEdit)
{
    VWX::InstallStreamsWindows(VWX::Services());
    VWX::InstallMergeWindows(VWX::Services());
    VWX::InstallChangesetsWindows(VWX::Services());
    VWX::InstallEditorsWindows(VWX::Services());
    VWX::InstallIssuesWindows(VWX::Services());
    VWM::InstallMergeTool(VWX::Services());
    // Bugs, which anyone may create and which then belong to whoever created them.
    const uint32_t bug = m_oModel.AddIssueType("Bug", "BUG-%d");
    m_oModel.AddIssueAction(bug, "Create", 0, m_oModel.AddIssueState(bug, "Open"));
    for (TModelIssueAction action : m_oModel.GetIssueActions())
    {
        action.m_aOperators = {0};
        action.m_aEndUsers = {0xFFFFFFFFu};
        m_oModel.UpdateIssueActionRecord(action);
    }
    // Standard error from the start of the program's window on.
    CCapturedStderr captured(
        (wxFileName::GetTempDir() +
         wxString::Format(L"/workspace-road-stderr-%d.txt", static_cast<int>(::getpid())))
            .utf8_string());
    // Each submit asks which active issues go with it: none; the update after it shows the
    // Update command's preview: go on.
    CModalHook noIssues;
    noIssues.m_fAnswer = [](wxDialog* dialog)
    {
        const std::string title = Narrow(dialog->GetTitle());
        return static_cast<int>(
            title == "Submit Issues Wizard" || title == "Update Preview" ? wxID_OK : wxID_NONE);
    };
    StartFrame();
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pMain->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    uint32_t dev = 0;
    MakeDevInWizard(repos, dev);
    ASSERT_NE(dev, 0u) << "the wizard made the stream on the server";

    // In dev's workspace: a.txt checked out, edited and submitted from the changeset window.
    VWX::CWsPsp* devPsp = CreateWorkspace(repos, dev);
    ASSERT_NE(devPsp, nullptr);
    VWX::CMappingFolderNodePtr devRoot = devPsp->GetWSNode();
    ASSERT_TRUE(devRoot.IsOk());
    VCM::TObjectRef<VRW::CWorkspace> devWs = devRoot->GetFactory()->GetWorkspace();
    ASSERT_TRUE(devWs.IsOk());
    VCM::CFilePath aPath;
    aPath.Parse(VCM::CString(L"/a.txt"));
    const std::string devDisk = Narrow(devWs.GetObject()->MakeExternalPath(aPath));
    ASSERT_EQ(ReadFile(devDisk), "/a.txt\n");
    {
        VRW::CWorkspacePtr attached(devWs.GetObject());
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            devWs.GetObject()->GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        ASSERT_EQ(0u, proxy->EditFile(aPath, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    std::ofstream(devDisk, std::ios::binary | std::ios::trunc) << "a from dev\n";
    devRoot->OnTreeCmd(20115, m_pMain->GetActivePerspective());
    wxTextCtrl* description = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (description = FindPrompt()) != nullptr; }))
        << "no changeset window";
    wxWindow* submitWnd = SubmitWindowOf(description);
    ASSERT_NE(submitWnd, nullptr);
    // The submit window starts the keyboard in its description, in the toolkit too.
    EXPECT_TRUE(
        PumpUntil([&] { return ToolkitFocusIn(wxGetTopLevelParent(description), description); }))
        << "the toolkit gives the keyboard to nothing of the description";
    description->SetFocus();
    Pump(10);
    {
        wxUIActionSimulator keys;
        keys.Text("dev's edit");
    }
    EXPECT_TRUE(PumpUntil([&] { return Narrow(description->GetValue()) == "dev's edit"; }))
        << Narrow(description->GetValue());
    SettleScreen();
    Screenshot(m_pMain, "workspace-road-dev-submit");
    const size_t before = m_oModel.GetChangesets().size();
    {
        wxCommandEvent submit(wxEVT_MENU, 20115);
        submit.SetEventObject(submitWnd);
        submitWnd->GetEventHandler()->ProcessEvent(submit);
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            return m_oModel.GetChangesets().size() == before + 1 && wxGetApp().GetWaitCount() == 0;
        }))
        << "dev's submit";
    const TModelChangeset devsEdit = m_oModel.GetChangesets().back();
    EXPECT_EQ(devsEdit.m_nStream, dev);
    EXPECT_EQ(devsEdit.m_strDescription, "dev's edit");

    // Bob edits the same line on main.
    {
        TModelSubmitItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        edit.m_strPath = "/a.txt";
        edit.m_nBase = m_oModel.FindFileAt(m_nMain, "/a.txt")->m_aRevisions.back().m_nRevision;
        edit.m_strContent = "a from main\n";
        edit.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        m_oModel.AddUser("bob", "hunter2");
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "bob", "bob's edit", {edit}, result, why)) << why;
    }

    // A workspace of main, and its merge wizard: dev among the sources, all of its changes.
    VWX::CWsPsp* mainPsp = CreateWorkspace(repos);
    ASSERT_NE(mainPsp, nullptr);
    VWX::CMappingFolderNodePtr mainRoot = mainPsp->GetWSNode();
    ASSERT_TRUE(mainRoot.IsOk());
    VCM::TObjectRef<VRW::CWorkspace> mainWs = mainRoot->GetFactory()->GetWorkspace();
    const std::string mainDisk = Narrow(mainWs.GetObject()->MakeExternalPath(aPath));
    ASSERT_EQ(ReadFile(mainDisk), "a from main\n");
    std::vector<std::string> boxes;
    std::string sources;
    bool wizardSeen = false;
    {
        CModalHook hook;
        hook.m_fAnswer = [&boxes](wxDialog* dialog)
        {
            if (dynamic_cast<VWX::CWizard*>(dialog))
                return static_cast<int>(wxID_NONE);
            boxes.push_back(Narrow(dialog->GetTitle()));
            return static_cast<int>(wxID_OK);
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* wizard = dynamic_cast<VWX::CWizard*>(dialog);
            if (!wizard || wizardSeen)
                return;
            wizardSeen = true;
            ASSERT_TRUE(PumpUntil([wizard] { return wizard->IsShownOnScreen(); }));
            wxTreeCtrl* tree = nullptr;
            ASSERT_TRUE(PumpUntil(
                [&]
                {
                    tree = FindTree(wizard->GetCurrentPage());
                    return tree &&
                           TreeText(tree, tree->GetRootItem()).find("dev") != std::string::npos;
                }))
                << (tree ? TreeText(tree, tree->GetRootItem()) : std::string("no tree"));
            sources = TreeText(tree, tree->GetRootItem());
            const wxTreeItemId item = FindItem(tree, tree->GetRootItem(), "dev");
            ASSERT_TRUE(item.IsOk()) << sources;
            tree->SetFocus();
            tree->SelectItem(item);
            Pump(10);
            SettleScreen();
            Screenshot(wizard, "workspace-road-merge-source");
            wizard->DoNext();
            auto* all = dynamic_cast<wxRadioButton*>(wizard->FindWindow(XRCID("btnAllChanges")));
            ASSERT_NE(all, nullptr);
            all->SetFocus();
            all->SetValue(true);
            wxCommandEvent chosen(wxEVT_RADIOBUTTON, all->GetId());
            chosen.SetEventObject(all);
            all->GetEventHandler()->ProcessEvent(chosen);
            Pump(10);
            wizard->DoFinish();
        };
        mainRoot->OnTreeCmd(20193, m_pMain->GetActivePerspective());
        EXPECT_TRUE(WaitUntil(
            [] { return wxGetApp().GetWaitCount() == 0 && !wxGetApp().HaveCommandWorkers(); }));
        Pump(20);
    }
    EXPECT_TRUE(wizardSeen);
    EXPECT_NE(sources.find("dev"), std::string::npos) << sources;
    EXPECT_EQ(boxes, std::vector<std::string>({"Confirm Multiple Merge", "Update Conflicts"}))
        << ::testing::PrintToString(boxes);
    ASSERT_FALSE(m_oServer.GetMergeRequests().empty());
    EXPECT_EQ(m_oServer.GetMergeRequests().back().m_nSource, dev);

    // The merge changeset's resolve view opens in a frame of its own (the wizard has no
    // perspective to give it), a.txt in it with the merge tool's command.
    VWX::CListView* rows = nullptr;
    VWX::CNodePtr conflict;
    VWX::CFloatingFrame* resolveFrame = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* frame = dynamic_cast<VWX::CFloatingFrame*>(window))
                    if (!frame->IsBeingDeleted() && (rows = FindList(frame)) != nullptr)
                        for (long row = 0; row < rows->GetItemCount(); ++row)
                            if (Narrow(rows->GetItemText(row, 0)).find("a.txt") !=
                                std::string::npos)
                            {
                                conflict = rows->GetItemNode(row);
                                resolveFrame = frame;
                            }
            return conflict.IsOk();
        }))
        << "no resolve view";
    wxWindow* resolveWnd = SubmitWindowOf(rows->GetParent());
    ASSERT_NE(resolveWnd, nullptr);
    resolveFrame->Raise();
    ASSERT_TRUE(PumpUntil([&] { return resolveFrame->IsShownOnScreen(); }));
    SettleScreen(1500);
    Screenshot(resolveFrame, "workspace-road-resolve");
    // The window's work is its list: the keyboard starts there, not in the description, and
    // the arrows reach the conflict's row, which offers the merge tool.
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == rows; }))
        << "the keyboard is in "
        << (wxWindow::FindFocus() ? Narrow(wxWindow::FindFocus()->GetClassInfo()->GetClassName())
                                  : std::string("nothing"));
    {
        const auto selectedText = [rows]
        {
            const long row = rows->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            return row < 0 ? std::string() : Narrow(rows->GetItemText(row, 0));
        };
        // The toolkit's own focus too, not the program's record alone: the keys typed reach
        // the list's rows.
        EXPECT_TRUE(PumpUntil([&] { return ToolkitFocusIn(resolveFrame, rows); }))
            << "the toolkit gives the keyboard to nothing of the list";
        std::vector<int> heard;
        std::vector<wxWindow*> rowKeys{rows};
        for (wxWindow* child : rows->GetChildren())
            rowKeys.push_back(child);
        const auto hear = [&heard](wxKeyEvent& event)
        {
            heard.push_back(event.GetKeyCode());
            event.Skip();
        };
        for (wxWindow* window : rowKeys)
            window->Bind(wxEVT_KEY_DOWN, hear);
        wxUIActionSimulator keys;
        keys.Char(WXK_HOME);
        Pump(5);
        for (long step = 0;
             step < rows->GetItemCount() && selectedText().find("a.txt") == std::string::npos;
             ++step)
        {
            keys.Char(WXK_DOWN);
            Pump(5);
        }
        EXPECT_NE(selectedText().find("a.txt"), std::string::npos) << selectedText();
        // Down and Up again: the list moves between its rows and comes back to the conflict.
        const long at = rows->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        const bool last = at + 1 >= rows->GetItemCount();
        keys.Char(last ? WXK_UP : WXK_DOWN);
        Pump(5);
        if (rows->GetItemCount() > 1)
        {
            EXPECT_NE(rows->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), at);
        }
        keys.Char(last ? WXK_DOWN : WXK_UP);
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                return std::count(heard.begin(), heard.end(), WXK_DOWN) >= 1 &&
                       std::count(heard.begin(), heard.end(), WXK_UP) >= 1;
            }))
            << "keys heard by the list: " << ::testing::PrintToString(heard);
        EXPECT_NE(selectedText().find("a.txt"), std::string::npos) << selectedText();
        for (wxWindow* window : rowKeys)
            window->Unbind(wxEVT_KEY_DOWN, hear);
    }
    // The row's menu from the keys: `key` opens it, `answer` is typed into it once it shows.
    const auto menuFromKeys = [&](int key, int modifiers, int answer)
    {
        bool shown = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       if (!wxGetApp().GetFrame()->IsPopupMenuUp())
                           return;
                       timer.Stop();
                       shown = true;
                       wxUIActionSimulator().Char(answer);
                   });
        timer.Start(30);
        wxUIActionSimulator().Char(key, modifiers);
        const bool seen = WaitUntil([&] { return shown; }, 20);
        timer.Stop();
        Pump(5);
        return seen;
    };
    EXPECT_TRUE(menuFromKeys(WXK_F10, wxMOD_SHIFT, WXK_ESCAPE)) << "no menu from Shift+F10";
    EXPECT_TRUE(PumpUntil([&] { return ToolkitFocusIn(resolveFrame, rows); }))
        << "the menu's end left the keyboard nowhere";
    EXPECT_TRUE(conflict->OnTreeUpdateUI(20177));
    {
        // Shrunk by the user, the frame keeps the merge tool's tools, panes and bars whole:
        // no window from its tool bar up is given less than its least size (the toolkit would
        // complain on standard error, which the road's end checks).
        const wxRect was = resolveFrame->GetRect();
        resolveFrame->SetSize(was.x, was.y, 400, 300);
        Pump(10);
        SettleScreen();
        wxToolBar* mergeTools = FindToolBarWith(resolveFrame, "Select Left Change");
        ASSERT_NE(mergeTools, nullptr);
        EXPECT_GT(resolveFrame->GetSize().GetHeight(), 300);
        for (wxWindow* window = mergeTools->GetParent(); window && window != resolveFrame;
             window = window->GetParent())
        {
            const wxSize least = window->GetMinSize();
            EXPECT_GE(window->GetSize().GetWidth(), least.GetWidth())
                << Narrow(window->GetClassInfo()->GetClassName());
            EXPECT_GE(window->GetSize().GetHeight(), least.GetHeight())
                << Narrow(window->GetClassInfo()->GetClassName());
        }
        Screenshot(resolveFrame, "workspace-road-resolve-shrunk");
        resolveFrame->SetSize(was);
        Pump(10);
    }

    // In the merge tool below the list: to the conflict, dev's side taken; Save integrates the
    // merge changeset into the workspace.
    wxToolBar* tools = FindToolBarWith(resolveFrame, "Select Left Change");
    ASSERT_NE(tools, nullptr) << "no merge tool";
    for (const char* tool : {"Show next conflict", "Select Left Change"})
    {
        int id = wxID_NONE;
        for (size_t i = 0; i < tools->GetToolsCount(); ++i)
            if (Narrow(tools->GetToolByPos(static_cast<int>(i))->GetShortHelp()) == tool)
                id = tools->GetToolByPos(static_cast<int>(i))->GetId();
        ASSERT_NE(id, wxID_NONE) << tool;
        wxCommandEvent click(wxEVT_MENU, id);
        click.SetEventObject(tools);
        tools->GetEventHandler()->ProcessEvent(click);
        Pump(5);
    }
    SettleScreen();
    Screenshot(resolveFrame, "workspace-road-resolved");
    // The merge tool's left pane holds dev's revision, and its caption names dev's path, not
    // the workspace's stream; the right pane is the file on disk.
    {
        const std::string captions = HeadersBelow(resolveFrame);
        EXPECT_NE(captions.find("Server Version : dev/a.txt"), std::string::npos) << captions;
        EXPECT_EQ(captions.find("Server Version : main/a.txt"), std::string::npos) << captions;
        EXPECT_NE(captions.find("Local Version : " + mainDisk), std::string::npos) << captions;
    }

    // Resolve Interactively: the merge tool's own window over the three revisions the
    // workspace database holds, dev's side taken and saved; the pane then shows the merged file
    // beside the local one. Nothing of it may find the database busy.
    {
        CModalHook hook;
        std::vector<std::string> asked;
        std::string title, headers;
        wxWindow* owner = nullptr;
        hook.m_fAnswer = [&asked](wxDialog* dialog)
        {
            // The merge tool's window is shown; its questions are answered.
            if (Narrow(dialog->GetTitle()).rfind("Tarnix Merge - [", 0) == 0)
                return static_cast<int>(wxID_NONE);
            asked.push_back(Narrow(dialog->GetTitle()) + ": " + MessageOf(dialog));
            return static_cast<int>(wxID_NO);
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            title = Narrow(dialog->GetTitle());
            // The tool belongs to the resolve window, which comes back when it closes.
            owner = dialog->GetParent() ? wxGetTopLevelParent(dialog->GetParent()) : nullptr;
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            wxToolBar* bar = FindToolBarWith(dialog, "Select Left Change");
            ASSERT_NE(bar, nullptr);
            for (const char* tool : {"Show next conflict", "Select Left Change", "Save"})
            {
                int id = wxID_NONE;
                for (size_t i = 0; i < bar->GetToolsCount(); ++i)
                    if (Narrow(bar->GetToolByPos(static_cast<int>(i))->GetShortHelp())
                            .rfind(tool, 0) == 0)
                        id = bar->GetToolByPos(static_cast<int>(i))->GetId();
                ASSERT_NE(id, wxID_NONE) << tool;
                wxCommandEvent click(wxEVT_MENU, id);
                click.SetEventObject(bar);
                bar->GetEventHandler()->ProcessEvent(click);
                Pump(5);
            }
            SettleScreen();
            Screenshot(dialog, "workspace-road-resolve-interactively");
            wxCommandEvent close(wxEVT_MENU, 20107);
            close.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(close);
        };
        const size_t logged = LogRows();
        // Chosen from the row's menu by the keys: the Menu key, then the item's letter.
        EXPECT_TRUE(menuFromKeys(WXK_MENU, wxMOD_NONE, 'v')) << "no menu from the Menu key";
        EXPECT_TRUE(PumpUntil([&] { return !title.empty(); })) << "no merge tool";
        EXPECT_TRUE(PumpUntil([&] { return !title.empty(); })) << "no merge tool";
        Pump(20);
        EXPECT_EQ(title, "Tarnix Merge - [a.txt]");
        EXPECT_EQ(owner, resolveFrame) << "the merge tool's owner";
        // Closed, the tool hands the screen back to the resolve window, not the main one.
        EXPECT_TRUE(PumpUntil([&] { return resolveFrame->IsActive(); }))
            << "the active window: "
            << (wxGetActiveWindow()
                    ? Narrow(wxGetActiveWindow()->GetLabel()) + " (" +
                          Narrow(wxGetActiveWindow()->GetClassInfo()->GetClassName()) + ")"
                    : "none");
        SettleScreen();
        Screenshot(resolveFrame, "workspace-road-after-merge-tool");
        EXPECT_EQ(asked, std::vector<std::string>({"Tarnix: Do you want to save your changes?"}))
            << ::testing::PrintToString(asked);
        EXPECT_EQ(LogSince(logged), "") << "the merge tool's road left a message";
    }
    resolveFrame->Raise();
    ASSERT_TRUE(PumpUntil([&] { return resolveFrame->IsShownOnScreen(); }));
    const std::string resolvedPane = HeadersBelow(resolveFrame);
    EXPECT_NE(resolvedPane.find("Local Version of '/a.txt'"), std::string::npos) << resolvedPane;
    EXPECT_NE(resolvedPane.find("Merged Version of '/a.txt'"), std::string::npos) << resolvedPane;
    SettleScreen();
    Screenshot(resolveFrame, "workspace-road-resolved-interactively");
    {
        CModalHook hook;
        hook.m_fAnswer = [&boxes](wxDialog* dialog)
        {
            boxes.push_back(Narrow(dialog->GetTitle()) + ": " + MessageOf(dialog));
            return static_cast<int>(wxID_OK);
        };
        wxCommandEvent save(wxEVT_MENU, 20105);
        save.SetEventObject(resolveWnd);
        resolveWnd->GetEventHandler()->ProcessEvent(save);
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                return ReadFile(mainDisk) == "a from dev\n" && wxGetApp().GetWaitCount() == 0 &&
                       !wxGetApp().HaveCommandWorkers();
            }))
            << ReadFile(mainDisk) << ::testing::PrintToString(boxes);
        Pump(20);
    }
    const std::string merged = ReadFile(mainDisk);

    // The submit of main's workspace: the merged file, recorded as the merge of dev's edit.
    std::set<wxTextCtrl*> boxesBefore;
    CollectDescriptions(boxesBefore);
    mainRoot->OnTreeCmd(20115, m_pMain->GetActivePerspective());
    wxTextCtrl* mainText = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            std::set<wxTextCtrl*> now;
            CollectDescriptions(now);
            for (wxTextCtrl* text : now)
                if (!boxesBefore.count(text))
                    mainText = text;
            return mainText != nullptr;
        }))
        << "no changeset window";
    wxWindow* mainSubmit = SubmitWindowOf(mainText);
    ASSERT_NE(mainSubmit, nullptr);
    // The merge's description stands in the box, naming both streams; the user's words go
    // after it.
    const std::string kept = Narrow(mainText->GetValue());
    EXPECT_EQ(kept.rfind("Merge from [dev]: -> [main]:", 0), 0u) << kept;
    mainText->SetFocus();
    mainText->SetInsertionPointEnd();
    Pump(10);
    {
        wxUIActionSimulator keys;
        keys.Text(" dev merged");
    }
    EXPECT_TRUE(PumpUntil([&] { return Narrow(mainText->GetValue()) == kept + " dev merged"; }))
        << Narrow(mainText->GetValue());
    SettleScreen();
    Screenshot(m_pMain, "workspace-road-main-submit");
    const size_t beforeMerge = m_oModel.GetChangesets().size();
    {
        CModalHook hook;
        hook.m_fAnswer = [&boxes](wxDialog* dialog)
        {
            boxes.push_back(Narrow(dialog->GetTitle()) + ": " + MessageOf(dialog));
            return static_cast<int>(wxID_OK);
        };
        wxCommandEvent submit(wxEVT_MENU, 20115);
        submit.SetEventObject(mainSubmit);
        mainSubmit->GetEventHandler()->ProcessEvent(submit);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return m_oModel.GetChangesets().size() == beforeMerge + 1 &&
                       wxGetApp().GetWaitCount() == 0;
            }))
            << ::testing::PrintToString(boxes);
    }
    const TModelChangeset mergeChange = m_oModel.GetChangesets().back();
    EXPECT_EQ(mergeChange.m_nStream, m_nMain);
    EXPECT_EQ(mergeChange.m_strDescription, kept + " dev merged");
    const auto head = m_oModel.FindFileAt(m_nMain, "/a.txt");
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->m_aRevisions.back().m_oContent.Get(), merged);
    EXPECT_EQ(head->m_aRevisions.back().m_nChange, mergeChange.m_nID);
    EXPECT_TRUE(m_oModel.IsMergedInto(m_nMain, devsEdit.m_nID));
    // Dev keeps its own head.
    EXPECT_EQ(m_oModel.FindFileAt(dev, "/a.txt")->m_aRevisions.back().m_oContent.Get(),
              "a from dev\n");
    SettleScreen();
    Screenshot(m_pMain, "workspace-road-merged");

    // A Bug made in the program: My Issues offers "New Bug", which opens the new Bug's form in
    // the perspective; its OK takes the creation action on the server.
    VWX::CNodePtr myIssues = repos->GetSingleRow(VWX::NODE_MY_ISSUES);
    ASSERT_TRUE(myIssues.IsOk());
    myIssues->Refresh(0, true, false);
    int newBug = wxID_NONE;
    {
        VWX::CCommonMenu menu(m_pMain, false, false, false);
        myIssues->PopulateTreeMenu(menu);
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator() && Narrow(item->GetItemLabelText()) == "New Bug")
                newBug = item->GetId();
    }
    ASSERT_NE(newBug, wxID_NONE) << "no New Bug on My Issues";
    EXPECT_TRUE(myIssues->OnTreeUpdateUI(static_cast<unsigned int>(newBug)));
    const size_t issuesBefore = m_oModel.GetIssues().size();
    const size_t issueLogFrom = LogRows();
    ASSERT_TRUE(
        myIssues->OnTreeCmd(static_cast<unsigned int>(newBug), m_pMain->GetActivePerspective()));
    wxButton* ok = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            std::function<wxButton*(wxWindow*)> find = [&](wxWindow* window) -> wxButton*
            {
                if (auto* button = dynamic_cast<wxButton*>(window))
                    if (button->IsShownOnScreen() && Narrow(button->GetLabel()) == "OK")
                        return button;
                for (wxWindow* child : window->GetChildren())
                    if (wxButton* found = find(child))
                        return found;
                return nullptr;
            };
            return (ok = find(m_pMain)) != nullptr;
        }))
        << "no form of the new Bug";
    SettleScreen();
    Screenshot(m_pMain, "workspace-road-new-bug");
    {
        CModalHook hook;
        std::vector<std::string> told;
        hook.m_fAnswer = [&told](wxDialog* dialog)
        {
            told.push_back(Narrow(dialog->GetTitle()) + ": " + MessageOf(dialog));
            return static_cast<int>(wxID_OK);
        };
        wxCommandEvent press(wxEVT_BUTTON, ok->GetId());
        press.SetEventObject(ok);
        ok->GetEventHandler()->ProcessEvent(press);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return m_oModel.GetIssues().size() == issuesBefore + 1 &&
                       wxGetApp().GetWaitCount() == 0;
            }))
            << ::testing::PrintToString(told);
    }
    const TModelIssue created = m_oModel.GetIssues().back();
    EXPECT_EQ(created.m_nType, bug);
    EXPECT_EQ(created.m_strRef, "BUG-" + std::to_string(created.m_nID));
    EXPECT_TRUE(
        PumpUntil([&] { return Logged("The Bug '" + created.m_strRef + "' was created"); }));
    // The form's page shows the new issue in its place: the pane is not left empty.
    {
        VWX::CPerspective* front = m_pMain->GetActivePerspective().GetPerspective();
        ASSERT_NE(front, nullptr);
        const auto shownText = [front]
        {
            VWX::CNodePtr shown = front->GetDisplayNode();
            VWX::IWndDetail* view = front->GetDisplayIWnd();
            wxWindow* window = view ? view->GetWxWnd() : nullptr;
            return shown.IsOk() && window && window->IsShownOnScreen() ? Narrow(shown->GetTreeTxt())
                                                                       : std::string("nothing");
        };
        EXPECT_TRUE(
            PumpUntil([&] { return shownText().find(created.m_strRef) != std::string::npos; }))
            << "the pane after the new Bug's OK shows " << shownText();
        SettleScreen();
        Screenshot(m_pMain, "workspace-road-new-bug-created");
    }
    // It belongs to alice, who made it, and My Issues lists it with its state and owner:
    // nothing of the creation road is logged as a warning or an error.
    ASSERT_TRUE(m_oModel.FindUser("alice").has_value());
    EXPECT_EQ(created.m_nOwner, m_oModel.FindUser("alice")->m_nID);
    myIssues->Refresh(0, true, false);
    std::string listed;
    const VCM::CArray<VWX::CNodePtr>& issueRows = myIssues->GetChildren();
    for (int i = 0; i < issueRows.GetSize(); ++i)
        if (Narrow(issueRows[i]->GetTreeTxt()).find(created.m_strRef) != std::string::npos)
            for (int column = 0; column < 6; ++column)
                listed += "|" + Narrow(myIssues->GetChildListColTxt(issueRows[i], column));
    listed += "|";
    EXPECT_NE(listed.find("|Open|"), std::string::npos) << listed;
    EXPECT_NE(listed.find("|alice|"), std::string::npos) << listed;
    const std::string logged = LogSince(issueLogFrom);
    EXPECT_EQ(logged.find(" - W0"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(" - E0"), std::string::npos) << logged;

    // The program's windows along the whole road print nothing on standard error.
    SettleScreen();
    captured.Restore();
    const std::vector<std::string> complaints = captured.GtkComplaints();
    EXPECT_TRUE(complaints.empty())
        << complaints.size()
        << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
}

// The workspace's status question of a refresh, with the server holding its answer to the
// out-of-date query: the workspace open, bob's edit of a.txt submitted and his lock on
// src/b.txt taken behind its back, F5 pressed on the workspace's node. The question's answer
// is held until released; what each case then checks of the window comes after.
class WorkspaceStatusQuestionTest : public WorkspacePerspectiveTest
{
protected:
    // F5 asked the server and its answer is held; false with the test failed otherwise.
    bool AskWithTheAnswerHeld()
    {
        StartFrame();
        VWX::CReposNodeFactory* repos = Connect();
        if (!repos)
            return false;
        m_pMain->SetReposContext(repos->GetReposNode(), false);
        Pump(10);
        m_pPsp = CreateWorkspace(repos);
        if (!m_pPsp)
            return false;
        m_oRoot = m_pPsp->GetWSNode();
        m_pWorkspace = m_oRoot->GetWorkspaceObject();
        EXPECT_TRUE(WaitUntil([this] { return Idle(); }));
        EXPECT_EQ(m_oRoot->GetServerStatus(), 1);

        const uint32_t bob = m_oModel.AddUser("bob", "secret");
        EXPECT_NE(bob, 0u);
        TModelSubmitItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        edit.m_strPath = "/a.txt";
        edit.m_nBase = m_oModel.FindFileAt(m_nMain, "/a.txt")->m_aRevisions.back().m_nRevision;
        edit.m_strContent = "bob's\n";
        edit.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        EXPECT_TRUE(m_oModel.Submit(m_nMain, "bob", "edit", {edit}, result, why)) << why;
        TModelFileLock lock;
        lock.m_nFile = m_oModel.FindFileAt(m_nMain, "/src/b.txt")->m_nID;
        lock.m_strUser = "bob";
        lock.m_strHost = "far";
        lock.m_strClient = std::string(20, 'c'); // identities as the wire carries them
        lock.m_strWorkspace = std::string(20, 'w');
        EXPECT_TRUE(m_oModel.LockFile(lock, true));

        TPeerFault hold;
        hold.m_eAction = TPeerFault::HOLD;
        hold.m_nType = VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM;
        hold.m_nCode = VRO::CChangeItemSyncEnum::MSG_FIND_OUT_OF_DATE;
        m_oServer.AddFault(hold);

        m_pFolders = m_pPsp->GetWsCtrler()->GetTreeView();
        if (!m_pFolders)
            return false;
        m_pFolders->SetFocus();
        m_pFolders->SelectItem(m_pFolders->GetRootItem());
        Pump(5);
        wxUIActionSimulator keys;
        keys.Char(WXK_F5);
        const bool held = WaitUntil([this] { return m_oServer.GetHeldCount() == 1; });
        EXPECT_TRUE(held) << "the refresh asked the server nothing";
        return held;
    }
    bool Idle() const
    {
        return wxGetApp().GetWaitCount() == 0 && !VWX::IsStatusRequest(m_pWorkspace) &&
               !VWX::CWorkspaceNodeFactory::IsLongTaskRunning(m_pWorkspace);
    }
    // The child of the node whose tree text is the name, its children listed now.
    static VWX::CNodePtr Child(VWX::CNodePtr node, const std::string& name)
    {
        node->Refresh(0, true, false);
        for (int i = 0; i < node->GetChildren().GetSize(); ++i)
            if (Narrow(node->GetChildren()[i]->GetTreeTxt()) == name)
                return node->GetChildren()[i];
        return VWX::CNodePtr();
    }

    VWX::CWsPsp* m_pPsp = nullptr;
    VWX::CMappingFolderNodePtr m_oRoot;
    const VRW::CWorkspace* m_pWorkspace = nullptr; // compared, never read
    wxTreeCtrl* m_pFolders = nullptr;
};

// While the server holds its answer the window is the user's: it paints, takes keys and
// checks a file out (written to the workspace and told to the server); once the server
// answers, the workspace's node is out of date and b.txt's row names bob's lock.
TEST_F(WorkspaceStatusQuestionTest, ARefreshAsksBesideTheWindowAndTheTreeShowsTheAnswer)
{
    ASSERT_TRUE(AskWithTheAnswerHeld());
    Pump(10);
    EXPECT_EQ(VWX::CCommandWait::GetWindow(), nullptr);
    EXPECT_TRUE(m_pMain->IsEnabled());
    EXPECT_TRUE(VWX::IsStatusRequest(m_pWorkspace));
    EXPECT_EQ(m_oRoot->GetServerStatus(), 1); // what the server said before, meanwhile

    int paints = 0;
    m_pFolders->Bind(wxEVT_PAINT,
                     [&paints](wxPaintEvent& event)
                     {
                         ++paints;
                         event.Skip();
                     });
    m_pFolders->Refresh();
    EXPECT_TRUE(PumpUntil([&] { return paints > 0; }));
    m_pFolders->Expand(m_pFolders->GetRootItem());
    Pump(5);
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    EXPECT_TRUE(PumpUntil([&] { return m_pFolders->GetSelection() != m_pFolders->GetRootItem(); }));

    // A check-out meanwhile: the workspace's database is free and its connection answers.
    VWX::CNodePtr doc = Child(m_oRoot, "doc");
    ASSERT_TRUE(doc.IsOk());
    VWX::CNodePtr file = Child(doc, "d.txt");
    ASSERT_TRUE(file.IsOk());
    VCM::CArray<VWX::CNodePtr> files;
    files.Add(file);
    VCM::CArray<VCM::CFilePath> checkedOut;
    EXPECT_TRUE(m_oRoot->GetFactory()->FileEdit(files, true, &checkedOut));
    ASSERT_EQ(checkedOut.GetCount(), 1);
    EXPECT_EQ(Narrow(checkedOut[0].GeneratePath()), "/doc/d.txt");
    EXPECT_TRUE(VWX::IsStatusRequest(m_pWorkspace));
    EXPECT_EQ(m_oServer.GetHeldCount(), 1);

    m_oServer.ReleaseHeld();
    EXPECT_TRUE(WaitUntil([&] { return m_oRoot->GetServerStatus() == 2; }));
    EXPECT_TRUE(WaitUntil([this] { return Idle(); }));
    EXPECT_EQ(static_cast<int>(m_oRoot->GetTreeImage(false)), 96);
    VWX::CNodePtr src = Child(m_oRoot, "src");
    ASSERT_TRUE(src.IsOk());
    VWX::CNodePtr b = Child(src, "b.txt");
    ASSERT_TRUE(b.IsOk());
    EXPECT_NE(Narrow(src->GetChildListColTxt(b, VWX::CFolderItemNode::N_LOCKED_COL)).find("bob"),
              std::string::npos);
    // The check-out made meanwhile is still there.
    VWX::CNodePtr d = Child(Child(m_oRoot, "doc"), "d.txt");
    ASSERT_TRUE(d.IsOk());
    auto* dFile = dynamic_cast<VWX::CMappingFileNode*>(d.GetNode());
    ASSERT_NE(dFile, nullptr);
    EXPECT_TRUE(dFile->IsOutForEdit());
    SettleScreen();
    Screenshot(m_pMain, "workspace-refresh-status-background");
    EXPECT_TRUE(m_oServer.GetUnhandled().empty()) << m_oServer.GetUnhandled().front();
}

// The main window closed while the server holds the answer: the question ends with it, its
// thread waits for nothing, and what it held goes (the sanitizers watch the rest).
TEST_F(WorkspaceStatusQuestionTest, AWindowClosedWhileTheServerHoldsTheAnswerEndsTheQuestion)
{
    ASSERT_TRUE(AskWithTheAnswerHeld());
    m_pFolders = nullptr;
    m_pPsp = nullptr;
    m_oRoot = VWX::CMappingFolderNodePtr();
    DestroyWindows();
    m_pMain = nullptr;
    EXPECT_FALSE(VWX::IsStatusRequest(m_pWorkspace));
    m_oServer.ReleaseHeld();
    Pump(10);
}
