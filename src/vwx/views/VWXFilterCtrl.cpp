#include "vwx/views/VWXFilterCtrl.h"

#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXFilterObject.h"

#include <wx/menu.h>

namespace TARNIX::VWX
{

namespace
{

constexpr int TIMER_INTERVAL_MS = 1000; // the longest a typed text waits before it applies

} // namespace

CFilterCtrl::CFilterCtrl(wxWindow* parent, CPerspectivePtr psp)
    : wxSearchCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(180, -1),
                   wxTE_PROCESS_ENTER, wxDefaultValidator, L"Filterbar"),
      m_oPerspective(psp), m_oTimer(this)
{
    SetMinSize(wxSize(180, -1));
    SetDescriptiveText(L"Disabled");
    SetEditable(false); // nothing to filter yet
    ShowCancelButton(true);
    Bind(wxEVT_TEXT_ENTER, &CFilterCtrl::OnEnter, this);
    Bind(wxEVT_MENU, &CFilterCtrl::OnMenuSelection, this, 0, FILTER_EXTRA);
    Bind(wxEVT_TIMER, &CFilterCtrl::OnTimer, this);
    Bind(wxEVT_TEXT, &CFilterCtrl::OnType, this);
    Bind(wxEVT_SEARCHCTRL_CANCEL_BTN, &CFilterCtrl::OnClear, this);
    Bind(wxEVT_SET_FOCUS, &CFilterCtrl::OnFocus, this);
    Bind(wxEVT_KEY_DOWN, &CFilterCtrl::OnKeyDown, this);
    Layout();
}

CFilterCtrl::~CFilterCtrl()
{
    m_oTimer.Stop();
    if (m_pFilter)
        m_pFilter->DetachFilterbar();
    m_pFilter = nullptr;
}

void CFilterCtrl::SetCurrentNode(CNodePtr node)
{
    if (m_pFilter)
    {
        // What the user typed or chose for the previous node must not be lost, nor leave
        // its lists filtered on another column than its description says.
        if (m_bTyping)
            ApplyPending();
        m_pFilter->DetachFilterbar(); // may free a filter whose node is gone
        m_pFilter = nullptr;
    }
    m_bSelectionChanged = false;
    m_pFilter = node.IsOk() ? node->GetFilterObject(m_oPerspective) : nullptr;
    m_nWithoutFilter = !m_pFilter && node.IsOk() ? node->GetID() : 0;
    if (m_pFilter)
    {
        m_pFilter->AttachFilterbar();
        m_pMenu = m_pFilter->GetMenu();
        SetDescriptiveText(m_pFilter->GetDisplayString());
        SetEditable(true);
        SetValue(m_pFilter->GetFilterString());
        if (wxWindow* top = wxGetTopLevelParent(this))
            m_pFilter->SetWindowID(top->GetId());
        m_oTimer.Start(TIMER_INTERVAL_MS, wxTIMER_CONTINUOUS);
    }
    else
    {
        m_pMenu = nullptr;
        SetDescriptiveText(L"Disabled");
        SetValue(wxEmptyString);
        SetEditable(false); // typing here would filter nothing
        m_oTimer.Stop();
    }
    SetMenu(m_pMenu); // the control owns it and frees the previous one
    m_bTyping = false;
}

void CFilterCtrl::TakeLateFilter()
{
    if (m_pFilter || m_nWithoutFilter == 0)
        return;
    // Looked up by its ID: the node may have gone since.
    CNode* node = CNode::FindNode(m_nWithoutFilter);
    if (!node)
        m_nWithoutFilter = 0;
    else if (node->GetFilterObject(m_oPerspective))
        SetCurrentNode(CNodePtr(node));
}

void CFilterCtrl::OnFocus(wxFocusEvent& event)
{
    TakeLateFilter();
    event.Skip();
}

void CFilterCtrl::OnKeyDown(wxKeyEvent& event)
{
    TakeLateFilter(); // before the key reaches the field, so that it is taken
    // Escape in a filter with text does what the cancel button does, at once; in an empty one
    // it goes on to the window (a dialog's Cancel).
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers() && !GetValue().empty())
    {
        Clear();
        if (m_pFilter)
            ApplyPending();
        return;
    }
    event.Skip();
}

void CFilterCtrl::OnType(wxCommandEvent& event)
{
    m_bTyping = true;
    event.Skip();
}

void CFilterCtrl::OnTimer(wxTimerEvent&)
{
    if (!m_pFilter || !m_bTyping)
        return;
    for (wxWindow* window = this; window; window = window->GetParent())
    {
        if (!window->IsEnabled())
            return; // applied at a later tick
        if (window->IsTopLevel())
            break;
    }
    ApplyPending();
}

void CFilterCtrl::ApplyPending()
{
    const wxString text = GetValue();
    if (m_bSelectionChanged || text != m_pFilter->GetFilterString())
        m_pFilter->SetFilterString(text);
    m_bTyping = false;
    m_bSelectionChanged = false;
}

void CFilterCtrl::OnEnter(wxCommandEvent& event)
{
    if (m_pFilter)
        m_pFilter->SetFilterString(event.GetString());
    event.Skip();
}

void CFilterCtrl::OnClear(wxCommandEvent&)
{
    Clear(); // the text event and the next tick remove the filter
}

void CFilterCtrl::OnMenuSelection(wxCommandEvent& event)
{
    if (!m_pFilter || !m_pMenu)
        return;
    wxMenuItem* item = m_pMenu->FindItem(event.GetId());
    if (!item)
        return;
    item->Check(true);
    const wxString label = item->GetItemLabelText();
    SetDescriptiveText(wxString::Format(L"Filter '%s'", label));
    m_pFilter->SetSelection(event.GetId(), label);
    m_bTyping = true;
    m_bSelectionChanged = true;
}

} // namespace TARNIX::VWX
