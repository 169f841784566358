/*
 * Loads the dialog from its XRC resource, puts a live preview in the placeholder and edits a copy
 * of the style. The colour and font buttons open the standard wx dialogs and pass an accepted
 * choice to the public setters, while the hatch box writes the brush directly. Each of these
 * changes ends in ShowStyle, which hands the whole style to the preview again.
 */
#include "vwxeditors/VWXTextFontSelDlg.h"

#include "vcm/VCMResources.h"
#include "vwx/controls/VWXFontStyles.h"
#include "vwx/controls/VWXTextPreviewCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/fontdlg.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
// Serves as the resource file's name and as the dialog's name inside it, so both have to change
// together.
const wchar_t* const RESOURCE = L"FileTypeFontsSelectDlg";

// Alpha is not carried over: red 255, green 128, blue 0 at half transparency is stored as 255,
// 128, 0 and comes back opaque from FromColour.
VRO::CColour ToColour(const wxColour& colour)
{
    return VRO::CColour(colour.Red(), colour.Green(), colour.Blue());
}

wxColour FromColour(const VRO::CColour& colour)
{
    return wxColour(colour.m_nRed, colour.m_nGreen, colour.m_nBlue);
}
} // namespace

CTextFontSelDlg::CTextFontSelDlg(wxWindow* parent, const VCM::CString& title,
                                 const VCM::CString& sample, const VRO::CFontsInfo& style,
                                 int pointSize)
    : m_oStyle(style), m_nPointSize(pointSize)
{
    wxXmlResource* resources = wxXmlResource::Get();
    // After a failed load the object exists without preview, sizer or bound buttons; ShowStyle
    // tests for the first two so that the setters still work.
    if (!resources->Load(VCM::CResourcePath(RESOURCE)) ||
        !resources->LoadDialog(this, parent, RESOURCE))
        return;
    SetTitle(title);
    m_pPreview = new CTextPreviewCtrl(this, sample, wxDefaultPosition, wxDefaultSize);
    CWindow::AttachCtrl(L"wndPreviewFont", m_pPreview);
    ShowStyle();
    if (auto* hatch = XRCCTRL(*this, "chkCrosshatchBackground", wxCheckBox))
        hatch->SetValue(m_oStyle.m_nBackBrush == VRO::BRUSH_HATCHED);
    Bind(wxEVT_BUTTON, &CTextFontSelDlg::OnOK, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &CTextFontSelDlg::OnCancel, this, XRCID("btnCancel"));
    Bind(wxEVT_BUTTON, &CTextFontSelDlg::OnSelectTextColour, this, XRCID("btnSelectTextColour"));
    Bind(wxEVT_BUTTON, &CTextFontSelDlg::OnSelectTextFont, this, XRCID("btnSelectTextFont"));
    Bind(wxEVT_BUTTON, &CTextFontSelDlg::OnSelectBackgroundColour, this,
         XRCID("btnSelectBackgroundColour"));
    Bind(wxEVT_CHECKBOX, &CTextFontSelDlg::OnCheckCrosshatch, this,
         XRCID("chkCrosshatchBackground"));
    // The button has an XRC id instead of wxID_CANCEL, which wx looks for by default, so Escape
    // has to be tied to it here.
    SetEscapeId(XRCID("btnCancel"));
    // Measured last, so that the preview and its style count towards the dialog's least size.
    GetSizer()->SetSizeHints(this);
}

CTextFontSelDlg::~CTextFontSelDlg()
{
    wxXmlResource::Get()->Unload(VCM::CResourcePath(RESOURCE));
}

wxFont CTextFontSelDlg::GetStyleFont() const
{
    return wxFont(wxFontInfo(m_nPointSize)
                      .Style(FontStyleFromSetting(m_oStyle.m_nStyle))
                      .Weight(FontWeightFromSetting(m_oStyle.m_nWeight))
                      .Underlined(m_oStyle.m_bUnderlined)
                      .FaceName(m_oStyle.m_strFaceName));
}

void CTextFontSelDlg::ShowStyle()
{
    if (m_pPreview)
        m_pPreview->SetDetails(m_oStyle, m_nPointSize);
    if (GetSizer())
        Layout();
}

void CTextFontSelDlg::SetStyleTextColour(const wxColour& colour)
{
    m_oStyle.m_tTextColour = ToColour(colour);
    ShowStyle();
}

void CTextFontSelDlg::SetStyleBackgroundColour(const wxColour& colour)
{
    m_oStyle.m_tBackColour = ToColour(colour);
    ShowStyle();
}

// The reverse of GetStyleFont: the setting conversions used in both have to mirror each other, or
// a font accepted unchanged would alter the style.
void CTextFontSelDlg::SetStyleFont(const wxFont& font)
{
    m_oStyle.m_nStyle = FontStyleToSetting(font.GetStyle());
    m_oStyle.m_nWeight = FontWeightToSetting(font.GetWeight());
    m_oStyle.m_strFaceName = font.GetFaceName();
    m_oStyle.m_bUnderlined = font.GetUnderlined();
    ShowStyle();
}

void CTextFontSelDlg::OnOK(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

void CTextFontSelDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CTextFontSelDlg::OnSelectTextColour(wxCommandEvent&)
{
    wxColourData data;
    data.SetColour(FromColour(m_oStyle.m_tTextColour));
    wxColourDialog dialog(this, &data);
    // The choice is read from the dialog, which works on its own copy of data; on Cancel the style
    // stays untouched.
    if (dialog.ShowModal() == wxID_OK)
        SetStyleTextColour(dialog.GetColourData().GetColour());
}

void CTextFontSelDlg::OnSelectBackgroundColour(wxCommandEvent&)
{
    wxColourData data;
    data.SetColour(FromColour(m_oStyle.m_tBackColour));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() == wxID_OK)
        SetStyleBackgroundColour(dialog.GetColourData().GetColour());
}

void CTextFontSelDlg::OnSelectTextFont(wxCommandEvent&)
{
    wxFontData data;
    data.SetInitialFont(GetStyleFont());
    data.EnableEffects(false);
    // Equal limits pin the size, so a 10 point style offers only 10. Not every platform honours
    // the range, but SetStyleFont ignores the size anyway.
    data.SetRange(m_nPointSize, m_nPointSize);
    wxFontDialog dialog(this, data);
    if (dialog.ShowModal() == wxID_OK)
        SetStyleFont(dialog.GetFontData().GetChosenFont());
}

void CTextFontSelDlg::OnCheckCrosshatch(wxCommandEvent& event)
{
    m_oStyle.m_nBackBrush = event.IsChecked() ? VRO::BRUSH_HATCHED : VRO::BRUSH_SOLID;
    ShowStyle();
}

} // namespace TARNIX::VWX
