#pragma once

// The filter bar: a search field that narrows the current node's lists while the user types.
// It filters nothing itself; it edits the filter object of the node its host names current
// (SetCurrentNode), whose SetFilterString redraws that node's lists. Typed text reaches the
// filter at most once per tick of a 1000 ms timer, and only when it differs from the filter's
// text, because every application redraws (or refetches) the lists; Enter applies at once.
// While any window from the bar up to its top-level window is disabled (a modal dialog, a
// busy phase), pending text waits for a later tick.
//
// States: disabled (no filter, "Disabled", empty text, no drop-down, timer stopped, and the
// field takes no typing) after construction and for a node without a filter; enabled (filter
// attached, timer running, text, description and drop-down taken from the filter); pending (typing
// set) until a tick applies it.
//
// A list whose children come after the bar was moved to it gives its filter late: a disabled
// bar asks the node again when it gets the keyboard or a key, and takes the filter (and the
// typing) once the node has one.

#include "vrm/VRMPerspectivePtr.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/srchctrl.h>
#include <wx/timer.h>

namespace TARNIX::VWX
{

class CFilterObject;

class CFilterCtrl : public wxSearchCtrl
{
public:
    CFilterCtrl(wxWindow* parent, CPerspectivePtr psp);
    ~CFilterCtrl() override;
    CFilterCtrl(const CFilterCtrl&) = delete;
    CFilterCtrl& operator=(const CFilterCtrl&) = delete;

    // Moves the bar to the node's filter object (none for an empty handle or a node without
    // a filter). A change still pending for the previous node is applied to its filter first.
    void SetCurrentNode(CNodePtr node);

protected:
    void OnType(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnEnter(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnMenuSelection(wxCommandEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // A disabled bar whose node has since got a filter moves to it.
    void TakeLateFilter();
    // Applies the pending text when it differs from the filter's or a column was chosen,
    // then clears both flags.
    void ApplyPending();

    CPerspectivePtr m_oPerspective;     // given at construction; passed to GetFilterObject
    CFilterObject* m_pFilter = nullptr; // the filter being edited; null: bar disabled; not owned
    wxMenu* m_pMenu = nullptr;          // the filter's drop-down, owned by the control; or null
    wxTimer m_oTimer;                   // the apply timer; notifies the bar
    unsigned int m_nWithoutFilter = 0;  // the node ID of a disabled bar, asked again for a
                                        // filter; 0: none
    bool m_bTyping = false;             // the text changed (or a column was chosen) since applying
    bool m_bSelectionChanged = false;   // a column was chosen since applying: apply even unchanged
};

} // namespace TARNIX::VWX
