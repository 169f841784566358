#pragma once

// The My Workspaces page of a repository: an HTML summary of the user's workspaces (up to date
// or not, local changes, stream, action links), the pending merges, the merges with update
// conflicts and the user's features, composed from the archive's templates. Any number of
// Populate calls between two idle events rebuild the page once. Every value of the server or
// of a workspace goes through EscapeText; links carry kinds, actions and node IDs only, and of
// the links the page does not handle only http and https ones reach the browser.

#include "vwx/frame/VWXHTMLWindow.h"

#include <functional>

namespace TARNIX::VWX
{

// The order of the recent block: the latest submit first, workspaces without one last, then
// by friendly name, then by node; 0 only for one node. Negative when a comes first.
int CompareWSRecsByRecent(const CMappingFolderNodePtr& a, const CMappingFolderNodePtr& b);
// By friendly name, case-sensitively, then by node.
int CompareWSRecsByName(const CMappingFolderNodePtr& a, const CMappingFolderNodePtr& b);

class CMyWorkspacesPspView : public CHTMLWindow
{
public:
    CMyWorkspacesPspView(wxWindow* parent, CPerspectivePtr perspective, CNodePtr node);

    using CHTMLWindow::Refresh;
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
    void Populate() override;
    void Refresh(CNodePtr node, bool deep) override;
    CReposNodePtr GetReposNode() override;
    wxWindow* GetWxWnd() override { return this; }

    // Rebuilds the page now; also what the idle handler does.
    void DoPopulate();
    bool IsRebuildPending() const { return m_bRebuildPending; }
    int GetRebuildCount() const { return m_nRebuilds; }
    // The composed text of the last rebuild.
    const VCM::CString& GetComposedText() const { return m_strComposed; }

    // The tool tip of a link's picture: the name of its action; empty for other links.
    static wxString GetLinkToolTip(const wxString& target);

    // Opens a web link; the system's browser unless a test sets its own.
    using TBrowser = std::function<void(const wxString& url)>;

private:
    void OnIdle(wxIdleEvent& event);
    // The tool tip of the picture under the pointer.
    void OnMotion(wxMouseEvent& event);
    VCM::CString AddWSRow(const VCM::CString& rowTemplate, CMappingFolderNodePtr workspace,
                          bool connected);
    // The link as a command of the page; false when the page has none for it.
    bool HandleLink(const wxString& target);
    CNode* GetMine() const;

    unsigned int m_nNodeID; // the My Workspaces node shown
    int m_nPendingChangesLimit = 5;
    int m_nUpdateConflictsLimit = 5;
    int m_nFeaturesLimit = 5;
    bool m_bRebuildPending = false;
    int m_nRebuilds = 0;
    VCM::CString m_strComposed;
    wxString m_strToolTip; // the tool tip shown, empty for none
};

// The browser of CMyWorkspacesPspView in the program's services; empty: the system's.
struct CMyWorkspacesPspViewHooks
{
    CMyWorkspacesPspView::TBrowser m_fBrowser;
};

} // namespace TARNIX::VWX
