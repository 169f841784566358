/*
 * Maintains the local changesets, their items and the queue of pending actions that mirrors them,
 * all in the caller's transaction. One changeset and one item at a time are held in memory after a
 * locking read; updates alter the held copy and mark it dirty, and ResetChangeIters and
 * ResetChangeItemIters write it back with its queue row before another record takes its place or
 * the proxy ends. Queue rows use item number 0 for the changeset itself and higher numbers for its
 * items. The iterators, the held copies and the walk position are shared by all methods, so the
 * order of calls matters.
 */
#include "vrw/VRWChangeItemProxy.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMException.h"
#include "vcm/VCMNetwork.h"
#include "vcm/VCMSmartString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBFileRevRecord.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <climits>

namespace TARNIX::VRW
{

using VCM::CIdentity;
using VCM::CString;
using VDB::TChangeItemActionRecord;
using VDB::TChangeItemRecord;
using VDB::TChangeRecord;

namespace
{
constexpr unsigned int MSG_ITEM_FILE_CHANGED_BY_OTHER = 0x800002A3;
constexpr unsigned int MSG_LOCK_REFUSED = 0x8000029E;
constexpr unsigned int MSG_UNLOCK_FAILED = 0x800002A4;
constexpr unsigned int MSG_NO_CHANGE_ITEM = 0x800002A5;
constexpr unsigned int MSG_GENERIC_ERROR = 0x80000001; // the exception's text alone

constexpr unsigned short CHANGE_PROP_ITEM_COUNT = 4;
constexpr unsigned short CHANGE_PROP_INTEGS_DIRTY = 7;

// Item types that AddPendingChangeItemAction leaves out of the queue unless it is forced.
bool IsAddType(unsigned short type)
{
    return type == CHANGE_ITEM_FILE_ADD || type == CHANGE_ITEM_FOLDER_ADD;
}
} // namespace

// Returns string literals, so the caller frees nothing; an unknown type gives an empty text, not
// null.
const wchar_t* ChangeItemTypeName(unsigned short type)
{
    switch (type)
    {
    case CHANGE_ITEM_FILE_ADD:
        return L"FileAdd";
    case CHANGE_ITEM_FILE_EDIT:
        return L"FileEdit";
    case CHANGE_ITEM_FOLDER_ADD:
        return L"FolderAdd";
    case CHANGE_ITEM_FILE_DELETE:
        return L"FileDelete";
    case CHANGE_ITEM_FOLDER_DELETE:
        return L"FolderDelete";
    default:
        return L"";
    }
}

// Without a workspace or an open database the iterators stay unopened; the public methods that
// need the database then give up after asking DB.
CChangeItemProxy::CChangeItemProxy(const VCM::TObjectRef<CWorkspace>& workspace,
                                   VDB::CTransaction* transaction)
    : m_oWorkspace(workspace), m_pTransaction(transaction)
{
    CWorkspace* const ws = m_oWorkspace.GetObject();
    if (!ws)
        return;
    m_pLockProxy = ws->GetLockProxy(transaction);
    CWSDatabase* const db = DB();
    if (!db || !db->GetDB())
        return;
    m_oConfig = VDB::CIterator<VDB::TReposConfigRecord>(&db->GetConfigTable(), 0, transaction);
    m_oChangeByID = VDB::CIterator<TChangeRecord>(&db->GetLocalChangeTable(), 0, transaction);
    m_oChangeByChangeID = VDB::CIterator<TChangeRecord>(&db->GetLocalChangeTable(), 1, transaction);
    m_oItems = VDB::CIterator<TChangeItemRecord>(&db->GetLocalChangeItemTable(), 0, transaction);
    // This index is the one sought by changeset ID and item number throughout the class.
    m_oActions =
        VDB::CIterator<TChangeItemActionRecord>(&db->GetChangeItemActionTable(), 2, transaction);
    m_oFiles = VDB::CIterator<VDB::TFileRecord>(&db->GetFileTable(), 0, transaction);
    m_oFolders = VDB::CIterator<VDB::TFolderRecord>(&db->GetFolderTable(), 0, transaction);
    m_oFileRevs = VDB::CIterator<VDB::TFileRevRecord>(&db->GetFileRevTable(), 0, transaction);
}

CChangeItemProxy::~CChangeItemProxy()
{
    // Comes before the iterators are closed because the write-back goes through them, and before
    // the lock proxy is let go because the queue row of an item takes its lock flags from it.
    FlushQuietly();
    m_oConfig.Close();
    m_oChangeByID.Close();
    m_oChangeByChangeID.Close();
    m_oItems.Close();
    m_oActions.Close();
    m_oFiles.Close();
    m_oFolders.Close();
    m_oFileRevs.Close();
    m_pLockProxy = VCM::TObjectInvokeRef<CLockProxy>();
}

void CChangeItemProxy::FlushQuietly()
{
    // A destructor may not throw; a write-back that fails is reported, and the transaction
    // that holds the rest of the work is its owner's to abandon.
    try
    {
        // The changeset goes first. Writing the item back reads its changeset without a lock,
        // which holds nothing new, so no dirty record is left after the second call.
        ResetChangeIters();
        ResetChangeItemIters();
    }
    catch (EBaseException& e)
    {
        if (CWorkspace* const ws = m_oWorkspace.GetObject())
            if (VRM::IConnectionProxyBase* const connection = ws->GetConnection())
                connection->ReportException(e, MSG_GENERIC_ERROR);
    }
    catch (...)
    {
        // A destructor must not throw; the transaction's owner abandons what is left.
    }
}

// Null both without a workspace and while its database is closed.
CWSDatabase* CChangeItemProxy::DB() const
{
    CWorkspace* const ws = m_oWorkspace.GetObject();
    return ws && ws->IsDBOpen() ? ws->GetDB() : nullptr;
}

// The message is dropped silently when there is no workspace or no connection.
void CChangeItemProxy::Report(unsigned int id, const CString& text)
{
    if (CWorkspace* const ws = m_oWorkspace.GetObject())
        if (VRM::IConnectionProxyBase* const connection = ws->GetConnection())
            connection->ReportMessage(id, text);
}

// --- changesets ---

void CChangeItemProxy::ResetChangeIters()
{
    // The flags are cleared before anything is written, so a write that throws is not tried again
    // by a later call or by the destructor.
    const bool dirty = m_bChangeDirtyByID || m_bChangeDirtyByChangeID;
    m_bChangeCachedByID = m_bChangeDirtyByID = false;
    m_bChangeCachedByChangeID = m_bChangeDirtyByChangeID = false;
    if (!dirty)
        return;
    // Written through the ID: the row is the one of that ID whatever its text now says.
    TChangeRecord stored;
    stored.ID = m_oChange.ID;
    // Sought again with a lock because the shared cursor may have moved since the record was read.
    // If the row is gone, the held changes are dropped and nothing is queued.
    if (!m_oChangeByID.GetEqual(&stored, true))
        return;
    m_oChangeByID.Update(&m_oChange);
    TChangeItemActionRecord action;
    action.ChangeID = m_oChange.ID;
    action.Item = 0;
    if (m_oActions.GetEqual(&action, true))
    {
        // The queued action keeps its kind and takes the new contents: a changeset still queued as
        // an add stays an add. An update is queued only when there was no row.
        action.SetChange(static_cast<VDB::TWSChangeItemAction>(action.Action), m_oChange);
        m_oActions.Update(&action);
    }
    else
    {
        TChangeItemActionRecord added;
        added.SetChange(VDB::WSChangeItemActionUpdate, m_oChange);
        m_oActions.Add(&added);
    }
}

bool CChangeItemProxy::GetFirstChange(TChangeRecord& change, bool lock)
{
    // Writes a held changeset back first, so the walk reads its current contents from the table.
    ResetChangeIters();
    if (!m_oChangeByID.GetFirst(&change, lock))
        return false;
    if (lock)
        CacheChangeIDRec(change);
    return true;
}

bool CChangeItemProxy::GetNextChange(TChangeRecord& change, bool lock)
{
    ResetChangeIters();
    // Continues after the changeset given, so a walk survives reads and writes in between.
    TChangeRecord next;
    // After ID 7 the seek asks for 8 or higher and may land on 12.
    next.ID = change.ID + 1;
    // For the highest ID the addition above has wrapped to 0, and a seek from there would begin
    // the walk anew; the test keeps that seek from being made.
    if (change.ID == UINT_MAX || !m_oChangeByID.GetGTE(&next, lock))
        return false;
    change = next;
    if (lock)
        CacheChangeIDRec(change);
    return true;
}

// Compares with the held text, which may be a new name not yet in the table. On a miss the held
// changeset is written back, so the search by name that follows finds names as last set. The
// overload by ID leaves the held copy alone on a miss.
bool CChangeItemProxy::IsChangeRecCached(const CString& changeID, TChangeRecord& change)
{
    if ((m_bChangeCachedByID || m_bChangeCachedByChangeID) && m_oChange.ChangeID == changeID)
    {
        change = m_oChange;
        return true;
    }
    ResetChangeIters();
    return false;
}

bool CChangeItemProxy::IsChangeRecCached(unsigned int id, TChangeRecord& change)
{
    if ((m_bChangeCachedByID || m_bChangeCachedByChangeID) && m_oChange.ID == id)
    {
        change = m_oChange;
        return true;
    }
    return false;
}

// Makes change the held record. Another changeset held until now is written back before it is
// overwritten; when it is the same one, the dirty flags stay set and the new contents are written
// later. To be called after a locking read alone, since a held record counts as locked.
void CChangeItemProxy::CacheChangeIDRec(const TChangeRecord& change)
{
    if (m_oChange.ID != change.ID || !(m_bChangeCachedByID || m_bChangeCachedByChangeID))
        ResetChangeIters();
    m_oChange = change;
    m_bChangeCachedByID = true;
}

// Works like CacheChangeIDRec but notes that the changeset was found by name. Either flag means
// that m_oChange is held.
void CChangeItemProxy::CacheChangeChangeIDRec(const TChangeRecord& change)
{
    if (m_oChange.ID != change.ID || !(m_bChangeCachedByID || m_bChangeCachedByChangeID))
        ResetChangeIters();
    m_oChange = change;
    m_bChangeCachedByChangeID = true;
}

// An empty name stands for the client's default changeset. A held copy answers a locking request
// as well, because records are held only after a locking read.
bool CChangeItemProxy::GetChange(const CString& changeID, TChangeRecord& change, bool lock,
                                 bool create)
{
    CWSDatabase* const db = DB();
    if (!db)
        return false;
    const CString id = changeID.empty() ? db->GetClientDefaultChangeID(m_pTransaction) : changeID;
    if (IsChangeRecCached(id, change))
        return true;
    ResetChangeIters();
    TChangeRecord found;
    found.ChangeID = id;
    if (m_oChangeByChangeID.GetEqual(&found, false))
    {
        // Rows are locked through the ID cursor alone: the native engine refuses a second
        // cursor of the same transaction a row that one cursor holds for update.
        if (lock)
        {
            // The first seek filled in the ID, which this one uses to lock the row through the
            // other cursor.
            if (!m_oChangeByID.GetEqual(&found, true))
                return false;
            CacheChangeChangeIDRec(found);
        }
        change = found;
        return true;
    }
    if (!create)
        return false;
    TChangeRecord added;
    AddChange(CString(), CIdentity(), added, id);
    // Reads the new row back through the normal path, with the lock if one was asked for. Creation
    // is off this time, so the recursion goes one level deep and ends with false if the row is not
    // found.
    return GetChange(changeID, change, lock, false);
}

// A miss writes back and releases whichever changeset was held, even when no lock is asked for. An
// unlocked result is a plain copy and is not held.
bool CChangeItemProxy::GetChangeFromID(unsigned int id, TChangeRecord& change, bool lock)
{
    if (IsChangeRecCached(id, change))
        return true;
    ResetChangeIters();
    TChangeRecord found;
    found.ID = id;
    if (!m_oChangeByID.GetEqual(&found, lock))
        return false;
    change = found;
    if (lock)
        CacheChangeIDRec(found);
    return true;
}

// Hands out the stored number and leaves the next one behind: with 17 in the config it returns 17
// and stores 18. The row is read for update so that the number is raised under the lock. Returns 0
// when there is no config row.
unsigned int CChangeItemProxy::AllocNextChangeRef()
{
    VDB::TReposConfigRecord config;
    if (!m_oConfig.GetFirst(&config, true))
        return 0;
    const unsigned int ref = config.NextChangeRef;
    config.NextChangeRef = ref + 1;
    m_oConfig.Update(&config);
    return ref;
}

void CChangeItemProxy::AddChange(const CString& description, const CIdentity& client,
                                 TChangeRecord& change, const CString& changeID)
{
    CWSDatabase* const db = DB();
    if (!db)
        return;
    ResetChangeIters();
    TChangeRecord added;
    added.RefNo = AllocNextChangeRef();
    if (!changeID.empty())
        added.ChangeID = changeID;
    else
    {
        // Without a given name, the first changeset in an empty table gets the client's default
        // name; later ones are named after their reference, such as local/18 for reference 18.
        TChangeRecord any;
        VDB::CIterator<TChangeRecord> probe(&db->GetLocalChangeTable(), 0, m_pTransaction);
        if (probe.GetFirst(&any))
            added.ChangeID.Format(L"local/%d", added.RefNo);
        else
            added.ChangeID = db->GetClientDefaultChangeID(m_pTransaction);
    }
    added.StreamID = WS_STREAM_LOCAL;
    CString user;
    if (VRM::IConnectionProxyBase* const connection = m_oWorkspace.GetObject()->GetConnection())
        user = connection->GetServerInfo().GetUsername();
    added.Client.Format(L"%s@%s", user, VCM::GetFullyQualifiedHostname());
    added.Timestamp.Now();
    added.Description = description;
    // An empty client means the identity of this database, which has to exist since the pointer is
    // used unchecked.
    added.SetClientIdentity(client.IsEmpty() ? *db->GetClientIdentity(m_pTransaction) : client);
    // Nothing above sets the ID, so the caller's copy and the queue row, which both need it, are
    // made after the row is added.
    m_oChangeByID.Add(&added);
    change = added;

    TChangeItemActionRecord action;
    action.ChangeID = added.ID;
    action.Item = 0;
    // A queue row already present under this ID is rewritten as an update instead of getting a
    // second one beside it.
    if (m_oActions.GetEqual(&action, true))
    {
        action.SetChange(VDB::WSChangeItemActionUpdate, added);
        m_oActions.Update(&action);
    }
    else
    {
        TChangeItemActionRecord fresh;
        fresh.SetChange(VDB::WSChangeItemActionAdd, added);
        m_oActions.Add(&fresh);
    }
}

// Replaces the held copy and marks it dirty; the table and the queue follow when ResetChangeIters
// runs. Until then a read of the table by other means shows the old contents.
void CChangeItemProxy::UpdateChange(const TChangeRecord& change)
{
    // Matched by ID, the row's key: a caller that renames the changeset changes its text.
    if (m_bChangeCachedByID && m_oChange.ID == change.ID)
    {
        m_oChange = change;
        m_bChangeDirtyByID = true;
        return;
    }
    if (m_bChangeCachedByChangeID && m_oChange.ID == change.ID)
    {
        m_oChange = change;
        m_bChangeDirtyByChangeID = true;
        return;
    }
    TChangeRecord stored;
    // The locking read makes the changeset the held one, with its stored contents, which are
    // overwritten just below. An update for a changeset that no longer exists is dropped without a
    // message.
    if (!GetChangeFromID(change.ID, stored, true))
        return;
    m_oChange = change;
    m_bChangeDirtyByID = true;
}

// Removes the row, clears the client's default if it named this changeset, and settles the queue.
// Returns quietly when the changeset can't be found.
void CChangeItemProxy::DeleteChange(TChangeRecord& change)
{
    CWSDatabase* const db = DB();
    if (!db)
        return;
    TChangeRecord current;
    if (!IsChangeRecCached(change.ID, current) && !GetChangeFromID(change.ID, current, true))
    {
        ResetChangeIters();
        return;
    }
    // The row goes: nothing of it is written back.
    m_bChangeDirtyByID = m_bChangeDirtyByChangeID = false;
    TChangeRecord stored;
    // Sought again even when the changeset was held, so that the cursor stands on the row it
    // deletes.
    stored.ID = current.ID;
    if (m_oChangeByID.GetEqual(&stored, true))
        m_oChangeByID.Delete(&stored);

    const CString defaultID = db->GetClientDefaultChangeID(m_pTransaction);
    if (defaultID == stored.ChangeID)
        db->SetClientDefaultChangeID(CString(), m_pTransaction);

    TChangeItemActionRecord action;
    action.ChangeID = current.ID;
    action.Item = 0;
    // Three cases: with nothing queued, a delete is queued; a queued action other than an add
    // becomes a delete; a queued add is removed, so that adding and deleting cancel out and leave
    // no trace in the queue.
    if (!m_oActions.GetEqual(&action, true))
    {
        TChangeItemActionRecord fresh;
        fresh.SetChange(VDB::WSChangeItemActionDelete, current);
        m_oActions.Add(&fresh);
    }
    else if (action.Action != VDB::WSChangeItemActionAdd)
    {
        action.SetChange(VDB::WSChangeItemActionDelete, current);
        m_oActions.Update(&action);
    }
    else
        m_oActions.Delete(&action);

    // Clears the queue rows of the items; the changeset's own row was settled just above.
    DeletePendingItemRecs(current.ID);
    ResetChangeIters();
}

// --- change items ---

void CChangeItemProxy::ResetChangeItemIters()
{
    const bool dirty = m_bItemCached && m_bItemDirty;
    // Cleared first, so a write that throws is not repeated by the destructor.
    m_bItemCached = m_bItemDirty = false;
    if (!dirty)
        return;
    TChangeItemRecord stored;
    stored.ChangeID = m_oItem.ChangeID;
    stored.Item = m_oItem.Item;
    if (!m_oItems.GetEqual(&stored, true))
        return;
    TChangeItemRecord item = m_oItem;
    m_oItems.Update(&item);
    if (m_bFileItemsBuilt && item.IsFileItemType())
        m_oFileItems[item.FileID] = TChangeItemInfo{item.ChangeID, item.Item};
    UpdatePendingChangeItemAction(item);
}

// Sorts items into the passes of an ordered walk: pass 0 takes what is neither renamed nor a
// folder deletion, pass 1 the renamed items, pass 2 the folder deletions. The conditions exclude
// each other, so each item turns up in one pass; a folder deletion that has a rename path belongs
// to pass 1.
bool CChangeItemProxy::IsValidItem(const TChangeItemRecord& item) const
{
    if (!m_bOrdered)
        return true;
    const bool moved = item.RenamePath.GetItemCount() != 0;
    switch (m_nPass)
    {
    case 0:
        return !moved && item.Type != CHANGE_ITEM_FOLDER_DELETE;
    case 1:
        return moved;
    default:
        return !moved && item.Type == CHANGE_ITEM_FOLDER_DELETE;
    }
}

// Starts a walk over the rows of one changeset, or over the whole table when changeID is 0. The
// key of the row found is remembered, so the walk does not depend on where the shared cursor goes
// later.
bool CChangeItemProxy::GetFirstDBItem(unsigned int changeID, TChangeItemRecord& item, bool lock)
{
    m_nFilter = changeID;
    ResetChangeItemIters();
    TChangeItemRecord found;
    found.ChangeID = changeID;
    found.Item = 0;
    if (!m_oItems.GetGTE(&found, lock) || (m_nFilter != 0 && found.ChangeID != m_nFilter))
    {
        m_bWalkAtEnd = true;
        return false;
    }
    m_bWalkAtEnd = false;
    m_nWalkChangeID = found.ChangeID;
    m_nWalkItem = found.Item;
    item = found;
    // Holding the row lets an UpdateItem during the walk work on it directly; the next step writes
    // it back.
    if (lock)
        CacheChangeItemRec(found);
    return true;
}

bool CChangeItemProxy::GetNextDBItem(TChangeItemRecord& item, bool lock)
{
    ResetChangeItemIters();
    if (m_bWalkAtEnd)
        return false;
    // Continues after the row last read, wherever the cursor went since.
    TChangeItemRecord found;
    // Builds the smallest key after the last row: after item 3 of changeset 5 it seeks item 4, and
    // after the highest item number it moves to item 0 of the next changeset. Neither addition can
    // wrap.
    if (m_nWalkItem != UINT_MAX)
    {
        found.ChangeID = m_nWalkChangeID;
        found.Item = m_nWalkItem + 1;
    }
    else if (m_nWalkChangeID != UINT_MAX)
    {
        found.ChangeID = m_nWalkChangeID + 1;
        found.Item = 0;
    }
    else
        return false;
    // The seek may cross into the next changeset. With a filter that ends the walk; without one it
    // goes on there.
    if (!m_oItems.GetGTE(&found, lock) || (m_nFilter != 0 && found.ChangeID != m_nFilter))
    {
        m_bWalkAtEnd = true;
        return false;
    }
    m_nWalkChangeID = found.ChangeID;
    m_nWalkItem = found.Item;
    item = found;
    if (lock)
        CacheChangeItemRec(found);
    return true;
}

// The walk state belongs to the proxy, so one walk runs at a time: starting another, as GetItem
// does when it looks for a folder, moves the first one elsewhere.
bool CChangeItemProxy::GetFirstItem(unsigned int changeID, TChangeItemRecord& item, bool lock,
                                    bool ordered)
{
    m_bOrdered = ordered;
    m_nPass = 0;
    if (!GetFirstDBItem(changeID, item, lock))
        return false;
    if (IsValidItem(item))
        return true;
    return GetNextItem(item, lock);
}

bool CChangeItemProxy::GetNextItem(TChangeItemRecord& item, bool lock)
{
    for (;;)
    {
        if (!GetNextDBItem(item, lock))
        {
            // An ordered walk reads the same rows up to three times, once for each pass. With item
            // 1 an edit, item 2 a folder deletion and item 3 a rename, the caller receives 1, 3,
            // 2.
            if (!m_bOrdered || m_nPass >= 2)
                return false;
            ++m_nPass;
            // The restart already yields a row, so control falls through to the test below instead
            // of stepping past it.
            if (!GetFirstDBItem(m_nFilter, item, lock))
                return false;
        }
        if (IsValidItem(item))
            return true;
    }
}

bool CChangeItemProxy::IsChangeItemRecCached(unsigned int id, bool isFile, TChangeItemRecord& item)
{
    // FileID holds a folder's ID in folder items, and file 12 and folder 12 are different things,
    // so the kind has to match along with the number.
    if (m_bItemCached && m_oItem.IsFileItemType() == isFile && m_oItem.FileID == id)
    {
        item = m_oItem;
        return true;
    }
    return false;
}

bool CChangeItemProxy::IsChangeItemRecCached(unsigned int changeID, unsigned int itemNo,
                                             TChangeItemRecord& item)
{
    if (m_bItemCached && m_oItem.ChangeID == changeID && m_oItem.Item == itemNo)
    {
        item = m_oItem;
        return true;
    }
    return false;
}

// Another held item is written back before it is replaced. For the same item the dirty flag
// survives, and the new contents are what gets written.
void CChangeItemProxy::CacheChangeItemRec(const TChangeItemRecord& item)
{
    if (m_bItemCached && (m_oItem.ChangeID != item.ChangeID || m_oItem.Item != item.Item))
        ResetChangeItemIters();
    m_oItem = item;
    m_bItemCached = true;
}

// Files are found through the index in memory. Folders have no index: the whole table is walked
// until the first match, which takes over the proxy's walk position and, with lock set, reads each
// row passed for update.
bool CChangeItemProxy::GetItem(unsigned int id, bool isFile, TChangeItemRecord& item, bool lock)
{
    if (IsChangeItemRecCached(id, isFile, item))
        return true;
    ResetChangeItemIters();
    if (isFile)
    {
        TChangeItemInfo info;
        if (!DoesFileChangeItemExists(id, info))
            return false;
        return GetItemFromChangeID(info.ChangeID, info.Item, item, lock);
    }
    TChangeItemRecord walked;
    for (bool more = GetFirstItem(0, walked, lock, false); more; more = GetNextItem(walked, lock))
        if (!walked.IsFileItemType() && walked.FileID == id)
        {
            item = walked;
            return true;
        }
    return false;
}

bool CChangeItemProxy::GetItemFromChangeID(unsigned int changeID, unsigned int itemNo,
                                           TChangeItemRecord& item, bool lock)
{
    // A held item is returned with its unwritten changes, which the table does not show yet.
    if (IsChangeItemRecCached(changeID, itemNo, item))
        return true;
    ResetChangeItemIters();
    TChangeItemRecord found;
    found.ChangeID = changeID;
    found.Item = itemNo;
    if (!m_oItems.GetEqual(&found, lock))
        return false;
    item = found;
    if (lock)
        CacheChangeItemRec(found);
    return true;
}

bool CChangeItemProxy::DoesFileChangeItemExists(unsigned int fileID, TChangeItemInfo& info)
{
    // The index is built from the whole table on first use and then kept up by AddItem, DeleteItem
    // and the write-back. Rows changed past this proxy after that are not noticed. Without a
    // database it stays unbuilt, so a later call tries again.
    if (!m_bFileItemsBuilt)
    {
        CWSDatabase* const db = DB();
        if (!db)
            return false;
        // A pending write-back first, so the index sees what the table will hold.
        ResetChangeItemIters();
        VDB::CIterator<TChangeItemRecord> all(&db->GetLocalChangeItemTable(), 0, m_pTransaction);
        TChangeItemRecord row;
        for (bool more = all.GetFirst(&row); more; more = all.GetNext(&row))
            if (row.IsFileItemType())
                m_oFileItems[row.FileID] = TChangeItemInfo{row.ChangeID, row.Item};
        m_bFileItemsBuilt = true;
    }
    const auto found = m_oFileItems.find(fileID);
    if (found == m_oFileItems.end())
        return false;
    info = found->second;
    return true;
}

// Returns 0 when the item was added and 1 when it was not; in that case the item's numbers are as
// the caller gave them.
unsigned int CChangeItemProxy::AddItem(unsigned int changeID, TChangeItemRecord& item,
                                       unsigned int lockFlags, bool* lockFlagsSet,
                                       bool noLockRowYet)
{
    if (lockFlagsSet)
        *lockFlagsSet = false;
    // The changeset is the current one, read for update once and worked on in place: its count
    // and next item number go back with it when the caller moves on (ResetChangeIters), as
    // UpdateChange would leave them.
    const bool current =
        (m_bChangeCachedByID || m_bChangeCachedByChangeID) && m_oChange.ID == changeID;
    TChangeRecord read;
    if (!current && !GetChangeFromID(changeID, read, true))
        return 1;
    // The changeset is held by now, either from before or through the locking read above, so this
    // refers to the record that will be written back.
    TChangeRecord& change = m_oChange;
    const unsigned int givenChange = item.ChangeID;
    const unsigned int givenItem = item.Item;
    item.ChangeID = change.ID;
    item.Item = change.NextItem;
    // A file has to be marked as being changed before its item is stored; a refusal, or a missing
    // lock proxy, ends the call before any counter moved. Folder items skip this step. The item
    // already carries its new numbers because the lock proxy is given the item itself.
    if (item.IsFileItemType() &&
        !(m_pLockProxy.IsOk() &&
          m_pLockProxy->SetFileAsBeingChanged(change, item, lockFlags, lockFlagsSet, noLockRowYet)))
    {
        Report(MSG_ITEM_FILE_CHANGED_BY_OTHER, item.Path.GeneratePath());
        item.ChangeID = givenChange;
        item.Item = givenItem;
        return 1;
    }
    // The number only grows, while DeleteItem lowers just the count. After three items and one
    // deletion the count is 2 and the next item still gets number 4, so numbers are not used
    // twice.
    change.NextItem = change.NextItem + 1;
    change.Props.SetProperty(CHANGE_PROP_ITEM_COUNT, change.GetItemCount() + 1);
    // Marked before the held item is written back below: that step may look up another changeset,
    // which writes this one back with its new counters and releases it.
    if (m_bChangeCachedByID)
        m_bChangeDirtyByID = true;
    else
        m_bChangeDirtyByChangeID = true;
    ResetChangeItemIters();
    m_oItems.Add(&item);
    if (m_bFileItemsBuilt && item.IsFileItemType())
        m_oFileItems[item.FileID] = TChangeItemInfo{item.ChangeID, item.Item};
    // The number is new, so a row is added without looking for an existing one. Items of the add
    // types are filtered out inside.
    AddPendingChangeItemAction(VDB::WSChangeItemActionAdd, change, item, true, false);
    return 0;
}

// The change stays in the held copy until ResetChangeItemIters runs. An item that isn't held is
// read with a lock first, and an update for a missing item is dropped silently.
void CChangeItemProxy::UpdateItem(const TChangeItemRecord& item)
{
    if (m_bItemCached && m_oItem.ChangeID == item.ChangeID && m_oItem.Item == item.Item)
    {
        m_oItem = item;
        m_bItemDirty = true;
        return;
    }
    TChangeItemRecord stored;
    if (!GetItemFromChangeID(item.ChangeID, item.Item, stored, true))
        return;
    m_oItem = item;
    m_bItemDirty = true;
}

void CChangeItemProxy::DeleteItem(const TChangeItemRecord& item)
{
    TChangeItemRecord stored;
    if (!GetItemFromChangeID(item.ChangeID, item.Item, stored, true))
        return;
    TChangeRecord change;
    const bool haveChange = GetChangeFromID(stored.ChangeID, change, true);
    if (stored.IsFileItemType() && m_pLockProxy.IsOk())
        m_pLockProxy->UnsetFileAsBeingChanged(stored.FileID);
    if (haveChange)
    {
        const unsigned int count = change.GetItemCount();
        // The count stops at zero instead of wrapping when the stored value is already 0.
        change.Props.SetProperty(CHANGE_PROP_ITEM_COUNT, count > 0 ? count - 1 : 0u);
        change.Props.SetProperty(CHANGE_PROP_INTEGS_DIRTY, true);
        UpdateChange(change);
    }
    // The row goes: the held copy is not written back.
    m_bItemCached = m_bItemDirty = false;
    TChangeItemRecord row;
    row.ChangeID = stored.ChangeID;
    row.Item = stored.Item;
    if (m_oItems.GetEqual(&row, true))
        m_oItems.Delete(&row);
    if (m_bFileItemsBuilt && stored.IsFileItemType())
    {
        const auto entry = m_oFileItems.find(stored.FileID);
        // The entry may point to another item of the same file, which has to stay findable, so it
        // is erased only if it names the item deleted here.
        if (entry != m_oFileItems.end() && entry->second.ChangeID == stored.ChangeID &&
            entry->second.Item == stored.Item)
            m_oFileItems.erase(entry);
    }
    // The queue row is read into the member, not a local, because AddPendingChangeItemAction
    // rewrites m_oAction when it is told not to add.
    m_oAction = TChangeItemActionRecord();
    m_oAction.ChangeID = stored.ChangeID;
    m_oAction.Item = stored.Item;
    // Follows the pattern of DeleteChange: nothing queued gives a new delete, a queued action is
    // turned into a delete, and a queued add is removed so that the two cancel out.
    if (!m_oActions.GetEqual(&m_oAction, true))
        AddPendingChangeItemAction(VDB::WSChangeItemActionDelete, change, stored, true, false);
    else if (m_oAction.Action != VDB::WSChangeItemActionAdd)
        AddPendingChangeItemAction(VDB::WSChangeItemActionDelete, change, stored, false, false);
    else
        m_oActions.Delete(&m_oAction);
}

// --- queue and locks ---

void CChangeItemProxy::AddPendingChangeItemAction(VDB::TWSChangeItemAction action,
                                                  const TChangeRecord& change,
                                                  const TChangeItemRecord& item, bool add,
                                                  bool force)
{
    if (!force && (!m_bQueueActions || IsAddType(item.Type)))
        return;
    unsigned int fileServerID = 0;
    unsigned int folderServerID = 0;
    unsigned int lockFlags = 0;
    unsigned int latest = 0;
    if (item.IsFileItemType())
    {
        VDB::TFileRecord file;
        file.ID = item.FileID;
        // A file without a row is not queued at all, whereas a folder without one is queued below
        // with server ID 0.
        if (!m_oFiles.GetEqual(&file))
            return;
        fileServerID = file.ParentID;
        if (item.FolderID != 0)
        {
            VDB::TFolderRecord folder;
            folder.ID = item.FolderID;
            if (m_oFolders.GetEqual(&folder))
                folderServerID = folder.ParentID;
        }
        if (m_pLockProxy.IsOk())
            m_pLockProxy->IsFileBeingChanged(item.FileID, change.GetClientIdentity(), &lockFlags,
                                             nullptr, nullptr);
        latest = DB()->FindLatestIntegratedRev(file, m_pTransaction);
    }
    else
    {
        // For a folder item FileID is the folder itself and FolderID its parent folder; a FolderID
        // of 0 leaves the parent's server ID at 0.
        VDB::TFolderRecord folder;
        folder.ID = item.FileID;
        if (m_oFolders.GetEqual(&folder))
            fileServerID = folder.ParentID;
        if (item.FolderID != 0)
        {
            VDB::TFolderRecord parent;
            parent.ID = item.FolderID;
            if (m_oFolders.GetEqual(&parent))
                folderServerID = parent.ParentID;
        }
    }
    if (add)
    {
        TChangeItemActionRecord fresh;
        fresh.SetChangeItem(action, change, item, lockFlags, fileServerID, folderServerID, latest);
        m_oActions.Add(&fresh);
        m_oAction = fresh;
    }
    else
    {
        m_oAction.SetChangeItem(action, change, item, lockFlags, fileServerID, folderServerID,
                                latest);
        m_oActions.Update(&m_oAction);
    }
}

// Refreshes the queue row after an item or its lock changed, keeping the queued action: a row that
// says add goes on saying add. Without a row an update is queued. Nothing happens when the
// changeset is gone.
void CChangeItemProxy::UpdatePendingChangeItemAction(TChangeItemRecord& item)
{
    TChangeRecord change;
    if (!GetChangeFromID(item.ChangeID, change, false))
        return;
    m_oAction = TChangeItemActionRecord();
    m_oAction.ChangeID = item.ChangeID;
    m_oAction.Item = item.Item;
    if (m_oActions.GetEqual(&m_oAction, true))
        AddPendingChangeItemAction(static_cast<VDB::TWSChangeItemAction>(m_oAction.Action), change,
                                   item, false, false);
    else
        AddPendingChangeItemAction(VDB::WSChangeItemActionUpdate, change, item, true, false);
}

// Deletes the rows from item 1 up and leaves row 0, the changeset's own. Each round seeks from the
// start again, as the row found before is gone: with items 2 and 5 queued it deletes both, and the
// third seek leaves the changeset and ends the loop.
void CChangeItemProxy::DeletePendingItemRecs(unsigned int changeID)
{
    for (;;)
    {
        TChangeItemActionRecord row;
        row.ChangeID = changeID;
        row.Item = 1;
        if (!m_oActions.GetGTE(&row, true) || row.ChangeID != changeID)
            return;
        m_oActions.Delete(&row);
    }
}

// Sets or releases the exclusive lock on a file that already has a change item; without such an
// item it reports and changes nothing. Returns 0 on success and 1 on failure.
unsigned int CChangeItemProxy::LockFile(unsigned int fileID, bool lock, bool updateAction)
{
    CWSDatabase* const db = DB();
    TChangeItemRecord item;
    if (!db || !GetItem(fileID, true, item, false))
    {
        Report(MSG_NO_CHANGE_ITEM, VCM::CSmartString(static_cast<int>(fileID)));
        return 1;
    }
    const CIdentity me = *db->GetClientIdentity(m_pTransaction);
    bool done = false;
    if (m_pLockProxy.IsOk())
        done =
            lock ? m_pLockProxy->CreateOrUpdateLockRecWithFlags(fileID, me, LOCK_EXCLUSIVE, true, 0,
                                                                0)
                 : m_pLockProxy->DeleteOrUpdateLockRecWithFlags(fileID, me, LOCK_EXCLUSIVE, false);
    // Also reached without a lock proxy, in which case the request counts as refused.
    if (!done)
    {
        Report(lock ? MSG_LOCK_REFUSED : MSG_UNLOCK_FAILED, item.Path.GeneratePath());
        return 1;
    }
    // The queue row carries the lock flags, so it is written again to pick up the state just
    // changed.
    if (updateAction)
        UpdatePendingChangeItemAction(item);
    return 0;
}

} // namespace TARNIX::VRW
