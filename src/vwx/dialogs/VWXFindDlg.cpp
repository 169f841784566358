/*
 * Runs a reusable, non-blocking find window that does no searching itself: it sends a find event
 * with the text and flags, and a close event when it is dismissed. The search history is loaded in
 * the constructor, reordered in memory by DoOK and written back by DoClose. Direction and case
 * setting are stored on each find instead, so dismissing the window does not save changes to them.
 * ShowFindDlg has to be used to show it, since that call rereads the options and prepares the
 * text.
 */
#include "vwx/dialogs/VWXFindDlg.h"

#include "vro/VROOptionsConfig.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/fdrepdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace TARNIX::VWX
{

CFindDlg::CFindDlg(wxWindow* parent)
    : CDialog(parent, wxID_ANY, L"Find", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, L"dialogBox"),
      m_oConfig(L"Diff Wnd\\Find", 0, 0)
{
    // Dialogs normally stop command events from travelling to their parent. Clearing the style
    // lets the find events, which are sent to this window, reach the parent's handlers.
    SetExtraStyle(GetExtraStyle() & ~wxWS_EX_BLOCK_EVENTS);
    {
        VCM::CArray<VCM::CString> stored;
        VRO::COptionsConfig().GetFindHistory(stored);
        // Keeps the stored order, newest first, up to HISTORY_SIZE entries. Stored "a", "", "b"
        // becomes "a", "b".
        for (int i = 0; i < stored.GetSize() && m_nHistory < HISTORY_SIZE; ++i)
        {
            // An empty entry would hide the ones after it when the history is saved.
            if (stored[i].empty())
                continue;
            m_aHistory[m_nHistory++] = stored[i];
        }
    }
    wxArrayString entries;
    for (int i = 0; i < m_nHistory; ++i)
        entries.Add(m_aHistory[i]);
    auto* label = new wxStaticText(this, wxID_ANY, _("Find what:"));
    m_pSearch = new wxComboBox(this, wxID_ANY, m_nHistory > 0 ? m_aHistory[0] : wxString(),
                               wxDefaultPosition, wxDefaultSize, entries, wxCB_DROPDOWN);
    const wxString directions[] = {_("Up"), _("Down")};
    m_pDirection = new wxRadioBox(this, wxID_ANY, _("Direction"), wxDefaultPosition, wxDefaultSize,
                                  2, directions, 0, wxRA_SPECIFY_COLS);
    // Index 0 is Up and 1 is Down. A missing value counts as 1, and so does any stored number
    // other than 0.
    m_pDirection->SetSelection(m_oConfig.Read(L"direction", 1L) == 0 ? 0 : 1);
    m_pCase = new wxCheckBox(this, wxID_ANY, _("Case Sensitive"));
    m_pCase->SetValue(m_oConfig.Read(L"casesensitive", 0L) == 1);
    auto* findNext = new wxButton(this, wxID_OK, _("&Find Next"));
    findNext->SetDefault();
    auto* cancel = new wxButton(this, wxID_CANCEL, _("&Cancel"));

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(findNext, 0, wxALL, 5);
    buttons->Add(cancel, 0, wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALL, 5);
    row->Add(m_pSearch, 1, wxALL, 5);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(row, 0, wxEXPAND | wxALL, 0);
    left->Add(m_pDirection, 1, wxEXPAND | wxALL, 5);
    left->Add(m_pCase, 1, wxEXPAND | wxALL, 5);
    auto* main = new wxBoxSizer(wxHORIZONTAL);
    main->Add(left, 1, wxEXPAND | wxALL, 15);
    main->Add(buttons, 0, wxALL, 15);
    SetSizer(main);
    main->Fit(this);
    SetSizeHints(300, 200);
    // Comes after the fitting, which would otherwise replace the restored size.
    m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_STRIP);

    // OnOK and OnCancel do not skip the event, so the dialog's built-in button handling does not
    // run and a find can leave the window open.
    Bind(wxEVT_BUTTON, &CFindDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CFindDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CFindDlg::OnClose, this);
}

// The given text, such as a selection, is used only when the option asks for it and it is not
// empty; otherwise the newest history entry appears, or nothing if there is none. The hide option
// read here stays in force until the next call.
bool CFindDlg::ShowFindDlg(const wxString& text)
{
    Enable();
    bool findSelected = true;
    {
        VRO::COptionsConfig options;
        m_bHideOnFind = options.HideOnFind();
        findSelected = options.FindSelected();
    }
    if (!findSelected || text.empty())
        m_pSearch->SetValue(m_nHistory > 0 ? m_aHistory[0] : wxString());
    else
        m_pSearch->SetValue(text);
    m_pSearch->SetFocus();
    return Show();
}

wxString CFindDlg::GetSrchTxt() const
{
    return m_pSearch->GetValue();
}

bool CFindDlg::IsNext() const
{
    return m_pDirection->GetSelection() != 0;
}

bool CFindDlg::IsCaseSensitive() const
{
    return m_pCase->GetValue();
}

// Searching upwards has no flag of its own: it is the absence of wxFR_DOWN. The event is processed
// at once, so the handlers have finished when this returns.
void CFindDlg::FireFindEvent(const VCM::CString& text, bool forward, bool matchCase)
{
    wxFindDialogEvent event(wxEVT_FIND, 0);
    event.SetEventObject(this);
    event.SetFlags((forward ? wxFR_DOWN : 0) | (matchCase ? wxFR_MATCHCASE : 0));
    event.SetFindString(text);
    GetEventHandler()->ProcessEvent(event);
}

void CFindDlg::DoOK()
{
    m_oConfig.Write(L"direction", static_cast<long>(m_pDirection->GetSelection()));
    m_oConfig.Write(L"casesensitive", IsCaseSensitive() ? 1L : 0L);
    const wxString text = GetSrchTxt();
    // An empty text is no search worth remembering: it would cut the saved history short.
    if (!text.empty())
    {
        // Moves the text to the front without duplicates; the comparison is case sensitive. With
        // "a", "b", "c", searching "c" finds index 2 and gives "c", "a", "b". A new "d" finds
        // index 3, the count grows to 4 and the result is "d", "a", "b", "c". When the history is
        // full the count stays and the oldest entry is overwritten.
        int found = 0;
        while (found < m_nHistory && m_aHistory[found] != text)
            ++found;
        if (found == m_nHistory && m_nHistory < HISTORY_SIZE)
            ++m_nHistory;
        // Runs from the back so that each entry is copied before it is overwritten.
        for (int i = std::min(found, m_nHistory - 1); i > 0; --i)
            m_aHistory[i] = m_aHistory[i - 1];
        m_aHistory[0] = text;
        // Clearing removes the edit text along with the list, so the text is put back after the
        // entries are added.
        m_pSearch->Clear();
        for (int i = 0; i < m_nHistory; ++i)
            m_pSearch->Append(m_aHistory[i]);
        m_pSearch->SetValue(m_aHistory[0]);
    }
    // Sent even for an empty text, which the receiver must be ready for.
    FireFindEvent(VCM::CString(text), IsNext(), IsCaseSensitive());
    if (m_bHideOnFind)
    {
        DoClose();
        Show(false);
    }
}

// Saves geometry and history before it announces the close, so handlers of that event find both
// stored. It does not hide the window; the callers do that.
void CFindDlg::DoClose()
{
    m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
    VCM::CArray<VCM::CString> entries;
    // Entries below m_nHistory are kept non-empty by the constructor and DoOK, so the saved list
    // is complete.
    for (int i = 0; i < m_nHistory && !m_aHistory[i].empty(); ++i)
        entries.Add(VCM::CString(m_aHistory[i]));
    VRO::COptionsConfig().SetFindHistory(entries);
    wxFindDialogEvent event(wxEVT_FIND_CLOSE, 0);
    GetEventHandler()->ProcessEvent(event);
}

void CFindDlg::OnOK(wxCommandEvent&)
{
    DoOK();
}

// The window is hidden and not destroyed, so its history and settings are still there for the next
// ShowFindDlg.
void CFindDlg::OnCancel(wxCommandEvent&)
{
    DoClose();
    Show(false);
}

void CFindDlg::OnClose(wxCloseEvent& event)
{
    DoClose();
    // Passes the event on, so the default close handling still takes place.
    event.Skip();
}

} // namespace TARNIX::VWX
