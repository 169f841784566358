#pragma once

// The one editor of access rights: for one object the users and groups that hold rights, the
// rights of the selected one as a check list, an "Inherit permissions from parent" box (not
// for an object without a parent) and Add and Remove. It is a plain class that a property
// page uses as a second base: the page builds the controls into its sizer, forwards its
// events to the handlers below and on OK asks CheckPermissions, IsDirty and GetPermissions.
//
// Entries are two parallel arrays, IDs and rights words (VDBPermissions.h; bit 0x1 marks a
// group, ID 0 with it "Everyone"); both empty mean the object inherits. The arrays given at
// creation are never changed; the list holds what is being edited, each row's data word its
// rights. Users and groups that no longer exist stay as "[Deleted User]" and "[Deleted Group]"
// rows with their rights. Filling the list never connects.
//
// Events the page forwards: check box 10000 toggled -> DoInheritFromParentCheck(new state);
// any list item selected -> DoUserSelected; any check-list item toggled -> DoPermissionCheck;
// button 5002 -> DoAdd, 5034 -> DoDelete; update-UI of 5002 and 5034 -> EnableAdd and
// EnableDelete. BindPermissionEvents binds them all on the page instead.

#include "vcm/VCMArray.h"
#include "vdb/VDBPermissions.h"

#include <memory>

class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxSizer;
class wxWindow;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CUserGroupList;

class CPermissionsCtrl
{
public:
    static constexpr int ID_INHERIT = 10000;

    CPermissionsCtrl();
    ~CPermissionsCtrl();
    CPermissionsCtrl(const CPermissionsCtrl&) = delete;
    CPermissionsCtrl& operator=(const CPermissionsCtrl&) = delete;

    // Any array may be null (empty). Without own entries the control starts inheriting.
    void CreatePermissionControls(wxWindow* parent, wxSizer* sizer,
                                  VRM::IConnectionProxyBase* proxy, bool noParent,
                                  VDB::TPermissionType type,
                                  const VCM::CArray<unsigned int>* ownIds,
                                  const VCM::CArray<unsigned int>* ownRights,
                                  const VCM::CArray<unsigned int>* parentIds,
                                  const VCM::CArray<unsigned int>* parentRights, bool readOnly);
    // Binds the events above on the page (for pages that keep no event table of their own);
    // they are let go with the control.
    void BindPermissionEvents(wxWindow* page);

    // Both empty while inheriting; otherwise every row's ID and rights. True.
    bool GetPermissions(VCM::CArray<unsigned int>& ids, VCM::CArray<unsigned int>& rights) const;
    // False after telling the user what is wrong: no entries, an entry with rights but not
    // "read", or nobody left with the permissions right.
    bool CheckPermissions();
    // The two rules of those that keep everyone from being locked out (no entries, nobody
    // with the permissions right), for the hosts that leave the rest to the server.
    bool CheckLockOut();
    bool IsDirty() const { return m_bDirty; }

    void DoInheritFromParentCheck(bool ticked);
    void DoUserSelected();
    void DoPermissionCheck();
    void DoAdd();
    void DoDelete();
    bool EnableAdd() const;
    bool EnableDelete() const;

    // For the pages and their tests.
    CUserGroupList* GetUserList() const { return m_pList; }
    wxCheckListBox* GetRightsList() const { return m_pRights; }
    wxCheckBox* GetInheritBox() const { return m_pInherit; }
    unsigned int GetDefaultRights() const { return m_nDefaultRights; }
    const VCM::CArray<VDB::TPermission>& GetOfferedRights() const { return m_aOffered; }

private:
    class CEvents;

    bool Check(bool readRule);
    void UpdateUserList(bool inherit);
    void UpdateAccessList();
    void UpdateControlsReadOnly();
    void SaveAccessListPermissions();
    bool Inheriting() const;

    wxWindow* m_pParent = nullptr;
    wxCheckBox* m_pInherit = nullptr; // null without a parent object
    CUserGroupList* m_pList = nullptr;
    wxCheckListBox* m_pRights = nullptr;
    wxButton* m_pAdd = nullptr;
    wxButton* m_pRemove = nullptr;
    VRM::IConnectionProxyBase* m_pProxy = nullptr; // not owned
    VDB::TPermissionType m_eType = VDB::PERMISSION_TYPE_FILE;
    VCM::CArray<VDB::TPermission> m_aOffered; // per check-list item
    unsigned int m_nDefaultRights = 0;
    bool m_bNoParent = true;
    VCM::CArray<unsigned int> m_aOwnIDs;
    VCM::CArray<unsigned int> m_aOwnRights;
    VCM::CArray<unsigned int> m_aParentIDs;
    VCM::CArray<unsigned int> m_aParentRights;
    bool m_bReadOnly = false;
    bool m_bDirty = false;
    std::unique_ptr<CEvents> m_pEvents; // the sink of BindPermissionEvents
};

} // namespace TARNIX::VWX
