#pragma once

// The consistency check: the folders of a workspace on disk against what its database records
// for them, sorted into result lists, and the chosen entries turned into local changes.
//
// Analysis (Analyse): the caller's thread walks the database's listings (the user folders by
// their IDs) while a thread of the object scans the disk, sharing its folders out to a few
// helper threads (normal mode); in the force mode the scan runs afterwards on the caller's
// thread, with the same helpers, and hashes every known file. Each side fills path maps keyed by
// the SHA-1 of the path text (the 32-bit characters of the "/"-form, in memory order); the maps are
// sorted by that key and merged in one pass: database entry and disk entry of one path meet.
//
// Disk entries are examined without following symbolic links: a link is a file whose time is
// the link's own and whose content is its target text. A link never takes part in the
// read-only tests, whose corrections would change what it leads to.
//
// Items the scan cannot examine are never reported missing: a file whose status or content
// cannot be read, a folder that cannot be opened (with everything the database has below
// it) and a name that is no valid path item go to the list of unreadable items, which no
// action applies.
//
// Status bits of a path entry:
//   0x01  disk files       the owner may write the file
//   0x02  database items   in a local changeset of this workspace's client
//   0x04  database files   expected writable (checked out, or writable by state or type)
//   0x08  database items   in a local changeset of another client of the workspace
//   0x10  database files   an add in a local changeset
//   0x20  disk files       a symbolic link
//   0x40  database files   the file type is a symbolic link
//   0x80  disk items       could not be examined: reported unreadable, never judged
//   0x100 database files   moved or renamed in a local changeset of this workspace's client
//
// Actions (PerformActions): one change-proxy transaction for every list; results in
// TActionResult. Missing files are restored from the database through a sync (restore mode),
// reached through the restorer source that the layer holding the sync installs.

#include "vcm/VCMArray.h"
#include "vcm/VCMEncoding.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vcm/VCMStringPool.h"
#include "vrm/VRMProgressHelper.h"
#include "vrw/VRWWorkspacePtr.h"

#include <wx/thread.h>

#include <atomic>
#include <deque>
#include <memory>
#include <set>
#include <vector>

namespace TARNIX::VDB
{
class CTransaction;
struct TUserFolderRecord;
template <typename T>
class CIterator;
} // namespace TARNIX::VDB

namespace TARNIX::VRW
{

class CChangeProxy;
struct CConsistencyCheckRevisions;

// What restoring missing items needs of a sync: the items queued, then one run that writes
// them in the transaction it was made on (the change proxy's, which commits it).
class IMissingItemsRestorer
{
public:
    virtual ~IMissingItemsRestorer() = default;
    virtual void AddFolder(unsigned int folderID, unsigned int parentFolderID,
                           const VCM::CFilePath& path) = 0;
    virtual void AddFile(unsigned int fileID, unsigned int folderID,
                         const VCM::CFilePath& path) = 0;
    // Brings the queued items to their latest state; true on success.
    virtual bool SyncToLatest() = 0;
    // After a successful run: stores what the sync records.
    virtual void Finalise() = 0;
    // After a failed run.
    virtual void Cleanup() = 0;
};

class CConsistencyCheck : public wxThread
{
public:
    // Check flags (the wizard's check boxes, in this order).
    enum TCheckFlags : unsigned int
    {
        CHECK_NEW = 0x01,           // new files and new folders
        CHECK_EDITED = 0x02,        // files edited without a check-out
        CHECK_MISSING = 0x04,       // missing files and missing folders
        CHECK_UNCHANGED = 0x08,     // checked-out files that are unchanged
        CHECK_CHECKOUT_RO = 0x10,   // checked-out files that are read-only
        CHECK_READONLY_STATE = 0x20 // read-only state that does not match
    };
    // Results of PerformActions.
    enum TActionResult : int
    {
        ACTIONS_APPLIED = 0, // every entry applied and committed; last sync time stamped
        ACTIONS_FAILED = 1,  // failed or cancelled; nothing committed
        ACTIONS_NOTHING = 2, // every list empty; last sync time stamped
        ACTIONS_PARTIAL = 3, // committed, but some entries failed (reported); stamped
    };
    // Status bits of TPathInfo (header comment).
    static constexpr unsigned int STATUS_OWNER_WRITE = 0x01;
    static constexpr unsigned int STATUS_LOCAL_CHANGE = 0x02;
    static constexpr unsigned int STATUS_EXPECT_WRITABLE = 0x04;
    static constexpr unsigned int STATUS_OTHER_CLIENT = 0x08;
    static constexpr unsigned int STATUS_ADDED = 0x10;
    static constexpr unsigned int STATUS_DISK_LINK = 0x20;
    static constexpr unsigned int STATUS_LINK_TYPE = 0x40;
    static constexpr unsigned int STATUS_UNREADABLE = 0x80;
    static constexpr unsigned int STATUS_MOVED = 0x100;

    // Per file ID, from its last revision record in key order.
    struct TFileInfo
    {
        unsigned char m_aHash[20] = {};                // RevHash of that revision
        unsigned short m_nOptions = 0;                 // its storage options
        VFH::TEncoding m_eEncoding = VFH::ENC_UNKNOWN; // of its file type
        VFH::TEncoding m_eStorage = VFH::ENC_UNKNOWN;  // of its file type
        bool m_bWriteable = false;                     // the type keeps files writable
        bool m_bLink = false;                          // the type is a symbolic link
    };

    // One path of one view.
    struct TPathInfo
    {
        unsigned char m_aPathDigest[20];    // SHA-1 of the path text; the key
        int m_nPathOffset;                  // the text in its pool
        unsigned short m_nPart;             // 0: the map's own pool, n: that of adopted part n
        long long m_nTime;                  // modification time, s; 0 for folders
        unsigned int m_nStatus;             // TStatus bits
        unsigned char m_aContentDigest[20]; // all zero when not known
        unsigned short m_nOptions;          // storage options to read it with
        VFH::TEncoding m_eEncoding;         // text encoding of the file type
        VFH::TEncoding m_eStorage;          // storage encoding of the file type
    };

    // Entries of one view with their path texts; sorted by path digest on the first search
    // after an insertion.
    class CPathMap
    {
    public:
        CPathMap() = default;
        CPathMap(const CPathMap&) = delete;
        CPathMap& operator=(const CPathMap&) = delete;

        // Appends an entry (no check for an existing one); a null digest is stored as zero.
        TPathInfo& Insert(const wchar_t* path, int length, long long time, unsigned int status,
                          const unsigned char* digest, unsigned short options,
                          VFH::TEncoding encoding, VFH::TEncoding storage);
        TPathInfo* LookupInfo(const wchar_t* path, int length);
        void UpdateStatus(const wchar_t* path, int length, unsigned int bits);
        bool LookupStatus(const wchar_t* path, int length, unsigned short& options,
                          VFH::TEncoding& encoding, VFH::TEncoding& storage);
        // Walks this map and other in step by digest: callback(this entry or null, other's
        // entry or null) for each step, then step(position) with the steps done.
        template <typename TCallback, typename TStep>
        void MergeWith(CPathMap& other, TCallback&& callback, TStep&& step);

        const wchar_t* PathOf(const TPathInfo& info) const
        {
            const VCM::CStringPool& pool =
                info.m_nPart == 0 ? m_oPool : m_aParts[info.m_nPart - 1]->m_oPool;
            return pool.GetString(info.m_nPathOffset);
        }
        int GetCount() const { return static_cast<int>(m_aIndex.size()); }
        void Sort();

        // Forgets every entry.
        void Clear();
        // Takes over the entries of a map that adopted none itself; sorted maps stay sorted.
        void Adopt(std::unique_ptr<CPathMap> part);

    private:
        // Index entry: the first 8 digest bytes, big-endian, order as the whole digest does
        // up to ties, which the full digest breaks.
        struct TIndexEntry
        {
            unsigned long long m_nKey;
            TPathInfo* m_pInfo;
        };
        static bool Before(const TIndexEntry& a, const TIndexEntry& b);
        static unsigned long long KeyOf(const unsigned char* digest);
        friend class CConsistencyCheck;

        std::deque<TPathInfo> m_aEntries;  // owned, in insertion order
        std::vector<TIndexEntry> m_aIndex; // the entries, sorted by digest when m_bSorted
        VCM::CStringPool m_oPool;          // path texts, each ended by a zero character
        std::vector<std::unique_ptr<CPathMap>> m_aParts; // adopted maps, owning their entries
        bool m_bSorted = true;                           // no insertion since the last sort
    };

    // The restorer of missing items on a change proxy's transaction; null when there is
    // none. Installed by the layer that holds the sync.
    using TRestorerSource = std::unique_ptr<IMissingItemsRestorer> (*)(
        CWorkspacePtr& workspace, VDB::CTransaction* transaction);
    static void SetRestorerSource(TRestorerSource source);

    explicit CConsistencyCheck(CWorkspacePtr workspace);
    // Waits for the scan thread, ends the progress displays and frees the maps.
    ~CConsistencyCheck() override;
    CConsistencyCheck(const CConsistencyCheck&) = delete;
    CConsistencyCheck& operator=(const CConsistencyCheck&) = delete;

    // Runs the analysis once; false for an empty folder list or when the database walk of the
    // first folder was cancelled or failed. Result lists are appended to.
    bool Analyse(const VCM::CArray<VCM::CFilePath>& folders, unsigned int flags, bool force,
                 const VCM::CArray<VCM::CFilePath>& includeFilters,
                 const VCM::CArray<VCM::CFilePath>& excludeFilters);

    const VCM::CArray<VCM::CFilePath>& GetNewFiles() const { return m_aNewFiles; }
    const VCM::CArray<VCM::CFilePath>& GetNewFolders() const { return m_aNewFolders; }
    const VCM::CArray<VCM::CFilePath>& GetEditedFiles() const { return m_aEditedFiles; }
    const VCM::CArray<VCM::CFilePath>& GetMissingFiles() const { return m_aMissingFiles; }
    const VCM::CArray<VCM::CFilePath>& GetMissingFolders() const { return m_aMissingFolders; }
    const VCM::CArray<VCM::CFilePath>& GetMovedOrigFiles() const { return m_aMovedOrigFiles; }
    const VCM::CArray<VCM::CFilePath>& GetMovedNewFiles() const { return m_aMovedNewFiles; }
    const VCM::CArray<VCM::CFilePath>& GetUnchangedFiles() const { return m_aUnchangedFiles; }
    const VCM::CArray<VCM::CFilePath>& GetReadonlyFiles() const { return m_aReadonlyFiles; }
    const VCM::CArray<VCM::CFilePath>& GetWritableFiles() const { return m_aWritableFiles; }
    // Files and folders that could not be examined, and names that are no path item (as far
    // as they decode), as "/"-texts, sorted; never applied.
    const VCM::CArray<VCM::CString>& GetUnreadableItems() const { return m_aUnreadable; }
    // The analysis was cancelled on either thread; its lists stay empty.
    bool WasCancelled() const { return m_bAnalysisCancelled; }
    // The last analysis failed and told the user why (a cancel, an exception); a failure
    // without it (no folder of the workspace given) is the caller's to tell.
    bool WasFailureTold() const { return m_bFailureTold; }

    // Records the lists as local changes in one transaction (TActionResult).
    int PerformActions(const VCM::CArray<VCM::CFilePath>& newFiles,
                       const VCM::CArray<VCM::CString>& newFileTypes,
                       const VCM::CArray<VCM::CFilePath>& newFolders,
                       const VCM::CArray<VCM::CFilePath>& editedFiles,
                       const VCM::CArray<VCM::CFilePath>& missingFiles,
                       const VCM::CArray<VCM::CFilePath>& missingFolders, bool restoreMissing,
                       const VCM::CArray<VCM::CFilePath>& movedNewFiles,
                       const VCM::CArray<VCM::CFilePath>& movedOrigFiles,
                       const VCM::CArray<VCM::CFilePath>& unchangedFiles,
                       const VCM::CArray<VCM::CFilePath>& readonlyFiles,
                       const VCM::CArray<VCM::CFilePath>& writableFiles,
                       const VCM::CString& changeID);

protected:
    // The disk scan of the normal mode.
    ExitCode Entry() override;

private:
    // Working lists: path texts in the maps' pools, valid once both views are complete.
    using TWorkList = std::vector<const wchar_t*>;
    enum TWorkListIndex
    {
        WL_NEW_FILES,
        WL_NEW_FOLDERS,
        WL_EDITED,
        WL_MISSING_FILES,
        WL_MISSING_FOLDERS,
        WL_UNCHANGED,
        WL_READONLY,
        WL_WRITABLE,
        WL_UNREADABLE,
        WL_COUNT
    };

    // The steps of Analyse, in their order: the state of a former analysis dropped, the walk
    // of the database beside the scan of the disk (false when the first folder cannot be
    // walked; a cancel or a failed scan throws EProgressCancel), the two views merged, the
    // items that cannot be examined listed, the lists sorted into the answers.
    void ResetAnalysis(const VCM::CArray<VCM::CFilePath>& folders, unsigned int flags, bool force,
                       const VCM::CArray<VCM::CFilePath>& includeFilters,
                       const VCM::CArray<VCM::CFilePath>& excludeFilters);
    bool WalkAndScan(const VCM::CArray<VCM::CFilePath>& folders, bool force, bool& firstWalked);
    void MergeViews(unsigned int flags);
    void ListUnreadable(const VCM::CArray<VCM::CFilePath>& folders);
    void SortResults(bool force);
    // Waits for the scan's thread, when it runs.
    void WaitForScan();

    // Database side (caller's thread).
    bool AnalyseFolder(const VCM::CFilePath& path, const VCM::CString& text, int share);
    // A checked folder the database does not hold: true when it is on disk, its parents the
    // database does not hold noted in m_aNewParents.
    bool NoteNewFolder(const VCM::CFilePath& path);
    void WalkUserFolder(VDB::CIterator<VDB::TUserFolderRecord>& it, VDB::TUserFolderRecord& record,
                        bool root, const VCM::CString& text, int share);
    void AnalyseFile(const wchar_t* text, int length, unsigned int fileID, unsigned int revision,
                     long recorded);
    void LoadFileRevs();
    void LoadLocalChanges();
    // Disk side (scan thread, or the caller's in the force mode).
    struct TScanJob;
    struct TScanOutput;
    class CScanQueue;
    void Scan();
    void ScanWorker(CScanQueue& queue, TScanOutput& out);
    void AnalyseFSFolder(const TScanJob& job, CScanQueue& queue, TScanOutput& out);
    // The steps of AnalyseFSFolder: a checked folder that is a link or a file, entered as a
    // file; the entries of the folder at disk (named by diskName), files analysed and
    // sub-folder names gathered, false when it cannot be listed; the jobs of the sub-folders,
    // each with an equal part of the folder's share, that part answered.
    void AnalyseFSNonFolder(const TScanJob& job, TScanOutput& out);
    bool ReadFSFolder(const TScanJob& job, const char* diskName, const VCM::CString& disk,
                      std::vector<VCM::CString>& subfolders, TScanOutput& out);
    int QueueFSSubFolders(const TScanJob& job, const VCM::CString& disk,
                          const std::vector<VCM::CString>& subfolders, CScanQueue& queue);
    void AnalyseFSFile(int folderFD, const char* name, const wchar_t* text, int length,
                       const VCM::CString& folderDisk, TScanOutput& out);
    // False with unreadable set when the file cannot be opened, with error set (the
    // reason's text) when its content cannot be read as its type reads it.
    static bool HashDiskFile(const VCM::CString& diskPath, bool link, unsigned short options,
                             VFH::TEncoding encoding, VFH::TEncoding storage, unsigned char* digest,
                             bool& unreadable, VCM::CString& error);
    void IncrementProgress(int units);
    void ThrowIfStopped() const;
    // Merge (caller's thread).
    void OnProcessFile(TPathInfo* db, TPathInfo* disk);
    // The checks of OnProcessFile, in their order: a file only on disk filed as new (when asked
    // and neither filtered out nor ignored); for a file in both, filed as edited (or as
    // unreadable when it cannot be read to tell), then as of the wrong mode, then as checked
    // out unchanged. Each answers true when it filed the file.
    void FileIfNew(const wchar_t* path);
    bool FileIfEdited(const TPathInfo& db, const TPathInfo& disk, const wchar_t* path);
    bool FileIfModeWrong(const TPathInfo& db, const TPathInfo& disk, const wchar_t* path);
    void FileIfUnchanged(const TPathInfo& db, const TPathInfo& disk, const wchar_t* path);
    void OnProcessFolder(TPathInfo* db, TPathInfo* disk);
    bool DoesMatchFilters(const wchar_t* path) const;
    bool IsBelowUnreadableFolder(const wchar_t* path) const;
    bool IsDiskFileReadable(const wchar_t* path) const;
    void SortAndCopy(TWorkList& list, VCM::CArray<VCM::CFilePath>& result, bool reverse);
    void FindMovedFiles();
    VCM::CString DiskPathOf(const wchar_t* path) const;
    void StepProgress();

    // The lists of PerformActions, and its step that applies them in their order within the
    // change proxy's transaction: any set when a list had entries, false when an entry failed.
    struct TActionLists;
    bool ApplyActionLists(const TActionLists& lists, CChangeProxy& changes, bool& any);
    // Actions (VRWConsistencyCheckActions.cpp); each true when every entry succeeded.
    bool ProcessNewFolders(const VCM::CArray<VCM::CFilePath>& list, CChangeProxy& proxy,
                           const VCM::CString& changeID);
    bool ProcessNewFiles(const VCM::CArray<VCM::CFilePath>& list,
                         const VCM::CArray<VCM::CString>& types, CChangeProxy& proxy,
                         const VCM::CString& changeID);
    bool ProcessEditedFiles(const VCM::CArray<VCM::CFilePath>& list, CChangeProxy& proxy,
                            const VCM::CString& changeID);
    bool ProcessMissingFiles(const VCM::CArray<VCM::CFilePath>& files,
                             const VCM::CArray<VCM::CFilePath>& folders, bool restore,
                             CChangeProxy& proxy, const VCM::CString& changeID);
    bool RestoreMissing(const VCM::CArray<VCM::CFilePath>& files,
                        const VCM::CArray<VCM::CFilePath>& folders, CChangeProxy& proxy);
    bool ProcessMissingFolders(const VCM::CArray<VCM::CFilePath>& list, CChangeProxy& proxy,
                               const VCM::CString& changeID);
    bool ProcessMovedFiles(const VCM::CArray<VCM::CFilePath>& newPaths,
                           const VCM::CArray<VCM::CFilePath>& oldPaths, CChangeProxy& proxy,
                           const VCM::CString& changeID);
    bool ProcessUnchangedFiles(const VCM::CArray<VCM::CFilePath>& list, CChangeProxy& proxy);
    bool ProcessFileModes(const VCM::CArray<VCM::CFilePath>& list, bool writable);
    void BeginAction(const wchar_t* text);
    void EndEntry();
    void Report(unsigned int id, const VCM::CFilePath& path);

    unsigned int m_nFlags = 0;                     // TCheckFlags of the analysis
    CWorkspacePtr m_workspace;                     // keeps the database attached
    VCM::CArray<VCM::CFilePath> m_aFolders;        // folders to check; empty path: all
    std::set<VCM::CString> m_aNewParents;          // "/"-texts of new folders above them
    VCM::CArray<VCM::CFilePath> m_aIncludeFilters; // prepared patterns; empty: all pass
    VCM::CArray<VCM::CFilePath> m_aExcludeFilters; // prepared patterns
    TWorkList m_aWork[WL_COUNT];                   // the raw results
    VCM::CArray<VCM::CFilePath> m_aNewFiles;       // results, sorted by path text
    VCM::CArray<VCM::CFilePath> m_aNewFolders;
    VCM::CArray<VCM::CFilePath> m_aEditedFiles;
    VCM::CArray<VCM::CFilePath> m_aMissingFiles;
    VCM::CArray<VCM::CFilePath> m_aMissingFolders; // deepest first
    VCM::CArray<VCM::CFilePath> m_aUnchangedFiles;
    VCM::CArray<VCM::CFilePath> m_aReadonlyFiles;
    VCM::CArray<VCM::CFilePath> m_aWritableFiles;
    VCM::CArray<VCM::CFilePath> m_aMovedOrigFiles; // pairs with m_aMovedNewFiles by index
    VCM::CArray<VCM::CFilePath> m_aMovedNewFiles;
    VCM::CArray<VCM::CString> m_aUnreadable;
    std::unique_ptr<CConsistencyCheckRevisions> m_pRevisions; // file information; null: none
    CPathMap m_oDiskFiles;                                    // filled by the scan only
    CPathMap m_oDiskFolders;                                  // filled by the scan only
    CPathMap m_oDBFiles;                                      // filled on the caller's thread only
    CPathMap m_oDBFolders;                                    // filled on the caller's thread only
    std::vector<VCM::CString> m_aUnreadableFolders;           // texts of folders not opened (scan)
    std::vector<VCM::CString> m_aScanUnreadable;              // texts of items not examined (scan)
    std::vector<VCM::CString> m_aScanUnreadableDB;            // listed names no disk item can have
    VRM::CProgressBarAuto m_oProgress;       // analysis display; begun once at a time
    VRM::CProgressBarAuto m_oActionProgress; // actions display
    int m_nProgressPosition = 0;             // steps done in the merge or the actions
    int m_nScanProgress = 0;                 // units of both walks; under m_oMutex
    VCM::CMutex m_oMutex;                    // guards m_nScanProgress and its report
    bool m_bForce = false;                   // content hashes instead of times
    bool m_bCancelled = false;               // the scan was cancelled; read after join
    bool m_bScanStoppedFirst = false;        // a worker of the scan stopped it itself
    bool m_bAnalysisCancelled = false;       // the last analysis ended by a cancel
    bool m_bScanFailed = false;              // the scan ended on an error; read after join
    bool m_bFailureTold = false;             // the last analysis failed and said so
    std::atomic<bool> m_bStop{false};        // either side was cancelled: both end
    bool m_bThreadRunning = false;           // Run succeeded and Wait is due
};

} // namespace TARNIX::VRW
