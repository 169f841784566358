/*
 * Supplies the dark tab palette, with its base colour taken from the main frame.
 */
#include "vwx/controls/VWXNotebookDarkArt.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"

namespace TARNIX::VWX
{

namespace
{

wxColour DarkBase()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    // Without a frame a fixed dark grey serves.
    return frame ? frame->GetThemeBackgroundColour() : wxColour(45, 45, 48);
}

} // namespace

CNotebookDarkArt::CNotebookDarkArt() : CNotebookArtCmn(DarkBase(), wxColour(L"WHITE")) {}

} // namespace TARNIX::VWX
