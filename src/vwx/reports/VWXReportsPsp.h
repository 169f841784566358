#pragma once

// The Reports perspective of one repository: the tree from the repository's "Reports" node on
// the left, the selected report's viewer (or a folder's list) in the notebook on the right.
// The main window keeps one per repository node.

#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/views/VWXTreeView.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CReportsPsp : public wxPanel, public CNotebookPsp
{
public:
    CReportsPsp(wxWindow* parent, CReposNodePtr repos);
    ~CReportsPsp() override;

    using CNotebookPsp::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    CReposNodePtr GetReposNode() override { return m_oRepos; }
    CPspCtrler* CreateCtrler(wxWindow* parent) override;

private:
    void OnCmd(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event) { HandleUpdateUI(event); }
    void OnClose(wxCloseEvent& event) { HandleClose(event); }
    void OnSizeEvent(wxSizeEvent& event);

    CReposNodePtr m_oRepos; // the repository shown
};

// The tree from the repository's "Reports" node, its root shown.
class CReportsPspCtrler : public CTreeView, public CPspCtrler
{
public:
    CReportsPspCtrler(wxWindow* parent, CReportsPsp* psp);
    ~CReportsPspCtrler() override;

    // The tree, then the repository view taken online once.
    void Populate() override;
    // The root's own list opens with the perspective: the tree shows the root as its current
    // item from the start, which opens nothing by itself.
    void OnInitialize() override;
    wxWindow* GetWxWnd() override { return this; }
    CTreeView* GetTreeView() override { return this; }

private:
    CReportsPsp* m_pPsp; // the owner; outlives its controller
};

} // namespace TARNIX::VWX
