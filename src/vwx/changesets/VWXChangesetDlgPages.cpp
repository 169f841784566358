/*
 * Implements the description, General and message pages and the start size that pages take before
 * their first layout. The description box carries a small state machine: while a description is
 * needed it shows a prompt, a click or focus asks for the prompt to be selected, idle time does
 * the selecting, and the first key typed replaces it. A text event ends that state and marks the
 * box dirty, so code that fills the box must choose between SetValue, which sends the event, and
 * ChangeValue, which does not.
 */
#include "vwxchangesets/VWXChangesetDlgPages.h"

#include "vwxchangesets/VWXChangesetDlgData.h"

#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

namespace TARNIX::VWX
{

// ---- the description box ----

wxBEGIN_EVENT_TABLE(CChangesetDlgDescriptionCtrl, CText)
    EVT_TEXT(wxID_ANY, CChangesetDlgDescriptionCtrl::OnEditDescription)
        EVT_SET_FOCUS(CChangesetDlgDescriptionCtrl::OnSetFocus)
            EVT_CHAR(CChangesetDlgDescriptionCtrl::OnChar)
                EVT_LEFT_DOWN(CChangesetDlgDescriptionCtrl::OnLeftDown)
                    EVT_IDLE(CChangesetDlgDescriptionCtrl::OnIdle) wxEND_EVENT_TABLE()

                        CChangesetDlgDescriptionCtrl::CChangesetDlgDescriptionCtrl(
                            wxWindow* parent, int id, const VCM::CString& text, const wxPoint& pos,
                            const wxSize& size, long style, const wxValidator& validator)
    : CText(parent, id, text.wc_str(), pos, size, style, validator, wxTextCtrlNameStr)
{
}

// ChangeValue is needed here: the event of SetValue would run OnEditDescription and mark the
// prompt as an edit by the user. Passing false leaves the text as it is.
void CChangesetDlgDescriptionCtrl::SetNeedDescription(bool need)
{
    if (need)
        ChangeValue(PROMPT);
    m_bNeedDescription = need;
}

void CChangesetDlgDescriptionCtrl::OnEditDescription(wxCommandEvent&)
{
    m_bDirty = true;
    m_bNeedDescription = false;
}

// Just asks for the selection. The toolkit handles the focus after Skip and may move the caret,
// which would undo a selection made here.
void CChangesetDlgDescriptionCtrl::OnSetFocus(wxFocusEvent& event)
{
    if (m_bNeedDescription)
        m_bSelectPending = true;
    event.Skip();
}

void CChangesetDlgDescriptionCtrl::OnChar(wxKeyEvent& event)
{
    // The first key typed into the prompt replaces it, however the box got the keyboard: the
    // selection made at idle time may not have come yet.
    const int key = event.GetKeyCode();
    // True for keys that put a character into the text: "a" counts, Ctrl+V and the arrow keys do
    // not.
    const bool typing = event.GetUnicodeKey() != WXK_NONE && !event.ControlDown() &&
                        !event.AltDown() && key != WXK_TAB && key != WXK_ESCAPE;
    // IsEditable matters because a read-only page without a description shows the prompt too. The
    // comparison leaves text alone that is no longer the prompt.
    if (m_bNeedDescription && IsEditable() && (typing || key == WXK_BACK || key == WXK_DELETE) &&
        GetValue() == PROMPT)
    {
        // The key is written here, not left to the toolkit: its own handling of the key would
        // go on with a place in the text from before the prompt was taken out.
        m_bSelectPending = false;
        // Sends no text event; the WriteText that follows does, and that event sets the dirty flag
        // and ends the prompt state.
        ChangeValue(wxEmptyString);
        if (typing)
            WriteText(key == WXK_RETURN || key == WXK_NUMPAD_ENTER
                          ? wxString(L"\n")
                          : wxString(static_cast<wchar_t>(event.GetUnicodeKey())));
        return;
    }
    event.Skip();
}

void CChangesetDlgDescriptionCtrl::OnLeftDown(wxMouseEvent& event)
{
    if (m_bNeedDescription)
        m_bSelectPending = true;
    event.Skip();
}

void CChangesetDlgDescriptionCtrl::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_bSelectPending)
        return;
    const wxMouseState mouse = wxGetMouseState();
    // A button still held would let the toolkit's click handling change the selection again. The
    // request stays pending, and a later idle event tries once more.
    if (mouse.LeftIsDown() || mouse.RightIsDown())
        return;
    m_bSelectPending = false;
    // The pair -1, -1 selects the whole text, so that typing replaces it.
    SetSelection(-1, -1);
}

// ---- the Description page ----

CChangesetDlgDescriptionPg::CChangesetDlgDescriptionPg(CChangesetDlgData* data, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE)
{
    long style = wxTE_MULTILINE | wxTE_PROCESS_TAB | wxTE_RICH;
    // Without a data object the box is read-only as well.
    if (!data || !data->CanEditDescription())
        style |= wxTE_READONLY;
    // Made at a size that holds the prompt: the toolkit cannot fit a text view's scroll bars
    // into a box narrower than its first line before the page is laid out.
    m_pCtrl = new CChangesetDlgDescriptionCtrl(this, wxID_ANY, VCM::CString(), wxDefaultPosition,
                                               wxSize(320, 120), style, wxDefaultValidator);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(m_pCtrl, 1, wxEXPAND | wxTOP | wxBOTTOM, 2);
    // What counts is the return value, not the text: an empty description that was found shows an
    // empty box, not the prompt.
    VCM::CString description;
    if (data && data->GetDescription(description))
        m_pCtrl->SetValue(description.wc_str());
    else
        m_pCtrl->SetNeedDescription(true);
    // SetValue above has sent a text event and so marked the box dirty; loading must not count as
    // an edit.
    m_pCtrl->SetDescriptionDirty(false);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);
    SetSizer(outer);
    TransferDataToWindow();
}

// Returns the text as it stands, so a prompt that was not replaced comes back as text.
VCM::CString CChangesetDlgDescriptionPg::GetDescription()
{
    return m_pCtrl ? VCM::CString(m_pCtrl->GetValue().wc_str()) : VCM::CString();
}

// ---- the General page ----

CChangesetDlgGenPg::CChangesetDlgGenPg(CChangesetDlgData* data, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 10, 10);
    // Columns count from 0, so the values take the spare width and the labels keep theirs.
    grid->AddGrowableCol(1, 1);
    wxFont bold = GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    if (data)
    {
        AddValue(this, grid, bold, L"Change", data->GetDisplayChange());
        AddValue(this, grid, bold, L"Client", data->GetDisplayClient());
        AddValue(this, grid, bold, L"Stream", data->GetDisplayStream());
        AddValue(this, grid, bold, L"Date", data->GetDisplayDate());
        AddValue(this, grid, bold, L"Status", data->GetDisplayStatus());
    }
    column->Add(grid, 0, wxEXPAND);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
    TransferDataToWindow();
}

// Adds exactly two cells, label then value. The two-column grid fills from left to right, so a
// single extra cell would shift the rows after it.
void CChangesetDlgGenPg::AddValue(wxWindow* parent, wxSizer* sizer, wxFont& font,
                                  const wchar_t* label, const VCM::CString& value)
{
    auto* text = new CStaticTextCtrl(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                                     wxStaticTextNameStr);
    text->SetFont(font);
    sizer->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(parent, wxID_ANY, value.wc_str(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY | wxTE_RICH);
    sizer->Add(field, 0, wxEXPAND);
}

// ---- the message page ----

namespace
{

// Indexed by the numeric value of TMessageType, so the order here must match that enumeration.
const wchar_t* const s_aMessagePages[] = {
    L"<html><body><H3 align=center><font color=#ff0000>There is a conflict with the selected "
    L"binary file</font></H3><p>Right-click the file and use the 'Resolve' menu to:</p><UL><LI>"
    L"Accept the left file (server or source file).</LI><LI>Accept the right file (local or "
    L"destination file).</LI><LI>Interactively merge the files using an external binary merge "
    L"tool</LI></UL></body></html>",
    L"<html><body><H3 align=center><font color=#ff0000>You are editing a file which has been "
    L"deleted</font></H3><p>You must revert the file edit to resolve the conflict.</p><p>If the "
    L"edit is valid you must:</p><UL><LI>Checkin the edit to create a local revision.</LI><LI>"
    L"Revert the file edit.</LI><LI>Integrate this pending changeset.</LI><LI>Reinstate the "
    L"file.</LI><LI>In the File History dialog checkout to the previous revisions.</LI></UL>"
    L"</body></html>",
    L"<html><body><H3 align=center><font color=#ff0000>This file has already been deleted"
    L"</font></H3><p>Please revert the delete to resolve the conflict.</p></body></html>",
    L"<html><body><H3 align=center><font color=#ff0000>You are deleting a file which has been "
    L"edited</font></H3><p>You must revert the file delete to resolve the conflict.</p><p>If "
    L"you still want to delete the file you must:</p><UL><LI>Revert the file delete.</LI><LI>"
    L"Integrate this pending changeset.</LI><LI>Delete the file again.</LI></UL></body></html>",
    L"<html><body><H3 align=center><font color=#ff0000>There is a conflict with the selected "
    L"item</font></H3><p>You must revert the change to resolve the conflict.</p></body></html>",
};

} // namespace

CChangesetDlgMessagePg::CChangesetDlgMessagePg(wxWindow* parent)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO,
                   L"htmlWindow")
{
}

void CChangesetDlgMessagePg::SetMessage(TMessageType type)
{
    // Values 0 to 4 pick a page from the table; -1 or 5 takes the fallback string instead of
    // reading outside it. A sixth page needs the upper bound raised too.
    const int index = static_cast<int>(type);
    SetPage(index >= 0 && index <= 4 ? s_aMessagePages[index] : L"");
}

void StartPageInItsRoom(wxWindow* page, wxWindow* notebook)
{
    // The lengths are the toolkit's own, asked of a scroll bar once.
    static int s_nLeast = 0;
    // Zero means not measured yet; the result is at least 50, so the probe is made once for the
    // whole program.
    if (s_nLeast == 0)
    {
        auto* probe =
            new wxScrollBar(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
        const int length = probe->GetBestSize().GetHeight();
        probe->Destroy();
        const int bar = std::max(wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, page), 8);
        // With a scroll bar length of 34 and a thickness of 17 this gives 34 + 34 + 4 = 72; a
        // length of 10 and a thickness of 8 give 30, raised to 50.
        s_nLeast = std::max(50, length + 2 * bar + 4);
    }
    wxSize room = notebook ? notebook->GetClientSize() : wxSize();
    // Each direction is raised separately: with a least size of 72, room of 40 x 600 becomes 72 x
    // 600, and a null notebook gives 72 x 72.
    room.IncTo(wxSize(s_nLeast, s_nLeast));
    page->SetSize(room);
}

} // namespace TARNIX::VWX
