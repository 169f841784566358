#pragma once

// The property sheets of an issue view and of a view folder. The view sheet has "General" (the
// name and the top-level option), one "'%s' Filter" page per issue type of the repository (a
// condition grid and the type's exclude box) and "Security"; the folder sheet has "General" and
// "Security". A sheet edits an existing record by ID, read-only where the user lacks the Edit
// right, or (the view sheet) fills in a new view copied from another.
//
// OK writes the record, then the permissions when the security page changed them; a refusal
// keeps the sheet open with the user's input. Every read and write runs under the connection's
// pumping, cancellable progress.
//
// Where the types could not be read when the sheet was made, the view keeps its stored types
// and filters on OK. After a new view was added, a further OK (the permissions were refused)
// edits that view and only retries the permissions.

#include "vcm/VCMArray.h"
#include "vro/VROIssueRecords.h"
#include "vwx/controls/VWXPermissionsCtrl.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/issuecontrols/VWXIssueExpression.h"

class wxCheckBox;
class wxCommandEvent;
class wxUpdateUIEvent;

namespace TARNIX::VWX
{

class CIssueExpressionsGrid;
class CReposNodeFactory;
class CIssueViewPropSheet;

// The security page of a view or folder: the permission control over the entry's own and its
// folder's entries.
class CIssueViewAccessPgBase : public CPropertySheetPageBase, public CPermissionsCtrl
{
public:
    CIssueViewAccessPgBase(CPropertySheetBase* sheet, CReposNodeFactory* factory,
                           const VRO::TIssueView& entry, VDB::TPermissionType type);
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;

private:
    CReposNodeFactory* m_pFactory;
    VRO::TIssueView m_tEntry;
    VDB::TPermissionType m_eType;
};

class CIssueViewPropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CIssueViewPropSheetGenPg(CIssueViewPropSheet* sheet);
    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    VCM::CString GetIssueViewName() const { return VCM::CString(m_strName); }
    bool OnlyIncludeTopLevel() const { return m_bTopLevel; }

private:
    CIssueViewPropSheet* m_pSheet;
    wxString m_strName;
    bool m_bTopLevel = false;
};

class CIssueViewPropSheetFilterPg : public CPropertySheetPageBase
{
public:
    CIssueViewPropSheetFilterPg(CIssueViewPropSheet* sheet, const VRO::TIssueType& type,
                                const VCM::CString& filter, TConnectionRef connection);
    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    bool Exclude() const { return m_bExclude; }
    unsigned int GetTypeID() const { return m_nTypeID; }
    VCM::CString GetViewFilter() const { return m_strFilter; }
    CIssueExpressionsGrid* GetGrid() const { return m_pGrid; }

    void OnNew(wxCommandEvent& event);
    void OnAmend(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnExclude(wxCommandEvent& event);
    void OnUpdateNew(wxUpdateUIEvent& event);
    void OnUpdateSelected(wxUpdateUIEvent& event);
    void OnUpdateExclude(wxUpdateUIEvent& event);

private:
    CIssueViewPropSheet* m_pSheet;
    VCM::CString m_strFilter;
    CIssueExpressionsGrid* m_pGrid = nullptr;
    bool m_bExclude = false;
    unsigned int m_nTypeID;
    TConnectionRef m_rConnection;
    wxDECLARE_EVENT_TABLE();
};

class CIssueViewPropSheetAccessPg : public CIssueViewAccessPgBase
{
public:
    explicit CIssueViewPropSheetAccessPg(CIssueViewPropSheet* sheet);
};

class CIssueViewPropSheet : public CTreeBookPropertySheet
{
public:
    // An existing view by ID.
    CIssueViewPropSheet(wxWindow* parent, CReposNodeFactory* factory, unsigned int viewID,
                        bool readOnly);
    // A new view starting from the record given (a copy of another view).
    CIssueViewPropSheet(wxWindow* parent, CReposNodeFactory* factory, const VRO::TIssueView& from);
    ~CIssueViewPropSheet() override;
    bool OnOk() override;

    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    bool IsCreation() const { return m_bCreation; }
    bool IsReadOnly() const { return m_bReadOnly; }
    const VRO::TIssueView& GetOrigIssueView() const { return m_tOrig; }
    const VRO::TIssueView& GetUpdatedIssueView() const { return m_tUpdated; }
    CIssueViewPropSheetGenPg* GetGenPg() const { return m_pGenPg; }
    CIssueViewPropSheetAccessPg* GetAccessPg() const { return m_pAccessPg; }
    const VCM::CArray<CIssueViewPropSheetFilterPg*>& GetFilterPages() const { return m_aFilterPgs; }
    // False when the view is not in the list (the sheet said so); no pages then, nor when
    // the list could not be read (WasOffline: the repository was offline).
    bool IsFound() const { return m_bFound; }
    bool WasOffline() const { return m_bOffline; }

private:
    void CommonConstruct();
    bool WritePermissions();

    CReposNodeFactory* m_pFactory;
    CIssueViewPropSheetGenPg* m_pGenPg = nullptr;
    CIssueViewPropSheetAccessPg* m_pAccessPg = nullptr;
    VCM::CArray<CIssueViewPropSheetFilterPg*> m_aFilterPgs;
    bool m_bCreation;
    bool m_bReadOnly;
    bool m_bFound = false;
    bool m_bOffline = false;
    bool m_bTypesRead = false; // the filter pages stand for the repository's types
    bool m_bAdded = false;     // a new view was added; further OKs edit it
    VRO::TIssueView m_tOrig;
    VRO::TIssueView m_tUpdated;
};

class CIssueViewFolderPropSheet;

class CIssueViewFolderPropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CIssueViewFolderPropSheetGenPg(CIssueViewFolderPropSheet* sheet);
    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    VCM::CString GetIssueViewName() const { return VCM::CString(m_strName); }

private:
    CIssueViewFolderPropSheet* m_pSheet;
    wxString m_strName;
};

class CIssueViewFolderPropSheetAccessPg : public CIssueViewAccessPgBase
{
public:
    explicit CIssueViewFolderPropSheetAccessPg(CIssueViewFolderPropSheet* sheet);
};

class CIssueViewFolderPropSheet : public CTreeBookPropertySheet
{
public:
    CIssueViewFolderPropSheet(wxWindow* parent, CReposNodeFactory* factory, unsigned int folderID,
                              bool readOnly);
    ~CIssueViewFolderPropSheet() override;
    bool OnOk() override;

    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    bool IsReadOnly() const { return m_bReadOnly; }
    const VRO::TIssueView& GetOrigIssueView() const { return m_tOrig; }
    const VRO::TIssueView& GetUpdatedIssueView() const { return m_tUpdated; }
    CIssueViewFolderPropSheetGenPg* GetGenPg() const { return m_pGenPg; }
    CIssueViewFolderPropSheetAccessPg* GetAccessPg() const { return m_pAccessPg; }
    bool IsFound() const { return m_bFound; }
    bool WasOffline() const { return m_bOffline; }

private:
    CReposNodeFactory* m_pFactory;
    CIssueViewFolderPropSheetGenPg* m_pGenPg = nullptr;
    CIssueViewFolderPropSheetAccessPg* m_pAccessPg = nullptr;
    bool m_bReadOnly;
    bool m_bFound = false;
    bool m_bOffline = false;
    VRO::TIssueView m_tOrig;
    VRO::TIssueView m_tUpdated;
};

// Sends the permission control's entries for the record when they changed, after its own
// check (a refusal selects the page); the record's rights follow the reply. False when the
// check or the server refused.
bool WriteIssueViewPermissions(CPropertySheetBase* sheet, CReposNodeFactory* factory,
                               CIssueViewAccessPgBase* page, VRO::TIssueView& record);

// Registers the sheets and the wizards (VWXIssueViewWizards.h) as the views' and folders'
// openers.
void InstallIssueViewSheets();

} // namespace TARNIX::VWX
