#pragma once

// The Streams perspective of one repository: the tree from the repository's Streams node on the
// left (its streams, stream folders, the special nodes and folders of each stream), the
// selected node's window in the notebook on the right. The main window keeps one per
// repository node.

#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/views/VWXTreeView.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CStreamsPsp : public wxPanel, public CNotebookPsp
{
public:
    CStreamsPsp(wxWindow* parent, CReposNodePtr repos);
    ~CStreamsPsp() override;

    using CNotebookPsp::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    // The base population, then the getting-started page for streams unless the user chose
    // not to see it again (setting "show" of "StreamGettingStarted").
    void Populate() override;
    CReposNodePtr GetReposNode() override { return m_oRepos; }
    CPspCtrler* CreateCtrler(wxWindow* parent) override;

private:
    void OnCmd(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event) { HandleUpdateUI(event); }
    void OnClose(wxCloseEvent& event) { HandleClose(event); }
    void OnSizeEvent(wxSizeEvent& event);

    CReposNodePtr m_oRepos; // the repository shown; valid
};

// The controller: the tree from the repository's Streams node.
class CStreamsPspCtrler : public CTreeView, public CPspCtrler
{
public:
    CStreamsPspCtrler(wxWindow* parent, CStreamsPsp* psp);
    ~CStreamsPspCtrler() override;

    wxWindow* GetWxWnd() override { return this; }
    CTreeView* GetTreeView() override { return this; }

private:
    CStreamsPsp* m_pPsp; // the owner; outlives its controller
};

} // namespace TARNIX::VWX
