#pragma once

// The change proxy: every recording of a local change to a workspace's files and folders runs
// through one. It binds the workspace (attached for its whole life) to one transaction, its
// own or an outer one, holds the cursors the recording operations use, caches the two stream
// records and the user-folder record last worked in, and collects the disk paths whose state
// changed so they are announced once the work is committed.
//
// A proxy that made its own transaction commits it in Commit; dropped without a successful
// Commit, it abandons that transaction, and with it every database change and journaled disk
// operation. An outer transaction stays with its owner either way.
//
// Commit with sending on pushes the workspace's queued change-item actions through the
// change-item sync proxy first; until one can be made here, it answers 1 and commits nothing.
// Callers that must not talk to the server switch sending off (SetSendChanges(false)).
//
// When the file operations of a committed transaction fail, the database changes stand: the
// failures are reported, the updates posted and Commit answers 0.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWFolderCreator.h"
#include "vrw/VRWWorkspacePtr.h"

#include <memory>
#include <utility>
#include <vector>

namespace TARNIX::VDB
{
class CTransaction;
class TMIMERecord;
struct TChangeItemRecord;
struct TChangeRecord;
} // namespace TARNIX::VDB

namespace TARNIX::VRM
{
class CProgressBarAuto;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VFH
{
class CFileReadStream;
class CFileWriteStream;
class CReadStream;
} // namespace TARNIX::VFH

namespace TARNIX::VCM
{
class CIdentity;
class TIntegrations;
} // namespace TARNIX::VCM

namespace TARNIX::VRW
{

class CAddReadAhead;
class CChangeItemProxy;
class CCheckinParams;
struct TAddedDigest;

// What an add found of the disk folder of the file it checked last, against the folder that
// holds the workspace database (VRWChangeProxyAdd.cpp, LiesInDatabaseFolder).
struct TDatabaseFolderVerdict
{
    bool m_bKnown = false;          // the rest is of m_strFolder
    VCM::CString m_strFolder;       // the disk folder, as the text before the file's name
    bool m_bInside = false;         // it is the database folder or lies in it
    bool m_bHolder = false;         // it holds the database folder
    VCM::CString m_strDatabaseName; // the database folder's own name
};

// Whether a workspace path names the database folder or lies in it: an item of it named as a
// database folder, or its disk path (external) at or under database, compared item by item
// (database: the folder holding the workspace database, empty when none is known). last keeps
// the verdict on the disk folder between calls.
bool LiesInDatabaseFolder(const VCM::CFilePath& database, const VCM::CFilePath& path,
                          const VCM::CString& external, TDatabaseFolderVerdict& last);

class CChangeProxy : public VCM::CRefCounted, public IFolderCreator
{
public:
    // outer null: the proxy opens a transaction of its own (lock time-out 60000 ms).
    CChangeProxy(CWorkspacePtr workspace, VDB::CTransaction* outer, bool pullLocks);
    ~CChangeProxy() override;
    CChangeProxy(const CChangeProxy&) = delete;
    CChangeProxy& operator=(const CChangeProxy&) = delete;

    CWorkspacePtr GetWorkspace() const { return m_workspace; }
    VRM::IConnectionProxyBase* GetConnection() const;
    VDB::CTransaction* GetTransaction() const { return m_pTransaction; }
    bool OwnsTransaction() const { return m_bOwnsTransaction; }
    VCM::TObjectInvokeRef<CChangeItemProxy> GetChangeItemProxy() const { return m_changeItemProxy; }
    const VDB::TStreamRecord& GetLocalStream() const { return m_localStream; }
    const VDB::TStreamRecord& GetParentStream() const { return m_parentStream; }
    bool IsInitialUpdateDone() const { return m_bInitialUpdateDone; }

    // Finds (with create: makes) the user folder that holds the path's last item and holds
    // it; may rewrite the path to where symbolic links inside the root lead. A path that a
    // link leads out of the workspace root is not found.
    bool GetParentFolderID(VCM::CFilePath& path, bool create, bool forUpdate, bool resolveLast,
                           const VCM::CString& changeID);
    // After a false GetParentFolderID: tnxFileFailure when the lookup failed to read the
    // database (already reported), else tnxFileNotControlled.
    TFileResult MissingFolderResult() const
    {
        return m_bUserFolderReadFailed ? tnxFileFailure : tnxFileNotControlled;
    }
    // The held user folder and its ID (0: none held).
    VDB::TUserFolderRecord& GetUserFolder() { return m_userFolder; }
    unsigned int GetUserFolderID() const { return m_userFolderID; }
    // Writes a modified held user-folder record back and forgets it.
    void UpdateUserFolderRec();
    // Forgets the path of the held record, so the next lookup reads afresh.
    void ForgetUserFolderPath() { m_userFolderPath.Empty(); }

    unsigned int AllocateNewFile();
    // Adds file as it stands (its streams and head revisions already filled); its new ID.
    unsigned int AllocateNewFile(VDB::TFileRecord& file);
    // The user's options for typing a file being added by its content, read once per proxy.
    void GetAddTypeOptions(bool& readAll, unsigned int& tolerance);
    // The paths the next AddFile calls will name, in their order: their files are opened,
    // typed and hashed on threads of their own ahead of the recording (VRWAddReadAhead.h),
    // which reports and records everything as it would without. Until EndExpectedAdds; a call
    // for another path is made as without. Meanwhile the proxy records adds only (of files,
    // and of folders through AddFolder): the holding folder an add found in the local stream,
    // with its revision as that add wrote it, stands for the lookup of the next add of a file
    // in the same folder, and every folder operation forgets it.
    void ExpectAdds(const std::vector<VCM::CFilePath>& paths);
    void EndExpectedAdds();
    // Adds that took the look, and the digest, made ahead, since the proxy was made.
    int GetAddsLookedAhead() const { return m_nAddsLookedAhead; }
    int GetDigestsTakenAhead() const { return m_nDigestsTakenAhead; }
    unsigned int AllocateNewFolder() override;
    // The folder lookup's creation of a missing folder.
    unsigned int AddFolder(VCM::CFilePath& path, unsigned int parentID, unsigned int newID,
                           const VCM::CString& changeID) override;
    // The steps of that creation once its item is recorded: the new folder listed in the
    // Local revision of its parent for the changeset (a deleted folder of the name unlisted),
    // answering the refusal's message or 0; then the folder's record given its Local entry
    // and first revision, false when it cannot be read for writing.
    unsigned int ListInParent(const VCM::CFilePath& path, unsigned int parentID, unsigned int newID,
                              unsigned int changeRef);
    bool StartNewFolder(unsigned int newID, unsigned int changeRef);

    // Gives the folder a revision of its own in the local stream for the changeset (a first
    // one copied from its base stream when it has only that); folderRev is then that
    // revision. False when the folder has no local entry.
    bool CreateNewFolderRevRec(VDB::TFolderRecord& folder, VDB::TFolderRevRecord& folderRev,
                               unsigned int changeRef);

    void SetSendChanges(bool send);
    bool GetSendChanges() const { return m_bSendChanges; }
    // True: another push was running and nothing was done.
    bool SendPendingChangesToServer(bool flag);
    // 0 committed (or handed back); otherwise nothing is committed.
    unsigned char Commit(bool flag = false);

    // A disk path whose state changed, announced after the commit (type 1: a file added).
    void QueueUpdate(int type, const VCM::CString& externalPath);
    int GetQueuedUpdateCount() const { return m_updatePaths.GetCount(); }
    const VCM::CString& GetQueuedUpdatePath(int n) const { return m_updatePaths[n]; }
    int GetQueuedUpdateType(int n) const { return m_updateTypes[n]; }

    static bool m_bSendingChangesToServer; // a push of any proxy is running

    // Check-out and locks (VRWChangeProxyCheckOut.cpp). Option bits of EditFile.
    enum : unsigned int
    {
        EDIT_LOCK = 0x01,          // take an exclusive lock
        EDIT_CHECK_DISK = 0x02,    // warn when the file was changed before the check-out
        EDIT_NO_LOCK = 0x04,       // no lock, and no asking the file type
        EDIT_HEAD_REV_DATA = 0x08, // make head-revision data when needed first
    };
    unsigned int EditFile(VCM::CFilePath& path, unsigned int options,
                          const VCM::TIntegrations* integrations, const VCM::CString& changeID,
                          bool reAdd);
    unsigned int ReEditFile(VCM::CFilePath& path, unsigned int options,
                            const VCM::TIntegrations* integrations, const VCM::CString& changeID);
    unsigned int AddFileLock(unsigned int fileID, const VCM::CString& pathText, bool checkOthers);
    unsigned int RemoveFileLock(unsigned int fileID, const VCM::CString& pathText);
    // Check-outs through this proxy that checked the disk (the first 25 do).
    int GetEditCheckCount() const { return m_nEditCheckCount; }

    // Check-in and the undo of a check-out (VRWChangeProxyCheckIn.cpp).
    unsigned int CheckinFile(VCM::CFilePath& path, const CCheckinParams& params);
    unsigned int UndoFileCheckout(VCM::CFilePath& path, bool report);
    // The step of UndoFileCheckout once the check-out is given up: a file that differs from
    // its head gets the head's content back (journaled), any other keeps its content; both
    // are made read-only as the workspace wants and listed with their time.
    unsigned int RestoreCheckedOutFile(VCM::CFilePath& path, unsigned int fileID,
                                       const VDB::TFileRecord& file,
                                       const VDB::TFileRevRecord& head, bool report);

    // Reverting files (VRWChangeProxyRevert.cpp). Every change of flags made for a call with
    // sending switched off is undone after it.
    unsigned int RevertFile(const VCM::CFilePath& path, unsigned int fileIDHint, bool deleteAdded);
    unsigned int ReinstateRejectedFile(unsigned int fileID, VCM::CFilePath& path,
                                       const VCM::TIntegrations* integrations,
                                       const VCM::CString& changeID);
    unsigned int RenameRejectedFile(const VCM::CFilePath& oldPath, VCM::CFilePath& newPath,
                                    const VCM::TIntegrations& integrations,
                                    const VCM::CString& changeID);

    // Deleting files (VRWChangeProxyDelete.cpp).
    unsigned int DeleteFile(VCM::CFilePath& path, VCM::TIntegrations* integrations,
                            const VCM::CString& changeID, bool deleteFromDisk);
    unsigned int ReDeleteFile(const VCM::CFilePath& path, const VCM::TIntegrations& integrations,
                              const VCM::CString& changeID);

    // Local changesets (VRWChangeProxyChangesets.cpp). MoveChangeItems answers 0 only when
    // every listed item moved with its check-out and lock.
    unsigned int CreateLocalChangeset(const VCM::CString& description, VCM::CString& changeID,
                                      const VCM::CIdentity& client);
    unsigned int MoveChangeItems(const VCM::CString& to, const VCM::CString& from,
                                 const VCM::CArray<unsigned int>& items);
    unsigned int DeleteLocalChangeset(const VCM::CString& changeID);
    // The local copy of a pending changeset, its items and their merge data.
    unsigned int DeletePendingChangeset(unsigned int id);
    // Shelves the local changeset on the server under the description; the push is finished
    // on every way out. The first failure's result, 0 when shelved (and, with revert,
    // reverted).
    unsigned int ShelveChangeset(const VCM::CString& changeID, const VCM::CString& description,
                                 unsigned int& shelvesetID, bool revert);

    // Deleting folders with their content (VRWChangeProxyFolderDelete.cpp).
    unsigned int DeleteFolder(VCM::CFilePath& path, const VCM::CString& changeID,
                              bool deleteFromDisk);
    bool FolderHasCheckouts(const VCM::CFilePath& path);
    unsigned int DoDeleteFolder(VCM::CFilePath& path, const VCM::CString& changeID,
                                bool deleteFromDisk);
    unsigned int DoDeleteFolderContents(const VCM::CFilePath& path, const VCM::CString& changeID,
                                        bool deleteFromDisk);
    unsigned int ReDeleteFolder(VCM::CFilePath& path, const VCM::CString& changeID);

    // Recording the move or rename of a file (VRWChangeProxyMove.cpp).
    unsigned int MoveFile(const VCM::CFilePath& from, const VCM::CFilePath& to,
                          const VCM::CString& changeID, bool onDisk, bool reAdd);
    // Moves every file and sub-folder, then deletes the emptied source unless keepSource.
    unsigned int MoveFolder(VCM::CFilePath& from, VCM::CFilePath& to, const VCM::CString& changeID,
                            bool keepSource, bool onDisk);

    // Changing a file's type (VRWChangeProxyFileType.cpp); 7: the type is not expectedType.
    unsigned int UpdateFileFileType(unsigned int fileID, VCM::CFilePath& path,
                                    const VCM::CString& newType, const VCM::CString& expectedType);
    // Rollbacks, written as pending merge changesets (VRWChangeProxyRollback.cpp). fileID 0
    // rolls back the whole changeset; RollbackFileRevision undoes revision (from 2 on).
    unsigned int RollbackChange(const VCM::CString& changeID, unsigned int fileID);
    unsigned int RollbackFileRevision(unsigned int fileID, VCM::CFilePath& path,
                                      unsigned int revision);

    // Reverting folders with their content (VRWChangeProxyFolderRevert.cpp).
    unsigned int RevertFolder(VCM::CFilePath& path, bool recursive, bool deleteAdded);
    unsigned int DoRevertFolder(VCM::CFilePath& path, bool recursive, bool deleteAdded);
    // The steps of DoRevertFolder: a deleted folder listed in its parent again and made on
    // disk; an added folder whose add was undone taken out of its parent's listing (listed
    // deleted again when it was reinstated), its disk folder going when it is empty.
    void RestoreDeletedFolder(VCM::CFilePath& path, unsigned int folderID,
                              VDB::TFolderRevRecord& parentRev);
    void RemoveUnaddedFolder(VCM::CFilePath& path, unsigned int folderID, bool reinstated,
                             bool deleteAdded);
    unsigned int DoRevertFolderContents(const VCM::CFilePath& path, unsigned int folderID,
                                        bool deleteAdded);
    unsigned int RevertParentFolderDeletes(const VCM::CFilePath& path);

    // Adding files (VRWChangeProxyAdd.cpp). Results of AddFile (TFileResult, VRWFileResult.h):
    // tnxFileSuccess recorded (also for an ignored path, a path of the database folder and a
    // temporary of ours, which record nothing), tnxFileFailure refused or failed (reported),
    // tnxFileAlreadyControlled already listed, tnxFileLocalMissing missing on disk, else the
    // result of the reinstate of a deleted file of that name.
    unsigned int AddFile(VCM::CFilePath& path, bool checkOut, VCM::TIntegrations* integrations,
                         bool reportExisting, const VCM::CString& fileType,
                         const VCM::CString& changeID);
    unsigned int ReAddFile(const VCM::CFilePath& path, const VCM::TIntegrations& integrations,
                           const VCM::CString& changeID);
    unsigned int ReinstateFile(unsigned int fileID, VCM::CFilePath& path,
                               const VCM::TIntegrations* integrations, const VCM::CString& changeID,
                               bool checkOut);

    // Adding folders (VRWChangeProxyFolders.cpp): the path form, with every missing folder
    // above it; re-adding a listed folder; bringing back a deleted one.
    unsigned int AddFolder(VCM::CFilePath& path, const VCM::CString& changeID, bool createOnDisk);
    // One item of that path: the held user folder moved on to it, the folder reinstated or
    // added (a link on the way recorded as a file) where it is missing; false (reported, no
    // user folder held) when it cannot be.
    bool AddPathItem(VCM::CFilePath& path, unsigned long index, VCM::CFilePath& prefix,
                     const VCM::CString& text, const VCM::CString& changeID, bool createOnDisk);
    // A deleted folder of that path (at prefix) reinstated and held; false (reported) when not.
    bool ReinstatePathItem(const VCM::CFilePath& prefix, unsigned int id, const VCM::CString& text,
                           const VCM::CString& changeID);
    unsigned int ReAddFolder(const VCM::CFilePath& path, const VCM::CString& changeID);
    unsigned int ReinstateFolder(unsigned int folderID, VCM::CFilePath& path, bool recursive,
                                 const VCM::CString& changeID);

    // Revision hashes and head-revision data (VRWChangeProxyHash.cpp). CalculateRevHash
    // answers false when rev.RevHash holds the content's digest, true on failure (reported).
    // A handle >= 0 is a descriptor of localPath, a regular file opened without following a
    // link, at its start: the content is read through it, and it is closed in any case; a
    // time set in rev is the file's as read on it (else the time is read here), and a size
    // above 0 its size seen there.
    // A digest prepared ahead (with no handle) is taken when the content would be read under
    // its type record and options.
    bool CalculateRevHash(const VCM::CFilePath& path, const VCM::CString& localPath,
                          VDB::TFileRevRecord& rev, VCM::CString& mimeType, int handle = -1,
                          unsigned long long handleSize = 0,
                          const TAddedDigest* prepared = nullptr);
    // The steps of a hash attempt: the keyword rewrite opened when the content holds keywords
    // (false when it cannot be, reported), and the type a content that the type's encoding
    // cannot read is retried under (false when none).
    bool OpenKeywordRewrite(const VCM::CFilePath& path, const VDB::TMIMERecord& type,
                            const VDB::TFileRevRecord& rev, VFH::CReadStream& stream,
                            std::unique_ptr<VFH::CFileWriteStream>& rewrite,
                            VCM::CString& rewriteName);
    bool RetryHashType(const VCM::CFilePath& path, int attempt, VDB::TMIMERecord& type,
                       VCM::CString& mimeType, unsigned short& options);
    unsigned int CreateHeadRevDataIfNecessary(const VDB::TFileRecord& file,
                                              VDB::TChangeItemRecord& item,
                                              const VCM::CFilePath& path);
    unsigned int CreateHeadRevData(VDB::TFileRevRecord& rev, VDB::TChangeItemRecord& item,
                                   const VCM::CFilePath& path);
    bool CopyRevisionData(VFH::CReadStream* stream, VDB::TFileRevRecord& rev,
                          VDB::TChangeItemRecord& item, const VCM::CFilePath& path,
                          unsigned long long& bytes, const unsigned char (*hash)[20]);
    int GetHeadRevDataCount() const { return m_nHeadRevDataCount; }

    // Change queries, answered with this proxy's pending writes visible (TFileResult values).
    unsigned int IsFileChanged(const VCM::CFilePath& path, unsigned int type,
                               unsigned char (*hash)[20]);
    unsigned int IsLocalFileChangedFromServer(const VCM::CFilePath& path);
    unsigned int IsFileChangedFromServer(const VCM::CFilePath& path);
    unsigned int FindLatestIntegratedRev(const VDB::TFileRecord& file);
    void UpdateChangeItemLocalNewRevision(unsigned int changeRef, unsigned int item,
                                          unsigned int revision);
    // Paths of the changeset's items whose files equal their server revision; 1 without a
    // change-item proxy. A progress bar, when given, counts the items seen.
    unsigned int GetUnchangedFiles(unsigned int id, VCM::CArray<VCM::CFilePath>& files,
                                   VRM::CProgressBarAuto* progress = nullptr);

private:
    unsigned int DoMoveFile(const VCM::CFilePath& from, const VCM::CFilePath& to,
                            const VCM::CString& changeID, bool onDisk, bool reAdd);
    // The steps of DoMoveFile, in their order; each answers false when the move ends there,
    // with its answer in the state's m_nResult. Every refusal comes before CheckOutForMove.
    struct TMove;
    bool FindMoveDestination(const VCM::CString& changeID, TMove& move);
    bool CheckMoveAllowed(const VCM::CString& changeID, bool reAdd, TMove& move);
    bool CheckMoveOnDisk(bool onDisk, TMove& move);
    bool CheckOutForMove(const VCM::CString& changeID, bool reAdd, TMove& move);
    bool CheckInMove(const VCM::CString& changeID, TMove& move);
    bool MoveSourceListing(const VCM::CString& changeID, TMove& move);
    bool MoveTargetListing(TMove& move);
    void CloseCursors();
    // Whether the workspace file was made from a revision (listed in its user folder) older
    // than the head and differing from it.
    bool IsCheckoutOutOfDate(unsigned int fileID, unsigned int listed);
    // The steps of AddFile, in their order; each answers false when the add ends there, with
    // its answer in the state's m_nResult.
    class CAddedContent;
    struct TAdd;
    class CAddLookJob;
    // The look-ahead's threads started once the first file was typed here: the ignore
    // patterns, the types and the options are then loaded (and reported) as without.
    void StartAddReadAhead(bool hashWanted);
    bool CheckAddable(VCM::CFilePath& path, bool reportExisting, const VCM::CString& changeID,
                      TAdd& add);
    bool FindAddFolder(VCM::CFilePath& path, bool checkOut, VCM::TIntegrations* integrations,
                       const VCM::CString& changeID, TAdd& add);
    bool DescribeAddedRevision(const VCM::CFilePath& path, const VCM::CString& fileType, TAdd& add);
    bool PrepareAddFolderRevision(const VCM::CFilePath& path, TAdd& add);
    void RecordAddedFile(const VCM::CFilePath& path, bool checkOut,
                         const VCM::TIntegrations* integrations, TAdd& add);
    // The steps of CheckinFile, in their order; each answers false when the check-in ends
    // there, with its answer in the state's m_nResult.
    struct TCheckin;
    bool StartCheckin(VCM::CFilePath& path, const CCheckinParams& params, TCheckin& checkin);
    bool FindCheckinHead(TCheckin& checkin);
    bool OpenCheckinContent(const VCM::CFilePath& path, const CCheckinParams& params,
                            TCheckin& checkin);
    bool ConvertCheckinEncoding(const VCM::CFilePath& path, const CCheckinParams& params,
                                const VCM::CString& source, VFH::CFileReadStream& disk,
                                TCheckin& checkin);
    bool StoreCheckinContent(const VCM::CFilePath& path, const CCheckinParams& params,
                             TCheckin& checkin);
    bool KeepCheckinDelta(const VCM::CFilePath& path, TCheckin& checkin);
    bool RecordCheckin(TCheckin& checkin);
    void FinishCheckin(const VCM::CFilePath& path, const CCheckinParams& params, TCheckin& checkin);
    // The steps of EditFile, in their order; each answers false when the check-out ends
    // there, with its answer in the state's m_nResult. Nothing is written before
    // RecordEditItem.
    struct TEdit;
    bool CheckEditable(VCM::CFilePath& path, unsigned int options, const VCM::CString& changeID,
                       bool reAdd, TEdit& edit);
    bool RecordEditItem(const VCM::CFilePath& path, unsigned int options,
                        const VCM::TIntegrations* integrations, const VCM::CString& changeID,
                        bool reAdd, TEdit& edit);
    void FinishEdit(const VCM::CFilePath& path, unsigned int options, TEdit& edit);
    // Whether the type of the file's revision (its head when 0) asks for a lock.
    bool IsAutoLockRevision(const VDB::TFileRecord& file, unsigned int revision);
    // Journals making the disk file read-only when the workspace keeps files read-only and
    // the type does not keep them writeable; the edit form asks of the content put in place.
    void JournalReadOnly(const VCM::CString& local, const VCM::CString& type);
    void JournalReadOnlyAfterEdit(const VCM::CString& local, const VCM::CString& temp,
                                  const VCM::CString& type);
    // The steps of DeleteFile, in their order; each answers false when the delete ends there,
    // with its answer in the state's m_nResult. Nothing is written before the folder's new
    // revision at the end of CheckDeletable.
    struct TDelete;
    bool CheckDeletable(VCM::CFilePath& path, const VCM::CString& changeID, TDelete& del);
    bool SettleDeletePendingItem(VCM::CFilePath& path, const VCM::CString& changeID,
                                 bool deleteFromDisk, TDelete& del);
    bool FindDeleteHead(const VCM::CString& changeID, TDelete& del);
    bool AddDeletedRevision(const VCM::CFilePath& path, const VCM::TIntegrations* integrations,
                            TDelete& del);
    bool RecordDelete(const VCM::CFilePath& path, const VCM::TIntegrations* integrations,
                      TDelete& del);
    void FinishDelete(const VCM::CFilePath& given, VCM::CFilePath& path,
                      const VCM::CString& changeID, bool deleteFromDisk, TDelete& del);
    // The head's content becomes the deleted revision's full text, and the head a reverse
    // delta of it when the content is small enough.
    bool StoreDeletedContent(const VCM::CFilePath& path, const VDB::TFileRecord& file,
                             VDB::TFileRevRecord& headRev, const VDB::TFileRevRecord& deleted,
                             const VCM::CString& text);
    // Gives up the pending edit of a file about to be deleted.
    unsigned int RevertEditForDelete(VCM::CFilePath& path, unsigned int fileID,
                                     VDB::TChangeItemRecord& item, bool deleteFromDisk);
    // Undoes a pending add: the file's records and stored revisions go, the disk file stays.
    unsigned int UndoAdd(VCM::CFilePath& path, unsigned int fileID, VDB::TChangeItemRecord& item,
                         VDB::TFolderRevRecord& folderRev, const VCM::CString& changeID);
    // The sub-folder names and the (name, file ID) entries of a folder's user folder, read
    // after the held record is written back and forgotten; false when none.
    using TFolderListing = std::vector<VCM::CString>;
    using TFileListing = std::vector<std::pair<VCM::CString, unsigned int>>;
    bool ListUserFolder(const VCM::CFilePath& path, TFolderListing& folders, TFileListing& files);
    // The steps of a folder's delete after its content went (VRWChangeProxyFolderDelete.cpp).
    // The folder's ID, its parent's record and the parent's local revision record, checked
    // listed; a file result. An added folder's records and add item go; a versioned folder
    // gets a delete item and moves to its parent's deleted sub-folders: both answer a file
    // result and, unless they stopped early, leave the folder out of the held user folder.
    unsigned int FindFolderToDelete(VCM::CFilePath& path, const VCM::CString& changeID,
                                    unsigned int& folderID, VDB::TFolderRecord& parent,
                                    VDB::TFolderRevRecord& parentRev);
    unsigned int UndoFolderAdd(VCM::CFilePath& path, const VCM::CString& changeID,
                               unsigned int folderID, VDB::TChangeItemRecord& item,
                               VDB::TFolderRevRecord& parentRev);
    unsigned int RecordFolderDelete(VCM::CFilePath& path, const VCM::CString& changeID,
                                    unsigned int folderID, unsigned int parentID,
                                    unsigned int changeRowID, VDB::TFolderRevRecord& parentRev);
    void ForgetSubFolder(VCM::CFilePath& path, const VCM::CString& changeID, unsigned int folderID);
    class CQuietSend;
    // The steps of RevertFile: the file found in its folder's listing (by the hint's ID, else
    // by name; p then names it as listed), false when not listed; the revert of an add (the
    // item deleted, the file removed or left writable) or of an edit.
    bool FindListedFile(VCM::CFilePath& p, unsigned int fileIDHint, unsigned int& fileID);
    unsigned int RevertAdd(VCM::CFilePath& p, const VDB::TChangeItemRecord& item, bool deleteAdded);
    unsigned int RevertEdit(VCM::CFilePath& p, unsigned int fileID, VDB::TChangeItemRecord& item);
    unsigned int RestoreServerRevision(VCM::CFilePath& p, unsigned int fileID,
                                       VDB::TChangeItemRecord& item);
    unsigned int RevertDelete(VCM::CFilePath& p);
    // The steps of RevertDelete once the item is gone and the folder lists the file again: the
    // head revision written beside the file and put in place at commit (false when it could
    // not be written), listedTime the time the listing keeps; the submitted item of the latest
    // integrated server revision linked to the file again.
    bool PlaceUndeletedFile(const VCM::CFilePath& p, const VCM::CString& local,
                            const VDB::TFileRecord& file, const VDB::TFileRevRecord& head,
                            long& listedTime);
    void RelinkLatestIntegrated(unsigned int fileID, const VDB::TFileRecord& file);
    // The submitted item that made the server revision is linked to the file's local head.
    void RelinkServerItem(unsigned int fileID, const VDB::TFileRevRecord& server);
    // The same for a reverted file whose content is the latest integrated revision's.
    void RelinkUnchangedToServerRevision(unsigned int fileID);
    unsigned int UndoReinstate(VCM::CFilePath& p, unsigned int fileID);
    unsigned int MoveBack(VCM::CFilePath& p, unsigned int fileID, const VCM::CFilePath& before);
    // Unties the tasks linked to a changeset, stopping work the server records on them.
    void UntieTasks(unsigned int changeID);
    // The listed modification time of the file becomes that of the disk file named.
    void SetListedModTime(VCM::CFilePath& path, unsigned int fileID, const VCM::CString& local);
    // The user-folder record that holds the path's last item, read through a cursor of its
    // own once the held record is written back; its folder ID, 0 when there is none.
    unsigned int ReadHoldingFolder(const VCM::CFilePath& path, VDB::TUserFolderRecord& holder);
    // Brings back the deleted folders above the path's last item, then writes back and lets
    // go of the held record; false when one of them is neither there nor deleted.
    bool ReinstateDeletedAncestors(const VCM::CFilePath& path, const VCM::CString& changeID);
    // Re-adding a file (isFile, with the integrations) or a folder that the user folder holding
    // the path's last item still lists: an add item of it in the changeset. 1 when nothing was
    // recorded; a missing holding folder is reported with noHolder, a failure with failed.
    unsigned int ReAddItem(const VCM::CFilePath& path, const VCM::CString& changeID, bool isFile,
                           const VCM::TIntegrations& integrations, unsigned int noHolder,
                           unsigned int failed);
    // What reinstating a file or a folder finds before it changes anything.
    struct TReinstateStart
    {
        unsigned int m_nStreamID = 0;      // the stream of the item's local-stream entry
        unsigned int m_nHead = 0;          // the item's head revision in that entry
        VDB::TFolderRecord m_holder;       // the holding folder, as the local stream has it
        VDB::TFolderRevRecord m_holderRev; // its revision there
        VDB::TFileRecord m_file;           // the file, when a file is reinstated
    };
    // The message of each check below; a file's and a folder's differ.
    struct TReinstateMessages
    {
        unsigned int m_nAncestorMissing;   // a deleted ancestor could not be brought back
        unsigned int m_nNoHoldingFolder;   // no folder holds the path's last item
        unsigned int m_nNoItem;            // the ID names no file (folder)
        unsigned int m_nNoStreamEntry;     // the item has no entry in the local stream
        unsigned int m_nHolderNotInStream; // the holding folder is not in the local stream
        unsigned int m_nFailed;            // the changeset cannot be had
    };
    // The checks a file's and a folder's reinstatement share, in this order: deleted
    // ancestors brought back, the holding folder found, the item (file when isFile, else
    // folder id) and its local-stream entry, the holding folder in the local stream, the
    // changeset. 0 when all passed, else the message of the first that failed.
    unsigned int StartReinstate(VCM::CFilePath& path, const VCM::CString& changeID, unsigned int id,
                                bool isFile, const TReinstateMessages& messages,
                                TReinstateStart& start, VDB::TChangeRecord& change);
    // The steps of ReinstateFile once its folder has a new revision: the item, the folder's
    // listing and the user folder's entry recorded; the content written where the commit puts
    // it in place when the disk has none (pending: the temporary); checked out and in again.
    unsigned int RecordReinstatedFile(const VCM::CFilePath& path, const VCM::CString& external,
                                      unsigned int fileID, const VCM::TIntegrations* integrations,
                                      const VDB::TChangeRecord& change, TReinstateStart& start);
    bool PlaceReinstatedContent(const VCM::CFilePath& path, const VCM::CString& external,
                                bool checkOut, TReinstateStart& start, VDB::TFileRevRecord& rev,
                                VCM::CString& pending);
    // The steps of ReinstateFolder once its parent has a new revision: the item, the parent's
    // listing and the user folders recorded (false when the item is refused); the folder's own
    // deleted sub-folders and files brought back with it.
    bool RecordReinstatedFolder(const VCM::CFilePath& path, unsigned int folderID,
                                const VDB::TChangeRecord& change, TReinstateStart& start);
    unsigned int ReinstateFolderContent(const VCM::CFilePath& path, unsigned int folderID,
                                        const TReinstateStart& start, const VCM::CString& changeID);
    unsigned int CheckInReinstatedFile(VCM::CFilePath& path, const VCM::CString& external,
                                       bool checkOut, const VCM::CString& pending);

    CWorkspacePtr m_workspace;                                 // attached for the proxy's life
    VDB::CTransaction* m_pTransaction = nullptr;               // never null until Commit
    bool m_bOwnsTransaction = false;                           // made by the constructor
    VDB::CIterator<VDB::TFileRecord> m_fileIter;               // file, index 0
    VDB::CIterator<VDB::TFolderRecord> m_folderIter;           // folder, index 0
    VDB::CIterator<VDB::TUserFolderRecord> m_userFolderIter;   // ufolder, index 0
    VDB::CIterator<VDB::TFileRevRecord> m_fileRevIter;         // filerev, index 0
    VDB::CIterator<VDB::TFolderRevRecord> m_folderRevIter;     // folder_rev, index 0
    VDB::CIterator<VDB::TReposConfigRecord> m_configIter;      // config, index 0
    VCM::TObjectInvokeRef<CChangeItemProxy> m_changeItemProxy; // same transaction
    VDB::TStreamRecord m_localStream;                          // stream record 2
    VDB::TStreamRecord m_parentStream;                         // stream record 1
    VDB::TUserFolderRecord m_userFolderKey;                    // scratch for the write-back
    VDB::TUserFolderRecord m_userFolder;                       // held; FolderID 0: none
    VCM::CFilePath m_userFolderPath;                           // the item path it was found for
    unsigned int m_userFolderID = 0;                           // result of the last lookup
    bool m_bUserFolderModified = false;                        // held record to be written
    bool m_bUserFolderReadFailed = false;                      // last lookup failed to read
    VCM::CArray<VCM::CString> m_updatePaths;                   // changed disk paths, in order
    VCM::CArray<int> m_updateTypes;                            // their update types
    int m_nHeadRevDataCount = 0;                               // head-revision copies made
    bool m_bAddOptionsRead = false;                            // the two below are read
    bool m_bAddReadAll = true;                                 // type by the whole content
    unsigned int m_nAddTolerance = 5;                          // binary tolerance of the typing
    bool m_bInitialUpdateDone = false;                         // config property 0
    bool m_bDatabaseFolderRead = false;                        // the next is set
    VCM::CFilePath m_databaseFolder; // the folder of the workspace database; empty: none known
    TDatabaseFolderVerdict m_databaseVerdict; // on the folder of the file added last
    bool m_bSendChanges = true;               // push queued actions in Commit
    VCM::CString m_strCheckinSource;          // read by CheckinFile instead
    int m_nEditCheckCount = 0;                // check-outs that checked the disk
    int m_nAddsLookedAhead = 0;               // adds whose look was made ahead
    int m_nDigestsTakenAhead = 0;             // adds whose digest was made ahead
    // The records of the holding folder every add works in; while adds are expected
    // (ExpectAdds), kept as the add of the file added last left them, which is what the lookup
    // of the local stream would find now. Kept only from the end of one add to the start of
    // the next.
    struct TAddFolderMemo
    {
        bool m_bKept = false;              // the rest is of the file added last
        VCM::CFilePath m_path;             // the folder's workspace path
        unsigned int m_nUserFolderID = 0;  // the user folder that lists its files
        VDB::TFolderRecord m_folder;       // its record; as stored while kept
        VDB::TFolderRevRecord m_folderRev; // its head revision in the local stream, likewise
    };
    TAddFolderMemo m_addFolder;
    // While adds are expected, the highest file ID with a lock row in this workspace: read once,
    // raised by the row of each file added, and kept like the folder, only from the end of one
    // add to the start of the next and only while the lock proxy wrote nothing else. A new
    // file's ID above it has no row to look for.
    struct TAddLockMemo
    {
        bool m_bKept = false;             // the rest holds
        unsigned int m_nHighest = 0;      // no row of this workspace has a higher file ID
        unsigned long long m_nWrites = 0; // the lock proxy's write count when it was kept
    };
    TAddLockMemo m_addLocks;
    void ForgetAddFolder()
    {
        m_addFolder.m_bKept = false;
        m_addLocks.m_bKept = false;
    }
    // The expected adds' look-ahead (ExpectAdds); last, so that its threads end first.
    std::unique_ptr<CAddReadAhead> m_pAddReadAhead;
};

} // namespace TARNIX::VRW
