#pragma once

// The sync of a workspace's files: brings the files and folders of a selection on disk in line
// with what the workspace database records, to the latest integrated change, to a changeset or
// to the state at a date. Planning reads the sync levels of the selection and the changesets
// between them and the target into per-folder actions; the actions write, update and delete
// files and folders; Finalise saves the user-folder records and commits.
//
// Callers: construct on the workspace (a transaction, or null for the sync's own); AddRootFolders
// or AddFolder/AddFile; SyncToLatest, SyncToChangeset or SyncToDateTime; on true Finalise, on
// false Cleanup (the destructor cleans up too).
//
// File entries of a user folder: the revision's low 31 bits are the revision the disk holds (0:
// listed, never fetched); the top bit marks a download requested and not yet recorded, and a
// file whose update failed, so that the next sync fetches it again.
//
// Safety of the disk (what a sync may touch):
//   1. Every disk path comes from the workspace's checked join (CWorkspace::MakeExternalFilePath,
//      which refuses empty, ".", "..", separators, NUL, absolute items and the database folder
//      names), and is checked with IsWriteSafeUnder right before each write, folder creation,
//      rename or link; a refused path is reported and the sync goes on. A link in a folder on
//      the way refuses the path. Only a folder this sync made itself is taken to stay one
//      between two files (until an interim commit); every other folder on the way is looked
//      at again by each file's checks, so a link put in its place meanwhile is met. A link at the
//      path's own name is never written through: a file replaces it by a rename and a delete
//      removes the link itself, wherever it points; one that dangles or leads out of the root is
//      replaced only when it holds the revision the workspace recorded there (or one this sync
//      deleted there), and a new folder takes its place only when it is the file this sync deletes
//      there.
//   2. Content is written to a temporary beside the file, created exclusively and never through
//      a link ("<file>.tnx~" followed by a number), given its final mode there, and journaled
//      as FileEdit: the commit renames it over the file, an abort deletes it. So a file holds its
//      old content or its new revision whole, whenever the process stops. A download's
//      temporary is made by the download queue's threads from the stem the sync planned
//      (without a name until the file is whole, where the file system allows) and comes back
//      through AdoptTemporary; the queue removes every other it made.
//   3. A file is replaced only when its content is that of the revision its entry records, or
//      the revision about to be written; otherwise it is kept, reported (0x400000de, 0x400000df)
//      and checked out at the end. A file with a pending local change is never deleted or
//      replaced. A kept file made from an older revision gets the newer one merged into it at
//      the end (see the merge below), through a temporary like any other write.
//   4. A symbolic-link revision is made a link only when its target stays inside the root;
//      otherwise the target text stays as a plain file and the refusal is reported.
//
// Action types (TAction::nAction): CSyncState::TActionType.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBWSFileTables.h"
#include "vrw/VRWWorkspacePtr.h"

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace TARNIX::VRW
{
class CSyncProxy;
class CLockProxy;
class CChangeProxy;
class CFileRevision;
class CMIMEType;
class CChangeEnum;
class CChangeItemEnum;
class CChangeItemProxy;
} // namespace TARNIX::VRW

namespace TARNIX::VDB
{
class CTransaction;
}

namespace TARNIX::VRO
{

struct TChangeItem;

// What a sync needs of the server's download queue (object type 45), which the repository view
// makes for a sync that must fetch revisions only the server holds.
class ISyncDownloadQueue
{
public:
    // Queues one download; the queue writes target and calls PostProcessFileRevision, and
    // counts the download failed when that cannot put the file in place.
    virtual void AddFileSync(unsigned int folderID, VCM::TObjectInvokeRef<VRW::CFileRevision> rev,
                             const VCM::CFilePath& path, unsigned int serverRevision,
                             VCM::CString target, const VCM::CTimestamp& time) = 0;
    // The same into a temporary the queue creates (off the sync's thread) from a stem the sync
    // planned: the first free of the stem followed by 0, 1, 2, ..., created
    // exclusively. A whole file's temporary is given to AdoptTemporary, then to
    // PostProcessFileRevision; the queue removes every other it created. mode: the mode the
    // file will have, which the queue may give the temporary once its content is written.
    virtual void AddFileSyncCreating(unsigned int folderID,
                                     VCM::TObjectInvokeRef<VRW::CFileRevision> rev,
                                     const VCM::CFilePath& path, unsigned int serverRevision,
                                     VCM::CString stem, const VCM::CTimestamp& time,
                                     unsigned int mode) = 0;
    // Waits for every queued download; false when some did not complete (reported).
    virtual bool WaitForAllActionsToComplete() = 0;
    // The downloads that did not complete (each reported) since the queue was made.
    virtual unsigned int FailedDownloads() const = 0;
    // Drops what is queued and gives the queue back; the queue is not used again.
    virtual void Release() = 0;

protected:
    ~ISyncDownloadQueue() {}
};

class CSyncState
{
public:
    struct TAction
    {
        unsigned int nAction = 1;   // action type (TActionType)
        unsigned int nRevision = 0; // local-stream revision; folders: 1, or a delete's base
        VCM::CFilePath path;        // workspace path (stream side)
        unsigned int nID = 0;       // file or folder
        unsigned int nParentID = 0; // containing folder; 0 when not known
    };
    // What an action does; the order counts (the folder phases test ranges of it).
    enum TActionType : unsigned int
    {
        ACTION_REFETCH = 0,       // fetch again in place
        ACTION_WRITE = 1,         // write (add or update; a folder: create)
        ACTION_WRITE_RENAMED = 2, // write at a renamed file's new path
        ACTION_DELETE = 3,        // delete
        ACTION_DROP_ENTRY = 4,    // drop the entry and keep the file
    };
    // The action puts a file's content at its path.
    static bool Writes(unsigned int action) { return action <= ACTION_WRITE_RENAMED; }
    // The action makes a folder on disk (phase one of the actions).
    static bool MakesFolder(unsigned int action)
    {
        return action == ACTION_WRITE || action == ACTION_WRITE_RENAMED;
    }
    using TActionList = std::vector<TAction>;
    using TActionMap = std::map<unsigned int, TActionList>;

    // Makes a download queue for a sync; null when none can be made. Installed by the module
    // that builds the queue; null without one.
    using TQueueFactory = ISyncDownloadQueue* (*)(CSyncState& sync);
    static void SetDownloadQueueFactory(TQueueFactory factory);
    static TQueueFactory s_pfnQueueFactory; // null: no queue can be made

    CSyncState(VRW::CWorkspacePtr workspace, VDB::CTransaction* transaction);
    virtual ~CSyncState();
    CSyncState(const CSyncState&) = delete;
    CSyncState& operator=(const CSyncState&) = delete;

    void AddRootFolders();
    void AddFolder(unsigned int folderID, unsigned int parentID, const VCM::CFilePath& path);
    void AddFile(unsigned int fileID, unsigned int parentID, const VCM::CFilePath& path);

    bool SyncToLatest(bool force);
    bool SyncToChangeset(const VCM::CString& changeID);
    bool SyncToDateTime(const VCM::CTimestamp& when);

    // Waits for downloads, saves the records, checks out kept files and commits: true only when
    // committed. A download that did not complete keeps its file's entry pending and counts in
    // GetFilesFailed; the other files are committed all the same.
    bool Finalise();
    // Frees the plan and drops the download queue; may run more than once.
    void Cleanup();

    VCM::TObjectInvokeRef<VRW::CSyncProxy> GetSyncProxy() const { return m_wsSyncProxy; }
    VRW::CWorkspacePtr GetWorkspace() const { return m_workspace; }
    // The change reference a download queue syncs up to: 0 for the latest.
    unsigned int GetMaxChangeRef() const { return m_bToLatest ? 0 : m_nUpperChangeRef; }
    // A downloaded (or written) file is complete: mode, link form, and its entry. givenMode:
    // the mode the writer that created the temporary gave it through its descriptor once its
    // content was written (0: none given, or a temporary the writer did not create). False when
    // the file cannot be put in place (its temporary is gone or no longer a regular file, or
    // nothing can journal the rename): the file and its entry stay as they were, and the caller
    // counts the file failed. True as well for a target this sync did not ask for.
    bool PostProcessFileRevision(unsigned int folderID,
                                 const VCM::TObjectInvokeRef<VRW::CFileRevision>& revision,
                                 const VCM::CString& target,
                                 const VCM::TObjectInvokeRef<VRW::CMIMEType>& type,
                                 const VCM::CTimestamp& time, unsigned int givenMode = 0);

    // The plan of a temporary the download queue creates: the file it is to replace and that
    // file's final mode.
    struct TPlannedTemp
    {
        VCM::CString strTarget; // the file the temporary is to replace
        unsigned int nMode = 0; // the file's final mode
    };
    // A temporary the download queue created from stem (planned by the sync) is this sync's
    // own from now on: the plan moves into plan, and the caller hands the temporary to
    // PostProcessAdopted at once. False when the sync planned no such stem (the caller removes
    // the temporary).
    bool AdoptTemporary(const VCM::CString& stem, TPlannedTemp& plan);
    // PostProcessFileRevision for an adopted temporary, with the plan AdoptTemporary gave.
    // nativeTarget: target's file-system name when the caller has it (null: made from target).
    // False as PostProcessFileRevision.
    bool PostProcessAdopted(const TPlannedTemp& plan, unsigned int folderID,
                            const VCM::TObjectInvokeRef<VRW::CFileRevision>& revision,
                            const VCM::CString& target, const std::string* nativeTarget,
                            const VCM::TObjectInvokeRef<VRW::CMIMEType>& type,
                            const VCM::CTimestamp& time, unsigned int givenMode);

    // The plan, for inspection: actions by containing folder.
    const TActionMap& GetFolderActions() const { return m_folderActions; }
    const TActionMap& GetFileActions() const { return m_fileActions; }
    unsigned int GetFilesAdded() const { return m_nFilesAdded; }
    unsigned int GetFilesUpdated() const { return m_nFilesUpdated; }
    unsigned int GetFilesDeleted() const { return m_nFilesDeleted; }
    // Files this sync could not put in place (each reported, and listed so that the next sync
    // fetches it again): a sync with any is not complete, whatever Finalise answers.
    unsigned int GetFilesFailed() const { return m_nFilesFailed; }
    const VCM::CArray<VCM::CFilePath>& GetCheckoutPaths() const { return m_checkoutPaths; }
    // Milliseconds after which the next fetch commits the work so far (60000 by default).
    void SetInterimCommitMs(long ms) { m_nInterimCommitMs = ms; }
    // Interim commits made so far.
    unsigned int GetInterimCommits() const { return m_nInterimCommits; }

protected:
    // Planning (VROSyncStatePlanning.cpp).
    bool StartSyncCommon(unsigned int target, const VCM::CString& changeID);
    bool CheckMessageLimit();
    bool GetChangeRefLimits(unsigned int target, unsigned int& lower, unsigned int& upper);
    bool GetFolderChangeRefLimits(const VCM::CFilePath& path, unsigned int folderID,
                                  unsigned int target, unsigned int& lower, unsigned int& upper,
                                  int depth);
    // The step of GetFolderChangeRefLimits for the folder's own files, from the listing as it
    // is stored (items, VCM::CDirectoryData2::GetRawItems of record.Files): the entries marked
    // for download (every entry, forced) planned to be fetched. False, with nothing planned,
    // where the name of such an entry is not ASCII: the listing's own walk then plans them.
    bool PlanMarkedEntries(const VCM::CFilePath& path, const VDB::TUserFolderRecord& record,
                           const VCM::CArray<VCM::CDirectoryData2::TRawItem>& items);
    bool GetFileChangeRefLimits(const VCM::CFilePath& path, unsigned int fileID,
                                unsigned int folderID, unsigned int& lower, unsigned int& upper);
    // A folder of the walk that is not on disk is planned to be made (parentID: the folder it
    // is listed in, 0 for the top of the walk).
    void PlanMissingFolder(const VCM::CFilePath& path, unsigned int folderID,
                           unsigned int parentID);
    void AddFolderFolderAction(unsigned int key, const TAction& action, bool overwrite);
    void AddFolderFileAction(unsigned int key, const TAction& action, bool overwrite, bool append);
    bool SetSyncLevel(unsigned int target);
    bool SetFolderSyncLevel(unsigned int folderID, unsigned int target, int depth);
    bool SetFileSyncLevel(unsigned int fileID, unsigned int folderID, unsigned int target);
    // The cached record of a folder, read on first use; null when there is none.
    VDB::TUserFolderRecord* CachedFolder(unsigned int folderID, bool read);
    // The part of PostProcessFileRevision after the temporary target (file-system name
    // tempNative) left this sync's tables: real is the file it replaces, finalMode that file's
    // final mode. False when it is not put in place (PostProcessFileRevision).
    bool PlaceTemporary(const VCM::CString& real, unsigned int finalMode,
                        const VCM::CString& target, const std::string& tempNative,
                        unsigned int folderID,
                        const VCM::TObjectInvokeRef<VRW::CFileRevision>& revision,
                        const VCM::TObjectInvokeRef<VRW::CMIMEType>& type,
                        const VCM::CTimestamp& time, unsigned int givenMode);
    // The step of PlaceTemporary for a link's temporary: the link its text names made in the
    // file's place and the temporary removed, true; false when the text names nothing, names
    // a place outside the workspace or the link cannot be made (told), the temporary then
    // placed as a file holding the text.
    bool PlaceLinkTemporary(const VCM::CString& real, const VCM::CString& target,
                            const std::string& tempNative);
    void MarkDirty(unsigned int folderID) { m_userFolderDirty[folderID] = true; }
    // The user folder holding the file at path: the folder the sync plans a moved file under.
    unsigned int DestinationFolderID(const VCM::CFilePath& path);
    // True for a file add of a submitted changeset whose file the user has moved into another
    // folder since, listed there by that move.
    bool MovedOwnAdd(const TChangeItem& item);
    // The change items MovedOwnAdd reads while ProcessChangesets walks the changesets, made
    // once for the walk (its index of the pending file items is read once), on the
    // transaction it was made on; null outside the walk, where each look makes its own.
    VRW::CChangeItemProxy* m_pWalkItems = nullptr;
    VDB::CTransaction* m_pWalkItemsTxn = nullptr;
    // The entry of file fileID in the listing of folder: its revision field and time, and its
    // name when asked; false when the file is not listed.
    static bool FindEntry(VDB::TUserFolderRecord& folder, unsigned int fileID,
                          unsigned int& revision, long& modTime, VCM::CString* name = nullptr);

    // Changeset planning (VROSyncStateChangesets.cpp).
    bool ProcessChangesets(unsigned int target, unsigned int lower, unsigned int upper);
    bool ProcessCurrentChangesets(unsigned int target);
    bool ProcessChangeset(unsigned int target, VRW::CChangeEnum& changeset, unsigned int refNo,
                          bool overwrite, bool current);
    void ProcessItem(unsigned int target, unsigned int refNo, const TChangeItem& item,
                     bool overwrite, bool current);
    // The actions ProcessItem plans for a file add, a file edit in place or moved by a
    // pending change, and a rename in a submitted changeset (the old path, then the new one).
    void PlanFileAdd(const TChangeItem& item, bool current, bool undo, bool write, TAction& action);
    void PlanFileEdit(const TChangeItem& item, bool write, TAction& action);
    void PlanSubmittedRename(const TChangeItem& item, bool write, TAction& action);

    // Actions (VROSyncStateActions.cpp), in four phases: folders made on disk (a record for
    // each new one), new folders listed in their parents, file actions (those without a folder
    // find theirs first), folders deleted after the files they held. Each phase answers false
    // on an action it cannot take, and the later ones are not run.
    bool ProcessActions(unsigned int target);
    struct TActionProgress;
    // The progress text of the actions: files put in place of those to write, and their bytes.
    static VCM::CString FilesText(const VCM::CString& step, unsigned int placed, unsigned int files,
                                  unsigned long long bytes);
    bool MakeActionFolders(unsigned int target, std::vector<unsigned int>& refused);
    bool ListNewFolders(unsigned int target, const std::vector<unsigned int>& refused,
                        TActionProgress& progress);
    void PlaceUnplacedFileActions();
    bool ApplyFileActions(unsigned int target, TActionProgress& progress);
    bool ApplyFileAction(unsigned int target, unsigned int key, const TAction& action);
    bool DeleteActionFolders(unsigned int target, TActionProgress& progress);
    // The revision is of a symbolic-link type.
    bool IsLinkRevision(unsigned int fileID, unsigned int revision);
    // Removes the link at a new folder's local path when it is the file that this sync deletes
    // there (a file ACTION_DELETE of the group key at the same path) and holds its recorded
    // revision; false, leaving it, otherwise.
    bool RemoveDeletedLink(unsigned int key, const TAction& folder, const VCM::CFilePath& local);
    bool ProcessActionFolderAdd(VDB::TUserFolderRecord& parent, const TAction& action,
                                unsigned int target);
    bool ProcessActionFileAdd(VDB::TUserFolderRecord& folder, const TAction& action,
                              unsigned int target);
    bool ProcessActionFileEdit(VDB::TUserFolderRecord& folder, const TAction& action);
    // The revision to list for a file after its fetch: the listed one when the fetch kept a
    // local change (the user's file stays as it is, made from that revision), else the
    // fetch's result.
    unsigned int KeptRevision(unsigned int listed, unsigned int result);
    bool ProcessActionFileDelete(VDB::TUserFolderRecord& folder, const TAction& action,
                                 bool keepFile);
    bool ProcessActionFolderDelete(VDB::TUserFolderRecord& parent, const TAction& action,
                                   unsigned int target);
    unsigned int GetUserFolder(VDB::TUserFolderRecord*& record, const VCM::CFilePath& path);
    // The disk file holds the content of that revision of the file (a link: its target).
    // Whether the disk holds the revision the file's user-folder entry records under the
    // action's name; revision is that entry's revision (0 when there is none).
    // held: the action's revision, found a moment ago; used when the entry records it.
    bool DiskHoldsRecordedRevision(const TAction& action, const VCM::CString& diskPath,
                                   unsigned int& revision, VRW::CFileRevision* held = nullptr);
    bool DiskHoldsRevision(const VCM::CString& diskPath, unsigned int fileID,
                           unsigned int revision);
    // The same for the record of that revision the caller holds (not looked up again).
    bool DiskHoldsRevision(const VCM::CString& diskPath, VRW::CFileRevision& rev,
                           unsigned int revision);
    // Puts back the sync levels of files whose update failed, after SetSyncLevel.
    void RestoreFailedLevels();
    // The file has a pending local change here (checked out, or an item of a local changeset).
    bool HasPendingChange(unsigned int fileID);
    // The file is checked out in this workspace, by this client or another one sharing it.
    bool IsCheckedOutHere(unsigned int fileID);

    // Writing (VROSyncStateWrite.cpp).
    unsigned int GetFileRevision(const TAction& action, long& time, bool overwrite);
    // The steps of GetFileRevision, in their order; each answers false when the fetch ends
    // there, with its answer in the state's m_nAnswer. JudgeFileOnDisk runs only when
    // something is at the name.
    struct TFetch;
    bool FindFetchTarget(const TAction& action, TFetch& fetch);
    bool JudgeFileOnDisk(const TAction& action, bool overwrite, TFetch& fetch, long& time);
    bool PrepareFetchFolder(const TAction& action, TFetch& fetch);
    void WriteFetchedFile(const TAction& action, TFetch& fetch, long& time);
    // The steps of WriteFetchedFile for a temporary of its own: the temporary made beside the
    // file, checked under the root and noted with its mode and target, false (reported) when
    // it cannot be; the revision written into it and its rename journaled, fetch's answer
    // and time set when it was.
    bool MakeFetchTemporary(const TAction& action, const TFetch& fetch, VCM::CString& temp);
    void WriteFetchedTemporary(const TAction& action, TFetch& fetch, const VCM::CString& temp,
                               long& time);
    bool WriteFileRevision(const VCM::CString& target,
                           VCM::TObjectInvokeRef<VRW::CFileRevision> revision, int encoding,
                           unsigned short options, const TAction& action, bool& retry);
    void CheckInterimCommit();
    // Removes every temporary not journaled (m_tempTargets) and forgets the planned ones.
    void DropTemporaries();
    // The steps of Finalise: the downloads waited for and the download proxy released, false
    // when one did not complete (each such file counted in m_nFilesFailed); the files to keep
    // checked out checked out again, and merged check-outs rebased, in the sync's transaction; and,
    // once committed, the summary reported, the views told, and an empty root given the default
    // ignore file.
    bool AwaitDownloads();
    void CheckOutAfterSync();
    void AnnounceSync();
    ISyncDownloadQueue* CheckSyncProxy();
    void SaveUserFolderRecs();
    void Report(unsigned int id, const VCM::CString& a1 = VCM::CString(),
                const VCM::CString& a2 = VCM::CString(), const VCM::CString& a3 = VCM::CString(),
                const VCM::CString& a4 = VCM::CString());

    VRW::CWorkspacePtr m_workspace;                               // the workspace, attached
    VCM::TObjectInvokeRef<VRW::CSyncProxy> m_wsSyncProxy;         // transaction and reads
    VCM::TObjectInvokeRef<VRW::CLockProxy> m_lockProxy;           // check-out state, no transaction
    ISyncDownloadQueue* m_serverSyncProxy = nullptr;              // null until first needed
    std::map<unsigned int, VDB::TUserFolderRecord> m_userFolders; // records read or made
    std::map<unsigned int, bool> m_userFolderDirty;               // true: to be written back
    VCM::CArray<unsigned int> m_folderIDs;                        // selected folders
    VCM::CArray<unsigned int> m_folderParentIDs;                  // their parents (0: a root)
    VCM::CArray<VCM::CFilePath> m_folderPaths;                    // their workspace paths
    VCM::CArray<unsigned int> m_fileIDs;                          // selected files
    VCM::CArray<unsigned int> m_fileParentIDs;                    // their folders
    VCM::CArray<VCM::CFilePath> m_filePaths;                      // their workspace paths
    VCM::CArray<VCM::CFilePath> m_checkoutPaths; // kept local changes, checked out at the end
    // Check-outs to base on a newer revision the disk holds already: file ID, revision.
    std::vector<std::pair<unsigned int, unsigned int>> m_movedCheckouts;
    // Folders of m_userFolders made empty for the plan, with no record stored for them.
    std::set<unsigned int> m_unstoredFolders;
    TActionMap m_folderActions; // folder actions by parent ID (0: no parent given)
    TActionMap m_fileActions;   // file actions by folder ID (0: folder still to be found)
    VCM::CArray<VCM::CString> m_deletedPaths;     // local paths this sync deleted
    VCM::CArray<unsigned int> m_deletedFiles;     // the file of each, same index
    VCM::CArray<unsigned int> m_deletedRevisions; // the revision each held, same index
    struct TFailedLevel
    {
        unsigned int m_nFolderID;  // the file's folder
        unsigned int m_nFileID;    // the file whose update failed
        unsigned int m_nSyncLevel; // its sync level before this sync
    };
    std::vector<unsigned int> m_localItemFiles;         // files that local changesets change
    std::vector<TFailedLevel> m_failedLevels;           // updates that failed in this sync
    std::map<VCM::CString, VCM::CString> m_tempTargets; // temporary -> file, until journaled
    std::map<VCM::CString, unsigned int> m_tempModes;   // temporary -> the file's final mode
    unsigned int m_nMsgLimit = 25;                      // counted messages shown; 0: no limit
    unsigned int m_nMsgCount = 0;                       // counted messages so far
    unsigned int m_nModifiedMsgCount = 0;               // kept-modification warnings so far
    unsigned int m_nFilesAdded = 0;                     // summary counts
    unsigned int m_nFilesUpdated = 0;
    unsigned int m_nFilesDeleted = 0;
    unsigned int m_nFilesFailed = 0;
    unsigned int m_nFilesPlaced = 0;       // files written whole and put at their names
    unsigned long long m_nBytesPlaced = 0; // their bytes
    VCM::CString m_strProgressText;        // the sync's step text
    std::chrono::steady_clock::time_point m_commitTimer; // time of the last commit
    long m_nInterimCommitMs = 60000;                     // interim-commit period
    unsigned int m_nInterimCommits = 0;                  // interim commits so far
    bool m_bToLatest = false;           // the target is the latest integrated change
    bool m_bLastKept = false;           // the last fetch kept the user's file as it was
    bool m_bForce = false;              // every selected file is fetched again
    bool m_bDownloadRevisions = false;  // the server can send revisions only it holds
    bool m_bLastPathRefused = false;    // the last fetch refused its path (nothing listed)
    bool m_bRecursive = true;           // sub-folders are included; always true
    unsigned int m_nUpperChangeRef = 0; // highest sync level in the selection
    // The process's umask, the bits a new file's mode loses: read once, as the program sets
    // it only to learn it where the kernel does not tell it.
    unsigned int m_nCreationMask = 022;

    // Stems of temporaries the download queue creates, until it hands the temporary back
    // (AdoptTemporary); a stem is planned for one download at a time.
    std::map<VCM::CString, TPlannedTemp> m_plannedTemps;

    // The digest of the disk file last read by DiskHoldsRevision, for the next checks of the
    // same fetch (one read and hash of a file compared with two revisions). Kept only while a
    // fetch looks at its file, before anything is written.
    struct TDiskDigest
    {
        bool bOn = false;    // a fetch's checks are running
        bool bValid = false; // key and digest are set
        VCM::CString strPath;
        unsigned short wOptions = 0;
        unsigned int nEncoding = 0;
        unsigned int nStorage = 0;
        unsigned char abyDigest[20] = {};
    };
    TDiskDigest m_diskDigest;

    // Folders the path checks of this sync know to be real folders: those it made, until an
    // interim commit, and those the step that runs (a folder made, a file fetched) found.
    VCM::CCheckedFolders m_checkedFolders;
};

} // namespace TARNIX::VRO
