#pragma once

// The Projects perspective of one repository: a navigation tree on the left (the project items
// under the repository's Projects node for a user of tasks, else the files of the Projects
// node), the selected node's window in the notebook on the right. Pages open only while the
// repository's server is connected, and close when the connection drops.

#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/views/VWXTreeView.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CProjectsPsp : public wxPanel, public CNotebookPsp
{
public:
    CProjectsPsp(wxWindow* parent, CReposNodePtr repos);
    ~CProjectsPsp() override;

    using CNotebookPsp::Refresh;
    using wxPanel::Refresh;
    // The base population, then the getting-started page for projects unless the user chose
    // not to see it again (setting "show" of "ProjectGettingStarted").
    void Populate() override;
    void RefreshRepos() override;
    void OpenWindow(CNodePtr node, int mode, unsigned int displayFlags) override;
    // A stream's review, current and shelved changesets and its shared folders stay out of
    // the lists here.
    bool DisplayNodeInList(CNodePtr parent, CNodePtr child) override;
    CReposNodePtr GetReposNode() override { return m_oRepos; }
    wxWindow* GetWxWnd() override { return this; }
    CPspCtrler* CreateCtrler(wxWindow* parent) override;

    // The repository's server is connected.
    bool IsReposConnected() const;

private:
    void OnCmd(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event) { HandleUpdateUI(event); }
    void OnClose(wxCloseEvent& event) { HandleClose(event); }
    void OnSizeEvent(wxSizeEvent& event);

    CReposNodePtr m_oRepos;
};

// The tree of project items under the Projects node; releases stay out of it.
class CProjectsPspProjectsTree : public CTreeView, public CPspCtrler
{
public:
    CProjectsPspProjectsTree(wxWindow* parent, CProjectsPsp* psp);
    ~CProjectsPspProjectsTree() override;

    wxWindow* GetWxWnd() override { return this; }
    CTreeView* GetTreeView() override { return this; }
    bool IncludeChildNode(CNodePtr node) override;

private:
    CProjectsPsp* m_pPsp;
};

// The tree of the Projects node's files.
class CProjectsPspFilesTree : public CTreeView, public CPspCtrler
{
public:
    CProjectsPspFilesTree(wxWindow* parent, CProjectsPsp* psp);
    ~CProjectsPspFilesTree() override;

    wxWindow* GetWxWnd() override { return this; }
    CTreeView* GetTreeView() override { return this; }

private:
    CProjectsPsp* m_pPsp;
};

} // namespace TARNIX::VWX
