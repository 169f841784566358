#pragma once

// The folders of a deleted workspace go from the disk only when no other workspace and none of
// the user's own folders go with them: never the file system's root, the home folder or a
// folder above it, or a folder that holds another workspace's root. Links are removed as links.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"

#include <vector>

namespace TARNIX::VWX
{

// The local roots of every workspace the connection database lists but the one given (0:
// all of them).
std::vector<VCM::CFilePath> OtherWorkspaceRoots(unsigned int exceptID);
// Removes the folders (and, with deleteParents, their empty parents) except those the rule
// keeps; one warning a folder kept or not removed.
std::vector<VCM::CString> RemoveWorkspaceFolders(const std::vector<VCM::CFilePath>& folders,
                                                 const std::vector<VCM::CFilePath>& others,
                                                 bool deleteParents);

} // namespace TARNIX::VWX
