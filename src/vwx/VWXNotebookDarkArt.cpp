/*
 * Sets up notebook art with white and the frame's theme background, read once at construction, or
 * dark grey without a frame.
 */
#include "vwx/VWXNotebookDarkArt.h"

#include "vwx/VWXApplication.h"
#include "vwx/VWXFrameBase.h"

namespace TARNIX::VWX
{

namespace
{

wxColour DarkBase()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetThemeBackgroundColour() : wxColour(45, 45, 48);
}

} // namespace

CNotebookDarkArt::CNotebookDarkArt() : CNotebookArtCmn(DarkBase(), wxColour(L"WHITE")) {}

} // namespace TARNIX::VWX
