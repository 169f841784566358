/*
 * Shows a read-only, centred text whose background takes the colour given to SetDetails.
 */
#include "vwx/VWXTextPreviewCtrl.h"

#include "vro/VROColours.h"

namespace TARNIX::VWX
{

CTextPreviewCtrl::CTextPreviewCtrl(wxWindow* parent, const VCM::CString& text,
                                   const wxPoint& position, const wxSize& size)
    : wxTextCtrl(parent, wxID_ANY, text, position, size, wxTE_READONLY | wxTE_CENTRE)
{
}

void CTextPreviewCtrl::SetDetails(const VRO::CColour& colour)
{
    SetBackgroundColour(wxColour(colour.m_nRed, colour.m_nGreen, colour.m_nBlue, 255));
    // Setting the colour does not by itself repaint a control already on screen.
    Refresh();
}

} // namespace TARNIX::VWX
