#pragma once

// The Administration perspective: the whole server tree on the left, from the registered
// servers down to their repositories' folders with every administration list the user's rights
// allow, and the selected node's view in the notebook on the right. It belongs to no
// repository; the main window keeps one at most.

#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/views/VWXTreeView.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CAdminPsp : public wxPanel, public CNotebookPsp
{
public:
    explicit CAdminPsp(wxWindow* parent);

    using CNotebookPsp::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    // Always empty: the perspective works on no repository.
    CReposNodePtr GetReposNode() override { return CReposNodePtr(); }
    // Takes the main window's repository context for the tool bar.
    void RefreshRepos() override;
    CPspCtrler* CreateCtrler(wxWindow* parent) override;

private:
    void OnCmd(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event) { HandleUpdateUI(event); }
    void OnClose(wxCloseEvent& event) { HandleClose(event); }
    void OnSizeEvent(wxSizeEvent& event);
};

// The controller: the server tree from the hidden root, without the file nodes of workspaces.
class CAdminPspCtrler : public CTreeView, public CPspCtrler
{
public:
    CAdminPspCtrler(wxWindow* parent, CAdminPsp* psp);
    ~CAdminPspCtrler() override;

    bool IncludeChildNode(CNodePtr node) override;
    wxWindow* GetWxWnd() override { return this; }
    CTreeView* GetTreeView() override { return this; }

private:
    CAdminPsp* m_pPsp; // the owner; outlives its controller
};

} // namespace TARNIX::VWX
