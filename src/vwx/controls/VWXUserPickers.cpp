/*
 * Fills pick lists from a connection's users and groups and hands back what was chosen. Server
 * calls go through RunUsersCall, which turns a cancel or an EBaseException into false;
 * ConnectForUsers and ReadUsersAndGroups build on it. The selection dialog creates its controls
 * first, then connects, reads and adds rows, so a failure at either step leaves a working dialog
 * without those rows. Its list holds three parallel arrays, and an index means the same row in
 * each of them. The issue variant adds its own entries once the base constructor is done.
 */
#include "vwx/controls/VWXUserPickers.h"

#include "vdb/VDBPermissions.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROConnectionLists.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXServices.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace TARNIX::VWX
{

namespace
{

// Makes a group record for a reserved ID, so that the entry travels through the list like a real
// group and GetSelectedGroup returns it.
VRO::TGroup PseudoGroup(unsigned int id, const wchar_t* name, const wchar_t* description)
{
    VRO::TGroup group;
    group.m_nID = id;
    group.m_strName = name;
    group.m_strDescription = description;
    return group;
}

bool Listed(const VCM::CArray<unsigned int>& ids, unsigned int id)
{
    return ids.Find(id);
}

// Returns a reference to the slot itself, so each call sees what is registered at that moment. An
// empty function means no dialog, which both callers test before they use it.
CUserPickers::TCheckDialog& CheckDialog()
{
    return Services().Get<CUserPickerSlots>().m_fCheckDialog;
}

} // namespace

bool CUserPickers::HasCheckDialog()
{
    return static_cast<bool>(CheckDialog());
}

bool CUserPickers::RunCheckDialog(wxWindow* parent, CReposNodeFactory* factory,
                                  VCM::CArray<unsigned int>& ids)
{
    return CheckDialog() && CheckDialog()(parent, factory, ids);
}

// On a cancel `error` is left untouched, not cleared, so the caller must pass in an empty string
// to tell a cancel from a failure. Exceptions of types other than these two pass through to the
// caller.
bool RunUsersCall(VRM::IConnectionProxyBase* proxy, const wchar_t* text,
                  const std::function<void()>& call, VCM::CString* error)
{
    try
    {
        return RunCancellableLookup(proxy, text, call);
    }
    catch (const VRM::EProgressCancel&)
    {
        return false;
    }
    catch (const EBaseException& thrown)
    {
        if (error)
            *error = thrown.GetErrorMessage();
        return false;
    }
}

bool ConnectForUsers(VRM::IConnectionProxyBase* proxy)
{
    if (!proxy)
        return false;
    // Declared outside the call so that the reference outlives the lambda; && makes sure it is
    // tested only after the call has succeeded.
    VCM::TObjectInvokeRef<VRM::CConnection> online;
    return RunUsersCall(proxy, L"Reading users and groups...",
                        [&] { online = proxy->GetConnectionOnline(); }) &&
           online.IsOk();
}

bool ReadUsersAndGroups(VRM::IConnectionProxyBase* proxy, std::vector<VRO::TUser>* users,
                        std::vector<VRO::TGroup>* groups)
{
    // Cleared before anything can fail, so rows of an earlier read never survive. A null pointer
    // means that the caller doesn't want that list, and it is then not read.
    if (users)
        users->clear();
    if (groups)
        groups->clear();
    VRO::CUserEnum* userEnum = users ? VRO::GetConnectionUserEnum(proxy) : nullptr;
    VRO::CGroupEnum* groupEnum = groups ? VRO::GetConnectionGroupEnum(proxy) : nullptr;
    // With no list to read there is nothing to wait for, and the answer is just whether the proxy
    // is connected; a null proxy gives false.
    if (!userEnum && !groupEnum)
        return proxy && proxy->IsConnected();
    return RunUsersCall(proxy, L"Reading users and groups...",
                        [&]
                        {
                            // Both lists are read in one call, groups first, so a single cancel
                            // ends both. If it comes during the groups, the users stay empty.
                            unsigned int pos = 0;
                            VRO::TGroup group;
                            if (groupEnum)
                                for (bool more = groupEnum->GetFirst(group, pos); more;
                                     more = groupEnum->GetNext(group, pos))
                                    groups->push_back(group);
                            VRO::TUser user;
                            if (userEnum)
                                for (bool more = userEnum->GetFirst(user, pos); more;
                                     more = userEnum->GetNext(user, pos))
                                    users->push_back(user);
                        });
}

// ---- CUserGroupList ----

wxBEGIN_EVENT_TABLE(CUserGroupList, wxListCtrl) EVT_SIZE(CUserGroupList::OnSize) wxEND_EVENT_TABLE()

    CUserGroupList::CUserGroupList(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                                   bool singleSelection)
    : wxListCtrl(parent, id, pos, size,
                 wxBORDER_SUNKEN | wxLC_NO_HEADER | wxLC_REPORT | wxLC_VIRTUAL |
                     (singleSelection ? wxLC_SINGLE_SEL : 0))
{
    InsertColumn(0, L"Name", wxLIST_FORMAT_LEFT, 100);
    if (CFrameBase* frame = wxGetApp().GetFrame())
        SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
}

CUserGroupList::~CUserGroupList() = default;

wxSize CUserGroupList::DoGetBestClientSize() const
{
    return FromDIP(wxSize(200, 100));
}

void CUserGroupList::OnSize(wxSizeEvent& event)
{
    // The floor of 20 matters: a width of 200 gives 170, but a width of 29 would give -1, which
    // wxListCtrl takes as the code for automatic sizing.
    SetColumnWidth(0, std::max(event.GetSize().GetWidth() - 30, 20));
    event.Skip();
}

// The arrays must grow together, and the item count is set last, so that a repaint never asks for
// a row whose record isn't there yet.
void CUserGroupList::Append(unsigned int id, unsigned int data, const TUserGroupInfo& info)
{
    m_aIDs.Add(id);
    m_aData.Add(data);
    m_aInfo.Add(info);
    SetItemCount(m_aIDs.GetCount());
}

wxString CUserGroupList::OnGetItemText(long item, long column) const
{
    if (column != 0 || item < 0 || item >= m_aInfo.GetCount())
        return wxString();
    const TUserGroupInfo& info = m_aInfo[static_cast<int>(item)];
    return wxString(info.m_bIsUser ? info.m_tUser.m_strName : info.m_tGroup.m_strName);
}

int CUserGroupList::OnGetItemImage(long item) const
{
    if (item < 0 || item >= m_aInfo.GetCount())
        return -1;
    return m_aInfo[static_cast<int>(item)].m_bIsUser ? IMAGE_USER : IMAGE_GROUP;
}

void CUserGroupList::AddGroup(const VRO::TGroup& group, unsigned int data)
{
    Append(group.m_nID, data, TUserGroupInfo(group));
}

void CUserGroupList::AddUser(const VRO::TUser& user, unsigned int data)
{
    Append(user.m_nID, data, TUserGroupInfo(user));
}

void CUserGroupList::RemoveItem(long index)
{
    if (index < 0 || index >= m_aIDs.GetCount())
        return;
    // The selection of a virtual list goes by row number: the rows below move up with it.
    std::vector<long> selected;
    // Collected before the arrays change, with the removed row left out. Removing row 2 while 1, 2
    // and 4 are selected keeps 1 and 3.
    for (long row = GetFirstSelected(); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (row != index)
            selected.push_back(row > index ? row - 1 : row);
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // Row -1 addresses all rows. Without this the old row numbers would stay selected and point at
    // different records after the removal.
    SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_aIDs.RemoveAt(static_cast<int>(index));
    m_aData.RemoveAt(static_cast<int>(index));
    m_aInfo.RemoveAt(static_cast<int>(index));
    SetItemCount(m_aIDs.GetCount());
    for (long row : selected)
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The focus moves up like the selection: focus on row 5 goes to 4 when row 2 is removed. If
    // the focused row itself is removed, no row gets the focus back.
    if (focused >= 0 && focused != index)
        SetItemState(focused > index ? focused - 1 : focused, wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_FOCUSED);
    Refresh();
}

void CUserGroupList::Reset()
{
    // The selection is dropped while the rows still exist, since it is kept by row number and
    // would otherwise apply to rows added later.
    if (GetItemCount() > 0)
        SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_aIDs.RemoveAll();
    m_aData.RemoveAll();
    m_aInfo.RemoveAll();
    SetItemCount(0);
    Refresh();
}

long CUserGroupList::GetFirstSelected() const
{
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// ---- CUserSelectionDlg ----

wxBEGIN_EVENT_TABLE(CUserSelectionDlg, CDialog)
    EVT_UPDATE_UI(wxID_OK, CUserSelectionDlg::OnUpdateOK)
        EVT_LIST_ITEM_ACTIVATED(wxID_ANY, CUserSelectionDlg::OnUserDblClick) wxEND_EVENT_TABLE()

            CUserSelectionDlg::CUserSelectionDlg(wxWindow* parent, VRM::IConnectionProxyBase* proxy,
                                                 const VCM::CArray<unsigned int>& ids, bool listAll,
                                                 bool offerEveryone, bool offerNone,
                                                 bool singleSelection, bool includeGroups)
    : CDialog(parent, wxID_ANY, includeGroups ? L"User/Group Selection" : L"User Selection",
              wxDefaultPosition, wxSize(500, 250), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
              L"dialogBox"),
      m_pProxy(proxy)
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY, L"Please select a user or group from the list below"),
             0);
    m_pList = new CUserGroupList(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, singleSelection);
    box->Add(m_pList, 1, wxEXPAND | wxTOP, 10);
    // The keyboard starts in the list: the arrows pick a row, Return takes it.
    Bind(wxEVT_INIT_DIALOG,
         [this](wxInitDialogEvent& event)
         {
             event.Skip();
             m_pList->SetFocus();
         });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"&OK"), 0);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0, wxLEFT, 7);
    box->Add(buttons, 0, wxALIGN_CENTER | wxTOP, 10);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(box, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
    Layout();

    if (!ConnectForUsers(m_pProxy))
        return;
    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
    // The condition groups as (includeGroups || !listAll), so the groups are left unread only when
    // all users are listed without groups.
    if (!ReadUsersAndGroups(m_pProxy, &users, includeGroups || !listAll ? &groups : nullptr))
        return;

    if (offerEveryone && !Listed(ids, VDB::N_EVERYONE_USER_ID))
        m_pList->AddGroup(
            PseudoGroup(VDB::N_EVERYONE_USER_ID, L"Everyone", L"This group includes all users"), 0);
    // None is also held back when Everyone is on offer but already in `ids`. With both offers on
    // and `ids` holding only 0, the ID of Everyone, neither entry appears.
    if (offerNone && !Listed(ids, VDB::N_NOONE_USER_ID) &&
        !(offerEveryone && Listed(ids, VDB::N_EVERYONE_USER_ID)))
        m_pList->AddGroup(
            PseudoGroup(VDB::N_NOONE_USER_ID, L"None", L"This group includes no users"), 0);
    // Here `ids` is a list of exclusions, matched by number alone: a number in it hides both the
    // group and the user that carry it. Groups come before users.
    if (listAll)
    {
        if (includeGroups)
            for (const VRO::TGroup& group : groups)
                if (!Listed(ids, group.m_nID))
                    m_pList->AddGroup(group, 0);
        for (const VRO::TUser& user : users)
            if (!Listed(ids, user.m_nID))
                m_pList->AddUser(user, 0);
        return;
    }
    // Here `ids` is the list to show, in its own order. The offers above skip IDs found in it, so
    // an offered entry isn't added a second time by this loop.
    for (int i = 0; i < ids.GetCount(); ++i)
    {
        const unsigned int id = ids[i];
        if (id == VDB::N_CREATE_USER_ID)
        {
            m_pList->AddGroup(PseudoGroup(id, L"[Create New]", L"Create a new group"), 0);
            continue;
        }
        // The same reserved ID as the None entry above, but shown under another name because here
        // the caller asked for it by number.
        if (id == VDB::N_NOONE_USER_ID)
        {
            m_pList->AddGroup(PseudoGroup(id, L"[No Group]", L"Do not use a group"), 0);
            continue;
        }
        bool found = false;
        for (const VRO::TUser& user : users)
            if (user.m_nID == id)
            {
                m_pList->AddUser(user, 0);
                found = true;
                break;
            }
        // A user takes precedence over a group of the same number, and an ID that matches neither
        // gets no row.
        if (found || !includeGroups)
            continue;
        for (const VRO::TGroup& group : groups)
            if (group.m_nID == id)
            {
                m_pList->AddGroup(group, 0);
                break;
            }
    }
}

CUserSelectionDlg::~CUserSelectionDlg() = default;

bool CUserSelectionDlg::GetSelectedUser(VRO::TUser& user)
{
    // With several rows selected only the topmost counts. When the answer is false, the caller's
    // record is left as it was.
    const long row = m_pList->GetFirstSelected();
    if (row < 0 || m_pList->ItemIsGroup(row))
        return false;
    user = m_pList->GetItemUser(row);
    return true;
}

bool CUserSelectionDlg::GetSelectedGroup(VRO::TGroup& group)
{
    const long row = m_pList->GetFirstSelected();
    if (row < 0 || !m_pList->ItemIsGroup(row))
        return false;
    group = m_pList->GetItemGroup(row);
    return true;
}

void CUserSelectionDlg::GetUserIDs(VCM::CArray<unsigned int>& ids) const
{
    // Earlier content is dropped. The result holds bare numbers, so a caller that must tell a user
    // from a group of the same number has to ask the list for the row's kind.
    ids.RemoveAll();
    for (long row = m_pList->GetFirstSelected(); row >= 0;
         row = m_pList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        ids.Add(m_pList->GetItemUserID(row));
}

void CUserSelectionDlg::OnUpdateOK(wxUpdateUIEvent& event)
{
    event.Enable(m_pList->GetSelectedItemCount() > 0);
}

void CUserSelectionDlg::OnUserDblClick(wxListEvent&)
{
    // Double-click or Return on a row closes the dialog directly, without going through the OK
    // button.
    EndModal(wxID_OK);
}

// ---- CIssueUserSelectionDlg ----

CIssueUserSelectionDlg::CIssueUserSelectionDlg(wxWindow* parent, VRM::IConnectionProxyBase* proxy,
                                               const VCM::CArray<unsigned int>& ids,
                                               bool operatorEntry, bool everyoneEntry,
                                               bool noneEntry)
    : CUserSelectionDlg(parent, proxy, ids, true, everyoneEntry, noneEntry, false, true)
{
    // These entries are user rows, unlike Everyone and None, so GetSelectedUser returns them.
    // Their data word is the ID, where the base dialog stores 0. The list exists even if the base
    // constructor returned early, so they are offered without a connection too.
    auto pseudo = [&](unsigned int id, const wchar_t* name)
    {
        VRO::TUser user;
        user.m_nID = id;
        user.m_strName = name;
        GetList()->AddUser(user, id);
    };
    if (operatorEntry && !ids.Find(VDB::N_ISSUE_OPERATOR_ID))
        pseudo(VDB::N_ISSUE_OPERATOR_ID, L"Issue Action Operator");
    if (!ids.Find(VDB::N_ISSUE_OWNER_ID))
        pseudo(VDB::N_ISSUE_OWNER_ID, L"Issue Owner");
}

CIssueUserSelectionDlg::~CIssueUserSelectionDlg() = default;

} // namespace TARNIX::VWX
