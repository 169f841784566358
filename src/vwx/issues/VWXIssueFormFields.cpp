/*
 * Moves field values between an issue and the controls of its form. There is one populate method
 * per kind of value; it checks that it can fill the control, loads the choices where there are
 * any, and hands over to SetFieldValue, which shows the value and writes it into m_tIssue.
 * ApplyEditability then enables or disables the control or, for a list, keeps m_sReadOnlyLists in
 * step. A field's button is entered in m_mButtons, and m_mHeldValues keeps the value that the
 * button itself does not show.
 */
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/controls/VWXRichTextCtrl.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxissues/VWXIssueForm.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/hyperlink.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

const wchar_t* const PSZ_UNKNOWN_CONTROL = L"Unable to identify form control : %s.";
// Replaces the name of a field's button once the button is in m_mButtons. GetWindowsForField
// matches windows by name, so from then on a lookup for the field finds its value controls but not
// the button.
const wchar_t* const PSZ_BUTTON_NAME = L"A_unique_name_please";

// Keeps the order in which the enumeration yields the values. A stored position is used as an
// index into this vector, so it must not be sorted.
std::vector<VCM::CString> CustomValues(VRO::TIssueField field)
{
    std::vector<VCM::CString> values;
    VCM::CString value;
    for (bool more = field.GetFirstEnumValue(value); more; more = field.GetNextEnumValue(value))
        values.push_back(value);
    return values;
}

// Splits a stored multi-value at each bar: "A|B" gives A and B, an empty value gives no entries.
// The escape character 0 turns escaping off, so a backslash stays an ordinary character.
std::vector<VCM::CString> Entries(const VCM::CString& value)
{
    std::vector<VCM::CString> out;
    if (value.empty())
        return out;
    for (const wxString& one : wxSplit(value, '|', 0))
        out.push_back(one);
    return out;
}

void ResetValueColumn(wxListCtrl* list)
{
    list->ClearAll();
    list->InsertColumn(0, L"Value", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
}

} // namespace

// Accepts an optional sign and one to nine digits, nothing else. Nine digits fit even a 32-bit
// long, so the conversion cannot overflow. "+12" gives 12; an empty text, "-", "1.5" and ten
// digits are refused before value is touched.
bool IssueWholeNumber(const VCM::CString& text, long& value)
{
    size_t at = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        at = 1;
    if (at >= text.length() || text.length() - at > 9)
        return false;
    for (size_t i = at; i < text.length(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return text.ToLong(&value);
}

// Cuts a list row back to the name that is stored: "Testers [Group]" gives "Testers". A row
// without the marker, or one that starts with it, is returned whole.
VCM::CString IssueRowValue(const VCM::CString& row)
{
    const int at = row.Find(L" [");
    return at > 0 ? VCM::CString(row.Left(static_cast<size_t>(at))) : row;
}

bool CUserIssueXRCPanel::IsFieldEditable(const VRO::TIssueField& field) const
{
    if (m_bReadOnly)
        return false;
    // Fetch reads no state for a new issue. With state ID 0 there is no list of editable fields to
    // ask, so all fields are open.
    if (m_tState.ID == 0)
        return true;
    return m_tState.EditableFields.Find(field.ID);
}

void CUserIssueXRCPanel::ApplyEditability(const VRO::TIssueField& field, wxWindow* control)
{
    const bool editable = IsFieldEditable(field);
    if (dynamic_cast<wxListCtrl*>(control))
    {
        // Lists stay enabled, so that they can be scrolled; their clicks are undone.
        if (editable)
            m_sReadOnlyLists.erase(control->GetId());
        else
            m_sReadOnlyLists.insert(control->GetId());
        return;
    }
    control->Enable(editable);
}

void CUserIssueXRCPanel::ReportUnknownControl(const VRO::TIssueField& field)
{
    if (VRM::IConnectionProxyBase* proxy = m_pFactory ? m_pFactory->GetConnection() : nullptr)
        proxy->DisplayErrorMsg(PSZ_UNKNOWN_CONTROL, field.Name);
}

// The stored value may be a name or a position among the values. A position is turned into its
// name first, so SetFieldValue also writes the name back into the issue.
void CUserIssueXRCPanel::PopulateCustomField(VRO::TIssueField field, wxWindow* control,
                                             VCM::CString value)
{
    const std::vector<VCM::CString> values = CustomValues(field);
    const auto known = [&](const VCM::CString& one)
    { return std::find(values.begin(), values.end(), one) != values.end(); };
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
    {
        combo->Clear();
        combo->Append(VCM::CString());
        for (const VCM::CString& one : values)
            combo->Append(one);
        // A known name is tried before a position, so a custom value that itself reads "2" keeps
        // its meaning. With Low, High and Urgent, a stored "2" becomes Urgent, while "3" and "-1"
        // are out of range and cleared.
        if (!value.empty() && !known(value))
        {
            long number = 0;
            // A stored position counts the values from 0; the empty entry comes first.
            if (IssueWholeNumber(value, number) && number >= 0 &&
                number < static_cast<long>(values.size()))
                value = values[static_cast<size_t>(number)];
            else
                value.clear();
        }
        SetFieldValue(control, field, value);
        ApplyEditability(field, control);
        return;
    }
    if (auto* list = dynamic_cast<wxListCtrl*>(control))
    {
        ResetValueColumn(list);
        for (const VCM::CString& one : values)
            list->InsertItem(list->GetItemCount(), one);
        list->SetColumnWidth(0, wxLIST_AUTOSIZE);
        const std::vector<VCM::CString> entries = Entries(value);
        // One known entry is enough to keep the whole value: "Low|Other" stays as it is, and
        // SetFieldValue reports Other. When none matches, the text is tried as a single position.
        const bool found = std::any_of(entries.begin(), entries.end(), known);
        if (!value.empty() && !found)
        {
            long number = 0;
            if (IssueWholeNumber(value, number) && number >= 0 &&
                number < static_cast<long>(values.size()))
                value = values[static_cast<size_t>(number)];
            else
                value.clear();
        }
        SetFieldValue(control, field, value);
        ApplyEditability(field, control);
        return;
    }
    if (auto* button = dynamic_cast<wxButton*>(control))
    {
        m_mButtons[button->GetId()] = field.ID;
        SetFieldValue(control, field, value);
        button->Enable(IsFieldEditable(field));
        button->SetName(PSZ_BUTTON_NAME);
        return;
    }
    if (dynamic_cast<wxTextCtrl*>(control))
    {
        SetFieldValue(control, field, value);
        ApplyEditability(field, control);
        return;
    }
    ReportUnknownControl(field);
}

// Rows hold more than the stored name: a user may be followed by a description, a group by its
// marker. SetFieldValue passes each row through IssueRowValue before it compares.
void CUserIssueXRCPanel::ShowUsersInList(wxListCtrl* list)
{
    ResetValueColumn(list);
    for (const VRO::TUser& user : m_aUsers)
    {
        VCM::CString row = user.m_strName;
        if (!user.m_strDescription.empty())
            row += VCM::GetBriefDescription(user.m_strDescription, true);
        list->InsertItem(list->GetItemCount(), row);
    }
    for (const VRO::TGroup& group : m_aGroups)
        list->InsertItem(list->GetItemCount(),
                         VCM::CString().Format(L"%s [Group]", group.m_strName.wc_str()));
    list->SetColumnWidth(0, wxLIST_AUTOSIZE);
}

void CUserIssueXRCPanel::PopulateUsersField(VRO::TIssueField field, wxWindow* control,
                                            VCM::CString value)
{
    VRM::IConnectionProxyBase* proxy = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    // Without both lists nothing is filled, enabled or disabled, and a button is not entered in
    // m_mButtons.
    if (!m_bUsersKnown)
    {
        if (proxy)
            proxy->DisplayErrorMsg(L"Failed to enumerate users and groups");
        return;
    }
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
    {
        // Appends without clearing, so the combo must be empty on entry; ShowChosenUsers clears it
        // before it calls here again.
        combo->Append(VCM::CString());
        for (const VRO::TUser& user : m_aUsers)
            combo->Append(user.m_strName);
        for (const VRO::TGroup& group : m_aGroups)
            combo->Append(group.m_strName);
        SetFieldValue(control, field, value);
        ApplyEditability(field, control);
        return;
    }
    if (auto* list = dynamic_cast<wxListCtrl*>(control))
    {
        ShowUsersInList(list);
        SetFieldValue(control, field, value);
        ApplyEditability(field, control);
        return;
    }
    if (auto* button = dynamic_cast<wxButton*>(control))
    {
        m_mButtons[button->GetId()] = field.ID;
        SetFieldValue(control, field, value);
        button->Enable(IsFieldEditable(field));
        button->SetName(PSZ_BUTTON_NAME);
        return;
    }
    if (dynamic_cast<wxTextCtrl*>(control))
    {
        SetFieldValue(control, field, value);
        ApplyEditability(field, control);
        return;
    }
    ReportUnknownControl(field);
}

void CUserIssueXRCPanel::PopulateBoolField(VRO::TIssueField field, wxWindow* control,
                                           VCM::CString value)
{
    if (!dynamic_cast<wxCheckBox*>(control))
    {
        ReportUnknownControl(field);
        return;
    }
    SetFieldValue(control, field, value);
    ApplyEditability(field, control);
}

void CUserIssueXRCPanel::PopulateTextField(VRO::TIssueField field, wxWindow* control,
                                           VCM::CString value)
{
    // A plain wxRichTextCtrl is neither of the two text classes and does not pass.
    // CreateRichTextCtrls has to exchange those controls before the fields are populated.
    if (!dynamic_cast<wxTextCtrl*>(control) && !dynamic_cast<CRichTextCtrl*>(control) &&
        !dynamic_cast<wxHyperlinkCtrl*>(control))
    {
        ReportUnknownControl(field);
        return;
    }
    SetFieldValue(control, field, value);
    ApplyEditability(field, control);
}

void CUserIssueXRCPanel::PopulateDateField(VRO::TIssueField field, wxWindow* control,
                                           VCM::CString value)
{
    if (!dynamic_cast<wxDatePickerCtrl*>(control))
    {
        ReportUnknownControl(field);
        return;
    }
    SetFieldValue(control, field, value);
    ApplyEditability(field, control);
}

// Stores the value in the issue whatever the control was. An invalid custom entry or an unknown
// control is reported but does not stop the store.
bool CUserIssueXRCPanel::SetFieldValue(wxWindow* control, VRO::TIssueField& field,
                                       const VCM::CString& value)
{
    VRM::IConnectionProxyBase* proxy = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    if (field.ValueType == VDB::kIssueValueCustom)
    {
        const std::vector<VCM::CString> values = CustomValues(field);
        for (const VCM::CString& entry : Entries(value))
            if (std::find(values.begin(), values.end(), entry) == values.end() && proxy)
                proxy->DisplayErrorMsg(L"'%s' is not a valid custom value for field '%s'", entry,
                                       field.Name);
    }
    // ChangeValue sends no text event, where SetValue would, so filling does not run OnText.
    if (auto* text = dynamic_cast<wxTextCtrl*>(control))
        text->ChangeValue(value);
    else if (auto* rich = dynamic_cast<CRichTextCtrl*>(control))
    {
        if (!rich->SetFormattedText(value))
            rich->SetValue(value);
    }
    else if (auto* combo = dynamic_cast<wxComboBox*>(control))
        combo->SetStringSelection(value);
    else if (auto* list = dynamic_cast<wxListCtrl*>(control))
    {
        const std::vector<VCM::CString> entries = Entries(value);
        // Selecting a row raises the list's selection event. The guard makes OnListItemSelected
        // ignore it; otherwise the handler would undo it in a read-only list. Rows are only added
        // to the selection, so a caller that refills a list clears the old selection first.
        m_bListGuard = true;
        for (long row = 0; row < list->GetItemCount(); ++row)
        {
            const VCM::CString rowValue = IssueRowValue(list->GetItemText(row));
            if (std::find(entries.begin(), entries.end(), rowValue) != entries.end())
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        m_bListGuard = false;
    }
    else if (auto* check = dynamic_cast<wxCheckBox*>(control))
        check->SetValue(value != L"0");
    else if (auto* date = dynamic_cast<wxDatePickerCtrl*>(control))
    {
        wxDateTime parsed;
        if (parsed.ParseDate(value) && parsed.IsValid())
            date->SetValue(parsed);
    }
    else if (auto* calendar = dynamic_cast<wxGenericCalendarCtrl*>(control))
    {
        wxDateTime parsed;
        if (parsed.ParseDate(value) && parsed.IsValid())
            calendar->SetDate(parsed);
    }
    else if (dynamic_cast<wxButton*>(control))
        m_mHeldValues[control->GetId()] = value;
    else if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(control))
    {
        link->SetURL(value);
        link->SetLabel(value);
    }
    else if (proxy)
        proxy->DisplayErrorMsg(PSZ_UNKNOWN_CONTROL, field.Name);
    m_tIssue.SetFieldValue(field.ID, value);
    return true;
}

// The label is taken to be the sibling just before the control; when that is no static text,
// nothing is coloured. Text, combo and list controls turn it red when empty; other kinds give it
// the normal text colour.
void CUserIssueXRCPanel::UpdateControlLabel(wxWindow* control)
{
    auto* label = dynamic_cast<wxStaticText*>(GetPrevChild(control));
    if (!label)
        return;
    bool empty = false;
    if (auto* text = dynamic_cast<wxTextCtrl*>(control))
        empty = text->GetValue().empty();
    else if (auto* combo = dynamic_cast<wxComboBox*>(control))
        empty = combo->GetValue().empty();
    else if (auto* list = dynamic_cast<wxListCtrl*>(control))
        empty = list->GetSelectedItemCount() == 0;
    label->SetForegroundColour(empty ? wxColour(255, 0, 0, 255)
                                     : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    label->Refresh();
    Refresh();
}

} // namespace TARNIX::VWX
