#pragma once

// Pickers of users and groups, which every page that assigns something to users or groups
// uses: the one-column list of users and groups (each row keeps its record, its ID and one
// word of its owner's data beside it, since a user and a group may share a number), and the
// modal selection dialog that offers users, groups and the pseudo entries, with its issue
// variant that adds the issue operator and owner.
//
// Both read the connection's user and group lists (VROUserEnum.h) and write nothing. They
// never connect: without an online connection their lists are empty. Reading a list that is
// not cached yet waits on the server under the connection's progress, with Cancel; a list
// that cannot be read counts as empty.
//
// Reserved IDs: VDBPermissions.h. Group rows show IMAGE_GROUP and user rows IMAGE_USER.

#include "vcm/VCMArray.h"
#include "vro/VROUserEnum.h"
#include "vwx/dialogs/VWXDialog.h"

#include <wx/listctrl.h>

#include <functional>
#include <vector>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

// A virtual report list: the rows are the arrays, drawn on demand.
class CUserGroupList : public wxListCtrl
{
public:
    struct TUserGroupInfo
    {
        bool m_bIsUser = true;
        VRO::TUser m_tUser;   // empty for a group row
        VRO::TGroup m_tGroup; // empty for a user row

        TUserGroupInfo() = default;
        explicit TUserGroupInfo(const VRO::TGroup& group) : m_bIsUser(false), m_tGroup(group) {}
        explicit TUserGroupInfo(const VRO::TUser& user) : m_tUser(user) {}
    };

    CUserGroupList(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                   bool singleSelection);
    ~CUserGroupList() override;

    // Append a row; nothing when the control refuses it.
    void AddGroup(const VRO::TGroup& group, unsigned int data);
    void AddUser(const VRO::TUser& user, unsigned int data);
    void RemoveItem(long index);
    void Reset();

    // Indexes of existing rows only (others throw the arrays' range error).
    unsigned int GetItemUserID(long index) const { return m_aIDs[static_cast<int>(index)]; }
    unsigned int GetItemData(long index) const { return m_aData[static_cast<int>(index)]; }
    void SetItemData(long index, unsigned int data) { m_aData[static_cast<int>(index)] = data; }
    bool ItemIsGroup(long index) const { return !m_aInfo[static_cast<int>(index)].m_bIsUser; }
    VRO::TUser GetItemUser(long index) const { return m_aInfo[static_cast<int>(index)].m_tUser; }
    VRO::TGroup GetItemGroup(long index) const { return m_aInfo[static_cast<int>(index)].m_tGroup; }
    // The first selected row; -1 when none is.
    long GetFirstSelected() const;

protected:
    // A list scrolls: it asks for room of a few rows, whatever it holds.
    wxSize DoGetBestClientSize() const override;
    // The rows are drawn from the arrays (a virtual list: any number of rows stays quick).
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

private:
    void OnSize(wxSizeEvent& event);
    void Append(unsigned int id, unsigned int data, const TUserGroupInfo& info);

    VCM::CArray<unsigned int> m_aIDs;    // per row
    VCM::CArray<unsigned int> m_aData;   // per row, the owner's word
    VCM::CArray<TUserGroupInfo> m_aInfo; // per row

    wxDECLARE_EVENT_TABLE();
};

class CUserSelectionDlg : public CDialog
{
public:
    // listAll: everything but `ids`; otherwise exactly `ids` (-4 "[Create New]", -3
    // "[No Group]", else the user, else with includeGroups the group of that number).
    CUserSelectionDlg(wxWindow* parent, VRM::IConnectionProxyBase* proxy,
                      const VCM::CArray<unsigned int>& ids, bool listAll, bool offerEveryone,
                      bool offerNone, bool singleSelection, bool includeGroups);
    ~CUserSelectionDlg() override;

    // From the first selected row: true when it is of that kind (pseudo entries are groups).
    bool GetSelectedUser(VRO::TUser& user);
    bool GetSelectedGroup(VRO::TGroup& group);
    // Every selected row's ID, in row order.
    void GetUserIDs(VCM::CArray<unsigned int>& ids) const;
    CUserGroupList* GetList() const { return m_pList; }

    void OnUpdateOK(wxUpdateUIEvent& event);
    void OnUserDblClick(wxListEvent& event);

private:
    CUserGroupList* m_pList = nullptr;
    VRM::IConnectionProxyBase* m_pProxy; // not owned

    wxDECLARE_EVENT_TABLE();
};

// The selection dialog listing everything but `ids`, several rows selectable, groups
// included, with "Issue Action Operator" (-1, when asked for) and "Issue Owner" (-2) appended
// unless listed.
class CIssueUserSelectionDlg : public CUserSelectionDlg
{
public:
    CIssueUserSelectionDlg(wxWindow* parent, VRM::IConnectionProxyBase* proxy,
                           const VCM::CArray<unsigned int>& ids, bool operatorEntry,
                           bool everyoneEntry, bool noneEntry);
    ~CIssueUserSelectionDlg() override;
};

class CReposNodeFactory;

// The check dialog of every user and then every group of a server ("User and Groups"), which
// the users family registers: it ticks `ids` and on OK replaces them with the ticked IDs (users
// first) and answers true. Without it nothing is shown and the answer is false.
class CUserPickers
{
public:
    using TCheckDialog = std::function<bool(wxWindow* parent, CReposNodeFactory* factory,
                                            VCM::CArray<unsigned int>& ids)>;
    static bool HasCheckDialog();
    static bool RunCheckDialog(wxWindow* parent, CReposNodeFactory* factory,
                               VCM::CArray<unsigned int>& ids);
};

// The slots of CUserPickers that a family fills in the program's services (VWXServices.h); the
// class's own functions read the application's.
struct CUserPickerSlots
{
    CUserPickers::TCheckDialog m_fCheckDialog;
};

// The connection's user and group lists read under the connection's progress: false when
// there is no online connection (nothing waits then) or the user cancelled; a list that is
// missing or cannot be read stays empty. Never connects.
bool ReadUsersAndGroups(VRM::IConnectionProxyBase* proxy, std::vector<VRO::TUser>* users,
                        std::vector<VRO::TGroup>* groups);

// The proxy's online connection, connected first where the registration allows it (a
// connection that dropped), under the connection's progress with its Cancel: false without
// one, or when the user cancelled.
bool ConnectForUsers(VRM::IConnectionProxyBase* proxy);

// A call of the user or group lists made from a handler: under the connection's progress,
// pumping and cancellable. False when the user cancelled or the call threw (`error` then says
// why; empty for a cancel).
bool RunUsersCall(VRM::IConnectionProxyBase* proxy, const wchar_t* text,
                  const std::function<void()>& call, VCM::CString* error = nullptr);

} // namespace TARNIX::VWX
