#include "vdb/VDBPermissions.h"

namespace TARNIX::VDB
{

const TPermissionDetail s_atPermissionDtls[] = {
    {PERMISSION_GROUP, 0, L"", false},
    {PERMISSION_READ, 0xFFFFFFFF, L"Read", true},
    {PERMISSION_ADD, 0xAA, L"Add", true},
    {PERMISSION_EDIT, 0xF3, L"Edit", true},
    {PERMISSION_MOVE, 0xC, L"Move", true},
    {PERMISSION_RENAME, 0x3, L"Rename", true},
    {PERMISSION_DELETE, 0xFFFFFFFF, L"Delete", true},
    {PERMISSION_FOLDER_ADD, 0xAA, L"Folder Add", true},
    {PERMISSION_FOLDER_DELETE, 0xAA, L"Folder Delete", true},
    {PERMISSION_FOLDER_RENAME, 0, L"Folder Rename", true},
    {PERMISSION_PERMISSIONS, 0xFFFFFFFF, L"Permissions", false},
    {PERMISSION_CREATE_SHARED, 0xC, L"Create Shared Folder From", true},
    {PERMISSION_MODIFY_SHARED, 0xC, L"Modify Shared Folders", true},
    {PERMISSION_SUBMIT_WITHOUT_TASK, 0xC, L"Submit without a Task", true},
    {PERMISSION_EXCLUDE, 0xC, L"Exclude Folders And Files", true},
    {PERMISSION_END, 0, L"", false},
};

} // namespace TARNIX::VDB
