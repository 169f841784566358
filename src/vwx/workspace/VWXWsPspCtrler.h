#pragma once

// The left pane of a workspace perspective: the workspace's folder tree above a notebook of up
// to three pages, "Changesets" (local, pending and integration changesets), "Issues" (active
// issues, My Issues, My Reviews; for repositories with issues) and "Stream" (the stream's
// folders and files on the server). The changes page opens with every controller; whether the
// stream page was open and selected, and the sash, are kept per user under "WsPspCtrler" of
// the dialog settings and come back at the next start.

#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXTreeView.h"

#include <wx/splitter.h>

class wxAuiNotebookEvent;

namespace TARNIX::VWX
{

class CNotebookBase;
class CWsPsp;

// The workspace's folders, the workspace itself at the root; files show in the list views.
class CWsPspFoldersTree : public CTreeView
{
public:
    CWsPspFoldersTree(wxWindow* parent, CPerspectivePtr perspective, CMappingFolderNodePtr node);

    bool IncludeChildNode(CNodePtr child) override;
};

class CWsPspCtrler : public wxSplitterWindow, public CPspCtrler
{
public:
    static constexpr int MIN_PANE = 20;

    CWsPspCtrler(wxWindow* parent, CWsPsp* perspective);
    ~CWsPspCtrler() override;

    void Populate() override;
    void OnInitialize() override;
    wxWindow* GetWxWnd() override { return this; }
    CTreeView* GetTreeView() override { return m_pFoldersTree; }

    // Opens the page when it is not open (selected when asked); an open page is selected
    // when asked.
    void ShowChangesPage(bool select);
    void ShowIssuesPage(bool select);
    void ShowStreamPage(bool select);

    CNotebookBase* GetNotebook() const { return m_pNotebook; }
    CTreeView* GetChangesPage() const { return m_pChangesPage; }
    CTreeView* GetIssuesPage() const { return m_pIssuesPage; }
    CTreeView* GetStreamPage() const { return m_pStreamPage; }

private:
    // Adds a tree of the node as the notebook's last page, kept in `slot` before the notebook
    // shows it, so that a page shown at once is known and filled.
    void AddTreePage(CTreeView*& slot, CNodePtr root, long style, const wchar_t* caption,
                     EImageId image, bool select);
    void SelectPage(CTreeView* page);
    // The page came to the front: it fills itself; the first time, the changes page expands
    // My Changesets (the issues page Active Issues) when that has children.
    void PageShown(wxWindow* page);
    void OnPageClose(wxAuiNotebookEvent& event);
    void OnPageChanged(wxAuiNotebookEvent& event);
    void OnSizeEvent(wxSizeEvent& event);

    CWsPsp* m_pPsp;                              // the owner; outlives its controller
    CWsPspFoldersTree* m_pFoldersTree = nullptr; // child windows, destroyed with the controller
    CNotebookBase* m_pNotebook = nullptr;
    CTreeView* m_pChangesPage = nullptr; // null while the page is closed
    CTreeView* m_pIssuesPage = nullptr;
    CTreeView* m_pStreamPage = nullptr;
    CDlgConfig m_oSettings;
};

} // namespace TARNIX::VWX
