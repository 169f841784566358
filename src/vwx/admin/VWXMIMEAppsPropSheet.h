#pragma once

// The client's settings of one file-type filter (a top-level type, a subtype and an
// extension): its editors, diff and merge applications, diff options, diff and merge styles,
// pre-processing and highlighting. Opened from the options' file-types page with a default
// filter for a new one. Nothing is written before OK; Cancel leaves the settings as they were.

#include "vro/VROMIMEAppConfig.h"
#include "vwx/dialogs/VWXPropertySheet.h"

namespace TARNIX::VWX
{

class CMIMEAppsPropSheetGenPg;
class CMIMEAppsPropSheetEditorPg;
class CMIMEAppsPropSheetDiffPg;
class CMIMEAppsPropSheetMergePg;
class CMIMEAppsPropSheetDiffOptionsPg;
class CMIMEAppsPropSheetDiffFontsPg;
class CMIMEAppsPropSheetMergeFontsPg;

class CMIMEAppsPropSheet : public CTreeBookPropertySheet
{
public:
    // An empty top-level type makes a new filter.
    CMIMEAppsPropSheet(wxWindow* parent, const VRO::TMIMEAppFilter& filter);
    ~CMIMEAppsPropSheet() override;

    // Writes every page's values under the filter the general page names; false (sheet open)
    // when a write failed.
    bool OnOk() override;

    VCM::CString GetType() const { return m_tFilter.m_strType; }
    VCM::CString GetSubtype() const { return m_tFilter.m_strSubType; }
    VCM::CString GetExtension() const { return m_tFilter.m_strExtensions; }
    VRO::TMIMEAppFilter GetFilter() const { return m_tFilter; }

    CMIMEAppsPropSheetGenPg* GetGenPage() const { return m_pGenPg; }
    CMIMEAppsPropSheetEditorPg* GetEditorPage() const { return m_pEditorPg; }
    CMIMEAppsPropSheetDiffPg* GetDiffPage() const { return m_pDiffPg; }
    CMIMEAppsPropSheetMergePg* GetMergePage() const { return m_pMergePg; }
    CMIMEAppsPropSheetDiffOptionsPg* GetDiffOptionsPage() const { return m_pDiffOptionsPg; }
    CMIMEAppsPropSheetDiffFontsPg* GetDiffFontsPage() const { return m_pDiffFontsPg; }
    CMIMEAppsPropSheetMergeFontsPg* GetMergeFontsPage() const { return m_pMergeFontsPg; }

private:
    bool StoreNew(VRO::CMIMEAppConfig& config, const VRO::TMIMEAppFilter& target);
    bool StoreExisting(VRO::CMIMEAppConfig& config, const VRO::TMIMEAppFilter& target);
    bool StoreViews(VRO::CMIMEAppConfig& config, const VRO::TMIMEAppFilter& target);

    CMIMEAppsPropSheetGenPg* m_pGenPg;
    CMIMEAppsPropSheetEditorPg* m_pEditorPg;
    CMIMEAppsPropSheetDiffPg* m_pDiffPg;
    CMIMEAppsPropSheetMergePg* m_pMergePg;
    CMIMEAppsPropSheetDiffOptionsPg* m_pDiffOptionsPg;
    CMIMEAppsPropSheetDiffFontsPg* m_pDiffFontsPg;
    CMIMEAppsPropSheetMergeFontsPg* m_pMergeFontsPg;
    VRO::TMIMEAppFilter m_tFilter; // the filter stored; empty type: not stored yet
};

class CMIMEAppsPropSheetGenPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit CMIMEAppsPropSheetGenPg(CMIMEAppsPropSheet* sheet);

    void OnCreateControls() override;
    void InitialiseResources();
    bool OnOk() override;
    VCM::CString GetType() const { return m_strType; }
    VCM::CString GetSubtype() const { return m_strSubtype; }
    VCM::CString GetExtension() const { return m_strExtension; }
    VCM::CString GetPreprocessCmd() const { return m_strPreprocess; }
    bool GetPrettifyXML() const { return m_bPrettifyXML; }
    // Stores the page's highlighting for the filter: the choice, or none when the server's
    // applies. Whether the write succeeded.
    bool GetSyntaxHighlighting(VRO::TSyntaxHighlighting& value, VRO::CMIMEAppConfig& config,
                               VRO::TMIMEAppFilter& filter);

    void OnServerHighlighting(wxCommandEvent& event);

private:
    CMIMEAppsPropSheet* m_pSheet;
    wxString m_strType;
    wxString m_strSubtype;
    wxString m_strExtension;
    wxString m_strPreprocess;
    bool m_bPrettifyXML = false;
    int m_nHighlight = 1;
    bool m_bServerHighlighting = true;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
