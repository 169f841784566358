/*
 * Paints wx controls in the main window's theme colours and gives a collapsible panel its stored
 * state and delayed layout. The two text classes colour themselves while they are constructed; an
 * existing wxCheckBox has to be passed to its colouring function. The panel reads its state before
 * it creates its window and writes it back as it is destroyed. In between, opening or closing it
 * only sets a flag, which the next idle event turns into one layout of the parent.
 */
#include "vwx/controls/VWXThemedCtrls.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/checkbox.h>

namespace TARNIX::VWX
{

namespace
{
// The theme colours of the main window; dark on white without one.
wxColour Foreground()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetThemeForegroundColour() : wxColour(45, 45, 48);
}
wxColour Background()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetThemeBackgroundColour() : *wxWHITE;
}
} // namespace

CText::CText(wxWindow* parent, int id, const wxString& value, const wxPoint& position,
             const wxSize& size, long style, const wxValidator& validator, const wxString& name)
    : wxTextCtrl(parent, id, value, position, size, style, validator, name)
{
    UpdateColours(this);
}

CText::~CText() = default;

void CText::UpdateColours(wxTextCtrl* control)
{
    control->SetForegroundColour(Foreground());
    control->SetBackgroundColour(Background());
}

CStaticTextCtrl::CStaticTextCtrl(wxWindow* parent, int id, const wxString& label,
                                 const wxPoint& position, const wxSize& size, long style,
                                 const wxString& name)
    : wxStaticText(parent, id, label, position, size, style, name)
{
    UpdateColours(this);
}

CStaticTextCtrl::~CStaticTextCtrl() = default;

void CStaticTextCtrl::UpdateColours(wxStaticText* control)
{
    control->SetForegroundColour(Foreground());
}

void CCheckBox::UpdateColours(wxCheckBox* control)
{
    control->SetForegroundColour(Foreground());
}

CCollapsiblePanel::CCollapsiblePanel(wxWindow* parent, CDlgConfig state, const VCM::CString& key,
                                     const VCM::CString& caption)
    : m_oState(state), m_strKey(key)
{
    bool collapsed = true;
    m_oState.Read(m_strKey, &collapsed, true);
    Create(parent, wxID_ANY, caption, collapsed);
    Bind(wxEVT_COLLAPSIBLEPANE_CHANGED, &CCollapsiblePanel::OnCollapsiblePaneChanged, this);
    Bind(wxEVT_IDLE, &CCollapsiblePanel::OnIdle, this);
}

CCollapsiblePanel::~CCollapsiblePanel()
{
    // The base part of the pane still exists while this body runs, so it can be asked whether it
    // is closed.
    m_oState.Write(m_strKey, IsCollapsed());
}

bool CCollapsiblePanel::Create(wxWindow* parent, int id, const wxString& caption, bool collapsed)
{
    // wxCP_NO_TLW_RESIZE stops the pane from resizing the dialog when toggled, which is why OnIdle
    // has to lay out the parent.
    const bool created = wxCollapsiblePane::Create(
        parent, id, caption, wxDefaultPosition, wxDefaultSize,
        wxCP_DEFAULT_STYLE | wxCP_NO_TLW_RESIZE, wxDefaultValidator, wxCollapsiblePaneNameStr);
    if (!created)
        return false;
    Collapse(collapsed);
    SetLabel(caption);
    return true;
}

void CCollapsiblePanel::OnCollapsiblePaneChanged(wxCollapsiblePaneEvent& event)
{
    m_bLayoutPending = true;
    event.Skip();
}

void CCollapsiblePanel::OnIdle(wxIdleEvent& event)
{
    if (m_bLayoutPending)
    {
        // Cleared before the layout, so that a change arriving during it asks for another one.
        m_bLayoutPending = false;
        if (wxWindow* parent = GetParent())
            parent->Layout();
    }
    event.Skip();
}

} // namespace TARNIX::VWX
