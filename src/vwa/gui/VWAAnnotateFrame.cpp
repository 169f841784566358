/*
 * Puts the annotate window and its toolbar into one panel and has the window store its view when
 * the panel goes, by a close event or by plain destruction. Menu and update events of the toolbar
 * are offered to the annotate window first, and a choice made in the panel makes it update its
 * interpreter.
 */
#include "vwagui/VWAAnnotateFrame.h"

#include "vwagui/VWAAnnotateWnd.h"

#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/sizer.h>

namespace TARNIX::VWA
{

CToolbar::CToolbar(wxWindow* parent, CAnnotateWnd* window, bool bigIcons)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER),
      m_pWindow(window)
{
    m_pWindow->AppendToolbarTools(this, bigIcons);
    // Tools appended before this call become visible through it, so it comes last.
    Realize();
}

bool CToolbar::ProcessEvent(wxEvent& event)
{
    // Events of other types, and those the window leaves unhandled, take the toolbar's usual path.
    const wxEventType type = event.GetEventType();
    if (m_pWindow && (type == wxEVT_MENU || type == wxEVT_UPDATE_UI) &&
        m_pWindow->GetEventHandler()->ProcessEvent(event))
        return true;
    return wxToolBar::ProcessEvent(event);
}

wxBEGIN_EVENT_TABLE(CFrameTarnixAnnotate, wxPanel)
    EVT_CHOICE(wxID_ANY, CFrameTarnixAnnotate::OnChoice)
        EVT_CLOSE(CFrameTarnixAnnotate::OnCloseWindow) wxEND_EVENT_TABLE()

            CFrameTarnixAnnotate::CFrameTarnixAnnotate(wxWindow* parent,
                                                       VWX::CPerspectivePtr perspective,
                                                       CFileData* data, bool bigIcons,
                                                       VWX::CReposNodeFactory* factory)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN),
      VWX::IWndDetail(perspective, VWX::IWndDetail::WND_ANNOTATE, false), m_bBigIcons(bigIcons)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
    // The window comes before the toolbar, whose constructor asks it for the tools.
    m_pWindow = new CAnnotateWnd(this, perspective);
    m_pToolbar = new CToolbar(this, m_pWindow, bigIcons);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolbar, 0, wxEXPAND);
    sizer->Add(m_pWindow, 1, wxEXPAND);
    SetSizer(sizer);
    m_pWindow->Populate(data, factory);
    // A hosted page is destroyed by its perspective without a close event: the view selector
    // is stored then as well.
    Bind(wxEVT_DESTROY, &CFrameTarnixAnnotate::OnDestroyWindow, this);
}

void CFrameTarnixAnnotate::OnChoice(wxCommandEvent&)
{
    m_pWindow->UpdateInterpreter();
}

void CFrameTarnixAnnotate::OnCloseWindow(wxCloseEvent& event)
{
    // The flag keeps a repeated close event from calling OnClose again, and the destroy handler
    // from storing the view after a close.
    if (!m_bClosed)
        m_pWindow->OnClose();
    m_bClosed = true;
    event.Skip();
}

void CFrameTarnixAnnotate::OnDestroyWindow(wxWindowDestroyEvent& event)
{
    // Destroy events of child windows travel up to the panel too; just its own counts.
    if (event.GetEventObject() == this && !m_bClosed)
    {
        m_bClosed = true;
        m_pWindow->StoreView();
    }
    event.Skip();
}

} // namespace TARNIX::VWA
