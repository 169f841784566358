/*
 * Tests the two structures that hold log data in memory: a pool of 16 entries that merges table
 * operations on the same table and key, and a growing byte buffer with big-endian values and
 * length-prefixed blocks. The pool is checked by single merge rules and by a randomized
 * comparison, where flushed entries are replayed over the starting tables and must give the same
 * rows as the direct operations. When UpdateOrAdd returns false the pool is full, and the caller
 * has to flush entries before it repeats the call. The buffer tests cover growth, reading in the
 * order of writing, and refusal to read past the end.
 */
#include "tdb/TDBLogRecords.h"
#include "tdb/TDBLogBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace TARNIX::TDB;
using TARNIX::VCM::CDataBuffer;
using TARNIX::VCM::CString;

namespace
{

CDataBuffer Bytes(const std::string& text)
{
    CDataBuffer buffer;
    buffer.AppendData(text.data(), text.size());
    return buffer;
}

std::string Str(const CDataBuffer& buffer)
{
    return std::string(buffer.GetBuffer(), buffer.GetLength());
}

struct TOp
{
    std::string table;
    TCommand command;
    std::string key;
    std::string record;
};

} // namespace

TEST(CLogRecordsTest, MergeRulesForOneKey)
{
    // An entry has to remember how its key began. Delete then add becomes an update, because the
    // row exists before the log is applied; add, delete, add stays an add, because it does not.
    // Add then delete remains as a delete instead of vanishing. The merge count rises by one for
    // each operation folded in, so three operations on one key give 2.
    struct
    {
        const char* what;
        std::vector<TOp> ops;
        int entries;
        TCommand command; // of the first entry
        std::string record;
        unsigned merges;
    } cases[] = {
        {"add, update, update",
         {{"T", cmdAddRecord, "K", "1"},
          {"T", cmdUpdateRecord, "K", "2"},
          {"T", cmdUpdateRecord, "K", "3"}},
         1,
         cmdAddRecord,
         "3",
         2},
        {"update, delete",
         {{"T", cmdUpdateRecord, "K", "1"}, {"T", cmdDeleteRecord, "K", ""}},
         1,
         cmdDeleteRecord,
         "",
         1},
        {"delete, add of a present key",
         {{"T", cmdDeleteRecord, "K", ""}, {"T", cmdAddRecord, "K", "new"}},
         1,
         cmdUpdateRecord,
         "new",
         1},
        {"add, delete, add",
         {{"T", cmdAddRecord, "K", "1"},
          {"T", cmdDeleteRecord, "K", ""},
          {"T", cmdAddRecord, "K", "2"}},
         1,
         cmdAddRecord,
         "2",
         2},
        {"add, delete",
         {{"T", cmdAddRecord, "K", "1"}, {"T", cmdDeleteRecord, "K", ""}},
         1,
         cmdDeleteRecord,
         "",
         1},
        {"other table",
         {{"T", cmdAddRecord, "K", "1"}, {"U", cmdUpdateRecord, "K", "2"}},
         2,
         cmdAddRecord,
         "1",
         0},
        {"other key",
         {{"T", cmdAddRecord, "K", "1"}, {"T", cmdUpdateRecord, "L", "2"}},
         2,
         cmdAddRecord,
         "1",
         0},
        {"long names told apart",
         {{"a_table_name_of_twenty", cmdUpdateRecord, "K", "1"},
          {"a_table_name_of_twenty_one", cmdUpdateRecord, "K", "2"},
          {"a_table_name_of_twenty", cmdUpdateRecord, "K", "3"}},
         2,
         cmdUpdateRecord,
         "3",
         1},
        {"not a table operation",
         {{"T", cmdAddRecord, "K", "1"}, {"T", cmdFileAdd, "K", "2"}},
         2,
         cmdAddRecord,
         "1",
         0},
    };
    for (const auto& c : cases)
    {
        CLogRecords pool;
        for (const TOp& op : c.ops)
        {
            ASSERT_TRUE(pool.UpdateOrAdd(CString::FromUTF8(op.table.c_str()), op.command, false,
                                         Bytes(op.key), Bytes(op.record)));
        }
        ASSERT_EQ(pool.GetSize(), c.entries) << c.what;
        // Entry 0 still belongs to the first operation, since merging happens in place.
        const CLogRecord* first = pool.GetAt(0);
        EXPECT_EQ(first->GetCommand(), c.command) << c.what;
        EXPECT_EQ(Str(first->GetRecord()), c.record) << c.what;
        EXPECT_EQ(first->GetMergeCount(), c.merges) << c.what;
        EXPECT_EQ(first->GetTable(), CString::FromUTF8(c.ops[0].table.c_str())) << c.what;
    }
}

TEST(CLogRecordsTest, PoolFillsReusesAndReportsFlushPosition)
{
    CLogRecords pool;
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_TRUE(
            pool.UpdateOrAdd(L"T", cmdAddRecord, true, Bytes(std::to_string(i)), Bytes("r")));
    }
    // With 16 entries in use a new key is refused, while the update of key 3 on the next line is
    // taken because it needs no entry of its own.
    EXPECT_FALSE(pool.UpdateOrAdd(L"T", cmdAddRecord, true, Bytes("new"), Bytes("r")));
    EXPECT_TRUE(pool.UpdateOrAdd(L"T", cmdUpdateRecord, true, Bytes("3"), Bytes("r2")));
    EXPECT_TRUE(pool.GetAt(0)->GetFlag());
    // The position is half the size: 8 of 16 here, and 2 of 5 further down.
    EXPECT_EQ(pool.GetFlushPosition(), 8u);
    // Fewest merges first: the merged entry sorts last.
    EXPECT_EQ(Str(pool.GetAt(15)->GetKey()), "3");

    pool.ClearAll();
    EXPECT_TRUE(pool.GetAt(0)->IsFree());
    EXPECT_EQ(pool.GetAt(15)->GetMergeCount(), 0u);
    EXPECT_TRUE(pool.UpdateOrAdd(L"T", cmdDeleteRecord, false, Bytes("x"), Bytes("")));
    // Clearing frees the entries but keeps them, so the size stays 16 and the new operation goes
    // into entry 0. Code that walks the pool has to skip free entries.
    EXPECT_EQ(pool.GetSize(), 16);
    EXPECT_EQ(Str(pool.GetAt(0)->GetKey()), "x");

    CLogRecords five;
    for (int i = 0; i < 5; ++i)
    {
        five.UpdateOrAdd(L"T", cmdAddRecord, false, Bytes(std::to_string(i)), Bytes("r"));
    }
    EXPECT_EQ(five.GetFlushPosition(), 2u);
    // Entries are not passed on by copying: the copy starts empty, and assigning it leaves the
    // five entries of the target in place.
    const CLogRecords copy(five);
    EXPECT_EQ(copy.GetSize(), 0);
    five = copy;
    EXPECT_EQ(five.GetSize(), 5);
}

// A transaction's operations through the pool, flushed as the transaction flushes them and
// replayed as a log is re-applied, must leave the same tables as the operations applied
// directly.
TEST(CLogRecordsTest, PooledOperationsReplayToTheSameState)
{
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round)
    {
        using TTables = std::map<std::pair<std::string, std::string>, std::string>;
        TTables reference;
        const char* tables[] = {"files", "a_table_name_longer_than_sixteen"};
        for (int k = 0; k < 10; k += 2)
        {
            // Rows that exist before the transaction allow updates and deletes with no add before
            // them in the log.
            reference[{tables[k % 2], std::to_string(k)}] = "initial";
        }
        const TTables before = reference;
        std::vector<TOp> log;
        CLogRecords pool;
        auto flush = [&](unsigned from)
        {
            // Writes out entries from the given position to the end and frees them; those before
            // it stay and can go on merging. Entries leave in pool order, not in the order of the
            // operations, which does no harm while one key has one entry.
            for (int i = static_cast<int>(from); i < pool.GetSize(); ++i)
            {
                CLogRecord* e = pool.GetAt(i);
                if (!e->IsFree())
                {
                    log.push_back({std::string(e->GetTable().utf8_str().data()), e->GetCommand(),
                                   Str(e->GetKey()), Str(e->GetRecord())});
                    e->Clear();
                }
            }
        };
        const int count = 1 + random() % 60;
        for (int i = 0; i < count; ++i)
        {
            const std::string table = tables[random() % 2];
            // Half of the draws come from 6 keys, which makes merges frequent. The others come
            // from 40, enough over two tables to fill the pool.
            const std::string key = std::to_string(random() % (random() % 2 ? 6 : 40));
            // The reference decides which command is valid: a key that is absent is added, one
            // that is present is updated or deleted.
            const bool present = reference.count({table, key}) != 0;
            TCommand command = cmdAddRecord;
            std::string record = "v" + std::to_string(i);
            if (present)
            {
                command = random() % 2 ? cmdUpdateRecord : cmdDeleteRecord;
            }
            if (command == cmdDeleteRecord)
            {
                record.clear();
                reference.erase({table, key});
            }
            else
            {
                reference[{table, key}] = record;
            }
            // A refused operation has not been stored, so the same one is tried again after the
            // flush has freed entries.
            while (!pool.UpdateOrAdd(CString::FromUTF8(table.c_str()), command, false, Bytes(key),
                                     Bytes(record)))
            {
                flush(pool.GetFlushPosition());
            }
        }
        // Without this last flush, the entries still in the pool would be missing from the log.
        flush(0);

        TTables replayed = before;
        for (const TOp& op : log)
        {
            const auto at = replayed.find({op.table, op.key});
            if (op.command == cmdAddRecord)
            {
                // An add must not meet an existing row. This would fail if the pool turned delete
                // then add of a present key into an add.
                ASSERT_EQ(at, replayed.end()) << "add of a present key, round " << round;
                replayed[{op.table, op.key}] = op.record;
            }
            else if (at != replayed.end())
            {
                if (op.command == cmdUpdateRecord)
                {
                    at->second = op.record;
                }
                else
                {
                    replayed.erase(at);
                }
            }
        }
        ASSERT_EQ(replayed, reference) << "round " << round;
    }
}

TEST(CLogBufferTest, BigEndianValuesBlocksAndGrowth)
{
    CLogBuffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 8u);
    // The cast selects the two-byte overload; the length of 2 below confirms it.
    buffer.Add(static_cast<unsigned short>(0x1234));
    EXPECT_EQ(buffer.GetLength(), 2u);
    EXPECT_EQ(buffer.GetData()[0], 0x12);
    EXPECT_EQ(buffer.GetData()[1], 0x34);
    buffer.Reset();
    buffer.AppendData("123456789", 9);
    // Nine bytes exceed the first capacity of 8 and lead to 16; the 20 bytes requested at the end
    // lead to 32.
    EXPECT_EQ(buffer.GetCapacity(), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), 9), "123456789");

    CLogBuffer values;
    values.Add(static_cast<unsigned char>(0xAB));
    values.Add(0xDEADBEEFu);
    values.Add(CDataBuffer());
    values.Add(Bytes("block"));
    values.Add("raw", 3);
    // Blocks carry a four-byte length, so the empty one takes 4, "block" 9 and "raw" 7, for a
    // total of 25. AppendData adds bare bytes without a length.
    EXPECT_EQ(values.GetLength(), 1u + 4 + 4 + 9 + 7);
    unsigned char byte = 0;
    unsigned int word = 0;
    // Filled beforehand, so that reading the empty block must clear it.
    CDataBuffer block = Bytes("stale");
    values.Get(byte);
    values.Get(word);
    values.Get(block);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(word, 0xDEADBEEFu);
    EXPECT_EQ(block.GetLength(), 0u);
    values.Get(block);
    EXPECT_EQ(Str(block), "block");
    values.Get(block);
    EXPECT_EQ(Str(block), "raw");
    // Reading past the end is refused and leaves the position.
    EXPECT_THROW(values.Get(word), TARNIX::VCM::EDataCorruption);
    EXPECT_EQ(values.GetReadPos(), values.GetLength());

    CLogBuffer lying;
    lying.Add(100u);
    lying.AppendData("ab", 2);
    EXPECT_THROW(lying.Get(block), TARNIX::VCM::EDataCorruption);
    // The length of 100 was readable but only two bytes follow. The position returns to before the
    // length, so a failed read consumes nothing.
    EXPECT_EQ(lying.GetReadPos(), 0u);

    // Copies carry the bytes and start reading at 4; self-assignment changes nothing.
    CLogBuffer copy(values);
    // Equality ignores the read position: values has been read to its end, while the copy stands
    // at 4.
    EXPECT_TRUE(copy == values);
    EXPECT_EQ(copy.GetReadPos(), 4u);
    copy = std::as_const(copy);
    EXPECT_TRUE(copy == values);
    copy.Add(static_cast<unsigned char>(1));
    EXPECT_TRUE(copy != values);

    CLogBuffer raw;
    // The 20 bytes count towards the length at once, before the caller has filled them through the
    // pointer.
    unsigned char* p = raw.GetWritePtr(20);
    EXPECT_EQ(raw.GetLength(), 20u);
    EXPECT_EQ(raw.GetCapacity(), 32u);
    p[19] = 7;
    EXPECT_EQ(raw.GetData()[19], 7);
}
