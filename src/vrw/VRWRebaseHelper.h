#pragma once

// The work between the two databases of a stream switch. The workspace has made and opened
// a database for the target stream and installed it; the old one stays open beside it. The
// helper frames the switch as one multi-step progress ("Switching Workspace", 7 steps) for
// its whole life.
//
// User-folder comparison (CompareUserFolders): walks the old database's user-folder tree from
// the root and carries it into the new database, in one transaction on the new database:
//   - a file is kept on disk when the new folder lists the same name, its recorded time is
//     not 0, the head revisions of both streams have the same RevHash and the disk file's
//     time is the recorded one; its new entry loses the pending-download mark (top bit of
//     the revision) and takes the recorded time;
//   - any other file is deleted on disk, but only when its content is what the old database
//     recorded (SHA-1 of the disk file equal to the old head revision's RevHash): a file with
//     edits of the user's, or one that can't be read, stays, its new entry untouched so the
//     sync sees a local change, and a warning names it;
//   - every folder written back, and every folder only the new tree lists, takes the new
//     database's last integrated change as its sync level and its files' (the disk is at that
//     change but for the entries still marked), so the sync fetches what is marked and makes
//     what is missing without walking the changesets;
//   - a folder the new tree lacks loses its files as above, then its subfolders the same way,
//     its "mssccprj.scc", and last the folder itself when nothing is left in it (a folder
//     still holding a file stays). The workspace root is never removed.
// Deletions are journaled in the transaction: nothing on disk changes unless the whole walk
// succeeds and commits. Local paths are made with the workspace's checked join, so a stored
// name never reaches outside the root or into the database folder.
//
// The switch record (VRWSwitchRecord.h) given with SetCommitRecord is written into the new
// database in the comparison's transaction: the commit that changes the disk also commits
// the switch, so a crash after it is finished at the next open, and one before it leaves the
// workspace on its old stream.
//
// Progress of the comparison ("Comparing User Folders"): the total is the number of folders
// with user-folder records in the old tree; each folder compared and kept is one step, each
// removed folder one step, and the top of a removed subtree one more.

#include "vcm/VCMFilePath.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"

#include "vrw/VRWSwitchRecord.h"

#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace TARNIX::VDB
{
class CTransaction;
}

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRW
{

class CDiskLookAhead;
class CLocalFolder;
class CWorkspace;
class CWSDatabase;

class CRebaseHelper
{
public:
    CRebaseHelper(CWorkspace* workspace, unsigned int newStreamID);
    ~CRebaseHelper();
    CRebaseHelper(const CRebaseHelper&) = delete;
    CRebaseHelper& operator=(const CRebaseHelper&) = delete;

    // Fills the installed (new) database from the server and integrates it: false on
    // success, true on failure.
    bool UpdateRebaseDB();
    // The record CompareUserFolders commits with its deletions.
    void SetCommitRecord(const TSwitchRecord& record)
    {
        m_oCommitRecord = record;
        m_bHasCommitRecord = true;
    }
    // Starts looking at the disk files the old database lists, on threads of their own, so
    // that CompareUserFolders finds their times waiting. Made before the new database is
    // filled; what it found stands in for the comparison's look at each file (a file is
    // deleted only after its content is checked, whenever it was looked at).
    void StartDiskLookAhead(CWSDatabase* oldDB);
    // True on success; on failure nothing on disk has changed.
    bool CompareUserFolders(CWSDatabase* oldDB, CWSDatabase* newDB);
    // Brings the disk in line with the new stream; true on success.
    bool SyncNewContent();
    // Writes the new stream, the version and the stream details the update brought (held by
    // the workspace object until now) into the workspace's definition; false when the
    // definition is missing.
    bool UpdateWorkspaceDB(const unsigned short& version);
    // The same without progress; also used, without the details (lost with the process that
    // had them; the next update brings them), when a committed switch is finished at an open.
    static bool WriteDefinition(CWorkspace& workspace, unsigned int streamID,
                                unsigned short version, bool withDetails);

    // The steps of the comparison.
    unsigned int CountSubFolders(CWSDatabase* db, const VCM::CFilePath& path);
    bool ProcessSubFolder(unsigned int& counter, VDB::CTransaction* transaction, CWSDatabase* oldDB,
                          CWSDatabase* newDB, const VCM::CFilePath& path);
    void DeleteOrigSubFolder(unsigned int& counter, CWSDatabase* oldDB,
                             VDB::CTransaction* transaction, const VCM::CFilePath& path);
    bool FileIsUnchangedInNewStream(CWSDatabase* oldDB, unsigned int oldFileID, CWSDatabase* newDB,
                                    unsigned int newFileID);
    long GetOrigFileModTime(const VCM::CFilePath& folderPath, const VCM::CString& name);
    // Journals the deletion of the local copy when a file is there and holds what the old
    // database recorded for oldFileID; true when the file is gone or will go at commit.
    bool AddOldFileDeletion(VDB::CTransaction* transaction, const VCM::CFilePath& folderPath,
                            const VCM::CString& name, unsigned int oldFileID);

    // The head revisions of one database's files for its local stream (by file ID), read in
    // one walk of each of its file and revision tables. A walk costs a fraction of the two
    // lookups per file it saves, so it is made unless a table holds far more rows than the
    // tree has files (a long history); then loaded stays false and each file is looked up.
    struct THead
    {
        unsigned int m_nFileID = 0;
        unsigned int m_nStreamID = 0;
        unsigned int m_nRevision = 0;
        bool m_bFound = false;           // the revision row exists
        unsigned char m_aHash[20] = {0}; // its RevHash
        unsigned int m_nType = 0;        // its MIME type, at this place in m_aTypes
    };
    // Heads read before the comparison are taken only while they still hold (StillHold): the
    // database's file and revision tables are the ones walked and their write counts
    // (VDB::CTable::GetWriteCount, which also moves with the rollback of a transaction that
    // wrote them) are those noted before the walks, and its local stream has the ID and the
    // bases they were read for. A walk fills them with Begin, AddFile for each file row,
    // SortFiles, AddRevision for each revision row, then End.
    struct THeads
    {
        std::vector<THead> m_aHeads;        // by file ID
        std::vector<VCM::CString> m_aTypes; // each MIME type once: most files share a few
        bool m_bLoaded = false;
        bool m_bRead = false; // the walks ended (loaded, or given up on a long history)
        const VDB::CTable* m_pFiles = nullptr;     // the tables walked
        const VDB::CTable* m_pRevisions = nullptr; // "
        unsigned long m_nFileWrites = 0;           // their write counts before the walks
        unsigned long m_nRevisionWrites = 0;       // "
        unsigned int m_nLocalID = 0;               // the local stream's ID and bases
        std::vector<unsigned int> m_aLocalBases;   // "
        size_t m_nLastType = 0; // the place of the last revision's type (AddRevision)
        bool m_bTypes = true;   // the types were read (the comparison asks the old side's)

        // types false: the walk does not read the revisions' MIME types.
        void Begin(const VDB::TStreamRecord& local, const VDB::CTable& files,
                   const VDB::CTable& revisions, bool types = true);
        void AddFile(const VDB::TFileRecord& file, const VDB::TStreamRecord& local);
        void SortFiles();
        void AddRevision(const VDB::TFileRevRecord& revision);
        void End(bool loaded);
        bool StillHold(CWSDatabase* db) const;
    };
    // While UpdateRebaseDB fills the new database, the update's own walk of its file and
    // revision tables (CUpdateProxy::ReadCopyHeads) reads the heads as well and hands them
    // over (TakeNewHeads), so that the comparison need not walk them again when they still
    // hold. The helper filling the database, or null.
    static CRebaseHelper* FillingDatabase(const CWSDatabase* db);
    void TakeNewHeads(THeads&& heads) { m_oHandedNewHeads = std::move(heads); }

private:
    // The user-folder IDs of a subfolder in the old and the new tree, as the parents' records
    // list them (0 in the new tree: the new parent does not list it).
    struct TFolderIDs
    {
        unsigned int m_nOld = 0;
        unsigned int m_nNew = 0;
    };
    // ProcessSubFolder, with the folder's records read by the IDs given (null: by its path).
    bool ProcessFolder(unsigned int& counter, VDB::CTransaction* transaction, CWSDatabase* oldDB,
                       CWSDatabase* newDB, const VCM::CFilePath& path, const TFolderIDs* ids);
    // The folders newRecord lists that oldRecord does not (null: none it lists), and theirs
    // below, recorded at the walk's level in the new database.
    void LevelNewOnlyFolders(const VDB::TUserFolderRecord& newRecord,
                             VDB::TUserFolderRecord* oldRecord, int depth);
    // The files of a folder in both trees, decided one by one; newRecord takes the kept ones.
    // CompareFilesMerged walks both listings as they are stored, side by side, when both are
    // plain and in order and every old name is a plain ASCII item; false, with nothing done,
    // for any other folder, which CompareFilesByName takes.
    bool CompareFilesMerged(VDB::CTransaction* transaction, CWSDatabase* newDB,
                            const VCM::CFilePath& path, const VCM::CString& folderLocal,
                            const CLocalFolder& folder, size_t lookFolder,
                            VDB::TUserFolderRecord& oldRecord, VDB::TUserFolderRecord& newRecord);
    void CompareFilesByName(VDB::CTransaction* transaction, CWSDatabase* newDB,
                            const VCM::CFilePath& path, const CLocalFolder& folder,
                            size_t lookFolder, VDB::TUserFolderRecord& oldRecord,
                            VDB::TUserFolderRecord& newRecord);
    static void LoadHeads(const VDB::TStreamRecord* local, VDB::CIterator<VDB::TFileRecord>& files,
                          VDB::CIterator<VDB::TFileRevRecord>& revisions, size_t rowLimit,
                          THeads& heads);
    // LoadHeads of both databases, the old one's on the calling thread (the cursors of the
    // comparison) and the new one's beside it, before the comparison's transaction begins;
    // heads read before (handed over by the update, or read beside it) that still hold are
    // taken instead.
    void LoadBothHeads(CWSDatabase* oldDB, CWSDatabase* newDB, size_t rowLimit);
    // Walks the old tree for the look-ahead and reads the old database's heads, on a thread of
    // its own while the new one fills (nothing writes the old database then; StillHold proves
    // it when the heads are taken); FinishOldHeads waits for it.
    void StartOldHeads(CWSDatabase* oldDB);
    // The look-ahead's walk of the old tree and its start; false (no look-ahead) when the walk
    // failed or the tree is too large for it.
    bool WalkForLookAhead(CWSDatabase* oldDB);
    void FinishOldHeads();
    // The RevHash of the file's head revision in the old or the new database, and its MIME
    // type when type is given; false when there is none.
    bool HeadHash(bool oldSide, unsigned int fileID, unsigned char (&hash)[20],
                  VCM::CString* type = nullptr);
    // CountSubFolders on one cursor for the whole tree, adding up the files listed; collect:
    // the walk of StartDiskLookAhead, which also hands each folder's files to the look-ahead.
    unsigned int CountSubFolders(CWSDatabase* db, VDB::CIterator<VDB::TUserFolderRecord>& it,
                                 const VCM::CFilePath& path, size_t& files, bool collect = false);
    // What the look-ahead found for the file at the position in the folder's listing, whose
    // local path is local (lookFolder: the folder's place in the look-ahead): false when it
    // has nothing for that very path.
    bool LookedAhead(const CLocalFolder& folder, size_t lookFolder, size_t position,
                     const VCM::CString& local, bool& exists, long& time) const;
    // One progress step.
    void Step(unsigned int& counter);
    // The head revision of a file as the database's local stream sees it.
    bool ReadHeadRevision(CWSDatabase* db, VDB::CIterator<VDB::TFileRecord>& files,
                          VDB::CIterator<VDB::TFileRevRecord>& revisions, unsigned int fileID,
                          VDB::TFileRevRecord& revision);
    // The disk file holds what a revision of the old database's MIME type recorded: the SHA-1
    // of its content as the type reads it equals the RevHash (not all zero).
    bool DiskFileMatchesHash(const VCM::CString& localPath, const unsigned char* hash,
                             const VCM::CString& mimeType) const;
    // The modification time in seconds of the local file, 0 when there is none (exists
    // false) or it cannot be read.
    // folder: the open local folder of the file, if any.
    static long LocalModTime(const VCM::CString& localPath, bool& exists,
                             const CLocalFolder* folder = nullptr);
    // AddOldFileDeletion with the local path and whether a file is there: the file goes only
    // when its content is the old head revision's (with no such revision nothing vouches for
    // it, and it is kept).
    bool DeleteLocalCopy(VDB::CTransaction* transaction, const VCM::CString& local, bool exists,
                         unsigned int oldFileID);
    // Whether a file listed in both trees stays as it is: the disk's time is the one the old
    // listing recorded, and both head revisions have the same content.
    bool KeepsFile(unsigned int oldFileID, long oldTime, unsigned int newFileID, bool exists,
                   long diskTime);
    void ReleaseIterators();

    CWorkspace* m_pWorkspace;                 // not counted: the caller holds it
    VRM::IConnectionProxyBase* m_pConnection; // the workspace's at construction; may be null
    unsigned int m_nNewStreamID;              // the target stream
    CWSDatabase* m_pOldDB = nullptr;          // set by CompareUserFolders
    std::unique_ptr<VDB::CIterator<VDB::TUserFolderRecord>> m_pOldFolders; // no transaction
    std::unique_ptr<VDB::CIterator<VDB::TUserFolderRecord>> m_pNewFolders; // comparison txn
    std::unique_ptr<VDB::CIterator<VDB::TFileRecord>> m_pOldFiles;         // no transaction
    std::unique_ptr<VDB::CIterator<VDB::TFileRecord>> m_pNewFiles;         // comparison txn
    std::unique_ptr<VDB::CIterator<VDB::TFileRevRecord>> m_pOldRevisions;  // no transaction
    std::unique_ptr<VDB::CIterator<VDB::TFileRevRecord>> m_pNewRevisions;  // comparison txn
    CWSDatabase* m_pNewDB = nullptr;              // set by CompareUserFolders
    THeads m_oOldHeads;                           // filled by CompareUserFolders
    THeads m_oNewHeads;                           // filled by CompareUserFolders
    TSwitchRecord m_oCommitRecord;                // state 2 once set; written by CompareUserFolders
    bool m_bHasCommitRecord = false;              // SetCommitRecord was called
    std::unique_ptr<CDiskLookAhead> m_pLookAhead; // started by StartDiskLookAhead, or null
    CWSDatabase* m_pLookAheadDB = nullptr;        // the database it walked
    unsigned int m_nLookAheadFolders = 0;         // the folders it walked
    size_t m_nLookAheadFiles = 0;                 // the files they list
    VCM::CFilePath m_oLookAheadRoot;              // the local root of the folders walked
    bool m_bLookAheadMapped = false;              // m_oLookAheadRoot is set
    unsigned int m_nWalkLevel = 0; // the sync level of the folders the walk records; 0: theirs
    THeads m_oHandedNewHeads;      // TakeNewHeads, for the database filled
    THeads m_oEarlyOldHeads;       // StartOldHeads, for m_pEarlyOldDB
    CWSDatabase* m_pEarlyOldDB = nullptr;  // the database StartOldHeads reads
    std::thread m_oOldHeadsReader;         // StartOldHeads's thread, until joined
    std::exception_ptr m_pOldHeadsFailure; // what it threw, if anything
};

} // namespace TARNIX::VRW
