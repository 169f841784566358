/*
 * Walks and changes the records of a native table through engine cursors, one per engine table:
 * number 0 holds the records under their primary key, the others hold index entries whose data is
 * a primary key. Reads find an entry, and Land and Load then follow it to the record and decode
 * it. Writes change table 0 and the index entries together. An update or delete needs the current
 * record that an earlier read or add left in m_oPrimaryKey, and after a write m_bRepositionWalk
 * makes the next step find its place again from m_oKey.
 */
#include "vdb/VDBNativeCursor.h"

#include <cstring>

#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vdb/VDBException.h"
#include "vdb/VDBNativeDatabase.h"
#include "vdb/VDBTransaction.h"

namespace TARNIX::VDB
{

using VCM::CDataBuffer;
using VCM::CString;

namespace
{

bool StartsWith(const CDataBuffer& key, const CDataBuffer& prefix)
{
    return key.GetLength() >= prefix.GetLength() &&
           std::memcmp(key.GetBuffer(), prefix.GetBuffer(), prefix.GetLength()) == 0;
}

// A search key that sorts after every stored key beginning with key: stored keys are at most
// NATIVE_MAX_KEY bytes, so padding with 0xFF beyond that length passes all of them.
void PadHigh(CDataBuffer& key)
{
    while (key.GetLength() <= NATIVE_MAX_KEY)
        key.Add(static_cast<unsigned char>(0xFF));
}

} // namespace

CIteratorPeerNative::CIteratorPeerNative(CTablePeerNative* peer, int index, CTransaction* txn)
    : m_pPeer(peer), m_pTxn(txn), m_nIndex(index)
{
    // Only an iterator with a transaction is refused on a detached database. A null peer is
    // accepted, and the first Cursor call then throws EIteratorError.
    if (txn && peer && peer->GetDatabase()->IsDetached())
        throw EDatabaseNotAttached(CString(peer->GetName() ? peer->GetName() : L""));
}

CIteratorPeerNative::~CIteratorPeerNative()
{
    Close();
}

void CIteratorPeerNative::Close()
{
    // The filter survives, so the next DB_GetNext starts the filtered walk over, while DB_Delete
    // throws until a record is read or added.
    m_apCursors.clear();
    m_bPositioned = false;
    m_bCurrent = false;
}

CTable* CIteratorPeerNative::GetTable() const
{
    return m_pPeer ? m_pPeer->GetMainTable() : nullptr;
}

// Uses m_pPeer unchecked: callers go through Cursor first, which throws when the peer is missing
// or closed.
const CNativeSchema& CIteratorPeerNative::Schema() const
{
    return m_pPeer->GetSchema();
}

TDB::CTransaction* CIteratorPeerNative::EngineTxn() const
{
    return m_pTxn ? static_cast<TDB::CTransaction*>(m_pTxn->GetDbTxn()) : nullptr;
}

TDB::CCursor& CIteratorPeerNative::Cursor(int i)
{
    if (!m_pPeer || !m_pPeer->IsOpen() || i < 0 || i >= m_pPeer->GetEngineTableCount())
        throw EIteratorError();
    if (m_apCursors.size() < static_cast<size_t>(m_pPeer->GetEngineTableCount()))
        m_apCursors.resize(static_cast<size_t>(m_pPeer->GetEngineTableCount()));
    auto& cursor = m_apCursors[static_cast<size_t>(i)];
    if (!cursor)
    {
        cursor.reset(m_pPeer->GetCursor(EngineTxn(), i));
        if (!cursor)
            throw EIteratorError();
    }
    return *cursor;
}

void CIteratorPeerNative::DB_AddNew()
{
    // Makes the next DB_Update insert instead of change; a read or a DB_Delete in between cancels
    // it.
    m_bInsert = true;
    m_eFilter = KeyFilterNone;
}

void CIteratorPeerNative::DB_SetTopCount(int count)
{
    // Zero or less means no limit. DB_KeyFilter resets the limit, so it has to be set after the
    // filter.
    m_nTopCount = count > 0 ? count : 0;
    m_nReturned = 0;
}

void CIteratorPeerNative::DB_KeyFilter(TRecordBase* record, int fieldCount, TKeyFilterType type)
{
    Cursor(m_nIndex);
    int total = static_cast<int>(Schema().GetIndex(m_nIndex).m_anFields.size());
    if (fieldCount <= 0 || fieldCount > total)
        fieldCount = total;
    CDataBuffer leading;
    // The filtered fields before the last have to be equal, and type applies to the last alone.
    // With two fields 5 and 7 and KeyFilterGTE, keys with 5 and at least 7 pass. m_nFilterPrefix
    // marks where the last field starts in m_oFilter.
    Schema().BuildKey(m_nIndex, *record, leading, fieldCount - 1, false);
    Schema().BuildKey(m_nIndex, *record, m_oFilter, fieldCount, false);
    m_nFilterPrefix = leading.GetLength();
    m_eFilter = type;
    m_nTopCount = 0;
    m_nReturned = 0;
    // The next step of any kind starts the filtered walk afresh.
    m_bPositioned = false;
}

bool CIteratorPeerNative::PassFilter(const CDataBuffer& key)
{
    if (m_nTopCount > 0)
    {
        if (m_nReturned >= m_nTopCount)
            return false;
        ++m_nReturned;
    }
    if (m_eFilter == KeyFilterNone)
        return true;
    const size_t flen = m_oFilter.GetLength();
    const size_t klen = key.GetLength();
    // Keys are sorted, so the matches lie side by side and the first entry outside them ends the
    // walk.
    if (klen < m_nFilterPrefix ||
        std::memcmp(key.GetBuffer(), m_oFilter.GetBuffer(), m_nFilterPrefix) != 0)
        return false;
    size_t n = (flen < klen ? flen : klen) - m_nFilterPrefix;
    // cmp is below 0 when the key sorts after the filter: filter byte 05 against key byte 07
    // passes KeyFilterGTE and fails KeyFilterLTE.
    int cmp =
        std::memcmp(m_oFilter.GetBuffer() + m_nFilterPrefix, key.GetBuffer() + m_nFilterPrefix, n);
    if (cmp == 0)
    {
        if (klen >= flen)
            return true; // the last filtered field is equal
        cmp = 1;         // the key ends inside the filter: it sorts first
    }
    switch (m_eFilter)
    {
    case KeyFilterGTE:
        return cmp < 0;
    case KeyFilterLTE:
        return cmp > 0;
    default:
        return false;
    }
}

bool CIteratorPeerNative::Step(TMove move, TRecordBase* record, bool forUpdate, bool filtered)
{
    return CallEngine(
        GetTable(),
        [&]() -> bool
        {
            TDB::CCursor& cursor = Cursor(m_nIndex);
            m_bInsert = false;
            const bool filter = filtered && m_eFilter != KeyFilterNone;
            // Index entries are read under the update lock only when a walk starts.
            const bool lock = forUpdate && (m_nIndex == 0 || move == MoveFirst || move == MoveLast);
            CDataBuffer key, data;
            bool found = false;
            switch (move)
            {
            case MoveFirst:
                m_nReturned = 0;
                if (filter)
                {
                    key = m_oFilter;
                    if (m_eFilter == KeyFilterLTE)
                    {
                        // This walk runs downwards, so its first record is the highest match. The
                        // padding takes the search past keys that continue after the filter, with
                        // further fields or duplicate numbers, for example 07 00 01 for filter 07.
                        PadHigh(key);
                        found = cursor.GetLTE(key, data, lock);
                    }
                    else
                        found = cursor.GetGTE(key, data, lock);
                }
                else
                    found = cursor.GetFirst(key, data, lock);
                break;
            case MoveLast:
                m_nReturned = 0;
                // Only an equality filter can be entered from its end; under the two others
                // DB_GetLast and an unpositioned DB_GetPrevious find nothing.
                if (filter && m_eFilter != KeyFilterEqual)
                    return false;
                if (filter)
                {
                    key = m_oFilter;
                    PadHigh(key);
                    found = cursor.GetLTE(key, data, lock);
                }
                else
                    found = cursor.GetLast(key, data, lock);
                break;
            case MoveNext:
            case MovePrevious:
            {
                // Under KeyFilterLTE the walk started at the top, so the next record is the one
                // with the lower key.
                bool forward = move == MoveNext && !(filter && m_eFilter == KeyFilterLTE);
                // A write may have moved the cursor or removed its entry, so the place is searched
                // again from m_oKey. With keys 3, 5, 8 and the walk at 5: if 5 was deleted, the
                // search lands on 8, already the next one; if 5 is still there, one more step
                // leads to 8.
                if (m_bRepositionWalk)
                {
                    key = m_oKey;
                    found =
                        forward ? cursor.GetGTE(key, data, lock) : cursor.GetLTE(key, data, lock);
                    if (found && key == m_oKey)
                        found = forward ? cursor.GetNext(key, data, lock)
                                        : cursor.GetPrevious(key, data, lock);
                }
                else
                    found = forward ? cursor.GetNext(key, data, lock)
                                    : cursor.GetPrevious(key, data, lock);
                break;
            }
            }
            m_bRepositionWalk = false;
            // A failed step leaves the current record alone, so the last record read can still be
            // updated or deleted after the walk ends.
            if (!found || !PassFilter(key))
                return false;
            return Land(key, data, record, forUpdate);
        });
}

bool CIteratorPeerNative::Land(const CDataBuffer& key, const CDataBuffer& data, TRecordBase* record,
                               bool forUpdate)
{
    m_oKey = key;
    m_oData = data;
    m_bPositioned = true;
    Load(record, forUpdate);
    return true;
}

void CIteratorPeerNative::Load(TRecordBase* record, bool forUpdate)
{
    if (m_nIndex == 0)
    {
        m_oPrimaryKey = m_oKey;
        m_oRecord = m_oData;
    }
    else
    {
        // An index entry's data is the primary key; the record itself is fetched from table 0,
        // under the update lock if asked. An entry without its record means table and index
        // disagree, and that throws instead of being skipped.
        m_oPrimaryKey = m_oData;
        CDataBuffer key = m_oPrimaryKey;
        if (!Cursor(0).GetEqual(key, m_oRecord, forUpdate))
            throw ERefIntegrityError(CString(m_pPeer->GetName()));
    }
    m_bCurrent = true;
    Schema().DecodeRecord(m_oRecord, *record);
}

bool CIteratorPeerNative::DB_GetFirst(TRecordBase* record, bool forUpdate)
{
    return Step(MoveFirst, record, forUpdate, true);
}

bool CIteratorPeerNative::DB_GetLast(TRecordBase* record, bool forUpdate)
{
    return Step(MoveLast, record, forUpdate, true);
}

bool CIteratorPeerNative::DB_GetNext(TRecordBase* record, bool forUpdate)
{
    return Step(m_bPositioned ? MoveNext : MoveFirst, record, forUpdate, true);
}

bool CIteratorPeerNative::DB_GetPrevious(TRecordBase* record, bool forUpdate)
{
    return Step(m_bPositioned ? MovePrevious : MoveLast, record, forUpdate, true);
}

bool CIteratorPeerNative::DB_GetByKey(TRecordBase* record, bool forUpdate, bool orGreater)
{
    return CallEngine(GetTable(),
                      [&]() -> bool
                      {
                          TDB::CCursor& cursor = Cursor(m_nIndex);
                          m_eFilter = KeyFilterNone;
                          m_bInsert = false;
                          CDataBuffer key;
                          if (!Schema().BuildKey(m_nIndex, *record, key, -1, true))
                              return false;
                          const bool dup = Schema().GetIndex(m_nIndex).m_bDuplicates;
                          const bool lock = forUpdate && m_nIndex == 0;
                          CDataBuffer probe = key, data;
                          bool found;
                          if (dup)
                          {
                              // Duplicate entries carry a number after the key; 0 sorts lowest, so
                              // the search starts at the first of them. Their full keys differ
                              // from the plain key, hence StartsWith instead of GetEqual.
                              probe.Add(0u);
                              found = cursor.GetGTE(probe, data, lock);
                              if (found && !orGreater && !StartsWith(probe, key))
                                  found = false;
                          }
                          else
                              found = orGreater ? cursor.GetGTE(probe, data, lock)
                                                : cursor.GetEqual(probe, data, lock);
                          m_bRepositionWalk = false;
                          return found && Land(probe, data, record, forUpdate);
                      });
}

bool CIteratorPeerNative::DB_GetLTE(TRecordBase* record, bool forUpdate)
{
    return CallEngine(GetTable(),
                      [&]() -> bool
                      {
                          TDB::CCursor& cursor = Cursor(m_nIndex);
                          m_bInsert = false;
                          CDataBuffer key, data;
                          Schema().BuildKey(m_nIndex, *record, key, -1, false);
                          // The highest number puts the probe behind the duplicates of this key,
                          // so the last of them is found, not the last of a smaller key.
                          if (Schema().GetIndex(m_nIndex).m_bDuplicates)
                              key.Add(0xFFFFFFFFu);
                          m_bRepositionWalk = false;
                          return cursor.GetLTE(key, data, forUpdate && m_nIndex == 0) &&
                                 Land(key, data, record, forUpdate);
                      });
}

void InsertNativeRecord(const CNativeSchema& schema,
                        const std::function<TDB::CCursor&(int)>& cursor, TRecordBase& record,
                        bool autoIncrement, CDataBuffer& primaryKey, CDataBuffer& data)
{
    schema.BuildKey(0, record, primaryKey, -1, false);
    // The keys of all indexes are built and measured before the first write, so a key that is too
    // long throws while the tables are untouched.
    schema.CheckKeyLength(0, primaryKey);
    std::vector<CDataBuffer> keys(static_cast<size_t>(schema.GetIndexCount()));
    std::vector<bool> has(keys.size(), false);
    for (size_t i = 1; i < keys.size(); ++i)
    {
        has[i] = schema.BuildKey(static_cast<int>(i), record, keys[i], -1, true);
        if (has[i])
            schema.CheckKeyLength(static_cast<int>(i), keys[i]);
    }
    schema.EncodeRecord(record, data);
    // The record goes in first: with autoIncrement its number is known only after this, and the
    // index entries need the final primary key as their data.
    cursor(0).Add(primaryKey, data, false);
    if (autoIncrement && primaryKey.GetLength() >= 4)
    {
        // The engine numbered the record: its key and its first field now hold the number.
        primaryKey.Rewind();
        unsigned int number = 0;
        primaryKey.Get(number);
        if (auto* field = static_cast<unsigned int*>(record.GetFieldAddress(0)))
            *field = number;
        // Index keys that hold the number are built again; numbers keep their width, so the
        // lengths checked above still hold.
        for (size_t i = 1; i < keys.size(); ++i)
            if (has[i])
                schema.BuildKey(static_cast<int>(i), record, keys[i], -1, true);
    }
    for (size_t i = 1; i < keys.size(); ++i)
        if (has[i])
        {
            CDataBuffer pk = primaryKey;
            cursor(static_cast<int>(i)).Add(keys[i], pk, false);
        }
}

void CIteratorPeerNative::DB_Add(TRecordBase* record, bool)
{
    CallEngine(GetTable(),
               [&]() -> void
               {
                   Cursor(0);
                   m_bInsert = false;
                   m_eFilter = KeyFilterNone;
                   InsertNativeRecord(
                       Schema(), [this](int i) -> TDB::CCursor& { return Cursor(i); }, *record,
                       m_pPeer->IsAutoIncrement(), m_oPrimaryKey, m_oRecord);
                   // The added record is current and can be updated at once. m_oKey is not
                   // touched, so a running walk goes on from where it was, not from the new
                   // record.
                   m_bCurrent = true;
                   m_bRepositionWalk = true;
               });
}

void CIteratorPeerNative::RequireCurrent() const
{
    if (!m_bCurrent)
        throw EDatabaseError(CString(m_pPeer ? m_pPeer->GetName() : L"<none>"),
                             CString(L"There is no current record to change"));
}

std::unique_ptr<TRecordBase, void (*)(TRecordBase*)>
CIteratorPeerNative::ReadStored(const TRecordBase* record)
{
    CDataBuffer key = m_oPrimaryKey, data;
    // Besides reading under the update lock, this puts cursor 0 on the record, and the Update or
    // Delete that follows acts on that place. The caller's record may already hold new values, so
    // the stored one is needed to find the old index keys.
    if (!Cursor(0).GetEqual(key, data, true))
        throw EDatabaseError(CString(m_pPeer->GetName()),
                             CString(L"The current record no longer exists"));
    std::unique_ptr<TRecordBase, void (*)(TRecordBase*)> stored(record->Clone(), [](TRecordBase* r)
                                                                { r->Delete(); });
    Schema().DecodeRecord(data, *stored);
    return stored;
}

bool CIteratorPeerNative::DeleteIndexEntry(int i, const CDataBuffer& key,
                                           const CDataBuffer& primary)
{
    TDB::CCursor& cursor = Cursor(i);
    CDataBuffer probe = key, data;
    if (!Schema().GetIndex(i).m_bDuplicates)
    {
        // An entry of a unique index may point to another record; such an entry is left alone.
        if (!cursor.GetEqual(probe, data, true) || data != primary)
            return false;
        cursor.Delete(false);
        return true;
    }
    probe.Add(0u);
    // The length test keeps out longer keys that merely begin with the same bytes; among the rest
    // the primary key in the data tells which duplicate belongs to this record.
    for (bool found = cursor.GetGTE(probe, data, true);
         found && probe.GetLength() == key.GetLength() + NATIVE_DUP_SUFFIX &&
         StartsWith(probe, key);
         found = cursor.GetNext(probe, data, true))
        if (data == primary)
        {
            cursor.Delete(false);
            return true;
        }
    return false;
}

void CIteratorPeerNative::DB_Update(TRecordBase* record, bool forUpdate, bool)
{
    CallEngine(GetTable(),
               [&]() -> void
               {
                   if (m_bInsert)
                   {
                       m_bInsert = false;
                       DB_Add(record, forUpdate);
                       return;
                   }
                   Cursor(0);
                   RequireCurrent();
                   const CNativeSchema& schema = Schema();
                   auto stored = ReadStored(record);
                   CDataBuffer oldKey, newKey;
                   schema.BuildKey(0, *stored, oldKey, -1, false);
                   schema.BuildKey(0, *record, newKey, -1, false);
                   // Index entries point to the record by its primary key, and this method
                   // rewrites only those whose own key changes.
                   if (oldKey != newKey)
                       throw EDatabaseError(
                           CString(m_pPeer->GetName()),
                           CString(L"An update cannot change the primary key of a record"));
                   struct TChange
                   {
                       int m_nIndex;
                       CDataBuffer m_oOld, m_oNew;
                       bool m_bOld, m_bNew;
                   };
                   std::vector<TChange> changes;
                   for (int i = 1; i < schema.GetIndexCount(); ++i)
                   {
                       TChange c{i, {}, {}, false, false};
                       c.m_bOld = schema.BuildKey(i, *stored, c.m_oOld, -1, true);
                       c.m_bNew = schema.BuildKey(i, *record, c.m_oNew, -1, true);
                       // Skips an index the record stays out of, or stays in under the same key;
                       // an index it enters or leaves remains a change with just one half set.
                       if (c.m_bOld == c.m_bNew && (!c.m_bOld || c.m_oOld == c.m_oNew))
                           continue;
                       if (c.m_bNew)
                           schema.CheckKeyLength(i, c.m_oNew);
                       changes.push_back(std::move(c));
                   }
                   schema.EncodeRecord(*record, m_oRecord);
                   CDataBuffer data = m_oRecord;
                   Cursor(0).Update(data, false);
                   for (TChange& c : changes)
                   {
                       // The old entry goes first, then the new one is added. A missing old entry
                       // is passed over here, while DB_Delete throws for it.
                       if (c.m_bOld)
                           DeleteIndexEntry(c.m_nIndex, c.m_oOld, m_oPrimaryKey);
                       if (c.m_bNew)
                       {
                           CDataBuffer pk = m_oPrimaryKey;
                           Cursor(c.m_nIndex).Add(c.m_oNew, pk, false);
                       }
                   }
                   // m_oKey keeps the old index key, so the walk goes on from the old place: a
                   // record moved from 5 to 9 comes up again when an upward walk gets there.
                   m_bRepositionWalk = true;
               });
}

void CIteratorPeerNative::DB_Delete(TRecordBase* record)
{
    CallEngine(GetTable(),
               [&]() -> void
               {
                   Cursor(0);
                   m_bInsert = false;
                   RequireCurrent();
                   const CNativeSchema& schema = Schema();
                   // Read before the deletion, because the index keys are built from the stored
                   // values.
                   auto stored = ReadStored(record);
                   Cursor(0).Delete(false);
                   // A second DB_Delete throws until another record is read or added;
                   // m_oPrimaryKey keeps its value for the loop below.
                   m_bCurrent = false;
                   m_bRepositionWalk = true;
                   for (int i = 1; i < schema.GetIndexCount(); ++i)
                   {
                       CDataBuffer key;
                       if (schema.BuildKey(i, *stored, key, -1, true) &&
                           !DeleteIndexEntry(i, key, m_oPrimaryKey))
                           throw ERefIntegrityError(CString(m_pPeer->GetName()));
                   }
               });
}

void CIteratorPeerNative::DB_ClearRecord(TRecordBase* record)
{
    if (CTable* table = GetTable())
        CTable::ClearRecord(table->GetFieldDefs(), record);
}

} // namespace TARNIX::VDB
