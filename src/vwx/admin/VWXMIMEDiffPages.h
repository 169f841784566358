#pragma once

// The file-type pages of the diff views and the merge tool: the comparison options of a
// filter, the styles of the diff panes and those of the merged result, each with its scheme
// (0 the styles edited here, any other a built-in set). The pages load the filter's stored
// values when their controls are built and hand them out through their getters; the dialog
// that holds them stores them on OK.

#include "vro/VROMIMEAppConfig.h"
#include "vwx/diff/VWXDiffOptions.h"

#include <wx/fontdata.h>

class wxChoice;

namespace TARNIX::VWX
{

class CTextPreviewCtrl;

class CMIMEAppsPropSheetDiffOptionsPg : public CDiffOptionsPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    CMIMEAppsPropSheetDiffOptionsPg(CPropertySheetBase* sheet, const VRO::TMIMEAppFilter& filter);

    void OnCreateControls() override;
    void InitialiseResources();

    bool ShowLineNumbers() const override { return m_bShowLineNo; }
    bool ShowWhitespace() const override { return m_bShowWhitespace; }
    bool IgnoreWhitespace() const override { return m_bIgnoreWhitespace; }
    bool IgnoreCase() const override { return m_bIgnoreCase; }
    bool InsertTabSpaces() const override { return m_bInsertSpaces; }
    // As entered (the leading whole number, 0 for none); the views keep them in range.
    int GetTabSize() const override;
    int GetIntraLinePercent() const override;
    // The numbers as typed (leading digits with an optional sign; 0 for none).
    int GetTabSizeValue() const;
    int GetIntraLinePercentValue() const;

private:
    VRO::TMIMEAppFilter m_tFilter;
    bool m_bShowLineNo = false;
    bool m_bShowWhitespace = false;
    bool m_bIgnoreWhitespace = false;
    bool m_bIgnoreCase = false;
    bool m_bInsertSpaces = true;
    wxString m_strTabSize;
    wxString m_strIntraLinePercent;
};

class CMIMEAppsPropSheetDiffFontsPg : public CDiffFontsPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    CMIMEAppsPropSheetDiffFontsPg(CPropertySheetBase* sheet, const VRO::TMIMEAppFilter& filter);

    void OnCreateControls() override;
    void InitialiseResources();
    VRO::TFontsScheme GetFontsScheme() const override
    {
        return static_cast<VRO::TFontsScheme>(m_nScheme);
    }
    VRO::TDiffFonts GetFonts() const override { return m_tFonts; }
    CTextPreviewCtrl* GetPreview(int style) const { return m_apPreviews[style]; }
    // Opens the style dialog of one of the nine styles (in the order of the previews).
    void SelectStyle(int style);
    void SelectScheme(int item);

    void OnSelectMatchingFonts(wxCommandEvent&) { SelectStyle(0); }
    void OnSelectModifiedFonts(wxCommandEvent&) { SelectStyle(1); }
    void OnSelectAddedFonts(wxCommandEvent&) { SelectStyle(2); }
    void OnSelectDeletedFonts(wxCommandEvent&) { SelectStyle(3); }
    void OnSelectMissingFonts(wxCommandEvent&) { SelectStyle(4); }
    void OnSelectConflictFonts(wxCommandEvent&) { SelectStyle(5); }
    void OnSelectIntraMatchingFonts(wxCommandEvent&) { SelectStyle(6); }
    void OnSelectIntraModifiedFonts(wxCommandEvent&) { SelectStyle(7); }
    void OnSelectSelectedFonts(wxCommandEvent&) { SelectStyle(8); }
    void OnSelectScheme(wxCommandEvent& event);

private:
    VRO::CFontsInfo& Style(int style);
    void ShowPreviews();

    VRO::TMIMEAppFilter m_tFilter;
    CTextPreviewCtrl* m_apPreviews[9] = {};
    wxChoice* m_pSchemes = nullptr;
    int m_nScheme = VRO::FONTS_SCHEME_DEFAULT;
    VRO::TDiffFonts m_tFonts;

    wxDECLARE_EVENT_TABLE();
};

class CMIMEAppsPropSheetMergeFontsPg : public CMergeFontsPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    CMIMEAppsPropSheetMergeFontsPg(CPropertySheetBase* sheet, const VRO::TMIMEAppFilter& filter);

    void OnCreateControls() override;
    void InitialiseResources();
    void UpdatePreviewCtrls();
    VRO::TFontsScheme GetFontsScheme() const override
    {
        return static_cast<VRO::TFontsScheme>(m_nScheme);
    }
    VRO::TMergeFonts GetFonts() const override { return m_tFonts; }
    CTextPreviewCtrl* GetPreview(int colour) const { return m_apPreviews[colour]; }
    // What the font dialog and the colour dialog give back, as their OK takes it.
    void TakeFont(const wxFont& font);
    void TakeColour(int colour, const wxColour& chosen);
    void SelectScheme(int item);
    // The font dialog's settings: the common font at size 10, no effects, size 10 only.
    wxFontData GetFontData() const;

    void OnSelectFont(wxCommandEvent& event);
    void OnSelectBaseFonts(wxCommandEvent&) { SelectColour(0); }
    void OnSelectFile1Fonts(wxCommandEvent&) { SelectColour(1); }
    void OnSelectFile2Fonts(wxCommandEvent&) { SelectColour(2); }
    void OnSelectFile12Fonts(wxCommandEvent&) { SelectColour(3); }
    void OnSelectConflictFonts(wxCommandEvent&) { SelectColour(4); }
    void OnSelectScheme(wxCommandEvent& event);

private:
    VRO::CColour& Colour(int colour);
    void SelectColour(int colour);
    void ShowPreview(int colour);
    void MakeCustom();

    VRO::TMIMEAppFilter m_tFilter;
    CTextPreviewCtrl* m_apPreviews[5] = {};
    wxChoice* m_pSchemes = nullptr;
    int m_nScheme = VRO::FONTS_SCHEME_DEFAULT;
    VRO::TMergeFonts m_tFonts;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
