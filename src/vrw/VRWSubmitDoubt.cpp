#include "vrw/VRWSubmitDoubt.h"

#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrw/VRWWSDatabase.h"

namespace TARNIX::VRW
{

namespace
{
constexpr unsigned int kLockTimeoutMs = 60000;
}

unsigned int RecordSubmitInDoubt(CWSDatabase& db, VDB::CTransaction* txn,
                                 const VDB::TChangeRecord& change, unsigned int serverStream)
{
    VDB::TChangeRecord record = change;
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
        VDB::CTransaction txn(db.GetDB(), kLockTimeoutMs);
        DeleteSubmitInDoubt(db, &txn, record);
        txn.Commit();
        return true;
    }
    catch (EBaseException&)
    {
        return false;
    }
}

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
    if (records.GetEqual(&row, true))
        records.Delete(&row);
    records.Close();
}

} // namespace TARNIX::VRW
