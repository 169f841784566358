#pragma once

// The application lists of a file-type filter (editors, diff and merge applications), one
// page each in the client file-type settings sheet, and the small sheet that edits one entry.
// The pages edit a copy of their list; the owning sheet stores it on OK. The first entry of a
// list is the one the client starts. Fixed entries (the program's own tools, empty command,
// and the desktop's default application, "@") move but are never edited or deleted here.

#include "vcm/VCMArray.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/dialogs/VWXPropertySheet.h"

class wxListCtrl;
class wxListEvent;
class wxUpdateUIEvent;

namespace TARNIX::VWX
{

class CMIMEAppsPropSheet;

class CMIMEAppsPropSheetAppPgBase : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    CMIMEAppsPropSheetAppPgBase(CMIMEAppsPropSheet* sheet, const VCM::CString& label,
                                const VCM::CString& defaultParams);

    void OnCreateControls(wxSizer* sizer) override;
    // Fills the list from the settings; a new filter's list is its initial one, built here.
    virtual void InitialiseApps() = 0;
    void PopulateList();

    const VCM::CArray<VRO::TMIMEApp>& GetApps() const { return m_aApps; }
    bool IsDirty() const { return m_bDirty; }
    wxListCtrl* GetList() const { return m_pList; }
    // The selected row, -1 for none.
    long GetSelection() const;

    void OnNew(wxCommandEvent& event);
    void OnPropertiesBtn(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);

protected:
    // Reads the list of this kind of the sheet's filter, or for a new filter takes initial.
    void LoadApps(bool (VRO::CMIMEAppConfig::*first)(const VRO::TMIMEAppFilter&, VRO::TMIMEApp&),
                  const VCM::CArray<VRO::TMIMEApp>& initial);

private:
    void OnUpdateProperties(wxUpdateUIEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);
    void OnPropertiesLst(wxListEvent& event);
    void Swap(long first, long second);

    CMIMEAppsPropSheet* m_pSheet;
    wxListCtrl* m_pList = nullptr;
    VCM::CArray<VRO::TMIMEApp> m_aApps; // display order; entry 0 is the default
    VCM::CString m_strLabel;
    VCM::CString m_strDefaultParams;
    bool m_bDirty = false;

    wxDECLARE_EVENT_TABLE();
};

class CMIMEAppsPropSheetEditorPg : public CMIMEAppsPropSheetAppPgBase
{
public:
    explicit CMIMEAppsPropSheetEditorPg(CMIMEAppsPropSheet* sheet);
    void InitialiseApps() override;
};

class CMIMEAppsPropSheetDiffPg : public CMIMEAppsPropSheetAppPgBase
{
public:
    explicit CMIMEAppsPropSheetDiffPg(CMIMEAppsPropSheet* sheet);
    void InitialiseApps() override;
};

class CMIMEAppsPropSheetMergePg : public CMIMEAppsPropSheetAppPgBase
{
public:
    explicit CMIMEAppsPropSheetMergePg(CMIMEAppsPropSheet* sheet);
    void InitialiseApps() override;
};

class CMIMEAppPropSheetGenPg;

class CMIMEAppPropSheet : public CPropertySheetBase
{
public:
    // fixed: the entry is a fixed one; top: it is or is to be first; alwaysTop: the caller puts
    // it first in any case and the "Default:" row is not shown.
    CMIMEAppPropSheet(wxWindow* parent, const VRO::TMIMEApp& app, bool fixed, bool top,
                      bool alwaysTop);

    bool OnOk() override;
    VRO::TMIMEApp GetApp() const { return m_tApp; }
    VCM::CString GetAppName() const { return m_tApp.m_strName; }
    VCM::CString GetAppPath() const { return m_tApp.m_strCommand; }
    VCM::CString GetAppParams() const { return m_tApp.m_strArguments; }
    bool IsTop() const { return m_bTop; }
    bool NeedQuotes() const { return m_tApp.m_bQuote; }
    bool IsDefault() const { return m_bFixed; }
    bool AlwaysTop() const { return m_bAlwaysTop; }
    CMIMEAppPropSheetGenPg* GetGenPage() const { return m_pGenPg; }

private:
    CMIMEAppPropSheetGenPg* m_pGenPg;
    VRO::TMIMEApp m_tApp;
    bool m_bTop;
    bool m_bAlwaysTop;
    bool m_bFixed;
};

class CMIMEAppPropSheetGenPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit CMIMEAppPropSheetGenPg(CMIMEAppPropSheet* sheet);

    void OnCreateControls(wxSizer* sizer) override;
    VCM::CString GetAppName() const { return m_strName; }
    VCM::CString GetAppPath() const { return m_strPath; }
    VCM::CString GetAppParams() const { return m_strParams; }
    bool IsTop() const { return m_bTop; }
    bool NeedQuotes() const { return m_bQuotes; }
    // Takes a path chosen by browsing, keeping what was typed in the other fields.
    void TakeBrowsedPath(const wxString& path);

    void OnFind(wxCommandEvent& event);

private:
    CMIMEAppPropSheet* m_pSheet;
    wxString m_strName;
    wxString m_strPath;
    wxString m_strParams;
    bool m_bTop;
    bool m_bQuotes;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
