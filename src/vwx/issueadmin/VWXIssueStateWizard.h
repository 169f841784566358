#pragma once

// The wizard through which an administrator adds a state to an issue type or amends one: the
// name, label, image and activation action; the two options; the fields users may edit in the
// state; the actions valid from it; and the summary. Finish sends the whole state, valid
// actions included, in one add or update under the connection's progress; a refusal keeps the
// wizard open on the summary. An amend whose field or action rows could not be read (no
// connection while the pages were built, or a list that failed) is not sent: Finish names what
// was not read, so that the state's stored lists are never emptied by mistake.

#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXWizard.h"

class wxChoice;
class wxListCtrl;
class wxListEvent;

namespace TARNIX::VRM
{
class CConnectionProxy;
}

namespace TARNIX::VWX
{

class CIssueStateWizard;

class CIssueStateWizGenPg : public CWizardPage
{
public:
    explicit CIssueStateWizGenPg(CIssueStateWizard* wizard);
    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetStateName() const { return VCM::CString(m_strName); }
    VCM::CString GetStateLabel() const { return VCM::CString(m_strLabel); }
    int GetImage() const { return m_nImage; }
    unsigned int GetActivationActionID() const;
    wxListCtrl* GetImageList() const { return m_pImages; }
    wxChoice* GetActionChoice() const { return m_pAction; }
    // Whether the action list was read (amending: the state's activation action can be kept).
    bool ActionsRead() const { return m_bActionsRead; }

private:
    [[maybe_unused]] CIssueStateWizard* m_pWizard;
    wxListCtrl* m_pImages = nullptr;
    wxChoice* m_pAction = nullptr;
    wxString m_strName;
    wxString m_strLabel;
    int m_nImage = 0;
    bool m_bActionsRead = false;
};

class CIssueStateWizOptPg : public CWizardPage
{
public:
    explicit CIssueStateWizOptPg(CIssueStateWizard* wizard);
    bool IsActive() const { return m_bActive; }
    bool IsChangeAccept() const { return m_bChangeAccept; }

private:
    [[maybe_unused]] CIssueStateWizard* m_pWizard;
    bool m_bActive = false;
    bool m_bChangeAccept = false;
};

// The fields page and the actions page: a list of records with New and Delete.
class CIssueStateWizListPg : public CWizardPage
{
public:
    enum TKind
    {
        FIELDS,
        ACTIONS,
    };
    CIssueStateWizListPg(CIssueStateWizard* wizard, TKind kind);
    // Empty the array, then every row's ID or name in row order.
    void GetIDs(VCM::CArray<unsigned int>& ids) const;
    void GetNames(VCM::CArray<VCM::CString>& names) const;
    wxListCtrl* GetList() const { return m_pList; }
    // Whether an amended state's rows were read from the server.
    bool RowsRead() const { return m_bRead; }

    void OnNew(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);

private:
    // Appends a row per ID whose record is found; false when the list could not be read.
    bool AddRows(const VCM::CArray<unsigned int>& ids);

    CIssueStateWizard* m_pWizard;
    TKind m_eKind;
    wxListCtrl* m_pList = nullptr;
    bool m_bRead = true;

    wxDECLARE_EVENT_TABLE();
};

class CIssueStateWizFieldsPg : public CIssueStateWizListPg
{
public:
    explicit CIssueStateWizFieldsPg(CIssueStateWizard* wizard)
        : CIssueStateWizListPg(wizard, FIELDS)
    {
    }
    void GetValidFieldIDs(VCM::CArray<unsigned int>& ids) const { GetIDs(ids); }
    void GetValidFieldNames(VCM::CArray<VCM::CString>& names) const { GetNames(names); }
};

class CIssueStateWizActionsPg : public CIssueStateWizListPg
{
public:
    explicit CIssueStateWizActionsPg(CIssueStateWizard* wizard)
        : CIssueStateWizListPg(wizard, ACTIONS)
    {
    }
    void GetValidActionIDs(VCM::CArray<unsigned int>& ids) const { GetIDs(ids); }
    void GetValidActionNames(VCM::CArray<VCM::CString>& names) const { GetNames(names); }
};

class CIssueStateWizard : public CWizard
{
public:
    CIssueStateWizard(wxWindow* parent, VRM::CConnectionProxy* connection, unsigned int typeID,
                      unsigned int stateID);
    ~CIssueStateWizard() override;

    VCM::CString GetFarewellText() override;
    bool OnFinished() override;
    using CWizard::Run;
    bool Run();

    bool CreateState() const { return m_nStateID == 0; }
    const VRO::TIssueState& GetOrigState() const { return m_tOrig; }
    VRM::CConnectionProxy* GetConnection() const { return m_pConnection; }
    unsigned int GetTypeID() const { return m_nTypeID; }
    const VRO::TIssueState& GetState() const { return m_tState; }

    CIssueStateWizGenPg* GetGenPg() const { return m_pGenPg; }
    CIssueStateWizOptPg* GetOptPg() const { return m_pOptPg; }
    CIssueStateWizFieldsPg* GetFieldsPg() const { return m_pFieldsPg; }
    CIssueStateWizActionsPg* GetActionsPg() const { return m_pActionsPg; }

private:
    VRM::CConnectionProxy* m_pConnection; // not owned
    unsigned int m_nTypeID;
    unsigned int m_nStateID;
    VRO::TIssueState m_tOrig;
    VRO::TIssueState m_tState;
    CIssueStateWizGenPg* m_pGenPg = nullptr;
    CIssueStateWizOptPg* m_pOptPg = nullptr;
    CIssueStateWizFieldsPg* m_pFieldsPg = nullptr;
    CIssueStateWizActionsPg* m_pActionsPg = nullptr;
};

} // namespace TARNIX::VWX
