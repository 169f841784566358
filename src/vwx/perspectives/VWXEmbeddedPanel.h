#pragma once

// A panel of a resource layout that is a perspective at the same time, so views placed inside
// a dialog or another XRC window get the client's commands as in a perspective of the main
// window. A layout names it as the subclass "CEmbeddedPanel" of a wxPanel object.
//
// Menu commands and buttons with client command ids (20000 to 20393) go to the perspective's
// HandleCmd; other buttons (a dialog's OK and Cancel) pass on to the dialog. Update requests
// for client command ids are answered by the perspective, on every idle event for the whole
// panel.

#include "vwx/perspectives/VWXPerspective.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CEmbeddedPanel : public wxPanel, public CPerspective
{
    wxDECLARE_DYNAMIC_CLASS(CEmbeddedPanel);

public:
    CEmbeddedPanel();

    using CPerspective::OpenRawWnd;
    using CPerspective::OpenWndDetail;
    using CPerspective::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    CReposNodePtr GetReposNode() override { return CReposNodePtr(); }

private:
    void OnCmd(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event) { HandleUpdateUI(event); }
    void OnIdle(wxIdleEvent& event);
};

} // namespace TARNIX::VWX
