#pragma once

// Images of the program, drawn from the SVG texts of the resource archive's "images" folder at
// the size each use asks for.

#include "vcm/VCMString.h"

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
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

    // Size class of the node images: 0 16-pixel, 1 20-pixel, 2 24-pixel.
    int GetImageSize() const { return m_nImageSize; }
    void SetImageSize(int size) { m_nImageSize = size < 0 || size > 2 ? 0 : size; }
    // Tool-bar bitmap sizes: normal 16, 20 or 24 pixels, large 24, 32 or 40 by image size.
    wxSize GetTBSize() const;
    wxSize GetLargeTBSize() const;
    // One tool-bar image, "images/tb-<number>.svg", at the normal or large size; a picture
    // the archive lacks gives a transparent bitmap of that size, so a bar never holds an
    // invalid one.
    wxBitmap GetToolbarBitmap(int image, bool large, bool disabled);

private:
    VCM::CString m_strPath; // archive URL of the images; empty: none
    int m_nImageSize = 0;   // 0..2, see GetImageSize
    wxIconBundle m_oIcon;   // empty until first asked for
};

} // namespace TARNIX::VWX
