#pragma once

// Images of the program, drawn from the SVG texts of the resource archive's "images" folder at
// the size each use asks for:
// | picture                      | file                       | size                         |
// |------------------------------|----------------------------|------------------------------|
// | tree and list position n     | "images/tree-<n>.svg"      | 16, 20 or 24 by size class   |
// | tool-bar tile n              | "images/tb-<n>.svg"        | normal or large by size class|
// | button n (5106 back, 5107 on)| "images/btn-<n>.svg"       | 24                           |
// | message box                  | "images/msg-<kind>.svg"    | 32                           |
// | wizard logo                  | "images/wizardlogo.svg"    | 64                           |
// | application icon             | "images/tarnix.svg"        | 16, 32 and 48                |
// Transparency is the drawing's own (alpha). A picture the archive lacks gives a transparent
// bitmap of the size asked (the message boxes and the icon excepted: none), so that an image
// list or tool bar never holds an invalid one.
//
// Size class, from the display's horizontal resolution, measured once when the factory is
// made: below 120 pixels per inch 0, 120 to 139 1, 140 or more 2.

#include "vcm/VCMString.h"

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/iconbndl.h>

#include <string>
#include <unordered_map>

namespace TARNIX::VWX
{

class CImageFactory
{
public:
    // Measures the display's resolution.
    CImageFactory();
    // At a given horizontal resolution (pixels per inch) instead of the display's.
    explicit CImageFactory(int resolution);
    static int SizeClassFor(int resolution);

    // The archive URL (ending "#zip:") the image files are read below. An archive's pictures
    // are read in one pass at the first use and kept; any other URL is read file by file.
    void SetFSPath(const VCM::CString& path)
    {
        m_strPath = path;
        m_mArchived.clear();
        m_bArchiveRead = false;
    }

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

    // Tree and list pictures: 16, 20 or 24 pixels by size class.
    int GetTreeImageSize() const;
    // The picture of a tree position at GetTreeImageSize.
    wxBitmap GetTreeBitmap(int image);
    // A 24-pixel button picture.
    wxBitmap GetButtonBitmap(int image);
    wxBitmap GetWizardLogoBitmap();
    // A PNG or Windows-bitmap file of the archive's "images" folder as it stands; invalid when
    // missing. The second makes the colour of its top-left pixel transparent and reports it.
    wxBitmap GetBitmapFromPNG(const VCM::CString& name);
    wxBitmap GetBitmapFromFile(const VCM::CString& name, wxColour* colour);
    // The tree position of an issue type's image code: 1..3 give 51..53, 4..15 give 65..76,
    // anything else 50.
    static int GetIssueImage(int code);

private:
    // The file's bytes; empty when it cannot be read.
    std::string ReadFile(const VCM::CString& name) const;
    // Reads the "images" folder of the archive m_strPath names into m_mArchived, once.
    void ReadArchive() const;
    static wxBitmap Transparent(int size);

    VCM::CString m_strPath; // archive URL of the images; empty: none
    // The files of the archive's "images" folder by name below it, read in one pass: a look-up
    // of each file through the toolkit's archive handler reads the archive's directory again.
    mutable std::unordered_map<std::wstring, std::string> m_mArchived;
    mutable bool m_bArchiveRead = false; // m_mArchived holds what the archive has
    int m_nImageSize = 0;                // 0..2, see GetImageSize
    wxIconBundle m_oIcon;                // empty until first asked for
};

} // namespace TARNIX::VWX
