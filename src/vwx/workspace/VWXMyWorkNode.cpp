/*
 * Gathers a user's work under one tree node: pending merges, group tasks and project items asked
 * from the server, then the tasks stored for the connection. DoRefresh collects them through the
 * factory, and the list shows them in the order of CompareChildren until another column is chosen.
 * Tasks and project items are told apart by node type in TaskOf and ItemOf, on which both the
 * sorting and the column texts rely. The options command is available only while an opener can be
 * found, and a nonzero result from it marks the node dirty.
 */
#include "vwxworkspace/VWXMyWorkNode.h"
#include "vwx/services/VWXServices.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{
// Tested against the repository's access bits in DoRefresh; without it the user tasks are neither
// updated nor read from the store, while the server's other lists still show.
constexpr unsigned int ACCESS_MY_WORK = 1u << 26;
constexpr ETBImageId TB_OPTIONS = static_cast<ETBImageId>(14);

CMyWorkNode::TOptionsOpener& SetWorkOptionsOpener()
{
    return Services().Get<CMyWorkNodeOpeners>().m_fOptions;
}

// The opener set here, else the My Tasks options sheet in full mode; empty for neither.
CMyWorkNode::TOptionsOpener WorkOptionsOpener()
{
    if (SetWorkOptionsOpener())
        return SetWorkOptionsOpener();
    if (!CMyTasksNode::GetOptionsSheet())
        return CMyWorkNode::TOptionsOpener();
    // The sheet is fetched again when the opener runs, not captured here, so a sheet replaced in
    // the meantime is the one that opens.
    return [](wxWindow* parent) { return CMyTasksNode::GetOptionsSheet()(parent, false); };
}

bool IsTaskKind(TNodeType type)
{
    return type == NODE_MY_TASK || type == NODE_MY_GROUP_TASK || type == NODE_MY_TASK_PENDING_MERGE;
}

// Gives null for an empty handle, another node type or a failed cast, so callers may pass any
// child and use the result as the test.
CMyTaskSortInterfaceNode* TaskOf(const CNodePtr& node)
{
    return node.IsOk() && IsTaskKind(node->GetType())
               ? dynamic_cast<CMyTaskSortInterfaceNode*>(node.GetNode())
               : nullptr;
}

IProjectItem* ItemOf(const CNodePtr& node)
{
    return node.IsOk() && node->GetType() == NODE_STREAM_TYPE
               ? dynamic_cast<IProjectItem*>(node.GetNode())
               : nullptr;
}

// The child the getter made (kept by the factory under the ID); nothing when it made none.
template <class THandle>
void AddMadeChild(VCM::CArray<CNodePtr>& children, CReposNodeFactory& factory, TNodeType type,
                  unsigned int id, const THandle& made)
{
    // The getter's handle only tells whether a node was made. The child itself is fetched from the
    // factory's table, which gives a plain node for whatever handle type the getter returns; a
    // node not found there is not added.
    if (!made.IsOk())
        return;
    if (CNode* node = factory.FindTableNode(type, id))
        children.Add(CNodePtr(node));
}

// Turns "a comes first" into a sort result: streams 10 and 20 give true and so -1. It cannot
// express equality.
int Order(bool first)
{
    return first ? -1 : 1;
}
} // namespace

CMyWorkNode::CMyWorkNode(CReposNodeFactory* factory) : CMyTasksNode(factory, NODE_MY_WORK)
{
    // Starts the list on the column that Sort hands to CompareChildren.
    SetSortCol(SORT_DEFAULT, false);
}

CMyWorkNode::~CMyWorkNode() = default;

// Type and ID must both match, since one stream's ID can appear under several types, for instance
// as a pending merge and as a group task. Gives an empty handle when nothing matches.
CNodePtr CMyWorkNode::GetChild(const TNodeType& type, const unsigned int& id)
{
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = GetFirstListChildItem(child, pos); more;
         more = GetNextListChildItem(child, pos))
        if (child.GetType() == type && child->GetID() == id)
            return child;
    return CNodePtr();
}

void CMyWorkNode::AddToolbarBtns(wxToolBarBase* toolbar)
{
    CPerspective::AddTBTool(toolbar, CMD_OPTIONS, true, TB_OPTIONS, L"Options",
                            L"Configure My Work");
}

void CMyWorkNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_OPTIONS, L"Options", L"Configure My Work", TB_OPTIONS);
}

IWndDetail* CMyWorkNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current, unsigned int flags)
{
    CPerspective* perspective = psp.GetPerspective();
    const TPageMaker& maker = GetPageMaker();
    if (perspective && perspective->GetType() == PSP_MY_WORK && maker)
    {
        // The page is made on first use and then returned again for later calls. A maker that
        // returns null leaves the field empty: the base class's window is shown and the maker is
        // tried again next time.
        if (!m_pPage)
            m_pPage = maker(perspective->GetContainingWnd(), psp, this);
        if (m_pPage)
            return m_pPage;
    }
    return CMyTasksNode::GetDisplayWnd(psp, current, flags);
}

int CMyWorkNode::CompareChildren(CNodePtr a, CNodePtr b)
{
    if (a.GetNode() == b.GetNode())
        return 0;
    // Empty handles go last. Two empty ones do not get this far, their null nodes being equal
    // above.
    if (!a.IsOk() || !b.IsOk())
        return Order(a.IsOk());
    CMyTaskSortInterfaceNode* taskA = TaskOf(a);
    CMyTaskSortInterfaceNode* taskB = TaskOf(b);
    if (taskA && taskB)
    {
        // Stream ID decides first, then a pending merge goes ahead of the stream's other tasks,
        // then the lower priority number. In stream 3 a merge of priority 5 precedes a task of
        // priority 1, and both precede anything in stream 4.
        const unsigned int streamA = taskA->GetStreamID();
        const unsigned int streamB = taskB->GetStreamID();
        if (streamA != streamB)
            return Order(streamA < streamB);
        const bool mergeA = a->GetType() == NODE_MY_TASK_PENDING_MERGE;
        const bool mergeB = b->GetType() == NODE_MY_TASK_PENDING_MERGE;
        if (mergeA != mergeB)
            return Order(mergeA);
        const unsigned int priorityA = taskA->GetPriority();
        const unsigned int priorityB = taskB->GetPriority();
        if (priorityA != priorityB)
            return Order(priorityA < priorityB);
    }
    else if (taskA || taskB)
        return Order(taskA != nullptr);
    else
    {
        // Project items after the tasks, by priority; anything else after them.
        IProjectItem* itemA = ItemOf(a);
        IProjectItem* itemB = ItemOf(b);
        if ((itemA != nullptr) != (itemB != nullptr))
            return Order(itemA != nullptr);
        if (itemA && itemB)
        {
            const unsigned int priorityA = itemA->GetStreamData().Priority;
            const unsigned int priorityB = itemB->GetStreamData().Priority;
            if (priorityA != priorityB)
                return Order(priorityA < priorityB);
        }
    }
    // Reached when all the keys above are equal, or for two children that are neither task nor
    // item; the lower ID goes first.
    return Order(a->GetID() < b->GetID());
}

int CMyWorkNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    if (column == SORT_DEFAULT)
        return CompareChildren(a, b);
    return CMyTasksNode::Sort(a, b, column);
}

// These numbers must agree with the cases of GetChildListColTxt, which fills the same columns for
// project items.
VCM::CString CMyWorkNode::GetListColHeader(int column) const
{
    switch (column)
    {
    case 2:
        return L"State";
    case 3:
        return L"Priority";
    case 4:
        return L"Workspace";
    case 5:
        return L"Path";
    default:
        return CMyTasksNode::GetListColHeader(column);
    }
}

// Tasks supply their own texts. Project items are filled in here, with a fixed state and, through
// the default case, a blank Workspace column; other children stay blank throughout.
VCM::CString CMyWorkNode::GetChildListColTxt(CNodePtr child, int column)
{
    if (TaskOf(child))
        return child->GetListColTxt(column);
    IProjectItem* item = ItemOf(child);
    if (!item)
        return VCM::CString();
    switch (column)
    {
    case 0:
        return item->GetIDRef();
    case 1:
        return item->GetStreamData().Name;
    case 2:
        return L"Complete";
    case 3:
    {
        VCM::CString text;
        text.Format(L"%d", static_cast<int>(item->GetStreamData().Priority));
        return text;
    }
    case 5:
        return item->GetPath();
    default:
        return VCM::CString();
    }
}

// Works in two steps: the server's lists, only while connected, then the stored tasks. The second
// step also runs after a cancelled first one, so cancelling does not lose the stored tasks.
void CMyWorkNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    VRM::IConnectionProxyBase* connection = repos->GetConnection();
    const bool tasks = (repos->GetReposAccess() & ACCESS_MY_WORK) != 0;
    if (connection && connection->IsConnected())
    {
        // What the server lists comes under the connection's progress; Cancel ends the wait
        // and keeps what was listed so far.
        CServerProgressScope progress(connection, L"Getting your work");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (view.IsOk())
            {
                const VRO::COptionsConfig options;
                int32_t count = 0;
                // Walks one server list and passes each item to the given function; an empty list
                // handle simply yields nothing.
                const auto each = [](VRO::CStreamDataEnumPtr list, const auto& take)
                {
                    VRO::TStreamData item;
                    unsigned int pos = 0;
                    if (list.IsOk())
                        for (bool more = list->GetFirst(item, pos); more;
                             more = list->GetNext(item, pos))
                            take(item);
                };
                // Either option calls for the same list, so they share one condition and the
                // merges are fetched once even when both are on. The count is required by the
                // calls but not used here.
                if (options.GetMyTasksPendingChanges(count, false) ||
                    options.GetMyTasksUpdateConflicts(count, false))
                    each(view->GetStreamDataEnumForMyMerges(0),
                         [&](const VRO::TStreamData& item)
                         {
                             AddMadeChild(children, *factory, NODE_MY_TASK_PENDING_MERGE, item.ID,
                                          factory->GetMyTaskPendingMergeNode(item.ID));
                         });
                if (options.GetMyTasksGroupTasks(count, false))
                    each(view->GetStreamDataEnumForMyTasks(true),
                         [&](const VRO::TStreamData& item)
                         {
                             AddMadeChild(children, *factory, NODE_MY_GROUP_TASK, item.ID,
                                          factory->GetMyGroupTaskNode(item.ID));
                         });
                if (options.GetMyTasksPendingFeatures(count, false))
                    each(view->GetStreamDataEnumForStateByType(VDB::STREAM_TYPE_FEATURE, 25090,
                                                               7172),
                         [&](const VRO::TStreamData& item) {
                             AddMadeChild(children, *factory, NODE_STREAM_TYPE, item.ID,
                                          factory->GetStreamDataNode(item));
                         });
                // Placed before the stored tasks are read below. A cancel during one of the lists
                // above skips it.
                if (tasks)
                    view->UpdateUserTasks();
            }
        }
        catch (const VRM::EProgressCancel&)
        {
            wxLogTrace(L"tarnix", L"My Work listing cancelled");
        }
    }
    // Needs a connection object but not a live one: when offline the server part is passed over
    // and the stored tasks are still listed.
    if (!tasks || !connection)
        return;
    VRW::CMyTasksEnum stored(connection->GetConnectionID(), repos->GetID());
    VDB::TTaskRecord task;
    for (bool more = stored.GetFirst(task); more; more = stored.GetNext(task))
        AddMadeChild(children, *factory, NODE_MY_TASK, task.ID, factory->GetMyTaskNode(task));
}

bool CMyWorkNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id != CMD_OPTIONS)
        return CMyTasksNode::OnTreeCmd(id, psp);
    // The command counts as handled even when no opener is found. Without a frame the opener gets
    // a null parent.
    if (const TOptionsOpener opener = WorkOptionsOpener())
    {
        CFrameBase* frame = wxGetApp().GetFrame();
        if (opener(frame ? frame->GetFrameWindow() : nullptr) != 0)
            SetDirty(false);
    }
    return true;
}

bool CMyWorkNode::OnTreeUpdateUI(unsigned int id)
{
    // Uses the same lookup as OnTreeCmd, so the command is enabled exactly when there is something
    // to open.
    if (id == CMD_OPTIONS)
        return static_cast<bool>(WorkOptionsOpener());
    return CMyTasksNode::OnTreeUpdateUI(id);
}

// Work can be started on tasks and group tasks only; pending merges and project items leave the
// command disabled.
bool CMyWorkNode::OnChildTreeUpdateUI(unsigned int id, CNodePtr child)
{
    const TNodeType type = child.GetType();
    return id == CMD_START_WORK && (type == NODE_MY_TASK || type == NODE_MY_GROUP_TASK);
}

bool CMyWorkNode::OnChildTreeCmd(unsigned int id, CPerspectivePtr psp, CNodePtr child)
{
    if (id != CMD_START_WORK || !child.IsOk())
        return false;
    // Starting work is the same action as activating the child in the list, so the child's own
    // class decides what happens.
    child->OnListActivateItem(psp);
    return true;
}

} // namespace TARNIX::VWX
