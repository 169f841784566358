/*
 * Edits the compare options in a sheet of two pages. Each page loads its own members from the
 * client options when its controls are made, the user changes those members, and COptions::OnOk
 * collects them through the getters and stores them. The general page binds its boxes to flags by
 * validators and packs four of them into one mask. The font page keeps four styles and a scheme
 * number that must stay in step: picking a scheme replaces the styles, and editing a style turns
 * the scheme to Custom.
 */
#include "VWCOptions.h"

#include "vro/VROOptionsConfig.h"
#include "vwc/VWCCompareWnd.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXFontStyles.h"
#include "vwx/controls/VWXTextPreviewCtrl.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwxeditors/VWXTextFontSelDlg.h"

#include <wx/checkbox.h>
#include <wx/settings.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWC
{

namespace
{

// Used for the previews and the font dialog only; the point size is not among the values stored on
// OK.
constexpr int kPreviewPointSize = 10;
constexpr int kGeneralIcon = 46;

// Reads the system's GUI font at the moment of the call and turns style and weight into the
// numbers the options use. The size is not returned.
void GuiFont(int& style, int& weight, VCM::CString& face, bool& underlined)
{
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    style = VWX::FontStyleToSetting(font.GetStyle());
    weight = VWX::FontWeightToSetting(font.GetNumericWeight());
    face = font.GetFaceName();
    underlined = font.GetUnderlined();
}

} // namespace

COptions::COptions(wxWindow* parent)
    : CTreeBookPropertySheet(
          parent, L"Comparer Options",
          CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TAdminGuideChapter>(4), 6,
                                           VCM::CString())
              .wc_str(),
          L"CompareOptionsPropSheet", kGeneralIcon, VWX::CDlgConfig::SIZE_MEDIUM)
{
    m_pGenPg = new COptionsGenPg(this);
    m_pFontPg = new COptionsFontPg(this);
    AddPage(m_pGenPg, L"General", true);
    AddPage(m_pFontPg, L"Fonts", false);
}

// Stores the values one after the other and stops at the first that fails. The base OnOk is then
// not reached, but values stored before the failure stay stored.
bool COptions::OnOk()
{
    VRO::COptionsConfig options;
    // The styles are written only for Custom, and before the scheme number, so a failed write of
    // the styles leaves the stored scheme as it was. A built-in scheme is stored by its number
    // alone.
    if (m_pFontPg->GetFontsScheme() == VRO::FONTS_SCHEME_CUSTOM &&
        !options.SetCompareFonts(m_pFontPg->GetFonts()))
        return false;
    if (!options.SetCompareFontsScheme(static_cast<VRO::TFontsScheme>(m_pFontPg->GetFontsScheme())))
        return false;
    if (!options.SetCompareAutoLoad(m_pGenPg->GetAutoLoad()))
        return false;
    if (!options.SetCompareListOptions(m_pGenPg->GetListOptions()))
        return false;
    return CTreeBookPropertySheet::OnOk();
}

// General -----------------------------------------------------------------------------------------

COptionsGenPg::COptionsGenPg(VWX::CPropertySheetBase* sheet)
    : CPropertySheetPageBase(sheet, L"CompareOptionsPg")
{
}

void COptionsGenPg::InitialiseResources()
{
    VRO::COptionsConfig options;
    // One bit per kind of entry: a stored 5 is 0x1 + 0x4, so matching and new-left are ticked and
    // the other two are not.
    const int list = options.GetCompareListOptions();
    m_bShowMatching = (list & SHOW_MATCHING) != 0;
    m_bShowModified = (list & SHOW_MODIFIED) != 0;
    m_bShowNewLeft = (list & SHOW_NEW_LEFT) != 0;
    m_bShowNewRight = (list & SHOW_NEW_RIGHT) != 0;
    m_bAutoLoad = options.GetCompareAutoLoad();
}

void COptionsGenPg::OnCreateControls()
{
    // Must come before the validators are attached and shown, as they take the starting state of
    // the boxes from these flags.
    InitialiseResources();
    const std::pair<const char*, bool*> boxes[] = {{"chkAutoLoad", &m_bAutoLoad},
                                                   {"chkShowMatching", &m_bShowMatching},
                                                   {"chkShowModified", &m_bShowModified},
                                                   {"chkShowNewLeft", &m_bShowNewLeft},
                                                   {"chkShowNewRight", &m_bShowNewRight}};
    // Each validator holds the address of a member, so a transfer from the window writes straight
    // into the flag. A box that the resource lacks is skipped and its flag keeps the loaded value.
    for (const auto& [name, flag] : boxes)
        if (wxWindow* box = FindWindow(XRCID(name)))
            box->SetValidator(wxGenericValidator(flag));
}

// The reverse of the unpacking in InitialiseResources: matching and new-right alone give 0x1 | 0x8
// = 9, all four give 15, none gives 0.
int COptionsGenPg::GetListOptions() const
{
    return (m_bShowMatching ? SHOW_MATCHING : 0) | (m_bShowModified ? SHOW_MODIFIED : 0) |
           (m_bShowNewLeft ? SHOW_NEW_LEFT : 0) | (m_bShowNewRight ? SHOW_NEW_RIGHT : 0);
}

// Fonts -------------------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(COptionsFontPg, VWX::CPropertySheetPageBase)
    EVT_BUTTON(XRCID("btnSelectMatchingFont"), COptionsFontPg::OnSelectMatchingFonts)
        EVT_BUTTON(XRCID("btnSelectModifiedFont"), COptionsFontPg::OnSelectModifiedFonts)
            EVT_BUTTON(XRCID("btnSelectAddedFont"), COptionsFontPg::OnSelectAddedFonts)
                EVT_BUTTON(XRCID("btnSelectDeletedFont"), COptionsFontPg::OnSelectDeletedFonts)
                    EVT_CHOICE(XRCID("cmbSchemes"), COptionsFontPg::OnSelectScheme)
                        wxEND_EVENT_TABLE()

                            COptionsFontPg::COptionsFontPg(VWX::CPropertySheetBase* sheet)
    : CPropertySheetPageBase(sheet, L"CompareFontsPreviewPg")
{
}

// Maps 0 to 3 to the styles in the order of m_apPreviews; another number gives the matching style.
// The result refers into m_tFonts, so SelectFont can assign through it.
VRO::CFontsInfo& COptionsFontPg::Style(int which)
{
    switch (which)
    {
    case 1:
        return m_tFonts.m_tModified;
    case 2:
        return m_tFonts.m_tAdded;
    case 3:
        return m_tFonts.m_tDeleted;
    default:
        return m_tFonts.m_tMatching;
    }
}

void COptionsFontPg::InitialiseResources()
{
    int style = 0, weight = 0;
    VCM::CString face;
    bool underlined = false;
    // The GUI font goes into GetCompareFonts below along with the styles to fill.
    GuiFont(style, weight, face, underlined);
    VRO::COptionsConfig options;
    m_nScheme = options.GetCompareFontsScheme();
    if (!options.GetCompareFonts(m_tFonts, style, weight, face, underlined))
    {
        // A custom scheme that cannot be read opens, and stays, as Default.
        m_nScheme = VRO::FONTS_SCHEME_DEFAULT;
        options.SetCompareFontsScheme(VRO::FONTS_SCHEME_DEFAULT);
    }
}

void COptionsFontPg::ShowPreviews()
{
    for (int i = 0; i < 4; ++i)
        if (m_apPreviews[i])
            m_apPreviews[i]->SetDetails(Style(i), kPreviewPointSize);
}

void COptionsFontPg::OnCreateControls()
{
    InitialiseResources();
    const wchar_t* texts[] = {L"Matching Items", L"Changed Items", L"Added Items",
                              L"Missing Items"};
    const wchar_t* places[] = {L"wndPreviewMatchingFont", L"wndPreviewModifiedFont",
                               L"wndPreviewAddedFont", L"wndPreviewDeletedFont"};
    // Texts, places and previews share one index, the same as in Style(). A change of order has to
    // be made in all of them and in the numbers passed to SelectFont.
    for (int i = 0; i < 4; ++i)
    {
        m_apPreviews[i] =
            new VWX::CTextPreviewCtrl(this, texts[i], wxDefaultPosition, wxDefaultSize);
        VWX::CWindow::AttachCtrl(places[i], m_apPreviews[i]);
    }
    ShowPreviews();
    m_pSchemes = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbSchemes")));
    if (!m_pSchemes)
        return;
    // The position in the list is the scheme number, since OnSelectScheme takes GetSelection() as
    // the scheme. Names must keep the order of the VRO scheme constants, with Custom at 0.
    for (const wchar_t* name : {L"Custom", L"Default", L"Classic", L"Gray"})
        m_pSchemes->Append(name);
    // A number outside 0 to 3 is shown as entry 1, Default.
    m_pSchemes->SetSelection(m_nScheme >= 0 && m_nScheme <= 3 ? m_nScheme : 1);
}

// Edits a single style, starting from its present value; cancelling changes nothing. The other
// three styles stay as they are, so editing one style under Gray gives a custom set of one new and
// three Gray styles.
void COptionsFontPg::SelectFont(int which, const wchar_t* title, const wchar_t* sample)
{
    VWX::CTextFontSelDlg dialog(this, title, sample, Style(which), kPreviewPointSize);
    if (dialog.ShowModal() != wxID_OK)
        return;
    Style(which) = dialog.GetFonts();
    if (m_apPreviews[which])
        m_apPreviews[which]->SetDetails(Style(which), kPreviewPointSize);
    // The styles no longer equal a built-in scheme, and only Custom makes OnOk store them.
    // SetSelection sends no event, so OnSelectScheme does not run here.
    m_nScheme = VRO::FONTS_SCHEME_CUSTOM;
    if (m_pSchemes)
        m_pSchemes->SetSelection(0);
}

void COptionsFontPg::OnSelectMatchingFonts(wxCommandEvent&)
{
    SelectFont(0, L"Select Matching Items Fonts and Colours", L"Matching Items");
}

void COptionsFontPg::OnSelectModifiedFonts(wxCommandEvent&)
{
    SelectFont(1, L"Select Changed Items Fonts and Colours", L"Changed Text");
}

void COptionsFontPg::OnSelectAddedFonts(wxCommandEvent&)
{
    SelectFont(2, L"Select Added Items Fonts and Colours", L"Added Items");
}

void COptionsFontPg::OnSelectDeletedFonts(wxCommandEvent&)
{
    SelectFont(3, L"Select Missing Items Fonts and Colours", L"Missing Text");
}

void COptionsFontPg::OnSelectScheme(wxCommandEvent&)
{
    m_nScheme = m_pSchemes ? m_pSchemes->GetSelection() : VRO::FONTS_SCHEME_DEFAULT;
    // Custom keeps the styles now shown as its starting point, so there is nothing to load or
    // redraw.
    if (m_nScheme == VRO::FONTS_SCHEME_CUSTOM)
        return;
    // Also catches wxNOT_FOUND (-1), which GetSelection returns when no entry is selected.
    if (m_nScheme < VRO::FONTS_SCHEME_DEFAULT || m_nScheme > VRO::FONTS_SCHEME_GRAY)
    {
        m_nScheme = VRO::FONTS_SCHEME_DEFAULT;
        if (m_pSchemes)
            m_pSchemes->SetSelection(VRO::FONTS_SCHEME_DEFAULT);
    }
    // The assignment replaces all four styles, so the GUI font has to be set after it or it would
    // be lost.
    m_tFonts = VRO::GetCompareFontsScheme(m_nScheme);
    int style = 0, weight = 0;
    VCM::CString face;
    bool underlined = false;
    GuiFont(style, weight, face, underlined);
    m_tFonts.SetFont(style, weight, face, underlined);
    ShowPreviews();
}

} // namespace TARNIX::VWC
