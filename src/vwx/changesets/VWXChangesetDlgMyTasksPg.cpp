/*
 * Shows the data object's task node as a list with check boxes. The constructor refreshes the node
 * under a cancellable lookup and then hands it to the list, so Populate works on the refreshed
 * rows.
 */
#include "vwxchangesets/VWXChangesetDlgMyTasksPg.h"
#include "vwx/services/VWXServices.h"

#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"

#include <wx/listctrl.h>
#include <wx/sizer.h>

namespace TARNIX::VWX
{

CChangesetDlgMyTasksPg::CChangesetDlgMyTasksPg(wxWindow* parent, CChangesetDlgData* data)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      m_pData(data)
{
    StartPageInItsRoom(this, parent);
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY,
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_NONE, 1);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pList, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
    CNodePtr node = m_pData ? m_pData->GetMyTasksRow() : CNodePtr();
    // Past this test m_pData is known to be non-null, since the node came from it. Without a node
    // the page keeps an empty list.
    if (!node.IsOk())
        return;
    CReposNodeFactory* repos = m_pData->GetReposFactory();
    // The outcome is not looked at: after a cancelled refresh the list shows what the node then
    // holds.
    RunCancellableLookup(repos ? repos->GetConnection() : nullptr, L"Reading your tasks",
                         [&node] { node->Refresh(0, true, false); });
    m_pList->SetNode(node);
    m_pList->EnableChecks(true);
    m_pList->Initialise();
    m_pList->Populate();
}

void InstallChangesetMyTasksPage(CServices& services)
{
    services.Get<CChangesetPageMakers>().SetMaker(
        L"MyTasks",
        [](wxWindow* notebook, const TChangesetPageArgs& args) -> wxWindow*
        {
            // The same condition as in the constructor, tested early so that no page is made
            // without a task node.
            if (!args.m_pData || !args.m_pData->GetMyTasksRow().IsOk())
                return nullptr;
            return new CChangesetDlgMyTasksPg(notebook, args.m_pData);
        });
}

} // namespace TARNIX::VWX
