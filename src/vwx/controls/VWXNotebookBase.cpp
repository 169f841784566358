/*
 * Gives an AUI notebook the main frame's theme, hands keyboard focus to the current page and
 * repeats page changes as standard notebook events. The theme is read once, in the constructor.
 */
#include "vwx/controls/VWXNotebookBase.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXNotebookDarkArt.h"
#include "vwx/controls/VWXNotebookLightArt.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/aui/dockart.h>
#include <wx/bookctrl.h>

namespace TARNIX::VWX
{

CNotebookBase::CNotebookBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                             long style)
    : wxAuiNotebook(parent, id, pos, size, style)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        const VCM::TGUITheme theme = frame->GetGUITheme();
        // The notebook takes ownership of the art; themes not named here keep the default.
        if (theme == VCM::GUI_THEME_LIGHT)
            SetArtProvider(new CNotebookLightArt);
        else if (theme == VCM::GUI_THEME_DARK)
            SetArtProvider(new CNotebookDarkArt);
        const wxColour background = frame->GetThemeBackgroundColour();
        SetBackgroundColour(background);
        if (wxAuiDockArt* art = m_mgr.GetArtProvider())
            art->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, background);
    }
    Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CNotebookBase::OnNotebookPageChanged, this);
}

void CNotebookBase::SetFocus()
{
    wxWindow* page = GetCurrentPage();
    if (page && page->IsShown() && page->IsEnabled())
    {
        page->SetFocus();
        // Calling SetFocus does not prove the page took it. Focus on the page or a child inside it
        // counts; anything else falls back to the notebook.
        wxWindow* focus = wxWindow::FindFocus();
        if (focus && (focus == page || page->IsDescendant(focus)))
            return;
    }
    wxAuiNotebook::SetFocus();
}

void CNotebookBase::OnNotebookPageChanged(wxAuiNotebookEvent& event)
{
    // These events also propagate up from nested notebooks, so only this one's own are repeated.
    if (event.GetEventObject() == this)
    {
        wxBookCtrlEvent changed(wxEVT_NOTEBOOK_PAGE_CHANGED, GetId(), event.GetSelection(),
                                event.GetOldSelection());
        changed.SetEventObject(this);
        GetEventHandler()->ProcessEvent(changed);
    }
    // Lets other handlers of the AUI event run too.
    event.Skip();
}

} // namespace TARNIX::VWX
