// The end users, operators and mandatory fields pages of the issue action wizard.

#include "vdb/VDBPermissions.h"
#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueFieldEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/controls/VWXUsersListCtrl.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/issuecontrols/VWXIssueSelectionDlgs.h"
#include "vwxissueadmin/VWXIssueActionWizard.h"
#include "vwxissueadmin/VWXIssueAdminCommon.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The toolkit's identifier of the pages' Delete buttons.
constexpr int kActionPageDelete = 5034;

// The list and its New and Delete buttons, as every page of the three lays them out.
void LayOutListPage(wxWindow* page, wxWindow* list)
{
    // The list has proportion 1 and takes all spare height, while the buttons keep their own. The
    // list has to exist before this runs, and the buttons are made here as children of the page.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND | wxBOTTOM, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(page, wxID_NEW, L"&New"));
    buttons->Add(new wxButton(page, kActionPageDelete, L"&Delete"), 0, wxLEFT, 10);
    sizer->Add(buttons);
    page->SetSizer(sizer);
    page->Layout();
}

// Builds the two-column report list used by the operators and mandatory fields pages. SetImageList
// leaves the image list with the frame, so the page's list does not delete it; without a frame the
// rows simply have no icons.
wxListCtrl* MakeReportList(wxWindow* page, const wchar_t* first, const wchar_t* second)
{
    auto* list = new wxListCtrl(page, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxBORDER_SUNKEN, wxDefaultValidator, L"lstItems");
    list->InsertColumn(0, first, wxLIST_FORMAT_LEFT, 145);
    list->InsertColumn(1, second, wxLIST_FORMAT_LEFT, 300);
    if (CFrameBase* frame = wxGetApp().GetFrame())
        list->SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
    return list;
}

// Reads the rows in list order. Either target may be null when it is not wanted, and one that is
// given is emptied first, so it never mixes old and new entries. The IDs come from the item data
// that AddRow stored, the names from the first column.
void ReadRows(const wxListCtrl* list, VCM::CArray<unsigned int>* ids,
              VCM::CArray<VCM::CString>* names)
{
    if (ids)
        ids->RemoveAll();
    if (names)
        names->RemoveAll();
    for (long row = 0; row < list->GetItemCount(); ++row)
    {
        if (ids)
            ids->Add(static_cast<unsigned int>(list->GetItemData(row)));
        if (names)
            names->Add(VCM::CString(list->GetItemText(row, 0)));
    }
}

// Appends behind the last row and stores the ID as item data, the only link from a row back to its
// user, group or field. Where long has 32 bits, an ID such as 4294967295 is stored as -1, and the
// cast in ReadRows turns it back. A row that could not be inserted is skipped without notice.
void AddRow(wxListCtrl* list, const wxString& name, const wxString& description, int image,
            unsigned int id)
{
    const long row = list->InsertItem(list->GetItemCount(), name, image);
    if (row < 0)
        return;
    list->SetItem(row, 1, description);
    list->SetItemData(row, static_cast<long>(id));
}

// Removes the selected rows after one confirmation.
void RemoveSelected(wxListCtrl* list, const wchar_t* question, const wchar_t* caption,
                    const wchar_t* key)
{
    // With nothing selected there is no question to ask. The default answer is No, so a quick
    // Enter removes nothing.
    if (list->GetSelectedItemCount() == 0)
        return;
    if (wxGetApp().DisplayMessage(question, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                                  caption, key) != wxID_YES)
        return;
    // The search starts at the top again after each deletion because the rows below move up. With
    // rows 2 and 3 selected, deleting row 2 makes the other one row 2, and going on from the old
    // position would pass over it.
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        list->DeleteItem(row);
}

} // namespace

// ---- end users ------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CIssueActionWizEndUsersPg, CWizardPage)
    EVT_BUTTON(wxID_NEW, CIssueActionWizEndUsersPg::OnNew)
        EVT_BUTTON(kActionPageDelete, CIssueActionWizEndUsersPg::OnDelete)
            EVT_UPDATE_UI(kActionPageDelete, CIssueActionWizEndUsersPg::OnUpdateDelete)
                wxEND_EVENT_TABLE()

                    CIssueActionWizEndUsersPg::CIssueActionWizEndUsersPg(CIssueActionWizard* wizard)
    : CWizardPage(wizard, L"End Users",
                  L"Which users can own the issue after the action has been performed?"),
      m_pWizard(wizard)
{
    // The list control gets the connection and the action's end users and handles the rows itself;
    // the page's other methods only pass their calls on to it.
    m_pList = new CUsersListCtrl(this, wizard->GetConnection(), wizard->GetOrigAction().EndUsers,
                                 true, true, true, false);
    m_pList->SetName(L"lstItems");
    LayOutListPage(this, m_pList);
}

void CIssueActionWizEndUsersPg::GetEndUserIDs(VCM::CArray<unsigned int>& ids) const
{
    m_pList->GetEndUserIDs(ids);
}

void CIssueActionWizEndUsersPg::GetEndUserNames(VCM::CArray<VCM::CString>& names) const
{
    m_pList->GetEndUserNames(names);
}

// A new action has no stored end users that could fail to load, so the page counts as filled at
// once. For an existing action the list decides.
bool CIssueActionWizEndUsersPg::IsFilled() const
{
    return m_pWizard->CreateAction() || m_pList->IsFilled();
}

void CIssueActionWizEndUsersPg::OnNew(wxCommandEvent&)
{
    m_pList->OnNew();
}

void CIssueActionWizEndUsersPg::OnDelete(wxCommandEvent&)
{
    m_pList->OnDelete();
}

void CIssueActionWizEndUsersPg::OnUpdateDelete(wxUpdateUIEvent& event)
{
    // Only a selection enables Delete, in line with RemoveSelected on the other two pages, which
    // does nothing without one.
    event.Enable(m_pList->GetSelectedItemCount() > 0);
}

// ---- operators ------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CIssueActionWizOperatorsPg,
                    CWizardPage) EVT_BUTTON(wxID_NEW, CIssueActionWizOperatorsPg::OnNew)
    EVT_BUTTON(kActionPageDelete, CIssueActionWizOperatorsPg::OnDelete)
        EVT_UPDATE_UI(kActionPageDelete, CIssueActionWizOperatorsPg::OnUpdateDelete)
            wxEND_EVENT_TABLE()

                CIssueActionWizOperatorsPg::CIssueActionWizOperatorsPg(CIssueActionWizard* wizard)
    : CWizardPage(wizard, L"Action Operators", L"Which users can perform this action on an issue?"),
      m_pWizard(wizard)
{
    // The list must be made before AppendRows, which adds to it. For a new action, or one without
    // operators, no call is made and m_bFilled keeps its initial value; otherwise it tells whether
    // the stored operators could be read.
    m_pList = MakeReportList(this, L"User/Group Name", L"Description");
    if (!wizard->CreateAction() && wizard->GetOrigAction().Operators.GetCount() > 0)
        m_bFilled = AppendRows(wizard->GetOrigAction().Operators);
    LayOutListPage(this, m_pList);
}

// Turns IDs into rows, in the order of the IDs and behind the rows already there. False means that
// there was no connection or the users and groups could not be read, and then no row was added. An
// ID that matches neither a group nor a user is passed over, and the result is still true.
bool CIssueActionWizOperatorsPg::AppendRows(const VCM::CArray<unsigned int>& ids)
{
    VRM::CConnectionProxy* proxy = m_pWizard->GetConnection();
    if (!proxy || !proxy->IsConnected())
        return false;
    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
    if (!ReadUsersAndGroups(proxy, &users, &groups))
        return false;
    for (int i = 0; i < ids.GetCount(); ++i)
    {
        const unsigned int id = ids[i];
        // The issue owner and everyone are recognised by their fixed IDs before any search and get
        // captions of their own, so they need no entry among the users or groups read.
        if (id == VDB::N_ISSUE_OWNER_ID)
        {
            AddRow(m_pList, L"Issue Owner",
                   L"The user or group who own the issue when the action is performed", IMAGE_USER,
                   id);
            continue;
        }
        if (id == VDB::N_EVERYONE_USER_ID)
        {
            AddRow(m_pList, L"Everyone", L"All users and groups can perform the action",
                   IMAGE_GROUP, id);
            continue;
        }
        // Groups are searched before users, and an ID found among the groups is not looked for
        // again, so each ID gives one row at most. The row's icon follows from the list that
        // matched.
        bool found = false;
        for (const VRO::TGroup& group : groups)
            if (group.m_nID == id)
            {
                AddRow(m_pList, wxString(group.m_strName), wxString(group.m_strDescription),
                       IMAGE_GROUP, id);
                found = true;
                break;
            }
        if (found)
            continue;
        for (const VRO::TUser& user : users)
            if (user.m_nID == id)
            {
                AddRow(m_pList, wxString(user.m_strName), wxString(user.m_strDescription),
                       IMAGE_USER, id);
                break;
            }
    }
    return true;
}

void CIssueActionWizOperatorsPg::GetOperatorIDs(VCM::CArray<unsigned int>& ids) const
{
    ReadRows(m_pList, &ids, nullptr);
}

void CIssueActionWizOperatorsPg::GetOperatorNames(VCM::CArray<VCM::CString>& names) const
{
    ReadRows(m_pList, nullptr, &names);
}

// The IDs already listed are handed to the dialog, because AppendRows does not compare new IDs
// with existing rows. Cancelling changes nothing, and so does a failed read after OK, as
// AppendRows adds rows only once it has the users and groups.
void CIssueActionWizOperatorsPg::OnNew(wxCommandEvent&)
{
    VCM::CArray<unsigned int> listed;
    ReadRows(m_pList, &listed, nullptr);
    CIssueUserSelectionDlg dialog(this, m_pWizard->GetConnection(), listed, false, true, false);
    if (dialog.ShowModal() != wxID_OK)
        return;
    VCM::CArray<unsigned int> chosen;
    dialog.GetUserIDs(chosen);
    AppendRows(chosen);
}

void CIssueActionWizOperatorsPg::OnDelete(wxCommandEvent&)
{
    // Changes only the list on the page. The operators are read from the rows that remain when
    // GetOperatorIDs or GetOperatorNames is called.
    RemoveSelected(m_pList, L"Are you sure you want to remove the selected users/groups?",
                   L"Remove Valid Operators", L"MsgIssueActionRemoveValidOperators");
}

void CIssueActionWizOperatorsPg::OnUpdateDelete(wxUpdateUIEvent& event)
{
    event.Enable(m_pList->GetSelectedItemCount() > 0);
}

// ---- mandatory fields -----------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CIssueActionWizMandFieldsPg,
                    CWizardPage) EVT_BUTTON(wxID_NEW, CIssueActionWizMandFieldsPg::OnNew)
    EVT_BUTTON(kActionPageDelete, CIssueActionWizMandFieldsPg::OnDelete)
        EVT_UPDATE_UI(kActionPageDelete, CIssueActionWizMandFieldsPg::OnUpdateDelete)
            wxEND_EVENT_TABLE()

                CIssueActionWizMandFieldsPg::CIssueActionWizMandFieldsPg(CIssueActionWizard* wizard)
    : CWizardPage(wizard, L"Mandatory Fields",
                  L"Which fields must be specified before the action can be performed?"),
      m_pWizard(wizard)
{
    // Same order as on the operators page: the list first, then the stored fields of an existing
    // action, then the layout. m_bFilled is set only when there are fields to read.
    m_pList = MakeReportList(this, L"Field Name", L"Field Label");
    if (!wizard->CreateAction() && wizard->GetOrigAction().MandatoryFields.GetCount() > 0)
        m_bFilled = AppendRows(wizard->GetOrigAction().MandatoryFields);
    LayOutListPage(this, m_pList);
}

// Looks up each ID on the server and adds a row for each field found; unknown IDs are left out
// without making the result false. With IDs 3, 8, 5 and no field 8, the rows are 3 and 5, in that
// order.
bool CIssueActionWizMandFieldsPg::AppendRows(const VCM::CArray<unsigned int>& ids)
{
    VRM::CConnectionProxy* proxy = m_pWizard->GetConnection();
    if (!proxy || !proxy->IsConnected())
        return false;
    std::vector<VRO::TIssueField> fields;
    // Tells a call that ran but got no connection or no field enumeration from one that did its
    // work. Without it, both would look like success with an empty result.
    bool listed = false;
    VCM::CString error;
    if (!AdminCall(
            proxy, L"Reading the issue fields...",
            [&]
            {
                VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
                if (!connection.IsOk())
                    return;
                VCM::TObjectInvokeRef<VRO::CIssueFieldEnum> list =
                    connection->GetIssueFieldEnum().DynamicCast<VRO::CIssueFieldEnum>();
                listed = list.IsOk();
                if (!listed)
                    return;
                for (int i = 0; i < ids.GetCount(); ++i)
                {
                    VRO::TIssueField field;
                    if (list->GetByID(ids[i], field))
                        fields.push_back(field);
                }
            },
            error) ||
        !listed)
        return false;
    // Rows are added only after the call has succeeded, so a failure on the way leaves the list as
    // it was rather than partly extended.
    for (const VRO::TIssueField& field : fields)
        AddRow(m_pList, wxString(field.Name), wxString(field.Label), IMAGE_ISSUE_FIELD, field.ID);
    return true;
}

void CIssueActionWizMandFieldsPg::GetFieldIDs(VCM::CArray<unsigned int>& ids) const
{
    ReadRows(m_pList, &ids, nullptr);
}

void CIssueActionWizMandFieldsPg::GetFieldNames(VCM::CArray<VCM::CString>& names) const
{
    ReadRows(m_pList, nullptr, &names);
}

// Works like the operators page, but also gives the dialog the wizard's issue type. The chosen
// fields are read by AppendRows in a server call of their own, and rows already listed stay in
// place.
void CIssueActionWizMandFieldsPg::OnNew(wxCommandEvent&)
{
    VCM::CArray<unsigned int> listed;
    ReadRows(m_pList, &listed, nullptr);
    CIssueFieldSelectionDlg dialog(this, m_pWizard->GetConnection(), m_pWizard->GetTypeID(), listed,
                                   0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    VCM::CArray<unsigned int> chosen;
    dialog.GetSelectedFields(chosen);
    AppendRows(chosen);
}

void CIssueActionWizMandFieldsPg::OnDelete(wxCommandEvent&)
{
    RemoveSelected(m_pList, L"Are you sure you want to remove the selected field(s)?",
                   L"Remove Mandatory Fields", L"MsgIssueAcionDeleteMandFields");
}

void CIssueActionWizMandFieldsPg::OnUpdateDelete(wxUpdateUIEvent& event)
{
    // Follows the list's present selection, so the button goes grey again once RemoveSelected has
    // taken out the selected rows.
    event.Enable(m_pList->GetSelectedItemCount() > 0);
}

} // namespace TARNIX::VWX
