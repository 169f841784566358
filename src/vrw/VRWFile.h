#pragma once

// One file and one folder of a workspace, as the GUI and the SDK look at them. Both are
// snapshots: they copy their record when made and never reload it; each query attaches the
// workspace database for its own length (CWorkspacePtr) and reads without a transaction.
// Missing items are no error: queries answer with an empty reference, 0 or no bit. Errors of
// the database layer pass to the caller.
//
// Status bits of CFile::GetStatus:
//   0x001  checked out here      this workspace's lock row is being changed with flag 0x04
//   0x002  changed elsewhere     another client or workspace holds a lock row on the file
//   0x020  being changed here    this workspace's lock row has flag 0x02
//   0x040  exclusive here        this workspace's lock row is being changed with flag 0x01
//   0x080  out of date           this workspace's lock row has flag 0x40
//   0x100  modified on disk      the folder entry has a revision and the disk time differs
//                                from the recorded one (a missing file has no time)

#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vdb/VDBWSFileTables.h"

namespace TARNIX::VRW
{

class CFileRevision;
class CWorkspace;
class CWorkspacePtr;

enum TFileStatus : unsigned int
{
    FILE_STATUS_CHECKED_OUT = 0x001,
    FILE_STATUS_CHANGED_ELSEWHERE = 0x002,
    FILE_STATUS_BEING_CHANGED = 0x020,
    FILE_STATUS_EXCLUSIVE = 0x040,
    FILE_STATUS_OUT_OF_DATE = 0x080,
    FILE_STATUS_MODIFIED = 0x100,
};

class CFile : public VCM::CRefCounted
{
public:
    // Takes a count on the workspace; copies path and record.
    CFile(const CWorkspacePtr& workspace, const VCM::CFilePath& path,
          const VDB::TFileRecord& record);
    ~CFile() override;

    // Revision 0: the head revision of the stream found for the parent (true) or local stream.
    VCM::TObjectInvokeRef<CFileRevision> GetRevision(unsigned int revision, bool parentStream);
    // 0: not in the parent stream; 1: only through a base stream; else the head revision.
    unsigned int GetServerHeadRev();
    // The newest local revision that records an integration, else the parent's head.
    VCM::TObjectInvokeRef<CFileRevision> GetLocalLastIntegratedRev();
    // Status bits (header comment); lockOwner (may be null) receives the other holders.
    unsigned int GetStatus(VCM::CString* lockOwner);

    unsigned int GetID() const { return m_oRecord.ID; }
    const VCM::CFilePath& GetPath() const { return m_oPath; }
    const VDB::TFileRecord& GetRecord() const { return m_oRecord; }
    const VCM::TObjectRef<CWorkspace>& GetWorkspace() const { return m_oWorkspace; }

private:
    VCM::TObjectRef<CWorkspace> m_oWorkspace; // one count held
    VCM::CFilePath m_oPath;                   // the file's workspace path
    VDB::TFileRecord m_oRecord;               // the file's row of "file" when made
};

class CFolder : public VCM::CRefCounted
{
public:
    CFolder(const CWorkspacePtr& workspace, const VCM::CFilePath& path,
            const VDB::TUserFolderRecord& record);
    ~CFolder() override;

    // The file of that name in the listing; empty when it is not listed, has no revision on
    // disk (top bit ignored) or no file record.
    VCM::TObjectInvokeRef<CFile> GetFile(const VCM::CString& name);

    unsigned int GetID() const { return m_oRecord.FolderID; }
    const VCM::CFilePath& GetPath() const { return m_oPath; }
    const VDB::TUserFolderRecord& GetRecord() const { return m_oRecord; }

private:
    VCM::TObjectRef<CWorkspace> m_oWorkspace; // one count held
    VCM::CFilePath m_oPath;                   // the folder's workspace path
    VDB::TUserFolderRecord m_oRecord;         // the folder's row of "ufolder" when made
};

} // namespace TARNIX::VRW
