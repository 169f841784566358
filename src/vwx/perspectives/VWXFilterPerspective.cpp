/*
 * Builds a perspective with a split bar on top and the view's panel below. The constructor only
 * binds events; RefreshWnd makes the windows, so the panes are null until it has run.
 */
#include "vwx/perspectives/VWXFilterPerspective.h"

#include "vwx/views/VWXCommonMenu.h"

#include <wx/sizer.h>

namespace TARNIX::VWX
{

CFilterPerspective::CFilterPerspective(wxWindow* parent, TPspType type, const VCM::CString& title,
                                       EImageId image, unsigned int flags)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL),
      CSplitPerspective(type, title, image, flags)
{
    // Buttons of the program's commands only: OK, Cancel and the other buttons of a dialog
    // hosted here keep their own handling.
    Bind(wxEVT_MENU, &CFilterPerspective::OnCmd, this, ROUTED_FIRST_COMMAND, ROUTED_LAST_COMMAND);
    Bind(wxEVT_BUTTON, &CFilterPerspective::OnCmd, this, ROUTED_FIRST_COMMAND, ROUTED_LAST_COMMAND);
    Bind(wxEVT_UPDATE_UI, &CFilterPerspective::OnUpdateUI, this, ROUTED_FIRST_COMMAND,
         ROUTED_LAST_COMMAND);
    Bind(wxEVT_CLOSE_WINDOW, &CFilterPerspective::OnClose, this);
}

// May run repeatedly: it makes only the parts that are missing and lays all of them out anew.
void CFilterPerspective::RefreshWnd()
{
    wxSizer* sizer = GetSizer();
    // False detaches the windows without destroying them. They must leave the sizer because they
    // are added again below.
    if (sizer)
        sizer->Clear(false);
    else
        sizer = new wxBoxSizer(wxVERTICAL);
    if (!GetSplitter())
        CreateSplitter(this);
    if (!m_pReposPane)
    {
        m_pReposPane =
            new wxPanel(GetSplitter(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE);
        wxBoxSizer* bar = new wxBoxSizer(wxVERTICAL);
        CreateReposTB(m_pReposPane, bar);
        m_pReposPane->SetSizer(bar);
    }
    bool newToolbar = false;
    if (!m_pToolPane)
    {
        m_pToolPane =
            new wxPanel(GetSplitter(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE);
        wxBoxSizer* bar = new wxBoxSizer(wxVERTICAL);
        CreateFilterTB(m_pToolPane, bar);
        m_pToolPane->SetSizer(bar);
        newToolbar = true;
    }
    if (!GetPanel())
        SetPanel(new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE));
    // Both panes must exist by now, and a splitter already split is left alone, which keeps its
    // sash.
    if (!GetSplitter()->IsSplit())
        GetSplitter()->SplitVertically(m_pReposPane, m_pToolPane, 0);
    // Proportion 0 keeps the bar at its own height; the panel with 1 takes the rest.
    sizer->Add(GetSplitter(), 0, wxEXPAND);
    sizer->Add(GetPanel(), 1, wxEXPAND);
    if (GetSizer() != sizer)
        SetSizer(sizer, true);
    Layout();
    // The tool bar is refreshed only after the run that made it, once it is laid out.
    if (newToolbar)
        RefreshToolbar();
}

} // namespace TARNIX::VWX
