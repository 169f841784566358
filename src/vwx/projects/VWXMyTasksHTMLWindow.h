#pragma once

// The My Tasks page of a repository's My Work node (the start page of the My Work
// perspective): the user's working, assigned and group tasks, pending merges, update
// conflicts and pending features, each section as the My Tasks options allow, with links
// that act on the entries. The text comes from VWXMyTasksPage.h; of the links the page does
// not handle only http and https ones reach the browser.

#include "vwx/frame/VWXHTMLWindow.h"
#include "vwx/services/VWXServices.h"

#include <functional>

namespace TARNIX::VWX
{

class CMyTasksNode;
struct TMyTasksPageEntry;

class CMyTasksHTMLWindow : public CHTMLWindow
{
public:
    enum : unsigned int
    {
        CMD_NEW_TASK = 20340,
        CMD_FIND = 20303,
        CMD_OPTIONS = 20331,
    };

    CMyTasksHTMLWindow(wxWindow* parent, CPerspectivePtr perspective, CMyTasksNode* node);
    ~CMyTasksHTMLWindow() override;

    using CHTMLWindow::Refresh;
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
    void Populate() override;
    void Refresh(CNodePtr node, bool deep) override;
    CReposNodePtr GetReposNode() override;
    wxWindow* GetWxWnd() override { return this; }

    // Carries a link out as a click does; false when the page has nothing for it.
    bool HandleLink(const wxString& target);
    // The text of the last build and how many builds there were.
    const VCM::CString& GetComposedText() const { return m_strComposed; }
    int GetBuildCount() const { return m_nBuilds; }

    // Opens a web link; the system's browser unless a test sets its own.
    using TBrowser = std::function<void(const wxString& url)>;

private:
    CMyTasksNode* GetMine() const;
    // The entry of the node as the page lists it; false for a child the page leaves out.
    bool MakeEntry(CMyTasksNode& mine, const CNodePtr& child, TMyTasksPageEntry& entry);
    // The texts of an entry shown beyond its name, from the node it stands for.
    void FillEntryTexts(CMyTasksNode& mine, TMyTasksPageEntry& entry);

    unsigned int m_nNodeID;               // the My Work node shown
    int m_aLimit[6] = {5, 5, 5, 5, 5, 5}; // rows per section, as last read
    VCM::CString m_strComposed;           // the last page built
    int m_nBuilds = 0;                    // pages built
};

// Registers the page as the My Work node's page in the My Work perspective.
void InstallMyTasksPage(CServices& services);

// The browser of CMyTasksHTMLWindow in the program's services; empty: the system's.
struct CMyTasksHTMLWindowHooks
{
    CMyTasksHTMLWindow::TBrowser m_fBrowser;
};

} // namespace TARNIX::VWX
