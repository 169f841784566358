#pragma once

// Edits one display style of the difference, merge and compare views (font style, weight,
// underline, face, text and background colour, hatched background) on a copy: the caller's
// style changes only when it takes GetFonts() after OK. The point size is the caller's and
// never changes. Layout: the resource "FileTypeFontsSelectDlg".

#include "vro/VROColours.h"
#include "vwx/dialogs/VWXDialog.h"

namespace TARNIX::VWX
{

class CTextPreviewCtrl;

class CTextFontSelDlg : public CDialog
{
public:
    CTextFontSelDlg(wxWindow* parent, const VCM::CString& title, const VCM::CString& sample,
                    const VRO::CFontsInfo& style, int pointSize);
    ~CTextFontSelDlg() override;

    VRO::CFontsInfo GetFonts() const { return m_oStyle; }
    CTextPreviewCtrl* GetPreview() const { return m_pPreview; }
    // The font the style shows in, at the dialog's point size.
    wxFont GetStyleFont() const;

    // Take a chosen colour or font as the colour or font dialog would give it.
    void SetStyleTextColour(const wxColour& colour);
    void SetStyleBackgroundColour(const wxColour& colour);
    // Face, style, weight and underline of the font; never its size.
    void SetStyleFont(const wxFont& font);

private:
    void ShowStyle();
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnSelectTextColour(wxCommandEvent& event);
    void OnSelectTextFont(wxCommandEvent& event);
    void OnSelectBackgroundColour(wxCommandEvent& event);
    void OnCheckCrosshatch(wxCommandEvent& event);

    CTextPreviewCtrl* m_pPreview = nullptr; // child; replaces "wndPreviewFont"
    VRO::CFontsInfo m_oStyle;               // the style being edited
    int m_nPointSize;                       // size the style is shown at; fixed
};

} // namespace TARNIX::VWX
