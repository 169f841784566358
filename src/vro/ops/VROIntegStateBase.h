#pragma once

// The base of every integration engine: it brings changesets of the workspace database's
// server stream (stream 1, "Parent") into the workspace's local stream (stream 2, "Local") and
// onto the disk, one changeset per workspace-database transaction.
//
// Pending changesets: rows of "change" with StreamID 1 whose RefNo is above LastIntegChangeRef
// of the first "config" row, walked in RefNo order through index 3 (StreamID, RefNo).
//
// Properties of a change row (Props) read or written by the engines:
//   1  bool          integrated with conflicts (written when a changeset was left pending)
//   2  bool          its items need no pre-processing (own-stream engine)
//   5  bool          a merge changeset (left by a stream merge, an unshelve or the pending-changes
//                    proxy); only the merge engine integrates it
//   9  bool          an unshelve
//   10 bool          the user takes over the shelveset
//   11 unsigned int  the shelveset's ID (4 bytes, big-endian)
//
// Change item types: 0 file add, 1 file edit, 2 folder add, 3 file delete, 4 folder delete;
// anything above 4 is skipped.
//
// One changeset, in order:
//   1. PreChangeSetup: the transaction (lock wait 60000 ms) and every cursor in it; the two
//      stream rows read. It may fail with the transaction open: AbortChanges always follows.
//   2. PreProcessChangeset and/or ProcessChangeset: the subclass's item operations. They answer
//      false only for a failure already reported; a conflict is a separate flag.
//   3. CommitChanges (the new local changeset dropped when it stayed empty, the change proxy's
//      work committed, then the transaction with every file operation journaled in it), or
//      AbortChanges (everything of the changeset rolled back, disk included).
//
// Item states (TItemState) live from a changeset's pre-processing until Cleanup, which
// deletes their temporary files; the resolve views read them in between.
//
// One thread drives an engine at a time.

#include "vcm/VCMArray.h"
#include "vcm/VCMEncoding.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMMap.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vdb/VDBConflictType.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrw/VRWRefusedItems.h"
#include "vrw/VRWWorkspacePtr.h"

#include <vector>

namespace TARNIX::VDB
{
class CTransaction;
}

namespace TARNIX::VRM
{
class IConnectionProxyBase;
class CProgressHelper;
} // namespace TARNIX::VRM

namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VRW
{
class CWorkspace;
class CChangeProxy;
class CChangeItemProxy;
class CWSDatabase;
} // namespace TARNIX::VRW

namespace TARNIX::VRO
{

struct TChangeItem;

// The kind of an integration run, passed unchanged down to the file-edit operations.
enum TIntegType : int
{
    IntegTypeNone = 0,      // nothing is done
    IntegTypeNormal = 1,    // merges only where the user resolved
    IntegTypeAutoMerge = 2, // text files merged without asking where the user's access allows
};

// Change-row properties shared by the engines (header comment).
enum TIntegChangeProperty : unsigned short
{
    INTEG_CHANGE_CONFLICTS = 1,
    INTEG_CHANGE_NO_PREPROCESS = 2,
    INTEG_CHANGE_MERGE = 5,
    INTEG_CHANGE_UNSHELVE = 9,
    INTEG_CHANGE_TAKE_OWNERSHIP = 10,
    INTEG_CHANGE_SHELVESET_ID = 11,
};

// Change item types.
enum TIntegItemType : unsigned short
{
    INTEG_ITEM_FILE_ADD = 0,
    INTEG_ITEM_FILE_EDIT = 1,
    INTEG_ITEM_FOLDER_ADD = 2,
    INTEG_ITEM_FILE_DELETE = 3,
    INTEG_ITEM_FOLDER_DELETE = 4,
};

// The walker over pending changesets. Its lookups read outside any transaction; UpdateChange
// and DeleteChange write in the transaction given, or in one of their own that they commit.
class CAutoChangesProcessing
{
public:
    explicit CAutoChangesProcessing(VCM::TObjectRef<VRW::CWorkspace> workspace);

    unsigned int GetChangesTotal();
    // The first pending changeset when record.RefNo is 0, else the one after the walker's own
    // position (not after record's RefNo).
    bool GetNextChange(VDB::TChangeRecord& record);
    // The stream-1 row with that RefNo, pending or not.
    bool GetChange(unsigned int ref, VDB::TChangeRecord& record);
    // Write over / delete the stored row with the same (StreamID, RefNo); a missing row
    // changes nothing.
    void UpdateChange(VDB::TChangeRecord& record, VDB::CTransaction* transaction);
    void DeleteChange(VDB::TChangeRecord& record, VDB::CTransaction* transaction);
    bool Finalise() { return true; }

private:
    // LastIntegChangeRef of the first "config" row; 0 without one.
    unsigned int LastIntegChangeRef();
    void WriteChange(VDB::TChangeRecord& record, VDB::CTransaction* transaction, bool remove);

    VRW::CWorkspacePtr m_oWorkspace; // keeps the database attached while the walker lives
    VDB::TChangeRecord m_oKey;       // search key and position; RefNo 0: not positioned
};

class CIntegStateBase
{
public:
    // The state of one change item of the changeset being integrated.
    struct TItemState
    {
        unsigned int m_nFileID = 0;                                  // the file the item concerns
        VDB::TConflictType m_eConflictType = VDB::ConflictTextMerge; // VDBConflictType.h
        VCM::CString m_strMergeTempPath;      // merge result or manual-merge file; Cleanup deletes
        VCM::CString m_strCmnBaseFile;        // common base revision when saved; Cleanup deletes
        VCM::CString m_strServerFile;         // server revision when saved; Cleanup deletes
        unsigned int m_nCmnBaseStream = 0;    // 1 server, 2 local
        unsigned int m_nCmnBaseRevision = 0;  // in m_nCmnBaseStream
        unsigned int m_nServerRevision = 0;   // in stream 1
        unsigned int m_nLocalRevision = 0;    // in stream 2
        VDB::TChangeItemRecord m_oChangeItem; // ChangeID not 0: revisions are stored merge data
        VFH::TEncoding m_eEncoding = VFH::ENC_UNKNOWN; // of the item's merge files
        // The resolve step saved the merge file as the item's result; only then does the
        // merge file replace the workspace file.
        bool m_bResolvedSaved = false;
    };

    CIntegStateBase(VRM::IConnectionProxyBase* proxy, VCM::TObjectRef<VRW::CWorkspace> workspace,
                    bool newChangeset, const VCM::CString& description);
    virtual ~CIntegStateBase();
    CIntegStateBase(const CIntegStateBase&) = delete;
    CIntegStateBase& operator=(const CIntegStateBase&) = delete;

    bool HasConflicts() const { return m_bHasConflicts; }
    void SetNextChangeRef(const unsigned int& ref) { m_nNextChangeRef = ref; }
    void SetDescription(const VCM::CString& description) { m_strDescription = description; }
    bool PerformSync() const { return m_bPerformSync; }
    const VCM::CString& GetNewChangesetID() const { return m_strNewChangesetID; }

    // Pre-processes the changeset named by the next change ref in a transaction of its own and
    // keeps the item states; true when that committed, or when no such changeset exists.
    virtual bool BeginFirstPending(TIntegType type);
    // Integrates the first pending changeset, handling only the items numbered in items (all
    // when null). When BeginFirstPending pre-processed another one, nothing is integrated:
    // the first pending changeset is reported as the one to integrate first, and false.
    virtual bool ContinueIntegration(VCM::CArray<unsigned int>* items);
    virtual bool Start(TIntegType type, bool flag, unsigned int ref) = 0;

    virtual bool GetMergeTempPath(unsigned int item, VCM::CString& path);
    virtual VFH::TEncoding GetMergeEncodingType(unsigned int item);
    // Revision streams of an item; the caller owns them. Null without a state or content.
    virtual VFH::CReadStream* GetCmnBaseRevision(unsigned int item);
    virtual VFH::CReadStream* GetServerRevision(unsigned int item);
    virtual VFH::CReadStream* GetServerRevision(VRW::CWorkspacePtr& workspace,
                                                const VDB::TStreamRecord& stream,
                                                const TChangeItem& item);
    virtual VFH::CReadStream* GetLocalRevision(unsigned int item);
    virtual VFH::CReadStream* GetLocalFile(VRW::CWorkspacePtr& workspace,
                                           const VDB::TStreamRecord& stream,
                                           const TChangeItem& item, unsigned short flags,
                                           VCM::CString& path, VFH::TEncoding encoding);
    virtual bool GetFileRevRec(const TChangeItem& item, VDB::TFileRevRecord& rev);
    virtual void Cleanup();
    virtual VDB::TConflictType GetItemConflictType(unsigned int item) const;
    virtual void SetItemConflictType(unsigned int item, VDB::TConflictType type);
    virtual VDB::TMIMERecord GetMIMERecordFromType(const VCM::CString& type,
                                                   VRW::CWorkspacePtr& workspace);
    virtual bool LoadMIMERecFromWorkspace() const { return true; }
    virtual bool GetFileOptions(VRW::CWorkspacePtr& workspace, TChangeItem& item, int& options);
    virtual bool EnablePartialInteg(bool enable) { return enable; }
    virtual bool EnableNonConflictingResolve() const { return false; }
    virtual bool IsMerge() const { return false; }

    // The resolve step saved the item's merge file as its result (or took that back); does
    // nothing for an item without a state.
    void SetItemResolvedSaved(unsigned int item, bool saved);
    // The state of an item; null without one.
    const TItemState* FindItemState(unsigned int item) const;

    // Reports message 15 when no changeset was left with conflicts; neither commits nor cleans.
    void Finalise();
    bool CommitChanges(VRM::CProgressHelper* progress);
    void AbortChanges();
    bool PreChangeSetup();
    void DeleteNewChangesetIfEmpty();

    // The engine's change proxy on its transaction, made on first use (sending off; a new
    // local changeset made with it when asked and not pre-processing).
    VCM::TObjectInvokeRef<VRW::CChangeProxy> GetChangeProxy();
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> GetChangeItemProxy();
    // The server stream row when id is its ID, else the local one.
    VDB::TStreamRecord& FindStreamRecord(const unsigned int& id);
    // The workspace's own pending change of a file (types 0, 1, 3) or of a folder.
    bool GetLocalChangeItemFileRec(unsigned int id, VDB::TChangeItemRecord& rec);
    bool GetLocalChangeItemFolderRec(unsigned int id, VDB::TChangeItemRecord& rec);

    VDB::CTransaction* GetTransaction() const { return m_pTransaction; }
    VRM::IConnectionProxyBase* GetProxy() const { return m_pProxy; }
    const VCM::TObjectRef<VRW::CWorkspace>& GetWorkspaceRef() const { return m_oWorkspace; }

protected:
    virtual bool ProcessChangeset(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                                  TIntegType type, bool& conflicts, bool flag,
                                  VCM::CArray<unsigned int>* items);
    virtual bool ProcessChangesetStart(VDB::TChangeRecord& record) = 0;
    virtual void ProcessChangeItem() = 0;
    virtual void ProcessChangesetFinish(VDB::TChangeRecord& record, bool conflicts,
                                        const int& processed) = 0;
    virtual bool PreProcessChangeset(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                                     TIntegType type, bool& conflicts);
    virtual bool PreProcessChange(const VDB::TChangeRecord& record) = 0;
    virtual bool ProcessFileAdd(const VDB::TChangeRecord& record, bool& conflicts) = 0;
    virtual bool ProcessFileEdit(const VDB::TChangeRecord& record, TIntegType type, bool& conflicts,
                                 bool flag, CAutoChangesProcessing& walker) = 0;
    virtual bool ProcessFolderAdd(const VDB::TChangeRecord& record, bool& conflicts) = 0;
    virtual bool ProcessFileDelete(const VDB::TChangeRecord& record, bool& conflicts) = 0;
    virtual bool ProcessFolderDelete(const VDB::TChangeRecord& record, bool& conflicts) = 0;
    virtual bool PreProcessFileEdit(const VDB::TChangeRecord& record, TIntegType type,
                                    bool& conflicts) = 0;
    virtual bool PreProcessFileDelete(const VDB::TChangeRecord& record, bool& conflicts) = 0;
    // Brings a checked-out or locally modified file into a defined state before an incoming
    // edit of it is merged; each file once per engine.
    virtual void CheckForCheckout(unsigned int fileID, VCM::CFilePath& path);
    // The steps of CheckForCheckout: a file checked out here (found at its move's new path when
    // moved) has the check-out undone when its content is unchanged, else its edit checked in
    // and kept pending (noted behind on a check-in conflict); a file not checked out whose
    // disk content changed gets its edit recorded and checked in. Each answers whether the
    // current change item is to be read again.
    bool SettleCheckedOutFile(VRW::CChangeProxy& proxy, unsigned int fileID, VCM::CFilePath& path,
                              unsigned int lockChange, unsigned int lockItem);
    bool RecordDiskEdit(VRW::CChangeProxy& proxy, VCM::CFilePath& path,
                        const VCM::CString& pathText);
    virtual bool ValidateChange(const VDB::TChangeRecord& record) = 0;
    virtual void RemovePendingShelvesetDeletions() {}
    virtual void ProcessChange(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                               bool hasConflicts) = 0;

    // Where the named changeset stands among the pending ones. Only the first may be
    // integrated: integrating another would pass over those before it. PENDING_BEHIND has
    // reported the changeset that is to be integrated first.
    enum TPendingPlace
    {
        PENDING_FIRST,   // the first pending changeset
        PENDING_BEHIND,  // another pending changeset comes first (reported)
        PENDING_NO_MORE, // integrated already, or gone
    };
    TPendingPlace PlaceOfPending(const VDB::TChangeRecord& named);

    // The steps of ContinueIntegration: the changeset to integrate found (the first pending
    // one, which must be the pre-processed one when there is one) and validated; then
    // integrated in a transaction of its own and committed. A changeset left with conflicts is
    // reported, its transaction left open for the caller to roll back once the progress has ended;
    // a failure rolls back at once.
    enum TContinueFound
    {
        CONTINUE_FOUND,           // found and valid; the progress shows its title
        CONTINUE_NOTHING_PENDING, // no changeset waits (reported)
        CONTINUE_REFUSED,         // the changeset failed its validation, or is not the first
    };
    enum TContinued
    {
        CONTINUED_COMMITTED,      // integrated and committed (reported)
        CONTINUED_WITH_CONFLICTS, // integrated with conflicts; nothing committed
        CONTINUED_FAILED,         // not integrated; the transaction rolled back
    };
    TContinueFound FindChangesetToContinue(CAutoChangesProcessing& walker,
                                           VDB::TChangeRecord& record);
    TContinued IntegrateFoundChangeset(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                                       VCM::CArray<unsigned int>* items);

    // Items of the server's changesets that the workspace left out (VRWRefusedItems.h):
    // m_aRefused becomes the list as the transaction sees it.
    void ReadRefusedItems();
    // Whether the current item is to be passed over: one the update left out (its property
    // CHANGE_ITEM_REFUSED), or an item of a file left out before (in m_aRefused). With note,
    // such an item is marked too. A delete of such a file is not passed over: with note, it
    // forgets the file's entry.
    bool IsLeftOut(bool note);
    // The file of the server ID out of the list of items left out, and out of m_aRefused.
    void ForgetLeftOutFile(unsigned int serverID);
    // Leaves the current item out of the integration for the message: marks it, notes it in
    // the list (the item's file by its server ID) and reports it, with the item's disk path,
    // unless it was noted before.
    void LeaveOutItem(unsigned int message, unsigned int serverID);
    // The item states, by change item number.
    TItemState* GetItemState(unsigned int item);
    void SetItemState(unsigned int item, const TItemState& state);
    // Closes every cursor of the transaction.
    void CloseCursors();
    // Reads the current change item again through its cursor, locking it.
    bool RereadCurrentChangeItem();
    // Moves the current change item to the next one of the changeset; false after the last.
    // walk: the handling of the current item kept the change items in place (KeepsChangeItems),
    // so where the cursor still stands where the walk's own read left it, its next row is read.
    bool NextChangeItem(unsigned int changeID, bool lock, bool walk = false);
    // Whether the handling of the current item of record (its item operation and
    // ProcessChangeItem) leaves every change item of the table where it is: none inserted,
    // deleted or renumbered, none but the current one written, and m_oChangeItemIt used for
    // nothing but the current item's own update. Only then may the walk step on to the next
    // item with the cursor instead of looking it up by key.
    virtual bool KeepsChangeItems(const VDB::TChangeRecord&) const { return false; }
    // Whether m_oChangeItemIt stands locked on the current change item: the last read through
    // it landed there with a lock, and nothing has moved it since. Every use of the cursor
    // says where it left it (NoteChangeItemHeld after a locked landing on m_oChangeItem,
    // NoteChangeItemMoved after anything else).
    bool IsChangeItemHeld() const
    {
        return m_nHeldChangeID != 0 && m_nHeldChangeID == m_oChangeItem.ChangeID &&
               m_nHeldItem == m_oChangeItem.Item;
    }
    void NoteChangeItemHeld()
    {
        m_nHeldChangeID = m_oChangeItem.ChangeID;
        m_nHeldItem = m_oChangeItem.Item;
        m_bHeldByWalk = false;
    }
    void NoteChangeItemMoved()
    {
        m_nHeldChangeID = m_nHeldItem = 0;
        m_bHeldByWalk = false;
    }
    // A locked landing on m_oChangeItem by the walk's ordered read (a search from a key or the
    // step to the next row), whose statement stays open on that row.
    void NoteChangeItemWalked()
    {
        NoteChangeItemHeld();
        m_bHeldByWalk = true;
    }
    bool IsChangeItemWalked() const { return m_bHeldByWalk && IsChangeItemHeld(); }
    // The workspace database; null without a workspace.
    VRW::CWSDatabase* DB() const;
    // Where new content for the file local is written before the commit replaces it: in the
    // workspace's database folder, so a kill leaves no copy among the user's files.
    VCM::CString EditTempStem(const VCM::CString& local) const;

    VRM::IConnectionProxyBase* m_pProxy;                    // not owned; may be null
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;          // one reference; null: none
    VCM::CString m_strChangeDescription;                    // of the changeset processed
    VDB::TChangeItemRecord m_oChangeItem;                   // current item of "citems"
    VDB::CIterator<VDB::TChangeItemRecord> m_oChangeItemIt; // "citems", index 0
    VCM::CArray<unsigned int> m_aCheckedOut;                // files CheckForCheckout handled
    // Files whose check-in CheckForCheckout found out of date: their working file was made
    // from an older revision than the Local head, so it is no local side of a merge with it.
    VCM::CArray<unsigned int> m_aCheckoutBehind;
    VDB::CTransaction* m_pTransaction = nullptr;             // owned; open from PreChangeSetup
    VCM::TObjectInvokeRef<VRW::CChangeProxy> m_oChangeProxy; // on m_pTransaction; made on use
    bool m_bPreprocessing = false;                           // PreProcessChangeset runs
    bool m_bNewChangeset;                                    // record into a new local changeset
    VCM::CString m_strNewChangesetID;                        // that changeset; empty: none yet
    VCM::CString m_strDescription;                           // description of the new changeset
    VDB::TFileRecord m_oFile;                                // current "file" row
    VDB::CIterator<VDB::TFileRecord> m_oFileIt;              // "file"
    VDB::TStreamRecord m_oLocalStream;                       // stream row 2
    VDB::CIterator<VDB::TFileRevRecord> m_oFileRevIt;        // "filerev"
    VDB::TFileRevRecord m_oFileRev;                          // current "filerev" row
    VCM::CMap<unsigned int, TItemState> m_oItemStates;       // by change item number
    VDB::TStreamRecord m_oServerStream;                      // stream row 1
    VDB::CIterator<VDB::TUserFolderRecord> m_oUserFolderIt;  // "ufolder"
    VDB::TUserFolderRecord m_oUserFolder;                    // current "ufolder" row
    VDB::CIterator<VDB::TFolderRecord> m_oFolderIt;          // "folder"
    VDB::TChangeItemRecord m_oLocalChangeItem;               // the workspace's own change
    bool m_bHasConflicts = false;                            // a changeset left with conflicts
    VDB::CIterator<VDB::TStreamRecord> m_oStreamIt;          // "stream", index 0
    VDB::CIterator<VDB::TFolderRevRecord> m_oFolderRevIt;    // "folder_rev"
    VDB::CIteratorBase m_oConfigIt;                          // "config"
    std::vector<VRW::TRefusedItem> m_aRefused;               // ReadRefusedItems, kept up to date
    VDB::CIteratorBase m_oClientLocksIt;                     // "clientlocks", index 1
    unsigned int m_nNextChangeRef = 0;                       // BeginFirstPending's; 0: none
    bool m_bPerformSync = true;                              // the caller syncs afterwards
    // RefNo of the changeset whose item states BeginFirstPending made; 0 when none.
    // ContinueIntegration integrates it only when it is the first pending changeset.
    unsigned int m_nPreprocessedRef = 0;
    // Keeps the workspace database attached while the transaction is open.
    VRW::CWorkspacePtr m_oAttached;
    // The rows of "filerev" read ahead for the incoming revisions of a changeset's files
    // (CIntegState::ReadIncomingRevision), through m_oIncomingRevIt on m_pTransaction: rows
    // in key order, each as stored while the table's write count is m_nIncomingWrites; those
    // from m_nIncomingNext on are not yet asked for. m_nIncomingBatch rows are read at the
    // next search (1 to 64).
    VDB::CIterator<VDB::TFileRevRecord> m_oIncomingRevIt;
    std::vector<VDB::TFileRevRecord> m_aIncomingRows;
    size_t m_nIncomingNext = 0;
    size_t m_nIncomingBatch = 1;
    // Rows read ahead in the transaction, and those of them taken as answers.
    size_t m_nIncomingRead = 0;
    size_t m_nIncomingUsed = 0;
    // The "filerev" write count while the transaction has written nothing to the table but
    // the Local revisions of adds (CIntegState::AddLocalRevision).
    unsigned long m_nIncomingWrites = 0;
    // The change item m_oChangeItemIt stands locked on (IsChangeItemHeld); ChangeID 0: none.
    unsigned int m_nHeldChangeID = 0;
    unsigned int m_nHeldItem = 0;
    bool m_bHeldByWalk = false; // and it landed there by the walk's ordered read
};

// One changeset's scope: PreChangeSetup on construction, AbortChanges on destruction (nothing
// once committed).
class CAutoChangesetProcessing
{
public:
    explicit CAutoChangesetProcessing(CIntegStateBase* engine)
        : m_pEngine(engine), m_bOk(engine->PreChangeSetup())
    {
    }
    ~CAutoChangesetProcessing() { m_pEngine->AbortChanges(); }
    CAutoChangesetProcessing(const CAutoChangesetProcessing&) = delete;
    CAutoChangesetProcessing& operator=(const CAutoChangesetProcessing&) = delete;
    bool IsOk() const { return m_bOk; }

private:
    CIntegStateBase* m_pEngine; // not owned
    bool m_bOk;                 // PreChangeSetup's answer
};

} // namespace TARNIX::VRO
