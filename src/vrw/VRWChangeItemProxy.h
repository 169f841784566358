#pragma once

// The one gateway to the local changesets of a workspace: changesets ("lchanges"), their
// items ("lcitems") and the queue of changeset and item actions still to be told to the server
// ("citem_action"). One proxy serves one transaction; it never commits.
//
// One changeset and one item are held in memory as the current records: a record read with
// the lock flag becomes current, UpdateChange and UpdateItem replace the current record, and
// the table is written only when the current record is reset (ResetChangeIters,
// ResetChangeItemIters, the next table read, and the destructor).
//
// Queue rules: changeset rows are kept whatever the queue-actions flag says. Item rows are
// queued only while the flag is set, and never for adds (types 0 and 2) unless forced (the
// shelving of a changeset forces them). An item deleted while its queued row is still an add
// (Action 0) takes the row away instead of queuing a delete. NotMandatory is 0 for deletes and
// for files locked exclusively, else 1.
//
// Change item types: 0 "FileAdd", 1 "FileEdit", 2 "FolderAdd", 3 "FileDelete",
// 4 "FolderDelete". Changeset properties written here: 4 item count, 7 integrations dirty,
// 8 client identity.
//
// Reports (first argument as given, others empty): 0x800002a3 a file item is refused because
// another client of this workspace is changing the file (item path), 0x8000029e exclusive lock
// refused (item path), 0x800002a4 exclusive lock not released (item path), 0x800002a5 no change
// item for the file (file ID).

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"

#include <map>

namespace TARNIX::VDB
{
class CTransaction;
}

namespace TARNIX::VCM
{
class CIdentity;
}

namespace TARNIX::VRW
{

class CLockProxy;
class CWorkspace;
class CWSDatabase;

// Change item types (TChangeItemRecord::Type).
enum TChangeItemType : unsigned short
{
    CHANGE_ITEM_FILE_ADD = 0,
    CHANGE_ITEM_FILE_EDIT = 1,
    CHANGE_ITEM_FOLDER_ADD = 2,
    CHANGE_ITEM_FILE_DELETE = 3,
    CHANGE_ITEM_FOLDER_DELETE = 4,
};

// The report name of an item type; empty for a value that is none.
const wchar_t* ChangeItemTypeName(unsigned short type);

class CChangeItemProxy : public VCM::CRefCounted
{
public:
    // Where a file's change item is: its changeset's ID and its item number.
    struct TChangeItemInfo
    {
        unsigned int ChangeID = 0;
        unsigned int Item = 0;
    };

    // Opens the iterators on the transaction when the workspace database is usable.
    CChangeItemProxy(const VCM::TObjectRef<CWorkspace>& workspace, VDB::CTransaction* transaction);
    // Writes the current records back first.
    ~CChangeItemProxy() override;

    // Changesets. An empty change id names this client's default changeset.
    bool GetFirstChange(VDB::TChangeRecord& change, bool lock);
    bool GetNextChange(VDB::TChangeRecord& change, bool lock);
    bool GetChange(const VCM::CString& changeID, VDB::TChangeRecord& change, bool lock,
                   bool create);
    bool GetChangeFromID(unsigned int id, VDB::TChangeRecord& change, bool lock);
    bool IsChangeRecCached(const VCM::CString& changeID, VDB::TChangeRecord& change);
    bool IsChangeRecCached(unsigned int id, VDB::TChangeRecord& change);
    void CacheChangeIDRec(const VDB::TChangeRecord& change);
    void CacheChangeChangeIDRec(const VDB::TChangeRecord& change);
    // An all-zero client stands for this client.
    void AddChange(const VCM::CString& description, const VCM::CIdentity& client,
                   VDB::TChangeRecord& change, const VCM::CString& changeID);
    unsigned int AllocNextChangeRef();
    // Deferred: the changeset of the same ID becomes current and is written at the reset.
    void UpdateChange(const VDB::TChangeRecord& change);
    // Removes the changeset (by ID) and its queued item rows; not its items.
    void DeleteChange(VDB::TChangeRecord& change);
    void ResetChangeIters();

    // Change items. changeID 0 walks every changeset. An ordered walk gives the ordinary
    // items first, then the moved ones, then the folder deletes.
    bool GetFirstItem(unsigned int changeID, VDB::TChangeItemRecord& item, bool lock, bool ordered);
    bool GetNextItem(VDB::TChangeItemRecord& item, bool lock);
    bool GetFirstDBItem(unsigned int changeID, VDB::TChangeItemRecord& item, bool lock);
    bool GetNextDBItem(VDB::TChangeItemRecord& item, bool lock);
    bool IsValidItem(const VDB::TChangeItemRecord& item) const;
    bool GetItem(unsigned int id, bool isFile, VDB::TChangeItemRecord& item, bool lock);
    bool GetItemFromChangeID(unsigned int changeID, unsigned int itemNo,
                             VDB::TChangeItemRecord& item, bool lock);
    bool IsChangeItemRecCached(unsigned int id, bool isFile, VDB::TChangeItemRecord& item);
    bool IsChangeItemRecCached(unsigned int changeID, unsigned int itemNo,
                               VDB::TChangeItemRecord& item);
    void CacheChangeItemRec(const VDB::TChangeItemRecord& item);
    bool DoesFileChangeItemExists(unsigned int fileID, TChangeItemInfo& info);
    // 0 added (ChangeID and Item filled in); 1 refused, with nothing written. lockFlags are set
    // on the file's lock row with its being-changed bit (CLockProxy::SetFileAsBeingChanged);
    // *lockFlagsSet (may be null) tells whether they were. noLockRowYet: the caller knows the
    // file has no lock row in this workspace (CLockProxy::SetFileAsBeingChanged).
    unsigned int AddItem(unsigned int changeID, VDB::TChangeItemRecord& item,
                         unsigned int lockFlags = 0, bool* lockFlagsSet = nullptr,
                         bool noLockRowYet = false);
    void UpdateItem(const VDB::TChangeItemRecord& item);
    void DeleteItem(const VDB::TChangeItemRecord& item);
    void ResetChangeItemIters();

    // The queue and the locks.
    void AddPendingChangeItemAction(VDB::TWSChangeItemAction action,
                                    const VDB::TChangeRecord& change,
                                    const VDB::TChangeItemRecord& item, bool add, bool force);
    void UpdatePendingChangeItemAction(VDB::TChangeItemRecord& item);
    void DeletePendingItemRecs(unsigned int changeID);
    // 0 done, 1 failed (reported).
    unsigned int LockFile(unsigned int fileID, bool lock, bool updateAction);
    VCM::TObjectInvokeRef<CLockProxy> GetLockProxy() const { return m_pLockProxy; }

    void SetQueueActions(bool queue) { m_bQueueActions = queue; }
    bool GetQueueActions() const { return m_bQueueActions; }

private:
    CWSDatabase* DB() const;
    void Report(unsigned int id, const VCM::CString& text);
    // Writes the current records back without letting an exception out (destructor).
    void FlushQuietly();

    VCM::TObjectRef<CWorkspace> m_oWorkspace;                // counted
    VDB::CTransaction* m_pTransaction;                       // not owned
    VCM::TObjectInvokeRef<CLockProxy> m_pLockProxy;          // same transaction
    VDB::CIterator<VDB::TReposConfigRecord> m_oConfig;       // config, index 0
    VDB::CIterator<VDB::TChangeRecord> m_oChangeByID;        // lchanges, index 0
    VDB::CIterator<VDB::TChangeRecord> m_oChangeByChangeID;  // lchanges, index 1
    VDB::CIterator<VDB::TChangeItemRecord> m_oItems;         // lcitems, index 0
    VDB::CIterator<VDB::TChangeItemActionRecord> m_oActions; // citem_action, index 2
    VDB::CIterator<VDB::TFileRecord> m_oFiles;               // file, index 0
    VDB::CIterator<VDB::TFolderRecord> m_oFolders;           // folder, index 0
    VDB::CIterator<VDB::TFileRevRecord> m_oFileRevs;         // filerev, index 0

    VDB::TChangeRecord m_oChange;           // the current changeset
    bool m_bChangeCachedByID = false;       // read through the ID index
    bool m_bChangeDirtyByID = false;        // to be written (ID index)
    bool m_bChangeCachedByChangeID = false; // read through the change-id index
    bool m_bChangeDirtyByChangeID = false;  // to be written (change-id index)

    VDB::TChangeItemRecord m_oItem; // the current item
    bool m_bItemCached = false;     // m_oItem is current
    bool m_bItemDirty = false;      // m_oItem is to be written

    unsigned int m_nFilter = 0;       // changeset of the running walk; 0 all
    bool m_bOrdered = false;          // the running walk is ordered
    int m_nPass = 0;                  // pass of an ordered walk, 0 to 2
    unsigned int m_nWalkChangeID = 0; // key of the row the walk last read
    unsigned int m_nWalkItem = 0;     // (the next read continues after it)
    bool m_bWalkAtEnd = false;        // the walk read past its last row

    VDB::TChangeItemActionRecord m_oAction; // the queued row last read

    std::map<unsigned int, TChangeItemInfo> m_oFileItems; // file ID -> its item
    bool m_bFileItemsBuilt = false;                       // m_oFileItems is in step

    bool m_bQueueActions = true; // item rows are queued
};

} // namespace TARNIX::VRW
