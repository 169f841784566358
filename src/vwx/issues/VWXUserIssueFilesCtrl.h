#pragma once

// The attachment list of an issue form: a panel in the form's "ID_FOREIGN_FILES" placeholder
// and the "Files" page of the classic issue sheet. Both show a files node, whose commands add,
// open, save, change and delete attachments, and both send the recorded changes after their
// form saved the issue. Destroying either deletes its node, which drops what was not sent.

#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/nodes/VWXNodeTypes.h"
#include "vwx/services/VWXServices.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CIssueFilesNode;
class CListView;
class CReposNodeFactory;
class CUserIssuePropSheet;

// Sends the files node's recorded changes for issueID; true when there was nothing to send or
// all of it was taken. On success the pending list is released, so that the next use begins
// afresh; a failure keeps the unsent entries for the next save.
bool CommitIssueFiles(CIssueFilesNode* node, unsigned int issueID);

class CUserIssueFilesCtrl : public wxPanel
{
public:
    CUserIssueFilesCtrl(wxWindow* parent, CReposNodeFactory* factory, unsigned int issueID,
                        bool readOnly);
    ~CUserIssueFilesCtrl() override;

    void OnCreateControls();
    void PopulateList();
    bool CommitPending(unsigned int issueID);
    CIssueFilesNode* GetFilesNode() const;
    CListView* GetListView() const { return m_pList; }

private:
    CReposNodeFactory* m_pFactory; // not owned
    unsigned int m_nIssueID;
    bool m_bReadOnly;
    unsigned int m_nNodeID = 0; // of the files node; 0 none
    CListView* m_pList = nullptr;
};

class CUserIssueFilesPg : public CPropertySheetPageBase
{
public:
    explicit CUserIssueFilesPg(CUserIssuePropSheet* sheet);
    ~CUserIssueFilesPg() override;

    void OnInitialPageSelection() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    bool CommitPending(unsigned int issueID);
    CIssueFilesNode* GetFilesNode() const;
    CListView* GetListView() const { return m_pList; }

private:
    CUserIssuePropSheet* m_pSheet; // not owned
    unsigned int m_nNodeID = 0;    // of the files node; 0 until first shown
    CListView* m_pList = nullptr;
};

// Sets the classic sheet's "Files" page maker.
void InstallIssueFilesPages(CServices& services);

} // namespace TARNIX::VWX
