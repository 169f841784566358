/*
 * Builds the tool bar, menu and controller of a workspace perspective and sorts its commands. The
 * command tables feed both the tool bar and the menu, so an id added there still needs a place in
 * IsWorkspaceCommand if the folder node is to carry it out. What the class knows of the repository
 * and the connection it reaches from m_oNode through the node's factory, and a gap in that chain
 * gives an empty result instead of a call on null. CreateCtrler fills m_pWsCtrler, and until it
 * has run ProcessWindowsMenu does nothing.
 */
#include "vwxworkspace/VWXWsPsp.h"
#include "vro/VROReposAccess.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWsPspCtrler.h"

#include <wx/menu.h>
#include <wx/toolbar.h>

namespace TARNIX::VWX
{

namespace
{
// Takes the node as a parameter, since the constructor needs the caption for its base class before
// m_oNode exists; ReposNodeOf does so for the same reason.
VCM::CString CaptionOf(const CMappingFolderNodePtr& node)
{
    return node.IsOk() ? node->GetFriendlyName() : VCM::CString();
}

CReposNodePtr ReposNodeOf(const CMappingFolderNodePtr& node)
{
    CWorkspaceNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    return repos ? repos->GetReposNode() : CReposNodePtr();
}

// The tool bar and the menu: one key per command, the same in both.
struct TWsCommand
{
    int id;
    int image;
    const wchar_t* tool;
    const wchar_t* toolHelp;
    // The text after the tab is the accelerator that wxWidgets reads from a menu label; the key in
    // the tool text is plain text, so the two have to be changed together.
    const wchar_t* item;
    const wchar_t* itemHelp;
};

constexpr TWsCommand s_aWholeCommands[] = {
    {CWsPsp::CMD_UPDATE, 28, L"Update To Latest (Ctrl+U)",
     L"Download data from server and integrate", L"Update To Latest\tCtrl+U",
     L"Download the latest files from the server and update your workspace"},
    {CWsPsp::CMD_CHECK_CONSISTENCY, 48, L"Check Consistency (Ctrl+K)",
     L"Check for edited/missing files", L"Check Consistency\tCtrl+K",
     L"Check for edited/missing files"},
    {CWsPsp::CMD_SUBMIT, 27, L"Submit (Ctrl+B)", L"Submit the selected changeset",
     L"Submit\tCtrl+B", L"Submit your workspace changes"},
};

// Stands apart from the arrays because it is added only when the access word has ACCESS_PROJECTS.
constexpr TWsCommand s_aWorkOnTask = {
    CWsPsp::CMD_WORK_ON_TASK, 74,
    L"Work On Task",          L"Start working on a selected task",
    L"Work On Task",          L"Start working on a selected task"};

constexpr TWsCommand s_aFileCommands[] = {
    {CWsPsp::CMD_ADD, 0, L"Add (Ctrl+D)", L"Add the selected file(s)/folder", L"Add\tCtrl+D",
     L"Add the selected file(s)/folder"},
    {CWsPsp::CMD_CHECKOUT, 5, L"Checkout (Ctrl+E)", L"Checkout the selected file(s)",
     L"Checkout\tCtrl+E", L"Checkout the selected file(s)"},
    {CWsPsp::CMD_REVERT, 18, L"Revert (Ctrl+T)", L"Revert the selected file(s)/folder",
     L"Revert\tCtrl+T", L"Revert the selected file(s)"},
    {CWsPsp::CMD_DELETE, 4, L"Delete", L"Delete the selected item(s)", L"Delete",
     L"Delete the selected file(s)"},
};
} // namespace

CWsPsp::CWsPsp(wxWindow* parent, CMappingFolderNodePtr node)
    : wxPanel(), CNotebookPsp(PSP_WORKSPACE, CaptionOf(node), IMAGE, ReposNodeOf(node), node,
                              PSP_FLAG_SPLIT_TOOLBAR | PSP_FLAG_WINDOWS_MENU),
      m_oNode(node)
{
    // The default wxPanel constructor makes no window; Create does so here, once both bases and
    // m_oNode are built. The panel then stays hidden until other code shows it.
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    Hide();
    // Both ends of the range are included, so 20274 for the Changesets tab gets through; a command
    // id above 20393 would reach none of the three range bindings.
    Bind(wxEVT_MENU, &CWsPsp::OnCmd, this, 20000, 20393);
    // Buttons of the program's commands only: a dialog hosted in the notebook keeps its own.
    Bind(wxEVT_BUTTON, &CWsPsp::OnCmd, this, 20000, 20393);
    Bind(wxEVT_UPDATE_UI, &CWsPsp::OnUpdateUI, this, 20000, 20393);
    Bind(wxEVT_CLOSE_WINDOW, &CWsPsp::OnClose, this);
    Bind(wxEVT_SIZE, &CWsPsp::OnSizeEvent, this);
}

CWsPsp::~CWsPsp() = default;

// Callers test single bits of the result, so the 0 for a broken chain simply leaves out Work On
// Task and the issues page.
unsigned int CWsPsp::GetReposAccess() const
{
    CWorkspaceNodeFactory* factory = m_oNode.IsOk() ? m_oNode->GetFactory() : nullptr;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    return repos ? repos->GetReposAccess() : 0;
}

void CWsPsp::RefreshWnd()
{
    // Asked in the background; an answer that changed something refreshes the whole tree.
    if (m_oNode.IsOk())
        m_oNode->AskServerStatus();
    CNotebookPsp::RefreshWnd();
}

CReposNodePtr CWsPsp::GetReposNode()
{
    return ReposNodeOf(m_oNode);
}

CMappingNodeFactory* CWsPsp::GetWorkspaceFactory()
{
    return m_oNode.IsOk() ? m_oNode->GetFactory() : nullptr;
}

bool CWsPsp::DisplayNodeInList(CNodePtr parent, CNodePtr child)
{
    // Children of anything but a mapping folder, or of an empty parent, are listed unfiltered.
    if (!parent.IsOk() || parent->GetType() != NODE_MAPPING_FOLDER)
        return true;
    const TNodeType type = child.GetType();
    // Depends on the order of the TNodeType values: a type inserted between these two would show
    // up in the lists too.
    return type >= NODE_MAPPING_FILE && type <= NODE_MAPPING_DEL_FOLDER;
}

void CWsPsp::PopulateToolbar(wxToolBarBase* toolbar)
{
    CNotebookPsp::PopulateToolbar(toolbar);
    const bool small = IsSmallToolbar();
    const auto add = [&](const TWsCommand& command)
    {
        AddTBTool(toolbar, command.id, small, static_cast<ETBImageId>(command.image), command.tool,
                  command.toolHelp);
    };
    toolbar->AddSeparator();
    for (const TWsCommand& command : s_aWholeCommands)
        add(command);
    toolbar->AddSeparator();
    // The separator goes in with the tool, so without the right no two separators stand side by
    // side.
    if (GetReposAccess() & VRO::ACCESS_PROJECTS)
    {
        add(s_aWorkOnTask);
        toolbar->AddSeparator();
    }
    for (const TWsCommand& command : s_aFileCommands)
        add(command);
}

void CWsPsp::PopulateWindowsMenu(wxMenu* menu, VCM::CString& title)
{
    // Alt+W opens it, as the letters of File, View and Help open theirs.
    title = L"&Workspace";
    const auto add = [menu](const TWsCommand& command)
    { menu->Append(command.id, command.item, command.itemHelp); };
    for (const TWsCommand& command : s_aWholeCommands)
        add(command);
    menu->AppendSeparator();
    const unsigned int access = GetReposAccess();
    if (access & VRO::ACCESS_PROJECTS)
    {
        add(s_aWorkOnTask);
        menu->AppendSeparator();
    }
    for (const TWsCommand& command : s_aFileCommands)
        add(command);
    menu->AppendSeparator();
    menu->Append(CMD_SHOW_CHANGES_PAGE, L"Show &Changesets Tab", L"Show/Hide the Changesets Tab");
    // The same bit decides in CWsPspCtrler::Populate whether the page opens at the start.
    if (access & VRO::ACCESS_ISSUES)
        menu->Append(CMD_SHOW_ISSUES_PAGE, L"Show &Issues Tab", L"Show/Hide the Issues Tab");
    menu->Append(CMD_SHOW_STREAM_PAGE, L"Show &Server Files Tab",
                 L"Show the stream folders and files on the server");
    if (VRO::COptionsConfig().ShowInternalOperations())
    {
        menu->AppendSeparator();
        menu->Append(CMD_SAVE_DB_STATS, L"Save DB Statistics", L"");
        menu->Append(CMD_CLEAR_DB_STATS, L"Clear DB Statistics", L"");
    }
}

void CWsPsp::ProcessWindowsMenu(int id)
{
    if (!m_pWsCtrler)
        return;
    switch (id)
    {
    case CMD_SHOW_STREAM_PAGE:
        // True brings the page to the front whether it is already open or has to be made.
        m_pWsCtrler->ShowStreamPage(true);
        break;
    case CMD_SHOW_ISSUES_PAGE:
        m_pWsCtrler->ShowIssuesPage(true);
        break;
    case CMD_SHOW_CHANGES_PAGE:
        m_pWsCtrler->ShowChangesPage(true);
        break;
    default:
        break;
    }
}

// HandleBaseCmd and HandleBaseUpdateUI share this test, so a command is carried out and enabled by
// the same object: CMD_UPDATE goes to the folder node, CMD_ADD falls through to CNotebookPsp.
bool CWsPsp::IsWorkspaceCommand(int id)
{
    switch (id)
    {
    case CMD_UPDATE:
    case CMD_SUBMIT:
    case CMD_CHECK_CONSISTENCY:
    case CMD_SAVE_DB_STATS:
    case CMD_CLEAR_DB_STATS:
    case CMD_WORK_ON_TASK:
        return true;
    default:
        return false;
    }
}

bool CWsPsp::HandleBaseCmd(int id)
{
    if (m_oNode.IsOk() && IsWorkspaceCommand(id))
        return m_oNode->OnTreeCmd(static_cast<unsigned int>(id), CPerspectivePtr(this));
    // Without a node the whole-workspace commands end up here as well.
    return CNotebookPsp::HandleBaseCmd(id);
}

bool CWsPsp::HandleBaseUpdateUI(unsigned int id)
{
    if (m_oNode.IsOk() && IsWorkspaceCommand(static_cast<int>(id)))
        return m_oNode->OnTreeUpdateUI(id);
    return CNotebookPsp::HandleBaseUpdateUI(id);
}

CPspCtrler* CWsPsp::CreateCtrler(wxWindow* parent)
{
    // A workspace meant to work online connects in the background; the pages that need the
    // server follow when it is up.
    CWorkspaceNodeFactory* factory = m_oNode.IsOk() ? m_oNode->GetFactory() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (connection && connection->WorkOnline() && !connection->IsConnected())
        ConnectInBackground(connection, 0);
    // Kept with its own type for the Show calls of ProcessWindowsMenu; the base class gets the
    // same object, so it must not be deleted here.
    m_pWsCtrler = new CWsPspCtrler(parent, this);
    return m_pWsCtrler;
}

void CWsPsp::OnCmd(wxCommandEvent& event)
{
    // Skipping lets wxWidgets pass an unhandled command on to the parent windows.
    if (!HandleCmd(event.GetId()))
        event.Skip();
}

void CWsPsp::OnSizeEvent(wxSizeEvent& event)
{
    CSplitPerspective::OnSize();
    event.Skip();
}

} // namespace TARNIX::VWX
