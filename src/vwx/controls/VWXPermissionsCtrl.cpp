/*
 * Edits the rights of users and groups, held as one word per list row. CreatePermissionControls
 * copies the caller's arrays and builds the controls, then UpdateUserList fills the rows from the
 * own entries or the parent's. From then on the row data is the working copy: selecting a row
 * shows its word as ticks, a tick writes the word back, and GetPermissions reads the rows out.
 * BindPermissionEvents routes the page's events here, and the handlers need the controls to exist
 * by the time an event arrives.
 */
#include "vwx/controls/VWXPermissionsCtrl.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/sizer.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

void Warn(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

// A null source gives an empty array.
void CopyInto(VCM::CArray<unsigned int>& to, const VCM::CArray<unsigned int>* from)
{
    to.RemoveAll();
    if (from)
        for (int i = 0; i < from->GetCount(); ++i)
            to.Add((*from)[i]);
}

} // namespace

CPermissionsCtrl::CPermissionsCtrl() = default;
CPermissionsCtrl::~CPermissionsCtrl() = default;

void CPermissionsCtrl::CreatePermissionControls(
    wxWindow* parent, wxSizer* sizer, VRM::IConnectionProxyBase* proxy, bool noParent,
    VDB::TPermissionType type, const VCM::CArray<unsigned int>* ownIds,
    const VCM::CArray<unsigned int>* ownRights, const VCM::CArray<unsigned int>* parentIds,
    const VCM::CArray<unsigned int>* parentRights, bool readOnly)
{
    // Parent and proxy are kept as plain pointers and used again by DoAdd and by each refill, so
    // both must live as long as the controls are in use.
    m_pParent = parent;
    m_pProxy = proxy;
    m_eType = type;
    m_bNoParent = noParent;
    m_bReadOnly = readOnly;
    CopyInto(m_aOwnIDs, ownIds);
    CopyInto(m_aOwnRights, ownRights);
    CopyInto(m_aParentIDs, parentIds);
    CopyInto(m_aParentRights, parentRights);

    if (!noParent)
    {
        m_pInherit = new wxCheckBox(parent, ID_INHERIT, L"Inherit permissions from parent");
        m_pInherit->Enable(!readOnly);
    }
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_pAdd = new wxButton(parent, wxID_NEW, L"&Add");
    m_pRemove = new wxButton(parent, wxID_CLEAR, L"&Remove");
    buttons->Add(m_pAdd, 0);
    buttons->Add(m_pRemove, 0, wxTOP, 7);
    m_pList = new CUserGroupList(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, true);
    m_pRights =
        new wxCheckListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);

    // The table ends at PERMISSION_END. Labels and m_aOffered are filled in step, so check-list
    // row i stands for m_aOffered[i]. UpdateAccessList and SaveAccessListPermissions rely on that;
    // sorting the check list would break it.
    m_aOffered.RemoveAll();
    m_nDefaultRights = 0;
    for (const VDB::TPermissionDetail* row = VDB::s_atPermissionDtls;
         row->m_ePermission != VDB::PERMISSION_END; ++row)
    {
        if ((row->m_nTypeMask & type) == 0)
            continue;
        m_pRights->Append(row->m_szLabel);
        m_aOffered.Add(row->m_ePermission);
        if (row->m_bDefault)
            m_nDefaultRights |= row->m_ePermission;
    }
    // Tall enough for every right it offers (at least 160 pixels), so that none hides below
    // the others at the page's first size; it grows with the page beside the list of users.
    m_pRights->SetMinSize(wxSize(-1, std::max(160, m_pRights->GetBestSize().GetHeight())));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_pList, 1, wxEXPAND);
    row->Add(buttons, 0, wxLEFT, 10);
    row->SetMinSize(300, 100);
    if (m_pInherit)
        sizer->Add(m_pInherit, 0, wxBOTTOM, 10);
    sizer->Add(row, 1, wxEXPAND);
    sizer->Add(m_pRights, 1, wxEXPAND | wxTOP | wxBOTTOM, 10);

    // No own entries at creation means that the rights are inherited.
    UpdateUserList(m_aOwnIDs.GetCount() == 0);
}

// The handlers of the page's events, which the toolkit lets go of when they are destroyed.
class CPermissionsCtrl::CEvents : public wxEvtHandler
{
public:
    explicit CEvents(CPermissionsCtrl& ctrl) : m_rCtrl(ctrl) {}
    void OnInherit(wxCommandEvent& event) { m_rCtrl.DoInheritFromParentCheck(event.IsChecked()); }
    void OnSelected(wxListEvent&) { m_rCtrl.DoUserSelected(); }
    void OnRight(wxCommandEvent&) { m_rCtrl.DoPermissionCheck(); }
    void OnAdd(wxCommandEvent&) { m_rCtrl.DoAdd(); }
    void OnRemove(wxCommandEvent&) { m_rCtrl.DoDelete(); }
    void OnUpdateAdd(wxUpdateUIEvent& event) { event.Enable(m_rCtrl.EnableAdd()); }
    void OnUpdateRemove(wxUpdateUIEvent& event) { event.Enable(m_rCtrl.EnableDelete()); }

private:
    // The control owns this sink through m_pEvents, so the sink does not outlive it.
    CPermissionsCtrl& m_rCtrl;
};

void CPermissionsCtrl::BindPermissionEvents(wxWindow* page)
{
    m_pEvents = std::make_unique<CEvents>(*this);
    CEvents* sink = m_pEvents.get();
    page->Bind(wxEVT_CHECKBOX, &CEvents::OnInherit, sink, ID_INHERIT);
    // Bound without an id: any list or check list on the page whose event reaches it lands here,
    // while the tick box and the buttons are told apart by id.
    page->Bind(wxEVT_LIST_ITEM_SELECTED, &CEvents::OnSelected, sink);
    page->Bind(wxEVT_CHECKLISTBOX, &CEvents::OnRight, sink);
    page->Bind(wxEVT_BUTTON, &CEvents::OnAdd, sink, wxID_NEW);
    page->Bind(wxEVT_BUTTON, &CEvents::OnRemove, sink, wxID_CLEAR);
    page->Bind(wxEVT_UPDATE_UI, &CEvents::OnUpdateAdd, sink, wxID_NEW);
    page->Bind(wxEVT_UPDATE_UI, &CEvents::OnUpdateRemove, sink, wxID_CLEAR);
}

// Without a tick box the answer is no.
bool CPermissionsCtrl::Inheriting() const
{
    return m_pInherit && m_pInherit->IsChecked();
}

// Refills the rows from the arrays taken at creation. Edits change the rows and not those arrays,
// so switching inheritance starts again from the original entries. With no own entries the
// parent's rows show even when inherit is off, as a start for editing.
void CPermissionsCtrl::UpdateUserList(bool inherit)
{
    m_pList->Reset();
    const VCM::CArray<unsigned int>* ids = &m_aOwnIDs;
    const VCM::CArray<unsigned int>* rights = &m_aOwnRights;
    if (inherit || m_aOwnIDs.GetCount() == 0)
    {
        ids = &m_aParentIDs;
        rights = &m_aParentRights;
    }
    // SetValue sends no event, so this does not come back through DoInheritFromParentCheck.
    if (m_pInherit)
        m_pInherit->SetValue(inherit);

    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
    // A connection that dropped connects again first.
    if (!ConnectForUsers(m_pProxy))
        Warn(L"Failed to connect to server.\nUnable to show permissions");
    else
    {
        ReadUsersAndGroups(m_pProxy, &users, &groups);
        for (int i = 0; i < ids->GetCount(); ++i)
        {
            const unsigned int id = (*ids)[i];
            // An ID without a matching word gets 0, which makes it a user with no rights.
            const unsigned int word = i < rights->GetCount() ? (*rights)[i] : 0;
            // This bit alone decides whether the ID is looked up among the groups or the users.
            if (word & VDB::PERMISSION_GROUP)
            {
                VRO::TGroup group;
                group.m_nID = id;
                bool found = false;
                // Everyone is named here and not looked up among the groups read from the server.
                if (id == VDB::N_EVERYONE_USER_ID)
                {
                    group.m_strName = L"Everyone";
                    group.m_strDescription = L"This group includes all users";
                    found = true;
                }
                for (size_t g = 0; !found && g < groups.size(); ++g)
                    if (groups[g].m_nID == id)
                    {
                        group = groups[g];
                        found = true;
                    }
                if (!found)
                {
                    // Still added below with its stored ID and word, so an entry whose group is
                    // gone stays listed. Deleted users are treated the same way.
                    group.m_strName = L"[Deleted Group]";
                    group.m_strDescription = L"The group has been deleted";
                }
                m_pList->AddGroup(group, word);
                continue;
            }
            VRO::TUser user;
            user.m_nID = id;
            bool found = false;
            for (size_t u = 0; !found && u < users.size(); ++u)
                if (users[u].m_nID == id)
                {
                    user = users[u];
                    found = true;
                }
            if (!found)
            {
                user.m_strName = L"[Deleted User]";
                user.m_strDescription = L"The user has been deleted";
            }
            m_pList->AddUser(user, word);
        }
    }
    // The selection comes before the two updates because both read it: one for the ticks to show,
    // the other for whether Remove applies.
    if (m_pList->GetItemCount() > 0)
        m_pList->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    UpdateAccessList();
    UpdateControlsReadOnly();
}

// Shows the selected row's word as ticks; with no selection they are cleared and disabled. Check
// sends no event, so showing a row does not count as a change. Inherited or read-only rights stay
// visible but locked.
void CPermissionsCtrl::UpdateAccessList()
{
    if (!m_pRights)
        return;
    const long row = m_pList->GetFirstSelected();
    if (row < 0)
    {
        for (unsigned int i = 0; i < m_pRights->GetCount(); ++i)
            m_pRights->Check(i, false);
        m_pRights->Enable(false);
        return;
    }
    const unsigned int word = m_pList->GetItemData(row);
    for (int i = 0; i < m_aOffered.GetCount(); ++i)
        m_pRights->Check(static_cast<unsigned int>(i), (word & m_aOffered[i]) != 0);
    m_pRights->Enable(!m_bReadOnly && !Inheriting());
}

// Sets the buttons at once, by the same rules the update handlers apply later.
void CPermissionsCtrl::UpdateControlsReadOnly()
{
    const bool enable = !Inheriting();
    m_pAdd->Enable(enable && EnableAdd());
    m_pRemove->Enable(enable && EnableDelete());
}

// Rebuilds the word from the ticks, starting from the group bit, which has to be added separately:
// a group with offered bits 2 and 8 ticked would get 1 + 2 + 8 = 11. Bits outside the offered
// rights are not carried over. Inherited rows are left alone, as they show the parent's rights.
void CPermissionsCtrl::SaveAccessListPermissions()
{
    const long row = m_pList->GetFirstSelected();
    if (Inheriting() || row < 0)
        return;
    unsigned int word = m_pList->ItemIsGroup(row) ? 1u : 0u; // the group bit
    for (int i = 0; i < m_aOffered.GetCount(); ++i)
        if (m_pRights->IsChecked(static_cast<unsigned int>(i)))
            word |= m_aOffered[i];
    m_pList->SetItemData(row, word);
}

// Index i of both arrays describes one row. Inheriting gives two empty arrays, the form that
// CreatePermissionControls takes as inheriting.
bool CPermissionsCtrl::GetPermissions(VCM::CArray<unsigned int>& ids,
                                      VCM::CArray<unsigned int>& rights) const
{
    ids.RemoveAll();
    rights.RemoveAll();
    if (Inheriting())
        return true;
    for (long row = 0; row < m_pList->GetItemCount(); ++row)
    {
        ids.Add(m_pList->GetItemUserID(row));
        rights.Add(m_pList->GetItemData(row));
    }
    return true;
}

// The full check, including the rule that any other right needs read as well.
bool CPermissionsCtrl::CheckPermissions()
{
    return Check(true);
}

// Leaves out the read rule: the list must not be empty, and someone must hold the permission
// right.
bool CPermissionsCtrl::CheckLockOut()
{
    return Check(false);
}

// Warns and stops at the first broken rule. Inherited rights pass without a look at the rows.
bool CPermissionsCtrl::Check(bool readRule)
{
    if (Inheriting())
        return true;
    const long count = m_pList->GetItemCount();
    if (count == 0)
    {
        Warn(L"You must specify permissions for one or more users/groups.");
        return false;
    }
    bool permissions = false;
    for (long row = 0; row < count; ++row)
    {
        // With the group bit left in, a group without rights would seem to hold one and fail the
        // read rule.
        const unsigned int word = m_pList->GetItemData(row) & ~VDB::PERMISSION_GROUP;
        if (readRule && word != 0 && (word & VDB::PERMISSION_READ) == 0)
        {
            Warn(L"You must include the 'read' permission rights when including any other "
                 L"rights.");
            return false;
        }
        // One row anywhere in the list is enough.
        permissions = permissions || (word & VDB::PERMISSION_PERMISSIONS) != 0;
    }
    if (!permissions)
    {
        Warn(L"One or more users/groups must have permission rights.");
        return false;
    }
    return true;
}

void CPermissionsCtrl::DoInheritFromParentCheck(bool ticked)
{
    // Marked here and not in UpdateUserList, which also does the first fill.
    m_bDirty = true;
    UpdateUserList(ticked);
}

void CPermissionsCtrl::DoUserSelected()
{
    UpdateAccessList();
}

void CPermissionsCtrl::DoPermissionCheck()
{
    // The tick is written to the row at once, so changing the selection afterwards loses nothing.
    m_bDirty = true;
    SaveAccessListPermissions();
}

void CPermissionsCtrl::DoAdd()
{
    VCM::CArray<unsigned int> listed;
    for (long row = 0; row < m_pList->GetItemCount(); ++row)
        listed.Add(m_pList->GetItemUserID(row));
    CUserSelectionDlg dialog(m_pParent, m_pProxy, listed, true, true, false, true, true);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Reached only after OK, so cancelling leaves the flag alone.
    m_bDirty = true;
    VRO::TUser user;
    VRO::TGroup group;
    // New rows start with the default rights of the type. A group also needs the group bit, by
    // which UpdateUserList and Check tell it from a right or a user.
    if (dialog.GetSelectedUser(user))
        m_pList->AddUser(user, m_nDefaultRights);
    else if (dialog.GetSelectedGroup(group))
        m_pList->AddGroup(group, m_nDefaultRights | VDB::PERMISSION_GROUP);
}

void CPermissionsCtrl::DoDelete()
{
    const long row = m_pList->GetFirstSelected();
    if (row < 0)
        return;
    m_pList->RemoveItem(row);
    // The selection may have gone with the row, so the ticks are worked out again.
    UpdateAccessList();
    m_bDirty = true;
}

bool CPermissionsCtrl::EnableAdd() const
{
    return !m_bReadOnly && !Inheriting();
}

// Exactly one row must be selected, as DoDelete removes just the first selected one.
bool CPermissionsCtrl::EnableDelete() const
{
    if (m_bReadOnly || Inheriting())
        return false;
    return m_pList->GetSelectedItemCount() == 1;
}

} // namespace TARNIX::VWX
