#pragma once

// "My Tasks" of a repository (kind 160) and the base of the nodes that list the user's work
// (My Work, kind 164): title "My Tasks", image 138, the columns "ID" and "Name". The task
// nodes that go below it come from the repository factory's getters, empty until the family
// of the task windows registers their makers. The task-kind children (the user's tasks, group
// tasks, pending merges) answer the sort of the lists through CMyTaskSortInterfaceNode.
//
// The My Tasks page of a node (an HTML page shown in the My Work perspective) is made by the
// maker the family of the task windows registers; without one the node shows the default list.

#include "vwx/nodes/VWXNode.h"

#include <functional>

class wxWindow;

namespace TARNIX::VDB
{
struct TTaskRecord;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

// What a node of the user's task (kind 161) tells other windows: its stored task record.
class ITaskRecordNode
{
public:
    virtual const VDB::TTaskRecord& GetTask() = 0;

protected:
    ~ITaskRecordNode() = default;
};

// What a task-kind child offers the sort of My Work.
class CMyTaskSortInterfaceNode : public CNode
{
public:
    using CNode::CNode;

    virtual unsigned int GetStreamID() = 0;
    virtual unsigned int GetPriority() = 0;
    virtual unsigned int GetStreamDataID() = 0;
};

// What a pending merge of the user (kind 165) tells the pages: whether the merge found update
// conflicts, and the count of changesets it waits to merge as the page shows it.
class IPendingMergeItem
{
public:
    virtual bool IsConflict() = 0;
    virtual VCM::CString GetMergeCount() { return L"Unknown"; }

protected:
    ~IPendingMergeItem() = default;
};

class CMyTasksNode : public CNode
{
public:
    static constexpr EImageId IMAGE = static_cast<EImageId>(138);

    explicit CMyTasksNode(CReposNodeFactory* factory, TNodeType type = NODE_MY_TASKS);
    ~CMyTasksNode() override;

    CReposNodeFactory* GetReposFactory() const;
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    // The user's stored tasks, brought in line with the server first while online.
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;

    // The My Tasks page of a node in a perspective, made in `parent`; null for none.
    using TPageMaker =
        std::function<IWndDetail*(wxWindow* parent, CPerspectivePtr psp, CMyTasksNode* node)>;
    static const TPageMaker& GetPageMaker();

    // The My Tasks options sheet, registered by the task windows: non-zero when accepted.
    // Merge-only (from My Workspaces) changes the merge sections alone.
    using TOptionsSheet = std::function<int(wxWindow* parent, bool mergeOnly)>;
    static const TOptionsSheet& GetOptionsSheet();
};

// The slots of CMyTasksNode that a family fills in the program's services (VWXServices.h); the
// class's own functions read the application's.
struct CMyTasksNodeMakers
{
    CMyTasksNode::TPageMaker m_fPage;
    CMyTasksNode::TOptionsSheet m_fOptionsSheet;
};

} // namespace TARNIX::VWX
