/*
 * Passes menu and button commands with IDs from 20000 to 20393 to HandleCmd by ID alone, and
 * refreshes the state of its controls on idle events.
 */
#include "vwx/VWXEmbeddedPanel.h"

namespace TARNIX::VWX
{

// Lets the toolkit create the panel by class name, which needs the constructor without arguments.
wxIMPLEMENT_DYNAMIC_CLASS(CEmbeddedPanel, wxPanel);

namespace
{

constexpr int FIRST_COMMAND = 20000;
constexpr int LAST_COMMAND = 20393;

} // namespace

CEmbeddedPanel::CEmbeddedPanel()
    : CPerspective(PSP_ADMIN, VCM::CString(L"Embedded Panel"), static_cast<EImageId>(41), 0)
{
    Bind(wxEVT_MENU, &CEmbeddedPanel::OnCmd, this, FIRST_COMMAND, LAST_COMMAND);
    Bind(wxEVT_BUTTON, &CEmbeddedPanel::OnCmd, this, FIRST_COMMAND, LAST_COMMAND);
    Bind(wxEVT_UPDATE_UI, &CEmbeddedPanel::OnUpdateUI, this, FIRST_COMMAND, LAST_COMMAND);
    Bind(wxEVT_IDLE, &CEmbeddedPanel::OnIdle, this);
}

void CEmbeddedPanel::OnCmd(wxCommandEvent& event)
{
    HandleCmd(event.GetId());
}

void CEmbeddedPanel::OnIdle(wxIdleEvent& event)
{
    UpdateWindowUI(wxUPDATE_UI_RECURSE | wxUPDATE_UI_FROMIDLE);
    event.Skip();
}

} // namespace TARNIX::VWX
