#pragma once

// The Issues perspective of one repository: the tree from the repository's "Issues" node on
// the left (My Reviews while it has entries, My Issues, Issue Views), the selected node's list
// in the notebook on the right, the tool bar with the creation tools of "My Issues". Commands
// go to "My Issues" before any focused view. The main window keeps one per repository node.

#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/views/VWXTreeView.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CIssuesPsp : public wxPanel, public CNotebookPsp
{
public:
    CIssuesPsp(wxWindow* parent, CReposNodePtr repos);
    ~CIssuesPsp() override;

    using CNotebookPsp::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    CReposNodePtr GetReposNode() override { return m_oRepos; }
    CPspCtrler* CreateCtrler(wxWindow* parent) override;
    void PopulateToolbar(wxToolBarBase* toolbar) override;
    bool HandleBaseCmd(int id) override;
    bool HandleBaseUpdateUI(unsigned int id) override;

private:
    void OnCmd(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event) { HandleUpdateUI(event); }
    void OnClose(wxCloseEvent& event) { HandleClose(event); }
    void OnSizeEvent(wxSizeEvent& event);
    CNodePtr MyIssues() const;

    CReposNodePtr m_oRepos; // the repository shown
};

class CIssuesPspCtrler : public CTreeView, public CPspCtrler
{
public:
    CIssuesPspCtrler(wxWindow* parent, CIssuesPsp* psp);
    ~CIssuesPspCtrler() override;

    // The tree, the repository view taken once, My Reviews (with entries) or My Issues
    // selected, Issue Views expanded.
    void Populate() override;
    wxWindow* GetWxWnd() override { return this; }
    CTreeView* GetTreeView() override { return this; }

private:
    CIssuesPsp* m_pPsp; // the owner; outlives its controller
};

} // namespace TARNIX::VWX
