#pragma once

// The program's command identifiers (TCommandIDs) that the nodes of several families carry
// out or enable: the commands of the workspace, file and changeset menus. Every command id
// lies in the routed range of VWXCommonMenu.h; ids 20001 to 20099 are the custom actions of a
// workspace. One id, one name: a window whose own enumeration reuses an id gives it the name
// here.

namespace TARNIX::VWX
{

enum TCommandIDs : int
{
    CMDID_SYNC_LATEST = 20100,           // sync to the latest revisions (no menu item)
    CMDID_SYNCHRONISE = 20101,           // "S&ynchronise"
    CMDID_UPDATE = 20102,                // "&Update to Latest"
    CMDID_ADD = 20104,                   // "&Add Files"
    CMDID_SAVE_AS = 20105,               // "Save As"
    CMDID_FILE_HISTORY = 20110,          // "Show History"
    CMDID_FILE_ANNOTATE = 20111,         // "Show Annotated History"
    CMDID_SUBMIT = 20115,                // "&Submit Changes"
    CMDID_SET_DEFAULT = 20116,           // "Set As &Default"
    CMDID_CREATE_WORKSPACE = 20123,      // create a workspace
    CMDID_NEW_CHANGESET = 20125,         // "&New Local Changeset"
    CMDID_OPEN = 20126,                  // open
    CMDID_OPEN_WITH = 20129,             // "Open With"
    CMDID_OPEN_DEFAULT = 20130,          // "Open With Default Editor"
    CMDID_INTEGRATE = 20131,             // "&Integrate"
    CMDID_CHECK_CONSISTENCY = 20134,     // "&Check Consistency"
    CMDID_FIX_WORKSPACE = 20136,         // "Fi&x Workspace"
    CMDID_REVERT_UNCHANGED = 20138,      // "&Revert Unchanged Files"
    CMDID_COMPARE = 20141,               // "View &Outstanding Changes"
    CMDID_IMPORT = 20142,                // import
    CMDID_SHELVE = 20150,                // "Shel&ve"
    CMDID_SHELVE_REVERT = 20151,         // "Shelve & Revert Changes"
    CMDID_CUSTOM_ACTIONS = 20154,        // "Custom &Actions"
    CMDID_ADD_CHANGE_ITEMS = 20158,      // "&Add Change Items"
    CMDID_OPEN_EDITOR = 20159,           // "Open With Tarnix Editor"
    CMDID_SWITCH_WORKSPACE = 20161,      // "S&witch Workspace"
    CMDID_SAVE_DB_STATS = 20162,         // "Save DB Statistics"
    CMDID_CLEAR_DB_STATS = 20163,        // "Clear DB Statistics"
    CMDID_PROPERTIES = 20164,            // properties (common menu)
    CMDID_RENAME = 20165,                // "&Rename"
    CMDID_DELETE = 20166,                // delete (common menu)
    CMDID_CHECKOUT = 20169,              // "Check&out"
    CMDID_CHECKIN = 20170,               // "Create &Local Revision"
    CMDID_COPY = 20171,                  // copy (common menu)
    CMDID_UNDO_REVISION = 20172,         // "&Undo Local Revision"
    CMDID_REVERT = 20174,                // "Re&vert"
    CMDID_RESOLVE = 20177,               // "Resol&ve Interactively"
    CMDID_RESOLVE_USING = 20178,         // "Resolve Using"
    CMDID_ACCEPT_LEFT = 20179,           // accept the file on the left hand side
    CMDID_ACCEPT_RIGHT = 20180,          // accept the file on the right hand side
    CMDID_COMPARE_LOCAL = 20181,         // "Local Changes Since Checkin"
    CMDID_COMPARE_LOCAL_USING = 20182,   // "Local Changes Since Checkin Using"
    CMDID_COMPARE_CHANGES = 20183,       // "Local Changes"
    CMDID_COMPARE_SERVER = 20184,        // "Server Version"
    CMDID_COMPARE_SERVER_USING = 20185,  // "Server Version Using"
    CMDID_COMPARE_CHANGES_USING = 20186, // "Local Changes Using"
    CMDID_LOCK = 20189,                  // "Loc&k", "&Lock Stream"
    CMDID_UNLOCK = 20190,                // "&Unlock", "&UnLock Stream"
    CMDID_UNLOCK_OTHER = 20191,          // "&Unlock" another user's lock
    CMDID_REINSTATE = 20192,             // "Reinstate"
    CMDID_MERGE_CHANGES = 20193,         // "&Merge Changes"
    CMDID_EXCLUDE = 20195,               // "E&xclude"
    CMDID_MERGE_ISSUES = 20199,          // "Merge &Issues"
    CMDID_GET_SHELVED = 20200,           // "&Get Shelved Changeset"
    CMDID_MOVE = 20208,                  // "&Move"
    CMDID_REMOVE_OWNERSHIP = 20209,      // "&Remove ownership"
    CMDID_WORK_ON_TASK = 20211,          // "Work On Tas&k"
    CMDID_REFRESH_STATUS = 20270,        // "Re&fresh Status"
    CMDID_CUT = 20301,                   // cut (common menu)
};

} // namespace TARNIX::VWX
