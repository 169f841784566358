#pragma once
// The view a perspective hosts for an annotated file: a tool bar above the annotate window.
// The annotate-history node (node type 21) makes it when its perspective opens it.

#include "vrm/VRMPerspectivePtr.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/panel.h>
#include <wx/toolbar.h>

namespace TARNIX::VWX
{
class CReposNodeFactory;
}

namespace TARNIX::VWA
{

class CAnnotateWnd;
class CFileData;

// The annotate window's tools; its commands and their update go to the window.
class CToolbar : public wxToolBar
{
public:
    CToolbar(wxWindow* parent, CAnnotateWnd* window, bool bigIcons);
    bool ProcessEvent(wxEvent& event) override;

private:
    CAnnotateWnd* m_pWindow; // not owned
};

class CFrameTarnixAnnotate : public wxPanel, public VWX::IWndDetail
{
public:
    // Shows the data (owned by the annotate window from now on).
    CFrameTarnixAnnotate(wxWindow* parent, VWX::CPerspectivePtr perspective, CFileData* data,
                         bool bigIcons, VWX::CReposNodeFactory* factory);

    wxWindow* GetWxWnd() override { return this; }
    void Populate() override {}
    CAnnotateWnd* GetAnnotateWnd() const { return m_pWindow; }
    CToolbar* GetToolbar() const { return m_pToolbar; }

private:
    void OnChoice(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnDestroyWindow(wxWindowDestroyEvent& event);

    [[maybe_unused]] bool m_bBigIcons; // large tool-bar images
    CAnnotateWnd* m_pWindow;           // child
    CToolbar* m_pToolbar = nullptr;    // child
    bool m_bClosed = false;            // the window's close ran (view stored, dialogs closed)

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWA
