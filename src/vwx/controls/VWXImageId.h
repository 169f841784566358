#pragma once

// Image numbers of the main window's image lists: EImageId indexes the tree, list and tab
// images, ETBImageId the tool-bar strips. Nodes and menus hand the numbers on; the image
// factory turns them into pictures.

namespace TARNIX::VWX
{

enum EImageId : int
{
    IMAGE_NONE = 0,          // no image of its own: the application's
    IMAGE_REPOSITORY = 4,    // a repository
    IMAGE_SERVER = 19,       // a server connection
    IMAGE_SERVER_OPEN = 20,  // a server connection, selected
    IMAGE_GROUP = 32,        // a group of users, in every list of users and groups
    IMAGE_USER = 33,         // a user, in every list of users and groups
    IMAGE_ISSUE_FIELD = 36,  // an issue field or report column, in the selection dialogs
    IMAGE_ISSUE_ACTION = 37, // an issue action, in the selection dialogs
    IMAGE_MSG_INFO = 40,     // the log's information line
    IMAGE_MSG_WARNING = 41,  // the log's warning line
    IMAGE_MSG_ERROR = 42,    // the log's error line
    IMAGE_PROGRESS = 48,     // the status bar's sign of work in progress
    IMAGE_PLUGIN = 49,       // a server plug-in
    IMAGE_USERS = 58,        // the server's users
    IMAGE_GROUPS = 59,       // the server's groups; its users and groups
    IMAGE_HOME = 98,         // the home page
    IMAGE_CONSISTENCY = 108, // the consistency check of a workspace
    // A changeset the workspace does not have: a server changeset not yet brought in, or a
    // local one newer than the changeset the workspace was synchronised to. The log's warning
    // line has 41, so these have a picture of their own.
    IMAGE_CHANGESET_NOT_HERE = 150,
    IMAGE_COUNT = 200, // entries of the image list; every number below it is valid
};

enum ETBImageId : int
{
    TB_IMAGE_COPY = 1,
    TB_IMAGE_CUT = 2,
    TB_IMAGE_DELETE = 4,
    TB_IMAGE_NEW = 13,
    TB_IMAGE_PASTE = 15,
    TB_IMAGE_PROPERTIES = 16,
    TB_IMAGE_SAVE_LIST = 19,
    TB_IMAGE_OPEN = 43,
    TB_IMAGE_OPEN_TAB = 44,
    TB_IMAGE_OPEN_WINDOW = 45,
    TB_IMAGE_BLANK = 56, // plain menu items
};

} // namespace TARNIX::VWX
