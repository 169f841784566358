/*
 * Translates issue conditions between three forms: the expression tree, a flat record of field,
 * operator and value with display texts, and the controls of an editing dialog. The record's
 * constructor takes a tree node apart and looks up names through the connection, and NewExpression
 * builds a node from the record again. In the dialog the selected field decides everything else:
 * its kind selects the operators offered and which value control is visible. The field map must
 * therefore be read before the controls are built, and a stored value can be put in only after the
 * controls for its field have been set up. OK builds a fresh record and replaces the held one once
 * all checks have passed.
 */
#include "vwx/issuecontrols/VWXIssueExpression.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/controls/VWXUserPickers.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include <vector>

namespace TARNIX::VWX
{

// These serve both as entries of the field choice and as FieldName of a condition read from a
// tree, so a condition reads the same whichever way it was made.
const wchar_t* const PSZ_STATE_FIELD_DESCRIPTION = L"State";
const wchar_t* const PSZ_USER_FIELD_DESCRIPTION = L"User";

namespace
{

constexpr int kIdFieldChoice = 5051;
constexpr int kIdOperatorChoice = 5052;

// Reads one of the connection's issue lists under the connection's progress; false without a
// usable connection or list, after a cancel or a failed read.
template <class TList, class TRead>
bool ReadList(const TConnectionRef& connection,
              VCM::TObjectInvokeRef<VRM::CMsgTarget> (VRM::CConnection::*getter)(),
              const wchar_t* text, TRead read)
{
    if (!connection.IsOk() || !connection->IsConnected())
        return false;
    // The list is fetched through the member pointer, which lets one helper serve the field list
    // and the state list. A list of another class fails the cast and counts as no list.
    VCM::TObjectInvokeRef<TList> list =
        (connection.operator->()->*getter)().template DynamicCast<TList>();
    if (!list.IsOk())
        return false;
    // Failures of type EBaseException become a plain false, so callers go on with whatever they
    // hold; other exceptions pass through.
    try
    {
        return RunCancellableLookup(connection->GetProxy(), text,
                                    [&] { read(*list.operator->()); });
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

// The result of ReadList is not passed on: an empty vector can mean a type without states, no
// connection or a read that did not finish.
std::vector<VRO::TIssueState> ReadStates(const TConnectionRef& connection, unsigned int typeID)
{
    std::vector<VRO::TIssueState> states;
    ReadList<VRO::CIssueStateEnum>(connection, &VRM::CConnection::GetIssueStateEnum,
                                   L"Reading issue states...",
                                   [&](VRO::CIssueStateEnum& list)
                                   {
                                       TARNIX::__POSITION* pos = nullptr;
                                       VRO::TIssueState state;
                                       for (bool more = list.GetFirst(typeID, state, pos); more;
                                            more = list.GetNext(typeID, state, pos))
                                           states.push_back(state);
                                   });
    return states;
}

// Table order is display order, and PopulateOperatorChoice preselects the first entry, so equality
// is the default for every kind. This table also serves custom, state and user fields.
const VCE::TOperatorType kDateOps[] = {VCE::kOperatorEquals, VCE::kOperatorNotEquals};
const VCE::TOperatorType kTextOps[] = {VCE::kOperatorEquals, VCE::kOperatorNotEquals,
                                       VCE::kOperatorContains};
const VCE::TOperatorType kNumberOps[] = {VCE::kOperatorEquals,   VCE::kOperatorNotEquals,
                                         VCE::kOperatorLessThan, VCE::kOperatorLessThanEqual,
                                         VCE::kOperatorMoreThan, VCE::kOperatorMoreThanEqual};
const VCE::TOperatorType kBoolOps[] = {VCE::kOperatorEquals};

} // namespace

// ---- CIssueExpression ----------------------------------------------------------------------

CIssueExpression::CIssueExpression(VCE::CExpressionCondition* node, TConnectionRef connection)
{
    // A null node, or one whose left side is not a database field, leaves all members at their
    // defaults.
    if (!node)
        return;
    auto* field = dynamic_cast<VCE::CExpressionDBField*>(node->GetLhs());
    if (!field)
        return;
    FieldID = field->GetFieldIdx();
    VCE::IExpression* right = node->GetRhs();
    if (right)
    {
        // This type is provisional. It lasts only for a field ID below kFieldIssueID that the
        // field list does not return; otherwise the field's record or the fixed 1 further down
        // replaces it.
        switch (right->GetType())
        {
        case VCE::IExpression::kBool:
            ValueType = 2;
            break;
        case VCE::IExpression::kInteger:
            ValueType = 1;
            break;
        default:
            ValueType = 0;
            break;
        }
        if (auto* integer = dynamic_cast<VCE::CExpressionInteger*>(right))
            Value.Format(L"%d", static_cast<int>(integer->GetValue()));
        else
            Value = right->GetStringValue();
    }
    Operator = node->GetOperator();
    OperatorText = VCE::IOperator::GetOperatorDescription(Operator);
    // Kept as a number beside the text in Value, because states, users and groups are looked up by
    // ID. A missing right side gives 0.
    const unsigned int valueID = right ? static_cast<unsigned int>(right->GetIntValue()) : 0;

    // IDs below kFieldIssueID are looked up in the connection's field list. The return at the end
    // of this block keeps the type found there from being overwritten with 1.
    if (FieldID < VCE::kFieldIssueID)
    {
        VRO::TIssueField record;
        bool found = false;
        ReadList<VRO::CIssueFieldEnum>(
            connection, &VRM::CConnection::GetIssueFieldEnum, L"Reading issue fields...",
            [&](VRO::CIssueFieldEnum& list) { found = list.GetByID(FieldID, record); });
        if (found)
        {
            FieldName = record.Name;
            ValueText = Value;
            ValueType = static_cast<unsigned int>(record.ValueType);
        }
        return;
    }
    // State and owner conditions hold a record ID. For a state condition with 7 on the right,
    // Value is "7" and ValueText becomes the name of state 7, or stays unset if that state cannot
    // be read.
    ValueType = 1;
    if (FieldID == VCE::kFieldState)
    {
        FieldName = PSZ_STATE_FIELD_DESCRIPTION;
        ReadList<VRO::CIssueStateEnum>(connection, &VRM::CConnection::GetIssueStateEnum,
                                       L"Reading issue states...",
                                       [&](VRO::CIssueStateEnum& list)
                                       {
                                           VRO::TIssueState state;
                                           if (list.GetByID(valueID, state))
                                               ValueText = state.Name;
                                       });
    }
    else if (FieldID == VCE::kFieldOwner)
    {
        FieldName = PSZ_USER_FIELD_DESCRIPTION;
        if (connection.IsOk() && connection->IsConnected())
        {
            std::vector<VRO::TUser> users;
            std::vector<VRO::TGroup> groups;
            ReadUsersAndGroups(connection->GetProxy(), &users, &groups);
            for (const VRO::TUser& user : users)
                if (user.m_nID == valueID)
                    ValueText = user.m_strName;
            // Groups are searched only while no user has supplied a name, so a user wins over a
            // group with the same ID.
            if (ValueText.IsEmpty())
                for (const VRO::TGroup& group : groups)
                    if (group.m_nID == valueID)
                        ValueText = group.m_strName;
        }
    }
}

// Returns a newly allocated condition, with new operands passed into it, on every call. ValueType
// selects the operand classes, and values above 5 give a condition that has an operator but no
// operands; IsComplete tells these apart beforehand.
VCE::CExpressionCondition* CIssueExpression::NewExpression() const
{
    using VCE::IExpression;
    IExpression* left = nullptr;
    IExpression* right = nullptr;
    switch (ValueType)
    {
    case 0:
    case 4:
    case 5:
        left = new VCE::CExpressionDBField(FieldID, IExpression::kString, nullptr);
        right = new VCE::CExpressionString(Value);
        break;
    case 1:
    case 3:
        // The left side depends on the field ID, while the right side is a string either way. A
        // state condition with Value "7" thus becomes an integer field compared with the string
        // "7", and a number field from the field list becomes a string field.
        left = new VCE::CExpressionDBField(
            FieldID, FieldID < VCE::kFieldIssueID ? IExpression::kString : IExpression::kInteger,
            nullptr);
        right = new VCE::CExpressionString(Value);
        break;
    case 2:
        left = new VCE::CExpressionDBField(FieldID, IExpression::kBool, nullptr);
        // Only the exact text "0" means false. OnOK stores "1" or "0" for boolean fields, which
        // fits this test.
        right = new VCE::CExpressionBool(Value != L"0");
        break;
    default:
        return new VCE::CExpressionCondition(nullptr, nullptr, nullptr, Operator);
    }
    return new VCE::CExpressionCondition(nullptr, left, right, Operator);
}

// The display texts are used, not the stored value: a state condition shows the state's name in
// the second pair of quotes, where Value holds its ID.
VCM::CString CIssueExpression::GetExpressionTxt() const
{
    VCM::CString text;
    text.Format(L"'%s' %s '%s'", FieldName, OperatorText, ValueText);
    return text;
}

// Accepts the value types that NewExpression can give operands to, 0 to 5. The operator test
// relies on the enumeration placing the comparison operators before kOperatorAND. Neither the
// field nor the value is looked at.
bool CIssueExpression::IsComplete() const
{
    return ValueType <= 5 && Operator < VCE::kOperatorAND;
}

// ---- CIssueExpressionDlg -------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CIssueExpressionDlg, CDialog) EVT_BUTTON(wxID_OK, CIssueExpressionDlg::OnOK)
    EVT_CHOICE(kIdFieldChoice, CIssueExpressionDlg::OnLhsChoice)
        EVT_CHOICE(kIdOperatorChoice, CIssueExpressionDlg::OnOperatorChoice)
            EVT_UPDATE_UI(wxID_OK, CIssueExpressionDlg::OnUpdateOK) wxEND_EVENT_TABLE()

                CIssueExpressionDlg::CIssueExpressionDlg(wxWindow* parent,
                                                         TConnectionRef connection,
                                                         unsigned int typeID,
                                                         const VCM::CString& title)
    : CIssueExpressionDlg(parent, std::move(connection), typeID, title, CIssueExpression())
{
}

CIssueExpressionDlg::CIssueExpressionDlg(wxWindow* parent, TConnectionRef connection,
                                         unsigned int typeID, const VCM::CString& title,
                                         const CIssueExpression& condition)
    : CDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_rConnection(std::move(connection)), m_nTypeID(typeID), m_tExpression(condition)
{
    // Must come first: CreateControls lists the fields from this map, and GetFieldType looks kinds
    // up in it.
    PopulateFieldMap();
    CreateControls();
}

CIssueExpressionDlg::~CIssueExpressionDlg() = default;

// Holds only the fields of the dialog's issue type. If the read fails at once the map stays empty,
// and the dialog still offers the state and user fields, which do not come from it.
void CIssueExpressionDlg::PopulateFieldMap()
{
    m_mFields.clear();
    ReadList<VRO::CIssueFieldEnum>(m_rConnection, &VRM::CConnection::GetIssueFieldEnum,
                                   L"Reading issue fields...",
                                   [&](VRO::CIssueFieldEnum& list)
                                   {
                                       TARNIX::__POSITION* pos = nullptr;
                                       VRO::TIssueField field;
                                       for (bool more = list.GetFirst(m_nTypeID, field, pos); more;
                                            more = list.GetNext(m_nTypeID, field, pos))
                                           m_mFields[field.ID] = field;
                                   });
}

// State and owner are answered before the map is searched, since they are fixed entries. An ID
// missing from the map, or a value type above 5, is unsupported, which leaves the operator list
// empty and OK disabled.
CIssueExpressionDlg::TFieldKind CIssueExpressionDlg::GetFieldType(unsigned int fieldID) const
{
    if (fieldID == VCE::kFieldState)
        return kKindState;
    if (fieldID == VCE::kFieldOwner)
        return kKindUser;
    auto it = m_mFields.find(fieldID);
    if (it == m_mFields.end())
        return kKindUnsupported;
    switch (it->second.ValueType)
    {
    case 4:
        return kKindDate;
    case 0:
    case 5:
        return kKindText;
    case 1:
        return kKindNumber;
    case 2:
        return kKindBoolean;
    case 3:
        return kKindCustom;
    default:
        return kKindUnsupported;
    }
}

void CIssueExpressionDlg::CreateControls()
{
    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(3, 2, 20, 20);
    grid->AddGrowableCol(1);
    m_pFieldChoice = new wxChoice(this, kIdFieldChoice);
    m_pOperatorChoice = new wxChoice(this, kIdOperatorChoice);
    m_pValueChoice = new wxChoice(this, wxID_ANY);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Issue Field:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pFieldChoice, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Operator:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pOperatorChoice, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Value:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pValueChoice, 1, wxEXPAND);
    main->Add(grid, 1, wxEXPAND);
    // The text box and the date picker sit below the grid, while the value choice sits in it.
    // UpdateRhsCtrls shows at most one of the three.
    m_pValueText = new wxTextCtrl(this, wxID_ANY);
    m_pDatePicker =
        new wxDatePickerCtrl(this, wxID_ANY, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                             wxDP_DROPDOWN, wxDefaultValidator, L"datectrl");
    main->Add(m_pValueText, 0, wxEXPAND | wxTOP, 10);
    main->Add(m_pDatePicker, 0, wxEXPAND | wxTOP, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"&OK"));
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0, wxLEFT, 7);
    main->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 20);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(main, 1, wxEXPAND | wxALL, 20);

    // The client data is the field ID itself stored in a pointer, never an address. It must be
    // read back with the same cast and not dereferenced.
    m_pFieldChoice->Append(PSZ_STATE_FIELD_DESCRIPTION,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(VCE::kFieldState)));
    m_pFieldChoice->Append(PSZ_USER_FIELD_DESCRIPTION,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(VCE::kFieldOwner)));
    for (const auto& [id, field] : m_mFields)
        m_pFieldChoice->Append(field.Name, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    // Index 0 is the state field, so a condition whose field is not offered opens on that one.
    int fieldIndex = 0;
    for (unsigned int i = 0; i < m_pFieldChoice->GetCount(); ++i)
        if (reinterpret_cast<uintptr_t>(m_pFieldChoice->GetClientData(i)) == m_tExpression.FieldID)
        {
            fieldIndex = static_cast<int>(i);
            break;
        }
    m_pFieldChoice->SetSelection(fieldIndex);
    const unsigned int fieldID = SelectedFieldID();

    // The operators depend on the field, so this has to follow the field selection. If the stored
    // operator is not among them, the first entry stays selected.
    PopulateOperatorChoice(fieldID);
    for (unsigned int i = 0; i < m_pOperatorChoice->GetCount(); ++i)
        if (reinterpret_cast<uintptr_t>(m_pOperatorChoice->GetClientData(i)) ==
            m_tExpression.Operator)
        {
            m_pOperatorChoice->SetSelection(static_cast<int>(i));
            break;
        }
    // Clears the value controls and loads the list entries, so it must run before the stored value
    // is put in; the other way round the value would be lost.
    UpdateRhsCtrls(fieldID);

    // The stored value into its control.
    const TFieldKind kind = GetFieldType(fieldID);
    if (kind == kKindText || kind == kKindNumber)
        m_pValueText->ChangeValue(m_tExpression.Value);
    else if (kind == kKindDate)
    {
        // A stored date is shown as stored, so that an untouched OK keeps it.
        wxDateTime date;
        // A text that is not an ISO date leaves the picker on the current date, which
        // UpdateRhsCtrls has just set.
        if (date.ParseISODate(m_tExpression.Value))
            m_pDatePicker->SetValue(date);
    }
    else if (kind == kKindCustom && m_tExpression.ValueType == 3)
    {
        // Custom values are stored as their text, so the entry is found by name, with case
        // respected. Without a match the first entry stays selected.
        const int found = m_pValueChoice->FindString(m_tExpression.Value, true);
        if (found != wxNOT_FOUND)
            m_pValueChoice->SetSelection(found);
    }
    else if (kind == kKindCustom || kind == kKindBoolean || kind == kKindState || kind == kKindUser)
    {
        // Here the value is a number to be found in m_aValueData: a record ID for states and
        // users, 1 or 0 for booleans, a position for custom values. With state IDs 4, 7 and 9
        // loaded, a stored 7 selects index 1.
        const auto number = static_cast<unsigned int>(VCE::LeadingNumber(m_tExpression.Value));
        for (int i = 0; i < m_aValueData.GetCount(); ++i)
            if (m_aValueData[i] == number)
            {
                m_pValueChoice->SetSelection(i);
                break;
            }
    }
    // The sizer is attached last, so the fit already counts only the value control in use. Until
    // then GetSizer returns null, which UpdateRhsCtrls allows for.
    SetSizerAndFit(outer);
    m_pFieldChoice->SetFocus();
}

unsigned int CIssueExpressionDlg::SelectedFieldID() const
{
    const int selection = m_pFieldChoice->GetSelection();
    if (selection == wxNOT_FOUND)
        return VCE::kFieldState;
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(
        m_pFieldChoice->GetClientData(static_cast<unsigned>(selection))));
}

// Rebuilds the list from the operators for the field's kind and selects the first. An unsupported
// kind leaves it empty, and OnUpdateOK then disables OK.
void CIssueExpressionDlg::PopulateOperatorChoice(unsigned int fieldID)
{
    m_pOperatorChoice->Clear();
    const VCE::TOperatorType* ops = nullptr;
    size_t count = 0;
    switch (GetFieldType(fieldID))
    {
    case kKindDate:
    case kKindCustom:
    case kKindState:
    case kKindUser:
        ops = kDateOps;
        count = std::size(kDateOps);
        break;
    case kKindText:
        ops = kTextOps;
        count = std::size(kTextOps);
        break;
    case kKindNumber:
        ops = kNumberOps;
        count = std::size(kNumberOps);
        break;
    case kKindBoolean:
        ops = kBoolOps;
        count = std::size(kBoolOps);
        break;
    case kKindUnsupported:
        break;
    }
    for (size_t i = 0; i < count; ++i)
        m_pOperatorChoice->Append(VCE::IOperator::GetOperatorDescription(ops[i]),
                                  reinterpret_cast<void*>(static_cast<uintptr_t>(ops[i])));
    if (count > 0)
        m_pOperatorChoice->SetSelection(0);
}

// Resets all three value controls before setting up the one for the new field, so no text or entry
// of the previous field survives. Choosing a state or user field reads its entries from the
// connection each time.
void CIssueExpressionDlg::UpdateRhsCtrls(unsigned int fieldID)
{
    const TFieldKind kind = GetFieldType(fieldID);
    m_pValueText->ChangeValue(wxEmptyString);
    m_pValueChoice->Clear();
    m_aValueData.RemoveAll();
    const bool text = kind == kKindText || kind == kKindNumber;
    const bool list =
        kind == kKindBoolean || kind == kKindCustom || kind == kKindState || kind == kKindUser;
    m_pValueText->Show(text);
    m_pValueChoice->Show(list);
    m_pDatePicker->Show(kind == kKindDate);
    // Keeps the choice and m_aValueData in step: entry i of one belongs to entry i of the other.
    // This holds because the choice is created unsorted, so Append puts each name at the end.
    auto add = [this](const wxString& name, unsigned int data)
    {
        m_pValueChoice->Append(name);
        m_aValueData.Add(data);
    };
    switch (kind)
    {
    case kKindDate:
        m_pDatePicker->SetValue(wxDateTime::Now());
        break;
    case kKindText:
        // Setting an unfiltered validator matters after a number field, whose numeric filter would
        // otherwise remain on the shared text box.
        m_pValueText->SetValidator(wxTextValidator(wxFILTER_NONE));
        break;
    case kKindNumber:
        m_pValueText->SetValidator(wxTextValidator(wxFILTER_NUMERIC));
        break;
    case kKindBoolean:
        add(L"True", 1);
        add(L"False", 0);
        break;
    case kKindCustom:
    {
        // The index operator cannot insert an entry here, since kKindCustom is returned only for a
        // field found in the map. The walk over the values runs on a copy, so the map's entry
        // stays as it was read.
        VRO::TIssueField field = m_mFields[fieldID];
        VCM::CString value;
        unsigned int position = 0;
        for (bool more = field.GetFirstEnumValue(value); more; more = field.GetNextEnumValue(value))
            add(value, position++);
        break;
    }
    case kKindState:
        for (const VRO::TIssueState& state : ReadStates(m_rConnection, m_nTypeID))
            add(state.Name, state.ID);
        break;
    case kKindUser:
        if (m_rConnection.IsOk() && m_rConnection->IsConnected())
        {
            std::vector<VRO::TUser> users;
            ReadUsersAndGroups(m_rConnection->GetProxy(), &users, nullptr);
            for (const VRO::TUser& user : users)
                add(user.m_strName, user.m_nID);
        }
        break;
    case kKindUnsupported:
        break;
    }
    // Preselects the first entry. An empty list has no selection, which keeps OK disabled.
    if (m_pValueChoice->GetCount() > 0)
        m_pValueChoice->SetSelection(0);
    // Showing and hiding controls changes the space needed, so the layout is redone and the
    // dialog's minimum size is set again.
    Layout();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
}

// Tries to keep the chosen operator across a change of field. It must be read before the list is
// rebuilt, which clears it. Going from a number to a text field, "not equals" is found again at
// index 1, while "less than" has no match and falls back to "equals" at index 0.
void CIssueExpressionDlg::OnLhsChoice(wxCommandEvent&)
{
    const unsigned int fieldID = SelectedFieldID();
    const int opSelection = m_pOperatorChoice->GetSelection();
    const uintptr_t oldOp = opSelection == wxNOT_FOUND
                                ? static_cast<uintptr_t>(VCE::kOperatorNone)
                                : reinterpret_cast<uintptr_t>(m_pOperatorChoice->GetClientData(
                                      static_cast<unsigned>(opSelection)));
    PopulateOperatorChoice(fieldID);
    for (unsigned int i = 0; i < m_pOperatorChoice->GetCount(); ++i)
        if (reinterpret_cast<uintptr_t>(m_pOperatorChoice->GetClientData(i)) == oldOp)
            m_pOperatorChoice->SetSelection(static_cast<int>(i));
    UpdateRhsCtrls(fieldID);
}

// Nothing to do, as the value controls depend on the field alone.
void CIssueExpressionDlg::OnOperatorChoice(wxCommandEvent&) {}

void CIssueExpressionDlg::OnUpdateOK(wxUpdateUIEvent& event)
{
    // Nothing can be stored without an operator, or without a value where a list offers them.
    const TFieldKind kind = GetFieldType(SelectedFieldID());
    bool ok = m_pOperatorChoice->GetSelection() != wxNOT_FOUND;
    if (m_pValueChoice->IsShown() && m_pValueChoice->GetSelection() == wxNOT_FOUND)
        ok = false;
    if (kind == kKindUnsupported)
        ok = false;
    event.Enable(ok);
}

void CIssueExpressionDlg::OnOK(wxCommandEvent&)
{
    // Validate runs the text box's validator, so a number field with characters outside the
    // numeric filter keeps the dialog open.
    if (!Validate() || !TransferDataFromWindow())
        return;
    const unsigned int fieldID = SelectedFieldID();
    const TFieldKind kind = GetFieldType(fieldID);
    // Repeats the conditions of OnUpdateOK, because the button's state is refreshed only by update
    // events. The selections used as indexes below are valid after this test.
    if (kind == kKindUnsupported || m_pOperatorChoice->GetSelection() == wxNOT_FOUND ||
        (m_pValueChoice->IsShown() && m_pValueChoice->GetSelection() == wxNOT_FOUND))
        return;
    CIssueExpression result;
    result.FieldID = fieldID;
    auto it = m_mFields.find(fieldID);
    // Fields outside the map are state and user, which get type 1, as in the constructor that
    // reads a tree.
    result.ValueType = it == m_mFields.end() ? 1u : static_cast<unsigned int>(it->second.ValueType);
    result.FieldName = m_pFieldChoice->GetStringSelection();
    const int op = m_pOperatorChoice->GetSelection();
    result.Operator = static_cast<VCE::TOperatorType>(
        reinterpret_cast<uintptr_t>(m_pOperatorChoice->GetClientData(static_cast<unsigned>(op))));
    result.OperatorText = m_pOperatorChoice->GetString(static_cast<unsigned>(op));
    const int value = m_pValueChoice->GetSelection();
    switch (kind)
    {
    case kKindDate:
        // Gives the YYYY-MM-DD form, which is what ParseISODate expects when the condition is
        // edited again.
        result.Value = m_pDatePicker->GetValue().FormatISODate();
        result.ValueText = result.Value;
        break;
    case kKindBoolean:
        // Index 0 is "True", because UpdateRhsCtrls adds it first.
        result.Value = value == 0 ? L"1" : L"0";
        result.ValueText = value == 0 ? L"true" : L"false";
        break;
    case kKindCustom:
        result.Value = m_pValueChoice->GetString(static_cast<unsigned>(value));
        result.ValueText = result.Value;
        break;
    case kKindState:
    case kKindUser:
        // Stores the record's ID as decimal text and keeps the name for display only, so a state
        // with ID 7 is stored as "7".
        result.Value.Format(L"%d", static_cast<int>(m_aValueData[value]));
        result.ValueText = m_pValueChoice->GetString(static_cast<unsigned>(value));
        break;
    // Reached by text and number fields; the unsupported kind has already returned above.
    default:
        result.Value = m_pValueText->GetValue();
        result.ValueText = result.Value;
        break;
    }
    // A value holding a condition tag would change the condition the server reads.
    if (VCE::IOperator::HoldsTag(result.Value))
    {
        wxGetApp().DisplayMessage(L"The value cannot be used in a condition because it contains "
                                  L"a condition tag.",
                                  wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                  VCM::CString());
        // The dialog stays open and m_tExpression is unchanged, so the user can correct the value
        // or cancel.
        return;
    }
    // The only place where the held condition changes after construction, so cancelling keeps the
    // one passed in. The handler does not skip the event, so it has to end the modal loop itself.
    m_tExpression = result;
    EndModal(wxID_OK);
}

} // namespace TARNIX::VWX
