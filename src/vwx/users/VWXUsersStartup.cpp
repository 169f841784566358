/*
 * Fills the services object with makers, so that code elsewhere can open the users and groups
 * windows without naming their classes. Each entry is a lambda that captures nothing, so it holds
 * no state and builds its object when it is called. InstallUsersWindows sets all of them in one go
 * and has to run before anything asks for these makers. CFilePermissions adapts CPermissionsCtrl
 * to the interface that the file properties sheet works with.
 */
#include "vwxusers/VWXUsersStartup.h"

#include "vwx/controls/VWXPermissionsCtrl.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwxusers/VWXUserGroupCheckCtrl.h"
#include "vwxusers/VWXUsersNodeRows.h"
#include "vwxusers/VWXUsersNodes.h"

namespace TARNIX::VWX
{

namespace
{

// The permissions control as the file properties' Security page keeps it.
class CFilePermissions final : public IPermissionsControl
{
public:
    CFilePermissions(wxWindow* page, wxSizer* sizer, VRM::IConnectionProxyBase* connection,
                     const TItemPermissions& permissions)
    {
        // Type 2 is a folder; any other value is passed on as PERMISSION_TYPE_FILE.
        const auto type =
            permissions.m_nType == 2 ? VDB::PERMISSION_TYPE_FOLDER : VDB::PERMISSION_TYPE_FILE;
        m_oCtrl.CreatePermissionControls(
            page, sizer, connection, false, type, &permissions.m_aOwnIDs, &permissions.m_aOwnRights,
            &permissions.m_aInheritedIDs, &permissions.m_aInheritedRights, permissions.m_bReadOnly);
        // Comes after the controls have been created, since it binds the events they raise.
        m_oCtrl.BindPermissionEvents(page);
    }
    bool CheckPermissions() override { return m_oCtrl.CheckPermissions(); }
    bool IsDirty() const override { return m_oCtrl.IsDirty(); }
    bool GetPermissions(VCM::CArray<unsigned int>& ids, VCM::CArray<unsigned int>& rights) override
    {
        return m_oCtrl.GetPermissions(ids, rights);
    }

private:
    CPermissionsCtrl m_oCtrl;
};

} // namespace

void InstallUsersWindows(CServices& services)
{
    InstallUsersNodeRows(services);
    services.Get<CConnectionNodeMakers>().SetKeptMaker(
        NODE_USERS,
        [](CConnectionNodeFactory& factory) { return MadeNode(new CUsersNode(&factory)); });
    services.Get<CConnectionNodeMakers>().SetKeptMaker(
        NODE_GROUPS,
        [](CConnectionNodeFactory& factory) { return MadeNode(new CGroupsNode(&factory)); });
    services.Get<CConnectionNodeMakers>().SetKeptMaker(
        NODE_USERS_AND_GROUPS, [](CConnectionNodeFactory& factory)
        { return MadeNode(new CUsersAndGroupsNode(&factory)); });
    // The second lambda refreshes a node that already exists. It gets a bare void pointer and the
    // cast is unchecked, so the pointer must be to the CUserNode that the first lambda made.
    services.Get<CConnectionNodeMakers>().SetNodeMaker<VRO::TUser>(
        NODE_USER,
        [](CConnectionNodeFactory& factory, const VRO::TUser& user)
        { return MadeNode(new CUserNode(&factory, user)); },
        [](void* node, const VRO::TUser& user)
        { static_cast<CUserNode*>(node)->UpdateUser(user); });
    services.Get<CConnectionNodeMakers>().SetNodeMaker<VRO::TGroup>(
        NODE_GROUP,
        [](CConnectionNodeFactory& factory, const VRO::TGroup& group)
        { return MadeNode(new CGroupNode(&factory, group)); },
        [](void* node, const VRO::TGroup& group)
        { static_cast<CGroupNode*>(node)->UpdateGroup(group); });
    services.Get<CUserPickerSlots>().m_fCheckDialog =
        [](wxWindow* parent, CReposNodeFactory* factory, VCM::CArray<unsigned int>& ids)
    {
        // The dialog lives for one modal run only. GetCheckedUsers is reached only after OK, so a
        // cancel returns false without reading the ticks.
        CUserGroupCheckDlg dialog(parent, factory, ids);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        return dialog.GetCheckedUsers(ids);
    };
    // Ownership of the control passes to the caller through the unique_ptr.
    services.Get<CFilePropSheetMakers>().m_fPermissions =
        [](wxWindow* page, wxSizer* sizer, VRM::IConnectionProxyBase* connection,
           const TItemPermissions& permissions) -> std::unique_ptr<IPermissionsControl>
    { return std::make_unique<CFilePermissions>(page, sizer, connection, permissions); };
}

} // namespace TARNIX::VWX
