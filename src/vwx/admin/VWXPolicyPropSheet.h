#pragma once

// The sheet in which an administrator edits one policy set: its name and description on the
// details page, its policies on one page per category the set can hold. OK joins the pages'
// policies (keeping, as stored, those of categories the set shows no page for) and writes the
// whole set; the sheet stays open on a refusal.

#include "vro/VROMIMEEnum.h"
#include "vwx/dialogs/VWXPropertySheet.h"

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CPoliciesGrid;
class CPolicyPropSheetGenPg;
class CPolicyPropSheetPoliciesPg;

class CPolicyPropSheet : public CTreeBookPropertySheet
{
public:
    static constexpr int N_CATEGORIES = 8; // the categories with a page (0 to 7)

    CPolicyPropSheet(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                     const VRO::TPolicySet& set);
    ~CPolicyPropSheet() override;

    bool OnOk() override;

    VCM::CString GetPolicysetName() const { return m_tSet.m_strName; }
    VCM::CString GetDescription() const { return m_tSet.m_strDescription; }
    unsigned int GetReposID() const { return m_tSet.m_nReposID; }
    unsigned int GetStreamID() const { return m_tSet.m_nStreamID; }
    unsigned int GetUserID() const { return m_tSet.m_nUserID; }
    VRM::IConnectionProxyBase* GetConnection() const { return m_pConnection; }
    VDB::CPolicySet GetPolicySet() const { return m_tSet.m_oPolicies; }
    bool IsDefault() const;
    // The page of a category; null where the set has none.
    CPolicyPropSheetPoliciesPg* GetCategoryPage(int category) const;
    CPolicyPropSheetGenPg* GetDetailsPage() const { return m_pGenPg; }
    // The set as written by the last successful OK.
    const VRO::TPolicySet& GetEditedSet() const { return m_tSet; }

private:
    VRM::IConnectionProxyBase* m_pConnection;                 // not owned
    CPolicyPropSheetGenPg* m_pGenPg = nullptr;                // owned by the tree book
    CPolicyPropSheetPoliciesPg* m_apPages[N_CATEGORIES] = {}; // null where absent
    VRO::TPolicySet m_tSet;                                   // the copy being edited
};

class CPolicyPropSheetGenPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit CPolicyPropSheetGenPg(CPolicyPropSheet* sheet);
    ~CPolicyPropSheetGenPg() override;

    void OnCreateControls(wxSizer* sizer) override;
    VCM::CString GetPolicysetName() const { return VCM::CString(m_strName); }
    VCM::CString GetDescription() const { return VCM::CString(m_strDescription); }

private:
    CPolicyPropSheet* m_pSheet;
    wxString m_strName;
    wxString m_strDescription;
};

class CPolicyPropSheetPoliciesPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    CPolicyPropSheetPoliciesPg(CPolicyPropSheet* sheet, VDB::TPolicyCategory category);
    ~CPolicyPropSheetPoliciesPg() override;

    void OnCreateControls(wxSizer* sizer) override;
    VDB::CPolicySet GetPolicySet() const;
    CPoliciesGrid* GetGrid() const { return m_pGrid; }

private:
    void OnAdd(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);

    CPolicyPropSheet* m_pSheet;
    VDB::TPolicyCategory m_eCategory;
    CPoliciesGrid* m_pGrid = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
