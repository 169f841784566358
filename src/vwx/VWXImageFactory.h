#pragma once

// Images of the program, drawn from the SVG texts of the resource archive's "images" folder at
// the size each use asks for.

#include "vcm/VCMString.h"

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

namespace TARNIX::VWX
{

class CImageFactory
{
public:
    // The archive URL (ending "#zip:") the image files are read below.
    void SetFSPath(const VCM::CString& path) { m_strPath = path; }

    // The image of a message box for its style's icon bit (exclamation 0x100, error 0x200,
    // question 0x400, information 0x800); an invalid bitmap for none.
    wxBitmap GetMessageBoxBitmap(unsigned int style);
    // The application icon in the usual sizes, built once.
    const wxIconBundle& GetTarnixIcon();
    // The image "images/<name>.svg" at size by size pixels; invalid when it cannot be read.
    wxBitmap GetSVGBitmap(const VCM::CString& name, int size);

private:
    VCM::CString m_strPath; // archive URL of the images; empty: none
    wxIconBundle m_oIcon;   // empty until first asked for
};

} // namespace TARNIX::VWX
