#pragma once

// What the folder lookup of a workspace database needs of the change-recording code when it
// creates the user folders missing on the way to a path: a new folder ID, and the folder
// recorded as added in a local changeset. The change proxy implements it.

namespace TARNIX::VCM
{
class CFilePath;
class CString;
} // namespace TARNIX::VCM

namespace TARNIX::VRW
{

class IFolderCreator
{
public:
    // Inserts an empty folder record and returns its new ID; 0 when none could be made.
    virtual unsigned int AllocateNewFolder() = 0;
    // Records the folder at path (its workspace path; letter case may be corrected) with the
    // allocated ID newID below the user folder parentID as added in the local changeset
    // changeID. 0 on success; any other value refuses the folder, and nothing further is
    // created.
    virtual unsigned int AddFolder(VCM::CFilePath& path, unsigned int parentID, unsigned int newID,
                                   const VCM::CString& changeID) = 0;

protected:
    ~IFolderCreator() = default;
};

} // namespace TARNIX::VRW
