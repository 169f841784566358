/*
 * Runs the wizard that adds or amends an issue action, from loading the records to saving the
 * result. Run() reads the issue type and, for an amendment, the stored action before it builds any
 * page, because the page constructors copy their starting values from those records. The pages
 * keep the edits in their own members and controls, and GetFarewellText() and OnFinished() collect
 * them through the pages' getters. Server work goes through AdminCall() with lambdas that mostly
 * set flags and results, which are judged and reported once the call has returned. The action is
 * saved first and the type's creation action is adjusted after it.
 */
#include "vwxissueadmin/VWXIssueActionWizard.h"

#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXImageId.h"
#include "vwxissueadmin/VWXIssueAdminCommon.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include <initializer_list>

namespace TARNIX::VWX
{

// ---- general page ---------------------------------------------------------------------------

CIssueActionWizGenPg::CIssueActionWizGenPg(CIssueActionWizard* wizard)
    : CWizardPage(wizard, L"Action Name and Label", L"What is the action name and label?"),
      m_pWizard(wizard)
{
    // A creation action ID of 0 means the type has none. A new action therefore starts ticked for
    // a type holding 0 and clear for a type holding 12, while amending action 12 of that second
    // type starts ticked and amending action 15 starts clear.
    const unsigned int creation = wizard->GetType().CreationActionID;
    if (wizard->CreateAction())
        m_bCreation = creation == 0;
    else
    {
        m_strName = wizard->GetOrigAction().Name;
        m_strLabel = wizard->GetOrigAction().Label;
        // The type's own creation action starts ticked, and so does any action of a type that
        // has none yet.
        m_bCreation = creation == 0 || creation == wizard->GetOrigAction().ID;
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Name:"), 0, wxBOTTOM, 5);
    // The validator holds a pointer to the member, so the name copied above reaches the control,
    // and the typed text comes back to GetActionName(), when wxWidgets transfers the window's
    // data. The control's own initial text can stay empty for that reason.
    sizer->Add(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              wxTextValidator(wxFILTER_ASCII, &m_strName), L"txtName"),
               0, wxEXPAND | wxBOTTOM, 15);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Label:"), 0, wxBOTTOM, 5);
    sizer->Add(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              wxTextValidator(wxFILTER_ASCII, &m_strLabel), L"txtLabel"),
               0, wxEXPAND | wxBOTTOM, 15);
    sizer->Add(new wxCheckBox(this, wxID_ANY,
                              wxString::Format(L"This is the creation action for '%s' issues",
                                               wxString(wizard->GetType().Name)),
                              wxDefaultPosition, wxDefaultSize, 0, wxGenericValidator(&m_bCreation),
                              L"chkCreation"),
               0, wxBOTTOM, 15);
    SetSizer(sizer);
    Layout();
}

bool CIssueActionWizGenPg::OnExit(CWizard::TDirection direction)
{
    // Only a forward move is checked, so the user can still go back with a name that is not valid
    // yet. The label has no check here, as an action may have none.
    if (direction == CWizard::DIRECTION_FORWARD &&
        !VCM::IsValidFieldName(VCM::CString(m_strName), 7))
    {
        AdminRefuse(L"You must specify a valid action name");
        return false;
    }
    return true;
}

// ---- details page ---------------------------------------------------------------------------

CIssueActionWizDtlsPg::CIssueActionWizDtlsPg(CIssueActionWizard* wizard)
    : CWizardPage(wizard, L"Action Details", L"What are the action details?"), m_pWizard(wizard)
{
    // When an action is being created, Run() has not filled this record, so the page starts from
    // the values a newly constructed TIssueAction has.
    const VRO::TIssueAction& action = wizard->GetOrigAction();
    // The stored owner kind doubles as the index of the choice built below: 0 is either, 1 groups
    // only, 2 users only.
    m_nOwnerKind = static_cast<int>(action.EndUserType);
    m_bDescription = action.NeedsDescription;
    m_bReject = action.RejectChanges;
    m_bChange = action.RequiresChange;
    m_bTime = action.RequiresTime;

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(
                   this, wxID_ANY,
                   L"After the action has been performed, which state should the issue be in?"),
               0, wxBOTTOM, 10);
    // This choice has no validator. Its selection is set by hand below and read straight from the
    // control by GetEndState() and GetEndStateString().
    m_pEndState = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(200, -1), 0, nullptr, 0,
                               wxDefaultValidator, L"chcEndState");
    sizer->Add(m_pEndState, 0, wxBOTTOM, 20);

    VRM::CConnectionProxy* proxy = wizard->GetConnection();
    // Without a connection the choice stays empty, and OnExit() then refuses to go forward because
    // no state can be selected.
    if (proxy && proxy->IsConnected())
    {
        std::vector<VRO::TIssueState> states;
        VCM::CString error;
        // The lambda only gathers the records into a local vector. The control is filled after the
        // call has returned.
        AdminCall(
            proxy, L"Reading the issue states...",
            [&]
            {
                VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
                if (!connection.IsOk())
                    return;
                VCM::TObjectInvokeRef<VRO::CIssueStateEnum> list =
                    connection->GetIssueStateEnum().DynamicCast<VRO::CIssueStateEnum>();
                if (!list.IsOk())
                    return;
                VRO::TIssueState state;
                TARNIX::__POSITION* pos = nullptr;
                // The position is carried from GetFirst() to each GetNext(), so the same variable
                // must be passed throughout. The loop ends at the first call that returns false,
                // which also covers a type without states.
                for (bool more = list->GetFirst(wizard->GetTypeID(), state, pos); more;
                     more = list->GetNext(wizard->GetTypeID(), state, pos))
                    states.push_back(state);
            },
            error);
        for (const VRO::TIssueState& state : states)
        {
            // The state ID itself is stored as the item's client data, not a pointer to an object,
            // so there is nothing to free and it must not be dereferenced. State 7 is kept as the
            // pointer value 7, and GetEndState() casts it back to 7.
            const int item = m_pEndState->Append(
                wxString(state.Name), reinterpret_cast<void*>(static_cast<uintptr_t>(state.ID)));
            // An end state ID of 0 counts as not set and preselects nothing, which makes the user
            // choose a state before going forward.
            if (state.ID == action.EndStateID && action.EndStateID != 0)
                m_pEndState->SetSelection(item);
        }
    }

    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"After the action has been performed, should the issue owner be "
                                L"a group, user or either?"),
               0, wxBOTTOM, 10);
    // The order is part of the stored data: the index is saved as EndUserType and is matched again
    // by the switch in GetFarewellText(). Reordering or inserting entries would change the meaning
    // of actions already stored.
    const wxString kinds[] = {L"Either groups or users", L"Groups only", L"Users only"};
    // Bound to an int, the generic validator transfers the selected index, not the text.
    sizer->Add(new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(200, -1), 3, kinds, 0,
                            wxGenericValidator(&m_nOwnerKind), L"chcOwnerKind"),
               0, wxBOTTOM, 20);
    const struct
    {
        const wchar_t* caption;
        bool* flag;
        const wchar_t* name;
    } rows[] = {
        {L"A description is required when perfoming the action", &m_bDescription,
         L"chkDescription"},
        {L"The time taken to perform the action must be specified", &m_bTime, L"chkTime"},
        {L"Reject any associated changesets", &m_bReject, L"chkReject"},
        {L"The issue must be associated with a changeset before the action can be performed",
         &m_bChange, L"chkChange"},
    };
    // Captions in one column, their boxes beside them.
    auto* grid = new wxFlexGridSizer(2, 10, 10);
    // The validators keep the pointers to the page's members, not to the rows, so the table may go
    // out of scope when the constructor ends.
    for (const auto& row : rows)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, row.caption), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(new wxCheckBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxGenericValidator(row.flag), row.name),
                  0, wxALIGN_CENTER_VERTICAL);
    }
    sizer->Add(grid, 0, wxLEFT, 10);
    SetSizer(sizer);
    Layout();
}

// Returns the ID stored with the selected item, or 0 when nothing is selected, the same value that
// stands for no end state in the constructor.
unsigned int CIssueActionWizDtlsPg::GetEndState() const
{
    const int selection = m_pEndState->GetSelection();
    if (selection == wxNOT_FOUND)
        return 0;
    return static_cast<unsigned int>(
        reinterpret_cast<uintptr_t>(m_pEndState->GetClientData(static_cast<unsigned>(selection))));
}

VCM::CString CIssueActionWizDtlsPg::GetEndStateString() const
{
    return VCM::CString(m_pEndState->GetStringSelection());
}

bool CIssueActionWizDtlsPg::OnExit(CWizard::TDirection direction)
{
    // With nothing selected the string is empty, so this catches an untouched choice as well as
    // one that has no items. Going back is not held up.
    if (direction == CWizard::DIRECTION_FORWARD && GetEndStateString().IsEmpty())
    {
        AdminRefuse(L"You must specify an end state");
        return false;
    }
    return true;
}

// ---- the wizard -----------------------------------------------------------------------------

CIssueActionWizard::CIssueActionWizard(wxWindow* parent, VRM::CConnectionProxy* proxy,
                                       unsigned int typeID, unsigned int actionID)
    : CWizard(
          parent, L"Issue Action Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1, L"")
              .wc_str(),
          L"WizIssueAction", IMAGE_ISSUE_ACTION, CDlgConfig::SIZE_MEDIUM),
      m_pConnection(proxy), m_nTypeID(typeID), m_nActionID(actionID)
{
}

CIssueActionWizard::~CIssueActionWizard() = default;

// Loads the records, builds and chains the pages and shows the wizard. A failure to connect or to
// read is reported here and returns false before any page is shown.
bool CIssueActionWizard::Run()
{
    // A null proxy gives an empty reference, so a missing proxy and a failed connection end in the
    // same IsOk() test.
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        m_pConnection ? m_pConnection->GetConnectionOnline()
                      : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
    {
        AdminError(L"Failed to connect to server");
        return false;
    }
    bool typeFound = false;
    // A new action has nothing to look up, so it counts as found from the start. Otherwise the
    // flag stays false until the lambda has read the stored action.
    bool actionFound = CreateAction();
    VCM::CString error;
    // A false return means that the call itself failed or was cancelled, and the error text says
    // which. A call that ran but did not find a record returns true, so the two flags are tested
    // separately afterwards.
    if (!AdminCall(
            m_pConnection, L"Reading the issue type...",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> types =
                    connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                typeFound = types.IsOk() && types->GetByID(m_nTypeID, m_tType);
                // The action is looked up only when the type was found and there is a stored
                // action to amend.
                if (!typeFound || CreateAction())
                    return;
                VCM::TObjectInvokeRef<VRO::CIssueActionEnum> actions =
                    connection->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>();
                actionFound = actions.IsOk() && actions->GetByID(m_nActionID, m_tOrigAction);
            },
            error))
    {
        AdminError(error);
        return false;
    }
    if (!typeFound)
    {
        AdminError(L"Failed to get issue type details");
        return false;
    }
    if (!actionFound)
    {
        AdminError(L"Failed to get original Action details");
        return false;
    }
    // This must stay after the reads above, since the constructors copy from GetType() and
    // GetOrigAction(). A page that already exists is kept together with its edits, not filled
    // again from the records.
    if (!m_pGenPg)
        m_pGenPg = new CIssueActionWizGenPg(this);
    if (!m_pDtlsPg)
        m_pDtlsPg = new CIssueActionWizDtlsPg(this);
    if (!m_pEndUsersPg)
        m_pEndUsersPg = new CIssueActionWizEndUsersPg(this);
    if (!m_pOperatorsPg)
        m_pOperatorsPg = new CIssueActionWizOperatorsPg(this);
    if (!m_pMandFieldsPg)
        m_pMandFieldsPg = new CIssueActionWizMandFieldsPg(this);
    // The chain sets the order in which the pages are visited. Every page must be linked, as
    // OnFinished() takes values from all five.
    CWizardPage::Chain(m_pGenPg, m_pDtlsPg);
    CWizardPage::Chain(m_pDtlsPg, m_pEndUsersPg);
    CWizardPage::Chain(m_pEndUsersPg, m_pOperatorsPg);
    CWizardPage::Chain(m_pOperatorsPg, m_pMandFieldsPg);
    auto* farewell = new CWizardFarewellPage(this, L"Completing the Issue Action Wizard",
                                             L"The details of the Action are shown below");
    CWizardPage::Chain(m_pMandFieldsPg, farewell);
    return CWizard::Run(m_pGenPg);
}

namespace
{

// Appends the names to the summary: the empty sentence, or the heading and one tabbed name
// per line.
void AppendNames(VCM::CString& text, const VCM::CArray<VCM::CString>& names, const wchar_t* none,
                 const wchar_t* heading)
{
    // The text so far is the first argument of each format, and the result goes into a second
    // string, so that no string is formatted into itself. With the text "X" and the names QA and
    // Dev, the result is X, a line break, the heading, then QA and Dev on a tabbed line each.
    VCM::CString next;
    if (names.GetCount() == 0)
    {
        next.Format(none, text);
        text = next;
        return;
    }
    next.Format(heading, text);
    text = next;
    for (int i = 0; i < names.GetCount(); ++i)
    {
        next.Format(L"%s\t%s\n", text, names[i]);
        text = next;
    }
}

} // namespace

// Builds the summary from the pages and not from m_tAction, which is filled only in OnFinished().
VCM::CString CIssueActionWizard::GetFarewellText()
{
    const VCM::CString name = m_pGenPg->GetActionName();
    const VCM::CString label = m_pGenPg->GetActionLabel();
    VCM::CString text;
    if (label.IsEmpty())
        text.Format(L"The action '%s' will not have a label.\n", name);
    else
        text.Format(L"The action '%s' will have the label:\n\t'%s'\n", name, label);
    VCM::CString next;
    next.Format(L"%s\nThe action end state will be '%s'.\n", text, m_pDtlsPg->GetEndStateString());
    text = next;
    // The cases follow the order of the owner kinds on the details page. Any other value adds no
    // sentence.
    switch (m_pDtlsPg->GetEndUserType())
    {
    case 0:
        text += L"Users and groups will be able to own the issue after the action has been "
                L"performed.\n";
        break;
    case 1:
        text += L"Only groups will be able to own the issue after the action has been "
                L"performed.\n";
        break;
    case 2:
        text += L"Only users will be able to own the issue after the action has been "
                L"performed.\n";
        break;
    default:
        break;
    }
    text += m_pDtlsPg->NeedDescription() ? L"A description will be required.\n"
                                         : L"A description will not be required.\n";
    text += m_pDtlsPg->RejectChanges() ? L"Associated changesets will be rejected.\n"
                                       : L"Associated changesets will not be rejected.\n";
    if (m_pDtlsPg->RequiresChange())
        text += L"The issue must be associated with a changeset before the action is "
                L"performed.\n";
    // One array serves all three lists, so each getter has to replace its contents, or names of an
    // earlier list would show up under the next heading.
    VCM::CArray<VCM::CString> names;
    m_pEndUsersPg->GetEndUserNames(names);
    AppendNames(text, names, L"%s\nThere will be no valid end users/groups.\n",
                L"%s\nThe valid end users/groups will be:\n");
    m_pOperatorsPg->GetOperatorNames(names);
    AppendNames(text, names, L"%s\nThere will be no valid operators.\n",
                L"%s\nThe valid operators will be:\n");
    m_pMandFieldsPg->GetFieldNames(names);
    AppendNames(text, names, L"%s\nThere will be no mandatory fields.\n",
                L"%s\nThe mandatory fields will be:\n");
    return text;
}

// Checks that the lists were read, assembles the action from the pages, saves it and then adjusts
// the type. It returns false after showing a message if the action was not saved.
bool CIssueActionWizard::OnFinished()
{
    // A list that was never read would be saved empty over the stored one.
    const struct
    {
        bool filled;
        const wchar_t* text;
    } lists[] = {
        {m_pEndUsersPg->IsFilled(),
         L"The end users/groups of the action could not be read from the server. The action "
         L"has not been saved."},
        {m_pOperatorsPg->IsFilled(),
         L"The valid operators of the action could not be read from the server. The action "
         L"has not been saved."},
        {m_pMandFieldsPg->IsFilled(),
         L"The mandatory fields of the action could not be read from the server. The action "
         L"has not been saved."},
    };
    // The first list that was not read stops the save, before m_tAction is touched or the server
    // is called.
    for (const auto& list : lists)
        if (!list.filled)
        {
            AdminError(list.text);
            return false;
        }

    // An amendment starts from the stored action, so that what no page edits stays.
    m_tAction = CreateAction() ? VRO::TIssueAction() : m_tOrigAction;
    // For a new action this is still 0. ReconcileCreationAction() later compares and stores
    // m_tAction.ID, so it depends on AddIssueAction() having put the new ID into this record.
    m_tAction.ID = m_nActionID;
    m_tAction.TypeID = m_nTypeID;
    m_tAction.Name = m_pGenPg->GetActionName();
    m_tAction.Label = m_pGenPg->GetActionLabel();
    m_tAction.EndUserType = static_cast<unsigned int>(m_pDtlsPg->GetEndUserType());
    m_tAction.EndStateID = m_pDtlsPg->GetEndState();
    // These getters fill the record's own arrays, which for an amendment start as copies of the
    // stored lists.
    m_pEndUsersPg->GetEndUserIDs(m_tAction.EndUsers);
    m_pOperatorsPg->GetOperatorIDs(m_tAction.Operators);
    m_pMandFieldsPg->GetFieldIDs(m_tAction.MandatoryFields);
    m_tAction.NeedsDescription = m_pDtlsPg->NeedDescription();
    m_tAction.RejectChanges = m_pDtlsPg->RejectChanges();
    m_tAction.RequiresChange = m_pDtlsPg->RequiresChange();
    m_tAction.RequiresTime = m_pDtlsPg->RequiresTime();

    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        m_pConnection ? m_pConnection->GetConnectionOnline()
                      : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
    {
        AdminError(L"Failed to connect to server");
        return false;
    }
    const bool create = CreateAction();
    // The result starts as a failure, so only a 0 returned by the add or update can count as
    // success. The separate flag tells a list that could not be obtained from a request that was
    // turned down.
    bool listed = true;
    unsigned char result = 1;
    VCM::CString error;
    if (!AdminCall(
            m_pConnection,
            create ? L"Creating the issue action..." : L"Updating the issue action...",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CIssueActionEnum> actions =
                    connection->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>();
                listed = actions.IsOk();
                if (listed)
                    result = create ? actions->AddIssueAction(m_tAction)
                                    : actions->UpdateIssueAction(m_tAction);
            },
            error))
    {
        AdminError(error);
        return false;
    }
    if (!listed)
    {
        AdminError(L"Failed to enumerate issue actions");
        return false;
    }
    // Zero is success. The value 4 gets the message about permissions, and any other value points
    // to the event log.
    if (result != 0)
    {
        if (result == 4)
            AdminError(create ? L"Failed to create issue action. You do not have the required "
                                L"permissions."
                              : L"Failed to update issue action. You do not have the required "
                                L"permissions.");
        else
            AdminError(create ? L"Failed to create issue action. Please consult the event log."
                              : L"Failed to update issue action. Please consult the event log.");
        return false;
    }
    // This comes only after a successful save, so that the type is not pointed at an action that
    // failed to be stored. Its own failure is just a warning and the wizard still finishes,
    // because the action has already been saved.
    ReconcileCreationAction();
    return true;
}

void CIssueActionWizard::ReconcileCreationAction()
{
    const bool creation = m_pGenPg->IsCreationAction();
    // The proxy needs no null test here: OnFinished() has already obtained a working connection
    // through it.
    VCM::TObjectInvokeRef<VRM::CConnection> connection = m_pConnection->GetConnectionOnline();
    bool listed = false;
    bool changed = false;
    unsigned char result = 0;
    VCM::CString error;
    // Without a connection the call is skipped and this is false, which leads to the warning at
    // the end.
    const bool ran = connection.IsOk() &&
                     AdminCall(
                         m_pConnection, L"Updating the issue type...",
                         [&]
                         {
                             VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> types =
                                 connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                             // The type as it stands now: only its creation action changes.
                             VRO::TIssueType type;
                             // The type is read again instead of using m_tType, which dates from
                             // Run() and could overwrite changes made to the type since then.
                             listed = types.IsOk() && types->GetByID(m_nTypeID, type);
                             if (!listed)
                                 return;
                             // For action 12: ticked with 9 stored writes 12, and clear with 12
                             // stored writes 0. Clear with 9 stored writes nothing, so another
                             // action keeps its role, and ticked with 12 stored is already right.
                             if (creation && type.CreationActionID != m_tAction.ID)
                                 type.CreationActionID = m_tAction.ID;
                             else if (!creation && type.CreationActionID == m_tAction.ID)
                                 type.CreationActionID = 0;
                             else
                                 return;
                             // Set before the request, so that the result is judged only when a
                             // change was really attempted.
                             changed = true;
                             result = types->ModifyIssueType(type);
                             // The wizard's copy follows only a change that was accepted, so
                             // GetType() does not show a creation action that was refused.
                             if (result == 0)
                                 m_tType = type;
                         },
                         error);
    // Nothing to change counts as success just like an accepted change. A failed or cancelled
    // call, or a type that could not be read, falls through to the warning.
    if (ran && listed && (!changed || result == 0))
        return;
    AdminWarning(creation ? L"Failed to make creation action"
                          : L"Failed to unset as creation action");
}

} // namespace TARNIX::VWX
