#pragma once

// The perspective of the My Work and Workspaces task areas: one view fills it, and one bar
// runs above it, holding side by side the repository pane and the split tool bar with the
// navigation tools and the filter field. The two parts are the panes of the splitter, so the
// saved sash decides where the split tool bar begins.

#include "vwx/perspectives/VWXSplitPerspective.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CFilterPerspective : public wxPanel, public CSplitPerspective
{
public:
    CFilterPerspective(wxWindow* parent, TPspType type, const VCM::CString& title, EImageId image,
                       unsigned int flags);

    using CPerspective::OpenRawWnd;
    using CPerspective::OpenWndDetail;
    using CPerspective::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    void RefreshWnd() override;
    wxPanel* GetReposPane() const { return m_pReposPane; }

private:
    void OnCmd(wxCommandEvent& event) { HandleCmd(event.GetId()); }
    void OnUpdateUI(wxUpdateUIEvent& event) { HandleUpdateUI(event); }
    void OnClose(wxCloseEvent& event) { HandleClose(event); }

    wxPanel* m_pReposPane = nullptr; // left pane of the bar, holding the repository tool bar
    wxPanel* m_pToolPane = nullptr;  // right pane of the bar; the split tool bar's parent
};

} // namespace TARNIX::VWX
