/*
 * Builds the light tab art, reading the system button colour at construction.
 */
#include "vwx/controls/VWXNotebookLightArt.h"

#include <wx/settings.h>

namespace TARNIX::VWX
{

CNotebookLightArt::CNotebookLightArt()
    : CNotebookArtCmn(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE), wxColour(L"BLACK"))
{
}

} // namespace TARNIX::VWX
