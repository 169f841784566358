/*
 * Edits a list of issue requirements, one per user or group, in controls placed on a property
 * page. m_aOwn and m_aParent hold the requirements, and the inherit box decides which of the two
 * is shown; edits go to m_aOwn alone. UpdateUserList fills the list and selects its first row,
 * then UpdateTypeList shows the selected requirement and UpdateControlsReadOnly sets what can be
 * used. The selected row number is the index into the array, so the list and the array must change
 * together. CreatePermissionControls has to run before the other updates, as they use the controls
 * it makes.
 */
#include "vwxadmin/VWXIssuePermissionsCtrl.h"

#include "vdb/VDBPermissions.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/issuecontrols/VWXIssueTypesCheckList.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

void IssueReqWarn(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

} // namespace

// The control is a plain class, so this object receives the page's events for it. Deriving from
// wxEvtHandler lets wx drop the bindings by itself when the sink is destroyed, so a page that
// lives longer does not call into a control that is gone.
class CIssuePermissionsCtrl::CEvents : public wxEvtHandler
{
public:
    explicit CEvents(CIssuePermissionsCtrl& ctrl) : m_rCtrl(ctrl) {}
    void OnInherit(wxCommandEvent& event) { m_rCtrl.DoInheritFromParentCheck(event.IsChecked()); }
    void OnMerged(wxCommandEvent& event) { m_rCtrl.DoMergedIssuesCheck(event.IsChecked()); }
    void OnFully(wxCommandEvent& event) { m_rCtrl.DoFullyIntegratedCheck(event.IsChecked()); }
    void OnSelected(wxListEvent&) { m_rCtrl.DoUserSelected(); }
    void OnType(wxCommandEvent&) { m_rCtrl.DoPermissionCheck(); }
    void OnAdd(wxCommandEvent&) { m_rCtrl.DoAdd(); }
    void OnRemove(wxCommandEvent&) { m_rCtrl.DoDelete(); }
    void OnUpdateAdd(wxUpdateUIEvent& event) { event.Enable(m_rCtrl.EnableAdd()); }
    void OnUpdateRemove(wxUpdateUIEvent& event) { event.Enable(m_rCtrl.EnableDelete()); }

private:
    CIssuePermissionsCtrl& m_rCtrl;
};

// Defined here and not in the header because the unique_ptr member needs the complete CEvents type
// to destroy it.
CIssuePermissionsCtrl::CIssuePermissionsCtrl() = default;
CIssuePermissionsCtrl::~CIssuePermissionsCtrl() = default;

void CIssuePermissionsCtrl::BindIssuePermissionEvents(wxWindow* page)
{
    m_pEvents = std::make_unique<CEvents>(*this);
    CEvents* sink = m_pEvents.get();
    page->Bind(wxEVT_CHECKBOX, &CEvents::OnInherit, sink, ID_INHERIT);
    page->Bind(wxEVT_CHECKBOX, &CEvents::OnMerged, sink, ID_MERGED);
    page->Bind(wxEVT_CHECKBOX, &CEvents::OnFully, sink, ID_FULLY_MERGED);
    page->Bind(wxEVT_LIST_ITEM_SELECTED, &CEvents::OnSelected, sink);
    page->Bind(wxEVT_CHECKLISTBOX, &CEvents::OnType, sink);
    page->Bind(wxEVT_BUTTON, &CEvents::OnAdd, sink, wxID_NEW);
    page->Bind(wxEVT_BUTTON, &CEvents::OnRemove, sink, wxID_CLEAR);
    page->Bind(wxEVT_UPDATE_UI, &CEvents::OnUpdateAdd, sink, wxID_NEW);
    page->Bind(wxEVT_UPDATE_UI, &CEvents::OnUpdateRemove, sink, wxID_CLEAR);
}

void CIssuePermissionsCtrl::CreatePermissionControls(
    wxWindow* parent, wxSizer* sizer, VRO::CReposViewProxy* repos, bool noParent,
    const VCM::CArray<VRO::TIssuePermission>& own,
    const VCM::CArray<VRO::TIssuePermission>& parentReqs, bool readOnly)
{
    m_pParent = parent;
    m_pRepos = repos;
    m_bNoParent = noParent;
    m_aOwn = own;
    m_aParent = parentReqs;
    m_bReadOnly = readOnly;
    if (!noParent)
    {
        m_pInherit = new wxCheckBox(parent, ID_INHERIT, L"Inherit requirements from parent");
        // A read-only control keeps what it shows: its inheritance as well.
        m_pInherit->Enable(!readOnly);
    }
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_pAdd = new wxButton(parent, wxID_NEW, L"&Add");
    m_pRemove = new wxButton(parent, wxID_CLEAR, L"&Remove");
    buttons->Add(m_pAdd, 0);
    buttons->Add(m_pRemove, 0, wxTOP, 7);
    m_pList = new CUserGroupList(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, true);
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    m_pTypes = new CIssueTypesCheckListBox(parent, connection);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_pList, 1, wxEXPAND);
    row->Add(buttons, 0, wxLEFT, 10);
    if (m_pInherit)
        sizer->Add(m_pInherit, 0, wxBOTTOM, 10);
    sizer->Add(row, 1, wxEXPAND | wxBOTTOM, 10);
    m_pMerged = new wxCheckBox(parent, ID_MERGED, L"Merged Issues acceptable as equivalent");
    m_pFullyMerged = new wxCheckBox(parent, ID_FULLY_MERGED, L"Fully merged issues are required");
    sizer->Add(m_pMerged, 0, wxBOTTOM, 10);
    sizer->Add(m_pFullyMerged, 0, wxBOTTOM, 10);
    sizer->Add(new wxStaticText(parent, wxID_ANY,
                                L"Tick the issue types for which at least one active issue must "
                                L"be\nassociated when submitting a change."),
               0, wxBOTTOM, 10);
    sizer->Add(m_pTypes, 0, wxEXPAND);
    // Comes before UpdateUserList, whose call to UpdateTypeList asks this box whether it is filled
    // and sets its ticks.
    m_pTypes->Initialise();
    // No own requirements means the object inherits, so the control opens showing the parent's;
    // with one or more it opens on its own.
    UpdateUserList(m_aOwn.GetCount() == 0);
}

// Without a parent there is no box, and the answer is then false.
bool CIssuePermissionsCtrl::Inheriting() const
{
    return m_pInherit && m_pInherit->IsChecked();
}

// Gives -1 when no row is selected or the list has not been made yet, so callers test for a
// negative row before indexing.
long CIssuePermissionsCtrl::Selected() const
{
    return m_pList ? m_pList->GetFirstSelected() : -1;
}

// Refills the list from one of the two arrays. Switching to inheritance leaves m_aOwn as it is, so
// unticking the box later brings back the own requirements; the parent's are taken over only when
// there are none.
void CIssuePermissionsCtrl::UpdateUserList(bool inherit)
{
    m_pList->Reset();
    const VCM::CArray<VRO::TIssuePermission>* source = &m_aParent;
    if (inherit)
    {
        // The box must be set before UpdateTypeList runs, since Inheriting reads it to choose the
        // array. SetValue sends no checkbox event, so this does not come back through
        // DoInheritFromParentCheck.
        if (m_pInherit)
            m_pInherit->SetValue(true);
    }
    else
    {
        if (m_pInherit)
            m_pInherit->SetValue(false);
        // Leaving inheritance starts from the parent's requirements, kept as the own ones.
        if (m_aOwn.GetCount() == 0)
            m_aOwn = m_aParent;
        source = &m_aOwn;
    }
    VRM::IConnectionProxyBase* proxy = m_pRepos ? m_pRepos->GetConnection() : nullptr;
    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
    // A connection that dropped connects again first.
    if (!ConnectForUsers(proxy))
        IssueReqWarn(L"Failed to connect to server.\nUnable to show Issue Permissions");
    else
    {
        ReadUsersAndGroups(proxy, &users, &groups);
        for (int i = 0; i < source->GetCount(); ++i)
        {
            const unsigned int id = (*source)[i].UserID;
            // This ID is not looked up: its row is made here, and the searches below are skipped.
            if (id == VDB::N_EVERYONE_USER_ID)
            {
                VRO::TGroup everyone;
                everyone.m_nID = 0;
                everyone.m_strName = L"Everyone";
                everyone.m_strDescription = L"This group includes all users";
                m_pList->AddGroup(everyone, 0);
                continue;
            }
            // Groups first: an ID both lists know shows as the group.
            bool found = false;
            for (const VRO::TGroup& group : groups)
                if (group.m_nID == id)
                {
                    m_pList->AddGroup(group, 0);
                    found = true;
                    break;
                }
            for (size_t u = 0; !found && u < users.size(); ++u)
                if (users[u].m_nID == id)
                {
                    m_pList->AddUser(users[u], 0);
                    found = true;
                }
            // An ID that neither list knows still gets a row. Leaving it out would shift the later
            // rows: with requirements 0, 1 and 2 and number 1 unknown, row 1 would show
            // requirement 2 but edit requirement 1.
            if (!found)
            {
                VRO::TUser gone;
                gone.m_nID = id;
                gone.m_strName = L"[Deleted User]";
                gone.m_strDescription = L"The user has been deleted";
                m_pList->AddUser(gone, 0);
            }
        }
    }
    if (m_pList->GetItemCount() > 0)
        m_pList->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // Called directly, so the details are right even if the selection event is not bound yet.
    UpdateTypeList();
    UpdateControlsReadOnly();
}

// Shows the requirement of the selected row, or clears the ticks and disables the controls when
// there is none. An inherited requirement is shown but cannot be edited.
void CIssuePermissionsCtrl::UpdateTypeList()
{
    const long row = Selected();
    const VCM::CArray<VRO::TIssuePermission>& source = Inheriting() ? m_aParent : m_aOwn;
    if (row < 0 || row >= source.GetCount())
    {
        m_pMerged->Enable(false);
        m_pFullyMerged->Enable(false);
        m_pTypes->Enable(false);
        m_pTypes->SetCheckedTypes(VCM::CArray<unsigned int>());
        return;
    }
    const VRO::TIssuePermission& req = source[static_cast<int>(row)];
    const bool editable = !Inheriting() && !m_bReadOnly;
    m_pMerged->Enable(editable);
    m_pFullyMerged->Enable(editable);
    // Types never read cannot be ticked: the requirement keeps the ones it has.
    m_pTypes->Enable(editable && m_pTypes->IsFilled());
    // SetValue raises no checkbox event, so showing a requirement does not pass through the
    // handlers that set m_bDirty.
    m_pMerged->SetValue(req.MergedIssuesAcceptable);
    m_pFullyMerged->SetValue(req.FullyMergedRequired);
    m_pTypes->SetCheckedTypes(req.TypeIDs);
}

// Run after UpdateTypeList by its callers. It leaves the type list alone, because whether that can
// be used also depends on its having been filled, which UpdateTypeList looks at.
void CIssuePermissionsCtrl::UpdateControlsReadOnly()
{
    const bool enable = !m_bReadOnly && !Inheriting();
    m_pAdd->Enable(enable);
    m_pRemove->Enable(enable);
    m_pMerged->Enable(enable && Selected() >= 0);
    m_pFullyMerged->Enable(enable && Selected() >= 0);
}

// Writes the details back to the selected own requirement. While inheriting, the row counts in
// m_aParent, so the same index in m_aOwn could be a different user's requirement; hence the early
// return.
void CIssuePermissionsCtrl::SaveIssuePermissions()
{
    const long row = Selected();
    if (m_bReadOnly || Inheriting() || row < 0 || row >= m_aOwn.GetCount())
        return;
    VRO::TIssuePermission& req = m_aOwn[static_cast<int>(row)];
    req.MergedIssuesAcceptable = m_pMerged->GetValue();
    req.FullyMergedRequired = m_pFullyMerged->GetValue();
    // Without the server's type list the ticks say nothing: the stored types stay.
    if (m_pTypes->IsFilled())
        m_pTypes->GetCheckedTypes(req.TypeIDs);
}

bool CIssuePermissionsCtrl::GetPermissions(VCM::CArray<VRO::TIssuePermission>& reqs) const
{
    // m_aOwn may still hold requirements kept for unticking the box, and these must not be sent
    // while the object inherits.
    if (Inheriting())
        reqs.RemoveAll();
    else
        reqs = m_aOwn;
    return true;
}

bool CIssuePermissionsCtrl::CheckPermissions()
{
    if (Inheriting() || (m_pList && m_pList->GetItemCount() > 0))
        return true;
    IssueReqWarn(L"You must specify issue permissions for one or more users/groups.");
    return false;
}

void CIssuePermissionsCtrl::DoInheritFromParentCheck(bool ticked)
{
    if (m_bReadOnly)
    {
        // A read-only control keeps its state; the box only follows it back.
        if (m_pInherit)
            m_pInherit->SetValue(!ticked);
        return;
    }
    // Counts as a change in both directions, even if the box is ticked and then cleared again.
    m_bDirty = true;
    UpdateUserList(ticked);
}

// Stores the one flag in the selected requirement at once. The range test guards the index, as no
// row may be selected.
void CIssuePermissionsCtrl::DoMergedIssuesCheck(bool ticked)
{
    if (m_bReadOnly || Inheriting())
        return;
    m_bDirty = true;
    const long row = Selected();
    if (row >= 0 && row < m_aOwn.GetCount())
        m_aOwn[static_cast<int>(row)].MergedIssuesAcceptable = ticked;
}

// Independent of the merged flag: ticking this box changes neither the other box nor its stored
// value.
void CIssuePermissionsCtrl::DoFullyIntegratedCheck(bool ticked)
{
    if (m_bReadOnly || Inheriting())
        return;
    m_bDirty = true;
    const long row = Selected();
    if (row >= 0 && row < m_aOwn.GetCount())
        m_aOwn[static_cast<int>(row)].FullyMergedRequired = ticked;
}

// Nothing is saved for the row being left, because the tick handlers have already written its
// edits to m_aOwn.
void CIssuePermissionsCtrl::DoUserSelected()
{
    UpdateTypeList();
    UpdateControlsReadOnly();
}

void CIssuePermissionsCtrl::DoPermissionCheck()
{
    if (m_bReadOnly || Inheriting())
        return;
    m_bDirty = true;
    SaveIssuePermissions();
}

// Lets the user pick one user or group and adds a requirement for it. The requirement gets just
// the ID here, its other fields keeping the record's defaults until they are edited. A cancelled
// dialog, or one without a selection, changes nothing.
void CIssuePermissionsCtrl::DoAdd()
{
    if (!EnableAdd())
        return;
    VCM::CArray<unsigned int> listed;
    for (long row = 0; row < m_pList->GetItemCount(); ++row)
        listed.Add(m_pList->GetItemUserID(row));
    VRM::IConnectionProxyBase* proxy = m_pRepos ? m_pRepos->GetConnection() : nullptr;
    CUserSelectionDlg dialog(m_pParent, proxy, listed, true, true, false, true, true);
    if (dialog.ShowModal() != wxID_OK)
        return;
    VRO::TUser user;
    VRO::TGroup group;
    VRO::TIssuePermission req;
    if (dialog.GetSelectedUser(user))
    {
        // The row is added before the requirement, so the count passed is the index the
        // requirement is about to get: with two own requirements it is 2, and m_aOwn.Add then
        // fills index 2.
        req.UserID = user.m_nID;
        m_pList->AddUser(user, static_cast<unsigned int>(m_aOwn.GetCount()));
    }
    else if (dialog.GetSelectedGroup(group))
    {
        req.UserID = group.m_nID;
        m_pList->AddGroup(group, static_cast<unsigned int>(m_aOwn.GetCount()));
    }
    else
        return;
    m_bDirty = true;
    m_aOwn.Add(req);
    UpdateTypeList();
    UpdateControlsReadOnly();
}

// Removes the same index from the array and the list, so later rows keep matching: after row 1 of
// three goes, the former row 2 is number 1 in both. Removing the last one leaves the list empty,
// which CheckPermissions refuses unless the object inherits.
void CIssuePermissionsCtrl::DoDelete()
{
    // Taken once, before anything is removed, because removing the row changes the selection.
    const long row = Selected();
    if (!EnableDelete() || row < 0 || row >= m_aOwn.GetCount())
        return;
    m_aOwn.RemoveAt(static_cast<int>(row));
    m_pList->RemoveItem(row);
    UpdateTypeList();
    UpdateControlsReadOnly();
    m_bDirty = true;
}

// Serves both the button's update event and DoAdd itself, so a direct call obeys the same
// condition as the button.
bool CIssuePermissionsCtrl::EnableAdd() const
{
    return !m_bReadOnly && !Inheriting();
}

bool CIssuePermissionsCtrl::EnableDelete() const
{
    return !m_bReadOnly && !Inheriting() && Selected() >= 0;
}

} // namespace TARNIX::VWX
