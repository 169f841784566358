// The repository node's children, menu and commands.

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXCommonMenu.h"
#include "vwx/VWXPerspective.h"
#include "vwx/VWXServerTree.h"

namespace TARNIX::VWX
{

// Follows factory, view and connection in turn; a missing link reads as not connected.
bool CReposNode::IsConnected() const
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    return connection && connection->IsConnected();
}

// Tests bit 0x8 of the connection's access word, not the repository's own access word that
// DoRefresh and PopulateTreeMenu read.
bool CReposNode::HasReposAdminRight() const
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    return connection && (connection->GetConnectionAccess() & 0x8) != 0;
}

// Fills children in the order of the folder table, leaving out folders that the access bits or the
// server version rule out. Without a repository view the list is left as it came.
void CReposNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    // A nested call must leave before the guard exists; otherwise its guard would clear the flag
    // while the outer refresh is still running.
    if (m_bRefreshing)
        return;
    // Down again on every way out, a throwing getter included: else no refresh would run again.
    struct CGuard
    {
        bool& flag;
        ~CGuard() { flag = false; }
    } guard{m_bRefreshing};
    m_bRefreshing = true;

    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    // What is known of the server decides the version gates: a refresh never connects. A
    // server not connected yet shows the folders of no version; the connect's end refreshes.
    VRM::IConnectionProxyBase* connection = repos->GetConnection();
    auto atLeast = [connection](int major, int minor)
    { return connection && connection->IsServerVersionAtLeast(major, minor, false); };
    const unsigned int access = repos->GetReposAccess();
    struct TFolder
    {
        TNodeType type;
        unsigned int bit; // 0: always
        int major;        // 0: any server
        int minor;
    };
    // Both gates must pass, and a 0 switches a gate off. With access 0x22 on a known 2016.1 server
    // the result is streams, archived changesets, issue views and components; with no connection
    // it is streams and issue views only.
    static const TFolder s_aFolders[] = {
        {NODE_STREAMS, 0, 0, 0},
        {NODE_ARCHIVED_CHANGESETS_ALL, 0x20, 2016, 1},
        {NODE_MIME_ADMIN, 0x200, 0, 0},
        {NODE_ISSUE_VIEWS, 0x2, 0, 0},
        {NODE_REPOS_SCRIPTS, 0x2000, 0, 0},
        {NODE_REPORTS, 0x400000, 0, 0},
        {NODE_MERGE_PATHS, 0x80000, 0, 0},
        {NODE_COMPONENTS_ADMIN, 0, 2014, 1},
    };
    for (const TFolder& folder : s_aFolders)
    {
        // The access word is read once before the loop, so one refresh judges every folder by the
        // same rights.
        if (folder.bit && !(access & folder.bit))
            continue;
        if (folder.major && !atLeast(folder.major, folder.minor))
            continue;
        // The factory needs no null check here, since a non-null view above can only have come
        // from it. An empty handle means no node for that type, and the folder is skipped.
        CNodePtr child = factory->GetKeptNode(folder.type);
        if (child.IsOk())
            children.Add(child);
    }
}

void CReposNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_CREATE_WORKSPACE, L"Create &Workspace", L"Create a new workspace",
                      static_cast<ETBImageId>(52));
    menu.AppendBitmap(CMD_UPDATE_ALL, L"Update All Workspaces",
                      L"Update all workspaces in this repos.", static_cast<ETBImageId>(28));
    menu.AppendSeparator();
    menu.AppendTreeBitmap(CMD_STREAM_HIERARCHY, L"Show Stream &Hierarchy",
                          L"Show the stream hierarchy", static_cast<EImageId>(30));
    menu.AppendSeparator();
    menu.Append(CMD_RENAME, L"&Rename Repository", L"Rename the repository");
    menu.Append(CMD_IMPORT, L"&Import Repository", L"Import from an external repository");
    menu.AppendSeparator();
    CReposNodeFactory* factory = GetFactory();
    // The closing separator belongs to this branch: without the custom actions entry it would
    // directly follow the separator above.
    if (factory && factory->GetRepos() && (factory->GetRepos()->GetReposAccess() & 0x20000))
    {
        menu.Append(CMD_CUSTOM_ACTIONS, L"Custom &Actions", L"Launch custom actions");
        menu.AppendSeparator();
    }
}

// Decides whether a command is enabled. The named commands are matched before the numeric range in
// the default case, so they stay off even if their IDs fall inside it.
bool CReposNode::OnTreeUpdateUI(unsigned int id)
{
    if (m_bDeleted)
        return false;
    switch (id)
    {
    case CMD_STREAM_HIERARCHY:
        return IsConnected();
    // Their windows come with other parts of the program; until then they stay off.
    case CMD_UPDATE_ALL:
    case CMD_CREATE_WORKSPACE:
    case CMD_PROPERTIES:
    case CMD_IMPORT:
    case CMD_CUSTOM_ACTIONS:
    // Rename and delete ask the server; they stay off until they run without blocking.
    case CMD_RENAME:
    case CMD_DELETE:
        return false;
    default:
        // Both ends are included: 20099 is enabled, 20100 is not.
        return id >= 20001 && id <= 20099;
    }
}

// Returns true for each command named here, whether or not it opened anything, and false for the
// rest.
bool CReposNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_STREAM_HIERARCHY:
        // The state is checked again here instead of relying on OnTreeUpdateUI having been asked
        // first.
        if (!m_bDeleted && GetFactory() && psp.GetPerspective())
        {
            CNodePtr hierarchy = GetFactory()->GetKeptNode(NODE_STREAM_HIERARCHY);
            if (hierarchy.IsOk())
                psp->OpenWindow(hierarchy, 0, 0);
        }
        return true;
    case CMD_UPDATE_ALL:
    case CMD_CREATE_WORKSPACE:
    case CMD_IMPORT:
    case CMD_CUSTOM_ACTIONS:
    case CMD_PROPERTIES:
    case CMD_RENAME:
    case CMD_DELETE:
        return true;
    default:
        return false;
    }
}

} // namespace TARNIX::VWX
