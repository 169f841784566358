// The main window's perspective services: the list of registered perspectives and the active
// one, selection, the initialise-and-resize event, freezing and thawing every display, and
// the themed tab controls.

#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/controls/VWXNotebookBase.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"

#include <wx/aui/auibook.h>
#include <wx/notebook.h>
#include <wx/window.h>

namespace TARNIX::VWX
{

// The list holds plain pointers, so a perspective has to leave it through UnregisterPerspective
// before it is destroyed. Null and a perspective already listed are ignored, which keeps the
// entries unique.
void CFrameBase::RegisterPerspective(CPerspectivePtr psp)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective || m_aPerspectives.Find(perspective))
        return;
    // This only queues an event; by the time HandlePspInitResize takes it, the Add below has run
    // and the lookup there succeeds.
    OnPspRegistered(psp);
    m_aPerspectives.Add(perspective);
}

void CFrameBase::OnPspRegistered(CPerspectivePtr psp)
{
    if (wxWindow* window = GetFrameWindow())
        wxQueueEvent(window, new CPspInitResizeEvent(psp, false));
}

// Compares addresses without reading through the pointer, so the question may also be asked about
// a perspective that no longer exists.
bool CFrameBase::IsRegisteredPerspective(const CPerspective* psp) const
{
    for (int i = 0; i < m_aPerspectives.GetSize(); ++i)
        if (m_aPerspectives[i] == psp)
            return true;
    return false;
}

void CFrameBase::UnregisterPerspective(CPerspectivePtr psp, bool hideLater)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective || !m_aPerspectives.Find(perspective))
        return;
    m_aPerspectives.RemoveValue(perspective);
    // SelectPerspective hides only windows still in the list, so the removed one is hidden here on
    // request. The hiding waits for the event loop, and the weak reference covers a window
    // destroyed before then.
    if (hideLater)
        if (wxWindow* window = perspective->GetWxWnd())
            window->CallAfter(
                [ref = wxWeakRef<wxWindow>(window)]
                {
                    if (ref)
                        ref->Hide();
                });
    if (m_pActivePsp != perspective)
        return;
    // Only the loss of the active perspective picks a successor, the last in the list: with A, B
    // and C registered and C active, removing C selects B. With an empty list the active pointer
    // stays null.
    m_pActivePsp = nullptr;
    if (m_aPerspectives.GetSize() > 0)
        SelectPerspective(CPerspectivePtr(m_aPerspectives[m_aPerspectives.GetSize() - 1]), true);
}

void CFrameBase::SelectPerspective(CPerspectivePtr psp, bool refresh)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective || !m_aPerspectives.Find(perspective))
        return;
    if (refresh)
        perspective->RefreshWnd();
    wxWindow* shown = perspective->GetWxWnd();
    wxWindow* main = GetFrameWindow();
    // Only the main window's own perspectives take turns; floating frames stay as they are.
    for (int i = 0; i < m_aPerspectives.GetSize(); ++i)
    {
        wxWindow* window = m_aPerspectives[i]->GetWxWnd();
        if (window && window != shown && !window->IsTopLevel() &&
            wxGetTopLevelParent(window) == main)
            window->Hide();
    }
    // Shown after the others are hidden, so that the parent's layout no longer counts them.
    if (shown)
    {
        shown->Show();
        if (wxWindow* parent = shown->GetParent())
            parent->Layout();
    }
    m_pActivePsp = perspective;
    if (main)
        wxQueueEvent(main, new CPspInitResizeEvent(psp, false));
}

void CFrameBase::HandlePspInitResize(CPspInitResizeEvent& event)
{
    CPerspective* perspective = event.GetPerspective().GetPerspective();
    if (!perspective || !m_aPerspectives.Find(perspective))
        return; // gone since the event was posted
    // A size-only event skips the initialisation; otherwise it comes before OnSize, so that the
    // contents are set up when they are sized.
    if (!event.IsSizeOnly())
        perspective->InitializeIfNecessary();
    perspective->OnSize();
}

void CFrameBase::FreezeDisplayWindow()
{
    wxGetApp().BeginBusyCursor();
    // A call may change the list, so the loop walks a copy and looks each pointer up in the live
    // list first; one removed meanwhile is skipped.
    const VCM::CArray<CPerspective*> perspectives(m_aPerspectives);
    for (int i = 0; i < perspectives.GetSize(); ++i)
        if (m_aPerspectives.Find(perspectives[i]))
            perspectives[i]->FreezeDisplayWindow();
    const VCM::CArray<IWndDetail*> views(m_aNodeWindows);
    for (int i = 0; i < views.GetSize(); ++i)
        if (m_aNodeWindows.Find(views[i]))
            views[i]->FreezeWnd();
}

// The flag reaches the perspectives only; the views outside them are thawed with true whatever the
// caller passes.
void CFrameBase::ThawDisplayWindow(bool flag)
{
    const VCM::CArray<CPerspective*> perspectives(m_aPerspectives);
    for (int i = 0; i < perspectives.GetSize(); ++i)
        if (m_aPerspectives.Find(perspectives[i]))
            perspectives[i]->ThawDisplayWindow(flag);
    const VCM::CArray<IWndDetail*> views(m_aNodeWindows);
    for (int i = 0; i < views.GetSize(); ++i)
        if (m_aNodeWindows.Find(views[i]))
            views[i]->ThawWnd(true);
}

// The theme decides which of two unrelated tab controls is made, so a caller can rely on no more
// than wxWindow. The parent owns the result.
wxWindow* CFrameBase::CreateNotebook(wxWindow* parent, int id, const wxPoint& pos,
                                     const wxSize& size, bool tabsOnTop)
{
    const VCM::TGUITheme theme = GetGUITheme();
    if (theme == VCM::GUI_THEME_LIGHT || theme == VCM::GUI_THEME_DARK)
    {
        // The default style has its tabs on top; at the bottom the top bit goes, so the
        // style says one place only.
        const long style = tabsOnTop ? wxAUI_NB_DEFAULT_STYLE
                                     : ((wxAUI_NB_DEFAULT_STYLE & ~wxAUI_NB_TOP) | wxAUI_NB_BOTTOM);
        return new CNotebookBase(parent, id, pos, size, style);
    }
    return new wxNotebook(parent, id, pos, size, tabsOnTop ? wxNB_TOP : wxNB_BOTTOM);
}

// The four getters differ only in the flags they give the factory: the first picks the big size,
// the second the disabled look.
wxBitmap CFrameBase::GetToolbarBitmap(ETBImageId image)
{
    return GetImageFactory()->GetToolbarBitmap(image, false, false);
}

wxBitmap CFrameBase::GetToolbarDisabledBitmap(ETBImageId image)
{
    return GetImageFactory()->GetToolbarBitmap(image, false, true);
}

wxBitmap CFrameBase::GetBigToolbarBitmap(ETBImageId image)
{
    return GetImageFactory()->GetToolbarBitmap(image, true, false);
}

wxBitmap CFrameBase::GetBigToolbarDisabledBitmap(ETBImageId image)
{
    return GetImageFactory()->GetToolbarBitmap(image, true, true);
}

} // namespace TARNIX::VWX
