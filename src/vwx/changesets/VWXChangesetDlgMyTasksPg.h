#pragma once

// The "Tasks" page of a workspace changeset's window: the user's tasks as a list with check
// boxes, from the data object's my-tasks node. The node is listed again when the page is
// built, under the connection's cancellable progress; the ticks are kept on the node's rows.

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CChangesetDlgData;
class CListView;
class CServices;

class CChangesetDlgMyTasksPg : public wxPanel
{
public:
    CChangesetDlgMyTasksPg(wxWindow* parent, CChangesetDlgData* data);

    CListView* GetList() const { return m_pList; }

private:
    CChangesetDlgData* m_pData; // not owned
    CListView* m_pList = nullptr;
};

// Registers the maker of "MyTasks" (part of InstallChangesetsWindows).
void InstallChangesetMyTasksPage(CServices& services);

} // namespace TARNIX::VWX
