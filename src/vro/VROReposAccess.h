#pragma once

// The bits of the user's access word for a repository (`Access` of the repository record, as
// CReposViewProxy::GetReposAccess hands it out). Each bit names what the repository offers or
// what the user may do in it; a clear bit withholds it, except where the line says otherwise.
// The server sets the word; the client only reads it.

namespace TARNIX::VRO
{

inline constexpr unsigned int ACCESS_ISSUES = 0x2;       // issue tracking (also the review lists)
inline constexpr unsigned int ACCESS_HISTORY = 0x20;     // the history of all changesets
inline constexpr unsigned int ACCESS_WRITE = 0x80;       // changing workspace files and locks,
                                                         // merging and unshelving into a workspace
inline constexpr unsigned int ACCESS_AUTO_MERGE = 0x100; // automatic merges
// Set: check-outs take no lock by default, and only changeset rows and mandatory item rows
// are pushed.
inline constexpr unsigned int ACCESS_LIMITED_SEND = 0x400;
// Changing a submitted changeset's description, deleting shelvesets, reviews and reported
// local changesets, removing shelveset ownership.
inline constexpr unsigned int ACCESS_CHANGESET_ADMIN = 0x800;
// With ACCESS_CHANGESET_ADMIN: a stream lists its shelvesets and local changesets.
inline constexpr unsigned int ACCESS_SERVER_CHANGESETS = 0x1000;
inline constexpr unsigned int ACCESS_UNLOCK_FILES = 0x2000; // removing another user's lock
// With ACCESS_LIMITED_SEND: optional rows too while fewer than 100 rows went in the push.
inline constexpr unsigned int ACCESS_OPTIONAL_ROWS = 0x4000;
inline constexpr unsigned int ACCESS_LOCK = 0x8000;                 // stream locking
inline constexpr unsigned int ACCESS_CUSTOM_ACTIONS_EDIT = 0x10000; // editing custom actions
inline constexpr unsigned int ACCESS_CUSTOM_ACTIONS = 0x20000;      // custom actions
// A file delete takes a lock and refuses files that other workspaces are changing.
inline constexpr unsigned int ACCESS_LOCK_ON_DELETE = 0x40000;
inline constexpr unsigned int ACCESS_MERGE_RULES = 0x80000; // merge rules, the merge manager
inline constexpr unsigned int ACCESS_PROJECTS = 0x100000;   // projects and their items
inline constexpr unsigned int ACCESS_MERGES = 0x200000;     // the user's pending merges kept
inline constexpr unsigned int ACCESS_REPORTS = 0x400000;    // reports
// Project administration: creating versions and releases (also from a changeset).
inline constexpr unsigned int ACCESS_PROJECT_ADMIN = 0x1000000;
inline constexpr unsigned int ACCESS_NO_ADMIN = 0x2000000; // set: no administration
inline constexpr unsigned int ACCESS_TASKS = 0x4000000;    // task-based work (My Tasks)
inline constexpr unsigned int ACCESS_STREAMS = 0x8000000;  // streams shown beside projects
inline constexpr unsigned int ACCESS_CHARTS = 0x20000000;  // charts of project items

} // namespace TARNIX::VRO
