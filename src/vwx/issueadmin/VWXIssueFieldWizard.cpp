/*
 * Creates or amends an issue field through a wizard whose path depends on the field's value type.
 * When a field is amended, Run first reads the stored record, because the page constructors copy
 * their starting values from it, and then builds and links the pages. The pages take input through
 * validators or straight from a control, GetNext picks the following page and OnExit refuses
 * unusable input. OnFinished gathers the values for the chosen type into one record, adds or
 * updates the field, and only then stores the edited conditions, which need the ID of the stored
 * field.
 */
#include "vwxissueadmin/VWXIssueFieldWizard.h"

#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueFieldEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/issuecontrols/VWXIssueFieldValuesSel.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace TARNIX::VWX
{

namespace
{

// The image of issue field nodes, the wizard's picture.
constexpr int kFieldImage = 36;

// For input that a page turns down, so it needs an answer from the user; failed calls go through
// ShowError instead.
void Refuse(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

// The message goes to the main frame and is dropped when there is none.
void ShowError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, false);
}

// A number as the pages read it: the leading number of the text, as a 32-bit value.
int ReadNumber(const wxString& text)
{
    // Text without a leading number, empty text included, gives 0, and "12abc" gives 12. Nothing
    // reports this, so a page that must refuse such text tests it with IsInt32 first.
    return wxAtoi(text);
}

// Whether the text is a whole number within the signed 32-bit range.
bool IsInt32(const wxString& text)
{
    const std::string digits = text.ToStdString();
    if (digits.empty())
        return false;
    // strtoll sets errno only on failure, so an older value has to be cleared first. The text is
    // read as 64 bits and then compared with the 32-bit limits: "2147483648" parses but is above
    // INT_MAX and fails, and "1.5" fails because the parse stops at the point.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(digits.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && value >= INT_MIN && value <= INT_MAX;
}

// The validator keeps the pointer and writes through it at each transfer, so the target must live
// as long as the control. The pages pass their own members.
wxTextValidator Ascii(wxString* target)
{
    return wxTextValidator(wxFILTER_ASCII, target);
}

// This filter lets through more than digits, signs and decimal points for example, so the pages
// still have to check the finished text.
wxTextValidator Numeric(wxString* target)
{
    return wxTextValidator(wxFILTER_NUMERIC, target);
}

// The connection's field list, asked for inside the one wait (it may not have come yet); null,
// the user told unless they cancelled, when it is not there.
VCM::TObjectInvokeRef<VRO::CIssueFieldEnum> FieldList(VRM::IConnectionProxyBase* proxy,
                                                      VRM::CConnection& connection)
{
    VCM::TObjectInvokeRef<VRO::CIssueFieldEnum> fields;
    VCM::CString error;
    const bool ran = RunUsersCall(
        proxy, L"Reading the issue fields...",
        [&] { fields = connection.GetIssueFieldEnum().DynamicCast<VRO::CIssueFieldEnum>(); },
        &error);
    if (ran && !fields.IsOk())
        ShowError(L"Failed to enumerate issue fields");
    else if (!ran && !error.IsEmpty())
        ShowError(error);
    // A list assigned during a call that did not complete is not handed on, so callers need to
    // test only the returned reference.
    return ran ? fields : VCM::TObjectInvokeRef<VRO::CIssueFieldEnum>();
}

} // namespace

// ---- general page ---------------------------------------------------------------------------

CIssueFieldWizGenPg::CIssueFieldWizGenPg(CIssueFieldWizard* wizard)
    : CWizardPage(wizard, L"Field Details", L"What are the field details?"), m_pWizard(wizard)
{
    // The members are filled before the controls exist. The controls are created empty and get
    // these values through their validators, so a new field shows the members' initial values.
    if (!wizard->CreateField())
    {
        m_strName = wizard->GetOrigField().Name;
        m_strLabel = wizard->GetOrigField().Label;
        m_nValueType = static_cast<int>(wizard->GetOrigField().ValueType);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Name:"), 0, wxBOTTOM, 5);
    sizer->Add(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL, Ascii(&m_strName), L"txtName"),
               0, wxEXPAND | wxBOTTOM, 15);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Label:"), 0, wxBOTTOM, 5);
    sizer->Add(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1), 0,
                              Ascii(&m_strLabel), L"txtLabel"),
               0, wxEXPAND | wxBOTTOM, 15);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Value Type:"), 0, wxBOTTOM, 5);
    // The validator stores the index of the selected entry in m_nValueType, and that index is used
    // as the value type. The entries must therefore stay in the order of the type values 0 to 5,
    // which GetValuePage, GetFarewellText and OnFinished also rely on.
    wxArrayString types;
    for (int type = 0; type <= 5; ++type)
        types.Add(VRO::TIssueField::GetTypeDescription(static_cast<VDB::TIssueValueType>(type)));
    sizer->Add(new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(100, -1), types, 0,
                            wxGenericValidator(&m_nValueType), L"chcValueType"),
               0, wxBOTTOM, 15);
    SetSizer(sizer);
}

// The transfer comes first, so that the type now selected decides the route. Type 1 leads to the
// number page, for example, while type 5 leads straight to the conditions.
CWizardPage* CIssueFieldWizGenPg::GetNext()
{
    TransferDataFromWindow();
    return m_pWizard->GetValuePage(GetValueType());
}

bool CIssueFieldWizGenPg::OnExit(CWizard::TDirection direction)
{
    // Only a step forward needs a valid name; a move in another direction may leave an unfinished
    // one.
    if (direction == CWizard::DIRECTION_FORWARD &&
        !VCM::IsValidFieldName(VCM::CString(m_strName), 7))
    {
        Refuse(L"You must specify a valid field name");
        return false;
    }
    return CWizardPage::OnExit(direction);
}

// ---- text page ------------------------------------------------------------------------------

CIssueFieldWizStringPg::CIssueFieldWizStringPg(CIssueFieldWizard* wizard)
    : CWizardPage(wizard, L"Field Properties", L"What are the field properties?"), m_pWizard(wizard)
{
    if (!wizard->CreateField())
    {
        const VRO::TIssueField& field = wizard->GetOrigField();
        m_strDefault = field.DefaultValue;
        m_bMultiLine = field.MultiLine;
        // The limit is held as text because the validator of a text control works on a string;
        // GetMaxChars turns it back into a number.
        m_strMaxChars = wxString::Format("%d", static_cast<int>(field.MaxChars));
    }
    auto* grid = new wxFlexGridSizer(2, 20, 20);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Default Value:"));
    grid->Add(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL, Ascii(&m_strDefault), L"txtDefault"),
              1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Multi-Line:"));
    grid->Add(new wxCheckBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(250, -1), 0,
                             wxGenericValidator(&m_bMultiLine), L"chkMultiLine"));
    grid->Add(new wxStaticText(this, wxID_ANY, L"Maximum Number of Characters:"));
    grid->Add(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(100, -1), 0,
                             Numeric(&m_strMaxChars), L"txtMaxChars"));
    SetSizer(grid);
}

// All value pages lead on to the condition page. The transfer puts the input into the members
// before the page is left.
CWizardPage* CIssueFieldWizStringPg::GetNext()
{
    TransferDataFromWindow();
    return m_pWizard->GetConditionPg();
}

CWizardPage* CIssueFieldWizStringPg::GetPrev()
{
    return m_pWizard->GetGenPg();
}

int CIssueFieldWizStringPg::GetMaxChars() const
{
    return ReadNumber(m_strMaxChars);
}

bool CIssueFieldWizStringPg::OnExit(CWizard::TDirection direction)
{
    // Transferred here as well, so that the checks see what is on the screen even if GetNext was
    // not called before.
    TransferDataFromWindow();
    // The order matters: GetMaxChars is meaningful only for text that IsInt32 accepts. Empty text
    // and "0" are both refused, and "1" is the smallest limit that passes.
    if (!IsInt32(m_strMaxChars.Strip(wxString::both)) || GetMaxChars() <= 0)
    {
        Refuse(L"The maximum number of characters must be greater than zero.");
        return false;
    }
    return CWizardPage::OnExit(direction);
}

// ---- number page ----------------------------------------------------------------------------

CIssueFieldWizIntPg::CIssueFieldWizIntPg(CIssueFieldWizard* wizard)
    : CWizardPage(wizard, L"Field Properties", L"What are the field properties?"), m_pWizard(wizard)
{
    if (!wizard->CreateField())
    {
        const VRO::TIssueField& field = wizard->GetOrigField();
        // The stored default is text. Reading it as a number and formatting it again gives the
        // control a plain number, so an empty default appears as 0.
        m_strDefault = wxString::Format("%d", ReadNumber(field.DefaultValue));
        m_strMin = wxString::Format("%d", field.MinValue);
        m_strMax = wxString::Format("%d", field.MaxValue);
    }
    auto* grid = new wxFlexGridSizer(2, 20, 20);
    // The three rows differ only in label, target and name. Each target is a member of the page,
    // so the pointers outlive this local table.
    const struct
    {
        const wchar_t* label;
        wxString* target;
        const wchar_t* name;
    } rows[] = {{L"Default Value:", &m_strDefault, L"txtDefault"},
                {L"Minimum Value:", &m_strMin, L"txtMin"},
                {L"Maximum Value:", &m_strMax, L"txtMax"}};
    for (const auto& row : rows)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, row.label));
        grid->Add(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(110, -1),
                                 wxTAB_TRAVERSAL, Numeric(row.target), row.name));
    }
    SetSizer(grid);
}

CWizardPage* CIssueFieldWizIntPg::GetNext()
{
    TransferDataFromWindow();
    return m_pWizard->GetConditionPg();
}

CWizardPage* CIssueFieldWizIntPg::GetPrev()
{
    return m_pWizard->GetGenPg();
}

// The getters read the member text, not the control, so they are current only after a transfer,
// which both GetNext and OnExit make.
int CIssueFieldWizIntPg::GetDefault() const
{
    return ReadNumber(m_strDefault);
}

int CIssueFieldWizIntPg::GetMinValue() const
{
    return ReadNumber(m_strMin);
}

int CIssueFieldWizIntPg::GetMaxValue() const
{
    return ReadNumber(m_strMax);
}

// The checks build on each other: first that the texts are numbers, then that the minimum lies
// below the maximum, and last that the default lies within them. The direction is not looked at.
bool CIssueFieldWizIntPg::OnExit(CWizard::TDirection direction)
{
    TransferDataFromWindow();
    // A number beyond 32 bits would be stored as some other number. An emptied default is the
    // number 0, as it reads.
    for (const wxString* text : {&m_strDefault, &m_strMin, &m_strMax})
        if (!(text == &m_strDefault && text->Strip(wxString::both).empty()) &&
            !IsInt32(text->Strip(wxString::both)))
        {
            Refuse(L"The values must be whole numbers from -2147483648 to 2147483647.");
            return false;
        }
    // Equal limits are refused too: 5 and 5 fail, while 5 and 6 pass.
    if (GetMinValue() >= GetMaxValue())
    {
        Refuse(L"The minimum value must be less than the max value.");
        return false;
    }
    // Every new issue starts with the default, and the issue form refuses a number outside the
    // field's range: a default beyond it would make each new issue fail until the user corrects
    // it. The refusal reads as the one the form would give.
    const VCM::CString name = m_pWizard->GetGenPg()->GetFieldName();
    // An emptied default counts as 0 here. With a minimum of 1 and a maximum of 5 it is refused,
    // since 0 is below 1, while with -3 and 3 it passes. Both limits themselves are allowed as
    // defaults.
    if (GetDefault() < GetMinValue())
    {
        Refuse(VCM::CString()
                   .Format(L"The %s value must be more than or equal to '%d'.", name.wc_str(),
                           GetMinValue())
                   .wc_str());
        return false;
    }
    if (GetDefault() > GetMaxValue())
    {
        Refuse(VCM::CString()
                   .Format(L"The %s value must be less than or equal to '%d'.", name.wc_str(),
                           GetMaxValue())
                   .wc_str());
        return false;
    }
    return CWizardPage::OnExit(direction);
}

// ---- boolean page ---------------------------------------------------------------------------

CIssueFieldWizBoolPg::CIssueFieldWizBoolPg(CIssueFieldWizard* wizard)
    : CWizardPage(wizard, L"Default Value", L"What is the default value of the field?"),
      m_pWizard(wizard)
{
    // OnFinished stores "1" or "0". When read back, text that starts with a number other than 0
    // means true, and an empty default means false.
    if (!wizard->CreateField())
        m_bDefault = ReadNumber(wizard->GetOrigField().DefaultValue) != 0;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"If this field value should be true by default (i.e. before it's "
                                L"value is set by a user) then the\ncheckbox below should be "
                                L"checked."),
               0, wxBOTTOM, 15);
    auto* grid = new wxFlexGridSizer(2, 20, 20);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Default Value:"));
    grid->Add(new wxCheckBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(250, -1), 0,
                             wxGenericValidator(&m_bDefault), L"chkDefault"));
    sizer->Add(grid);
    SetSizer(sizer);
}

// Either state of the box is a valid answer, so the transfer is all that is needed before moving
// on.
CWizardPage* CIssueFieldWizBoolPg::GetNext()
{
    TransferDataFromWindow();
    return m_pWizard->GetConditionPg();
}

CWizardPage* CIssueFieldWizBoolPg::GetPrev()
{
    return m_pWizard->GetGenPg();
}

// ---- custom values page ---------------------------------------------------------------------

CIssueFieldWizEnumPg::CIssueFieldWizEnumPg(CIssueFieldWizard* wizard)
    : CWizardPage(wizard, L"Custom Values", L"What are the custom values of the field?"),
      m_pWizard(wizard)
{
    // The control edits the list of values together with the default. A new field gives it an
    // empty record to start from.
    m_pCtrl = new CIssueFieldValuesSelCtrl(
        this, wizard->CreateField() ? VRO::TIssueField() : wizard->GetOrigField(), false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pCtrl, 1, wxEXPAND);
    SetSizer(sizer);
}

CWizardPage* CIssueFieldWizEnumPg::GetNext()
{
    TransferDataFromWindow();
    return m_pWizard->GetConditionPg();
}

CWizardPage* CIssueFieldWizEnumPg::GetPrev()
{
    return m_pWizard->GetGenPg();
}

// Asks the control itself, so the answer is current without a transfer.
VCM::CString CIssueFieldWizEnumPg::GetValues() const
{
    return m_pCtrl->GetValuesString();
}

VCM::CString CIssueFieldWizEnumPg::GetDefault() const
{
    return m_pCtrl->GetDefault();
}

bool CIssueFieldWizEnumPg::OnExit(CWizard::TDirection direction)
{
    // A field of this type needs at least one value to choose from, but this is insisted on only
    // when moving forward, so the user can still go back and pick another type.
    if (direction == CWizard::DIRECTION_FORWARD && GetValues().IsEmpty())
    {
        Refuse(L"You must specify one or more custom values.");
        return false;
    }
    return CWizardPage::OnExit(direction);
}

// ---- farewell page --------------------------------------------------------------------------

CIssueFieldWizFarewellPg::CIssueFieldWizFarewellPg(CIssueFieldWizard* wizard)
    : CWizardFarewellPage(wizard, L"Completing the Issue Field Wizard",
                          L"The details of the field are shown below"),
      m_pWizard(wizard)
{
}

// Whatever the value type, the condition page comes right before this one.
CWizardPage* CIssueFieldWizFarewellPg::GetPrev()
{
    return m_pWizard->GetConditionPg();
}

// ---- the wizard -----------------------------------------------------------------------------

CIssueFieldWizard::CIssueFieldWizard(wxWindow* parent, VRM::CConnectionProxy* connection,
                                     unsigned int issueTypeID, unsigned int fieldID)
    : CWizard(
          parent, L"Issue Field Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1, L"")
              .wc_str(),
          L"WizIssueField", kFieldImage, CDlgConfig::SIZE_MEDIUM),
      m_pConnection(connection), m_nTypeID(issueTypeID), m_nFieldID(fieldID)
{
}

CIssueFieldWizard::~CIssueFieldWizard() = default;

// Before Run has built the general page there is no type to report. The 6 lies just past the valid
// types 0 to 5, so GetValuePage answers it with null.
unsigned int CIssueFieldWizard::GetCurrValueType() const
{
    return m_pGenPg ? m_pGenPg->GetValueType() : 6;
}

// Maps the value type to the page that follows the general page. Type 5 has no properties to ask
// for, so its next page is the condition page. CIssueFieldWizConditionPg::GetPrev has to treat
// that type separately for this reason.
CWizardPage* CIssueFieldWizard::GetValuePage(unsigned int valueType) const
{
    switch (valueType)
    {
    case 0:
        return m_pStringPg;
    case 1:
        return m_pIntPg;
    case 2:
        return m_pBoolPg;
    case 3:
        return m_pEnumPg;
    case 4:
        return m_pDatePg;
    case 5:
        return m_pConditionPg;
    default:
        return nullptr;
    }
}

bool CIssueFieldWizard::Run()
{
    // Must come before any page is built, as the constructors copy from m_tOrigField. If the
    // record cannot be read the wizard does not open, so an amendment never starts from blank
    // values.
    if (!CreateField())
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection =
            m_pConnection ? m_pConnection->GetConnectionOnline()
                          : VCM::TObjectInvokeRef<VRM::CConnection>();
        if (!connection.IsOk())
        {
            ShowError(L"Failed to connect to server");
            return false;
        }
        VCM::TObjectInvokeRef<VRO::CIssueFieldEnum> fields =
            FieldList(m_pConnection, *connection.GetObject());
        if (!fields.IsOk())
            return false;
        // Tells apart a call that completed without finding the field and a call that failed; the
        // second may bring an error text of its own.
        bool found = false;
        VCM::CString error;
        if (!RunUsersCall(
                m_pConnection, L"Reading the issue field...",
                [&] { found = fields->GetByID(m_nFieldID, m_tOrigField); }, &error))
        {
            ShowError(error.IsEmpty() ? VCM::CString(L"Failed to get original field details")
                                      : error);
            return false;
        }
        if (!found)
        {
            ShowError(L"Failed to get original field details");
            return false;
        }
    }
    // The pages for all types are built, whatever type the original has, because the user can
    // choose another type on the general page. OnFinished reads only the value page that matches
    // the final choice.
    if (!m_pGenPg)
        m_pGenPg = new CIssueFieldWizGenPg(this);
    if (!m_pBoolPg)
        m_pBoolPg = new CIssueFieldWizBoolPg(this);
    if (!m_pEnumPg)
        m_pEnumPg = new CIssueFieldWizEnumPg(this);
    if (!m_pIntPg)
        m_pIntPg = new CIssueFieldWizIntPg(this);
    if (!m_pStringPg)
        m_pStringPg = new CIssueFieldWizStringPg(this);
    if (!m_pDatePg)
        m_pDatePg = new CIssueFieldWizDatePg(this);
    if (!m_pConditionPg)
        m_pConditionPg = new CIssueFieldWizConditionPg(this, m_nTypeID);
    auto* farewell = new CIssueFieldWizFarewellPg(this);
    // The list type is spelled out because the pointers have different page classes and no common
    // type could be deduced. Each value page is linked between the general page and the
    // conditions, while the GetNext and GetPrev overrides select the one that fits. Type 4 runs
    // general, date, conditions, farewell; type 5 leaves out the second step.
    for (CWizardPage* page : std::initializer_list<CWizardPage*>{m_pBoolPg, m_pEnumPg, m_pIntPg,
                                                                 m_pStringPg, m_pDatePg})
    {
        CWizardPage::Chain(m_pGenPg, page);
        CWizardPage::Chain(page, m_pConditionPg);
    }
    // This link does not depend on the value type, so it is made once, outside the loop.
    CWizardPage::Chain(m_pConditionPg, farewell);
    return CWizard::Run(m_pGenPg);
}

// Builds the summary in two steps: a sentence about the name and label, then that text as the
// first part of the sentence for the value type.
VCM::CString CIssueFieldWizard::GetFarewellText()
{
    const VCM::CString name = m_pGenPg->GetFieldName();
    const VCM::CString label = m_pGenPg->GetFieldLabel();
    VCM::CString text;
    if (label.IsEmpty())
        text.Format(L"The field '%s' will not have a label.\n", name);
    else
        text.Format(L"The field '%s' will have the label:\n\t'%s'\n", name, label);
    // Indexed by value type, so the order must match the entries of the type choice.
    static const wchar_t* const kKinds[] = {
        L"%s\nThe field value is text.\n",
        L"%s\nThe field value is a number.\n",
        L"%s\nThe field value is a boolean.\n",
        L"%s\nThe field value is a custom supplied value.\n",
        L"%s\nThe field value is a date.\n",
        L"%s\nThe field value is one or more users.\n",
    };
    const unsigned int type = m_pGenPg->GetValueType();
    // Guards the array index. A type above 5 gives the name and label part alone.
    if (type <= 5)
    {
        VCM::CString whole;
        // The first part goes in as an argument and not as part of the format, so a percent sign
        // in a field name is printed as it stands.
        whole.Format(kKinds[type], text);
        return whole;
    }
    return text;
}

// Returns false when the field itself could not be stored. The record is filled completely before
// the server is contacted, and the conditions come last.
bool CIssueFieldWizard::OnFinished()
{
    m_tField.ID = m_nFieldID;
    m_tField.TypeID = m_nTypeID;
    m_tField.Name = m_pGenPg->GetFieldName();
    m_tField.Label = m_pGenPg->GetFieldLabel();
    const unsigned int type = m_pGenPg->GetValueType();
    m_tField.ValueType = static_cast<VDB::TIssueValueType>(type);
    // Only the properties that belong to the chosen type are copied, so input left on the page of
    // a type the user tried earlier does not reach the record.
    switch (type)
    {
    case 0:
        m_tField.DefaultValue = m_pStringPg->GetDefault();
        m_tField.MultiLine = m_pStringPg->IsMultiLineField();
        // The cast cannot meet a negative number, because the text page's OnExit accepts only
        // limits above 0.
        m_tField.MaxChars = static_cast<unsigned int>(m_pStringPg->GetMaxChars());
        break;
    case 1:
        // The default is kept as text for all types. The number is formatted from its parsed
        // value, so "007" is stored as "7".
        m_tField.DefaultValue.Format(L"%d", m_pIntPg->GetDefault());
        m_tField.MinValue = m_pIntPg->GetMinValue();
        m_tField.MaxValue = m_pIntPg->GetMaxValue();
        break;
    case 2:
        // The boolean page reads these two texts back as numbers, so they must stay numeric.
        m_tField.DefaultValue = m_pBoolPg->GetDefault() ? L"1" : L"0";
        break;
    case 3:
        m_tField.CustomValues = m_pEnumPg->GetValues();
        m_tField.DefaultValue = m_pEnumPg->GetDefault();
        break;
    case 4:
        // For the current day no date is written, as a date fixed now would be out of date
        // tomorrow. The ISO form does not depend on the user's locale.
        if (!m_pDatePg->UseCurrent())
            m_tField.DefaultValue = m_pDatePg->GetDefault().FormatISODate();
        break;
    // Users have neither a default nor limits on any page, so the common members are enough.
    case 5:
        break;
    // Nothing has been sent yet, so giving up here leaves the stored fields as they are.
    default:
        ShowError(L"Unknown field value type");
        return false;
    }

    // The connection and the field list are fetched anew and not kept from Run: a new field never
    // asked for them there, and the user may have spent a long time on the pages.
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        m_pConnection ? m_pConnection->GetConnectionOnline()
                      : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
    {
        ShowError(L"Failed to connect to server");
        return false;
    }
    VCM::TObjectInvokeRef<VRO::CIssueFieldEnum> fields =
        FieldList(m_pConnection, *connection.GetObject());
    if (!fields.IsOk())
        return false;

    // Starts as a failure, so that only a call that returned 0 counts as success.
    unsigned char result = 1;
    VCM::CString error;
    const bool create = CreateField();
    const bool ran = RunUsersCall(
        m_pConnection, create ? L"Creating the issue field..." : L"Updating the issue field...",
        [&]
        { result = create ? fields->AddIssueField(m_tField) : fields->UpdateIssueField(m_tField); },
        &error);
    if (!ran || result != 0)
    {
        // Code 4 is the refusal for lack of rights and gets its own message. Other codes, and a
        // call that failed without an error text, get the general one; an error text from the
        // failed call is shown as it is.
        if (ran && result == 4)
            ShowError(create ? L"Failed to create issue field. You do not have the required "
                               L"permissions."
                             : L"Failed to update issue field. You do not have the required "
                               L"permissions.");
        else if (ran || error.IsEmpty())
            ShowError(create ? L"Failed to create issue field. Please consult the event log."
                             : L"Failed to update issue field. Please consult the event log.");
        else
            ShowError(error);
        return false;
    }

    // Only a condition whose dialog ended with OK is sent, so that one edited condition never
    // writes over the other.
    const bool visibility = m_pConditionPg->ChangedVisibiltyCondition();
    const bool modify = m_pConditionPg->ChangedModifyCondition();
    if (visibility || modify)
    {
        VRO::TIssueField record;
        bool found = false;
        // Both start as true, so a condition that was not edited, and is therefore not sent, is
        // never reported as failed.
        bool setVisibility = true;
        bool setModify = true;
        const bool stored = RunUsersCall(
            m_pConnection, L"Storing the field's conditions...",
            [&]
            {
                // The setters need the ID of the stored record. Looking it up by type and name
                // works for a field that was added a moment ago as well as for an updated one.
                found = fields->GetByName(m_nTypeID, m_tField.Name, record);
                if (!found)
                    return;
                if (visibility)
                    setVisibility = fields->SetVisibilityCondition(
                        record.ID, m_pConditionPg->GetVisibilityCondition());
                if (modify)
                    setModify =
                        fields->SetModifyCondition(record.ID, m_pConditionPg->GetModifyCondition());
            },
            &error);
        // A cancelled or failed call stored what it reached; the rest is reported.
        if (!stored)
        {
            // After a call that did not complete, found may still be false, which would silence
            // both messages below. If only the visibility condition was edited, setVisibility
            // becomes false and setModify stays true, so just the first message appears.
            found = true;
            setVisibility = setVisibility && !visibility;
            setModify = setModify && !modify;
        }
        if (found && !setVisibility)
            ShowError(L"Failed to update issue field visibility condition. Please consult the "
                      L"event log.");
        if (found && !setModify)
            ShowError(L"Failed to update issue field modification condition. Please consult the "
                      L"event log.");
    }
    // The field itself is stored by now, so a condition that failed is reported but does not turn
    // the result into a failure. Finishing a second time would try to add the same new field
    // again.
    return true;
}

} // namespace TARNIX::VWX
