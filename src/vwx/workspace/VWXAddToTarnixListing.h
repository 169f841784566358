#pragma once

// What the folder import offers of a local folder, and why a folder cannot be imported.
//
// The listing walks the folder without following links: a link (to a file or a folder) is one
// file item and is never descended; ".tarnix" and "_tarnix" (a workspace's database folder)
// are never listed; a sub-folder that is the root of a workspace (a listed root, or one that
// holds a database folder) is left out with everything below it and named in the skipped
// list. Hidden entries (a name starting with ".") are listed and marked, so that their rows
// start unticked. Each folder that holds a listed item is listed once, parents before their
// children. The walk stops when the cancel question says so.
//
// Paths are absolute. The folder checks compare resolved paths (links and "..": realpath).

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"

#include <functional>
#include <vector>

namespace TARNIX::VWX
{

struct TImportListing
{
    VCM::CArray<VCM::CFilePath> m_aFiles;   // every file (and link) below the folder
    VCM::CArray<VCM::CFilePath> m_aFolders; // every folder holding one, parents first
    std::vector<bool> m_aHiddenFiles;       // per file: a hidden name on its way
    std::vector<bool> m_aHiddenFolders;     // per folder: a hidden name on its way
    VCM::CArray<VCM::CString> m_aSkipped;   // workspace roots left out, and unreadable folders
    bool m_bCancelled = false;              // the walk stopped at the cancel flag
};

// Lists below folder (absolute); `cancelled` (may be empty) is asked every few entries.
void ListFolderForImport(const VCM::CFilePath& folder, const std::vector<VCM::CFilePath>& roots,
                         TImportListing& listing, const std::function<bool()>& cancelled);

// Why a folder cannot be imported; empty when it can. `roots` are the local roots of every
// workspace of this machine.
enum TImportFolderProblem : int
{
    IMPORT_FOLDER_OK = 0,
    IMPORT_FOLDER_MISSING,      // no folder of that name
    IMPORT_FOLDER_IN_WORKSPACE, // a workspace root at or above it
    IMPORT_FOLDER_HOME_OR_ROOT, // the home folder itself, or "/"
};
TImportFolderProblem CheckImportFolder(const VCM::CString& text,
                                       const std::vector<VCM::CFilePath>& roots,
                                       VCM::CFilePath* resolved);
// The folder resolved (realpath); the parsed text when it cannot be resolved.
VCM::CFilePath ResolveFolder(const VCM::CFilePath& folder);

} // namespace TARNIX::VWX
