/*
 * Shows the end users of an issue as rows and hands them back as IDs or names. The constructor and
 * OnNew both add rows through AppendRows, which connects, reads both lists and gives each ID a
 * name, description and image. The ID in the item data is the only link from a row to its user or
 * group, so the rows themselves are the stored state. OnNew passes the current IDs to the dialog,
 * which leaves them out of its choices.
 */
#include "vwx/controls/VWXUsersListCtrl.h"

#include "vdb/VDBPermissions.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"

namespace TARNIX::VWX
{

CUsersListCtrl::CUsersListCtrl(wxWindow* parent, VRM::IConnectionProxyBase* proxy,
                               const VCM::CArray<unsigned int>& ids, bool allowOperator,
                               bool allowOwner, bool allowNone, bool allowEveryone)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT), m_pProxy(proxy),
      m_bAllowOperator(allowOperator), m_bAllowOwner(allowOwner), m_bAllowNone(allowNone),
      m_bAllowEveryone(allowEveryone)
{
    InsertColumn(0, L"User/Group Name", wxLIST_FORMAT_LEFT, 145);
    InsertColumn(1, L"Description", wxLIST_FORMAT_LEFT, 300);
    if (CFrameBase* frame = wxGetApp().GetFrame())
        SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
    // An empty list counts as filled at once, without connecting. This flag is set only here, so
    // rows added later by OnNew don't turn an unread list into a filled one.
    m_bFilled = ids.GetCount() == 0 || AppendRows(ids);
}

CUsersListCtrl::~CUsersListCtrl() = default;

bool CUsersListCtrl::AppendRows(const VCM::CArray<unsigned int>& ids)
{
    if (!ConnectForUsers(m_pProxy))
        return false;
    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
    if (!ReadUsersAndGroups(m_pProxy, &users, &groups))
        return false;
    for (int i = 0; i < ids.GetCount(); ++i)
    {
        const unsigned int id = ids[i];
        wxString name;
        wxString description;
        int image = IMAGE_USER;
        // A reserved ID whose switch is off falls through to the lookup below and gets no row
        // unless a group or user has that number.
        if (id == VDB::N_ISSUE_OPERATOR_ID && m_bAllowOperator)
        {
            name = L"Issue Operator";
            description = L"The user who performs the action on the issue";
        }
        else if (id == VDB::N_ISSUE_OWNER_ID && m_bAllowOwner)
        {
            name = L"Issue Owner";
            description = L"The user or group who own the issue";
        }
        else if (id == VDB::N_NOONE_USER_ID && m_bAllowNone)
        {
            name = L"None";
            description = L"No users";
        }
        else if (id == VDB::N_EVERYONE_USER_ID && m_bAllowEveryone)
        {
            name = L"Everyone";
            description = L"All users";
        }
        else
        {
            for (const VRO::TGroup& group : groups)
                if (group.m_nID == id)
                {
                    name = wxString(group.m_strName);
                    description = wxString(group.m_strDescription);
                    image = IMAGE_GROUP;
                    break;
                }
            // The image doubles as the marker for a group found above; the users are searched only
            // if it is unchanged.
            if (image != IMAGE_GROUP)
            {
                bool found = false;
                for (const VRO::TUser& user : users)
                    if (user.m_nID == id)
                    {
                        name = wxString(user.m_strName);
                        description = wxString(user.m_strDescription);
                        found = true;
                        break;
                    }
                // An unknown ID is dropped without notice, so GetEndUserIDs will not return it
                // either.
                if (!found)
                    continue;
            }
        }
        const long row = InsertItem(GetItemCount(), name, image);
        if (row < 0)
            continue;
        SetItem(row, 1, description);
        // The ID -1 is held unsigned as 4294967295. Whatever the size of long, the cast back in
        // GetEndUserIDs gives the same unsigned number.
        wxListCtrl::SetItemData(row, static_cast<long>(id));
    }
    return true;
}

void CUsersListCtrl::OnNew()
{
    VCM::CArray<unsigned int> listed;
    GetEndUserIDs(listed);
    CIssueUserSelectionDlg dialog(this, m_pProxy, listed, m_bAllowOperator, m_bAllowEveryone,
                                  m_bAllowNone);
    if (dialog.ShowModal() != wxID_OK)
        return;
    VCM::CArray<unsigned int> chosen;
    dialog.GetUserIDs(chosen);
    AppendRows(chosen);
}

void CUsersListCtrl::OnDelete()
{
    if (wxGetApp().DisplayMessage(L"Are you sure you want to remove the selected users/groups?",
                                  wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                                  L"Remove User/Group", L"MsgUserDelete") != wxID_YES)
        return;
    // Each search starts again from the top because a deletion moves the later rows up. With rows
    // 1 and 3 selected, deleting 1 turns 3 into 2, and the new search finds it there.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        DeleteItem(row);
}

void CUsersListCtrl::GetEndUserIDs(VCM::CArray<unsigned int>& ids) const
{
    ids.RemoveAll();
    for (long row = 0; row < GetItemCount(); ++row)
        ids.Add(static_cast<unsigned int>(wxListCtrl::GetItemData(row)));
}

void CUsersListCtrl::GetEndUserNames(VCM::CArray<VCM::CString>& names) const
{
    // The names come in row order, as in GetEndUserIDs, so equal indexes belong to the same row
    // while the list is unchanged.
    names.RemoveAll();
    for (long row = 0; row < GetItemCount(); ++row)
        names.Add(VCM::CString(GetItemText(row, 0)));
}

} // namespace TARNIX::VWX
