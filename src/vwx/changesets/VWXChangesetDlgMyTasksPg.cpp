#include "vwxchangesets/VWXChangesetDlgMyTasksPg.h"
#include "vwx/services/VWXServices.h"

#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

#include <wx/listctrl.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

// The least room the page's list is laid out in: its two scroll bars, each no shorter than the
// toolkit can draw it (steppers and slider), which the toolkit complains of on standard error
// otherwise. The lengths are the toolkit's own, asked of a scroll bar once.
wxSize LeastListSize(wxWindow* parent)
{
    static wxSize s_oLeast;
    if (s_oLeast.GetWidth() <= 0)
    {
        auto* probe =
            new wxScrollBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
        const int length = probe->GetBestSize().GetHeight();
        probe->Destroy();
        const int bar = std::max(wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, parent), 8);
        const int least = std::max(50, length + 2 * bar + 4);
        s_oLeast = wxSize(least, least);
    }
    return s_oLeast;
}

} // namespace

CChangesetDlgMyTasksPg::CChangesetDlgMyTasksPg(wxWindow* parent, CChangesetDlgData* data)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      m_pData(data)
{
    // The notebook has not laid its pages out yet: the page starts at the notebook's room, or
    // at the least its list needs where the notebook has none yet.
    wxSize room = parent ? parent->GetClientSize() : wxSize();
    room.IncTo(LeastListSize(this));
    SetSize(room);
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY,
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_NONE, 1);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pList, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
    CNodePtr node = m_pData ? m_pData->GetMyTasksRow() : CNodePtr();
    if (!node.IsOk())
        return;
    CReposNodeFactory* repos = m_pData->GetReposFactory();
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
            if (!args.m_pData || !args.m_pData->GetMyTasksRow().IsOk())
                return nullptr;
            return new CChangesetDlgMyTasksPg(notebook, args.m_pData);
        });
}

} // namespace TARNIX::VWX
