/*
 * Builds the two nodes and carries out their menus. The root node flips a stored option and
 * refreshes itself. The back-log node lists its children through a cancellable server lookup,
 * filters them for the tree, and hands drops, column headers and multi-selection commands to the
 * node of its project. It reaches that node in two ways: code that paints or updates menus asks
 * only for a kept node, while code that acts may fetch one. Either can come back empty, so it is
 * tested before each use.
 */
#include "vwxprojects/VWXProjectsNode.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/menu.h>

namespace TARNIX::VWX
{

namespace
{
// The New Task opener's result after which the lists refresh and the opener may be asked again;
// any other result ends the loop in OnTreeCmd.
constexpr int BACKLOG_ID_OK = 5100;

// The parent window for the openers: the perspective's window, or the visible frame when no
// perspective is given. It is null when there is no application object.
wxWindow* ContainingWnd(CPerspectivePtr psp)
{
    if (psp.GetPerspective())
        return psp->GetContainingWnd();
    return wxTheApp ? wxGetApp().GetVisibleFrame() : nullptr;
}
} // namespace

// ---- Projects ----

CProjectsNode::CProjectsNode(CReposNodeFactory* factory)
    : CStreamTypeNode(NODE_PROJECTS, VRO::TStreamData(), factory, static_cast<EImageId>(117),
                      NODE_PROP_CAN_OPEN)
{
    SetTitle(L"Projects");
}

// Only column 0 carries text; columns 1 to 7 of the eight declared stay blank.
VCM::CString CProjectsNode::GetListColTxt(int column)
{
    return column == 0 ? GetTreeTxt() : VCM::CString();
}

// The four refused commands are turned down here before the base class is asked. The open-items
// switch is always available, whatever the connection or selection.
bool CProjectsNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_GET_WORKSPACE:
    case CMD_PROPERTIES:
    case CMD_DELETE:
    case CMD_MOVE:
        return false;
    case CMD_SHOW_OPEN_ITEMS:
        return true;
    default:
        return CStreamTypeNode::OnTreeUpdateUI(id);
    }
}

void CProjectsNode::PopulateTreeMenu(CCommonMenu& menu)
{
    wxMenuItem* item = menu.AppendCheckItem(CMD_SHOW_OPEN_ITEMS, L"&Show Only Open Items",
                                            L"Show/hide inactive versions and features");
    // Read anew each time the menu is built, so the check mark shows the stored option and not an
    // earlier state.
    VRO::COptionsConfig options;
    item->Check(options.ShowOpenProjectItems());
    menu.AppendSeparator();
    CStreamTypeNode::PopulateTreeMenu(menu);
}

bool CProjectsNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id != CMD_SHOW_OPEN_ITEMS)
        return CStreamTypeNode::OnTreeCmd(id, psp);
    {
        // The new value is the opposite of the stored one, not of the menu's check mark. The inner
        // block ends the options object before Refresh starts, so the list is rebuilt after the
        // switch has changed.
        VRO::COptionsConfig options;
        options.SetShowOpenProjectItems(!options.ShowOpenProjectItems());
    }
    Refresh(-1, true, false);
    return true;
}

// ---- a project's Back-Log ----

CProjectBacklogNode::CProjectBacklogNode(CReposNodeFactory* factory, unsigned int projectID)
    : CNode(NODE_PROJECT_BACKLOG, factory, static_cast<EImageId>(138), static_cast<EImageId>(138),
            L"Back-Log", 0),
      m_nProjectID(projectID)
{
    SetSupportsMultiSelectMenu(true);
}

CReposNodeFactory* CProjectBacklogNode::GetFactory() const
{
    // The cast is unchecked. It holds because the constructor accepts only a CReposNodeFactory and
    // hands that to CNode.
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

CStreamTypeNodePtr CProjectBacklogNode::KeptProjectNode() const
{
    CReposNodeFactory* factory = GetFactory();
    return factory ? CStreamTypeNodePtr(
                         CNodePtr(factory->FindTableNode(NODE_STREAM_TYPE, m_nProjectID)))
                   : CStreamTypeNodePtr();
}

// Callers must still test the handle: it is empty without a factory, and the fetch may yield
// nothing.
CStreamTypeNodePtr CProjectBacklogNode::ProjectNode() const
{
    CStreamTypeNodePtr kept = KeptProjectNode();
    if (kept.IsOk())
        return kept;
    CReposNodeFactory* factory = GetFactory();
    return factory ? factory->GetStreamDataNode(m_nProjectID, false) : CStreamTypeNodePtr();
}

// The record's type decides, so a folder shows only if its record has the feature type. A node
// that gives no project item handle is left out.
bool CProjectBacklogNode::IncludeNodeInTree(CNodePtr node)
{
    CStreamTypeNodePtr item(node);
    return item.IsOk() && item->GetData().Type == VDB::STREAM_TYPE_FEATURE;
}

// The position counts through all children, not just those shown. With the children task, feature,
// task, this skips the first task and returns the feature; the next call passes over the last task
// and returns false.
bool CProjectBacklogNode::GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    if (!GetFirstChildItem(child, pos))
        return false;
    return IncludeNodeInTree(child) ? true : GetNextTreeChildItem(child, pos);
}

bool CProjectBacklogNode::GetNextTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    while (GetNextChildItem(child, pos))
        if (IncludeNodeInTree(child))
            return true;
    return false;
}

// Called while painting, so it must not fetch: the headers stay empty until the factory keeps the
// project's node. The limit of 4 matches GetListColCount.
VCM::CString CProjectBacklogNode::GetListColHeader(int column) const
{
    CStreamTypeNodePtr project = KeptProjectNode();
    return project.IsOk() && column >= 0 && column < 4 ? project->GetListColHeader(column)
                                                       : VCM::CString();
}

// A drop on the back-log counts as a drop on its project, and is refused when the project's node
// can't be had.
bool CProjectBacklogNode::CanDrop(const VCM::CArray<CNodePtr>& nodes)
{
    CStreamTypeNodePtr project = ProjectNode();
    return project.IsOk() && project->CanDrop(nodes);
}

bool CProjectBacklogNode::DoDrop(const VCM::CArray<CNodePtr>& nodes)
{
    CStreamTypeNodePtr project = ProjectNode();
    return project.IsOk() && project->DoDrop(nodes);
}

bool CProjectBacklogNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
        return true;
    VCM::CArray<VRO::TStreamData> records;
    bool waited = false;
    try
    {
        // The lookup only collects plain records; the nodes are made from them after it has
        // returned.
        waited = RunCancellableLookup(
            connection, L"Listing the back-log",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                VRO::CStreamDataEnumPtr list =
                    view.IsOk() ? view->GetStreamDataEnumChildren(m_nProjectID, 0xC7, 0)
                                : VRO::CStreamDataEnumPtr();
                if (!list.IsOk())
                    return;
                VRO::TStreamData record;
                unsigned int pos = 0;
                for (bool more = list->GetFirst(record, pos); more;
                     more = list->GetNext(record, pos))
                    records.Add(record);
            });
    }
    catch (const EBaseException&)
    {
        // An error is handled like a cancelled lookup: the list stays as it was and no message is
        // shown from here.
        waited = false;
    }
    if (!waited)
    {
        // Records collected before the stop are dropped, so a partial list never replaces the
        // children already there.
        KeepCurrentChildren();
        return true;
    }
    for (int i = 0; i < records.GetSize(); ++i)
    {
        CStreamTypeNodePtr node = factory->GetStreamDataNode(records[i]);
        if (node.IsOk())
            children.Add(CNodePtr(node));
    }
    return true;
}

void CProjectBacklogNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendTreeBitmap(CStreamTypeNode::CMD_NEW_FEATURE_FOLDER, L"New Folder",
                          L"Create a new folder", static_cast<EImageId>(19));
    menu.AppendTreeBitmap(CStreamTypeNode::CMD_NEW_FEATURE, L"New Feature", L"Create a new feature",
                          static_cast<EImageId>(138));
    menu.AppendTreeBitmap(CStreamTypeNode::CMD_NEW_TASK, L"New Task", L"Create a new task",
                          static_cast<EImageId>(121));
}

bool CProjectBacklogNode::OnTreeUpdateUI(unsigned int id)
{
    const bool feature =
        id == CStreamTypeNode::CMD_NEW_FEATURE || id == CStreamTypeNode::CMD_NEW_FEATURE_FOLDER;
    if (!feature && id != CStreamTypeNode::CMD_NEW_TASK)
        return CNode::OnTreeUpdateUI(id);
    // One opener serves both features and folders, told apart by a flag when it is called. A
    // command whose opener isn't registered is disabled.
    if (feature ? !Services().Get<CProjectOpeners>().m_fNewFeature
                : !Services().Get<CProjectOpeners>().m_fNewTask)
        return false;
    // The rights from the access word the connection knows; the project's node as kept.
    CStreamTypeNodePtr project = KeptProjectNode();
    return project.IsOk() &&
           project->UserCanCreate(feature ? VDB::STREAM_TYPE_FEATURE : VDB::STREAM_TYPE_TASK);
}

bool CProjectBacklogNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CStreamTypeNode::CMD_NEW_FEATURE:
    case CStreamTypeNode::CMD_NEW_FEATURE_FOLDER:
    {
        CStreamTypeNodePtr project = ProjectNode();
        if (project.IsOk() && Services().Get<CProjectOpeners>().m_fNewFeature)
        {
            Services().Get<CProjectOpeners>().m_fNewFeature(
                ContainingWnd(psp), project, id == CStreamTypeNode::CMD_NEW_FEATURE_FOLDER);
            // The factory needs no null test here, because ProjectNode gives a handle only when
            // there is one. The opener's result isn't read, so the refresh follows in either case.
            GetFactory()->RefreshTasks();
            Refresh(0, true, true);
        }
        return true;
    }
    case CStreamTypeNode::CMD_NEW_TASK:
    {
        CStreamTypeNodePtr project = ProjectNode();
        if (!project.IsOk() || !Services().Get<CProjectOpeners>().m_fNewTask)
            return true;
        // Set to enter the loop, then cleared before each call, so only the opener can ask for
        // another round. If the first task ends with the OK result and reopen set, the lists
        // refresh and the opener runs again; if the second is cancelled, the loop ends without
        // another refresh.
        bool reopen = true;
        while (reopen)
        {
            reopen = false;
            if (Services().Get<CProjectOpeners>().m_fNewTask(ContainingWnd(psp), project, 0, false,
                                                             reopen) != BACKLOG_ID_OK)
                break;
            GetFactory()->RefreshTasks();
            Refresh(0, true, true);
        }
        return true;
    }
    default:
        return CNode::OnTreeCmd(id, psp);
    }
}

bool CProjectBacklogNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                         CPerspectivePtr psp)
{
    // The selected rows are project items, so their commands go to the project's node; the base
    // class handles them only when that node can't be had.
    CStreamTypeNodePtr project = ProjectNode();
    if (project.IsOk())
        return project->OnListMultiCmd(id, nodes, psp);
    return CNode::OnListMultiCmd(id, nodes, psp);
}

} // namespace TARNIX::VWX
