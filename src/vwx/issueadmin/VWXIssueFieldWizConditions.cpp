/*
 * Lets the user set the two conditions of an issue field, one for visibility and one for
 * modification, and the default of a date field, as steps of the field wizard. When an existing
 * field is amended, the condition page reads both stored expressions, hands one at a time to a
 * modal dialog built around an expressions grid, and keeps the accepted text with a changed mark.
 * The date page keeps its two tick boxes exclusive and remembers the last choice in the user's
 * settings file. The pages only hold values; the wizard sends them to the server when it finishes.
 */
#include "vwxissueadmin/VWXIssueFieldWizard.h"

#include "vcm/VCMResources.h"
#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROUserFiles.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/issuecontrols/VWXIssueExpressionsGrid.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/datectrl.h>
#include <wx/fileconf.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

// The page shows only whether an expression exists, not its text: an empty expression puts no
// limit on the field.
const wchar_t* const kAlways = L"Always";
const wchar_t* const kPresent = L"Condition Present";
const wchar_t* const kLoadFailed =
    L"Failed to load issue field conditions. Please check the event log.";

// Without a main frame the message is dropped.
void ShowConditionError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, false);
}

} // namespace

// ---- conditions page ------------------------------------------------------------------------

CIssueFieldWizConditionPg::CIssueFieldWizConditionPg(CIssueFieldWizard* wizard, unsigned int typeID)
    : CWizardPage(wizard, L"IssueConditionPanel", L"Field Conditions",
                  L"Specify any conditions that you want to apply on the issue field"),
      m_pWizard(wizard), m_nTypeID(typeID)
{
    if (wxWindow* button = FindWindow(XRCID("btnEditVis")))
        button->Bind(wxEVT_BUTTON, &CIssueFieldWizConditionPg::OnEditVisibility, this);
    if (wxWindow* button = FindWindow(XRCID("btnEditEnter")))
        button->Bind(wxEVT_BUTTON, &CIssueFieldWizConditionPg::OnEditModify, this);
}

// The way back is worked out from the current value type, as the user may have changed it. Types 0
// to 4 have a value page of their own. Type 5 has none: GetValuePage(5) returns this very page, so
// Back would stay here, and the general page is used instead.
CWizardPage* CIssueFieldWizConditionPg::GetPrev()
{
    const unsigned int type = m_pWizard->GetCurrValueType();
    if (type <= 4)
        return m_pWizard->GetValuePage(type);
    return m_pWizard->GetGenPg();
}

bool CIssueFieldWizConditionPg::OnExit(CWizard::TDirection direction)
{
    return CWizardPage::OnExit(direction);
}

const wchar_t* CIssueFieldWizConditionPg::LabelOf(const VCM::CString& text)
{
    return text.IsEmpty() ? kAlways : kPresent;
}

void CIssueFieldWizConditionPg::OnCreateControls()
{
    // A control that is absent or of another class gives null, which is why the labels are tested
    // before each use.
    m_pVisText = dynamic_cast<wxStaticText*>(FindWindow(XRCID("stcVisibilityText")));
    m_pModText = dynamic_cast<wxStaticText*>(FindWindow(XRCID("stcEnterText")));
    for (wxStaticText* label : {m_pVisText, m_pModText})
        if (label)
            label->SetLabel(kAlways);
    // A new field has no stored conditions, so both labels stay at Always and nothing is asked of
    // the server.
    if (m_pWizard->CreateField())
        return;

    VRM::CConnectionProxy* proxy = m_pWizard->GetConnection();
    // A null proxy gives an empty reference, which then takes the same path as a failed read.
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    // Both codes start as failures, 0 being success. A wait that did not complete, a list that did
    // not arrive or a failed first read therefore cannot pass for two empty conditions.
    unsigned char visibility = 1;
    unsigned char modify = 1;
    VCM::CString error;
    // The list itself too is asked for inside the wait: it may not have come yet.
    const bool ran =
        connection.IsOk() &&
        RunUsersCall(
            proxy, L"Reading the field's conditions...",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CIssueFieldEnum> fields =
                    connection->GetIssueFieldEnum().DynamicCast<VRO::CIssueFieldEnum>();
                if (!fields.IsOk())
                    return;
                visibility =
                    fields->GetVisibilityCondition(m_pWizard->GetFieldID(), m_strVisibility);
                // The second read is made only after a good first one. If the first returns 2,
                // modify stays 1 and the page counts as not loaded.
                if (visibility == 0)
                    modify = fields->GetModifyCondition(m_pWizard->GetFieldID(), m_strModify);
            },
            &error);
    m_bLoaded = ran && visibility == 0 && modify == 0;
    if (!m_bLoaded)
    {
        // A condition that was not read cannot be edited: an edit would replace it unseen.
        m_strVisibility.Empty();
        // The first text may have been read before the second call failed, so both are emptied and
        // neither can be taken for a complete result.
        m_strModify.Empty();
        for (const char* name : {"btnEditVis", "btnEditEnter"})
            if (wxWindow* button = FindWindow(XRCID(name)))
                button->Disable();
        ShowConditionError(kLoadFailed);
        return;
    }
    if (m_pVisText)
        m_pVisText->SetLabel(LabelOf(m_strVisibility));
    if (m_pModText)
        m_pModText->SetLabel(LabelOf(m_strModify));
    // The new label text can be wider than the Always it replaces, so the controls are placed
    // again.
    Layout();
}

// Runs the dialog on one of the two expressions. The local reference names the member itself, so
// OK replaces it directly, while a cancelled dialog leaves the member, its label and its changed
// mark as they were. OK sets the mark even if the expression came back the same, and the wizard's
// OnFinished then sends it again.
void CIssueFieldWizConditionPg::Edit(bool modify)
{
    if (!m_bLoaded)
        return;
    VCM::CString& text = modify ? m_strModify : m_strVisibility;
    CIssueFieldConditionChangeDlg dialog(this, m_pWizard->GetConnection(), m_nTypeID, text,
                                         modify ? L"Field Modification Conditions"
                                                : L"Visibility Conditions");
    if (dialog.ShowModal() != wxID_OK)
        return;
    text = dialog.GetExpression();
    (modify ? m_bModChanged : m_bVisChanged) = true;
    if (wxStaticText* label = modify ? m_pModText : m_pVisText)
        label->SetLabel(LabelOf(text));
    Layout();
}

void CIssueFieldWizConditionPg::OnEditVisibility(wxCommandEvent&)
{
    Edit(false);
}

void CIssueFieldWizConditionPg::OnEditModify(wxCommandEvent&)
{
    Edit(true);
}

// ---- condition change dialog ----------------------------------------------------------------

CIssueFieldConditionChangeDlg::CIssueFieldConditionChangeDlg(wxWindow* parent,
                                                             VRM::CConnectionProxy* proxy,
                                                             unsigned int typeID,
                                                             const VCM::CString& condition,
                                                             const VCM::CString& title)
    : m_nTypeID(typeID)
{
    // The frame of the dialog comes from a resource; the grid is created in code and attached to
    // it by name.
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(L"IssueAddConditionDlg")) ||
        !resources->LoadDialog(this, parent, L"IssueAddConditionDlg"))
        return;
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    // Without a connection the dialog still opens, with a null grid. Each handler that uses the
    // grid tests for this.
    if (connection.IsOk())
    {
        m_pGrid = new CIssueExpressionsGrid(this, connection, typeID, wxDefaultPosition,
                                            wxDefaultSize, condition);
        // Set before SetSizeHints below, which derives the smallest size of the dialog from its
        // contents.
        m_pGrid->SetMinSize(wxSize(420, 180));
        CWindow::AttachCtrl(L"fgnConditionSelect", m_pGrid);
    }
    else
        ShowConditionError(L"Failed to connect to server");
    SetTitle(title);
    // Pairs each button with its handler and the test that enables it. Edit and Delete need a
    // selection, New and OK need only a grid, and Close has no test, so the user can leave in
    // every state.
    const struct
    {
        const char* name;
        void (CIssueFieldConditionChangeDlg::*handler)(wxCommandEvent&);
        void (CIssueFieldConditionChangeDlg::*update)(wxUpdateUIEvent&);
    } buttons[] = {
        {"btnNew", &CIssueFieldConditionChangeDlg::OnNew,
         &CIssueFieldConditionChangeDlg::OnUpdateGrid},
        {"btnEdit", &CIssueFieldConditionChangeDlg::OnEdit,
         &CIssueFieldConditionChangeDlg::OnUpdateSelection},
        {"btnDelete", &CIssueFieldConditionChangeDlg::OnDelete,
         &CIssueFieldConditionChangeDlg::OnUpdateSelection},
        {"btnOK", &CIssueFieldConditionChangeDlg::OnOK,
         &CIssueFieldConditionChangeDlg::OnUpdateGrid},
        {"btnClose", &CIssueFieldConditionChangeDlg::OnClose, nullptr},
    };
    for (const auto& button : buttons)
        if (wxWindow* window = FindWindow(XRCID(button.name)))
        {
            window->Bind(wxEVT_BUTTON, button.handler, this);
            if (button.update)
                window->Bind(wxEVT_UPDATE_UI, button.update, this);
        }
    // The Escape key now acts as this button and so ends the dialog with wxID_CANCEL.
    if (wxWindow* close = FindWindow(XRCID("btnClose")))
        SetEscapeId(close->GetId());
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Layout();
}

CIssueFieldConditionChangeDlg::~CIssueFieldConditionChangeDlg() = default;

void CIssueFieldConditionChangeDlg::OnNew(wxCommandEvent&)
{
    if (m_pGrid)
        m_pGrid->DoNew();
}

void CIssueFieldConditionChangeDlg::OnEdit(wxCommandEvent&)
{
    if (m_pGrid)
        m_pGrid->DoAmend();
}

void CIssueFieldConditionChangeDlg::OnDelete(wxCommandEvent&)
{
    if (!m_pGrid)
        return;
    // Only Yes deletes. No is the preset answer, so a hasty Enter keeps the conditions.
    if (wxGetApp().DisplayMessage(L"Are you sure you want to delete the selected condition(s)?",
                                  wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                                  L"Delete Conditions",
                                  L"MsgIssueFieldsConditionsDelete") == wxID_YES)
        m_pGrid->DoDelete();
}

void CIssueFieldConditionChangeDlg::OnClose(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CIssueFieldConditionChangeDlg::OnOK(wxCommandEvent&)
{
    if (!m_pGrid)
        return;
    // The grid builds the expression into a local text first. If it cannot, the dialog stays open
    // and m_strExpression keeps its value; the page reads that member only after wxID_OK.
    VCM::CString text;
    if (!m_pGrid->GetFilter(text, false))
        return;
    m_strExpression = text;
    EndModal(wxID_OK);
}

// wxWidgets sends this event again and again while idle, so the buttons follow the selection
// without any code at the places that change it.
void CIssueFieldConditionChangeDlg::OnUpdateSelection(wxUpdateUIEvent& event)
{
    event.Enable(m_pGrid && m_pGrid->IsSelection());
}

void CIssueFieldConditionChangeDlg::OnUpdateGrid(wxUpdateUIEvent& event)
{
    // Without a grid there is nothing to add or store: Close only.
    event.Enable(m_pGrid != nullptr);
}

// ---- date page ------------------------------------------------------------------------------

CIssueFieldWizDatePg::CIssueFieldWizDatePg(CIssueFieldWizard* wizard)
    : CWizardPage(wizard, L"Field Properties", L"What are the field properties?"), m_pWizard(wizard)
{
    // The user's settings file is passed as the local file, the one that wxFileConfig writes
    // changes to.
    m_pConfig = std::make_unique<wxFileConfig>(
        L"TARNIX Client", wxEmptyString, VRO::UserSettingsFile(VRO::kAppsFileName), wxEmptyString,
        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    m_pConfig->SetPath(L"/DefaultDateSelection");
    // First use: the current day.
    bool current = true;
    m_pConfig->Read(L"DefaultDateSelection", &current, true);
    if (!wizard->CreateField())
    {
        // A fixed default is stored as an ISO date by the wizard's OnFinished. A stored default
        // that does not parse as a date, such as an empty one, leaves m_oDefault invalid and is
        // shown as the current day.
        wxDateTime stored;
        if (stored.ParseDate(wizard->GetOrigField().DefaultValue))
            m_oDefault = stored;
        // An amended field shows its own default, whatever was chosen last time.
        current = !m_oDefault.IsValid();
    }

    auto* first = new wxFlexGridSizer(2, 20, 20);
    m_pCurrent = new wxCheckBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, L"chkCurrent");
    first->Add(m_pCurrent);
    first->Add(new wxStaticText(this, wxID_ANY, L"Default to Current Day"));
    auto* second = new wxFlexGridSizer(3, 20, 20);
    m_pFixed = new wxCheckBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, L"chkFixed");
    second->Add(m_pFixed);
    second->Add(new wxStaticText(this, wxID_ANY, L"Default to:"));
    // The picker needs a valid date even while it is disabled, so today stands in when there is no
    // fixed default.
    m_pDate = new wxDatePickerCtrl(
        this, wxID_ANY, m_oDefault.IsValid() ? m_oDefault : wxDateTime::Today(), wxDefaultPosition,
        wxSize(120, -1), wxDP_DROPDOWN, wxDefaultValidator, L"datectrl");
    second->Add(m_pDate);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(first);
    sizer->AddSpacer(20);
    sizer->Add(second);
    SetSizer(sizer);
    Layout();
    // SetValue sends no checkbox event, so OnCheck would not run here and Apply has to set the
    // enabled states itself.
    m_pCurrent->SetValue(current);
    m_pFixed->SetValue(!current);
    Apply(current);
    m_pCurrent->Bind(wxEVT_CHECKBOX, &CIssueFieldWizDatePg::OnCheck, this);
    m_pFixed->Bind(wxEVT_CHECKBOX, &CIssueFieldWizDatePg::OnCheck, this);
}

CIssueFieldWizDatePg::~CIssueFieldWizDatePg()
{
    if (m_pConfig)
        m_pConfig->Flush();
}

// Sets the starting state, in which exactly one box is ticked. The other box is disabled, so to
// change over the user first unticks the ticked one, which makes OnCheck offer both again.
void CIssueFieldWizDatePg::Apply(bool current)
{
    m_pFixed->Enable(!current);
    m_pDate->Enable(!current);
    m_pCurrent->Enable(current);
}

// Brings the enabled states in line with the boxes after a click. A ticked box stays enabled
// itself, as unticking it is the only way back to a free choice.
void CIssueFieldWizDatePg::OnCheck(wxCommandEvent&)
{
    if (m_pCurrent->GetValue())
    {
        m_pFixed->Disable();
        m_pDate->Disable();
    }
    else if (m_pFixed->GetValue())
    {
        m_pCurrent->Disable();
        m_pDate->Enable();
    }
    else
    {
        // Neither box is ticked: both are on offer, but OnExit does not accept this state.
        m_pCurrent->SetValue(false);
        m_pFixed->SetValue(false);
        m_pCurrent->Enable();
        m_pFixed->Enable();
        m_pDate->Enable();
    }
}

CWizardPage* CIssueFieldWizDatePg::GetNext()
{
    TransferDataFromWindow();
    return m_pWizard->GetConditionPg();
}

CWizardPage* CIssueFieldWizDatePg::GetPrev()
{
    return m_pWizard->GetGenPg();
}

// Moves the state of the controls into m_bUseCurrent and m_oDefault. These controls have no data
// validators, so the wizard sees the user's choice only after this has run. The check for a ticked
// box does not depend on the direction.
bool CIssueFieldWizDatePg::OnExit(CWizard::TDirection direction)
{
    if (m_pCurrent->GetValue())
    {
        m_bUseCurrent = true;
        m_pConfig->Write(L"DefaultDateSelection", true);
    }
    else if (!m_pFixed->GetValue())
    {
        wxGetApp().DisplayMessage(L"Please choose a default date value", wxOK | wxICON_EXCLAMATION,
                                  nullptr, VCM::CString(), VCM::CString());
        return false;
    }
    else
    {
        m_oDefault = m_pDate->GetValue();
        m_bUseCurrent = false;
        m_pConfig->Write(L"DefaultDateSelection", false);
    }
    // Written out at once, so the choice presets the page for the next new field even if this
    // wizard is cancelled later.
    m_pConfig->Flush();
    return CWizardPage::OnExit(direction);
}

} // namespace TARNIX::VWX
