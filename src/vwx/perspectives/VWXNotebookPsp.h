#pragma once

// A perspective of a controller (left) and a notebook of node windows (right). Nodes open as
// notebook pages by launch mode: 0 and 4 replace the current page (0 floats instead when the
// node's window kind floats by default), 1 adds a page behind, 2 a page in front, 3 a
// floating frame. Its own navigation commands come first; other commands go to the window
// with the keyboard focus, once: a command raised while one is routed is not routed again.

#include "vwx/perspectives/VWXSplitPerspective.h"

#include <vector>

class wxKeyEvent;
class wxPanel;

namespace TARNIX::VWX
{

class CLocationBar;
class CNotebook;
class CPspCtrler;

class CNotebookPsp : public CSplitPerspective
{
public:
    CNotebookPsp(TPspType type, const VCM::CString& title, EImageId image, CReposNodePtr repos,
                 CMappingFolderNodePtr workspace, unsigned int flags);
    ~CNotebookPsp() override;

    using CPerspective::OpenRawWnd;
    using CPerspective::OpenWndDetail;
    void Populate() override;
    void OnInitialize() override;
    void OpenWindow(CNodePtr node, int mode, unsigned int displayFlags) override;
    void RefreshWnd() override;
    wxWindow* GetContainingWnd() override;
    bool CloseWindow(wxWindow* window) override;
    void OpenWndDetail(int kind, IWndDetail* view, const VCM::CString& title,
                       const VCM::CString& tip, EImageId image) override;
    void OpenRawWnd(int kind, wxWindow* window, const VCM::CString& title, const VCM::CString& tip,
                    EImageId image) override;
    void RefreshNodeWindows(CNodePtr node, bool deep) override;
    void SetDisplayNode(CNodePtr node) override;
    bool HandleCmd(int id) override;
    void HandleUpdateUI(wxUpdateUIEvent& event) override;
    void HandleClose(wxCloseEvent& event) override;
    CReposNodePtr GetTBReposNode() override { return m_oRepos; }
    CMappingFolderNodePtr GetWorkspaceNode() override { return m_oWorkspace; }
    // The concrete perspective's controller, made as a child of `parent`.
    virtual CPspCtrler* CreateCtrler(wxWindow*) { return nullptr; }

    void CreateControllerIfNecessary();
    bool CloseAllTabs();
    void SetReposContext(CReposNodePtr repos) { m_oRepos = repos; }
    CNotebook* GetNotebook() const { return m_pNotebook; }
    CPspCtrler* GetCtrler() const { return m_pCtrler; }
    // The path of the node shown, above the notebook; null before the panes are made.
    CLocationBar* GetLocationBar() const { return m_pLocationBar; }
    // Where Tab stops, in its order: the controller's tree, the shown panes of the notebook,
    // then the controller's other panes, and last the main window's log pane while it shows;
    // never a tool bar.
    std::vector<wxWindow*> GetTabStops() const;
    // Puts the keyboard on the next (previous) stop; false when there is none.
    bool MoveTabStop(bool forward);

private:
    void OnTabKey(wxKeyEvent& event);
    // The controller's tree as a window; null without one.
    wxWindow* TreeWindow() const;

    CPspCtrler* m_pCtrler = nullptr;        // left-hand controller; owned
    CNotebook* m_pNotebook = nullptr;       // right-hand notebook; a child window
    wxPanel* m_pDisplayPanel = nullptr;     // right pane: split tool bar above the notebook
    CLocationBar* m_pLocationBar = nullptr; // between them: the shown node's path; a child
    wxPanel* m_pCtrlerPanel = nullptr;      // left pane: the controller's window
    CReposNodePtr m_oRepos;                 // the repository the perspective works on
    CMappingFolderNodePtr m_oWorkspace;     // the workspace of a workspace perspective
};

// Set while any notebook perspective routes a command or update request.
extern bool s_bProcessingEvents;

} // namespace TARNIX::VWX
