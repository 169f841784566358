/*
 * Stacks a splitter with two panes above the main panel. RefreshWnd can run again: it creates only
 * the parts that are missing, then fills the sizer anew.
 */
#include "vwx/VWXFilterPerspective.h"

#include <wx/sizer.h>

namespace TARNIX::VWX
{

CFilterPerspective::CFilterPerspective(wxWindow* parent, TPspType type, const VCM::CString& title,
                                       EImageId image, unsigned int flags)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL),
      CSplitPerspective(type, title, image, flags)
{
    Bind(wxEVT_MENU, &CFilterPerspective::OnCmd, this, 20000, 20393);
    // Buttons are taken whatever their ID, unlike the menu commands and updates, which are limited
    // to a range.
    Bind(wxEVT_BUTTON, &CFilterPerspective::OnCmd, this);
    Bind(wxEVT_UPDATE_UI, &CFilterPerspective::OnUpdateUI, this, 20000, 20393);
    Bind(wxEVT_CLOSE_WINDOW, &CFilterPerspective::OnClose, this);
}

void CFilterPerspective::RefreshWnd()
{
    wxSizer* sizer = GetSizer();
    // False detaches the windows without destroying them; they are added again below.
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
        m_pReposPane->SetSizer(new wxBoxSizer(wxVERTICAL));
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
    // A sash position of 0 splits in the middle.
    if (!GetSplitter()->IsSplit())
        GetSplitter()->SplitVertically(m_pReposPane, m_pToolPane, 0);
    // Proportion 0 keeps the splitter at its own height, while the panel's 1 gives it all the
    // height left.
    sizer->Add(GetSplitter(), 0, wxEXPAND);
    sizer->Add(GetPanel(), 1, wxEXPAND);
    // True only on the first run; a reused sizer already belongs to the window.
    if (GetSizer() != sizer)
        SetSizer(sizer, true);
    Layout();
    // Only a toolbar made in this run is refreshed, once it has been laid out.
    if (newToolbar)
        RefreshToolbar();
}

} // namespace TARNIX::VWX
