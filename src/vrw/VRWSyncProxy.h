#pragma once

// The workspace-database side of a sync: the transaction in which the sync of a workspace's
// files writes its user-folder records and journals its file operations, with cursors on the
// tables it reads kept open between calls.
//
// Transaction:
//   - owned (none given): a new transaction on the workspace database (lock wait 60000 ms);
//     Commit commits it, and with reopen starts the next at once. Destroying the proxy before
//     a final commit aborts what was done since the last commit.
//   - borrowed (the caller's): Commit commits nothing and keeps the cursors bound to that
//     transaction, so the records stored afterwards still land in it. The owner commits.
// After a final commit (owned, reopen false) reads go on outside any transaction and see only
// committed data; storing a user-folder record then throws EDatabaseError: its change could
// go nowhere, and the files written for it would be left without records.
//
// Stored revision of a file as the local stream sees it: the file record's entry for the
// local stream (2), else for the first of the local stream's BaseStreams that the file has
// (TFileRecord::FindStreamInfo); the revision record (file, that stream, revision). Options
// are asked of the local stream's own revision when the file is in it, else of revision 1.
//
// File records read in an owned transaction are kept and handed to the next look-ups of the
// same file (the review flag of planning, then the revision of writing): a sync reads each
// file's record at both steps. They are dropped at every commit, and whenever the "file"
// table's write count (CTable::GetWriteCount) has moved since they were read, so a record
// written in between is read again. Records read in a borrowed transaction, or after a final
// commit, are not kept: the owner may commit at any time, and others write after it.
//
// Revisions are read through the "filerev" cursor walking forward in key order (ID,
// StreamID, Revision): a sync asks for its files in ascending order, and of each first the
// local stream's revision, then the parent stream's one it is a copy of, which lies just
// before it. A revision asked for is taken from the walk when it is the row the cursor stands
// on, the row read just before it, or one of the next few rows; else it is sought by key (a
// search from the key, which starts the walk again). Where the few rows did not reach it (the
// sync's files lie far apart), the next few revisions not at hand are sought at once. Rows of the
// walk are answers only where they are what a keyed read gives: in an owned transaction, while the
// "filerev" table's write count is the one it had when the transaction began (a keyed read answers
// the transaction's own writes from the record cache) and the table is not fully loaded into that
// cache. Any other read is a plain keyed read.
//
// The types of the sync's revisions (GetMIMEType) are shared: one copy per type of the
// workspace's loaded type list, dropped when that list is emptied (CMIMETypeCache).

#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWWorkspacePtr.h"

#include <unordered_map>

namespace TARNIX::VDB
{
class CTransaction;
struct TFileRevRecord;
} // namespace TARNIX::VDB

namespace TARNIX::VRM
{
class CProgressHelper;
}

namespace TARNIX::VFH
{
class CReadStream;
class CWriteStream;
} // namespace TARNIX::VFH

namespace TARNIX::VRW
{

class CSyncProxy : public VCM::CRefCounted, private CFileRevision::IRevisionReader
{
public:
    // transaction null: the proxy makes and owns one. Database errors pass to the caller.
    CSyncProxy(CWorkspacePtr workspace, VDB::CTransaction* transaction);
    ~CSyncProxy() override;
    CSyncProxy(const CSyncProxy&) = delete;
    CSyncProxy& operator=(const CSyncProxy&) = delete;

    // Sets record.FolderID and reads the folder's row into it; false when there is none.
    bool GetUserFolderRecord(unsigned int folderID, VDB::TUserFolderRecord& record);
    // Adds or replaces the folder's row in the transaction; throws after a final commit.
    void UpdateUserFolder(unsigned int folderID, VDB::TUserFolderRecord& record);
    // LastIntegChangeRef of the config record; 0 (message 0x8000006E) without one.
    unsigned int GetLastIntegratedChange();
    // The file's pending-review flag; false without a file record.
    bool IsFileUnderReview(unsigned int fileID);
    // A copy of the local (true) or parent stream record.
    void GetStreamRecord(VDB::TStreamRecord& stream, bool local);
    // The revision as the local stream sees it (header comment); empty when not found.
    VCM::TObjectInvokeRef<CFileRevision> GetFileRevision(unsigned int fileID,
                                                         unsigned int revision);
    // Whether only the server holds the revision's content (CFileRevision), its other stream's
    // revision read in the sync's transaction; serverRevision receives the server's number.
    bool IsRevisionOnlyOnServer(CFileRevision& revision, unsigned int& serverRevision);
    // The revision's type (CFileRevision::GetMIMEType), the copy shared with the sync's other
    // revisions of that type; read only. A revision of this proxy's workspace is read from the
    // database the proxy holds attached.
    VCM::TObjectInvokeRef<CMIMEType> GetMIMEType(CFileRevision& revision);
    // The stream options of the revision's type (CFileRevision::GetFileOptions), read the same
    // way.
    unsigned short GetFileOptions(CFileRevision& revision);
    // Storage options of the stored revision; 0 when not found.
    unsigned short GetRevisionFileOptions(unsigned int fileID, unsigned int revision);
    // The revision's content in the local stream (the caller's), or null.
    VFH::CReadStream* GenerateRev(const VCM::CFilePath& path, unsigned int fileID,
                                  unsigned int revision);
    // Keyword values of a revision on the stream, from the record this proxy found for it
    // (GetFileRevision): not looked up again. Nothing is set on a stream opened without
    // keyword expansion, which never reads them.
    void InitKeywordValues(VFH::CWriteStream* stream, const VCM::CFilePath& path,
                           const VDB::TFileRevRecord& rev);
    // Commits an owned transaction (progress may be null); reopen starts the next one.
    void Commit(VRM::CProgressHelper* progress, bool reopen);
    // Null after a final commit.
    VDB::CTransaction* GetTransaction() const { return m_pTransaction; }
    bool OwnsTransaction() const { return m_bOwnsTransaction; }
    const CWorkspacePtr& GetWorkspace() const { return m_workspace; }

private:
    // Whether revision belongs to the workspace this proxy holds attached, so that its type,
    // options and server state can be read from that database directly.
    bool HoldsWorkspaceOf(const CFileRevision& revision) const
    {
        return m_workspace.IsOk() && revision.IsOfWorkspace(m_workspace.GetObject());
    }
    void OpenTransaction();
    void OpenCursors();
    // The cursors on "file" and "filerev" (m_oFiles, m_oFileRevs).
    void OpenFiles();
    void OpenFileRevs();
    void CloseCursors();
    // The stored revision record (header comment); optionsRule applies the options rule. Gives
    // the file's record (ReadFileRecord), or null when either record is not found.
    const VDB::TFileRecord* FindRevision(unsigned int fileID, unsigned int revision,
                                         bool optionsRule, VDB::TFileRecord& scratch,
                                         VDB::TFileRevRecord& rev);
    // The file's record, kept (header comment) or read into scratch, valid until the next
    // look-up; null when there is none.
    const VDB::TFileRecord* ReadFileRecord(unsigned int fileID, VDB::TFileRecord& scratch);
    // The revision of rev's key read into rev, from the walk where it has it (header
    // comment); false when there is none.
    bool ReadRevision(VDB::TFileRevRecord& rev) override;

    CWorkspacePtr m_workspace;                             // keeps the database attached
    VDB::CTransaction* m_pTransaction = nullptr;           // null after a final commit
    bool m_bOwnsTransaction = false;                       // made here; committed and freed here
    [[maybe_unused]] bool m_bFinalCommitDone = false;      // an owned transaction was committed
    VDB::CIterator<VDB::TUserFolderRecord> m_oUserFolders; // "ufolder" index 0
    VDB::CIterator<VDB::TFileRecord> m_oFiles;             // "file" index 0
    VDB::CIterator<VDB::TFileRevRecord> m_oFileRevs;       // "filerev" index 0
    // Records read in this owned transaction, by file; all as stored while the "file" table's
    // write count is m_nFileWrites. Emptied at each commit; at most kKeptFileRecords.
    std::unordered_map<unsigned int, VDB::TFileRecord> m_keptFiles;
    unsigned long m_nFileWrites = 0; // the write count m_keptFiles was read at
    // The walk over "filerev" (header comment), while m_bWalking: m_oFileRevs stands on
    // m_aWalk[m_nWalkAt], landed on by a search from a key or a step to the next row, with
    // nothing read through it since, and the other one (when m_bWalkBefore) is the row the
    // step came from. Both are as stored while the table's write count is m_nRevWrites.
    // m_bWalking is false whenever the cursor is moved otherwise, reopened or at its end.
    bool m_bWalking = false;
    bool m_bWalkBefore = false;
    int m_nWalkAt = 0;              // 0 or 1
    int m_nSeeksLeft = 0;           // revisions still sought without steps (header comment)
    unsigned long m_nRevWrites = 0; // "filerev" write count when the owned transaction began
    VDB::TFileRevRecord m_aWalk[2];
    CMIMETypeCache m_oTypes; // the types GetMIMEType handed out
};

} // namespace TARNIX::VRW
