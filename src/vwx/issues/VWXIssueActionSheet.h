#pragma once

// The sheet that confirms one issue action before it goes to the server: its page "General"
// names the action and the issue and takes the end user or group who receives the issue, a
// description and the hours spent. Made and run only by CUserIssueActionMgr::DoAction.

#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXPropertySheet.h"

class wxComboBox;

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CUserIssueActionMgr;
class CUserIssueActionGenPage;

// The result of a sheet of a new issue whose mandatory fields are not all filled in.
constexpr int ISSUE_SHEET_MISSING_FIELDS = 5115;

class CUserIssueActionPropSheet : public CPropertySheetBase
{
public:
    CUserIssueActionPropSheet(wxWindow* parent, CUserIssueActionMgr* mgr, unsigned int currUserID,
                              const VRO::TIssueType& type, const VRO::TIssue& issue,
                              const VRO::TIssueAction& action);
    ~CUserIssueActionPropSheet() override;

    // 5100 OK, 5101 Cancel, 5115 a new issue missing a mandatory field; a new issue with
    // nothing to ask is not shown and answers 5100.
    int RunPropertySheet() override;
    bool OnOk() override;

    const VRO::TIssueType* GetType() const { return &m_tType; }
    VRO::TIssue* GetIssue() { return &m_tIssue; }
    const VRO::TIssueAction& GetAction() const { return m_tAction; }
    unsigned int GetCurrUserID() const { return m_nCurrUserID; }
    unsigned int GetEndUserID() const;
    VCM::CString GetDescription() const;
    VCM::CString GetTime() const;
    CReposNodeFactory* GetReposFactory() const;
    bool IsCreation() const { return m_tIssue.ID == 0; }
    CUserIssueActionGenPage* GetGenPage() const { return m_pGenPage; }
    // Opens the issue's node in a floating frame of its own (the sheet stays open).
    void EditIssue();

private:
    unsigned int m_nCurrUserID;
    VRO::TIssueType m_tType;
    VRO::TIssue m_tIssue;
    VRO::TIssueAction m_tAction;
    CUserIssueActionMgr* m_pMgr;                   // not owned
    CUserIssueActionGenPage* m_pGenPage = nullptr; // owned by the sheet's pages
};

class CUserIssueActionGenPage : public CPropertySheetPageBase
{
public:
    explicit CUserIssueActionGenPage(CUserIssueActionPropSheet* sheet);
    ~CUserIssueActionGenPage() override;

    using CPropertySheetPageBase::OnCreateControls;
    bool OnOk() override;
    void OnCreateControls() override;

    // The client data of the chosen end user or group; 0 when none is chosen.
    unsigned int GetEndUserGroup() const;
    // False only for one possible end user with neither description nor hours asked for.
    bool NeedsShowing() const;
    const VCM::CString& GetDescription() const { return m_strDescription; }
    const VCM::CString& GetTime() const { return m_strTime; }
    // "%a" the action's name, "%i" the issue's reference, "%t" the type's name.
    void ParseText(VCM::CString& text) const;
    void PopulateEndUsers();
    wxComboBox* GetEndUserList() const { return m_pUsers; }

private:
    void OnEditIssue(wxCommandEvent& event);

    CUserIssueActionPropSheet* m_pSheet; // not owned
    wxComboBox* m_pUsers = nullptr;      // "cmbUser"; null until made
    wxString m_strDescriptionText;       // the validators' texts
    wxString m_strTimeText;
    VCM::CString m_strDescription;
    VCM::CString m_strTime;
};

} // namespace TARNIX::VWX
