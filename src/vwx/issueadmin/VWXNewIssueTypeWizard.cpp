/*
 * Runs the dialog that gathers an issue type's name, reference format and starting point, then
 * asks the server to create it. Each page keeps its own answers, and the others reach them through
 * the wizard's getters, so all pages must exist before the user starts to move between them. The
 * template page hands its groups and custom fields to the lists of two later pages, and the row
 * counts of those lists decide which pages are visited. Server reads go through AdminCall with a
 * lambda that reports back through captured locals, so a call that ran and a list that was
 * obtained are checked separately. The summary page only describes the choice; Run makes the
 * creating call after the pages are finished.
 */
#include "vwxissueadmin/VWXNewIssueTypeWizard.h"

#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwxissueadmin/VWXIssueAdminCommon.h"
#include "vwxissueadmin/VWXIssueTemplateCtrls.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The picture of issue type nodes.
constexpr int kNewTypeImage = 50;
// The commands of the mapping and values pages.
constexpr int kChangeMapping = 20118;
// Each of these numbers ties a button to its click handler and its enabling handler, so the
// button's constructor and both event table entries must use the same constant.
constexpr int kChangeValues = 20169;

// The server's issue type list, read under the connection's progress: false when the user
// cancelled or the server offers no list; the types in list order.
bool ReadIssueTypes(VRM::CConnectionProxy* proxy, std::vector<VRO::TIssueType>& types)
{
    // Emptied first so that a failed read can't leave entries of an earlier one. A read that stops
    // midway may still leave some types here, so the caller must look at the result before using
    // them.
    types.clear();
    bool listed = false;
    VCM::CString error;
    const bool ran = AdminCall(
        proxy, L"Reading the issue types...",
        [&]
        {
            // The early returns leave only the lambda, not the function. They keep listed false,
            // which is how a missing connection or list is reported even when AdminCall itself
            // succeeds.
            VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
            if (!connection.IsOk())
                return;
            VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> list =
                connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
            listed = list.IsOk();
            if (!listed)
                return;
            VRO::TIssueType type;
            // The position carries the walk from GetFirst to GetNext, so both calls must be given
            // the same variable. The type is reused for each step, and push_back stores a copy of
            // it.
            TARNIX::__POSITION* pos = nullptr;
            for (bool more = list->GetFirst(type, pos); more; more = list->GetNext(type, pos))
                types.push_back(type);
        },
        error);
    return ran && listed;
}

// A page text flowed to the page's width, so that none of it is cut off however wide the
// font: its line breaks become spaces.
wxStaticText* PageText(wxWindow* page, const wchar_t* text)
{
    // Replace works in place, so the literal is copied first. With the breaks gone,
    // "specific\nrequirements" becomes "specific requirements", and Wrap then puts in new breaks
    // where the current font needs them, at 600 pixels.
    wxString flowed(text);
    flowed.Replace(L"\n", L" ");
    auto* label = new wxStaticText(page, wxID_ANY, flowed);
    label->Wrap(600);
    return label;
}

} // namespace

// ---- introduction ---------------------------------------------------------------------------

CNewIssueTypeIntroPg::CNewIssueTypeIntroPg(CNewIssueTypeWizard* wizard)
    : CWizardPage(wizard, L"Welcome to the Issue Type Wizard",
                  L"This wizard will allow you to create a new issue type"),
      m_pWizard(wizard)
{
    // SetWeight changes this local font object and not the system's default, so only the radio
    // buttons given it below turn bold.
    wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"What would you like to base the issue type on?"),
               0, wxEXPAND | wxBOTTOM, 20);
    // One row for each way to start, so that caption, explanation and target flag stay together.
    // The flags are members of the page because the validators keep their addresses and write to
    // them long after this array is gone.
    const struct
    {
        const wchar_t* caption;
        const wchar_t* text;
        bool* flag;
        const wchar_t* name;
        int border;
    } ways[] = {
        {L"Tarnix Template",
         L"Use one of the provided Tarnix templates. These can then be customized for your "
         L"specific\nrequirements by an issue administrator.",
         &m_bTemplate, L"radTemplate", 10},
        {L"Copy Existing Issue Type",
         L"Copy an existing issue type from this or another repository.", &m_bCopy, L"radCopy", 20},
        {L"Create from Scratch",
         L"Create an empty issue type. All issue fields, states and actions will then need to be "
         L"created\nby an issue administrator.",
         &m_bScratch, L"radScratch", 20},
    };
    // Only the first button carries wxRB_GROUP. It opens the group and the following ones join it,
    // which makes the three exclude each other; the flag on every button would give three groups
    // of one.
    bool first = true;
    for (const auto& way : ways)
    {
        auto* radio =
            new wxRadioButton(this, wxID_ANY, way.caption, wxDefaultPosition, wxDefaultSize,
                              first ? wxRB_GROUP : 0, wxGenericValidator(way.flag), way.name);
        radio->SetFont(bold);
        sizer->Add(radio, 0, wxEXPAND | wxBOTTOM, 5);
        sizer->Add(PageText(this, way.text), 0, wxEXPAND | wxBOTTOM, way.border);
        // A server without a type list (before 2005.4) has none to copy from.
        VRM::CConnectionProxy* proxy = wizard->GetConnection();
        // Without a proxy the server's version can't be asked, so copying is disabled then too.
        // The template choice is the preselected one, as its flag starts out true, so disabling
        // this button never disables the initial selection.
        if (way.flag == &m_bCopy && !(proxy && proxy->IsServerVersionAtLeast(2005, 4, false)))
            radio->Disable();
        first = false;
    }
    SetSizer(sizer);
    Layout();
}

// ---- name -----------------------------------------------------------------------------------

CNewIssueTypeNamePg::CNewIssueTypeNamePg(CNewIssueTypeWizard* wizard)
    : CWizardPage(wizard, L"Issue Type Details", L"What are the issue type details?"),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"You must provide a unique name from which the type can be "
                                L"identified,\ne.g. enhancement or defect."),
               0, wxBOTTOM, 20);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Issue Type Name:"), 0, wxBOTTOM, 5);
    // The validator moves the text between the box and m_strName. OnExit and GetTypeName read the
    // member and not the box, so they see what was typed only after the page's data has been
    // transferred.
    sizer->Add(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              wxGenericValidator(&m_strName), L"txtName"),
               0, wxEXPAND | wxBOTTOM, 20);
    SetSizer(sizer);
    Layout();
}

// Checks run from cheap to costly: the name's form locally, then the connection, then the server's
// list. Each refusal returns false to keep the user on the page.
bool CNewIssueTypeNamePg::OnExit(CWizard::TDirection direction)
{
    // Going back is never checked, so a user with an empty or duplicate name can still return to
    // the introduction.
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    if (!VCM::IsValidFieldName(VCM::CString(m_strName), 7))
    {
        AdminRefuse(L"You must specify a valid name for the Issue Type");
        return false;
    }
    // A null proxy yields an empty reference, so both a missing proxy and a failed connection end
    // in the one test below.
    VRM::CConnectionProxy* proxy = m_pWizard->GetConnection();
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
    {
        AdminRefuse(L"Failed to connect to server.");
        return false;
    }
    // Both flags are set inside the lambda and read after it. They are kept apart because a
    // missing list must not pass for "no such name", which would let the name through unchecked.
    bool listed = false;
    bool exists = false;
    VCM::CString error;
    if (!AdminCall(
            proxy, L"Reading the issue types...",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> list =
                    connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                listed = list.IsOk();
                VRO::TIssueType type;
                // The test of listed comes first so that GetByName is not called through an empty
                // reference. The record it fills is not used; only whether the name was found
                // matters.
                exists = listed && list->GetByName(VCM::CString(m_strName), type);
            },
            error))
    {
        AdminRefuse(error);
        return false;
    }
    if (!listed)
    {
        AdminRefuse(L"The server offers no list of issue types.");
        return false;
    }
    // This answers for the moment Next is pressed. The type is created later, in Run, where the
    // server's own result has the last word.
    if (exists)
    {
        AdminRefuse(VCM::CString().Format(
            L"The Issue Type '%s' already exists.  Please specify a unique name.",
            VCM::CString(m_strName)));
        return false;
    }
    return true;
}

// ---- copy source ----------------------------------------------------------------------------

CNewIssueTypeCopyTypeSelPg::CNewIssueTypeCopyTypeSelPg(CNewIssueTypeWizard* wizard)
    : CWizardPage(wizard, L"Select Issue Type", L"Which issue type do you want to copy?"),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Please select the issue type you want to copy."),
               0, wxBOTTOM, 20);
    // Starts empty; OnEnter fills it each time the page is entered going forward.
    m_pChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(200, -1), 0, nullptr, 0,
                             wxDefaultValidator, L"chcType");
    sizer->Add(m_pChoice);
    SetSizer(sizer);
    Layout();
}

bool CNewIssueTypeCopyTypeSelPg::OnEnter(CWizard::TDirection direction)
{
    // Coming back from the summary keeps the list and the selection as they were. Reading again
    // would put the selection back on the first type.
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    m_pChoice->Clear();
    VRM::CConnectionProxy* proxy = m_pWizard->GetConnection();
    std::vector<VRO::TIssueType> types;
    // The ID itself is stored as the client data, not a pointer to anything: type 42 is kept as
    // the pointer value 42 and GetTypeID turns it back into 42. Nothing is allocated, so nothing
    // needs freeing, and the value must never be dereferenced.
    if (proxy && ReadIssueTypes(proxy, types))
        for (const VRO::TIssueType& type : types)
            m_pChoice->Append(wxString(type.Name),
                              reinterpret_cast<void*>(static_cast<uintptr_t>(type.ID)));
    // An empty list is left without a selection, which GetTypeID reports as 0 and OnExit refuses.
    if (m_pChoice->GetCount() > 0)
        m_pChoice->SetSelection(0);
    return true;
}

bool CNewIssueTypeCopyTypeSelPg::OnExit(CWizard::TDirection direction)
{
    // Without a selection the server would be asked to copy type 0.
    if (direction == CWizard::DIRECTION_FORWARD && GetTypeID() == 0)
    {
        AdminRefuse(L"You must select the issue type to copy");
        return false;
    }
    return true;
}

// Returns 0 for "nothing selected", so 0 can't be used as the ID of a real type here. OnExit keeps
// the user from going forward with it, and Run passes the value on to AddFromCopy.
unsigned int CNewIssueTypeCopyTypeSelPg::GetTypeID() const
{
    const int selection = m_pChoice->GetSelection();
    if (selection == wxNOT_FOUND)
        return 0;
    return static_cast<unsigned int>(
        reinterpret_cast<uintptr_t>(m_pChoice->GetClientData(static_cast<unsigned>(selection))));
}

// The name is only for the summary text; the copy itself is asked for by ID. Without a selection
// this is an empty string.
VCM::CString CNewIssueTypeCopyTypeSelPg::GetTypeName() const
{
    return VCM::CString(m_pChoice->GetStringSelection());
}

// ---- template -------------------------------------------------------------------------------

CNewIssueTypeTemplateSelPg::CNewIssueTypeTemplateSelPg(CNewIssueTypeWizard* wizard)
    : CWizardPage(wizard, L"Select Template", L"Which Issue Type Template would you like to use?"),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(
        new wxStaticText(this, wxID_ANY,
                         L"Please select the template you would like to base the issue type on."),
        0, wxBOTTOM, 20);
    m_pChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(200, -1), 0, nullptr, 0,
                             wxDefaultValidator, L"chcTemplate");
    sizer->Add(m_pChoice);
    // Said on the page itself while the list is empty, not first when Next is refused.
    m_pNoTemplates = new wxStaticText(this, wxID_ANY, L"There are no templates to choose from",
                                      wxDefaultPosition, wxDefaultSize, 0, L"stcNoTemplates");
    sizer->Add(m_pNoTemplates, 0, wxTOP, 10);
    SetSizer(sizer);
    // Called before the early return below, so a page built without a connection already shows the
    // notice and a disabled choice. It is called again at the end, once the list may have been
    // filled.
    ShowWhetherEmpty();
    VRM::CConnectionProxy* proxy = wizard->GetConnection();
    if (!proxy || !proxy->IsConnected())
        return;
    std::vector<VRO::TIssueTemplate> templates;
    VCM::CString error;
    AdminCall(
        proxy, L"Reading the issue type templates...",
        [&]
        {
            // The templates are read here in the constructor and not on entry. Run builds the page
            // once, so the same list serves for as long as the wizard object exists.
            VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
            if (!connection.IsOk())
                return;
            VCM::TObjectInvokeRef<VRO::CIssueTemplateEnum> list =
                connection->GetIssueTemplateEnum().DynamicCast<VRO::CIssueTemplateEnum>();
            if (!list.IsOk())
                return;
            VRO::TIssueTemplate one;
            for (bool more = list->GetFirst(one); more; more = list->GetNext(one))
                templates.push_back(one);
        },
        error);
    // The two containers grow in step, so that row 2 of the choice is m_aTemplates[2].
    // GetSelTemplate relies on this: sorting the choice, or adding to one without the other, would
    // pick the wrong template.
    for (const VRO::TIssueTemplate& one : templates)
    {
        m_pChoice->Append(wxString(one.Name));
        m_aTemplates.Add(one);
    }
    if (m_pChoice->GetCount() > 0)
        m_pChoice->SetSelection(0);
    ShowWhetherEmpty();
}

// Keeps the choice's enabled state and the notice opposite to each other. Layout must follow Show,
// because the sizer gives a hidden control no room.
void CNewIssueTypeTemplateSelPg::ShowWhetherEmpty()
{
    const bool empty = m_pChoice->GetCount() == 0;
    m_pChoice->Enable(!empty);
    m_pNoTemplates->Show(empty);
    Layout();
}

const VRO::TIssueTemplate& CNewIssueTypeTemplateSelPg::GetSelTemplate() const
{
    // Static because a reference to it is returned and must outlive the call. An empty choice
    // gives selection -1, which ends here with a blank template instead of indexing the array.
    static const VRO::TIssueTemplate kNone;
    const int selection = m_pChoice->GetSelection();
    if (selection < 0 || selection >= m_aTemplates.GetCount())
        return kNone;
    return m_aTemplates[selection];
}

// Skips pages that would have nothing to show. A template with no groups but two custom fields
// goes straight to the values page, and one with neither goes to the summary. The counts come from
// the lists that OnExit fills, so they describe the chosen template only after OnExit has run.
CWizardPage* CNewIssueTypeTemplateSelPg::GetNext()
{
    if (m_pWizard->GetGroupsPg()->GetMappingList()->GetItemCount() > 0)
        return m_pWizard->GetGroupsPg();
    if (m_pWizard->GetFieldValuesPg()->GetFieldValuesList()->GetItemCount() > 0)
        return m_pWizard->GetFieldValuesPg();
    return m_pWizard->GetFarewellPg();
}

bool CNewIssueTypeTemplateSelPg::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    if (m_pChoice->GetCount() == 0)
    {
        AdminRefuse(L"There are no templates to choose from");
        return false;
    }
    const VRO::TIssueTemplate& chosen = GetSelTemplate();
    // A failed Populate matters only when the template has groups. With three groups the page
    // refuses to go on; with none the failure is passed over, as there is nothing to map.
    if (!m_pWizard->GetGroupsPg()->GetMappingList()->Populate(chosen.GroupIDs, chosen.GroupNames,
                                                              chosen.GroupDescriptions) &&
        chosen.GroupIDs.GetCount() > 0)
    {
        // Without the server's groups the template's could not be mapped.
        AdminRefuse(L"Failed to read the groups of the server.");
        return false;
    }
    // Done on each forward exit, so that going back and choosing another template hands that
    // template's fields to the list before GetNext counts its rows.
    m_pWizard->GetFieldValuesPg()->GetFieldValuesList()->Populate(
        chosen.FieldIDs, chosen.FieldNames, chosen.FieldDescriptions, chosen.FieldValues);
    return true;
}

// ---- group mapping --------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CNewIssueTypeGroupsPg, CWizardPage)
    EVT_BUTTON(kChangeMapping, CNewIssueTypeGroupsPg::OnMapping)
        EVT_UPDATE_UI(kChangeMapping, CNewIssueTypeGroupsPg::OnUpdateMapping) wxEND_EVENT_TABLE()

            CNewIssueTypeGroupsPg::CNewIssueTypeGroupsPg(CNewIssueTypeWizard* wizard)
    : CWizardPage(wizard, L"Select Group Mappings", L"Which groups would you like to use?"),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(
        PageText(this,
                 L"The issue template uses one or more groups to determine which users can "
                 L"perform which actions\nand which users can own the issue after an action has "
                 L"been performed. For each group you may\ncreate a new group, select an "
                 L"existing group or not use the group pressing 'Change Mapping'."),
        0, wxBOTTOM, 20);
    m_pList = new CGroupMappingCtrl(this, wizard->GetConnection());
    sizer->Add(m_pList, 1, wxEXPAND | wxBOTTOM, 10);
    sizer->Add(new wxButton(this, kChangeMapping, L"Change &Mapping"), 0, wxALIGN_RIGHT);
    SetSizer(sizer);
    Layout();
}

// The same test as the later half of the template page's GetNext. The two must agree, or the
// values page would appear or not depending on the way taken to it.
CWizardPage* CNewIssueTypeGroupsPg::GetNext()
{
    if (m_pWizard->GetFieldValuesPg()->GetFieldValuesList()->GetItemCount() > 0)
        return m_pWizard->GetFieldValuesPg();
    return m_pWizard->GetFarewellPg();
}

void CNewIssueTypeGroupsPg::OnMapping(wxCommandEvent&)
{
    m_pList->UpdateSelGroupMapping();
}

// wxWidgets asks again as the interface updates, so the button follows the selection without a
// handler for selection changes. With no row or several rows selected it is disabled.
void CNewIssueTypeGroupsPg::OnUpdateMapping(wxUpdateUIEvent& event)
{
    event.Enable(m_pList->GetSelectedItemCount() == 1);
}

// ---- custom field values --------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CNewIssueTypeFieldValuesPg, CWizardPage)
    EVT_BUTTON(kChangeValues, CNewIssueTypeFieldValuesPg::OnAmend)
        EVT_UPDATE_UI(kChangeValues, CNewIssueTypeFieldValuesPg::OnUpdateAmend) wxEND_EVENT_TABLE()

            CNewIssueTypeFieldValuesPg::CNewIssueTypeFieldValuesPg(CNewIssueTypeWizard* wizard)
    : CWizardPage(wizard, L"Specify Custom Field Values", L"What are the custom field values?"),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(PageText(this, L"The issue template uses one or more custom fields.  For each "
                              L"custom field you must specify what\nthe possible values are."),
               0, wxBOTTOM, 20);
    m_pList = new CIssueFieldValuesCtrl(this, wizard->GetConnection());
    sizer->Add(m_pList, 1, wxEXPAND | wxBOTTOM, 10);
    sizer->Add(new wxButton(this, kChangeValues, L"Change &Values"), 0, wxALIGN_RIGHT);
    SetSizer(sizer);
    Layout();
}

// Mirrors the template page's GetNext: with rows in the mapping list the way back leads through
// the groups page, otherwise straight to the template page.
CWizardPage* CNewIssueTypeFieldValuesPg::GetPrev()
{
    if (m_pWizard->GetGroupsPg()->GetMappingList()->GetItemCount() > 0)
        return m_pWizard->GetGroupsPg();
    return m_pWizard->GetTemplateSelPg();
}

void CNewIssueTypeFieldValuesPg::OnAmend(wxCommandEvent&)
{
    m_pList->UpdateValues();
}

void CNewIssueTypeFieldValuesPg::OnUpdateAmend(wxUpdateUIEvent& event)
{
    event.Enable(m_pList->GetSelectedItemCount() == 1);
}

// ---- summary --------------------------------------------------------------------------------

CNewIssueTypeFarewellPg::CNewIssueTypeFarewellPg(CNewIssueTypeWizard* wizard)
    : CWizardPage(wizard, L"Completing the Issue Type Wizard",
                  L"The details of the issue type are shown below"),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_pText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_PROCESS_TAB, wxDefaultValidator,
                             L"txtSummary");
    sizer->Add(m_pText, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
}

// Retraces the path taken forward. For a template that is the last page that had rows: values,
// else groups, else the template page itself. A copy returns to the type selection, and an empty
// type to the reference format.
CWizardPage* CNewIssueTypeFarewellPg::GetPrev()
{
    CNewIssueTypeIntroPg* intro = m_pWizard->GetIntroPg();
    if (intro->CreateFromTemplate())
    {
        if (m_pWizard->GetFieldValuesPg()->GetFieldValuesList()->GetItemCount() > 0)
            return m_pWizard->GetFieldValuesPg();
        if (m_pWizard->GetGroupsPg()->GetMappingList()->GetItemCount() == 0)
            return m_pWizard->GetTemplateSelPg();
        return m_pWizard->GetGroupsPg();
    }
    if (intro->CreateFromCopy())
        return m_pWizard->GetCopyTypeSelPg();
    return m_pWizard->GetIDPg();
}

bool CNewIssueTypeFarewellPg::OnEnter(CWizard::TDirection direction)
{
    // The summary is rebuilt on each forward entry, so changes made after going back show up here.
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    VCM::CString text;
    text.Format(L"The Issue Type '%s' will be created.", m_pWizard->GetNamePg()->GetTypeName());
    // A second string, because text is itself an argument of the Format calls that fill it.
    // Copying "defect" to "task" gives "The Issue Type 'task' will be created.", a blank line, and
    // "This will be copied from the Issue Type 'defect'."
    VCM::CString next;
    if (m_pWizard->GetIntroPg()->CreateFromCopy())
        next.Format(L"%s\n\nThis will be copied from the Issue Type '%s'.", text,
                    m_pWizard->GetCopyTypeSelPg()->GetTypeName());
    else if (m_pWizard->GetIntroPg()->CreateFromTemplate())
        next.Format(L"%s\n\nThis will use the '%s' template.", text,
                    m_pWizard->GetTemplateSelPg()->GetSelTemplate().Name);
    else
        next = text;
    m_pText->SetValue(wxString(next));
    return true;
}

// ---- the wizard -----------------------------------------------------------------------------

CNewIssueTypeWizard::CNewIssueTypeWizard(wxWindow* parent, VRM::CConnectionProxy* proxy)
    : CWizard(
          parent, L"Issue Type Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1, L"")
              .wc_str(),
          L"WizIssueType", kNewTypeImage, CDlgConfig::SIZE_MEDIUM),
      m_pProxy(proxy)
{
}

CNewIssueTypeWizard::~CNewIssueTypeWizard() = default;

bool CNewIssueTypeWizard::Run()
{
    // Pages are made only when missing, so a second Run on the same object reuses them with their
    // earlier answers. All are made before the wizard starts because they call each other through
    // the getters without testing for null.
    if (!m_pIntroPg)
        m_pIntroPg = new CNewIssueTypeIntroPg(this);
    if (!m_pNamePg)
        m_pNamePg = new CNewIssueTypeNamePg(this);
    if (!m_pIDPg)
        m_pIDPg = new CNewIssueTypeIDPg(this);
    if (!m_pCopyPg)
        m_pCopyPg = new CNewIssueTypeCopyTypeSelPg(this);
    if (!m_pTemplatePg)
        m_pTemplatePg = new CNewIssueTypeTemplateSelPg(this);
    if (!m_pGroupsPg)
        m_pGroupsPg = new CNewIssueTypeGroupsPg(this);
    if (!m_pFieldValuesPg)
        m_pFieldValuesPg = new CNewIssueTypeFieldValuesPg(this);
    if (!m_pFarewellPg)
        m_pFarewellPg = new CNewIssueTypeFarewellPg(this);
    // The name page leads to one place, but after the reference format the path splits in three
    // and joins again at the summary. Fixed links can't express that, so the pages at the forks
    // override GetNext or GetPrev. No link is made from groups to values; those two overrides
    // supply it.
    CWizardPage::Chain(m_pIntroPg, m_pNamePg);
    CWizardPage::Chain(m_pNamePg, m_pIDPg);
    CWizardPage::Chain(m_pIDPg, m_pCopyPg);
    CWizardPage::Chain(m_pIDPg, m_pTemplatePg);
    CWizardPage::Chain(m_pTemplatePg, m_pGroupsPg);
    CWizardPage::Chain(m_pIDPg, m_pFarewellPg);
    CWizardPage::Chain(m_pCopyPg, m_pFarewellPg);
    CWizardPage::Chain(m_pFieldValuesPg, m_pFarewellPg);
    if (!CWizard::Run(m_pIntroPg))
        return false;

    // Asked for anew once the pages are done, since the connection may have gone while the user
    // was filling them in.
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        m_pProxy ? m_pProxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
    {
        AdminError(L"Failed to connect to server.");
        return false;
    }
    const VCM::CString name = m_pNamePg->GetTypeName();
    const VCM::CString format = m_pIDPg->GetFormat();
    const bool fromTemplate = m_pIntroPg->CreateFromTemplate();
    // A copy, because the mapped groups and the new field values are written into it before it is
    // sent. The template page's own entry stays as the server delivered it.
    VRO::TIssueTemplate chosen;
    if (fromTemplate)
    {
        chosen = m_pTemplatePg->GetSelTemplate();
        m_pGroupsPg->GetMappingList()->GetMappedGroupIDs(chosen.MappedGroupIDs);
        m_pFieldValuesPg->GetFieldValuesList()->GetFieldValues(chosen.NewFieldValues);
    }
    bool listed = false;
    // Starts as a failure: 0 is the value taken for success, so a lambda that returns early can't
    // be mistaken for a created type.
    unsigned char result = 1;
    VCM::CString error;
    if (!AdminCall(
            m_pProxy, L"Creating the issue type...",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> types =
                    connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                listed = types.IsOk();
                if (!listed)
                    return;
                // The template is tested first, then the copy; creating an empty type is what
                // remains when neither flag is set. The summary page tests in a different order,
                // which gives the same answer because the radio buttons allow one choice.
                if (fromTemplate)
                    result = types->AddFromTemplate(name, format, chosen);
                else if (m_pIntroPg->CreateFromCopy())
                    result = types->AddFromCopy(name, format, m_pCopyPg->GetTypeID());
                else
                    result = types->AddIssueType(name, format);
                // The server made groups, fields, states and actions with the type.
                if (fromTemplate && result == 0)
                    connection->Refresh();
            },
            error))
    {
        AdminError(error);
        return false;
    }
    if (!listed)
        AdminError(L"The server offers no list of issue types.");
    // True needs both the list and a result of 0, so callers can take true to mean that the type
    // now exists on the server.
    return listed && result == 0;
}

} // namespace TARNIX::VWX
