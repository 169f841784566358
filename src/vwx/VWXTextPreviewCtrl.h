#pragma once

// A one-line sample text that previews a colour choice on its background.

#include "vcm/VCMString.h"

#include <wx/textctrl.h>

namespace TARNIX::VRO
{
class CColour;
class CFontsInfo;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CTextPreviewCtrl : public wxTextCtrl
{
public:
    CTextPreviewCtrl(wxWindow* parent, const VCM::CString& text, const wxPoint& position,
                     const wxSize& size);

    // The background becomes the colour (opaque); text and font stay.
    void SetDetails(const VRO::CColour& colour);
    // The sample in a display style at the point size: its colours and font (the background
    // pattern is not drawn); the control becomes one character of that font plus 5 pixels
    // high, its width unchanged.
    void SetDetails(const VRO::CFontsInfo& style, int pointSize);
};

} // namespace TARNIX::VWX
