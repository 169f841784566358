#pragma once

// The search of all issues of a repository for a text: the modal dialog "IssueSearchDlg" with
// its result list (the repository's find-result node), and the choice of the issue types to
// search. The server does the matching.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXDialog.h"

class wxCheckListBox;

namespace TARNIX::VWX
{

class CListView;
class CReposNodeFactory;
class CIssueFindResultNode;

class CIssueSearchDlg : public CDialog
{
public:
    CIssueSearchDlg(wxWindow* parent, CReposNodeFactory* factory);
    ~CIssueSearchDlg() override;

    CListView* GetResultList() const { return m_pList; }
    const VCM::CArray<unsigned int>& GetTypeIDs() const { return m_aTypes; }

private:
    void OnFind(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnAdvanced(wxCommandEvent& event);

    CReposNodeFactory* m_pFactory;      // not owned
    wxString m_strText;                 // "edtFindText"
    bool m_bMatchCase = false;          // "chkMatchCase"
    VCM::CArray<unsigned int> m_aTypes; // empty: no choice made
    CIssueFindResultNode* m_pResults = nullptr;
    CListView* m_pList = nullptr; // in place of "lstIssues"; a child window
    bool m_bLoaded = false;
};

class CIssueSearchAdvancedDlg : public CDialog
{
public:
    CIssueSearchAdvancedDlg(wxWindow* parent, CReposNodeFactory* factory,
                            const VCM::CArray<unsigned int>& typeIDs);
    ~CIssueSearchAdvancedDlg() override;

    void GetValidIssueTypes(VCM::CArray<unsigned int>& typeIDs) const;
    wxCheckListBox* GetCheckList() const { return m_pList; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    [[maybe_unused]] CReposNodeFactory* m_pFactory; // not owned
    VCM::CArray<unsigned int> m_aTypes;             // by entry
    wxCheckListBox* m_pList = nullptr;
};

} // namespace TARNIX::VWX
