#pragma once

// The compare tool's options: whether the panel loads its sides by itself and which kinds of
// entries the trees show ("General"), and the fonts and colours of the four row states, one of
// three built-in schemes or four custom styles ("Fonts"). Everything lives in the client
// options; the pages read them when their controls are made and the sheet writes them on OK,
// nothing before (but the repair of a custom scheme that cannot be read, written at once).

#include "vro/VROColours.h"
#include "vwx/dialogs/VWXPropertySheet.h"

#include <wx/choice.h>

namespace TARNIX::VWX
{
class CTextPreviewCtrl;
}

namespace TARNIX::VWC
{

class COptionsGenPg;
class COptionsFontPg;

class COptions : public VWX::CTreeBookPropertySheet
{
public:
    explicit COptions(wxWindow* parent);
    bool OnOk() override;

    COptionsGenPg* GetGeneralPage() const { return m_pGenPg; }
    COptionsFontPg* GetFontsPage() const { return m_pFontPg; }

private:
    COptionsFontPg* m_pFontPg = nullptr;
    COptionsGenPg* m_pGenPg = nullptr;
};

class COptionsGenPg : public VWX::CPropertySheetPageBase
{
public:
    explicit COptionsGenPg(VWX::CPropertySheetBase* sheet);
    using VWX::CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    void InitialiseResources();
    bool GetAutoLoad() const { return m_bAutoLoad; }
    int GetListOptions() const;

private:
    bool m_bAutoLoad = true;
    bool m_bShowMatching = true;
    bool m_bShowModified = true;
    bool m_bShowNewLeft = true;
    bool m_bShowNewRight = true;
};

class COptionsFontPg : public VWX::CPropertySheetPageBase
{
public:
    explicit COptionsFontPg(VWX::CPropertySheetBase* sheet);
    using VWX::CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    void InitialiseResources();
    int GetFontsScheme() const { return m_nScheme; }
    VRO::TCompareFonts GetFonts() const { return m_tFonts; }
    VWX::CTextPreviewCtrl* GetPreview(int index) const { return m_apPreviews[index]; }

private:
    void OnSelectMatchingFonts(wxCommandEvent& event);
    void OnSelectModifiedFonts(wxCommandEvent& event);
    void OnSelectAddedFonts(wxCommandEvent& event);
    void OnSelectDeletedFonts(wxCommandEvent& event);
    void OnSelectScheme(wxCommandEvent& event);
    void SelectFont(int which, const wchar_t* title, const wchar_t* sample);
    void ShowPreviews();
    VRO::CFontsInfo& Style(int which);

    VWX::CTextPreviewCtrl* m_apPreviews[4] = {}; // matching, modified, added, deleted
    wxChoice* m_pSchemes = nullptr;
    int m_nScheme = 1;
    VRO::TCompareFonts m_tFonts;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWC
