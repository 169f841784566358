#pragma once

// Access rights as the server stores them: per user or group one rights word, a set of
// TPermission bits, bit 0x1 marking the entry as a group's. Which rights an object offers
// depends on its kind (TPermissionType, a bit so that one mask names several kinds); the
// rights table lists every right with the kinds it applies to, its label and whether a new
// entry gets it.
//
// Reserved user and group IDs stand in the same lists as real ones.

namespace TARNIX::VDB
{

constexpr unsigned int N_EVERYONE_USER_ID = 0;           // every user
constexpr unsigned int N_ISSUE_OPERATOR_ID = 0xFFFFFFFF; // the user who performs an action
constexpr unsigned int N_ISSUE_OWNER_ID = 0xFFFFFFFE;    // the owner of an issue
constexpr unsigned int N_NOONE_USER_ID = 0xFFFFFFFD;     // no user; no group
constexpr unsigned int N_CREATE_USER_ID = 0xFFFFFFFC;    // create a new group

enum TPermission : unsigned int
{
    PERMISSION_GROUP = 0x1, // not a right: the entry is a group's
    PERMISSION_READ = 0x2,
    PERMISSION_EDIT = 0x4,
    PERMISSION_ADD = 0x8,
    PERMISSION_DELETE = 0x10,
    PERMISSION_PERMISSIONS = 0x20,
    PERMISSION_FOLDER_ADD = 0x40,
    PERMISSION_FOLDER_DELETE = 0x80,
    PERMISSION_RENAME = 0x100,
    PERMISSION_FOLDER_RENAME = 0x200,
    PERMISSION_MOVE = 0x400,
    PERMISSION_CREATE_SHARED = 0x800,
    PERMISSION_MODIFY_SHARED = 0x1000,
    PERMISSION_SUBMIT_WITHOUT_TASK = 0x2000,
    PERMISSION_EXCLUDE = 0x4000,
    PERMISSION_END = 0x8000, // ends the rights table
};

enum TPermissionType : unsigned int
{
    PERMISSION_TYPE_FILE = 1,
    PERMISSION_TYPE_FOLDER = 2, // also repository-wide and server-wide
    PERMISSION_TYPE_STREAM = 4,
    PERMISSION_TYPE_STREAM_FOLDER = 8, // also repository-wide and server-wide stream rights
    PERMISSION_TYPE_REPORT = 16,
    PERMISSION_TYPE_REPORT_FOLDER = 32,
    PERMISSION_TYPE_ISSUE_VIEW = 64,
    PERMISSION_TYPE_ISSUE_VIEW_FOLDER = 128,
};

struct TPermissionDetail
{
    TPermission m_ePermission;
    unsigned int m_nTypeMask; // the kinds that offer the right
    const wchar_t* m_szLabel;
    bool m_bDefault; // a new entry has it
};

// In display order, ended by the row of PERMISSION_END.
extern const TPermissionDetail s_atPermissionDtls[];

} // namespace TARNIX::VDB
