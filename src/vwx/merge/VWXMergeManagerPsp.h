#pragma once

// The Merge Manager perspective of one repository: the tree of the repository's Merges node on
// the left ("All Pending Merges" above the merge rules), the selected node's window in the
// notebook on the right, the merge getting-started page first unless the user switched it off,
// and "Launch Merge Wizard..." among the tools.

#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/views/VWXTreeView.h"

#include <wx/panel.h>

class wxToolBarBase;

namespace TARNIX::VWX
{

class CReposNodeFactory;

// The Merges node (kind 144): All Pending Merges and the merge rules of the repository, while
// the user may merge (access bit 0x80000); command 20193 opens the merge wizard.
class CMergesNode : public CNode
{
public:
    explicit CMergesNode(CReposNodeFactory* factory);
    ~CMergesNode() override;

    CReposNodeFactory* GetReposNodeFactory() const { return m_pFactory; }
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    void AddToolbarBtns(wxToolBarBase* bar);

private:
    CReposNodeFactory* m_pFactory; // not owned; owns this node
    bool m_bRefreshing = false;    // guards against a nested refresh
};

class CMergeManagerPsp : public wxPanel, public CNotebookPsp
{
public:
    CMergeManagerPsp(wxWindow* parent, CReposNodePtr repos);
    ~CMergeManagerPsp() override;

    using CNotebookPsp::Refresh;
    using wxPanel::Refresh;
    void Populate() override;
    CReposNodePtr GetReposNode() override { return m_oRepos; }
    wxWindow* GetWxWnd() override { return this; }
    CPspCtrler* CreateCtrler(wxWindow* parent) override;
    void PopulateToolbar(wxToolBarBase* toolbar) override;
    bool HandleBaseCmd(int id) override;
    bool HandleBaseUpdateUI(unsigned int id) override;

private:
    CMergesNode* MergesNode() const;
    void OnCmd(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event) { HandleUpdateUI(event); }
    void OnClose(wxCloseEvent& event) { HandleClose(event); }
    void OnSizeEvent(wxSizeEvent& event);

    CReposNodePtr m_oRepos;
};

class CMergeManagerPspCtrler : public CTreeView, public CPspCtrler
{
public:
    CMergeManagerPspCtrler(wxWindow* parent, CMergeManagerPsp* psp);
    ~CMergeManagerPspCtrler() override;

    // The tree, then the merge rules opened while the user may merge.
    void Populate() override;
    wxWindow* GetWxWnd() override { return this; }
    CTreeView* GetTreeView() override { return this; }

private:
    CMergeManagerPsp* m_pPsp; // the owner; outlives its controller
};

} // namespace TARNIX::VWX
