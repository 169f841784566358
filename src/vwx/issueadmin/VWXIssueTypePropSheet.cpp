/*
 * Loads one issue type in the sheet's constructor, lets up to three pages edit its values, and
 * writes the whole record back in OnOk. The pages take their starting values from the sheet's
 * m_tType, so it must be read before a page is made. Each page keeps its edits in its own controls
 * or strings until OnOk collects them into a copy of the record. Each page can also tell whether
 * its server data arrived, and OnOk sends nothing unless all of them say so.
 */
#include "vwxissueadmin/VWXIssueTypePropSheet.h"

#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXUsersListCtrl.h"
#include "vwx/issuecontrols/VWXIssueTypesCheckList.h"
#include "vwxissueadmin/VWXIssueAdminCommon.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The picture of issue type nodes.
constexpr int kTypeSheetImage = 50;
// Shared by the Delete button, its click handler and its update handler; the three must use the
// same ID for the button to work and to be greyed out.
constexpr int kTypeSheetDelete = 5034;

// Turns a choice's selection into the record ID stored with the item. Item 0 is the blank entry,
// so both it and wxNOT_FOUND (-1) give 0, meaning nothing chosen. With actions 7 and 9 listed,
// item 1 gives 7 and item 2 gives 9.
unsigned int ChosenID(const wxChoice* choice)
{
    const int selection = choice ? choice->GetSelection() : wxNOT_FOUND;
    if (selection < 1)
        return 0;
    return static_cast<unsigned int>(
        reinterpret_cast<uintptr_t>(choice->GetClientData(static_cast<unsigned>(selection))));
}

// The ID itself is stored in the pointer value. Nothing is allocated, so there is nothing to free,
// and the result must never be dereferenced; ChosenID casts it back.
void* AsData(unsigned int id)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}

} // namespace

// ---- general page ---------------------------------------------------------------------------

CIssueTypePropSheetGenPg::CIssueTypePropSheetGenPg(CIssueTypePropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet), m_strName(sheet->GetType().Name),
      m_strFormat(sheet->GetType().ReferenceFormat)
{
}

// Builds the name and format boxes and three choices, then fills the choices from the server. The
// blank entries are added before the read, so the page still appears when the server cannot be
// reached; IsFilled then stays false and OnOk refuses to save.
void CIssueTypePropSheetGenPg::OnCreateControls(wxSizer* sizer)
{
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Name:"), 0, wxBOTTOM, 5);
    // The validator moves text between the box and m_strName when the window's data is
    // transferred, so GetTypeName returns the text as of the last transfer, not what is being
    // typed.
    sizer->Add(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, 21), 0,
                              wxTextValidator(wxFILTER_ASCII, &m_strName), L"txtName"),
               0, wxBOTTOM, 15);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Reference Format:"), 0, wxBOTTOM, 5);
    sizer->Add(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, 21), 0,
                              wxTextValidator(wxFILTER_ASCII, &m_strFormat), L"txtFormat"),
               0, wxBOTTOM, 15);
    // Each row holds the address of the member pointer, so the loop can create the control and
    // store it in the right member in one go.
    const struct
    {
        const wchar_t* caption;
        wxChoice** choice;
        const wchar_t* name;
        int border;
    } rows[] = {
        {L"Creation Action:", &m_pCreation, L"chcCreation", 15},
        {L"Default Submit Action:", &m_pSubmit, L"chcSubmit", 15},
        {L"Display Field:", &m_pDisplay, L"chcDisplay", 30},
    };
    for (const auto& row : rows)
    {
        sizer->Add(new wxStaticText(this, wxID_ANY, row.caption), 0, wxBOTTOM, 5);
        *row.choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(150, -1), 0, nullptr,
                                   0, wxDefaultValidator, row.name);
        (*row.choice)->Append(wxEmptyString, AsData(0));
        (*row.choice)->SetSelection(0);
        sizer->Add(*row.choice, 0, wxBOTTOM, row.border);
    }

    VRM::CConnectionProxy* proxy = m_pSheet->GetConnectionProxy();
    const VRO::TIssueType& type = m_pSheet->GetType();
    std::vector<VRO::TIssueAction> actions;
    std::vector<VRO::TIssueField> fields;
    // Becomes true only at the end of the lambda, once both lists report themselves complete. An
    // early return, such as for a missing connection, leaves it false even though AdminCall itself
    // may succeed.
    bool read = false;
    VCM::CString error;
    if (proxy && proxy->IsConnected() &&
        AdminCall(
            proxy, L"Reading the issue type's actions and fields...",
            [&]
            {
                VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
                if (!connection.IsOk())
                    return;
                VCM::TObjectInvokeRef<VRO::CIssueActionEnum> actionList =
                    connection->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>();
                VCM::TObjectInvokeRef<VRO::CIssueFieldEnum> fieldList =
                    connection->GetIssueFieldEnum().DynamicCast<VRO::CIssueFieldEnum>();
                if (!actionList.IsOk() || !fieldList.IsOk())
                    return;
                TARNIX::__POSITION* pos = nullptr;
                VRO::TIssueAction action;
                for (bool more = actionList->GetFirst(type.ID, action, pos); more;
                     more = actionList->GetNext(type.ID, action, pos))
                    actions.push_back(action);
                VRO::TIssueField field;
                for (bool more = fieldList->GetFirst(type.ID, field, pos); more;
                     more = fieldList->GetNext(type.ID, field, pos))
                    fields.push_back(field);
                read = actionList->IsComplete() && fieldList->IsComplete();
            },
            error))
        m_bFilled = read;
    // The lambda only gathers records; the controls are filled once AdminCall has returned. Every
    // action goes into both the creation and the submit choice, and the stored ID picks the
    // selection in each. An ID of 0, or one not in the list, leaves the blank entry selected.
    for (const VRO::TIssueAction& action : actions)
    {
        int item = m_pCreation->Append(wxString(action.Name), AsData(action.ID));
        if (action.ID == type.CreationActionID)
            m_pCreation->SetSelection(item);
        item = m_pSubmit->Append(wxString(action.Name), AsData(action.ID));
        if (action.ID == type.DefaultSubmitActionID)
            m_pSubmit->SetSelection(item);
    }
    for (const VRO::TIssueField& field : fields)
    {
        const int item = m_pDisplay->Append(wxString(field.Name), AsData(field.ID));
        if (field.ID == type.DisplayFieldID)
            m_pDisplay->SetSelection(item);
    }
}

unsigned int CIssueTypePropSheetGenPg::GetCreationActionID() const
{
    return ChosenID(m_pCreation);
}

unsigned int CIssueTypePropSheetGenPg::GetDefaultSubmitActionID() const
{
    return ChosenID(m_pSubmit);
}

unsigned int CIssueTypePropSheetGenPg::GetDisplayFieldID() const
{
    return ChosenID(m_pDisplay);
}

// ---- child types ----------------------------------------------------------------------------

CIssueTypePropSheetChildTypesPg::CIssueTypePropSheetChildTypesPg(CIssueTypePropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
}

void CIssueTypePropSheetChildTypesPg::OnCreateControls(wxSizer* sizer)
{
    sizer->Add(
        new wxStaticText(this, wxID_ANY, L"Which issue types can be children of this issue type?"),
        0, wxBOTTOM, 10);
    m_pList = new CIssueTypesCheckListBox(this, m_pSheet->GetConnectionProxy());
    sizer->Add(m_pList, 1, wxEXPAND);
    // The stored child types are ticked only after the list has been initialised. OnOk later asks
    // this same list whether it was filled before it takes the ticks as the new child types.
    m_pList->Initialise();
    m_pList->SetCheckedTypes(m_pSheet->GetType().ChildTypes);
}

// Needs OnCreateControls to have run, because m_pList is null until then.
void CIssueTypePropSheetChildTypesPg::GetValidChildTypeIDs(VCM::CArray<unsigned int>& ids) const
{
    m_pList->GetCheckedTypes(ids);
}

// ---- child users ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CIssueTypePropSheetChildUsersPg, CPropertySheetPageBase)
    EVT_BUTTON(wxID_NEW, CIssueTypePropSheetChildUsersPg::OnNew)
        EVT_BUTTON(kTypeSheetDelete, CIssueTypePropSheetChildUsersPg::OnDelete)
            EVT_UPDATE_UI(kTypeSheetDelete, CIssueTypePropSheetChildUsersPg::OnUpdateDelete)
                wxEND_EVENT_TABLE()

                    CIssueTypePropSheetChildUsersPg::CIssueTypePropSheetChildUsersPg(
                        CIssueTypePropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
}

// The list starts from the type's stored child creators. Additions and deletions are collected
// from it by GetEndUserIDs when OnOk builds the record.
void CIssueTypePropSheetChildUsersPg::OnCreateControls(wxSizer* sizer)
{
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"Which users are able to add children to this issue type?"),
               0, wxBOTTOM, 10);
    m_pList = new CUsersListCtrl(this, m_pSheet->GetConnectionProxy(),
                                 m_pSheet->GetType().ChildCreators, false, true, true, true);
    sizer->Add(m_pList, 1, wxEXPAND | wxBOTTOM, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_NEW, L"&New"));
    buttons->Add(new wxButton(this, kTypeSheetDelete, L"&Delete"), 0, wxLEFT, 10);
    sizer->Add(buttons);
}

// As on the child types page, m_pList exists only after OnCreateControls.
void CIssueTypePropSheetChildUsersPg::GetEndUserIDs(VCM::CArray<unsigned int>& ids) const
{
    m_pList->GetEndUserIDs(ids);
}

void CIssueTypePropSheetChildUsersPg::OnNew(wxCommandEvent&)
{
    m_pList->OnNew();
}

void CIssueTypePropSheetChildUsersPg::OnDelete(wxCommandEvent&)
{
    m_pList->OnDelete();
}

// Runs whenever wxWidgets refreshes the interface state, so Delete follows the selection without a
// selection handler. The null test covers the time before the list has been created.
void CIssueTypePropSheetChildUsersPg::OnUpdateDelete(wxUpdateUIEvent& event)
{
    event.Enable(m_pList && m_pList->GetSelectedItemCount() > 0);
}

// ---- the sheet ------------------------------------------------------------------------------

CIssueTypePropSheet::CIssueTypePropSheet(wxWindow* parent, VRM::CConnectionProxy* proxy,
                                         unsigned int typeID)
    : CTreeBookPropertySheet(
          parent, L"Properties of issue type '[UNKNOWN]'",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1, L"")
              .wc_str(),
          L"IssueTypePropSheet", kTypeSheetImage, CDlgConfig::SIZE_MEDIUM),
      m_pProxy(proxy)
{
    // A null proxy gives an empty reference, which skips the read and ends in the same "Failed to
    // find" message as an unknown ID.
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    VCM::CString error;
    if (connection.IsOk())
        AdminCall(
            proxy, L"Reading the issue type...",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> types =
                    connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                // A failed lookup resets the record, so that nothing partly filled in can pass the
                // ID test that follows.
                if (types.IsOk() && !types->GetByID(typeID, m_tType))
                    m_tType = VRO::TIssueType();
            },
            error);
    // An ID of 0 is the one sign of failure for all causes: no connection, no type list, or no
    // such type. The sheet is then left without pages, and m_pGenPg stays null, which OnOk relies
    // on.
    if (m_tType.ID == 0)
    {
        AdminError(VCM::CString().Format(L"Failed to find issue type with ID '%d'",
                                         static_cast<int>(typeID)));
        return;
    }
    SetTitle(wxString::Format(L"Properties of issue type '%s'", wxString(m_tType.Name)));
    // The page constructors copy from GetType(), so this has to follow the read. From here on
    // proxy cannot be null either, since the type could only have been read through it.
    m_pGenPg = new CIssueTypePropSheetGenPg(this);
    AddPage(m_pGenPg, L"General", true);
    // The version the connection learnt: a constructor never connects.
    if (proxy->IsServerVersionAtLeast(2007, 1, false))
    {
        m_pChildUsersPg = new CIssueTypePropSheetChildUsersPg(this);
        AddPage(m_pChildUsersPg, L"Child Creation Users", false);
        m_pChildTypesPg = new CIssueTypePropSheetChildTypesPg(this);
        AddPage(m_pChildTypesPg, L"Child Issue Types", false);
    }
}

CIssueTypePropSheet::~CIssueTypePropSheet() = default;

// Checks the name, then that everything shown was really read, then the connection, and only then
// builds and sends the record. Returning false keeps the sheet open with the user's entries; true
// lets it close.
bool CIssueTypePropSheet::OnOk()
{
    // Without the general page the type was never loaded, so there is nothing to save and the
    // sheet may close.
    if (!m_pGenPg)
        return true;
    if (!VCM::IsValidFieldName(m_pGenPg->GetTypeName(), 7))
    {
        AdminRefuse(L"Please specify a valid name for the issue type");
        return false;
    }
    // What was never read from the server is never sent over what it stores.
    const struct
    {
        bool filled;
        const wchar_t* text;
    } lists[] = {
        {m_pGenPg->IsFilled(), L"The actions and fields of the issue type could not be read from "
                               L"the server.\nThe issue type has not been updated."},
        {!m_pChildUsersPg || m_pChildUsersPg->GetList()->IsFilled(),
         L"The child creation users could not be read from the server.\nThe issue type has not "
         L"been updated."},
        {!m_pChildTypesPg || m_pChildTypesPg->GetList()->IsFilled(),
         L"The issue types could not be read from the server.\nThe issue type has not been "
         L"updated."},
    };
    // A page that does not exist counts as filled, because its part of the record is not touched.
    // On a server older than 2007.1 only the general page can therefore refuse. The first unread
    // list is reported and the rest are not looked at.
    for (const auto& list : lists)
        if (!list.filled)
        {
            AdminRefuse(list.text);
            return false;
        }
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        m_pProxy ? m_pProxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
    {
        AdminRefuse(L"Failed to connect to the server.\nThe issue type has not been updated.");
        return false;
    }
    // Starting from the record as read keeps what the pages do not cover, such as the ID. Where
    // the child pages are absent, the stored child creators and child types also go back
    // unchanged.
    VRO::TIssueType record = m_tType;
    record.Name = m_pGenPg->GetTypeName();
    record.ReferenceFormat = m_pGenPg->GetRefFormat();
    record.CreationActionID = m_pGenPg->GetCreationActionID();
    record.DisplayFieldID = m_pGenPg->GetDisplayFieldID();
    record.DefaultSubmitActionID = m_pGenPg->GetDefaultSubmitActionID();
    if (m_pChildUsersPg)
        m_pChildUsersPg->GetEndUserIDs(record.ChildCreators);
    if (m_pChildTypesPg)
        m_pChildTypesPg->GetValidChildTypeIDs(record.ChildTypes);
    // The lambda cannot return from OnOk, so it reports through these two. The result starts at 1,
    // a failure, so only a 0 actually returned by ModifyIssueType counts as success.
    bool listed = true;
    unsigned char result = 1;
    VCM::CString error;
    if (!AdminCall(
            m_pProxy, L"Updating the issue type...",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> types =
                    connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                listed = types.IsOk();
                if (listed)
                    result = types->ModifyIssueType(record);
            },
            error))
    {
        // AdminCall itself failed, so neither listed nor result can be relied on; its own error
        // text is shown instead.
        AdminError(error);
        return false;
    }
    if (!listed)
    {
        AdminRefuse(L"Failed to enumerate issue types.\nThe issue type has not been updated.");
        return false;
    }
    m_tType = record;
    if (result == 0)
        return true;
    // A result of 4 is shown as missing permissions and every other non-zero value as a general
    // failure. Both keep the sheet open.
    AdminError(result == 4
                   ? L"Failed to modify issue type. You do not have the required permissions."
                   : L"Failed to modify issue type. Please consult the event log.");
    return false;
}

} // namespace TARNIX::VWX
