// Re-application of another copy's native log, with the database layer's blob writers
// storing the large-object streams it carries.

#include "common/TestTempDir.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBLogFile.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTestUtil.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBBinPeerNative.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace TARNIX;
using namespace TARNIX::TDB;
using TEST::Buffer;
using TEST::Bytes;
using TEST::Wide;

namespace
{

// Databases opened by name under one temporary directory, so that a source and the copy that takes
// its log can lie side by side, with one set of blob writers handed to each replay. Both databases
// are locals of the test, which lets it close the source before its log is read.
class NativeReApplyTest : public ::testing::Test
{
protected:
    // Gives null when Initialise fails, so callers assert on the pointer before using it.
    std::unique_ptr<CDatabase> Open(const std::string& name, unsigned int flags)
    {
        auto db = std::make_unique<CDatabase>();
        if (!db->Initialise(Wide(m_dir.Sub(name)).wc_str(), 64, flags, nullptr))
            return nullptr;
        return db;
    }

    TEST::CTempDir m_dir;
    VDB::CNativeBlobWriters m_blobs;
};

} // namespace

// A log of another copy, replayed: the table operations and large-object streams of committed
// transactions arrive, aborted ones do not, and the serial numbers move on so that the same log
// is not taken twice.
TEST_F(NativeReApplyTest, ReplaysCommittedWorkOfAnotherCopy)
{
    const unsigned int flags = DB_CREATE | DB_LOG_TABLE_OPS | DB_LOG_BIN_DATA;
    // The records that table "t" must hold, kept in step with each change of the transaction that
    // commits. The source and the copy are both compared with it.
    std::map<std::string, std::string> expected;
    // 1777 bytes do not fit the 700-byte chunk used for reading below, so the stream comes back in
    // several pieces that must join up in order.
    std::string blob(1777, 0);
    // The bytes vary with their position: byte 0 is 7, byte 8 is 255 and byte 9 wraps round to 30.
    // A piece lost or put in the wrong place would therefore show.
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<char>(i * 31 + 7);
    {
        auto source = Open("source", flags);
        ASSERT_TRUE(source);
        CTransaction* txn = source->BeginTransaction(0);
        {
            // The inner block ends the tables and cursors before the transaction they were opened
            // with is committed.
            CTable table;
            table.Open(source.get(), L"t", txn, 0);
            std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
            for (int i = 0; i < 40; ++i)
            {
                // Six of the forty values (0, 7, 14, 21, 28 and 35) are over 1500 characters long,
                // the others 21 or 22, so the log carries both long and short records.
                std::string value = std::string(i % 7 == 0 ? 1500 : 20, 'v') + std::to_string(i);
                VCM::CDataBuffer k = Buffer("key" + std::to_string(i)), r = Buffer(value);
                cursor->Add(k, r, false);
                expected["key" + std::to_string(i)] = value;
            }
            VCM::CDataBuffer k = Buffer("key3"), r, updated = Buffer("changed");
            // Update and Delete name no key: they act on the record that the read just before them
            // made current.
            ASSERT_TRUE(cursor->GetEqual(k, r, true));
            cursor->Update(updated, false);
            expected["key3"] = "changed";
            k = Buffer("key4");
            ASSERT_TRUE(cursor->GetEqual(k, r, true));
            cursor->Delete(false);
            expected.erase("key4");

            CTable numbered;
            numbered.Open(source.get(), L"numbered", txn, TABLE_AUTO_INCREMENT);
            std::unique_ptr<CCursor> counter(numbered.GetCursor(txn));
            for (int i = 0; i < 5; ++i)
            {
                // The key goes in empty and the record starts with four zero bytes; the
                // auto-increment table gives out the number. Five adds use up 1 to 5.
                VCM::CDataBuffer nk, nr = Buffer(std::string(4, '\0') + "n");
                counter->Add(nk, nr, false);
            }
            counter.reset();

            CTable blobs;
            blobs.Open(source.get(), L"blobs", txn, TABLE_NO_ADD_LOG);
            // 5, 6 and 7 identify the stream; MakeKey gets the same three numbers on the copy to
            // find its record.
            VDB::CBinWritePeerNative peer(&blobs, txn, 5, 6, 7);
            peer.Write(reinterpret_cast<const unsigned char*>(blob.data()), blob.size());
            peer.Close();
        }
        txn->Commit(false, nullptr);

        txn = source->BeginTransaction(0);
        {
            CTable table;
            table.Open(source.get(), L"t", txn, 0);
            std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
            VCM::CDataBuffer k = Buffer("never"), r = Buffer("there");
            cursor->Add(k, r, false);
        }
        // The pending operations are flushed before the abort, so the replay has to leave them out
        // because of how the transaction ended, not because they were still waiting.
        txn->FlushPendingTableOps();
        txn->Abort();
        // Checked on the source first, so that a difference found later on the copy comes from the
        // replay.
        EXPECT_EQ(expected, TEST::TableRecords(source.get(), L"t"));
    }

    auto copy = Open("copy", flags);
    ASSERT_TRUE(copy);
    CLogFile missing;
    // Result 3 stands for a name with no log behind it, 0 for a log that was applied, and 1, at
    // the end of the test, for a log already taken.
    EXPECT_EQ(3, missing.ReApply(copy.get(), Wide(m_dir.Sub("nothing")), m_blobs));
    CLogFile replay;
    ASSERT_EQ(0, replay.ReApply(copy.get(), Wide(m_dir.Sub("source")), m_blobs));
    EXPECT_EQ(expected, TEST::TableRecords(copy.get(), L"t"));
    // The serial number is held by the database and by its log, and the two must have moved to the
    // same value.
    EXPECT_EQ(2u, copy->GetLogSerialNo());
    EXPECT_EQ(2u, copy->GetLog()->GetSerialNo());

    CTable blobs;
    blobs.Open(copy.get(), L"blobs", nullptr, 0);
    CCursor cursor(&blobs, nullptr);
    VCM::CDataBuffer key, record;
    VDB::CBinWritePeerNative::MakeKey(5, 6, 7, key);
    ASSERT_TRUE(cursor.GetEqual(key, record, false));
    unsigned long long first = 0;
    unsigned long length = 0;
    // The record does not hold the stream itself, only where it starts and how long it is; the
    // reader gets both values.
    ASSERT_TRUE(VDB::CBinWritePeerNative::ParseRecord(record, first, length));
    ASSERT_EQ(blob.size(), length);
    // The reader is given back with Release, not delete. An ASSERT between here and there would
    // return early and leak it.
    auto* reader = new VDB::CBinReadPeerNative(&blobs, first, length);
    std::string read;
    unsigned char chunk[700];
    for (unsigned long n; (n = reader->Read(chunk, sizeof chunk)) > 0;)
        read.append(reinterpret_cast<char*>(chunk), n);
    reader->Release();
    EXPECT_EQ(blob, read);

    // The replayed numbers stay taken: the next add on the copy gets 6.
    EXPECT_EQ(5u, TEST::TableRecords(copy.get(), L"numbered").size());
    {
        CTransaction* txn = copy->BeginTransaction(0);
        CTable numbered;
        numbered.Open(copy.get(), L"numbered", txn, TABLE_AUTO_INCREMENT);
        std::unique_ptr<CCursor> counter(numbered.GetCursor(txn));
        VCM::CDataBuffer nk, nr = Buffer(std::string(4, '\0') + "n");
        counter->Add(nk, nr, false);
        // The key is the number in four bytes, high byte first. The length is passed because the
        // literal starts with zero bytes.
        EXPECT_EQ(std::string("\0\0\0\6", 4), Bytes(nk));
        counter.reset();
        txn->Commit(false, nullptr);
    }

    CLogFile again;
    EXPECT_EQ(1, again.ReApply(copy.get(), Wide(m_dir.Sub("source")), m_blobs));
    // The refused replay must leave the records as they were.
    EXPECT_EQ(expected, TEST::TableRecords(copy.get(), L"t"));
}
