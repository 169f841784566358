/*
 * Feeds menu, button and update events in the routed command range to the perspective's handlers,
 * and refreshes the panel's command states at idle time.
 */
#include "vwx/perspectives/VWXEmbeddedPanel.h"

#include "vwx/views/VWXCommonMenu.h"

namespace TARNIX::VWX
{

// Lets the resource system create the panel by its class name, which needs the default
// constructor.
wxIMPLEMENT_DYNAMIC_CLASS(CEmbeddedPanel, wxPanel);

CEmbeddedPanel::CEmbeddedPanel()
    : CPerspective(PSP_ADMIN, VCM::CString(L"Embedded Panel"), static_cast<EImageId>(41), 0)
{
    Bind(wxEVT_MENU, &CEmbeddedPanel::OnCmd, this, ROUTED_FIRST_COMMAND, ROUTED_LAST_COMMAND);
    Bind(wxEVT_BUTTON, &CEmbeddedPanel::OnCmd, this, ROUTED_FIRST_COMMAND, ROUTED_LAST_COMMAND);
    Bind(wxEVT_UPDATE_UI, &CEmbeddedPanel::OnUpdateUI, this, ROUTED_FIRST_COMMAND,
         ROUTED_LAST_COMMAND);
    Bind(wxEVT_IDLE, &CEmbeddedPanel::OnIdle, this);
}

void CEmbeddedPanel::OnCmd(wxCommandEvent& event)
{
    HandleCmd(event.GetId());
}

void CEmbeddedPanel::OnIdle(wxIdleEvent& event)
{
    UpdateWindowUI(wxUPDATE_UI_RECURSE | wxUPDATE_UI_FROMIDLE);
    // Skipping lets other idle handlers run too.
    event.Skip();
}

} // namespace TARNIX::VWX
