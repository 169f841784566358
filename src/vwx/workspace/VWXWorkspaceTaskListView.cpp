/*
 * Narrows a list view by overriding its row filter: task rows are judged by comparing their record
 * with the two IDs copied at construction, and rows of other kinds go to the base class.
 */
#include "vwxworkspace/VWXWorkspaceTaskListView.h"

#include "vdb/VDBTaskTable.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/nodes/VWXNode.h"

namespace TARNIX::VWX
{

CWorkspaceTaskListView::CWorkspaceTaskListView(wxWindow* parent, const unsigned& streamID,
                                               const unsigned& workspaceID)
    : CListView(parent, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 8), m_nStreamID(streamID),
      m_nWorkspaceID(workspaceID)
{
}

bool CWorkspaceTaskListView::DisplayNodeInList(CNodePtr parent, CNodePtr child)
{
    if (child.GetType() == NODE_MY_TASK)
        if (auto* task = dynamic_cast<ITaskRecordNode*>(child.GetNode()))
        {
            const VDB::TTaskRecord& record = task->GetTask();
            // For stream 5 and workspace 7, a task on stream 5 linked to 7 is hidden, one linked
            // to 9 is shown.
            return record.StreamID == m_nStreamID && record.WorkspaceID != m_nWorkspaceID;
        }
    return CListView::DisplayNodeInList(parent, child);
}

} // namespace TARNIX::VWX
