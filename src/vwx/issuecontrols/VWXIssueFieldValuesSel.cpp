/*
 * Edits the ordered list of a field's custom values and its default, in a panel and in a dialog
 * around that panel. The panel shows either a check list or a one-column report list, chosen at
 * construction, and small helpers such as GetValue, InsertAt and RemoveAt hide which one is in
 * use. The button handlers ask for a text, check it, change the list through these helpers and
 * then bring the choices of the default box into line. The controls hold the edited state:
 * m_tField is only read while the panel is built, and callers fetch the result with
 * GetValuesString and GetDefault.
 */
#include "vwx/issuecontrols/VWXIssueFieldValuesSel.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{
// The buttons are created with these IDs and the event table binds by them, so both must use the
// same constants.
constexpr int kIdNew = 5002;
constexpr int kIdUpdate = 5030;
constexpr int kIdDelete = 5034;
constexpr int kIdUp = 5106;
constexpr int kIdDown = 5107;
} // namespace

wxBEGIN_EVENT_TABLE(CIssueFieldValuesSelCtrl, wxPanel)
    EVT_BUTTON(kIdNew, CIssueFieldValuesSelCtrl::OnNew)
        EVT_BUTTON(kIdUpdate, CIssueFieldValuesSelCtrl::OnEdit)
            EVT_BUTTON(kIdDelete, CIssueFieldValuesSelCtrl::OnDelete)
                EVT_BUTTON(kIdUp, CIssueFieldValuesSelCtrl::OnUp)
                    EVT_BUTTON(kIdDown, CIssueFieldValuesSelCtrl::OnDown)
                        EVT_UPDATE_UI(kIdNew, CIssueFieldValuesSelCtrl::OnUpdateNew)
                            EVT_UPDATE_UI(kIdUpdate, CIssueFieldValuesSelCtrl::OnUpdateEdit)
                                EVT_UPDATE_UI(kIdDelete, CIssueFieldValuesSelCtrl::OnUpdateDelete)
                                    wxEND_EVENT_TABLE()

                                        CIssueFieldValuesSelCtrl::CIssueFieldValuesSelCtrl(
                                            wxWindow* parent, const VRO::TIssueField& field,
                                            bool checkList)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      m_tField(field)
{
    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Just one of the two lists is created. The other methods test m_pCheckList and otherwise use
    // m_pList without a further check.
    if (checkList)
    {
        m_pCheckList = new wxCheckListBox(this, wxID_ANY);
        row->Add(m_pCheckList, 1, wxEXPAND);
    }
    else
    {
        m_pList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxLC_REPORT | wxLC_SINGLE_SEL);
        m_pList->InsertColumn(0, L"Custom Value", wxLIST_FORMAT_LEFT, 145);
        row->Add(m_pList, 1, wxEXPAND);
    }
    wxArrayString choices;
    // The blank first choice lets the user pick "no default".
    choices.Add(wxEmptyString);
    // The enumeration runs on a copy, so whatever position it keeps, m_tField stays as it was
    // passed in.
    VRO::TIssueField walk = m_tField;
    VCM::CString value;
    for (bool more = walk.GetFirstEnumValue(value); more; more = walk.GetNextEnumValue(value))
    {
        AppendValue(value);
        choices.Add(value);
    }
    // The box is not read-only: the default may be a text that is not among the choices, such as
    // 'Entry1|Entry2'.
    m_pDefault = new wxComboBox(this, wxID_ANY, m_tField.DefaultValue, wxDefaultPosition,
                                wxDefaultSize, choices, wxCB_DROPDOWN);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(this, kIdNew, L"&New"), 0, wxEXPAND);
    buttons->Add(new wxButton(this, kIdUpdate, L"&Update"), 0, wxEXPAND | wxTOP, 10);
    buttons->Add(new wxButton(this, kIdDelete, L"&Delete"), 0, wxEXPAND | wxTOP, 10);
    wxBitmap up;
    wxBitmap down;
    // Either the frame or its image factory may be absent. Each bitmap is checked on its own
    // below, so one missing image is replaced by the toolkit's arrow without affecting the other.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (CImageFactory* images = frame->GetImageFactory())
        {
            up = images->GetButtonBitmap(0);
            down = images->GetButtonBitmap(1);
        }
    if (!up.IsOk())
        up = wxArtProvider::GetBitmap(wxART_GO_UP, wxART_BUTTON);
    if (!down.IsOk())
        down = wxArtProvider::GetBitmap(wxART_GO_DOWN, wxART_BUTTON);
    auto* upButton =
        new wxBitmapButton(this, kIdUp, up, wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW);
    upButton->SetToolTip(L"Move Up");
    auto* downButton =
        new wxBitmapButton(this, kIdDown, down, wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW);
    downButton->SetToolTip(L"Move Down");
    buttons->Add(upButton, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
    buttons->Add(downButton, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
    row->Add(buttons, 0, wxLEFT, 20);
    main->Add(row, 1, wxEXPAND);

    auto* defaults = new wxBoxSizer(wxHORIZONTAL);
    defaults->Add(new wxStaticText(this, wxID_ANY, L"Default:"), 0, wxALIGN_CENTER_VERTICAL);
    defaults->Add(m_pDefault, 1, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
    defaults->Add(
        new wxStaticText(this, wxID_ANY, L"(Use '|' for multiple entries, e.g. 'Entry1|Entry2')"),
        0, wxALIGN_CENTER_VERTICAL);
    main->Add(defaults, 0, wxEXPAND | wxTOP, 15);
    SetSizer(main);
}

CIssueFieldValuesSelCtrl::~CIssueFieldValuesSelCtrl() = default;

int CIssueFieldValuesSelCtrl::GetValueCount() const
{
    return m_pCheckList ? static_cast<int>(m_pCheckList->GetCount()) : m_pList->GetItemCount();
}

// The index must be from 0 to GetValueCount() - 1; it is not checked here.
VCM::CString CIssueFieldValuesSelCtrl::GetValue(int index) const
{
    return VCM::CString(m_pCheckList ? m_pCheckList->GetString(static_cast<unsigned>(index))
                                     : m_pList->GetItemText(index));
}

// Gives -1 when nothing is selected, in both kinds of list; OnEdit and Move rely on that.
int CIssueFieldValuesSelCtrl::GetSelection() const
{
    if (m_pCheckList)
        return m_pCheckList->GetSelection();
    // Starting from -1 makes the search begin at the first item.
    return static_cast<int>(m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CIssueFieldValuesSelCtrl::Select(int index)
{
    if (m_pCheckList)
    {
        m_pCheckList->SetSelection(index);
        return;
    }
    // The focus moves along with the selection, so the keyboard continues from the selected item.
    m_pList->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// Joins the values in list order with ';' and no separator at either end: A, B and C give "A;B;C",
// and an empty list gives an empty text. Check marks play no part.
VCM::CString CIssueFieldValuesSelCtrl::GetValuesString() const
{
    VCM::CString result;
    for (int i = 0; i < GetValueCount(); ++i)
    {
        if (result.IsEmpty())
            result = GetValue(i);
        else
        {
            result += L";";
            result += GetValue(i);
        }
    }
    return result;
}

VCM::CString CIssueFieldValuesSelCtrl::GetDefault() const
{
    return VCM::CString(m_pDefault->GetValue());
}

// Guards the two separators: ';' joins the values in GetValuesString and '|' separates entries of
// the default. A value "A;B" would be indistinguishable from the two values A and B. The reason is
// set only when the result is false, and a value that is already in the list is accepted.
bool CIssueFieldValuesSelCtrl::CheckValue(const VCM::CString& value, VCM::CString& reason)
{
    if (value.IsEmpty())
        reason = L"A custom value cannot be empty.";
    else if (value.Find(L';') != -1 || value.Find(L'|') != -1)
        reason = L"A custom value cannot contain ';' or '|'.";
    else
        return true;
    return false;
}

// Changes the list alone. The constructor and OnNew each add the matching choice to the default
// box themselves.
void CIssueFieldValuesSelCtrl::AppendValue(const wxString& value)
{
    if (m_pCheckList)
        m_pCheckList->Append(value);
    else
        m_pList->InsertItem(m_pList->GetItemCount(), value);
}

void CIssueFieldValuesSelCtrl::SetValueAt(int index, const wxString& value)
{
    if (m_pCheckList)
        m_pCheckList->SetString(static_cast<unsigned>(index), value);
    else
        m_pList->SetItemText(index, value);
}

// Leaves the default box alone, because Move also removes a value just to insert it elsewhere;
// OnDelete takes the choice out itself.
void CIssueFieldValuesSelCtrl::RemoveAt(int index)
{
    if (m_pCheckList)
        m_pCheckList->Delete(static_cast<unsigned>(index));
    else
        m_pList->DeleteItem(index);
}

// Leaves the inserted value selected, so that repeated clicks on Move Up or Move Down carry the
// same value along. The check mark matters only for the check list.
void CIssueFieldValuesSelCtrl::InsertAt(int index, const wxString& value, bool checked)
{
    if (m_pCheckList)
    {
        m_pCheckList->Insert(value, static_cast<unsigned>(index));
        // The item must exist before it can be checked, and a newly inserted one starts unchecked.
        m_pCheckList->Check(static_cast<unsigned>(index), checked);
        m_pCheckList->SetSelection(index);
        return;
    }
    m_pList->InsertItem(index, value);
    Select(index);
    m_pList->EnsureVisible(index);
}

// A runner in m_fnAsk replaces the text dialog. With the built-in dialog, Cancel returns false and
// leaves the entered text untouched.
bool CIssueFieldValuesSelCtrl::Ask(const wxString& message, const wxString& current,
                                   wxString& entered)
{
    if (m_fnAsk)
        return m_fnAsk(message, current, entered);
    wxTextEntryDialog dialog(this, message, L"Tarnix", current, wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    entered = dialog.GetValue();
    return true;
}

void CIssueFieldValuesSelCtrl::OnNew(wxCommandEvent&)
{
    wxString entered;
    if (!Ask(L"What is the name of the new custom value?", wxEmptyString, entered))
        return;
    VCM::CString reason;
    // A refused text ends the command after the message; neither the list nor the default box has
    // been changed yet.
    if (!CheckValue(VCM::CString(entered), reason))
    {
        wxGetApp().DisplayMessage(reason, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                  VCM::CString());
        return;
    }
    AppendValue(entered);
    m_pDefault->Append(entered);
}

void CIssueFieldValuesSelCtrl::OnEdit(wxCommandEvent&)
{
    const int index = GetSelection();
    if (index < 0)
        return;
    // Read before SetValueAt overwrites it, because the old text is what finds the matching choice
    // in the default box.
    const wxString old = GetValue(index);
    wxString entered;
    if (!Ask(L"What is the new custom value?", old, entered))
        return;
    VCM::CString reason;
    if (!CheckValue(VCM::CString(entered), reason))
    {
        wxGetApp().DisplayMessage(reason, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                  VCM::CString());
        return;
    }
    SetValueAt(index, entered);
    // Choices are matched by text, not by index, since the box has a blank first entry and does
    // not follow moves in the list. Only the first match is renamed, so of two equal choices one
    // stays for the other value.
    for (unsigned int i = 0; i < m_pDefault->GetCount(); ++i)
        if (m_pDefault->GetString(i) == old)
        {
            m_pDefault->SetString(i, entered);
            break;
        }
}

// Collects the selected positions and asks about them from the last to the first. A refusal goes
// on to the next position, and the first confirmed deletion ends the command, so at most one value
// goes per click.
void CIssueFieldValuesSelCtrl::OnDelete(wxCommandEvent&)
{
    std::vector<int> positions;
    if (m_pCheckList)
    {
        wxArrayInt selections;
        m_pCheckList->GetSelections(selections);
        for (int index : selections)
            positions.push_back(index);
    }
    else
        for (long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
             row = m_pList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            positions.push_back(static_cast<int>(row));
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
    {
        // Taken before the removal, since both the question and the search in the default box need
        // the text.
        const wxString value = GetValue(*it);
        VCM::CString text;
        text.Format(L"Are you sure you want to delete the custom value '%s'?", value);
        if (wxGetApp().DisplayMessage(text, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                                      L"Delete Custom Value", L"MsgCustomValueDelete") != wxID_YES)
            continue;
        RemoveAt(*it);
        // The default box keeps the typed text; only the choice goes.
        const wxString typed = m_pDefault->GetValue();
        // Stops at the first match, so one deleted value costs one choice even when the text
        // occurs twice.
        for (unsigned int i = 0; i < m_pDefault->GetCount(); ++i)
            if (m_pDefault->GetString(i) == value)
            {
                m_pDefault->Delete(i);
                break;
            }
        // Removing a choice can disturb the text of the box, so it is put back; ChangeValue does
        // this without sending a text event.
        m_pDefault->ChangeValue(typed);
        return;
    }
}

// Moves the selected value by removing and reinserting it. The limits are tested while the count
// is still complete: with three values, moving index 1 down gives target 2, and after the removal,
// inserting at 2 appends to the remaining two. The choices of the default box keep their order.
void CIssueFieldValuesSelCtrl::Move(int delta)
{
    const int index = GetSelection();
    const int target = index + delta;
    // The index needs its own test: with nothing selected, -1 + 1 gives target 0, which would look
    // valid.
    if (index < 0 || target < 0 || target >= GetValueCount())
        return;
    const wxString value = GetValue(index);
    // The check mark is lost with the removed item, so it is read first and handed to InsertAt.
    const bool checked = m_pCheckList && m_pCheckList->IsChecked(static_cast<unsigned>(index));
    RemoveAt(index);
    InsertAt(target, value, checked);
}

void CIssueFieldValuesSelCtrl::OnUp(wxCommandEvent&)
{
    Move(-1);
}

void CIssueFieldValuesSelCtrl::OnDown(wxCommandEvent&)
{
    Move(1);
}

// A new value needs no selection. Move Up and Move Down have no update handler at all; Move
// ignores a click that has nowhere to go.
void CIssueFieldValuesSelCtrl::OnUpdateNew(wxUpdateUIEvent& event)
{
    event.Enable(true);
}

// Editing works on one value, so the report list must have exactly one selected.
void CIssueFieldValuesSelCtrl::OnUpdateEdit(wxUpdateUIEvent& event)
{
    event.Enable(m_pCheckList ? m_pCheckList->GetSelection() != wxNOT_FOUND
                              : m_pList->GetSelectedItemCount() == 1);
}

void CIssueFieldValuesSelCtrl::OnUpdateDelete(wxUpdateUIEvent& event)
{
    event.Enable(m_pCheckList ? m_pCheckList->GetSelection() != wxNOT_FOUND
                              : m_pList->GetSelectedItemCount() > 0);
}

// Wraps the panel in its report list form with OK and Cancel. The title is set in the body because
// it has to be formatted with the field's name first.
CIssueFieldValuesSelDlg::CIssueFieldValuesSelDlg(wxWindow* parent, const VRO::TIssueField& field)
    : CDialog(parent, wxID_ANY, VCM::CString(), wxDefaultPosition, wxSize(500, 250),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox")
{
    VCM::CString title;
    title.Format(L"Specify values for field '%s'", field.Name);
    SetTitle(title);
    m_pCtrl = new CIssueFieldValuesSelCtrl(this, field, false);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(m_pCtrl, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"&OK"));
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0, wxLEFT, 7);
    inner->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
    // At least the size asked for, and never less than the contents need.
    const wxSize best = outer->GetMinSize();
    // Width and height are raised separately: a client area of 480 by 210 with contents needing
    // 520 by 200 becomes 520 by 210.
    SetClientSize(wxSize(std::max(GetClientSize().x, best.x), std::max(GetClientSize().y, best.y)));
    // The border is resizable, so this keeps the user from shrinking the dialog below its
    // contents.
    SetMinClientSize(best);
    Layout();
}

CIssueFieldValuesSelDlg::~CIssueFieldValuesSelDlg() = default;

} // namespace TARNIX::VWX
