#pragma once

// A one-line sample text that previews a colour choice on its background.

#include "vcm/VCMString.h"

#include <wx/textctrl.h>

#include <functional>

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

// The dialog that edits one display style with a preview of a sample text (the editors'
// style dialog, registered at start-up by the editors): true when the user confirmed it, the
// style then changed. Without a registered dialog nothing is shown and the answer is false.
class CStyleDialog
{
public:
    using TRunner =
        std::function<bool(wxWindow* parent, const VCM::CString& title, const VCM::CString& sample,
                           VRO::CFontsInfo& style, int pointSize)>;
    static bool IsSet();
    static bool Run(wxWindow* parent, const VCM::CString& title, const VCM::CString& sample,
                    VRO::CFontsInfo& style, int pointSize);
};

// The style dialog of CStyleDialog that the editors fill in the program's services.
struct CStyleDialogRunner
{
    CStyleDialog::TRunner m_fRunner;
};

} // namespace TARNIX::VWX
