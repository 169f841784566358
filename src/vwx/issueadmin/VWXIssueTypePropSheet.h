#pragma once
// The property sheet of one issue type: its name, reference format, creation and default
// submit actions and display field ("General"); from 2007.1 on also who may add child issues
// ("Child Creation Users") and which types may be children ("Child Issue Types"). OK checks
// the name and sends the whole type; a refusal keeps the sheet open. A choice or list that
// could not be read from the server is never sent over the stored value.

#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXPropertySheet.h"

class wxChoice;
class wxUpdateUIEvent;

namespace TARNIX::VRM
{
class CConnectionProxy;
}

namespace TARNIX::VWX
{

class CIssueTypePropSheet;
class CIssueTypesCheckListBox;
class CUsersListCtrl;

class CIssueTypePropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CIssueTypePropSheetGenPg(CIssueTypePropSheet* sheet);
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    VCM::CString GetTypeName() const { return m_strName; }
    VCM::CString GetRefFormat() const { return m_strFormat; }
    unsigned int GetCreationActionID() const;
    unsigned int GetDefaultSubmitActionID() const;
    unsigned int GetDisplayFieldID() const;
    // The choices hold the type's actions and fields as the server lists them.
    bool IsFilled() const { return m_bFilled; }
    wxChoice* GetCreationChoice() const { return m_pCreation; }
    wxChoice* GetSubmitChoice() const { return m_pSubmit; }
    wxChoice* GetDisplayChoice() const { return m_pDisplay; }

private:
    CIssueTypePropSheet* m_pSheet;
    wxString m_strName;
    wxString m_strFormat;
    wxChoice* m_pCreation = nullptr;
    wxChoice* m_pSubmit = nullptr;
    wxChoice* m_pDisplay = nullptr;
    bool m_bFilled = false;
};

class CIssueTypePropSheetChildTypesPg : public CPropertySheetPageBase
{
public:
    explicit CIssueTypePropSheetChildTypesPg(CIssueTypePropSheet* sheet);
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    void GetValidChildTypeIDs(VCM::CArray<unsigned int>& ids) const;
    CIssueTypesCheckListBox* GetList() const { return m_pList; }

private:
    CIssueTypePropSheet* m_pSheet;
    CIssueTypesCheckListBox* m_pList = nullptr;
};

class CIssueTypePropSheetChildUsersPg : public CPropertySheetPageBase
{
public:
    explicit CIssueTypePropSheetChildUsersPg(CIssueTypePropSheet* sheet);
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    void GetEndUserIDs(VCM::CArray<unsigned int>& ids) const;
    CUsersListCtrl* GetList() const { return m_pList; }
    void OnNew(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);

private:
    CIssueTypePropSheet* m_pSheet;
    CUsersListCtrl* m_pList = nullptr;

    wxDECLARE_EVENT_TABLE();
};

class CIssueTypePropSheet : public CTreeBookPropertySheet
{
public:
    CIssueTypePropSheet(wxWindow* parent, VRM::CConnectionProxy* proxy, unsigned int typeID);
    ~CIssueTypePropSheet() override;

    bool OnOk() override;
    VRM::CConnectionProxy* GetConnectionProxy() const { return m_pProxy; }
    const VRO::TIssueType& GetType() const { return m_tType; }

    CIssueTypePropSheetGenPg* GetGenPg() const { return m_pGenPg; }
    CIssueTypePropSheetChildUsersPg* GetChildUsersPg() const { return m_pChildUsersPg; }
    CIssueTypePropSheetChildTypesPg* GetChildTypesPg() const { return m_pChildTypesPg; }

private:
    VRM::CConnectionProxy* m_pProxy; // not owned
    VRO::TIssueType m_tType;
    CIssueTypePropSheetGenPg* m_pGenPg = nullptr;
    CIssueTypePropSheetChildUsersPg* m_pChildUsersPg = nullptr;
    CIssueTypePropSheetChildTypesPg* m_pChildTypesPg = nullptr;
};

} // namespace TARNIX::VWX
