/*
 * Lets an administrator create or amend an issue state and writes it to the server. Run reads the
 * stored state first when amending, since the page constructors prefill themselves from it, then
 * chains the pages in a straight line and hands over to CWizard::Run. The pages fill their lists
 * over the connection that is already open, and each remembers whether its read succeeded.
 * OnFinished collects the input from the pages into one record and adds or updates it, but refuses
 * an update if any of those reads failed. Server calls run inside RunUsersCall and report back
 * through captured locals.
 */
#include "vwxissueadmin/VWXIssueStateWizard.h"

#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/issuecontrols/VWXIssueSelectionDlgs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr int kWizardStateImage = 38;
constexpr int kStateFieldRowImage = 36;
constexpr int kStateActionRowImage = 37;

// The image-list index of each state image code.
constexpr int kStateImageIndexes[16] = {50, 51, 52, 53, 65, 66, 67, 68,
                                        69, 70, 71, 72, 73, 74, 75, 76};
// Indexed by the image code modulo 4, so the sixteen codes share four texts in a repeating order
// that has to match kStateImageIndexes.
const wchar_t* const kStateImageTexts[4] = {
    L"The issue is in an inactive state",
    L"The issue is in an active state",
    L"The issue has been cleared",
    L"The issue has been rejected",
};

void StateRefuse(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

// Shows the text through the main frame; without a frame nothing is displayed.
void StateError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, false);
}

// The list stays the property of the frame. The pages attach it with SetImageList, which, unlike
// AssignImageList, does not take ownership, so destroying a page leaves it intact.
wxImageList* StateMainImages()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetImageList() : nullptr;
}

// The connection the pages read from: the one there is, never a new one.
VCM::TObjectInvokeRef<VRM::CConnection> StatePageConnection(VRM::CConnectionProxy* proxy)
{
    // An empty reference stands for no connection, and callers test it with IsOk. Run and
    // OnFinished use GetConnectionOnline instead.
    if (!proxy || !proxy->IsConnected())
        return VCM::TObjectInvokeRef<VRM::CConnection>();
    return proxy->GetRawConnection();
}

template <class T>
T* StateFind(wxWindow* page, const char* name)
{
    // The cast gives null both when no child has this name and when the child is of another class,
    // so one null test at the caller covers both.
    return dynamic_cast<T*>(page->FindWindow(XRCID(name)));
}

} // namespace

// ---- general page ---------------------------------------------------------------------------

CIssueStateWizGenPg::CIssueStateWizGenPg(CIssueStateWizard* wizard)
    : CWizardPage(wizard, L"IssueStateGenPg", L"State Details", L"What are the state details?"),
      m_pWizard(wizard)
{
    // Has to come before the image list is filled, because m_nImage decides which row gets
    // selected below.
    if (!wizard->CreateState())
    {
        m_strName = wizard->GetOrigState().Name.c_str();
        m_strLabel = wizard->GetOrigState().Label.c_str();
        m_nImage = static_cast<int>(wizard->GetOrigState().Image);
    }
    // The validator keeps the address of m_strName and copies the text both ways; wxFILTER_ASCII
    // turns away other characters. If the control is missing, the prefilled value simply stays.
    if (auto* name = StateFind<wxTextCtrl>(this, "edtName"))
        name->SetValidator(wxTextValidator(wxFILTER_ASCII, &m_strName));
    if (auto* label = StateFind<wxTextCtrl>(this, "edtLabel"))
        label->SetValidator(wxTextValidator(wxFILTER_ASCII, &m_strLabel));
    m_pImages = StateFind<wxListCtrl>(this, "lstStateImage");
    if (m_pImages)
    {
        m_pImages->InsertColumn(0, L"Image Description", wxLIST_FORMAT_LEFT, 295);
        m_pImages->SetImageList(StateMainImages(), wxIMAGE_LIST_SMALL);
        // The row number doubles as the image code, and OnExit reads it straight back, so rows
        // must be inserted in code order. Code 6, for example, shows text 6 % 4 = 2, "The issue
        // has been cleared", with image index 67.
        for (int code = 0; code < 16; ++code)
            m_pImages->InsertItem(code, kStateImageTexts[code % 4], kStateImageIndexes[code]);
        // A code outside 0 to 15 selects no row, and OnExit then holds the user on this page until
        // an image is picked.
        if (m_nImage >= 0 && m_nImage < 16)
        {
            m_pImages->SetItemState(m_nImage, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            m_pImages->EnsureVisible(m_nImage);
        }
    }
    m_pAction = StateFind<wxChoice>(this, "cmbActivationAction");
    if (!m_pAction)
        return;
    m_pAction->SetSize(200, 21);
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        StatePageConnection(wizard->GetConnection());
    // Leaving early, here or below, skips the line that sets m_bActionsRead; OnFinished relies on
    // that when amending.
    if (!connection.IsOk())
        return;
    std::vector<VRO::TIssueAction> actions;
    const unsigned int typeID = wizard->GetTypeID();
    bool listed = false;
    // The call only gathers actions into a local vector; the choice control is filled after it has
    // returned successfully, so a failed read leaves no partial list. The flag listed covers the
    // case where the call ran but gave no enumerator.
    if (!RunUsersCall(wizard->GetConnection(), L"Reading the issue actions...",
                      [&]
                      {
                          auto list =
                              connection->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>();
                          listed = list.IsOk();
                          if (!listed)
                              return;
                          VRO::TIssueAction action;
                          TARNIX::__POSITION* pos = nullptr;
                          // pos is the cursor that GetFirst sets up and GetNext moves on; both
                          // must get the same typeID.
                          for (bool more = list->GetFirst(typeID, action, pos); more;
                               more = list->GetNext(typeID, action, pos))
                              actions.push_back(action);
                      }) ||
        !listed)
        return;
    // Set even when the type has no actions: an empty list that was read differs from one that was
    // not.
    m_bActionsRead = true;
    // The blank first entry carries no client data, so choosing it yields action id 0. It lets the
    // user take back an earlier choice.
    m_pAction->Append(wxString());
    for (const VRO::TIssueAction& action : actions)
    {
        // The index returned by Append is used rather than a running count, because a sorted
        // choice may place the entry elsewhere.
        const int index = m_pAction->Append(action.Name.c_str());
        // The id itself is stored in the pointer value, so nothing is allocated or freed. Id 7
        // becomes the pointer value 7, and GetActivationActionID casts it back; the pointer must
        // never be dereferenced.
        m_pAction->SetClientData(index, reinterpret_cast<void*>(static_cast<uintptr_t>(action.ID)));
        if (!wizard->CreateState() && action.ID == wizard->GetOrigState().ActivationActionID)
            m_pAction->SetSelection(index);
    }
}

// Returns 0 when there is no control, no selection or the blank entry is selected, so the caller
// sees all three as no action.
unsigned int CIssueStateWizGenPg::GetActivationActionID() const
{
    if (!m_pAction || m_pAction->GetSelection() == wxNOT_FOUND)
        return 0;
    return static_cast<unsigned int>(
        reinterpret_cast<uintptr_t>(m_pAction->GetClientData(m_pAction->GetSelection())));
}

bool CIssueStateWizGenPg::OnExit(CWizard::TDirection direction)
{
    // Only moving forward is checked, so a user can go back with incomplete input.
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    bool ok = true;
    // Looks at the member and not at the control, so the validator must have transferred the text
    // before OnExit is called.
    if (m_strName.empty())
    {
        StateRefuse(L"You must specify a state name");
        ok = false;
    }
    // Both tests run even if the first fails, so a page with no name and no image shows two
    // messages. The count is compared with 1 because several rows may be selected.
    if (!m_pImages || m_pImages->GetSelectedItemCount() != 1)
    {
        StateRefuse(L"You must select one image for the state");
        ok = false;
    }
    if (m_pImages)
    {
        // Searching from -1 starts at the top and returns the first selected row, or -1 if there
        // is none; then m_nImage keeps its former value.
        const long first = m_pImages->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (first >= 0)
            m_nImage = static_cast<int>(first);
    }
    return ok;
}

// ---- options page ---------------------------------------------------------------------------

CIssueStateWizOptPg::CIssueStateWizOptPg(CIssueStateWizard* wizard)
    : CWizardPage(wizard, L"IssueStateOptPg", L"State Details",
                  L"Select the options that apply to the state"),
      m_pWizard(wizard)
{
    // A new state starts with neither option.
    if (!wizard->CreateState())
    {
        m_bActive = wizard->GetOrigState().Active;
        m_bChangeAccept = wizard->GetOrigState().ChangeAccept;
    }
    // The validator writes into m_bActive by address. If the check box is missing, the flag keeps
    // the value taken from the stored state.
    if (auto* active = StateFind<wxCheckBox>(this, "chkActive"))
        active->SetValidator(wxGenericValidator(&m_bActive));
    if (auto* accept = StateFind<wxCheckBox>(this, "chkChangeAccept"))
        accept->SetValidator(wxGenericValidator(&m_bChangeAccept));
}

// ---- fields and actions pages ---------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(CIssueStateWizListPg, CWizardPage)
    EVT_BUTTON(wxID_NEW, CIssueStateWizListPg::OnNew)
    EVT_BUTTON(wxID_DELETE, CIssueStateWizListPg::OnDelete)
    EVT_UPDATE_UI(wxID_DELETE, CIssueStateWizListPg::OnUpdateDelete)
wxEND_EVENT_TABLE()
    // clang-format on

    CIssueStateWizListPg::CIssueStateWizListPg(CIssueStateWizard* wizard, TKind kind)
    : CWizardPage(wizard, kind == FIELDS ? L"Valid Fields" : L"Valid Actions",
                  kind == FIELDS ? L"Which fields are valid for this state?"
                                 : L"Which actions are valid for this state?"),
      m_pWizard(wizard), m_eKind(kind)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                kind == FIELDS ? L"When editing an issue within this state, which "
                                                 L"fields is the user able to edit?"
                                               : L"Which actions can be performed on an issue in "
                                                 L"this state?"),
               0, wxBOTTOM, 10);
    // Without wxLC_SINGLE_SEL the list allows several selected rows, which OnDelete expects.
    m_pList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    m_pList->SetImageList(StateMainImages(), wxIMAGE_LIST_SMALL);
    m_pList->InsertColumn(0, kind == FIELDS ? L"Field Name" : L"Action Name", wxLIST_FORMAT_LEFT,
                          145);
    m_pList->InsertColumn(1, kind == FIELDS ? L"Field Label" : L"Action Label", wxLIST_FORMAT_LEFT,
                          300);
    sizer->Add(m_pList, 1, wxEXPAND | wxBOTTOM, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The stock ids tie these buttons to the event table above; another id would leave them
    // without a handler.
    buttons->Add(new wxButton(this, wxID_NEW, L"&New"), 0);
    buttons->Add(new wxButton(this, wxID_DELETE, L"&Delete"), 0, wxLEFT, 10);
    sizer->Add(buttons, 0);
    SetSizer(sizer);
    Layout();
    if (!wizard->CreateState())
    {
        const VRO::TIssueState& state = wizard->GetOrigState();
        // A new state starts with empty lists and skips this read. When amending, the result tells
        // OnFinished whether the rows really reflect the stored state.
        m_bRead = AddRows(kind == FIELDS ? state.EditableFields : state.ValidActions);
    }
}

// Looks up each id and appends a row for it. Returns false only if there is no connection, the
// call fails or there is no enumerator. An id that GetByID does not find adds no row and still
// counts as success, as does an empty id array.
bool CIssueStateWizListPg::AddRows(const VCM::CArray<unsigned int>& ids)
{
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        StatePageConnection(m_pWizard->GetConnection());
    if (!connection.IsOk())
        return false;
    struct TRow
    {
        VCM::CString name;
        VCM::CString label;
        unsigned int id;
    };
    // Rows are collected here and put into the control only after the call has succeeded, so a
    // failure halfway leaves the list as it was.
    std::vector<TRow> rows;
    bool listed = false;
    const bool ran = RunUsersCall(
        m_pWizard->GetConnection(),
        m_eKind == FIELDS ? L"Reading the issue fields..." : L"Reading the issue actions...",
        [&]
        {
            if (m_eKind == FIELDS)
            {
                auto list = connection->GetIssueFieldEnum().DynamicCast<VRO::CIssueFieldEnum>();
                listed = list.IsOk();
                VRO::TIssueField field;
                // Testing listed in the loop condition keeps an empty enumerator from being used;
                // the loop then ends before its first lookup.
                for (int i = 0; listed && i < ids.GetCount(); ++i)
                    if (list->GetByID(ids[i], field))
                        rows.push_back({field.Name, field.Label, field.ID});
            }
            else
            {
                auto list = connection->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>();
                listed = list.IsOk();
                VRO::TIssueAction action;
                for (int i = 0; listed && i < ids.GetCount(); ++i)
                    if (list->GetByID(ids[i], action))
                        rows.push_back({action.Name, action.Label, action.ID});
            }
        });
    if (!ran || !listed)
        return false;
    const int image = m_eKind == FIELDS ? kStateFieldRowImage : kStateActionRowImage;
    for (const TRow& row : rows)
    {
        // Inserting at the current count appends, so rows added through OnNew follow the existing
        // ones.
        const long item = m_pList->InsertItem(m_pList->GetItemCount(), row.name.c_str(), image);
        m_pList->SetItem(item, 1, row.label.c_str());
        // The id travels as the item data and GetIDs casts it back. Where long has 32 bits,
        // 4000000000 is held as -294967296 and returns as 4000000000, so large ids survive.
        m_pList->SetItemData(item, static_cast<long>(row.id));
    }
    return true;
}

// Replaces the content of the array and gives the ids in row order. The rows are the only record
// of the selection, so deletions and additions show up here at once.
void CIssueStateWizListPg::GetIDs(VCM::CArray<unsigned int>& ids) const
{
    ids.RemoveAll();
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
        ids.Add(static_cast<unsigned int>(m_pList->GetItemData(row)));
}

void CIssueStateWizListPg::GetNames(VCM::CArray<VCM::CString>& names) const
{
    names.RemoveAll();
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
        names.Add(VCM::CString(m_pList->GetItemText(row, 0)));
}

void CIssueStateWizListPg::OnNew(wxCommandEvent&)
{
    // The ids already in the list go to the dialog because AddRows does not look for duplicates
    // itself: every id it finds becomes a new row.
    VCM::CArray<unsigned int> listed;
    GetIDs(listed);
    VCM::CArray<unsigned int> chosen;
    if (m_eKind == FIELDS)
    {
        CIssueFieldSelectionDlg dialog(this, m_pWizard->GetConnection(), m_pWizard->GetTypeID(),
                                       listed, 0);
        if (dialog.ShowModal() != wxID_OK)
            return;
        dialog.GetSelectedFields(chosen);
    }
    else
    {
        CIssueActionSelectionDlg dialog(this, m_pWizard->GetConnection(), m_pWizard->GetTypeID(),
                                        listed, true, false);
        if (dialog.ShowModal() != wxID_OK)
            return;
        dialog.GetSelectedActions(chosen);
    }
    // The result is not stored in m_bRead, which describes only the first read of the stored
    // lists. A failed addition leaves the rows unchanged and does not block Finish.
    AddRows(chosen);
}

void CIssueStateWizListPg::OnDelete(wxCommandEvent&)
{
    // No is the default button, and any answer but Yes leaves the list alone. Removal affects only
    // this list; the server learns of it when OnFinished sends the state.
    if (wxGetApp().DisplayMessage(
            m_eKind == FIELDS ? L"Are you sure you want to remove the selected field(s)?"
                              : L"Are you sure you want to remove the selected action(s)?",
            wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
            m_eKind == FIELDS ? L"Remove Modifiable Fields" : L"Remove Valid Actions",
            m_eKind == FIELDS ? L"MsgIssueStateFieldsDelete" : L"MsgIssueStateActionsDelete") !=
        wxID_YES)
        return;
    // Runs from the bottom up because deleting a row moves the later ones up. With rows 1 and 2
    // selected, going down would delete row 1, turn row 2 into row 1 and then step past it.
    for (long row = m_pList->GetItemCount() - 1; row >= 0; --row)
        if (m_pList->GetItemState(row, wxLIST_STATE_SELECTED))
            m_pList->DeleteItem(row);
}

void CIssueStateWizListPg::OnUpdateDelete(wxUpdateUIEvent& event)
{
    // Keeps OnDelete from asking for confirmation when nothing is selected.
    event.Enable(m_pList->GetSelectedItemCount() > 0);
}

// ---- the wizard -----------------------------------------------------------------------------

CIssueStateWizard::CIssueStateWizard(wxWindow* parent, VRM::CConnectionProxy* connection,
                                     unsigned int typeID, unsigned int stateID)
    : CWizard(
          parent, L"Issue State Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1, L"")
              .wc_str(),
          L"WizIssueState", kWizardStateImage, CDlgConfig::SIZE_MEDIUM),
      m_pConnection(connection), m_nTypeID(typeID), m_nStateID(stateID)
{
}

CIssueStateWizard::~CIssueStateWizard() = default;

// Returns false without showing a page if the stored state cannot be read; otherwise the result is
// that of the base wizard. A new state needs no server call before its pages are built.
bool CIssueStateWizard::Run()
{
    if (!CreateState())
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection =
            m_pConnection ? m_pConnection->GetConnectionOnline()
                          : VCM::TObjectInvokeRef<VRM::CConnection>();
        if (!connection.IsOk())
        {
            StateError(L"Failed to connect to server");
            return false;
        }
        bool found = false;
        VCM::CString error;
        const bool ran = RunUsersCall(
            m_pConnection, L"Reading the issue state...",
            [&]
            {
                auto states = connection->GetIssueStateEnum().DynamicCast<VRO::CIssueStateEnum>();
                // The IsOk test must come first, since it guards the call through the reference. A
                // missing enumerator and an unknown state id both leave found false.
                found = states.IsOk() && states->GetByID(m_nStateID, m_tOrig);
            },
            &error);
        if (!ran || !found)
        {
            // The error text from the call is used only if the call itself failed and supplied
            // one; a state that was not found gets the general message.
            StateError(!ran && !error.IsEmpty() ? error
                                                : VCM::CString(L"Failed to get original state "
                                                               L"details"));
            return false;
        }
    }
    // Pages must not be created before the read above, because their constructors copy from
    // GetOrigState. The null test keeps an existing page, with its input, if Run is called again.
    if (!m_pGenPg)
        m_pGenPg = new CIssueStateWizGenPg(this);
    if (!m_pOptPg)
        m_pOptPg = new CIssueStateWizOptPg(this);
    CWizardPage::Chain(m_pGenPg, m_pOptPg);
    if (!m_pFieldsPg)
        m_pFieldsPg = new CIssueStateWizFieldsPg(this);
    CWizardPage::Chain(m_pOptPg, m_pFieldsPg);
    if (!m_pActionsPg)
        m_pActionsPg = new CIssueStateWizActionsPg(this);
    CWizardPage::Chain(m_pFieldsPg, m_pActionsPg);
    // Unlike the other pages, this one is not kept in a member, so each Run creates its own.
    auto* farewell = new CWizardFarewellPage(this, L"Completing the Issue State Wizard",
                                             L"The details of the state are shown below");
    CWizardPage::Chain(m_pActionsPg, farewell);
    return CWizard::Run(m_pGenPg);
}

// Builds the summary from what the pages hold at the time of the call, so the four input pages
// must already exist.
VCM::CString CIssueStateWizard::GetFarewellText()
{
    const VCM::CString name = m_pGenPg->GetStateName();
    const VCM::CString label = m_pGenPg->GetStateLabel();
    VCM::CString text;
    if (label.IsEmpty())
        text.Format(L"The state '%s' will not have a label.\n", name.c_str());
    else
        text.Format(L"The state '%s' will have the label:\n\t'%s'\n", name.c_str(), label.c_str());
    // Both format strings must begin with the one %s that takes in the text so far. With a single
    // name Owner, the second heading is added to the text, followed by a line with a tab and
    // Owner.
    const auto append =
        [&text](const VCM::CArray<VCM::CString>& names, const wchar_t* none, const wchar_t* some)
    {
        VCM::CString next;
        // Formats into a second string so that text is never source and target of the same Format
        // call.
        next.Format(names.GetCount() == 0 ? none : some, text.c_str());
        text = next;
        for (int i = 0; i < names.GetCount(); ++i)
        {
            // The name is passed as an argument and not as part of the format, so a percent sign
            // in it does no harm.
            next.Format(L"%s\t%s\n", text.c_str(), names[i].c_str());
            text = next;
        }
    };
    VCM::CArray<VCM::CString> names;
    m_pFieldsPg->GetValidFieldNames(names);
    append(names, L"%s\nNo fields will be editable.\n",
           L"%s\nThe user will be able to edit the following fields:\n");
    m_pActionsPg->GetValidActionNames(names);
    append(names, L"%s\nNo actions will be valid.\n",
           L"%s\nThe user will be able to perform the following actions:\n");
    return text;
}

// Returns true only if the server call ran and answered 0; every other path shows a message and
// returns false.
bool CIssueStateWizard::OnFinished()
{
    const bool create = CreateState();
    if (!create)
    {
        // Lists that were never read would be written back empty.
        VCM::CString missing;
        // Collects what is missing with commas between. If only the actions for the choice and the
        // valid actions failed, the result is "the activation action, the valid actions".
        const auto add = [&missing](bool read, const wchar_t* what)
        {
            if (read)
                return;
            if (!missing.IsEmpty())
                missing += L", ";
            missing += what;
        };
        add(m_pGenPg->ActionsRead(), L"the activation action");
        add(m_pFieldsPg->RowsRead(), L"the editable fields");
        add(m_pActionsPg->RowsRead(), L"the valid actions");
        if (!missing.IsEmpty())
        {
            VCM::CString text;
            text.Format(L"Failed to update issue state. These details of the state could not be "
                        L"read from the server: %s.",
                        missing.c_str());
            StateError(text);
            return false;
        }
    }
    // Starts from an empty record each time, so a second Finish after a failure carries nothing
    // over from the first attempt.
    m_tState = VRO::TIssueState();
    m_tState.ID = m_nStateID;
    m_tState.TypeID = m_nTypeID;
    m_tState.Name = m_pGenPg->GetStateName();
    m_tState.Label = m_pGenPg->GetStateLabel();
    m_tState.Image = static_cast<unsigned int>(m_pGenPg->GetImage());
    m_tState.Active = m_pOptPg->IsActive();
    m_tState.ChangeAccept = m_pOptPg->IsChangeAccept();
    m_tState.ActivationActionID = m_pGenPg->GetActivationActionID();
    m_pFieldsPg->GetValidFieldIDs(m_tState.EditableFields);
    m_pActionsPg->GetValidActionIDs(m_tState.ValidActions);

    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        m_pConnection ? m_pConnection->GetConnectionOnline()
                      : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
    {
        StateError(L"Failed to connect to server");
        return false;
    }
    bool listed = false;
    // Starts as a non-zero value so that only an answer from the server can turn it into success.
    unsigned char result = 1;
    VCM::CString error;
    const bool ran = RunUsersCall(
        m_pConnection, create ? L"Creating the issue state..." : L"Updating the issue state...",
        [&]
        {
            auto states = connection->GetIssueStateEnum().DynamicCast<VRO::CIssueStateEnum>();
            listed = states.IsOk();
            if (listed)
                result =
                    create ? states->AddIssueState(m_tState) : states->UpdateIssueState(m_tState);
        },
        &error);
    // Handled before the result is looked at, because without an enumerator result still holds its
    // initial value and says nothing about the server.
    if (ran && !listed)
    {
        StateError(L"Failed to enumerate issue states");
        return false;
    }
    if (ran && result == 0)
        return true;
    // Three cases in order: the call failed with a text of its own, the server answered 4 for
    // lacking permissions, or anything else, which includes a failed call without a text.
    if (!ran && !error.IsEmpty())
        StateError(error);
    else if (ran && result == 4)
        StateError(create ? L"Failed to create issue state. You do not have the required "
                            L"permissions."
                          : L"Failed to update issue state. You do not have the required "
                            L"permissions.");
    else
        StateError(create ? L"Failed to create issue state. Please consult the event log."
                          : L"Failed to update issue state. Please consult the event log.");
    return false;
}

} // namespace TARNIX::VWX
