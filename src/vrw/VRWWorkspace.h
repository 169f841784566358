#pragma once

// One local workspace: one or more local root folders mapped to folders of one server stream,
// built from its definition (a row of the connection database's table "mapping", see
// VDBConnectTables.h for its properties). It owns the workspace database object
// (VRWWSDatabase.h), which is open while at least one attach is held (VRWWorkspacePtr.h).
//
// Database path (no extension; the database object adds the engine's):
//   1. kept in the home folder (mapping property 3): the folder of the connection database,
//      "/", then the first root's path text with every "/", "\", ":" and " " made "_";
//   2. otherwise "<first root>/.tarnix/workspace", or "<first root>/_tarnix/workspace" when
//      only that folder exists (both: the dot folder).
//
// Path maps: pairs (stream folder, local root) from properties 8000 + 2k / 8001 + 2k, or the
// one pair (property 0, Path) without any. They are kept sorted by the stream folder's
// "/"-text, descending, without regard to case (a stable bubble sort), so a mapped folder
// comes before every folder that contains it and the stream root comes last. Lookups take
// the first pair that covers a path, comparing items with case.
//
// Counting: the workspace's reference count (AddRef, ReleaseRef) is atomic, and the release
// that takes it from 1 to 0 destroys the workspace; a count at 0 stays there. Attaches are
// counted under a lock: the first attach opens the database (and looks for a stream switch
// made by another process), concurrent attachers wait for that opening and share its outcome,
// a failed opening gives its count back, and the last detach detaches the database.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMPtr.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBLineEnding.h"
#include "vrw/VRWExcludeFileMgr.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWRecentDigests.h"
#include "vrw/VRWSyncTemporaries.h"
#include "vrw/VRWWriteTemporaries.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TARNIX::VDB
{
class CTransaction;
struct TMappingRecord;
struct TFileRevRecord;
class TMIMERecord;
} // namespace TARNIX::VDB

namespace TARNIX::VRM
{
class IConnectionProxyBase;
class CProgressBarAuto;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{
class CReposViewProxy;
class CFileEnum;
struct TFile;
} // namespace TARNIX::VRO

namespace TARNIX::VFH
{
class CReadStream;
}

class wxWindow;

namespace TARNIX::VWX
{
class CPerspectivePtr;
enum EImageId : int;
} // namespace TARNIX::VWX

namespace TARNIX::VRW
{

class CChangeEnum;
class CChangeItemProxy;
class CChangeItemSyncProxy;
class CChangeProxy;
class CFile;
class CFileRevision;
class CFolder;
class CWorkspacePtr;
class CLockProxy;
class CPendingChangesProxy;
class CSyncProxy;
class CUpdateProxy;
class CWSDatabase;
class IServerFileTypes;
class IStreamSwitchServer;
struct TSwitchRecord;

// The empty path handed out for path-map indexes out of range.
extern const VCM::CFilePath s_oEmptyPath;

class CWorkspace
{
public:
    // Copies the definition, takes a reference on the proxy (may be null), works out the
    // database path and sorts the path maps; creates no database object.
    CWorkspace(VRO::CReposViewProxy* proxy, const VDB::TMappingRecord& definition,
               VDB::TLineEnding lineEnding, bool downloadHistoric);
    ~CWorkspace();
    CWorkspace(const CWorkspace&) = delete;
    CWorkspace& operator=(const CWorkspace&) = delete;

    void AddRef();
    void ReleaseRef();
    int GetRefCount() const { return m_nRefCount.load(); }

    // The database object, created on first use unless the workspace has no database.
    CWSDatabase* GetDB();
    void CreateDB();
    bool IsDBOpen() const { return m_pDatabase != nullptr; }
    // Marks the workspace as having no database and deletes the database object.
    void SetNoDatabase();
    bool HasNoDatabase() const { return m_bNoDatabase; }
    VCM::CString GetDatabasePath() const { return m_strDatabasePath; }
    // Where the content that replaces the file local at a commit is written first (the name to
    // give VCM::CFileEditTempPath): the folder "edits" of the database folder when the file lies
    // below the root that holds the database folder, on the same file system, in a folder this
    // process may write (the commit renames the copy there); local itself (beside the file)
    // otherwise, and always for a database kept in the home folder. A process killed before
    // its commit then leaves the copy there, never among the user's files.
    VCM::CString EditTempStem(const VCM::CString& local) const;
    // The folder "edits" of the database folder; empty when the database has no folder.
    VCM::CString EditsFolder() const;
    // Where the sync notes its temporaries (VRWSyncTemporaries.h); null when the database has
    // no folder.
    CSyncTemporaryLog* GetSyncTemporaryLog();
    static VCM::CString GetDBPath(const VDB::TMappingRecord& definition);

    // Counted by CWorkspacePtr (header comment). Attach throws EWorkspaceNotInitialised when
    // the database can't be opened; Detach passes the database's exceptions.
    void Attach();
    void Detach();
    int GetAttachCount() const { return m_nAttachCount.load(); }
    // First attaches that tried to open the database so far (diagnostics).
    unsigned int GetOpeningCount() const { return m_nOpenings; }
    // Reloads the definition when another process raised its version since the database was
    // last seen; false when the database replaced for it does not open.
    bool CheckForRebase();

    void AddPathMap(const VCM::CFilePath& source, const VCM::CFilePath& destination);
    void SortPathMaps();
    int GetPathMapCount() const { return m_aoPathMapSources.GetCount(); }
    const VCM::CArray<VCM::CFilePath>& GetMappedPaths() const { return m_aoPathMapSources; }
    const VCM::CArray<VCM::CFilePath>& GetMappedPathsDests() const { return m_aoPathMapDests; }
    const VCM::CFilePath& GetPathMapSource(int n) const;
    const VCM::CFilePath& GetPathMapDest(int n) const;
    // Whether a local path lies under one of the roots; root and workspacePath (may be null)
    // receive the root and the path inside the stream.
    bool ManagesPath(const VCM::CFilePath& local, VCM::CFilePath* root,
                     VCM::CFilePath* workspacePath) const;
    bool ManagesPathSrc(const VCM::CFilePath& workspacePath) const;
    // The local path text of a workspace path under the root that manages it. Empty when no
    // map covers it, and when the items below the mapped folder are not safe to place under
    // the root (empty, ".", "..", separators, NUL, bad UTF-8, a drive, a database folder).
    VCM::CString MakeExternalPath(const VCM::CFilePath& workspacePath) const;
    // The same as a path: false when nothing covers it or it is refused.
    bool MakeExternalFilePath(const VCM::CFilePath& workspacePath, VCM::CFilePath& local,
                              VCM::CFilePath* root = nullptr) const;
    // The root folder that manages a workspace path; false when none does.
    bool GetRootForPath(const VCM::CFilePath& workspacePath, VCM::CFilePath& root) const;
    bool IsSimpleWorkspace() const;

    unsigned int GetID() const { return m_nMappingID; }
    unsigned int GetStreamID() const { return m_nStreamID; }
    unsigned short GetVersion() const { return m_nVersion; }
    VCM::CString GetName() const { return m_strStreamName; }
    VCM::CString GetFriendlyName() const { return m_strFriendlyName; }
    VCM::CString GetDisplayName() const;
    VCM::CString GetProjectPath() const { return m_strProjectsPath; }
    VCM::CString GetDisplayStreamPath() const;
    VCM::CString GetDisplayStreamType() const;
    unsigned int GetStreamDataID() const { return m_nStreamDataID; }
    unsigned int GetStreamType() const { return m_nStreamType; }
    VDB::TLineEnding GetLineEnding() const { return m_eLineEnding; }
    void SetLineEnding(VDB::TLineEnding lineEnding) { m_eLineEnding = lineEnding; }
    VCM::CTimestamp GetLastSubmitTime() const { return m_tLastSubmitTime; }
    VCM::CTimestamp GetLastSyncTime() const { return m_tLastSyncTime; }
    bool IsOutOfSync() const { return m_bOutOfSync; }
    bool IsLockedByUs() const { return m_bLockedByUs; }
    bool IsReadOnly() const { return m_bReadOnly; }
    bool IsMonitored() const { return m_bMonitored; }
    bool IsMultiUser() const { return m_bMultiUser; }
    bool ShouldDownloadHistoric() const { return m_bDownloadHistoric; }
    bool IsWorkspaceStoredInHomeDir() const { return m_bDatabaseInHome; }
    // Checked-in files are writable, so they are examined for changes.
    bool DoFileModChecks() const { return !m_bReadOnly; }

    VRO::CReposViewProxy* GetReposViewProxy() const { return m_pReposViewProxy; }
    // Replaces the pointer without counting; the caller counts the proxies it swaps.
    void SetReposViewProxy(VRO::CReposViewProxy* proxy) { m_pReposViewProxy = proxy; }
    // The connection of the proxy; null without one. Every report goes through it.
    VRM::IConnectionProxyBase* GetConnection() const;
    // The repository ID of the proxy; 0 without one.
    unsigned int GetReposID() const;
    // RootFolderID of the local stream record; 0 without a database object.
    unsigned int GetRootFolderID();
    CExcludeFileMgr& GetExcludeFileMgr() { return m_oExcludeFileMgr; }
    // Digests of files the checks read a moment ago (VRWRecentDigests.h).
    CRecentDigests& GetRecentDigests() { return m_oRecentDigests; }

    // True when the workspace database may be used for local changes: it belongs to this
    // repository and holds this workspace's stream (repairing the definition when only it
    // is behind).
    bool ReposStreamChecks(bool report);
    // The parent stream's last taken reference is below the newest one the server reported.
    bool IsOutOfDate();
    // Asks the server what changed for this workspace: its out-of-date files and newest
    // changeset, the locks of other workspaces, and pushes the queued change items; all in one
    // transaction. True when the out-of-date state or the locks changed. Offline: false with
    // the database untouched.
    bool RefreshServerStatus(bool force);
    // The same question in two halves, for a background task with a repository view of its
    // own (the view of a clone of the connection, so that its waits never meet another
    // thread's on one connection). AskServerStatus, on the task's thread, asks the server with
    // no transaction of the workspace open and keeps the answers; true when they came.
    // ApplyServerStatus, on the thread that writes the workspace (the GUI thread), writes what
    // was answered in one short transaction, so that the workspace's writers never meet the
    // task's; true when the out-of-date state or the locks changed. Queued change items are
    // not pushed here: a push holds its transaction while it sends; the next command's commit
    // or Refresh Status sends them. Offline or on error both answer false.
    bool AskServerStatus(VRO::CReposViewProxy& view, bool force);
    bool ApplyServerStatus(VRO::CReposViewProxy& view);
    // Some local changeset has at least one item.
    bool HasChanges();
    // SyncLevel of the root user folder; 0xFFFFFFFF when it can't be had.
    unsigned int GetRootSyncChangesetRef();
    // Write the sync time, or the out-of-sync mark, into the definition.
    void SetLastSyncTime();
    void SetIsOutOfSync();
    // Links a task of the user's task list to a changeset of this workspace: the default
    // changeset while it has no description (it takes the task's name), else a new local
    // changeset named after the task; the task's row then records the workspace and changeset
    // (VRWWorkspaceTasks.cpp). 0 when linked, or already linked to this workspace; 1 when the
    // task is not in the list, the workspace's changesets can't be had or the commit failed.
    unsigned int AssociateTask(unsigned int taskID);
    // The same, telling the caller which of those it was.
    enum class ETaskLink
    {
        LINKED,         // the task now names a changeset of this workspace
        ALREADY_LINKED, // it did before; nothing changed
        NOT_IN_LIST,    // the task is not in the user's stored task list
        FAILED,         // the workspace's changesets can't be had, or the commit failed
    };
    ETaskLink LinkTask(unsigned int taskID);
    // A lock proxy on the workspace and transaction (null: the proxy reads on its own).
    VCM::TObjectInvokeRef<CLockProxy> GetLockProxy(VDB::CTransaction* transaction);
    // A pending-changes proxy on the workspace and transaction (not owned).
    VCM::TObjectInvokeRef<CPendingChangesProxy>
    GetPendingChangesProxy(VDB::CTransaction* transaction);
    // The sync proxy of one sync on the transaction (null: it owns one); VRWSyncProxy.h.
    VCM::TObjectInvokeRef<CSyncProxy> GetSyncProxy(VDB::CTransaction* transaction);

    // Change detection of workspace files (VRWWorkspaceChanges.cpp). digest (20 bytes, may be
    // null) receives the disk file's digest when type 2 or 3 computed one.
    TFileResult IsFileChanged(const VCM::CFilePath& path, TCheckType type,
                              VDB::CTransaction* transaction, unsigned char* digest = nullptr);
    // Type 1 for every file of one folder at once: the folder's listing is walked once and
    // each entry's disk time judged as IsFileChanged judges it (tnxFileChanged or
    // tnxFileUnchanged), in listing order. tnxFileSuccess, tnxFileFailure when the folder is
    // unknown or its listing can't be read.
    struct TListedChange
    {
        VCM::CString m_strName;                 // the entry's name
        unsigned int m_nFileID = 0;             // its file
        TFileResult m_eResult = tnxFileFailure; // tnxFileChanged or tnxFileUnchanged
    };
    TFileResult GetFolderChangesByTime(const VCM::CFilePath& folder,
                                       std::vector<TListedChange>& changes);
    // Type 1 for every file of a folder and of every folder below it, the folders taken on a
    // few threads at once (VRWWorkspaceTreeChanges.cpp). Each folder comes once, before the
    // folders below it, which follow in their parent's listing order; its files come in
    // listing order, judged as GetFolderChangesByTime judges them. Below the folder given,
    // folders are entered on disk only through their parent and never through a symbolic
    // link (their files then count as missing).
    //   folders   written over: the entries an earlier result left are reused
    //   threads   most threads at work, the caller's among them (0: one per processor, at
    //             most eight; never more than sixteen); 1 runs everything on the caller's
    //             thread
    //   progress  may be null; begun with the range 0 to 1000, shows the share of the tree
    //             done and is asked for a cancel (by its flag or by a raised cancel)
    // tnxFileSuccess when every folder was read. tnxFileFailure when the folder is unknown
    // (nothing listed), when the pass was cancelled (nothing listed, nothing reported), or
    // when a folder's record could not be read, the folder was listed a second time or lies
    // too deep: that folder is listed without files and with tnxFileFailure, and reported,
    // while the others are listed as usual. Errors other than the database's pass to the
    // caller.
    struct TFolderChanges
    {
        VCM::CFilePath m_oPath;                 // the folder
        unsigned int m_nFolderID = 0;           // its user folder
        TFileResult m_eResult = tnxFileFailure; // tnxFileSuccess or tnxFileFailure
        std::vector<TListedChange> m_aChanges;  // its files; empty after a failure
    };
    TFileResult GetTreeChangesByTime(const VCM::CFilePath& folder,
                                     std::vector<TFolderChanges>& folders, unsigned int threads = 0,
                                     VRM::CProgressBarAuto* progress = nullptr);
    // A link's whole target against the revision's digest; true when it differs or cannot be
    // read.
    static bool IsSymLinkChanged(const VCM::CString& diskPath, const VDB::TFileRevRecord& rev);
    // Whether the file has a pending change that changes it without touching its content: a
    // file item with a new path, a reinstatement mark or partial integrations. The item is read
    // through changeItems when given (held for the call), else through a proxy of this
    // workspace on the transaction.
    bool IsFileChangedLogically(const VCM::CFilePath& path,
                                VDB::CTransaction* transaction = nullptr,
                                CChangeItemProxy* changeItems = nullptr);
    // The disk file against the server revision last integrated. With countLogical, an equal
    // file with such a pending change counts as changed, and a failed look for one is a
    // failure.
    TFileResult IsLocalFileChangedFromServer(const VCM::CFilePath& path,
                                             VDB::CTransaction* transaction,
                                             bool countLogical = false,
                                             CChangeItemProxy* changeItems = nullptr);
    // The recorded local revision against the server revision last integrated.
    TFileResult IsFileChangedFromServer(const VCM::CFilePath& path, VDB::CTransaction* transaction);
    // A change proxy on the outer transaction (null: its own); null when the database does not
    // hold this workspace's repository and stream, or cannot be attached
    // (VRWWorkspaceChangeProxy.cpp).
    VCM::TObjectInvokeRef<CChangeProxy> GetChangeProxy(VDB::CTransaction* outer, bool pullLocks);
    // The database side of one update, on a transaction of its own (VRWUpdateProxy.cpp);
    // null when the database cannot be attached.
    VCM::TObjectInvokeRef<CUpdateProxy> GetUpdateProxy();
    // A change-item proxy on the transaction (null: it reads on its own).
    VCM::TObjectInvokeRef<CChangeItemProxy> GetChangeItemProxy(VDB::CTransaction* transaction);
    // A change-item sync proxy for the change-item proxy's transaction; null when the
    // workspace cannot be attached (VRWChangeItemSyncProxy.cpp).
    VCM::TObjectInvokeRef<CChangeItemSyncProxy>
    GetChangeItemSyncProxy(const VCM::TObjectInvokeRef<CChangeItemProxy>& changeItemProxy,
                           VDB::CTransaction* transaction);
    // Brings the table "MIME" in line with the server's list of the given version, within the
    // transaction; the version is recorded only once the table holds the list.
    void SyncMIMETbl(unsigned short version, VDB::CTransaction* transaction,
                     IServerFileTypes* serverTypes);

    // Listing flags of GetFileEnum.
    enum TFileEnumFlags : unsigned int
    {
        FILE_ENUM_FOLDERS = 1,  // the sub-folders (and deleted ones, with the option)
        FILE_ENUM_FILES = 2,    // the file entries (and deleted ones, with the option)
        FILE_ENUM_ONE_FILE = 4, // the file named by the path's last item
        FILE_ENUM_QUICK = 8,    // with 2: no lookups; with 4: no locked-by-others query
    };
    // Listings and details of workspace files, read from the database and the disk
    // (VRWWorkspaceFiles.cpp). A new listing belongs to the caller (CFileEnum::Release); null
    // when the folder is unknown or a failure was reported. folderID receives the folder's ID.
    VRO::CFileEnum* GetFileEnum(const VCM::CFilePath& path, unsigned int& folderID, bool isFolder,
                                unsigned int flags);
    VRO::CFileEnum* GetFileEnum(const VCM::CFilePath& path, bool isFolder, unsigned int flags);
    // The bytes of the folder's stored file and sub-folder listings (about 17 and more per
    // entry): what a listing of it will cost, known without reading its entries; 0 when the
    // folder is unknown or cannot be read.
    unsigned long GetFolderListingBytes(const VCM::CFilePath& path);
    // Fills ID, name, revisions, time and state; leaves type, locked-by text and conflict
    // revision as given.
    bool GetFileDetails(const VCM::CFilePath& path, unsigned int& folderID, VRO::TFile& file);
    // The file-type name of a revision as the local stream sees it; empty when unknown.
    VCM::CString GetMIMETypeOfFile(unsigned int fileID, unsigned int revision);

    // One file, folder or file revision of the workspace; null when there is none
    // (VRWWorkspaceItems.cpp).
    VCM::TObjectInvokeRef<CFile> GetFile(const VCM::CFilePath& path);
    VCM::TObjectInvokeRef<CFolder> GetFolder(const VCM::CFilePath& path, bool isFolderPath);
    // Revision 0: the head revision of the stream that holds the file for the chosen stream.
    VCM::TObjectInvokeRef<CFileRevision> GetFileRevision(const VCM::CFilePath& path,
                                                         unsigned int revision, bool parentStream);

    // Differences and viewing of stored revisions (VRWWorkspaceDiff.cpp). Stream kinds are 1
    // (parent) and 2 (local).
    bool GetDiffFileRevs(unsigned int fileID, unsigned int kind1, unsigned int revision1,
                         CPtr<VFH::CReadStream>& stream1, VDB::TMIMERecord& type1,
                         unsigned int kind2, unsigned int revision2,
                         CPtr<VFH::CReadStream>& stream2, VDB::TMIMERecord& type2,
                         const VCM::CFilePath& path);
    void DiffFileRevs(wxWindow* parent, VWX::CPerspectivePtr perspective, unsigned int fileID,
                      unsigned int kind1, unsigned int revision1, unsigned int kind2,
                      unsigned int revision2, const VCM::CFilePath& path, CWorkspacePtr& workspace,
                      bool useDefault);
    // Revision 0: the head revision in that stream.
    void DiffFileRevWithLocal(wxWindow* parent, VWX::CPerspectivePtr perspective, unsigned int kind,
                              unsigned int fileID, const VCM::CFilePath& path,
                              unsigned int revision, CWorkspacePtr& workspace, bool useDefault);
    // Writes the revision in its disk form to the file, replacing what it held.
    bool GenerateFileRevision(const VDB::TFileRevRecord& rev, const VCM::CFilePath& path,
                              const VCM::CString& output);
    // Writes the revision to a new file in folder and opens it, read-only, in an editor.
    void ViewFileRevInEditor(VWX::CPerspectivePtr perspective, const VDB::TFileRevRecord& rev,
                             const VCM::CFilePath& path, bool useDefault,
                             const VCM::CString& folder, VWX::EImageId image);

    // The settings the workspace list changes; the caller writes the definition.
    void SetFriendlyName(const VCM::CString& name) { m_strFriendlyName = name; }
    void SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }
    void SetMonitored(bool monitored) { m_bMonitored = monitored; }
    // The stream details of the definition, as one value.
    struct TStreamDetails
    {
        VCM::CString m_strName;     // stream name
        bool m_bLockedByUs = false; // this client holds the stream lock
        VCM::CString m_strProjects; // projects path, may be empty
        unsigned int m_nDataID = 0; // project item, 0 for none
        unsigned int m_nType = 6;   // 0 project .. 5 folder, 6 plain stream
    };
    TStreamDetails GetStreamDetails() const
    {
        return {m_strStreamName, m_bLockedByUs, m_strProjectsPath, m_nStreamDataID, m_nStreamType};
    }
    void SetStreamDetails(const TStreamDetails& details)
    {
        SetStreamDetails(details.m_strName, details.m_bLockedByUs, details.m_strProjects,
                         details.m_nDataID, details.m_nType);
    }
    // While a stream switch builds its database, the stream details an update brings stay in
    // this object: the switch writes them into the definition once it has committed.
    bool IsDefinitionDeferred() const { return m_bSwitchDeferDetails; }
    // Threads of this process waiting now in an attach for a switch to end (for tests).
    int GetAttachesWaitingForSwitch() const { return m_nWaitingForSwitch.load(); }
    // The stream details an update brought; the caller writes the definition.
    void SetStreamDetails(const VCM::CString& name, bool lockedByUs, const VCM::CString& projects,
                          unsigned int streamDataID, unsigned int streamType)
    {
        m_strStreamName = name;
        m_bLockedByUs = lockedByUs;
        m_strProjectsPath = projects;
        m_nStreamDataID = streamDataID;
        m_nStreamType = streamType;
    }
    // Moves a simple workspace to another stream of its repository (switchContent true), or
    // rebuilds its database on its own stream (false), carrying its local changesets over as
    // shelvesets unless skipShelve (then they go with the old database, as the caller asks)
    // (VRWWorkspaceRebase.cpp): 0 done, 1 refused or failed
    // (reported). Refused while another process or another switch holds the workspace; the
    // calling thread may hold it attached, other threads wait for the end of the switch.
    int RebaseToStream(unsigned int streamID, bool switchContent, bool skipShelve);
    // Restores the shelvesets a switch left listed in the database (a restore that failed or
    // found no server); nothing without any.
    void RestorePendingShelvesets();
    // Moves the root folder of a simple workspace, its definition and a home-folder database
    // together: 0 when all moved, 1 (reported) with nothing changed otherwise.
    int Move(const VCM::CFilePath& newRoot);
    // Deletes the database object and every file of the database; no database object is
    // made for the workspace again. While another thread has the workspace attached, that
    // happens as its last attach ends.
    void DeleteDB();
    // Removes one file of the database (reported when it can't be); refuses anything but a
    // file of the database's own name in its folder.
    void DeleteWorkspaceFile(const VCM::CString& path);
    // Locks or unlocks the stream on the server and records the state in the definition: 0,
    // or the server's refusal, or 1 without a repository view or stream list
    // (VRWWorkspaceLock.cpp).
    unsigned int LockStream(bool lock);

    // Walks of the workspace database's changesets (VRWChangeEnum.h), each with one
    // reference; null as each says (VRWWorkspaceChangeWalks.cpp).
    VCM::TObjectInvokeRef<CChangeEnum> GetIntegChanges();   // null without a database object
    VCM::TObjectInvokeRef<CChangeEnum> GetPendingChanges(); // null without a database object
    VCM::TObjectInvokeRef<CChangeEnum> GetChangesBetweenRefs(unsigned int from, unsigned int to);
    VCM::TObjectInvokeRef<CChangeEnum> GetLocalChanges();
    VCM::TObjectInvokeRef<CChangeEnum> GetAllLocalChanges();
    // Null unless the changeset exists.
    VCM::TObjectInvokeRef<CChangeEnum> GetLocalChange(unsigned int id);
    VCM::TObjectInvokeRef<CChangeEnum> GetChangeByID(const VCM::CString& changeID);
    VCM::TObjectInvokeRef<CChangeEnum> GetChangeByRef(unsigned int ref);
    // Positioned on this client's default local changeset; null when none is.
    VCM::TObjectInvokeRef<CChangeEnum> GetDefaultChangeset();

private:
    // DeleteDB's work, under m_oAttachMutex with nothing attached.
    void DeleteDBNoLock();
    // Copies the definition's values (all but the identity and the home-folder flag).
    void LoadDefinition(const VDB::TMappingRecord& definition);
    // The steps of Move: the database closed and the other users asked to let go (true when
    // it was detached); the root renamed and the definition rewritten for it in one
    // transaction, the database's files following when their name does (false, with the
    // renames undone, when any of it fails).
    bool ReleaseForMove();
    bool MoveRootAndDefinition(const VCM::CFilePath& newRoot, const VCM::CString& oldRootText,
                               const VCM::CString& newRootText, VDB::TMappingRecord& definition);
    // Opens the database for the first attach; false when it can't be. Outside a switch it
    // first takes the shared workspace lock and finishes or removes what an interrupted
    // switch left.
    bool OpenForFirstAttach(bool outsideSwitch);

    // The stream switch (VRWWorkspaceRebase.cpp).
    int RunSwitch(IStreamSwitchServer& server, unsigned int streamID, bool switchContent,
                  bool skipShelve);
    // A submit in doubt on the stream settled by an update before anything is carried; false
    // (reported) when it stays in doubt.
    bool SettleSubmitInDoubt(IStreamSwitchServer& server, CWSDatabase& current,
                             unsigned int streamID);
    bool ShelveOne(IStreamSwitchServer& server, const VCM::CString& changeID,
                   const VCM::CString& description, TSwitchRecord& shelved);
    int BuildAndSwap(IStreamSwitchServer& server, unsigned int streamID, bool switchContent,
                     const TSwitchRecord& shelved);
    // The steps of BuildAndSwap after the new database is made: filled by the update and
    // the switch committed in it (or not); once committed, both databases closed and the new
    // one's files renamed over the old (false, reported, when they could not be).
    struct TSwitchSaved;
    struct TSwitchFill;
    TSwitchFill FillRebaseDatabase(CWSDatabase* saved, CWSDatabase* rebase, unsigned int streamID,
                                   bool switchContent, unsigned short newVersion,
                                   TSwitchRecord& commit);
    bool SwapRebaseDatabase(CWSDatabase* saved, CWSDatabase* rebase, const VCM::CString& savedPath,
                            const VCM::CString& rebasePath, bool native);
    void RestoreShelvesets(IStreamSwitchServer& server);
    void DropDatabaseAfterSwitch();
    // A rebase database beside this one: swapped in when it holds a committed switch,
    // removed otherwise. Deletes the database object when it swaps. False when a swap failed.
    bool FinishInterruptedSwitch();
    // Writes the stream and version of a committed switch into a definition still behind.
    bool CompleteSwitchDefinition();
    static bool ReadSwitchRecordOf(CWSDatabase* db, TSwitchRecord& record);
    static bool StoreSwitchRecord(CWSDatabase* db, const TSwitchRecord* record);
    // The workspace lock ("%s.lck" beside the database, flock): shared from the first attach
    // to the last detach, exclusive for a switch (VRWWorkspaceSwitchLock.cpp).
    bool BeginSwitch();
    void EndSwitch();
    bool TakeSharedLock();
    void ReleaseLock();
    bool OpenLockFile();
    // Removes the copies a process killed before its commit left in EditsFolder(), and the
    // temporaries a sync or a write stream it killed left among the files
    // (VRWSyncTemporaries.h, VRWWriteTemporaries.h); only when no
    // other process holds the workspace, whose commits may still need theirs.
    void SweepEditCopies();
    // The notes of the sync's temporaries: "synctemps" in the database folder, or "%s.synctemps"
    // (%s the database path) for a database in the home folder, which others share.
    std::string SyncTemporariesPath() const;
    // The database folder and the local roots, native; empty when not representable.
    std::string DatabaseFolder() const;
    std::vector<std::string> NativeRoots() const;
    // The write streams' notes' prefix in the database folder: the database's name first for
    // one in the home folder, which others share (VRWWriteTemporaries.h).
    std::string WriteTemporariesPrefix() const;
    // Starts noting the write streams' temporaries under the roots (VRWWriteTemporaries.h).
    void WatchWriteTemporaries();
    bool PathMapCovers(int n, const VCM::CFilePath& workspacePath, VCM::CFilePath* rest) const;
    // The workspace's reference on its repository view proxy (null: nothing).
    static void AddProxyRef(VRO::CReposViewProxy* proxy);
    static void ReleaseProxyRef(VRO::CReposViewProxy* proxy);

    VRO::CReposViewProxy* m_pReposViewProxy;        // one reference held; may be null
    VDB::TLineEnding m_eLineEnding;                 // for text files written into the workspace
    CWSDatabase* m_pDatabase = nullptr;             // owned; null until needed
    std::atomic<int> m_nRefCount{0};                // the workspace's own count
    unsigned int m_nMappingID = 0;                  // mapping row ID: the workspace's identity
    unsigned int m_nStreamID = 0;                   // server stream
    unsigned short m_nVersion = 0;                  // definition version; raised by stream switches
    VCM::CString m_strStreamName;                   // stream name as recorded
    bool m_bLockedByUs = false;                     // this client holds the stream lock
    VCM::CString m_strDatabasePath;                 // no extension
    VCM::CString m_strFriendlyName;                 // may be empty
    VCM::CString m_strProjectsPath;                 // may be empty
    unsigned int m_nStreamDataID = 0;               // project item, 0 for none
    unsigned int m_nStreamType = 6;                 // 0 project .. 5 folder, 6 plain stream
    VCM::CArray<VCM::CFilePath> m_aoPathMapSources; // stream folder per root (empty: root)
    VCM::CArray<VCM::CFilePath> m_aoPathMapDests;   // local root per pair, same count
    VCM::CTimestamp m_tLastSubmitTime;              // last changeset submitted from here
    VCM::CTimestamp m_tLastSyncTime;                // last synchronisation
    bool m_bOutOfSync = false;                      // marked out of sync
    VCM::CTimestamp m_tDatabaseTimeSeen;     // database modification time last seen; unset first
    bool m_bDatabaseTimeSeen = false;        // m_tDatabaseTimeSeen holds a time
    std::atomic<int> m_nAttachCount{0};      // attaches held; changed under m_oAttachMutex
    std::mutex m_oAttachMutex;               // guards the attach transitions below
    std::condition_variable m_oAttachDone;   // signalled when an opening ends
    bool m_bOpening = false;                 // a first attach is opening the database
    unsigned int m_nOpenings = 0;            // openings finished so far
    bool m_bLastOpeningFailed = false;       // outcome of the last finished opening
    bool m_bDownloadHistoric;                // historic revisions go into the database
    bool m_bDatabaseInHome = false;          // database kept in the home folder
    bool m_bReadOnly = true;                 // checked-in files stay read-only
    bool m_bMonitored = false;               // monitored mark
    bool m_bMultiUser = false;               // shared by several users (native engine)
    bool m_bNoDatabase = false;              // the database was deleted; none is made again
    bool m_bDeleteAtDetach = false;          // DeleteDB waits for the last attach; m_oAttachMutex
    bool m_bSwitchDeferDetails = false;      // a switch's update is running (IsDefinitionDeferred)
    bool m_bSwitchEndsOpen = false;          // the switch's database object opened after its swap
    bool m_bSwitching = false;               // a switch runs on m_oSwitchThread; m_oAttachMutex
    std::thread::id m_oSwitchThread;         // valid while m_bSwitching
    std::atomic<int> m_nWaitingForSwitch{0}; // attaches of other threads waiting for its end
    int m_nLockFd = -1;                      // the workspace lock file, open once needed
    CExcludeFileMgr m_oExcludeFileMgr;       // the workspace's ignore files
    CRecentDigests m_oRecentDigests;         // files read a moment ago, by how they were read
    std::mutex m_oSyncTemporariesMutex;      // guards m_pSyncTemporaries
    std::unique_ptr<CSyncTemporaryLog> m_pSyncTemporaries; // made on first use
    std::unique_ptr<CWriteTemporaryLog>
        m_pWriteTemporaries; // from the first attach to the last detach
};

} // namespace TARNIX::VRW
