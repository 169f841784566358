/*
 * Shows and edits how differences and merges are displayed for one filter: the diff options, the
 * nine diff styles and the five merge colours. Each page loads the settings into its members
 * before it sets up its controls. The options travel through validators, while the two fonts pages
 * edit a working copy, m_tFonts, and mirror it in previews. Picking a named scheme replaces the
 * copy, and editing one part turns the scheme to custom. Nothing is written here; the owning sheet
 * reads the members through getters on OK.
 */
#include "vwxadmin/VWXMIMEDiffPages.h"

#include "vwx/controls/VWXFontStyles.h"
#include "vwx/controls/VWXTextPreviewCtrl.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwxadmin/VWXMIMEServer.h"

#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/fontdlg.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

// Previews and font dialogs share this one size, so styles differ in face, weight and colour but
// not in height. The merge page does not store a size at all.
constexpr int kPointSize = 10;

// Values without a case of their own, custom among them, give the default styles. Callers
// therefore handle custom before they come here.
const VRO::TDiffFonts& DiffScheme(int scheme)
{
    switch (scheme)
    {
    case VRO::FONTS_SCHEME_CLASSIC:
        return VRO::CMIMEAppConfig::GetDiffClassicFontsScheme();
    case VRO::FONTS_SCHEME_GRAY:
        return VRO::CMIMEAppConfig::GetDiffGrayFontsScheme();
    case VRO::FONTS_SCHEME_DARK:
        return VRO::CMIMEAppConfig::GetDiffDarkFontsScheme();
    default:
        return VRO::CMIMEAppConfig::GetDiffDefaultFontsScheme();
    }
}

// Ties one diff style to its controls and its dialog. The row index is also the index into
// m_apPreviews and the argument of Style(), so rows can be moved only together with the list
// there.
struct TDiffStyleRow
{
    // Text shown in the page's preview control.
    const wchar_t* m_pszPreview;
    // Name of the place in the resource layout that the preview is attached to.
    const wchar_t* m_pszPlace;
    // Title of the dialog that edits the style.
    const wchar_t* m_pszTitle;
    // Text the dialog shows while the style is being edited.
    const wchar_t* m_pszSample;
};

// In the order of the previews: matching, modified, added, deleted, missing, conflict,
// intra-line matching, intra-line modified, selected.
const TDiffStyleRow kDiffStyles[] = {
    {L"Matching Text", L"wndPreviewMatchingFont", L"Select Matching Text Fonts and Colours",
     L"Matching Text"},
    {L"Modified Text", L"wndPreviewModifiedFont", L"Select Modifed Text Fonts and Colours",
     L"Modified Text"},
    {L"Added Text", L"wndPreviewAddedFont", L"Select Inserted Text Fonts and Colours",
     L"Inserted Text"},
    {L"Deleted Text", L"wndPreviewDeletedFont", L"Select Deleted Text Fonts and Colours",
     L"Deleted Text"},
    {L"Missing Line", L"wndPreviewMissingFont", L"Select Missing Lines Fonts and Colours",
     L"Missing Lines"},
    {L"Conflict Line", L"wndPreviewConflictFont", L"Select Conflict Lines Fonts and Colours",
     L"Conflict Lines"},
    {L"Intra-Line Matching Text", L"wndPreviewIntraMatchingFont",
     L"Select Intra-Line Matching Text Fonts and Colours", L"Intra-Line Matching Text"},
    {L"Intra-Line Modified Text", L"wndPreviewIntraModifiedFont",
     L"Select Intra-Line Modified Text Fonts and Colours", L"Intra-Line Modified Text"},
    {L"Selected Text", L"wndPreviewSelectedFont", L"Select Selected Text Fonts and Colours",
     L"Selected Text"},
};

// Each row holds the preview text and the name of its place in the layout. The order must match
// the list in Colour(): row 3, "File 1 & 2 Text", belongs to m_tFile12.
const wchar_t* const kMergePreviews[][2] = {
    {L"Base Text", L"wndPreviewBaseFont"},         {L"File 1 Text", L"wndPreviewFile1Font"},
    {L"File 2 Text", L"wndPreviewFile2Font"},      {L"File 1 & 2 Text", L"wndPreviewFile12Font"},
    {L"Conflict Text", L"wndPreviewConflictFont"},
};

} // namespace

// ---- Options ----

CMIMEAppsPropSheetDiffOptionsPg::CMIMEAppsPropSheetDiffOptionsPg(CPropertySheetBase* sheet,
                                                                 const VRO::TMIMEAppFilter& filter)
    : CDiffOptionsPageBase(sheet, L"FileTypeDiffOptionsPg"), m_tFilter(filter)
{
}

// Loads the values before the validators show them. The two numbers are kept as text, because a
// text validator transfers to a string.
void CMIMEAppsPropSheetDiffOptionsPg::InitialiseResources()
{
    VRO::CMIMEAppConfig config;
    m_bShowLineNo = config.ShowMIMELineNo(m_tFilter);
    m_bShowWhitespace = config.ShowMIMEWhitespace(m_tFilter);
    m_bIgnoreWhitespace = config.IgnoreMIMEWhitespace(m_tFilter);
    m_bIgnoreCase = config.IgnoreMIMECase(m_tFilter);
    m_bInsertSpaces = config.InsertTabSpaces(m_tFilter);
    m_strTabSize.Printf(L"%d", static_cast<int>(config.GetMIMETabSize(m_tFilter)));
    m_strIntraLinePercent.Printf(L"%d",
                                 static_cast<int>(config.GetMIMEIntraLinePercent(m_tFilter)));
}

// The validators point at this page's members, so these have to be loaded first and outlive the
// controls. Controls not found in the layout are skipped and their members keep the loaded value.
void CMIMEAppsPropSheetDiffOptionsPg::OnCreateControls()
{
    InitialiseResources();
    const std::pair<const char*, bool*> boxes[] = {{"chkShowLineNo", &m_bShowLineNo},
                                                   {"chkShowWhitespace", &m_bShowWhitespace},
                                                   {"chkIgnoreWhitespace", &m_bIgnoreWhitespace},
                                                   {"chkIgnoreCase", &m_bIgnoreCase},
                                                   {"chkInsertSpaces", &m_bInsertSpaces}};
    for (const auto& [name, flag] : boxes)
        if (wxWindow* box = FindWindow(XRCID(name)))
            box->SetValidator(wxGenericValidator(flag));
    const std::pair<const char*, wxString*> numbers[] = {
        {"edtTabSize", &m_strTabSize}, {"edtIntralinePercent", &m_strIntraLinePercent}};
    for (const auto& [name, text] : numbers)
        if (wxWindow* edit = FindWindow(XRCID(name)))
            edit->SetValidator(wxTextValidator(wxFILTER_NUMERIC, text));
}

// Converts the edited text at each call: "8" gives 8, and empty text gives 0.
int CMIMEAppsPropSheetDiffOptionsPg::GetTabSizeValue() const
{
    return wxAtoi(m_strTabSize);
}

// Converted in the same way as the tab size, so "70" gives 70 and empty text 0.
int CMIMEAppsPropSheetDiffOptionsPg::GetIntraLinePercentValue() const
{
    return wxAtoi(m_strIntraLinePercent);
}

// Goes through GetTabSizeValue so that the text is converted in one place.
int CMIMEAppsPropSheetDiffOptionsPg::GetTabSize() const
{
    return GetTabSizeValue();
}

int CMIMEAppsPropSheetDiffOptionsPg::GetIntraLinePercent() const
{
    return GetIntraLinePercentValue();
}

// ---- Diff fonts ----

wxBEGIN_EVENT_TABLE(CMIMEAppsPropSheetDiffFontsPg, CPropertySheetPageBase) EVT_BUTTON(
    XRCID("btnSelectMatchingFont"), CMIMEAppsPropSheetDiffFontsPg::OnSelectMatchingFonts)
    EVT_BUTTON(XRCID("btnSelectModifiedFont"), CMIMEAppsPropSheetDiffFontsPg::OnSelectModifiedFonts)
        EVT_BUTTON(XRCID("btnSelectAddedFont"), CMIMEAppsPropSheetDiffFontsPg::OnSelectAddedFonts)
            EVT_BUTTON(XRCID("btnSelectDeletedFont"),
                       CMIMEAppsPropSheetDiffFontsPg::OnSelectDeletedFonts)
                EVT_BUTTON(XRCID("btnSelectMissingFont"),
                           CMIMEAppsPropSheetDiffFontsPg::OnSelectMissingFonts)
                    EVT_BUTTON(XRCID("btnSelectConflictFont"),
                               CMIMEAppsPropSheetDiffFontsPg::OnSelectConflictFonts)
                        EVT_BUTTON(XRCID("btnSelectIntraMatchingFont"),
                                   CMIMEAppsPropSheetDiffFontsPg::OnSelectIntraMatchingFonts)
                            EVT_BUTTON(XRCID("btnSelectIntraModifiedFont"),
                                       CMIMEAppsPropSheetDiffFontsPg::OnSelectIntraModifiedFonts)
                                EVT_BUTTON(XRCID("btnSelectSelectedFont"),
                                           CMIMEAppsPropSheetDiffFontsPg::OnSelectSelectedFonts)
                                    EVT_CHOICE(XRCID("cmbSchemes"),
                                               CMIMEAppsPropSheetDiffFontsPg::OnSelectScheme)
                                        wxEND_EVENT_TABLE()

                                            CMIMEAppsPropSheetDiffFontsPg::
                                                CMIMEAppsPropSheetDiffFontsPg(
                                                    CPropertySheetBase* sheet,
                                                    const VRO::TMIMEAppFilter& filter)
    : CDiffFontsPageBase(sheet, L"FileTypeFontsPreviewPg"), m_tFilter(filter)
{
}

// Maps a row of kDiffStyles to its style in the working copy: 2 is "Added Text" and gives
// m_tAdded. The index must be 0 to 8. The result is a reference, so assigning to it changes
// m_tFonts.
VRO::CFontsInfo& CMIMEAppsPropSheetDiffFontsPg::Style(int style)
{
    VRO::CFontsInfo* styles[] = {
        &m_tFonts.m_tMatching,      &m_tFonts.m_tModified,      &m_tFonts.m_tAdded,
        &m_tFonts.m_tDeleted,       &m_tFonts.m_tMissing,       &m_tFonts.m_tConflict,
        &m_tFonts.m_tIntraMatching, &m_tFonts.m_tIntraModified, &m_tFonts.m_tSelected};
    return *styles[style];
}

// Settles on a valid scheme and fills m_tFonts to match it, so that the two agree before any
// preview is drawn.
void CMIMEAppsPropSheetDiffFontsPg::InitialiseResources()
{
    VRO::CMIMEAppConfig config;
    m_nScheme = config.GetMIMEDiffFontsScheme(m_tFilter);
    // A custom scheme whose styles cannot be read falls back to the default. This must come before
    // the next test, which then loads the default styles.
    if (m_nScheme == VRO::FONTS_SCHEME_CUSTOM && !config.GetMIMEDiffFonts(m_tFilter, m_tFonts))
        m_nScheme = VRO::FONTS_SCHEME_DEFAULT;
    if (m_nScheme != VRO::FONTS_SCHEME_CUSTOM)
    {
        // The range test relies on the named schemes being consecutive values from default to
        // dark.
        if (m_nScheme < VRO::FONTS_SCHEME_DEFAULT || m_nScheme > VRO::FONTS_SCHEME_DARK)
            m_nScheme = VRO::FONTS_SCHEME_DEFAULT;
        // Copies the whole scheme, so later edits change this page's copy and not the shared one.
        m_tFonts = DiffScheme(m_nScheme);
    }
}

void CMIMEAppsPropSheetDiffFontsPg::ShowPreviews()
{
    for (int i = 0; i < 9; ++i)
        if (m_apPreviews[i])
            m_apPreviews[i]->SetDetails(Style(i), kPointSize);
}

// The styles must be loaded before the previews are drawn, and the scheme must be known before the
// choice is set.
void CMIMEAppsPropSheetDiffFontsPg::OnCreateControls()
{
    InitialiseResources();
    for (int i = 0; i < 9; ++i)
    {
        // One index selects the preview, its place in the layout and, in ShowPreviews, its style.
        m_apPreviews[i] = new CTextPreviewCtrl(this, kDiffStyles[i].m_pszPreview, wxDefaultPosition,
                                               wxDefaultSize);
        CWindow::AttachCtrl(kDiffStyles[i].m_pszPlace, m_apPreviews[i]);
    }
    ShowPreviews();
    m_pSchemes = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbSchemes")));
    if (!m_pSchemes)
        return;
    // The position of a name is its scheme value: the selection is set from m_nScheme here and
    // read back as a scheme in SelectScheme. A new scheme needs its name at the matching position.
    for (const wchar_t* name : {L"Custom", L"Default", L"Classic", L"Gray", L"Dark"})
        m_pSchemes->Append(name);
    // Setting the selection from code sends no choice event, so the styles just loaded are not
    // replaced.
    m_pSchemes->SetSelection(m_nScheme);
}

// The dialog works on a copy, so leaving it without accepting changes neither the style nor the
// scheme.
void CMIMEAppsPropSheetDiffFontsPg::SelectStyle(int style)
{
    VRO::CFontsInfo edited = Style(style);
    if (!CStyleDialog::Run(this, kDiffStyles[style].m_pszTitle, kDiffStyles[style].m_pszSample,
                           edited, kPointSize))
        return;
    Style(style) = edited;
    if (m_apPreviews[style])
        m_apPreviews[style]->SetDetails(edited, kPointSize);
    // An accepted edit no longer fits a named scheme. Starting from Dark and editing the added
    // text gives Custom with eight dark styles and one changed. If the scheme stayed Dark, the
    // sheet would store only its number and the edit would be lost.
    m_nScheme = VRO::FONTS_SCHEME_CUSTOM;
    if (m_pSchemes)
        m_pSchemes->SetSelection(0);
}

// Applies a row of the choice as the scheme and redraws the previews from it.
void CMIMEAppsPropSheetDiffFontsPg::SelectScheme(int item)
{
    m_nScheme = item;
    // Custom keeps the styles on display, which makes the last scheme shown the starting point for
    // edits.
    if (item == VRO::FONTS_SCHEME_CUSTOM)
        return;
    // A row outside the named schemes, such as wxNOT_FOUND, becomes the default, and the choice is
    // moved to show it.
    if (item < VRO::FONTS_SCHEME_DEFAULT || item > VRO::FONTS_SCHEME_DARK)
    {
        m_nScheme = VRO::FONTS_SCHEME_DEFAULT;
        if (m_pSchemes)
            m_pSchemes->SetSelection(m_nScheme);
    }
    // Replaces all nine styles, including edits made under custom since the page was opened.
    m_tFonts = DiffScheme(m_nScheme);
    ShowPreviews();
}

void CMIMEAppsPropSheetDiffFontsPg::OnSelectScheme(wxCommandEvent& event)
{
    SelectScheme(event.GetSelection());
}

// ---- Merge fonts ----

wxBEGIN_EVENT_TABLE(CMIMEAppsPropSheetMergeFontsPg,
                    CPropertySheetPageBase) EVT_BUTTON(XRCID("btnSelectFont"),
                                                       CMIMEAppsPropSheetMergeFontsPg::OnSelectFont)
    EVT_BUTTON(XRCID("btnSelectBaseFont"), CMIMEAppsPropSheetMergeFontsPg::OnSelectBaseFonts)
        EVT_BUTTON(XRCID("btnSelectFile1Font"), CMIMEAppsPropSheetMergeFontsPg::OnSelectFile1Fonts)
            EVT_BUTTON(XRCID("btnSelectFile2Font"),
                       CMIMEAppsPropSheetMergeFontsPg::OnSelectFile2Fonts)
                EVT_BUTTON(XRCID("btnSelectFile12Font"),
                           CMIMEAppsPropSheetMergeFontsPg::OnSelectFile12Fonts)
                    EVT_BUTTON(XRCID("btnSelectConflictFont"),
                               CMIMEAppsPropSheetMergeFontsPg::OnSelectConflictFonts)
                        EVT_CHOICE(XRCID("cmbSchemes"),
                                   CMIMEAppsPropSheetMergeFontsPg::OnSelectScheme)
                            wxEND_EVENT_TABLE()

                                CMIMEAppsPropSheetMergeFontsPg::CMIMEAppsPropSheetMergeFontsPg(
                                    CPropertySheetBase* sheet, const VRO::TMIMEAppFilter& filter)
    : CMergeFontsPageBase(sheet, L"FileTypeMergeFontsPreviewPg"), m_tFilter(filter)
{
}

// Maps a row of kMergePreviews to its colour in the working copy; the index must be 0 to 4. As
// with Style(), assigning to the result changes m_tFonts.
VRO::CColour& CMIMEAppsPropSheetMergeFontsPg::Colour(int colour)
{
    VRO::CColour* colours[] = {&m_tFonts.m_tBase, &m_tFonts.m_tFile1, &m_tFonts.m_tFile2,
                               &m_tFonts.m_tFile12, &m_tFonts.m_tConflict};
    return *colours[colour];
}

// The merge page has only two schemes, so a value other than custom is treated as the default, as
// is a custom one whose fonts cannot be read.
void CMIMEAppsPropSheetMergeFontsPg::InitialiseResources()
{
    VRO::CMIMEAppConfig config;
    m_nScheme = config.GetMIMEMergeFontsScheme(m_tFilter);
    if (m_nScheme == VRO::FONTS_SCHEME_CUSTOM && !config.GetMIMEMergeFonts(m_tFilter, m_tFonts))
        m_nScheme = VRO::FONTS_SCHEME_DEFAULT;
    if (m_nScheme != VRO::FONTS_SCHEME_CUSTOM)
    {
        m_nScheme = VRO::FONTS_SCHEME_DEFAULT;
        m_tFonts = VRO::CMIMEAppConfig::GetMergeDefaultFontsScheme();
    }
}

// All five parts share one text style and differ only in background. The background is set on a
// copy, which leaves the one in m_tText as it was.
void CMIMEAppsPropSheetMergeFontsPg::ShowPreview(int colour)
{
    if (!m_apPreviews[colour])
        return;
    VRO::CFontsInfo style = m_tFonts.m_tText;
    style.m_tBackColour = Colour(colour);
    m_apPreviews[colour]->SetDetails(style, kPointSize);
}

void CMIMEAppsPropSheetMergeFontsPg::UpdatePreviewCtrls()
{
    for (int i = 0; i < 5; ++i)
        ShowPreview(i);
}

// Loads the fonts first, since both the previews and the selected scheme come from them.
void CMIMEAppsPropSheetMergeFontsPg::OnCreateControls()
{
    InitialiseResources();
    for (int i = 0; i < 5; ++i)
    {
        m_apPreviews[i] =
            new CTextPreviewCtrl(this, kMergePreviews[i][0], wxDefaultPosition, wxDefaultSize);
        CWindow::AttachCtrl(kMergePreviews[i][1], m_apPreviews[i]);
    }
    UpdatePreviewCtrls();
    m_pSchemes = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbSchemes")));
    if (!m_pSchemes)
        return;
    // The two rows must stay in this order, because the row number is used as the scheme value.
    m_pSchemes->Append(L"Custom");
    m_pSchemes->Append(L"Default");
    m_pSchemes->SetSelection(m_nScheme);
}

// Called after each accepted font or colour, so that the sheet stores the edited fonts and not
// just a scheme number. Setting the selection sends no event, so SelectScheme does not run and
// overwrite them.
void CMIMEAppsPropSheetMergeFontsPg::MakeCustom()
{
    m_nScheme = VRO::FONTS_SCHEME_CUSTOM;
    if (m_pSchemes)
        m_pSchemes->SetSelection(0);
}

// Turns the stored text style into the font the dialog opens with; TakeFont does the reverse.
// Style and weight are converted because the settings keep them in their own form.
wxFontData CMIMEAppsPropSheetMergeFontsPg::GetFontData() const
{
    const VRO::CFontsInfo& text = m_tFonts.m_tText;
    wxFontData data;
    data.SetInitialFont(wxFont(wxFontInfo(kPointSize)
                                   .Style(FontStyleFromSetting(text.m_nStyle))
                                   .Weight(FontWeightFromSetting(text.m_nWeight))
                                   .Underlined(text.m_bUnderlined)
                                   .FaceName(text.m_strFaceName)));
    // Switches off the dialog's effects controls, where the platform's dialog has them.
    data.EnableEffects(false);
    // Equal limits leave a single size to choose, as the size is not part of the setting.
    data.SetRange(kPointSize, kPointSize);
    return data;
}

// Takes over everything but the size. The font is common to the five parts, so all previews are
// redrawn and not just one.
void CMIMEAppsPropSheetMergeFontsPg::TakeFont(const wxFont& font)
{
    VRO::CFontsInfo& text = m_tFonts.m_tText;
    text.m_nStyle = FontStyleToSetting(font.GetStyle());
    text.m_nWeight = FontWeightToSetting(font.GetNumericWeight());
    text.m_strFaceName = font.GetFaceName();
    text.m_bUnderlined = font.GetUnderlined();
    UpdatePreviewCtrls();
    MakeCustom();
}

// The settings change only after OK; a cancelled dialog leaves both font and scheme alone.
void CMIMEAppsPropSheetMergeFontsPg::OnSelectFont(wxCommandEvent&)
{
    wxFontDialog dialog(this, GetFontData());
    if (dialog.ShowModal() != wxID_OK)
        return;
    TakeFont(dialog.GetFontData().GetChosenFont());
}

// Stores red, green and blue only; an alpha value in the chosen colour is dropped. The colour
// belongs to one part, so redrawing its own preview is enough.
void CMIMEAppsPropSheetMergeFontsPg::TakeColour(int colour, const wxColour& chosen)
{
    Colour(colour) = VRO::CColour(chosen.Red(), chosen.Green(), chosen.Blue());
    ShowPreview(colour);
    MakeCustom();
}

void CMIMEAppsPropSheetMergeFontsPg::SelectColour(int colour)
{
    const VRO::CColour& current = Colour(colour);
    wxColourData data;
    // Opens the dialog on the part's present colour, so confirming without a change keeps the
    // colour, though the scheme still becomes custom.
    data.SetColour(wxColour(current.m_nRed, current.m_nGreen, current.m_nBlue));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    TakeColour(colour, dialog.GetColourData().GetColour());
}

// Works like the diff page's method, with the default as the only named scheme.
void CMIMEAppsPropSheetMergeFontsPg::SelectScheme(int item)
{
    m_nScheme = item;
    // The current font and colours stay as the base for further edits.
    if (item == VRO::FONTS_SCHEME_CUSTOM)
        return;
    // A row that is neither custom nor default, such as wxNOT_FOUND, is turned into the default
    // and shown as such in the choice.
    if (item != VRO::FONTS_SCHEME_DEFAULT)
    {
        m_nScheme = VRO::FONTS_SCHEME_DEFAULT;
        if (m_pSchemes)
            m_pSchemes->SetSelection(m_nScheme);
    }
    // Replaces the shared text font along with the five colours, so every preview has to be
    // redrawn.
    m_tFonts = VRO::CMIMEAppConfig::GetMergeDefaultFontsScheme();
    UpdatePreviewCtrls();
}

void CMIMEAppsPropSheetMergeFontsPg::OnSelectScheme(wxCommandEvent& event)
{
    SelectScheme(event.GetSelection());
}

} // namespace TARNIX::VWX
