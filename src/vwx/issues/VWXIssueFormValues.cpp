/*
 * Turns what the user entered in the issue form into property values and saves them, as an update
 * of the loaded issue or as a new one. SaveIssue drives it: GetFieldValues walks the fields, finds
 * each one's control and passes it to the GetFieldValue overload for its kind, which checks the
 * input and tells the user why it is refused. Nothing is sent until the whole form has been read.
 * Attachments follow the issue, since they need its ID, and the functor hears of the result last.
 * SaveIssue returns true only when both issue and attachments went through.
 */
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueCreatedReport.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXRichTextCtrl.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxissues/VWXIssueActionMgr.h"
#include "vwxissues/VWXIssueForm.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXUserIssueFilesCtrl.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

namespace TARNIX::VWX
{

namespace
{

// Used where a field's value type does not fit the kind of control that holds it, for example a
// number field shown in a combo box.
const wchar_t* const PSZ_INVALID_CONTROL = L"The %s value is using an invalid control.";

// Shows the reason and yields false, so that a check can report and fail in a single return
// statement.
bool Refuse(const VCM::CString& text)
{
    IssueMessage(text, MSGBOX_WARNING_CENTRED);
    return false;
}

// Gives YYYY-MM-DD, or an empty string for an invalid date, so that a cleared date is stored as no
// value.
VCM::CString IsoDate(const wxDateTime& date)
{
    return date.IsValid() ? VCM::CString(date.FormatISODate()) : VCM::CString();
}

} // namespace

// Accepts an optional sign, then digits with at most one decimal point: "-12.5" passes, "1.2.3"
// and "1e5" do not. An empty text passes too, and CompareIssueNumber then counts it as 0, so the
// field's limits decide. The form is checked first because CompareIssueNumber simply stops at the
// first character that is no digit.
bool IsIssueNumber(const VCM::CString& text)
{
    size_t at = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        at = 1;
    bool point = false;
    for (size_t i = at; i < text.length(); ++i)
    {
        if (text[i] == '.')
        {
            if (point)
                return false;
            point = true;
        }
        else if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// Returns -1 below min, 1 above max and 0 within, both limits included. Reading stops at the
// decimal point, so with a max of 10 the text "10.9" compares as 10 and is within.
int CompareIssueNumber(const VCM::CString& text, int min, int max)
{
    // The leading digits after the sign, without leading zeros; more than ten are beyond any
    // limit, whatever they say.
    bool negative = false;
    size_t at = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    {
        negative = text[0] == '-';
        at = 1;
    }
    // Zeros in front must not use up the digit count below: "000000000000007" is 7, not a number
    // too long to read.
    while (at < text.length() && text[at] == '0')
        ++at;
    long long magnitude = 0;
    size_t digits = 0;
    for (; at < text.length() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        // Eleven digits are still added up, at most 99999999999, which a long long holds easily;
        // the twelfth settles the answer by the sign alone, before the sum could overflow.
        if (++digits > 11)
            return negative ? -1 : 1;
        magnitude = magnitude * 10 + (text[at] - '0');
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < min)
        return -1;
    if (value > max)
        return 1;
    return 0;
}

// Writes `value` only once every check has passed. The value type picks the check, and a type not
// listed is refused.
bool CUserIssueXRCPanel::GetFieldValue(wxTextCtrl* control, const VRO::TIssueField& field,
                                       VCM::CString& value)
{
    const VCM::CString text = control->GetValue();
    switch (field.ValueType)
    {
    case VDB::kIssueValueText:
        // A MaxChars of 0 means no limit.
        if (field.MaxChars != 0 && text.length() > field.MaxChars)
            return Refuse(
                VCM::CString().Format(L"The %s value may contain no more than %d characters.",
                                      field.Name.wc_str(), static_cast<int>(field.MaxChars)));
        break;
    case VDB::kIssueValueNumber:
    {
        if (!IsIssueNumber(text))
            return Refuse(
                VCM::CString().Format(L"The %s value is not a valid number.", field.Name.wc_str()));
        const int where = CompareIssueNumber(text, field.MinValue, field.MaxValue);
        if (where < 0)
            return Refuse(VCM::CString().Format(L"The %s value must be more than or equal to '%d'.",
                                                field.Name.wc_str(), field.MinValue));
        if (where > 0)
            return Refuse(VCM::CString().Format(L"The %s value must be less than or equal to '%d'.",
                                                field.Name.wc_str(), field.MaxValue));
        break;
    }
    // These two kinds are taken as typed; neither the length nor the number limits apply to them.
    case VDB::kIssueValueCustom:
    case VDB::kIssueValueUsers:
        break;
    default:
        return Refuse(VCM::CString().Format(PSZ_INVALID_CONTROL, field.Name.wc_str()));
    }
    value = text;
    return true;
}

bool CUserIssueXRCPanel::GetFieldValue(CRichTextCtrl* control, const VRO::TIssueField& field,
                                       VCM::CString& value)
{
    if (field.ValueType != VDB::kIssueValueText)
        return Refuse(VCM::CString().Format(PSZ_INVALID_CONTROL, field.Name.wc_str()));
    if (!control->GetFormattedText(value))
        return Refuse(VCM::CString().Format(
            L"Failed to get formatted text for rich text ctrl '%s'.", field.Name.wc_str()));
    return true;
}

// The text is taken as it stands in the box, without comparing it to the box's own entries.
bool CUserIssueXRCPanel::GetFieldValue(wxComboBox* control, const VRO::TIssueField& field,
                                       VCM::CString& value)
{
    if (field.ValueType != VDB::kIssueValueCustom && field.ValueType != VDB::kIssueValueUsers)
        return Refuse(VCM::CString().Format(PSZ_INVALID_CONTROL, field.Name.wc_str()));
    value = control->GetValue();
    return true;
}

// Joins the selected rows with "|": rows giving "A" and "C" become "A|C". No selection gives an
// empty value and still succeeds.
bool CUserIssueXRCPanel::GetFieldValue(wxListCtrl* control, const VRO::TIssueField& field,
                                       VCM::CString& value)
{
    value.clear();
    if (field.ValueType != VDB::kIssueValueCustom && field.ValueType != VDB::kIssueValueUsers)
        return Refuse(VCM::CString().Format(PSZ_INVALID_CONTROL, field.Name.wc_str()));
    // Starting from -1 finds the first selected row; the same number coming back ends the loop.
    for (long row = control->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = control->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    {
        const VCM::CString one = IssueRowValue(control->GetItemText(row));
        value = value.empty() ? one : VCM::CString().Format(L"%s|%s", value.wc_str(), one.wc_str());
    }
    return true;
}

// Finds the control's real kind and forwards to the overload for it. The cast pointer's type
// selects that overload; passing `control` itself would call this method again without end. Check
// boxes, dates and buttons are read here, with no check of the field's value type.
bool CUserIssueXRCPanel::GetFieldValue(wxWindow* control, const VRO::TIssueField& field,
                                       VCM::CString& value)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(control))
        return GetFieldValue(text, field, value);
    if (auto* rich = dynamic_cast<CRichTextCtrl*>(control))
        return GetFieldValue(rich, field, value);
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
        return GetFieldValue(combo, field, value);
    if (auto* list = dynamic_cast<wxListCtrl*>(control))
        return GetFieldValue(list, field, value);
    if (auto* check = dynamic_cast<wxCheckBox*>(control))
    {
        value = check->GetValue() ? L"1" : L"0";
        return true;
    }
    if (auto* date = dynamic_cast<wxDatePickerCtrl*>(control))
    {
        // A date nobody chose for an empty value stays empty.
        value =
            m_sUntouchedDates.count(control->GetId()) ? VCM::CString() : IsoDate(date->GetValue());
        return true;
    }
    if (auto* calendar = dynamic_cast<wxGenericCalendarCtrl*>(control))
    {
        value = IsoDate(calendar->GetDate());
        return true;
    }
    if (dynamic_cast<wxButton*>(control))
    {
        // A button has no value to read, so the form keeps one for it under the button's window
        // ID; with no entry the field is empty.
        const auto held = m_mHeldValues.find(control->GetId());
        value = held == m_mHeldValues.end() ? VCM::CString() : held->second;
        return true;
    }
    ReportUnknownControl(field);
    // No value of its own: the caller keeps the field's loaded value.
    m_tIssue.GetFieldValue(field.ID, value, false);
    return true;
}

// Stops at the first refused field, so the user sees one message at a time. `values` may then be
// partly filled, and the caller must drop it.
bool CUserIssueXRCPanel::GetFieldValues(VCM::CProperties& values)
{
    if (!IssuesConnectionNow(m_pFactory).IsOk())
        return false;
    for (const VRO::TIssueField& field : m_aFields)
    {
        VCM::CArray<wxWindow*> controls;
        GetWindowsForField(this, field.Name, controls);
        // A field without a control gets no entry at all, which differs from an empty value: in an
        // update it keeps what was loaded.
        if (controls.GetSize() == 0)
            continue;
        VCM::CString value;
        // Where several windows belong to one field, the first is the one read.
        if (!GetFieldValue(controls[0], field, value))
            return false;
        // Properties are keyed by 16 bits, so only the low half of the field ID is used: 0x10005
        // is stored under 5.
        values.SetProperty(static_cast<unsigned short>(field.ID & 0xFFFF), value);
    }
    return true;
}

// An issue ID of 0 means a new issue; any other updates the loaded one. False keeps the window
// open with the user's input.
bool CUserIssueXRCPanel::SaveIssue()
{
    VCM::CProperties read;
    if (!GetFieldValues(read))
        return false;
    if (!m_pFactory || !IssuesConnectionNow(m_pFactory).IsOk())
        return false;
    bool saved = false;
    if (m_tIssue.ID != 0)
    {
        // Every value the form does not show stays as it was loaded.
        VRO::TIssue sent = m_tIssue;
        // The changes go into a copy, so a failed update leaves m_tIssue as loaded.
        sent.UpdateFieldValues(read);
        // Both start out as failure: if the call never runs or gets no issue list, the save is not
        // taken for a success.
        unsigned char result = 1;
        bool listed = false;
        RunIssueCall(m_pFactory, L"Saving the issue...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         VRO::TListHold<VRO::CIssueEnum> issues(view.GetIssueEnum());
                         listed = static_cast<bool>(issues);
                         if (!issues)
                             return;
                         result = issues->ModifyIssueFieldValues(sent);
                     });
        saved = listed && result == 0;
        if (saved)
            m_tIssue = sent;
        else
            IssueMessage(
                VCM::CString().Format(L"An unexpected error occurred when attempting to update "
                                      L"issue %d.\nPlease consult your issue setup manager.",
                                      static_cast<int>(m_tIssue.ID)),
                ISSUE_MSG_WARNING);
    }
    else
    {
        if (!m_tType.ID)
        {
            IssueMessage(L"Failed to create new issue. Unable to enumerate issue type.",
                         ISSUE_MSG_WARNING);
            return false;
        }
        // Zero in this branch; after the action it serves as the ID of the created issue.
        unsigned int newID = m_tIssue.ID;
        {
            // The form says that the issue was created, naming its type: the connection's own
            // report of the same creation is held, so that it is told once.
            const VRO::CIssueCreatedReportHold held(m_pFactory ? m_pFactory->GetConnection()
                                                               : nullptr);
            CUserIssueActionMgr manager(this, m_pFactory);
            saved = manager.DoAction(m_nUserID, m_nTypeID, m_tType.CreationActionID, newID,
                                     CUserIssueActionMgr::ACTION_NORMAL, &read);
        }
        if (saved)
        {
            VRO::TIssue created;
            // Stays 0 when there is no parent to link to, and then no message follows.
            unsigned char childResult = 0;
            bool reloaded = false;
            RunIssueCall(m_pFactory, L"Reading the new issue...",
                         [&](VRO::CReposView& view, VRM::CConnection&)
                         {
                             VRO::TListHold<VRO::CIssueEnum> issues(view.GetIssueEnum(newID));
                             if (!issues)
                                 return;
                             TARNIX::__POSITION* pos = nullptr;
                             reloaded = issues->GetFirst(created, pos);
                             if (newID != 0 && m_nParentIssueID != 0)
                             {
                                 VCM::CArray<unsigned int> children;
                                 children.Add(newID);
                                 childResult = issues->AddIssueChildren(m_nParentIssueID, children);
                             }
                         });
            if (reloaded)
            {
                m_tIssue = created;
                if (CFrameBase* frame = wxGetApp().GetFrame())
                    frame->DisplayInfoMsg(VCM::CString().Format(L"The %s '%s' was created",
                                                                m_tType.Name.wc_str(),
                                                                created.Reference.wc_str()));
            }
            else
                m_tIssue.ID = newID;
            // A failed link to the parent is only reported; the new issue stands and still counts
            // as saved.
            if (childResult == 4)
                IssueMessage(L"Failed to make new issue a child. You do not have permission to "
                             L"create child issues for the parent issue.",
                             ISSUE_MSG_WARNING);
            else if (childResult != 0)
                IssueMessage(L"Failed to make new issue a child. Check the event log.",
                             ISSUE_MSG_WARNING);
        }
    }
    // The attachments go once the issue is there, with its ID (a new one's only now); what
    // failed stays recorded for the next OK, which then saves the issue again.
    bool filesSent = true;
    if (saved && m_pFiles && m_tIssue.ID != 0 && !m_pFiles->CommitPending(m_tIssue.ID))
    {
        IssueMessage(L"Failed to commit issue file changes", ISSUE_MSG_WARNING);
        filesSent = false;
    }
    if (saved && m_pFunctor)
        m_pFunctor->Implement(GetIssue());
    // The window stays open while attachment changes are left to send.
    return saved && filesSent;
}

} // namespace TARNIX::VWX
