#pragma once

// A one-line sample text that previews a colour choice on its background.

#include "vcm/VCMString.h"

#include <wx/textctrl.h>

namespace TARNIX::VRO
{
class CColour;
}

namespace TARNIX::VWX
{

class CTextPreviewCtrl : public wxTextCtrl
{
public:
    CTextPreviewCtrl(wxWindow* parent, const VCM::CString& text, const wxPoint& position,
                     const wxSize& size);

    // The background becomes the colour (opaque); text and font stay.
    void SetDetails(const VRO::CColour& colour);
};

} // namespace TARNIX::VWX
