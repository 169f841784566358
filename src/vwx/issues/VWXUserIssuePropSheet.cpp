/*
 * Builds a property sheet at run time from form, control and field records, and turns the user's
 * entries into a saved issue. The sheet's constructor reads the records, then makes one page per
 * form; the pages place their controls from the sheet's shared data. On OK the pages check and
 * collect values by field ID, and the sheet merges them and either updates the issue or runs the
 * creation action. Attachments are committed last, because they need the issue's ID. An issue ID
 * of 0 stands for a new issue throughout.
 */
#include "vwxissues/VWXUserIssuePropSheet.h"

#include "vcm/VCMProperties.h"
#include "vrm/VRMConnection.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueFormEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwxissues/VWXIssueActionMgr.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <climits>

namespace TARNIX::VWX
{

namespace
{

constexpr int IMAGE_ISSUE_PROP_SHEET = 33;
// Flag in the top bit of a 16-bit coordinate: 0x8028 is 40 dialog units, while 0x0028 is 40
// pixels.
constexpr unsigned short DIALOG_UNITS = 0x8000;
constexpr long CTRL_REPORT = 0x0020; // the list's report mode
constexpr long ISSUE_MSG_WARNING_CENTRED = ISSUE_MSG_WARNING | wxCENTRE;

// Compared with the Kind number of the control records, so the values must stay as they are. A
// number not listed, such as 3, creates no control.
enum TCtrlKind : unsigned int
{
    KIND_LABEL = 1,
    KIND_TEXT = 2,
    KIND_CHECK = 4,
    KIND_CHOICE = 5,
    KIND_LIST = 6,
    KIND_DATE = 7,
};

// A state with ID 0 means that no state is known, as for a new issue, and then no field is locked.
// Otherwise the state must list the field.
bool IsEditable(const VRO::TIssueState& state, unsigned int fieldID)
{
    return state.ID == 0 || state.EditableFields.FindIdx(fieldID) >= 0;
}

} // namespace

// One set shared by the whole program and built on first use. A page maker that is still unset
// when a sheet is constructed means that the sheet goes without that page.
CUserIssuePropSheetPages& CUserIssuePropSheetPages::Get()
{
    static CUserIssuePropSheetPages pages;
    return pages;
}

// ---- value rules ----

int UserIssueValues::PositionOf(const VCM::CString& text, int count)
{
    // Nine digits at most, so the sum below cannot pass 999999999 and fits an int. Empty text is
    // no position either.
    if (text.empty() || text.length() > 9)
        return -1;
    int value = 0;
    for (wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            return -1;
        value = value * 10 + (c - L'0');
    }
    // Positions count from 0: with three values, "2" gives 2 while "3" gives -1.
    return value < count ? value : -1;
}

long long UserIssueValues::LeadingNumber(const VCM::CString& text)
{
    // Reads as far as the digits go and ignores the rest: "  -12abc" gives -12, and text without
    // leading digits gives 0.
    size_t i = 0;
    while (i < text.length() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    // One above INT_MAX, so a number too large for an int still compares as larger than any int:
    // "99999999999" is held at 2147483648.
    constexpr long long LIMIT = static_cast<long long>(INT_MAX) + 1;
    long long value = 0;
    for (; i < text.length() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    {
        value = value * 10 + (text[i] - L'0');
        if (value > LIMIT)
            value = LIMIT; // held, so that more digits cannot overflow
    }
    return negative ? -value : value;
}

VCM::CArray<VCM::CString> UserIssueValues::CustomValues(const VRO::TIssueField& field)
{
    VCM::CArray<VCM::CString> values;
    // Walks a copy, so the caller's field record is not touched by the iteration.
    VRO::TIssueField walk(field);
    VCM::CString value;
    for (bool more = walk.GetFirstEnumValue(value); more; more = walk.GetNextEnumValue(value))
        values.Add(value);
    return values;
}

wxPoint UserIssueValues::ToPixels(unsigned short a, unsigned short b, bool tenths,
                                  const std::function<wxPoint(const wxPoint&)>& fromDialog)
{
    // One flagged number is enough to treat both as dialog units; two plain numbers are pixels
    // already and are returned unchanged, whatever tenths says.
    if (!(a & DIALOG_UNITS) && !(b & DIALOG_UNITS))
        return wxPoint(a, b);
    wxPoint pixels = fromDialog(wxPoint(a & ~DIALOG_UNITS, b & ~DIALOG_UNITS));
    // Dividing after the conversion keeps the fraction. If a unit is 2 pixels wide, 405 tenths
    // give 810 / 10 = 81 pixels; dividing first would give 40 units and 80 pixels.
    if (tenths)
    {
        pixels.x /= 10;
        pixels.y /= 10;
    }
    return pixels;
}

// ---- a page ----

CUserIssuePropSheetPg::CUserIssuePropSheetPg(CUserIssuePropSheet* sheet,
                                             const VRO::TIssueForm& form, const VRO::TIssue& issue,
                                             bool readOnly)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet), m_tForm(form), m_tIssue(issue),
      m_bReadOnly(readOnly)
{
    // The sheet has to finish loading before it makes pages, since its data is read here.
    const TUserIssueSheetData& data = sheet->GetData();
    if (!data.Online)
        return;
    if (form.UseBackgroundColour)
        SetBackgroundColour(
            wxColour(form.BackgroundRed, form.BackgroundGreen, form.BackgroundBlue, 255));
    // Only an existing issue has a state to look up. For a new one m_tState keeps its default,
    // which IsEditable takes as no restriction.
    if (issue.ID != 0)
    {
        auto state = data.States.find(issue.StateID);
        if (state != data.States.end())
            m_tState = state->second;
    }
}

void CUserIssuePropSheetPg::OnCreateControls()
{
    // Bindings from an earlier run would point at old controls, so they are dropped before new
    // ones are made.
    m_mCtrls.RemoveAll();
    const TUserIssueSheetData& data = m_pSheet->GetData();
    auto controls = data.Controls.find(m_tForm.ID);
    if (controls != data.Controls.end())
        for (const VRO::TIssueFormCtrl& ctrl : controls->second)
            CreateCtrl(ctrl);
    // The form's size is used as it stands, without the dialog unit conversion that the controls
    // get. It is also the minimum, so the page is not squeezed below the area its controls were
    // laid out for.
    SetSize(wxSize(m_tForm.Width, m_tForm.Height));
    SetMinSize(wxSize(m_tForm.Width, m_tForm.Height));
}

void CUserIssuePropSheetPg::ConvertControlPositionToPixels(wxWindow* window, wxPoint& pos,
                                                           bool tenths)
{
    pos = UserIssueValues::ToPixels(
        static_cast<unsigned short>(pos.x), static_cast<unsigned short>(pos.y), tenths,
        [window](const wxPoint& p) { return window->ConvertDialogToPixels(p); });
}

void CUserIssuePropSheetPg::ConvertControlSizeToPixels(wxWindow* window, wxSize& size, bool tenths)
{
    const wxPoint pixels = UserIssueValues::ToPixels(
        static_cast<unsigned short>(size.x), static_cast<unsigned short>(size.y), tenths,
        [window](const wxPoint& p) { return window->ConvertDialogToPixels(p); });
    size = wxSize(pixels.x, pixels.y);
}

void CUserIssuePropSheetPg::FillChoice(wxWindow* ctrl, const VRO::TIssueField& field,
                                       VCM::CString value, bool existing)
{
    auto* choice = static_cast<wxChoice*>(ctrl);
    const VCM::CArray<VCM::CString> values = UserIssueValues::CustomValues(field);
    // The empty first entry lets the user choose no value.
    choice->Append(wxString());
    bool listed = false;
    for (int i = 0; i < values.GetSize(); ++i)
    {
        choice->Append(values[i]);
        listed = listed || values[i] == value;
    }
    // A stored position stands for the value there; anything else names no entry.
    if (!value.empty() && !listed)
    {
        // With the values Low, Mid and High, a stored "1" selects Mid. A stored "7" is no
        // position, so the value is cleared and the default applies below. Text equal to an entry
        // is never read as a position, even if it is a digit.
        const int position = UserIssueValues::PositionOf(value, values.GetSize());
        value = position >= 0 ? values[position] : VCM::CString();
    }
    // An existing issue with an empty or unknown value also falls through to the field's default.
    if (existing && !value.empty())
        choice->SetStringSelection(value);
    else if (!field.DefaultValue.empty())
        choice->SetStringSelection(field.DefaultValue);
}

void CUserIssuePropSheetPg::FillList(wxWindow* ctrl, const VRO::TIssueField& field,
                                     const VRO::TIssueFormCtrl& rec, const VCM::CString& value,
                                     bool existing)
{
    auto* list = static_cast<wxListCtrl*>(ctrl);
    const VCM::CArray<VCM::CString> values = UserIssueValues::CustomValues(field);
    if (list->InReportView())
        list->InsertColumn(0, L"Values", wxLIST_FORMAT_LEFT, static_cast<int>(rec.Width) - 4);
    // Row 0 is an empty row for no value, so the value at position n stands in row n + 1.
    // ReadValue undoes this shift; the two must change together.
    list->InsertItem(0, wxString());
    for (int i = 0; i < values.GetSize(); ++i)
        list->InsertItem(i + 1, values[i]);
    const VCM::CString& chosen = existing && !value.empty() ? value : field.DefaultValue;
    if (chosen.empty())
        return;
    // Only a position among the values selects one.
    const int position = UserIssueValues::PositionOf(chosen, values.GetSize());
    if (position < 0)
        return;
    // With three values, a stored "2" selects row 3, which ReadValue turns back into "2".
    list->SetItemState(position + 1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// Makes one control from its record, fills it and binds it to its field. Returns null for an
// unknown kind or when the sheet's data is not usable.
wxWindow* CUserIssuePropSheetPg::CreateCtrl(const VRO::TIssueFormCtrl& rec)
{
    wxPoint pos(rec.X, rec.Y);
    wxSize size(rec.Width, rec.Height);
    ConvertControlPositionToPixels(this, pos, rec.TenthUnits);
    ConvertControlSizeToPixels(this, size, rec.TenthUnits);
    const TUserIssueSheetData& data = m_pSheet->GetData();
    if (!data.Online)
        return nullptr;

    VRO::TIssueField field;
    bool found = false;
    VCM::CString value;
    if (rec.FieldID != 0)
    {
        // A control may name a field whose definition was not loaded. It is still created, but
        // gets no value and is not bound.
        auto it = data.Fields.find(rec.FieldID);
        found = it != data.Fields.end();
        if (found)
            field = it->second;
        if (m_tIssue.ID != 0)
            m_tIssue.GetFieldValue(rec.FieldID, value, true);
    }
    const bool existing = m_tIssue.ID != 0;
    const long style = static_cast<long>(rec.Style);

    wxWindow* ctrl = nullptr;
    switch (rec.Kind)
    {
    case KIND_LABEL:
        ctrl = new wxStaticText(this, wxID_ANY, rec.Text, pos, size, style);
        break;
    case KIND_TEXT:
        ctrl = new wxTextCtrl(this, wxID_ANY, wxString(), pos, size, style);
        if (found)
            static_cast<wxTextCtrl*>(ctrl)->ChangeValue(existing ? value : field.DefaultValue);
        break;
    case KIND_CHECK:
    {
        auto* check = new wxCheckBox(this, wxID_ANY, rec.Text, pos, size, style);
        ctrl = check;
        if (!found)
            break;
        // Stored text other than "0" ticks the box. Empty text, as for a new issue, leaves the
        // choice to the default, and without a default the box stays clear.
        if (existing && !value.empty())
            check->SetValue(value != L"0");
        else if (!field.DefaultValue.empty())
            check->SetValue(field.DefaultValue != L"0");
        break;
    }
    case KIND_CHOICE:
        ctrl = new wxChoice(this, wxID_ANY, pos, size, 0, nullptr, style);
        if (found)
            FillChoice(ctrl, field, value, existing);
        break;
    case KIND_LIST:
    {
        // The toolkit's list needs one display mode; a record naming none shows a plain list.
        long listStyle = style;
        // Only a record that names no display mode is changed; its other style bits are kept.
        if (!(listStyle & wxLC_MASK_TYPE))
            listStyle |= wxLC_LIST;
        ctrl = new wxListCtrl(this, wxID_ANY, pos, size, listStyle);
        if (found)
            FillList(ctrl, field, rec, value, existing);
        break;
    }
    case KIND_DATE:
    {
        auto* date = new wxDatePickerCtrl(this, wxID_ANY, wxDefaultDateTime, pos, size,
                                          style | wxDP_DEFAULT, wxDefaultValidator, L"datectrl");
        ctrl = date;
        if (!found)
            break;
        wxDateTime when;
        // Unlike the choice and the list, an existing issue with no stored date does not take the
        // field's default. Text that is not an ISO date leaves the picker at its initial date.
        const VCM::CString& text = existing ? value : field.DefaultValue;
        if (when.ParseISODate(text))
            date->SetValue(when);
        break;
    }
    default:
        return nullptr;
    }

    if (rec.UseTextColour)
        ctrl->SetForegroundColour(wxColour(rec.TextRed, rec.TextGreen, rec.TextBlue, 255));
    if (rec.UseBackgroundColour)
        ctrl->SetBackgroundColour(
            wxColour(rec.BackgroundRed, rec.BackgroundGreen, rec.BackgroundBlue, 255));
    if (rec.UseFont)
        ctrl->SetFont(wxFont(rec.FontSize, wxFONTFAMILY_DEFAULT,
                             static_cast<wxFontStyle>(rec.FontStyle),
                             static_cast<wxFontWeight>(rec.FontWeight), false, rec.FontFace));

    // Only bound controls are read at OK. The kind is stored with the window because ReadValue
    // relies on it to cast to the right control class.
    if (found)
    {
        TCtrlData bound;
        bound.Kind = rec.Kind;
        bound.Ctrl = ctrl;
        bound.FieldName = field.Name;
        m_mCtrls.SetAt(rec.FieldID, bound);
        // Read-only wins over the state: no bound control is enabled then, even where the state
        // allows editing.
        ctrl->Enable(!m_bReadOnly && IsEditable(m_tState, rec.FieldID));
    }
    return ctrl;
}

// Gives the control's content in the form in which it is stored: "1" or "0" for a check box, an
// ISO date for a date, the entry's text for a choice and a position for a list.
VCM::CString CUserIssuePropSheetPg::ReadValue(const TCtrlData& data) const
{
    switch (data.Kind)
    {
    case KIND_TEXT:
        return static_cast<wxTextCtrl*>(data.Ctrl)->GetValue();
    case KIND_CHECK:
        return static_cast<wxCheckBox*>(data.Ctrl)->GetValue() ? L"1" : L"0";
    case KIND_CHOICE:
        return static_cast<wxChoice*>(data.Ctrl)->GetStringSelection();
    case KIND_LIST:
    {
        const long item = static_cast<wxListCtrl*>(data.Ctrl)->GetNextItem(-1, wxLIST_NEXT_ALL,
                                                                           wxLIST_STATE_SELECTED);
        VCM::CString text;
        // Row 0 is the empty row and -1 means no selection; both give empty text. Row 1 gives "0",
        // the first position.
        if (item > 0)
            text.Format(L"%ld", item - 1);
        return text;
    }
    case KIND_DATE:
    {
        const wxDateTime when = static_cast<wxDatePickerCtrl*>(data.Ctrl)->GetValue();
        return when.IsValid() ? when.FormatISODate() : wxString();
    }
    default:
        return VCM::CString();
    }
}

// Checks the page's values and keeps them in m_mValues for the sheet. The first bad value stops
// the loop and returns false.
bool CUserIssuePropSheetPg::OnOk()
{
    // A repeated OK must not mix in values collected by an earlier attempt.
    m_mValues.RemoveAll();
    const TUserIssueSheetData& data = m_pSheet->GetData();
    if (!data.Online)
        return false;
    VRO::TIssueState state;
    // A new issue finds no entry here, because LoadData stores a state for an existing issue only.
    // The state then stays at its default and the fields all count as editable.
    auto current = data.States.find(m_tIssue.StateID);
    if (current != data.States.end())
        state = current->second;
    for (__POSITION* pos = m_mCtrls.GetStartPosition(); pos;)
    {
        unsigned int fieldID = 0;
        TCtrlData bound;
        m_mCtrls.GetNextAssoc(pos, fieldID, bound);
        auto it = data.Fields.find(fieldID);
        if (it == data.Fields.end())
        {
            VCM::CString text;
            text.Format(L"An issue field with id '%d' does not exist.", static_cast<int>(fieldID));
            IssueMessage(text, ISSUE_MSG_WARNING_CENTRED, this);
            return false;
        }
        const VRO::TIssueField& field = it->second;
        const VCM::CString value = ReadValue(bound);
        // Fields locked by the state skip the checks, so that a user is not stopped by a value
        // that cannot be edited. Their values are still collected below.
        if (IsEditable(state, fieldID))
        {
            VCM::CString text;
            // A MaxChars of 0 means no length limit.
            if (field.ValueType == VDB::kIssueValueText && field.MaxChars != 0 &&
                value.length() > field.MaxChars)
                text.Format(L"The %s value may contain no more than %d characters.",
                            field.Name.c_str(), static_cast<int>(field.MaxChars));
            else if (field.ValueType == VDB::kIssueValueNumber)
            {
                // An empty number field counts as 0, so it is refused when the minimum is 1 and
                // accepted when the range includes 0.
                const long long number = UserIssueValues::LeadingNumber(value);
                if (number < field.MinValue)
                    text.Format(L"The %s value must be more than or equal to '%d'.",
                                field.Name.c_str(), field.MinValue);
                else if (number > field.MaxValue)
                    text.Format(L"The %s value must be less than or equal to '%d'.",
                                field.Name.c_str(), field.MaxValue);
            }
            if (!text.empty())
            {
                // The page is brought to the front first, since a control on a hidden page cannot
                // usefully take the focus.
                m_pSheet->SetSelectedPage(this);
                bound.Ctrl->SetFocus();
                IssueMessage(text, ISSUE_MSG_WARNING_CENTRED, this);
                return false;
            }
        }
        m_mValues.SetAt(fieldID, value);
    }
    return CPropertySheetPageBase::OnOk();
}

// ---- the sheet ----

CUserIssuePropSheet::CUserIssuePropSheet(wxWindow* parent, const wxString& title,
                                         CReposNodeFactory* factory, unsigned int typeId,
                                         unsigned int userId, unsigned int issueId, bool readOnly)
    : CTreeBookPropertySheet(parent, title.wc_str(),
                             CHelpDefsHelper::GetHelpFilePath(
                                 CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1, VCM::CString())
                                 .c_str(),
                             L"UserIssuePropSheet", IMAGE_ISSUE_PROP_SHEET,
                             CDlgConfig::SIZE_MEDIUM),
      m_pParent(parent), m_pFactory(factory), m_nTypeId(typeId), m_nUserId(userId),
      m_nIssueId(issueId), m_bReadOnly(readOnly)
{
    VCM::CArray<VRO::TIssueForm> forms;
    // Has to come before the pages are made: they take the issue and the records from the members
    // that it fills. If it fails, no form page is added and RunPropertySheet refuses to open.
    LoadData(issueId, forms);
    if (!m_tData.Online)
        return;
    for (int i = 0; i < forms.GetSize(); ++i)
    {
        auto* page = new CUserIssuePropSheetPg(this, forms[i], m_tIssue, m_bReadOnly);
        AddPage(page, forms[i].Title, i == 0);
        m_aFormPages.push_back(page);
    }
    const CUserIssuePropSheetPages& makers = CUserIssuePropSheetPages::Get();
    // The page pointer is kept because OnOk later has to commit its attachments.
    if (makers.m_fFiles && (m_pFilesPg = makers.m_fFiles(this)) != nullptr)
        AddPage(m_pFilesPg, L"Files", false);
    // A new issue has no history to show, so this page is left out.
    if (issueId != 0 && makers.m_fHistory)
        if (CPropertySheetPageBase* history = makers.m_fHistory(this))
            AddPage(history, L"History", false);
}

// Collects in one call what the pages and OnOk use later, so that no further reads are needed
// while the sheet is open. Forms are returned to the caller; the rest goes into members.
void CUserIssuePropSheet::LoadData(unsigned int issueId, VCM::CArray<VRO::TIssueForm>& forms)
{
    RunIssueCall(
        m_pFactory, L"Reading the issue forms...",
        [&](VRO::CReposView& view, VRM::CConnection& connection)
        {
            // Provisional: the last statement of this call sets the final value.
            m_tData.Online = true;
            if (issueId != 0)
            {
                VRO::CIssueEnum* list = view.GetIssueEnum(issueId);
                if (list)
                {
                    VCM::TObjectInvokeRef<VRO::CIssueEnum> hold(list);
                    VRO::TListHold<VRO::CIssueEnum> release(list);
                    list->GetByID(issueId, m_tIssue);
                }
            }
            // Forms in order of their order numbers; equal numbers keep the server's order.
            const bool creating = m_tIssue.ID == 0;
            auto formList = IssueListOf<VRO::CIssueFormEnum>(connection.GetIssueFormEnum());
            bool flagged = false;
            VRO::TIssueForm form;
            for (bool more = formList.IsOk() && formList->GetFirst(m_nTypeId, form); more;
                 more = formList->GetNext(form))
            {
                // Forms marked for new issues replace the ordinary ones. While creating, the first
                // marked form clears those gathered so far and later ordinary ones are skipped:
                // ordinary A, marked N, ordinary B leaves only N. Without a marked form the
                // ordinary ones stay, and an existing issue never gets marked ones.
                if (form.NewIssuePage && !creating)
                    continue;
                if (form.NewIssuePage && !flagged)
                {
                    flagged = true;
                    forms.RemoveAll();
                }
                else if (!form.NewIssuePage && flagged)
                    continue;
                int at = 0;
                // Passing equal numbers as well puts a newcomer behind them: with orders 10 and 20
                // present, another 10 goes in at index 1.
                while (at < forms.GetSize() && forms[at].Order <= form.Order)
                    ++at;
                forms.InsertAt(at, form);
            }
            auto ctrlList = IssueListOf<VRO::CIssueFormCtrlEnum>(connection.GetIssueFormCtrlEnum());
            auto fieldList = IssueListOf<VRO::CIssueFieldEnum>(connection.GetIssueFieldEnum());
            auto stateList = IssueListOf<VRO::CIssueStateEnum>(connection.GetIssueStateEnum());
            for (int i = 0; i < forms.GetSize() && ctrlList.IsOk(); ++i)
            {
                std::vector<VRO::TIssueFormCtrl>& into = m_tData.Controls[forms[i].ID];
                VRO::TIssueFormCtrl ctrl;
                for (bool more = ctrlList->GetFirst(forms[i].ID, ctrl); more;
                     more = ctrlList->GetNext(ctrl))
                {
                    into.push_back(ctrl);
                    VRO::TIssueField field;
                    // Several controls may share a field; its definition is fetched once and then
                    // found in the map.
                    if (ctrl.FieldID != 0 && fieldList.IsOk() &&
                        !m_tData.Fields.count(ctrl.FieldID) &&
                        fieldList->GetByID(ctrl.FieldID, field))
                        m_tData.Fields[ctrl.FieldID] = field;
                }
            }
            VRO::TIssueState state;
            if (m_tIssue.ID != 0 && stateList.IsOk() && stateList->GetByID(m_tIssue.StateID, state))
                m_tData.States[state.ID] = state;
            auto typeList = IssueListOf<VRO::CIssueTypeEnum>(connection.GetIssueTypeEnum());
            auto actionList = IssueListOf<VRO::CIssueActionEnum>(connection.GetIssueActionEnum());
            VRO::TIssueType type;
            // Creating an issue takes the type's creation action and the state it ends in. If
            // either is missing its ID stays 0, which RunPropertySheet checks for a new issue.
            if (typeList.IsOk() && typeList->GetByID(m_nTypeId, type) &&
                type.CreationActionID != 0 && actionList.IsOk())
                actionList->GetByID(type.CreationActionID, m_tAction);
            if (m_tAction.ID != 0 && stateList.IsOk())
                stateList->GetByID(m_tAction.EndStateID, m_tState);
            // Checking at OK needs the field and state lists themselves.
            m_tData.Online = fieldList.IsOk() && stateList.IsOk();
        });
}

int CUserIssuePropSheet::RunPropertySheet()
{
    // An issue asked for but not found is refused too: its sheet would create a new issue.
    const bool lost = m_nIssueId != 0 && m_tIssue.ID == 0;
    if (lost || (m_tIssue.ID == 0 && (m_tAction.ID == 0 || m_tState.ID == 0)))
    {
        IssueMessage(L"Unable to launch the issue property sheet because the issue data is not "
                     L"correct.\nPlease consult your issue setup manager.",
                     ISSUE_MSG_WARNING, m_pParent);
        return ISSUE_PROP_SHEET_REFUSED;
    }
    // Also reached for an existing issue whose field or state list was unavailable, since the
    // constructor then added no form pages.
    if (m_aFormPages.empty())
    {
        IssueMessage(L"Unable to launch the issue property sheet because no forms have been "
                     L"defined.\nPlease consult your issue setup manager.",
                     ISSUE_MSG_WARNING, m_pParent);
        return ISSUE_PROP_SHEET_REFUSED;
    }
    return CTreeBookPropertySheet::RunPropertySheet();
}

bool CUserIssuePropSheet::OnOk()
{
    // The pages fill their value maps in their own OnOk, so this call must succeed before the maps
    // are read.
    if (!CTreeBookPropertySheet::OnOk())
        return false;
    VCM::CProperties values;
    for (CUserIssuePropSheetPg* page : m_aFormPages)
    {
        const VCM::CMap<unsigned int, VCM::CString>& pageValues = page->GetValues();
        for (__POSITION* pos = pageValues.GetStartPosition(); pos;)
        {
            unsigned int fieldID = 0;
            VCM::CString value;
            pageValues.GetNextAssoc(pos, fieldID, value);
            values.SetProperty(static_cast<unsigned short>(fieldID), value);
        }
    }
    bool saved = false;
    if (m_tIssue.ID != 0)
    {
        m_tIssue.SetFieldValues(values);
        // Starts as a failure, so a call that never reaches the issue list is not taken for a
        // save; 0 is success.
        unsigned char result = 1;
        const VRO::TIssue issue = m_tIssue;
        RunIssueCall(m_pFactory, L"Saving the issue...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         VRO::CIssueEnum* list = view.GetIssueEnum(issue.ID);
                         if (!list)
                             return;
                         VCM::TObjectInvokeRef<VRO::CIssueEnum> hold(list);
                         VRO::TListHold<VRO::CIssueEnum> release(list);
                         result = list->ModifyIssueFieldValues(issue);
                     });
        saved = result == 0;
        if (!saved)
        {
            VCM::CString text;
            text.Format(L"An unexpected error occurred when attempting to update issue "
                        L"%d.\nPlease consult your issue setup manager.",
                        static_cast<int>(m_tIssue.ID));
            IssueMessage(text, ISSUE_MSG_WARNING, this);
        }
    }
    else
    {
        CUserIssueActionMgr manager(this, m_pFactory);
        unsigned int issueID = 0;
        // The action creates the issue from the collected values and reports its new ID in
        // issueID.
        saved = manager.DoAction(m_nUserId, m_nTypeId, m_tAction.ID, issueID,
                                 CUserIssueActionMgr::ACTION_NORMAL, &values);
        if (saved)
        {
            // A second OK (after a failed attachment commit) updates this issue.
            m_tIssue = manager.GetIssue();
            m_tIssue.ID = issueID;
        }
    }
    // A files page that was never selected has recorded nothing, so it is skipped. For a new issue
    // the ID passed on is the one just assigned above.
    if (saved && m_pFilesPg && m_pFilesPg->HasSelected())
    {
        const CUserIssuePropSheetPages& makers = CUserIssuePropSheetPages::Get();
        if (makers.m_fCommitFiles && !makers.m_fCommitFiles(m_pFilesPg, m_tIssue.ID))
        {
            // The pending attachments stay on the page for another try.
            IssueMessage(L"Failed to commit issue file changes", ISSUE_MSG_WARNING, this);
            // The issue itself is saved by now; false reports that the attachments are still open.
            // The next OK saves the issue again as an update and then repeats the commit.
            return false;
        }
    }
    return saved;
}

} // namespace TARNIX::VWX
