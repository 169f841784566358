#pragma once

// The bits of the user's access word for a server connection (the third number of the login
// reply's user id and access message, as IConnectionProxyBase::GetConnectionAccess hands it
// out and CServerInfo keeps it). Each bit grants one right on the server; a clear bit
// withholds it. The server sets the word and checks the rights again; the client only reads
// it. The repository access word is another word with its own table (VROReposAccess.h).

namespace TARNIX::VRM
{

inline constexpr unsigned int CONNECTION_ACCESS_USERS = 0x1;       // users and groups
inline constexpr unsigned int CONNECTION_ACCESS_POLICY_SETS = 0x2; // policy sets
inline constexpr unsigned int CONNECTION_ACCESS_EVENT_LOG = 0x4;   // the server's event log
inline constexpr unsigned int CONNECTION_ACCESS_REPOS_ADMIN = 0x8; // repository administration
inline constexpr unsigned int CONNECTION_ACCESS_SCRIPTS = 0x40;    // the server's scripts
// Issue support; cleared at login for servers older than 2005.4.
inline constexpr unsigned int CONNECTION_ACCESS_ISSUES = 0x100;
inline constexpr unsigned int CONNECTION_ACCESS_FILE_TYPES = 0x200; // file type administration
// Editing the server's custom actions (the global properties' page).
inline constexpr unsigned int CONNECTION_ACCESS_CUSTOM_ACTIONS_EDIT = 0x400;
inline constexpr unsigned int CONNECTION_ACCESS_CUSTOM_ACTIONS = 0x800; // running custom actions
// Editing the custom values of an issue field.
inline constexpr unsigned int CONNECTION_ACCESS_ISSUE_VALUES = 0x1000;
inline constexpr unsigned int CONNECTION_ACCESS_UNLOCK_FILES = 0x2000; // removing another
                                                                       // user's file lock
inline constexpr unsigned int CONNECTION_ACCESS_PLUGINS = 0x4000;      // the server's plug-ins

} // namespace TARNIX::VRM
