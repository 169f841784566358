// The database layer on the native engine: opening, the schema catalogue, the cursor with its
// secondary indexes, and transactions with file operations.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "VDBNativeTestTable.h"
#include "VDBTestDatabase.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBError.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBNativeDatabase.h"
#include "vdb/VDBTransaction.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using VCM::CString;

namespace
{

// Uses lstat so that a symbolic link counts as itself, even when its target is gone. The tests on
// links depend on this. A path that cannot be examined counts as absent.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Gives each test a new native database with the item table open. Tests change it through layer
// transactions and check the result with Walk, which reads without a transaction; some go below
// the layer through the engine database to set up a state that the layer itself would not leave.
class NativeDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, m_db.Get());
        // The connection text selects the native engine, which is what makes this cast valid.
        m_pNative = static_cast<CDatabaseNative*>(m_db.Get());
        // The table is opened inside a transaction because it does not exist yet; opening missing
        // tables without one is refused, as a test below shows.
        CTransaction txn(m_db.Get(), 60000);
        m_table.Open(m_db.Get(), nullptr, &txn, false);
        ASSERT_TRUE(m_table.IsOpen());
        txn.Commit();
    }

    // Adds items 1..n (numbers assigned by the database) in one transaction.
    void AddItems(unsigned int n)
    {
        // Expects an empty table: the numbers given out must start at 1 so that the content made
        // for i ends up under ID i. Other tests rely on that to work out which IDs have a given
        // Kind or ParentID.
        CTransaction txn(m_db.Get(), 60000);
        {
            CIterator<TItem> it(&m_table, 0, &txn);
            for (unsigned int i = 1; i <= n; ++i)
            {
                TItem r = MakeItem(i);
                // ID 0 leaves the number to the database, and Add writes the number it gave back
                // into the record.
                r.ID = 0;
                it.Add(&r);
                EXPECT_EQ(i, r.ID);
            }
        }
        txn.Commit();
    }

    // IDs met walking index `index` with the iterator as set up by `setup`.
    std::vector<unsigned int> Walk(int index, const std::function<void(CIterator<TItem>&)>& setup,
                                   bool backwards = false)
    {
        // The IDs come in the order of the index, or reversed, so a test can check order and
        // content together. The setup function runs before the first read, as a filter or top
        // count decides where the walk starts and ends.
        std::vector<unsigned int> ids;
        CIterator<TItem> it(&m_table, index, nullptr);
        setup(it);
        TItem r;
        for (bool ok = backwards ? it.GetLast(&r) : it.GetFirst(&r); ok;
             ok = backwards ? it.GetPrevious(&r) : it.GetNext(&r))
            ids.push_back(r.ID);
        return ids;
    }

    // The root page number of a table is also the number under which its schema is kept in the
    // catalogue, so the result can be passed to ReadSchema and DeleteSchema.
    unsigned int RootOf(const wchar_t* name)
    {
        TDB::CTable t;
        t.Open(m_pNative->GetDB(), name, nullptr, 0);
        return t.GetRootPage();
    }

    // Declared before the table so that it is destroyed after it; the table refers to this
    // database.
    CTestDatabase m_db{NATIVE_TEST_CONNECTION};
    CDatabaseNative* m_pNative = nullptr;
    CItemTable m_table;
};

} // namespace

TEST(VDBNativeOpen, ConnectionKeysBecomeEngineFlags)
{
    // A connection text and the engine flags it must turn into.
    struct TCase
    {
        const wchar_t* text;
        unsigned int flags;
    };
    // A switch is on when its value is a number other than zero: "2" sets the flag, while "0" and
    // the word "yes" leave it clear.
    const TCase cases[] = {
        {L"path=x", 0},
        {L"path=x;create=1", TDB::DB_CREATE},
        {L"path=x;create=0;truncatelog=2", TDB::DB_TRUNCATE_LOG},
        {L"path=x;nobinaries=1;logbindata=1;logtableops=1",
         TDB::DB_NO_BINARIES | TDB::DB_LOG_BIN_DATA | TDB::DB_LOG_TABLE_OPS},
        {L"path=x;create=yes", 0},
    };
    for (const TCase& c : cases)
    {
        TConnectParams params;
        CDatabaseFactory::ParseConnectionString(c.text, params);
        EXPECT_EQ(c.flags, CDatabaseNative::GetOpenFlags(params)) << c.text;
    }
}

TEST(VDBNativeOpen, FactoryOpensOnlyWhatItShould)
{
    TARNIX::TEST::CTempDir dir;
    std::wstring path = W(dir.Sub("db")).ToStdWstring();
    // Without a path, or with a path where no database exists and no create key, the factory gives
    // null. These calls must come before the one that creates the database, or the second would
    // find it.
    EXPECT_EQ(nullptr, CDatabaseFactory::Create(L"type=native"));
    EXPECT_EQ(nullptr, CDatabaseFactory::Create((L"type=native;path=" + path).c_str()));
    // The type is recognised whatever its case.
    std::unique_ptr<CDatabase> db(
        CDatabaseFactory::Create((L"TYPE=Native;create=1;path=" + path).c_str()));
    ASSERT_NE(nullptr, db);
    EXPECT_TRUE(db->IsOpen());
    EXPECT_FALSE(db->IsReadOnly());
    EXPECT_FALSE(db->IsClientDB());
    // The path reported is that of the file itself, with the ending added to the name from the
    // connection text.
    EXPECT_EQ(W(dir.Sub("db.tdf")), db->GetPath());
    EXPECT_TRUE(Exists(dir.Sub("db.tdf")));
}

TEST_F(NativeDBTest, SchemaCatalogueDescribesTheTable)
{
    VCM::CArray<TFieldDetails> fields;
    VCM::CArray<TIndexDetails> indexes;
    // The root page of the main table identifies the whole schema, its secondary indexes included.
    unsigned int id = RootOf(L"ntitem");
    ASSERT_TRUE(m_pNative->ReadSchema(id, fields, indexes));
    const TFieldDef* defs = m_table.GetFieldDefs();
    ASSERT_EQ(17, fields.GetSize());
    for (int i = 0; i < 17; ++i)
    {
        EXPECT_EQ(CString(defs[i].m_pszName), fields.GetAt(i).m_strName);
        EXPECT_EQ(defs[i].m_eType, fields.GetAt(i).m_eType);
        EXPECT_EQ(defs[i].m_nOptions, fields.GetAt(i).m_nOptions);
    }
    // The four indexes; the stored query is not one.
    ASSERT_EQ(4, indexes.GetSize());
    // Index 1 is made of ParentID and ID; index 3, over Kind, is the one that must be marked as
    // allowing duplicates.
    EXPECT_EQ(2, indexes.GetAt(1).m_anFields.GetSize());
    EXPECT_TRUE(indexes.GetAt(3).m_bDuplicates);

    // The index tables exist, and none for the stored query.
    TDB::CTable probe;
    // Index 0 is the main table itself. A secondary index lives in a table of its own, named after
    // the main table with the index number added.
    EXPECT_TRUE(probe.Exists(m_pNative->GetDB(), L"ntitem_3"));
    EXPECT_FALSE(probe.Exists(m_pNative->GetDB(), L"ntitem_4"));

    // Reopening in a transaction takes the stored schema as written.
    {
        CTransaction txn(m_db.Get(), 60000);
        // With the stored schema removed, the second open shows whether opening an existing table
        // writes the catalogue again. It must not: the schema is still empty afterwards.
        m_pNative->DeleteSchema(static_cast<TDB::CTransaction*>(txn.GetDbTxn()), id);
        txn.Commit();
    }
    CItemTable again;
    {
        CTransaction txn(m_db.Get(), 60000);
        again.Open(m_db.Get(), nullptr, &txn, false);
        txn.Commit();
    }
    // A missing schema is not an error: ReadSchema succeeds with no fields. The array held 17
    // entries from the first call, so the read must also clear it.
    ASSERT_TRUE(m_pNative->ReadSchema(id, fields, indexes));
    EXPECT_EQ(0, fields.GetSize());
}

TEST_F(NativeDBTest, OpenWithoutTransactionNeedsTheTables)
{
    CItemTable other;
    // The engine's refusal reaches the caller as the layer's error, as on SQLite.
    EXPECT_THROW(other.Open(m_db.Get(), L"missing", nullptr, false), EDatabaseError);
    // A failed open must leave the table object closed.
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(NativeDBTest, FindThroughEveryIndex)
{
    AddItems(20);
    CIterator<TItem> byName(&m_table, 2, nullptr);
    TItem r;
    // The name index ignores case, so this finds the record stored as "Item7".
    r.Name = L"ITEM7";
    ASSERT_TRUE(byName.GetEqual(&r));
    EXPECT_EQ(7u, r.ID);
    // Big is not part of the name key; its value shows that the lookup went on from the index
    // entry to the full record.
    EXPECT_EQ(MakeItem(7).Big, r.Big);
    r.Name = L"item70";
    EXPECT_FALSE(byName.GetEqual(&r));
    ASSERT_TRUE(byName.GetGTE(&r)); // "item8" follows "item70"
    EXPECT_EQ(8u, r.ID);

    CIterator<TItem> byID(&m_table, 0, nullptr);
    r.ID = 13;
    ASSERT_TRUE(byID.GetEqual(&r));
    EXPECT_EQ(CString(L"Item13"), r.Name);
    r.ID = 100;
    EXPECT_FALSE(byID.GetEqual(&r));
    // No record has ID 100, so the nearest one below it, the last, is found.
    ASSERT_TRUE(byID.GetLTE(&r));
    EXPECT_EQ(20u, r.ID);

    // Index 1 leaves out every record whose ParentID is 0 (IDs divisible by 3).
    std::vector<unsigned int> sparse = Walk(1, [](CIterator<TItem>&) {});
    // Of the IDs 1 to 20, six (3, 6, 9, 12, 15 and 18) are divisible by 3, which leaves 14
    // entries.
    EXPECT_EQ(14u, sparse.size());
    for (unsigned int id : sparse)
        EXPECT_NE(0u, id % 3);
    EXPECT_EQ(20u, Walk(0, [](CIterator<TItem>&) {}).size());

    // A sparse lookup without a value finds nothing.
    CIterator<TItem> byParent(&m_table, 1, nullptr);
    r.ParentID = 0;
    // Item 3 does exist with ParentID 0, but it has no entry in this index, so the lookup must
    // fail and not fall back to the main table.
    r.ID = 3;
    EXPECT_FALSE(byParent.GetEqual(&r));
}

TEST_F(NativeDBTest, RangeFiltersAndTopCount)
{
    AddItems(30);
    TItem f;
    // Duplicates come back in insertion order.
    f.Kind = 2;
    // A filter for equality on Kind, a field with duplicates, gives the records with that value;
    // the backward walk must give the same ones in exact reverse.
    EXPECT_EQ((std::vector<unsigned int>{2, 6, 10, 14, 18, 22, 26, 30}),
              Walk(3, [&](CIterator<TItem>& it) { it.SetKeyFilter(&f, 1, KeyFilterEqual); }));
    EXPECT_EQ((std::vector<unsigned int>{30, 26, 22, 18, 14, 10, 6, 2}),
              Walk(
                  3, [&](CIterator<TItem>& it) { it.SetKeyFilter(&f, 1, KeyFilterEqual); }, true));

    // (ParentID, ID): ParentID 2 holds IDs 1, 8, 22, 29.
    f.ParentID = 2;
    f.ID = 9;
    // With two fields in the filter, the first is held equal and only the second ranges. The walk
    // stops at the end of ParentID 2 and does not go on to the higher ParentIDs.
    EXPECT_EQ((std::vector<unsigned int>{22, 29}),
              Walk(1, [&](CIterator<TItem>& it) { it.SetKeyFilter(&f, 2, KeyFilterGTE); }));
    // An LTE filter walks downwards: GetFirst gives the largest ID within the bound and GetNext
    // goes to smaller ones.
    EXPECT_EQ((std::vector<unsigned int>{8, 1}),
              Walk(1, [&](CIterator<TItem>& it) { it.SetKeyFilter(&f, 2, KeyFilterLTE); }));
    f.ID = 22;
    // The bound itself belongs to the range, so 22 comes first.
    EXPECT_EQ((std::vector<unsigned int>{22, 8, 1}),
              Walk(1, [&](CIterator<TItem>& it) { it.SetKeyFilter(&f, 2, KeyFilterLTE); }));
    // With one field in the filter, the 22 still set in f.ID plays no part.
    EXPECT_EQ((std::vector<unsigned int>{1, 8, 22, 29}),
              Walk(1, [&](CIterator<TItem>& it) { it.SetKeyFilter(&f, 1, KeyFilterEqual); }));
    // A filter on the first field alone ranges over it: ParentID 7 holds 13 and 20.
    f.ParentID = 7;
    EXPECT_EQ((std::vector<unsigned int>{13, 20}),
              Walk(1, [&](CIterator<TItem>& it) { it.SetKeyFilter(&f, 1, KeyFilterGTE); }));

    // GetLast under a range filter finds nothing.
    {
        CIterator<TItem> it(&m_table, 1, nullptr);
        it.SetKeyFilter(&f, 1, KeyFilterGTE);
        TItem r;
        EXPECT_FALSE(it.GetLast(&r));
    }

    // Without a key filter, the walk ends after two records.
    EXPECT_EQ((std::vector<unsigned int>{1, 2}),
              Walk(0, [](CIterator<TItem>& it) { it.SetTopCount(2); }));
    // A key filter set after the top count lifts the limit: the filter from ID 1 upwards covers
    // the 30 records, and they must all come back.
    EXPECT_EQ(30u, Walk(0,
                        [&](CIterator<TItem>& it)
                        {
                            it.SetTopCount(2);
                            f.ID = 1;
                            it.SetKeyFilter(&f, 1, KeyFilterGTE);
                        })
                       .size());
}

TEST_F(NativeDBTest, UpdateMovesOnlyTheChangedIndexEntries)
{
    AddItems(10);
    {
        CTransaction txn(m_db.Get(), 60000);
        {
            // The record is found and changed through the name index, so the update moves the very
            // entry that the iterator stands on.
            CIterator<TItem> it(&m_table, 2, &txn);
            TItem r;
            r.Name = L"item4";
            ASSERT_TRUE(it.GetEqual(&r, true));
            r.Name = L"Renamed";
            // Item 4 had a ParentID, so it had an entry in the sparse index. Setting 0 must remove
            // that entry, not write one for 0.
            r.ParentID = 0;
            r.Note = L"changed";
            it.Update(&r);

            r.ID = 99; // the primary key cannot change
            // The refusal concerns this second update alone; the first is still committed and read
            // back below.
            EXPECT_THROW(it.Update(&r), EDatabaseError);
        }
        txn.Commit();
    }
    CIterator<TItem> it(&m_table, 2, nullptr);
    TItem r;
    r.Name = L"item4";
    EXPECT_FALSE(it.GetEqual(&r));
    r.Name = L"renamed";
    // The new name is found in another case, so the moved entry was written in the folded key form
    // too.
    ASSERT_TRUE(it.GetEqual(&r));
    EXPECT_EQ(4u, r.ID);
    EXPECT_EQ(CString(L"changed"), r.Note);
    std::vector<unsigned int> sparse = Walk(1, [](CIterator<TItem>&) {});
    EXPECT_EQ(0, std::count(sparse.begin(), sparse.end(), 4u));
    // Still ten entries: the old name left none behind and the new one was not added twice.
    EXPECT_EQ(10u, Walk(2, [](CIterator<TItem>&) {}).size());
}

// The cursor's update writes at the record its read made current, so it tells callers that an
// update needs that read: a held record written after a read of another row is refused, and
// the same record written after its own read is stored.
TEST_F(NativeDBTest, AnUpdateNeedsTheReadForUpdateOfItsRecord)
{
    AddItems(3);
    {
        CTransaction txn(m_db.Get(), 60000);
        {
            CIterator<TItem> it(&m_table, 0, &txn);
            // False tells callers that this iterator writes at its position, not at the key in the
            // record they pass.
            EXPECT_FALSE(it.UpdatesByKey());
            TItem held;
            held.ID = 2;
            ASSERT_TRUE(it.GetEqual(&held, true));
            TItem other;
            other.ID = 3;
            // This read moves the iterator to record 3, so writing the held record 2 now would hit
            // the wrong row.
            ASSERT_TRUE(it.GetEqual(&other, true));
            held.Note = L"written";
            EXPECT_THROW(it.Update(&held), EDatabaseError);
            TItem again;
            again.ID = 2;
            // The read goes into another object. What counts is where the iterator stands, not
            // which record object was filled, so the held one can then be written.
            ASSERT_TRUE(it.GetEqual(&again, true));
            it.Update(&held);
        }
        txn.Commit();
    }
    CIterator<TItem> it(&m_table, 0, nullptr);
    for (unsigned int id : {2u, 3u})
    {
        TItem r;
        r.ID = id;
        ASSERT_TRUE(it.GetEqual(&r));
        // Record 3 was current when the refused update came, so its note must be unchanged.
        EXPECT_EQ(id == 2 ? CString(L"written") : MakeItem(3).Note, r.Note) << id;
    }
}

TEST_F(NativeDBTest, DeleteRemovesTheRecordFromEveryIndex)
{
    AddItems(10);
    {
        CTransaction txn(m_db.Get(), 60000);
        {
            CIterator<TItem> it(&m_table, 3, &txn);
            TItem r;
            r.Kind = 1;
            // The walk runs over the index whose entries are being deleted. GetNext must find its
            // way on from an entry that is already gone, without skipping the next one.
            it.SetKeyFilter(&r, 1, KeyFilterEqual);
            // Deleting while walking: every Kind 1 record goes (IDs 1, 5, 9).
            for (bool ok = it.GetFirst(&r, true); ok; ok = it.GetNext(&r, true))
                it.Delete(&r);
        }
        txn.Commit();
    }
    EXPECT_EQ((std::vector<unsigned int>{2, 3, 4, 6, 7, 8, 10}), Walk(0, [](CIterator<TItem>&) {}));
    // The name and Kind indexes must shrink with the main table; an entry left behind would make
    // the count higher than 7.
    EXPECT_EQ(7u, Walk(2, [](CIterator<TItem>&) {}).size());
    EXPECT_EQ(7u, Walk(3, [](CIterator<TItem>&) {}).size());
    std::vector<unsigned int> sparse = Walk(1, [](CIterator<TItem>&) {});
    EXPECT_EQ(5u, sparse.size()); // 2, 4, 7, 8, 10
}

TEST_F(NativeDBTest, UniqueIndexesRefuseDuplicatesAndAbortKeepsNothing)
{
    AddItems(3);
    {
        CTransaction txn(m_db.Get(), 60000);
        CIterator<TItem> it(&m_table, 0, &txn);
        TItem r = MakeItem(50);
        r.Name = L"ITEM2"; // same key as "Item2" in the case-insensitive index
        EXPECT_THROW(it.Add(&r), EDuplicateKey);
        // The iterator is in the same block as the transaction, so it is closed by hand before the
        // abort; elsewhere an inner block does this.
        it.Close();
        txn.Abort();
    }
    {
        CTransaction txn(m_db.Get(), 60000);
        {
            CIterator<TItem> it(&m_table, 0, &txn);
            TItem r = MakeItem(60);
            // AddNew turns the next Update into an add, so no read is needed first, unlike for an
            // update of an existing record.
            it.AddNew();
            it.Update(&r); // an update after AddNew adds
        }
        txn.Abort();
    }
    EXPECT_EQ((std::vector<unsigned int>{1, 2, 3}), Walk(0, [](CIterator<TItem>&) {}));
    // The name index is counted too, because neither the refused add nor the aborted one may leave
    // an entry in it.
    EXPECT_EQ(3u, Walk(2, [](CIterator<TItem>&) {}).size());
}

TEST_F(NativeDBTest, MissingIndexEntryIsAReferentialIntegrityError)
{
    AddItems(2);
    CTransaction txn(m_db.Get(), 60000);
    // The layer's transaction carries an engine transaction. Using it here makes the removal below
    // visible to the iterator and lets one abort undo both.
    auto* etxn = static_cast<TDB::CTransaction*>(txn.GetDbTxn());
    {
        // Remove item 1's entry from the name index behind the layer's back.
        TDB::CTable names;
        names.Open(m_pNative->GetDB(), L"ntitem_2", etxn, 0);
        std::unique_ptr<TDB::CCursor> c(names.GetCursor(etxn));
        VCM::CDataBuffer key, data;
        // Index keys hold the folded text, so the entry for "Item1" has to be looked up in lower
        // case.
        key.AddStringKey(L"item1");
        ASSERT_TRUE(c->GetEqual(key, data, true));
        c->Delete(false);
    }
    {
        CIterator<TItem> it(&m_table, 0, &txn);
        TItem r;
        r.ID = 1;
        ASSERT_TRUE(it.GetEqual(&r, true));
        // Deleting a record also removes its index entries. One that cannot be found means that
        // index and table disagree, which is reported as an error and not passed over.
        EXPECT_THROW(it.Delete(&r), ERefIntegrityError);
    }
    txn.Abort();
}

namespace
{

// A record of two texts for the long-key test. The field numbers in GetFieldAddress follow the
// order of the table's field definitions; a number beyond them gives null.
struct TLong : TRecord<TLong>
{
    CString A, B;
    void* GetFieldAddress(int f) override { return f == 0 ? &A : f == 1 ? &B : nullptr; }
};

// A small table with one index over both texts of TLong. The definitions are static because the
// methods return pointers to them, which must stay valid after the call.
class CLongTable : public CTable
{
public:
    const TFileDef* GetFileDef() const override
    {
        static const TFileDef def = {L"ntlong", false};
        return &def;
    }
    const TFieldDef* GetFieldDefs() const override
    {
        // The entry with a null name ends the field list; the index list below ends with an entry
        // of zero fields.
        static const TFieldDef defs[] = {
            {L"A", String1, 0}, {L"B", String1, 0}, {nullptr, Int8, 0}};
        return defs;
    }
    const TIndexDef* GetIndexDefs() const override
    {
        static const TIndexDef defs[] = {{false, 2, {0, 1}, nullptr, nullptr, nullptr},
                                         {false, 0, {0}, nullptr, nullptr, nullptr}};
        return defs;
    }
};

} // namespace

TEST_F(NativeDBTest, LongKeysDoNotCollide)
{
    CLongTable table;
    CTransaction txn(m_db.Get(), 60000);
    table.Open(m_db.Get(), nullptr, &txn, false);
    {
        CIterator<TLong> it(&table, 0, &txn);
        TLong a, b;
        a.A = CString(L'x', 200);
        // The two A texts differ in their last character only, and B is the same. If keys were
        // shortened, the second add would be refused as a duplicate.
        b.A = CString(L'x', 199) + L"y";
        a.B = b.B = L"tail";
        it.Add(&a);
        EXPECT_NO_THROW(it.Add(&b));
        TLong c;
        c.A = CString(L'z', 200);
        c.B = CString(L'w', 100); // 303 key bytes: refused, never cut
        EXPECT_THROW(it.Add(&c), EDatabaseError);
        TLong probe;
        probe.A = b.A;
        probe.B = L"tail";
        // The lookup must tell the two long keys apart as well and return the second record, not
        // the first.
        ASSERT_TRUE(it.GetEqual(&probe));
        EXPECT_EQ(b.A, probe.A);
    }
    txn.Abort();
}

TEST_F(NativeDBTest, RandomChangesAgreeWithAReferenceMap)
{
    // Reference: ID -> (ParentID, Name, Kind).
    struct TRef
    {
        unsigned int parent;
        std::string name;
        unsigned char kind;
    };
    std::map<unsigned int, TRef> ref;
    // The fixed seed makes each run go through the same changes, so a failure can be repeated.
    std::mt19937 rng(8);
    // The name index is unique, so the counter goes on through the whole test, aborted rounds
    // included, and no name is used twice.
    unsigned int nextName = 0;
    for (int round = 0; round < 12; ++round)
    {
        CTransaction txn(m_db.Get(), 60000);
        {
            CIterator<TItem> it(&m_table, 0, &txn);
            for (int step = 0; step < 40; ++step)
            {
                // 0 adds, 1 updates and 2 deletes. While the map is empty there is nothing to
                // change, so the step adds whatever was drawn.
                int op = static_cast<int>(rng() % 3);
                if (op == 0 || ref.empty())
                {
                    TItem r = MakeItem(1);
                    r.ParentID = rng() % 4;
                    r.Name = CString::FromUTF8(("n" + std::to_string(nextName++)).c_str());
                    r.Kind = static_cast<unsigned char>(rng() % 3);
                    it.Add(&r);
                    // The entry is filed under the ID that the record has after Add, since the
                    // database gives out the number.
                    ref[r.ID] = {r.ParentID, std::string(r.Name.utf8_str().data()), r.Kind};
                    continue;
                }
                auto pick = ref.begin();
                // The step runs from the first entry by a random count smaller than the size, so
                // it cannot reach the end.
                std::advance(pick, static_cast<long>(rng() % ref.size()));
                TItem r;
                r.ID = pick->first;
                ASSERT_TRUE(it.GetEqual(&r, true));
                if (op == 1)
                {
                    r.ParentID = rng() % 4;
                    r.Kind = static_cast<unsigned char>(rng() % 3);
                    // About half of the updates keep the name, so changes with and without a move
                    // in the name index are both tried.
                    if (rng() % 2)
                        r.Name = CString::FromUTF8(("n" + std::to_string(nextName++)).c_str());
                    it.Update(&r);
                    pick->second = {r.ParentID, std::string(r.Name.utf8_str().data()), r.Kind};
                }
                else
                {
                    it.Delete(&r);
                    ref.erase(pick);
                }
            }
        }
        // Rounds 3, 7 and 11 are aborted. The map already contains their changes, so it is built
        // again from what the database holds. The comparison is skipped for such a round, as it
        // would set the database against itself.
        if (round % 4 == 3)
        {
            txn.Abort();
            ref.clear();
            for (unsigned int id : Walk(0, [](CIterator<TItem>&) {}))
            {
                CIterator<TItem> it(&m_table, 0, nullptr);
                TItem r;
                r.ID = id;
                ASSERT_TRUE(it.GetEqual(&r));
                ref[id] = {r.ParentID, std::string(r.Name.utf8_str().data()), r.Kind};
            }
            continue;
        }
        txn.Commit();

        std::vector<unsigned int> ids;
        // The map is sorted by ID, the order in which index 0 must return the records.
        for (auto& [id, v] : ref)
            ids.push_back(id);
        ASSERT_EQ(ids, Walk(0, [](CIterator<TItem>&) {}));
        std::vector<std::pair<unsigned int, unsigned int>> byParent;
        std::vector<std::pair<std::string, unsigned int>> byName;
        for (auto& [id, v] : ref)
        {
            // Records with ParentID 0 have no entry in the sparse index, so they are left out here
            // too. Sorting the pairs gives the order of that index, ParentID first and then ID.
            if (v.parent)
                byParent.push_back({v.parent, id});
            byName.push_back({v.name, id});
        }
        std::sort(byParent.begin(), byParent.end());
        // Names sort as text, "n10" before "n2", just as the index does. They are lower case
        // already, so folding changes nothing.
        std::sort(byName.begin(), byName.end());
        std::vector<unsigned int> expect;
        for (auto& p : byParent)
            expect.push_back(p.second);
        ASSERT_EQ(expect, Walk(1, [](CIterator<TItem>&) {}));
        expect.clear();
        for (auto& p : byName)
            expect.push_back(p.second);
        ASSERT_EQ(expect, Walk(2, [](CIterator<TItem>&) {}));
        for (unsigned char kind = 0; kind < 3; ++kind)
        {
            // Compared as sets: an update can change the place of a record among those of the same
            // Kind, and that order is not checked here.
            std::set<unsigned int> want, got;
            for (auto& [id, v] : ref)
                if (v.kind == kind)
                    want.insert(id);
            TItem f;
            f.Kind = kind;
            for (unsigned int id :
                 Walk(3, [&](CIterator<TItem>& it) { it.SetKeyFilter(&f, 1, KeyFilterEqual); }))
                got.insert(id);
            ASSERT_EQ(want, got);
        }
    }
}

TEST_F(NativeDBTest, FileOperationsFollowTheTransaction)
{
    const TARNIX::TEST::CTempDir& dir = m_db.Dir();
    std::string added = dir.WriteFile("ws/added.txt", "new");
    std::string kept = dir.WriteFile("ws/kept.txt", "old");
    {
        CTransaction txn(m_db.Get(), 60000);
        // FileAdd reports a file that is already on disk. The abort must remove it again, while
        // the file of the rename has to stay at its old path.
        txn.FileAdd(W(added));
        txn.FileRename(W(kept), W(dir.Sub("ws/moved.txt")));
        txn.Abort();
    }
    EXPECT_FALSE(Exists(added));
    EXPECT_TRUE(Exists(kept));
    {
        CTransaction txn(m_db.Get(), 60000);
        {
            CIterator<TItem> it(&m_table, 0, &txn);
            TItem r = MakeItem(1);
            it.Add(&r);
        }
        // The same rename as in the aborted transaction, now committed together with a record and
        // a new folder; the checks below look for all three.
        txn.FileRename(W(kept), W(dir.Sub("ws/moved.txt")));
        txn.FolderAdd(W(dir.Sub("ws/newdir")));
        txn.Commit();
    }
    EXPECT_FALSE(Exists(kept));
    EXPECT_EQ("old", TARNIX::TEST::CTempDir::ReadFile(dir.Sub("ws/moved.txt")));
    EXPECT_TRUE(Exists(dir.Sub("ws/newdir")));
    EXPECT_EQ(1u, Walk(0, [](CIterator<TItem>&) {}).size());
}

// A journaled folder delete never removes a file and never follows a link: the folders that
// hold no file go, deepest first; a folder that still holds one stays, which is no failure.
TEST_F(NativeDBTest, FolderDeleteNeverRemovesFilesNorFollowsLinks)
{
    const TARNIX::TEST::CTempDir& dir = m_db.Dir();
    std::string outside = dir.WriteFile("outside/precious.txt", "keep");
    dir.WriteFile("ws/flat/a.txt", "a");
    // The link leads out of the deleted folder. Following it would reach the file in "outside".
    ASSERT_EQ(0, ::symlink(dir.Sub("outside").c_str(), dir.Sub("ws/flat/link").c_str()));
    dir.WriteFile("ws/deep/b.txt", "b");
    dir.WriteFile("ws/deep/sub/c.txt", "c");
    ASSERT_EQ(0, ::mkdir(dir.Sub("ws/deep/empty").c_str(), 0775));
    // Nested empty folders: the outer one can go only after the inner one is gone.
    ASSERT_EQ(0, ::mkdir(dir.Sub("ws/deep/empty/deeper").c_str(), 0775));
    ASSERT_EQ(0, ::mkdir(dir.Sub("ws/bare").c_str(), 0775));
    ASSERT_EQ(0, ::mkdir(dir.Sub("ws/bare/sub").c_str(), 0775));
    {
        CTransaction txn(m_db.Get(), 60000);
        txn.FolderDelete(W(dir.Sub("ws/flat")));
        // FileDelete is given a folder here and must follow the same rule: the files in it stay
        // and the empty folders below it go.
        txn.FileDelete(W(dir.Sub("ws/deep")));
        txn.FolderDelete(W(dir.Sub("ws/bare")));
        txn.Commit();
    }
    EXPECT_EQ("a", TARNIX::TEST::CTempDir::ReadFile(dir.Sub("ws/flat/a.txt")));
    // The link is content like a file, so it stays and keeps its folder in place.
    EXPECT_TRUE(Exists(dir.Sub("ws/flat/link")));
    EXPECT_EQ("keep", TARNIX::TEST::CTempDir::ReadFile(outside));
    EXPECT_EQ("b", TARNIX::TEST::CTempDir::ReadFile(dir.Sub("ws/deep/b.txt")));
    EXPECT_EQ("c", TARNIX::TEST::CTempDir::ReadFile(dir.Sub("ws/deep/sub/c.txt")));
    // "deep" itself stays because of its files, yet the empty branch below it is removed.
    EXPECT_FALSE(Exists(dir.Sub("ws/deep/empty")));
    EXPECT_FALSE(Exists(dir.Sub("ws/bare")));
}

TEST_F(NativeDBTest, FileOperationsOfACommitCutShortAreCompletedWithinTheJournalRoot)
{
    const TARNIX::TEST::CTempDir& dir = m_db.Dir();
    std::string from = dir.WriteFile("ws/from.txt", "content");
    std::string outside = dir.WriteFile("outside.txt", "keep");
    // Counts the stored file operations. The journal table may not exist yet, which counts as
    // none; opening it without a transaction would be refused then.
    auto rows = [&]()
    {
        TDB::CTable table;
        if (!table.Exists(m_pNative->GetDB(), L"$fileops"))
            return 0;
        table.Open(m_pNative->GetDB(), L"$fileops", nullptr, 0);
        std::unique_ptr<TDB::CCursor> c(table.GetCursor(nullptr));
        VCM::CDataBuffer key, data;
        int n = 0;
        for (bool ok = c->GetFirst(key, data, false); ok; ok = c->GetNext(key, data, false))
            ++n;
        return n;
    };
    {
        // A commit that ran to its end leaves no stored operation behind.
        CTransaction txn(m_db.Get(), 60000);
        txn.FolderAdd(W(dir.Sub("ws/made")));
        txn.Commit();
    }
    EXPECT_EQ(0, rows());
    {
        // The journal as a crash after the engine commit leaves it: stored, not carried out.
        auto* engine = m_pNative->GetDB();
        // The rows are written through the engine, because a commit of the layer would carry the
        // operations out and remove them.
        TDB::CTransaction* etxn = engine->BeginTransaction(60000);
        TDB::CTable table;
        table.Open(engine, L"$fileops", etxn, TDB::TABLE_AUTO_INCREMENT);
        std::unique_ptr<TDB::CCursor> c(table.GetCursor(etxn));
        VCM::CDataBuffer key, data;
        // A row has the number, left at zero for the auto-increment table, then the operation code
        // and two paths.
        key.Add(0u);
        data.Add(0u);
        data.Add(static_cast<unsigned int>(FileOpRename));
        data.AddString4(W(from));
        data.AddString4(W(dir.Sub("ws/to.txt")));
        c->Add(key, data, false);
        // A row a changed database file points outside the folder it governs.
        VCM::CDataBuffer key2, data2;
        key2.Add(0u);
        data2.Add(0u);
        data2.Add(static_cast<unsigned int>(FileOpDelete));
        // As text this path starts with the root folder, but the ".." leads out of it. A
        // comparison of the beginning alone would let it through.
        data2.AddString4(W(dir.Sub("ws/../outside.txt")));
        // A delete needs one path, but the second is written all the same, empty, to keep the form
        // of the row.
        data2.AddString4(CString());
        c->Add(key2, data2, false);
        c.reset();
        etxn->Commit(false, nullptr);
    }
    EXPECT_EQ(2, rows());
    // The table is closed before its database goes away in Reopen, and the native pointer is
    // fetched again afterwards because the old one belongs to the closed database.
    m_table.Close();
    m_db.Reopen();
    m_pNative = static_cast<CDatabaseNative*>(m_db.Get());
    EXPECT_TRUE(Exists(from)); // nothing runs before the root is known
    VCM::CFilePath root;
    root.Parse(W(dir.Sub("ws")));
    // Setting the root starts the stored operations: the rename inside it is completed, and the
    // delete that leads outside is not carried out.
    m_db.Get()->SetJournalRoot(root);
    EXPECT_FALSE(Exists(from));
    EXPECT_EQ("content", TARNIX::TEST::CTempDir::ReadFile(dir.Sub("ws/to.txt")));
    EXPECT_EQ("keep", TARNIX::TEST::CTempDir::ReadFile(outside));
    // The refused row is removed as well, so it does not come up again at each open.
    EXPECT_EQ(0, rows());
    // Later transactions refuse paths outside the root when they are recorded.
    CTransaction txn(m_db.Get(), 60000);
    // The path is refused at the call itself, before the commit, so the caller can still abort.
    EXPECT_THROW(txn.FileDelete(W(outside)), EDatabaseError);
    txn.Abort();
}

TEST_F(NativeDBTest, DamagedStoredFileOperationsAreDroppedAndTheOthersCompleted)
{
    const TARNIX::TEST::CTempDir& dir = m_db.Dir();
    const std::string from = dir.WriteFile("ws/from.txt", "content");
    const std::string kept = dir.WriteFile("ws/kept.txt", "kept");
    const std::string outside = dir.WriteFile("outside/file.txt", "outside");
    ASSERT_EQ(0, ::mkdir(dir.Sub("outside/empty").c_str(), 0755));
    // The link lies inside the root but leads outside it, so a path through it looks allowed until
    // the link is resolved.
    ASSERT_EQ(0, ::symlink(dir.Sub("outside").c_str(), dir.Sub("ws/link").c_str()));
    // Records as a damaged database file may hold them, one row each.
    struct TRow
    {
        bool whole;        // false: the record ends after its type
        unsigned int type; // the stored operation code
        std::string path1, path2;
    };
    // Both renames start from the same file. The first leads through the link and must fail
    // without touching the file, or the last row would have nothing to move. That last row also
    // shows that the bad rows before it do not stop the run.
    const TRow rows[] = {
        {true, 99, kept, ""},                                       // no such operation
        {true, 0x80000002u, kept, ""},                              // a delete's code, high bit set
        {false, static_cast<unsigned int>(FileOpDelete), kept, ""}, // cut short
        {true, static_cast<unsigned int>(FileOpRename), from, dir.Sub("ws/link/escaped.txt")},
        {true, static_cast<unsigned int>(FileOpDelete), dir.Sub("ws/link/file.txt"), ""},
        // The link itself, not the folder it names and the empty folders there.
        {true, static_cast<unsigned int>(FileOpDelete), dir.Sub("ws/link/"), ""},
        {true, static_cast<unsigned int>(FileOpRename), from, dir.Sub("ws/to.txt")},
    };
    {
        TDB::CDatabase* engine = m_pNative->GetDB();
        TDB::CTransaction* etxn = engine->BeginTransaction(60000);
        TDB::CTable table;
        table.Open(engine, L"$fileops", etxn, TDB::TABLE_AUTO_INCREMENT);
        std::unique_ptr<TDB::CCursor> c(table.GetCursor(etxn));
        for (const TRow& row : rows)
        {
            VCM::CDataBuffer key, data;
            key.Add(0u);
            data.Add(0u);
            data.Add(row.type);
            // A row that is not whole ends after its operation code, so reading its first path
            // runs past the end of the record.
            if (row.whole)
            {
                data.AddString4(W(row.path1));
                data.AddString4(W(row.path2));
            }
            c->Add(key, data, false);
        }
        c.reset();
        etxn->Commit(false, nullptr);
    }
    m_table.Close();
    m_db.Reopen();
    m_pNative = static_cast<CDatabaseNative*>(m_db.Get());
    VCM::CFilePath root;
    root.Parse(W(dir.Sub("ws")));
    // The damaged rows and the ones reaching outside are reported; the rest runs.
    EXPECT_FALSE(m_db.Get()->SetJournalRoot(root));
    EXPECT_EQ("content", TARNIX::TEST::CTempDir::ReadFile(dir.Sub("ws/to.txt")));
    // Three rows name this file: an unknown code, a delete's code with an extra bit and a delete
    // cut short. None of them may be taken for a delete.
    EXPECT_EQ("kept", TARNIX::TEST::CTempDir::ReadFile(kept));
    EXPECT_EQ("outside", TARNIX::TEST::CTempDir::ReadFile(outside));
    EXPECT_FALSE(Exists(dir.Sub("outside/escaped.txt")));
    EXPECT_TRUE(Exists(dir.Sub("outside/empty")));
    // With the slash at its end the path could be read as the target folder. The link goes, and
    // the empty folder behind it stays.
    EXPECT_FALSE(Exists(dir.Sub("ws/link")));
    // Nothing is left to run at the next open.
    TDB::CTable table;
    table.Open(m_pNative->GetDB(), L"$fileops", nullptr, 0);
    std::unique_ptr<TDB::CCursor> c(table.GetCursor(nullptr));
    VCM::CDataBuffer key, data;
    // The table must be empty: damaged and refused rows are dropped along with the completed one.
    EXPECT_FALSE(c->GetFirst(key, data, false));
}

TEST_F(NativeDBTest, DeleteDropsTheTablesAndTheirSchemaRecords)
{
    AddItems(5);
    // Taken before the delete, because the root page is looked up by opening the table, which is
    // gone afterwards.
    unsigned int id = RootOf(L"ntitem");
    {
        CTransaction txn(m_db.Get(), 60000);
        // The delete runs in a transaction like other changes, and the table object is closed by
        // it as well.
        m_table.Delete(&txn);
        txn.Commit();
    }
    EXPECT_FALSE(m_table.IsOpen());
    TDB::CTable probe;
    // The main table and the tables of its three secondary indexes must all be gone.
    for (const wchar_t* name : {L"ntitem", L"ntitem_1", L"ntitem_2", L"ntitem_3"})
        EXPECT_FALSE(probe.Exists(m_pNative->GetDB(), name)) << name;
    VCM::CArray<TFieldDetails> fields;
    VCM::CArray<TIndexDetails> indexes;
    // Reading the schema under the old number still succeeds, but finds neither fields nor
    // indexes.
    ASSERT_TRUE(m_pNative->ReadSchema(id, fields, indexes));
    EXPECT_EQ(0, fields.GetSize());
    EXPECT_EQ(0, indexes.GetSize());
}
