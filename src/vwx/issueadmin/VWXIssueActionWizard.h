#pragma once
// The wizard through which an administrator adds an action to an issue type or amends one:
// name and label with the creation-action box, the end state, owner kind and requirements,
// the end users, the operators, the mandatory fields, and the summary. Finish adds or updates
// the action and then makes it the type's creation action or stops it being one. An amendment
// starts from the stored action, so what no page shows (the notified users) stays as stored.
// Every server call runs under the connection's progress with Cancel; a cancelled call is a
// failure with its message.

#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXWizard.h"

class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxUpdateUIEvent;

namespace TARNIX::VRM
{
class CConnectionProxy;
}

namespace TARNIX::VWX
{

class CIssueActionWizard;
class CUsersListCtrl;

class CIssueActionWizGenPg : public CWizardPage
{
public:
    explicit CIssueActionWizGenPg(CIssueActionWizard* wizard);
    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetActionName() const { return m_strName; }
    VCM::CString GetActionLabel() const { return m_strLabel; }
    bool IsCreationAction() const { return m_bCreation; }

private:
    [[maybe_unused]] CIssueActionWizard* m_pWizard;
    wxString m_strName;
    wxString m_strLabel;
    bool m_bCreation = false;
};

class CIssueActionWizDtlsPg : public CWizardPage
{
public:
    explicit CIssueActionWizDtlsPg(CIssueActionWizard* wizard);
    bool OnExit(CWizard::TDirection direction) override;
    unsigned int GetEndState() const;
    VCM::CString GetEndStateString() const;
    int GetEndUserType() const { return m_nOwnerKind; }
    bool NeedDescription() const { return m_bDescription; }
    bool RejectChanges() const { return m_bReject; }
    bool RequiresChange() const { return m_bChange; }
    bool RequiresTime() const { return m_bTime; }
    wxChoice* GetEndStateChoice() const { return m_pEndState; }

private:
    [[maybe_unused]] CIssueActionWizard* m_pWizard;
    int m_nOwnerKind = 0;
    bool m_bDescription = false;
    bool m_bReject = false;
    bool m_bChange = false;
    bool m_bTime = false;
    wxChoice* m_pEndState = nullptr;
};

// The end users: who may own the issue after the action.
class CIssueActionWizEndUsersPg : public CWizardPage
{
public:
    explicit CIssueActionWizEndUsersPg(CIssueActionWizard* wizard);
    void GetEndUserIDs(VCM::CArray<unsigned int>& ids) const;
    void GetEndUserNames(VCM::CArray<VCM::CString>& names) const;
    // The rows stand for the stored list (it could be read, or there was none to read).
    bool IsFilled() const;
    CUsersListCtrl* GetList() const { return m_pList; }
    void OnNew(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);

private:
    CIssueActionWizard* m_pWizard;
    CUsersListCtrl* m_pList = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Who may perform the action.
class CIssueActionWizOperatorsPg : public CWizardPage
{
public:
    explicit CIssueActionWizOperatorsPg(CIssueActionWizard* wizard);
    void GetOperatorIDs(VCM::CArray<unsigned int>& ids) const;
    void GetOperatorNames(VCM::CArray<VCM::CString>& names) const;
    bool IsFilled() const { return m_bFilled; }
    wxListCtrl* GetList() const { return m_pList; }
    void OnNew(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);

private:
    // One row per ID that names something; false when the lists could not be read.
    bool AppendRows(const VCM::CArray<unsigned int>& ids);

    CIssueActionWizard* m_pWizard;
    wxListCtrl* m_pList = nullptr;
    bool m_bFilled = true;

    wxDECLARE_EVENT_TABLE();
};

// The fields that must have a value before the action.
class CIssueActionWizMandFieldsPg : public CWizardPage
{
public:
    explicit CIssueActionWizMandFieldsPg(CIssueActionWizard* wizard);
    void GetFieldIDs(VCM::CArray<unsigned int>& ids) const;
    void GetFieldNames(VCM::CArray<VCM::CString>& names) const;
    bool IsFilled() const { return m_bFilled; }
    wxListCtrl* GetList() const { return m_pList; }
    void OnNew(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);

private:
    bool AppendRows(const VCM::CArray<unsigned int>& ids);

    CIssueActionWizard* m_pWizard;
    wxListCtrl* m_pList = nullptr;
    bool m_bFilled = true;

    wxDECLARE_EVENT_TABLE();
};

class CIssueActionWizard : public CWizard
{
public:
    CIssueActionWizard(wxWindow* parent, VRM::CConnectionProxy* proxy, unsigned int typeID,
                       unsigned int actionID);
    ~CIssueActionWizard() override;

    VCM::CString GetFarewellText() override;
    bool OnFinished() override;
    using CWizard::Run;
    virtual bool Run();

    const VRO::TIssueAction& GetAction() const { return m_tAction; }
    bool CreateAction() const { return m_nActionID == 0; }
    const VRO::TIssueAction& GetOrigAction() const { return m_tOrigAction; }
    VRM::CConnectionProxy* GetConnection() { return m_pConnection; }
    unsigned int GetTypeID() const { return m_nTypeID; }
    const VRO::TIssueType& GetType() const { return m_tType; }

    CIssueActionWizGenPg* GetGenPg() const { return m_pGenPg; }
    CIssueActionWizDtlsPg* GetDtlsPg() const { return m_pDtlsPg; }
    CIssueActionWizEndUsersPg* GetEndUsersPg() const { return m_pEndUsersPg; }
    CIssueActionWizOperatorsPg* GetOperatorsPg() const { return m_pOperatorsPg; }
    CIssueActionWizMandFieldsPg* GetMandFieldsPg() const { return m_pMandFieldsPg; }

private:
    // Makes the action the type's creation action or stops it being one, on the type as the
    // list holds it now.
    void ReconcileCreationAction();

    VRM::CConnectionProxy* m_pConnection; // not owned
    unsigned int m_nTypeID;
    unsigned int m_nActionID;
    VRO::TIssueAction m_tOrigAction;
    VRO::TIssueAction m_tAction;
    VRO::TIssueType m_tType;
    CIssueActionWizGenPg* m_pGenPg = nullptr;
    CIssueActionWizDtlsPg* m_pDtlsPg = nullptr;
    CIssueActionWizEndUsersPg* m_pEndUsersPg = nullptr;
    CIssueActionWizOperatorsPg* m_pOperatorsPg = nullptr;
    CIssueActionWizMandFieldsPg* m_pMandFieldsPg = nullptr;
};

} // namespace TARNIX::VWX
