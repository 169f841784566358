#include <gtest/gtest.h>

#include "VDBTestMemEngine.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBException.h"
#include "vdb/VDBFilterSet.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using TARNIX::VCM::CString;

TEST(VDBErrors, MessagesAndIssueViewTypes)
{
    EXPECT_EQ(EDatabaseError(static_cast<CTable*>(nullptr), CString(L"x")).GetErrorMessage(),
              CString(L"Database error: Table:[<none>] Error: x"));
    EXPECT_EQ(EStringFieldTooLong(CString(L"file"), CString(L"Name"), 256, 300).GetErrorMessage(),
              CString(L"String data for field 'Name' in table 'file' was 300 characters when a "
                      L"maximum of 256 applies"));
    EXPECT_EQ(ERefIntegrityError(CString(L"t")).GetErrorMessage(),
              CString(L"Referential integrity error in table t"));
    EXPECT_EQ(EIteratorError().GetErrorMessage(), CString(L"Iterator not initialised"));
    VDB::TEST::CMemDatabase db;
    VDB::TEST::CMemTable table(&db);
    table.Open(L"change", nullptr, false);
    EXPECT_EQ(EDuplicateKey(&table).GetErrorMessage(),
              CString(L"Database error: Table:[change] Error: Constraint violation (duplicate "
                      L"key?)"));
    for (unsigned t = 0; t < 300; ++t)
        EXPECT_EQ(ReportParamTypeNeedsIssueView(t), t >= 2 && t <= 128 && (t & (t - 1)) == 0) << t;
}

TEST(VDBFactory, ParsesConnectionStrings)
{
    struct
    {
        const wchar_t* text;
        const wchar_t* key;
        const wchar_t* value; // null: key absent
        int count;
    } cases[] = {
        {L"type=native;;path=/tmp/x,create=1;", L"path", L"/tmp/x", 3},
        {L"TYPE=native;PATH=/tmp/y", L"path", L"/tmp/y", 2},
        {L"path='/tmp/a b'", L"path", L"/tmp/a b", 1},
        {L"path=\"/tmp/a\"", L"path", L"\"/tmp/a\"", 1},
        {L"path=/a;path=/b", L"path", L"/b", 1},
        {L"path=a=b;x=", L"path", nullptr, 0},
        {L"path=''';", L"path", L"'", 1},
        {L"=v", L"", L"v", 1},
        {L" path=/a", L"path", nullptr, 1},
        {nullptr, L"path", nullptr, 0},
    };
    for (const auto& c : cases)
    {
        TConnectParams params;
        CDatabaseFactory::ParseConnectionString(c.text, params);
        CString value;
        bool found = params.Lookup(CString(c.key), value);
        EXPECT_EQ(found, c.value != nullptr) << (c.text ? c.text : L"(null)");
        if (c.value && found)
        {
            EXPECT_EQ(value, CString(c.value)) << c.text;
        }
        EXPECT_EQ(params.GetCount(), c.count) << (c.text ? c.text : L"(null)");
    }
    TConnectParams flags;
    CDatabaseFactory::ParseConnectionString(L"create=yes;client=2", flags);
    EXPECT_FALSE(CDatabaseFactory::IsFlagSet(flags, L"create"));
    EXPECT_TRUE(CDatabaseFactory::IsFlagSet(flags, L"client"));
    EXPECT_FALSE(CDatabaseFactory::IsFlagSet(flags, L"proxy"));
}

TEST(VDBFactory, CreatesRegisteredEnginesAndKeepsInstanceKeys)
{
    CDatabaseFactory::RegisterEngine(
        L"memtest", [] { return static_cast<CDatabase*>(new VDB::TEST::CMemDatabase); });
    std::unique_ptr<CDatabase> db(CDatabaseFactory::Create(L"type=MemTest;path=/tmp/x"));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetPath(), CString(L"/tmp/x"));
    EXPECT_EQ(CDatabaseFactory::Create(L"type=memtest"), nullptr); // Open fails without path
    EXPECT_EQ(CDatabaseFactory::Create(L"type=other;path=/x"), nullptr);
    EXPECT_EQ(CDatabaseFactory::Create(L""), nullptr);
    EXPECT_EQ(CDatabaseFactory::Create(nullptr), nullptr);

    void* own = CDatabaseFactory::LookupInstanceKey();
    int key = 0;
    CDatabaseFactory::AddDBInstance(db.get());
    CDatabaseFactory::SetInstanceKey(&key);
    EXPECT_EQ(CDatabaseFactory::LookupInstanceKey(), &key);
    CDatabaseFactory::IncInstanceRefCount();
    auto countKey = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&key));
    EXPECT_EQ(CDatabaseFactory::GetInstanceRefCount(countKey), 1u);
    CDatabaseFactory::DecInstanceRefCount();
    CDatabaseFactory::DecInstanceRefCount();
    EXPECT_EQ(CDatabaseFactory::GetInstanceRefCount(countKey), 0u);
    CDatabaseFactory::TerminateInstanceKey(&key);
    EXPECT_EQ(CDatabaseFactory::LookupInstanceKey(), own);
    auto* mem = static_cast<VDB::TEST::CMemDatabase*>(db.get());
    ASSERT_EQ(mem->m_apRemoved.size(), 1u);
    EXPECT_EQ(mem->m_apRemoved[0], &key);
    CDatabaseFactory::RemoveDBInstance(db.get());
    CDatabaseFactory::UnregisterEngine(L"memtest");
    EXPECT_EQ(CDatabaseFactory::Create(L"type=memtest;path=/x"), nullptr);
}

TEST(VDBTable, OpensCountsAndClearsRecords)
{
    VDB::TEST::CMemDatabase db;
    VDB::TEST::CMemTable table(&db);
    EXPECT_EQ(CTable::GetTypeLen(static_cast<TFieldType>(17)), 0);
    table.Open(L"missing", nullptr, false);
    EXPECT_FALSE(table.IsOpen());
    EXPECT_EQ(table.CreateIteratorPeer(0, nullptr), nullptr);
    table.Open(nullptr, nullptr, false);
    ASSERT_TRUE(table.IsOpen());
    EXPECT_EQ(table.GetIndexCount(), 1); // the stored query is not an index
    EXPECT_EQ(table.GetFieldCount(), 2);
    table.Open(L"other", nullptr, false); // already open: keeps the first peer
    EXPECT_EQ(CString(table.GetName()), CString(L"memtable"));
    EXPECT_TRUE(table.Exists(&db, nullptr));

    VDB::TEST::TMemRecord rec;
    rec.ID = 0xFFFFFFFFu;
    rec.Name = L"n";
    CIterator<VDB::TEST::TMemRecord> it(&table, 0, nullptr);
    it.ClearRecord(&rec);
    EXPECT_EQ(rec.ID, 0u);
    EXPECT_TRUE(rec.Name.empty());
}

TEST(VDBIterator, CopiesStartUnpositionedAndClosedTablesReadNothing)
{
    VDB::TEST::CMemDatabase db;
    VDB::TEST::CMemTable table(&db);
    table.Open(nullptr, nullptr, false);
    CIterator<VDB::TEST::TMemRecord> it(&table, 0, nullptr);
    VDB::TEST::TMemRecord rec;
    for (unsigned id : {3u, 1u, 2u})
    {
        rec.ID = id;
        it.AddNew();
        it.Update(&rec);
    }
    ASSERT_TRUE(it.GetFirst(&rec));
    ASSERT_TRUE(it.GetNext(&rec));
    EXPECT_EQ(rec.ID, 2u);
    CIterator<VDB::TEST::TMemRecord> copy(it);
    EXPECT_TRUE(copy.GetNext(&rec)); // a fresh cursor: its first record
    EXPECT_EQ(rec.ID, 1u);
    rec.ID = 1;
    EXPECT_THROW(it.Add(&rec), EDuplicateKey);

    table.Close();
    CIterator<VDB::TEST::TMemRecord> closed(&table, 0, nullptr);
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_FALSE(closed.GetFirst(&rec));
    closed.Add(&rec); // does nothing
    CIterator<VDB::TEST::TMemRecord> unbound;
    EXPECT_FALSE(unbound.GetEqual(&rec));
}

TEST(VDBFilterSet, DefaultsOrderAndTime)
{
    CFilterSet set;
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_EQ(set.GetGetType(), 0);
    EXPECT_TRUE(set.GetIsAction());
    EXPECT_EQ(set.GetStreamType(), 6);
    EXPECT_EQ(set.GetProperties().GetSize(), 0u);

    set.SetCount(5);
    set.SetCount(7);
    set.SetGetType(0x1234);
    EXPECT_EQ(set.GetCount(), 7u);
    const unsigned char expect[] = {0, 0, 0, 4, 0, 0, 0, 7, 0, 1, 0, 2, 0x12, 0x34};
    ASSERT_EQ(set.GetProperties().GetSize(), sizeof(expect));
    EXPECT_EQ(0, memcmp(set.GetProperties().GetData(), expect, sizeof(expect)));

    unsigned id = 9;
    bool flag = true;
    CFilterSet onlyFlag;
    onlyFlag.GetProperties().SetProperty(9, false);
    EXPECT_FALSE(onlyFlag.GetComponentInfo(id, flag));
    EXPECT_EQ(id, 9u);
    set.SetComponentInfo(0xFFFFFFFFu, false);
    EXPECT_TRUE(set.GetComponentInfo(id, flag));
    EXPECT_EQ(id, 0xFFFFFFFFu);
    EXPECT_FALSE(flag);

    CString name(L"x");
    EXPECT_FALSE(set.GetName(name));
    EXPECT_TRUE(name.empty());

    struct
    {
        VCM::CTimestamp time;
        unsigned int stored;
    } times[] = {
        {VCM::CTimestamp(1960, 1, 1, 0, 0, 0, 0), 0xFFFFFFFFu},
        {VCM::CTimestamp(1000000000L, 0), 1000000000u},
        {VCM::CTimestamp(), 0xFFFFFFFFu},
    };
    for (const auto& t : times)
    {
        CFilterSet s;
        s.SetTime(t.time);
        unsigned int stored = 0;
        ASSERT_TRUE(s.GetProperties().GetProperty(18, stored));
        EXPECT_EQ(stored, t.stored);
    }
    CFilterSet s;
    s.SetTime(VCM::CTimestamp(1000000000L, 0));
    VCM::CTimestamp back;
    ASSERT_TRUE(s.GetTime(back));
    EXPECT_EQ(back.GetUTC(), 1000000000L);
}
