/*
 * Keeps copies of submitted changesets and their items in two doubt tables until their outcome is
 * settled, and tells which local files and folders such submits add. RecordSubmitInDoubt comes
 * first, as the number it returns ties the items of AddSubmitInDoubtItem to their changeset.
 * DeleteSubmitInDoubt removes both within the caller's transaction, DropSubmitInDoubt in one of
 * its own. Apart from the tables, a counter of own submits is kept in the config record.
 */
#include "vrw/VRWSubmitDoubt.h"

#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWWSDatabase.h"

#include <algorithm>

namespace TARNIX::VRW
{

namespace
{
constexpr unsigned int kLockTimeoutMs = 60000;

// The records of the table (index 1: the server's number, then the local one) holding the
// server number, other than localID.
template <typename TRecord, typename TTable>
std::vector<unsigned int> HoldersOf(TTable& table, VDB::CTransaction* txn, unsigned int serverID,
                                    unsigned int localID)
{
    std::vector<unsigned int> holders;
    VDB::CIterator<TRecord> byServer(&table, 1, txn);
    TRecord record;
    // The search starts at the lowest key of the server number, local ID 0, and runs while the
    // number stays the same. For 7 it visits (7,3) and (7,9) and ends at (8,1).
    record.ParentID = serverID;
    record.ID = 0;
    for (bool more = byServer.GetGTE(&record); more && record.ParentID == serverID;
         more = byServer.GetNext(&record))
        if (record.ID != localID)
            holders.push_back(record.ID);
    byServer.Close();
    return holders;
}
} // namespace

unsigned int RecordSubmitInDoubt(CWSDatabase& db, VDB::CTransaction* txn,
                                 const VDB::TChangeRecord& change, unsigned int serverStream)
{
    VDB::TChangeRecord record = change;
    // Cleared so that the copy gets a number of its own in the doubt table, read back after Add.
    // The original's ID and name live on as the two properties, taken from change because record's
    // are overwritten: RefNo 12 makes the name "submit/12".
    record.ID = 0;
    record.ChangeID.Format(L"submit/%u", change.RefNo);
    record.StreamID = serverStream;
    record.Props.SetProperty(DOUBT_PROP_CHANGE_ID, change.ID);
    record.Props.SetProperty(DOUBT_PROP_CHANGE_NAME, change.ChangeID);
    VDB::CIterator<VDB::TChangeRecord> records(&db.GetDoubtChangeTable(), 0, txn);
    records.Add(&record);
    records.Close();
    return record.ID;
}

// The item comes by value, so the caller's record keeps its own ChangeID. The iterator is the
// caller's and must be one over the doubt item table.
void AddSubmitInDoubtItem(VDB::CIterator<VDB::TChangeItemRecord>& rows, unsigned int record,
                          VDB::TChangeItemRecord item)
{
    item.ChangeID = record;
    rows.Add(&item);
}

bool DropSubmitInDoubt(CWSDatabase& db, unsigned int record)
{
    try
    {
        // The drop need not wait for the disk: a record that a crash of the machine brings
        // back only makes the next update look for its changeset, which it finds on the
        // server as its own, and settle it.
        VDB::CTransaction txn(db.GetDB(), kLockTimeoutMs, VDB::CTransaction::COMMIT_DURABLE_LATER);
        DeleteSubmitInDoubt(db, &txn, record);
        txn.Commit();
        return true;
    }
    catch (EBaseException&)
    {
        // An exception before the commit completes leaves the record for a later attempt; false
        // tells the caller so.
        return false;
    }
}

// The changesets are read first and their iterator closed, then the items are fetched for each. A
// changeset without items is returned with an empty list.
std::vector<TSubmitInDoubt> ReadSubmitsInDoubt(CWSDatabase& db, VDB::CTransaction* txn)
{
    std::vector<TSubmitInDoubt> all;
    VDB::CIterator<VDB::TChangeRecord> records(&db.GetDoubtChangeTable(), 0, txn);
    VDB::TChangeRecord record;
    for (bool more = records.GetFirst(&record); more; more = records.GetNext(&record))
        all.push_back({record, {}});
    records.Close();
    VDB::CIterator<VDB::TChangeItemRecord> rows(&db.GetDoubtChangeItemTable(), 0, txn);
    for (TSubmitInDoubt& doubt : all)
    {
        VDB::TChangeItemRecord item;
        // Items are ordered by changeset and then by number, so starting at item 0 finds the first
        // one, and the walk ends when ChangeID changes.
        item.ChangeID = doubt.m_oRecord.ID;
        item.Item = 0;
        for (bool more = rows.GetGTE(&item); more && item.ChangeID == doubt.m_oRecord.ID;
             more = rows.GetNext(&item))
            doubt.m_aItems.push_back(item);
    }
    rows.Close();
    return all;
}

void DeleteSubmitInDoubt(CWSDatabase& db, VDB::CTransaction* txn, unsigned int record)
{
    VDB::CIterator<VDB::TChangeItemRecord> rows(&db.GetDoubtChangeItemTable(), 0, txn);
    // Searches anew from item 0 after each deletion instead of stepping on from a row that is
    // gone. It ends when the next row belongs to another changeset or there is none.
    for (;;)
    {
        VDB::TChangeItemRecord item;
        item.ChangeID = record;
        item.Item = 0;
        if (!rows.GetGTE(&item, true) || item.ChangeID != record)
            break;
        rows.Delete(&item);
    }
    rows.Close();
    VDB::CIterator<VDB::TChangeRecord> records(&db.GetDoubtChangeTable(), 0, txn);
    VDB::TChangeRecord row;
    row.ID = record;
    // A record that is already gone is no error, so deleting twice does no harm.
    if (records.GetEqual(&row, true))
        records.Delete(&row);
    records.Close();
}

// Finds the local records, other than localID, that hold the server number and were sent as adds
// by a submit in doubt.
std::vector<unsigned int> StaleDoubtAdds(CWSDatabase& db, VDB::CTransaction* txn, bool folder,
                                         unsigned int serverID, unsigned int localID)
{
    if (serverID == 0)
        return {};
    const std::vector<unsigned int> holders =
        folder ? HoldersOf<VDB::TFolderRecord>(db.GetFolderTable(), txn, serverID, localID)
               : HoldersOf<VDB::TFileRecord>(db.GetFileTable(), txn, serverID, localID);
    if (holders.empty())
        return holders;
    // The kind must match as well as the ID: files and folders have separate tables, so file 5 and
    // folder 5 are different things, yet both appear in FileID.
    const unsigned short kind = folder ? CHANGE_ITEM_FOLDER_ADD : CHANGE_ITEM_FILE_ADD;
    // Holds an ID once, even when several submits sent it.
    std::vector<unsigned int> stale;
    for (const TSubmitInDoubt& doubt : ReadSubmitsInDoubt(db, txn))
        for (const VDB::TChangeItemRecord& sent : doubt.m_aItems)
            if (sent.Type == kind &&
                std::find(holders.begin(), holders.end(), sent.FileID) != holders.end() &&
                std::find(stale.begin(), stale.end(), sent.FileID) == stale.end())
                stale.push_back(sent.FileID);
    return stale;
}

bool TDoubtAdds::Holds(const VDB::TChangeItemRecord& item) const
{
    if (IsEmpty())
        return false;
    // The cheap lookups by ID come first: the folder the item lies in, then the item itself, in
    // the set of its own kind.
    if (item.FolderID != 0 && m_folders.count(item.FolderID) != 0)
        return true;
    if (item.IsFileItemType() ? m_files.count(item.FileID) != 0 : m_folders.count(item.FileID) != 0)
        return true;
    // An item deeper down may name a nearer folder that is not in the set, so its path is compared
    // too. A rename counts as well when its target meets an added folder.
    for (const VCM::CFilePath& folder : m_aFolders)
        if (item.Path.IsSupersetOf(folder) ||
            (item.RenamePath.GetItemCount() != 0 && item.RenamePath.IsSupersetOf(folder)))
            return true;
    return false;
}

TDoubtAdds ReadDoubtAdds(CWSDatabase& db, VDB::CTransaction* txn)
{
    TDoubtAdds adds;
    VDB::CIterator<VDB::TChangeItemRecord> rows(&db.GetDoubtChangeItemTable(), 0, txn);
    VDB::TChangeItemRecord item;
    for (bool more = rows.GetFirst(&item); more; more = rows.GetNext(&item))
    {
        // 0 stands for no local record; kept in a set, it would match unrelated items that have
        // none either.
        if (item.FileID == 0)
            continue;
        if (item.Type == CHANGE_ITEM_FILE_ADD)
            adds.m_files.insert(item.FileID);
        else if (item.Type == CHANGE_ITEM_FOLDER_ADD)
        {
            adds.m_folders.insert(item.FileID);
            // The path is kept beside the ID for the comparison by path in Holds.
            adds.m_aFolders.push_back(item.Path);
        }
    }
    rows.Close();
    return adds;
}

bool AddedInDoubt(CWSDatabase& db, VDB::CTransaction* txn, bool folder, unsigned int localID)
{
    if (localID == 0)
        return false;
    const unsigned short kind = folder ? CHANGE_ITEM_FOLDER_ADD : CHANGE_ITEM_FILE_ADD;
    VDB::CIterator<VDB::TChangeItemRecord> rows(&db.GetDoubtChangeItemTable(), 0, txn);
    VDB::TChangeItemRecord item;
    bool found = false;
    // Stops at the first match, without building the sets of ReadDoubtAdds for a single question.
    for (bool more = rows.GetFirst(&item); more && !found; more = rows.GetNext(&item))
        found = item.Type == kind && item.FileID == localID;
    rows.Close();
    return found;
}

void CountOwnSubmit(CWSDatabase& db, VDB::CTransaction* txn)
{
    VDB::CIterator<VDB::TReposConfigRecord> it(&db.GetConfigTable(), 0, txn);
    VDB::TReposConfigRecord config;
    if (it.GetFirst(&config, true))
    {
        // Stays 0 when the property is absent, so the first submit writes 1. The new count takes
        // effect with the caller's transaction; without a config record nothing is counted.
        unsigned int count = 0;
        GetConfigProperty32(config, WSCONFIG_OWN_SUBMITS, count);
        SetConfigProperty32(config, WSCONFIG_OWN_SUBMITS, count + 1);
        it.Update(&config);
    }
    it.Close();
}

// Reads the counter that CountOwnSubmit raises, outside a transaction. A missing record and a
// missing property both give 0.
unsigned int OwnSubmitsNotBack(CWSDatabase& db)
{
    VDB::CIterator<VDB::TReposConfigRecord> it(&db.GetConfigTable(), 0, nullptr);
    VDB::TReposConfigRecord config;
    unsigned int count = 0;
    if (it.GetFirst(&config))
        GetConfigProperty32(config, WSCONFIG_OWN_SUBMITS, count);
    it.Close();
    return count;
}

} // namespace TARNIX::VRW
