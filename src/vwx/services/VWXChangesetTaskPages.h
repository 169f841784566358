#pragma once

// The changeset dialog's page of the tasks linked to a submitted changeset ("LinkedTasks").
// The family of the changeset dialog hosts the page and brings its window; the family of the
// task windows brings the maker, which refreshes the changeset's linked-tasks node once and
// makes no page when the changeset has no linked task. Both are set once at start-up; without
// either there is no page.

#include "vwx/nodes/VWXNodePtr.h"

#include <functional>

class wxWindow;

namespace TARNIX::VWX
{

struct CChangesetTaskPages
{
    // A page over the node, as a child of the dialog's notebook; null for none.
    using TPage = std::function<wxWindow*(wxWindow* notebook, CChangesetLinkedTasksNodePtr node)>;

    // The maker the dialog asks (the task windows' family).
    TPage m_fLinkedTasks;
    // The page's window over a node with rows (the changeset dialog's family, which sees the
    // node as a plain handle).
    using TWindow = std::function<wxWindow*(wxWindow* notebook, CNodePtr node)>;
    TWindow m_fLinkedTasksWindow;
};

} // namespace TARNIX::VWX
