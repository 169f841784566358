#include "vdb/VDBBinPeerNative.h"
#include "common/TestTempDir.h"
#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

using namespace TARNIX;

namespace
{

class BinPeerNativeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VCM::CString path(m_dir.Sub("db").c_str());
        ASSERT_TRUE(m_db.Initialise(path.wc_str(), 64, TDB::DB_CREATE, nullptr));
        ASSERT_NE(nullptr, m_db.GetBinaryFile());
        TDB::CTransaction* txn = m_db.BeginTransaction(0);
        m_table.Open(&m_db, L"blobs", txn, TDB::TABLE_NO_ADD_LOG);
        txn->Commit(false, nullptr);
    }

    std::string Blob(size_t n, unsigned int seed)
    {
        std::mt19937 rng(seed);
        std::string out(n, 0);
        for (char& c : out)
            c = static_cast<char>(rng());
        return out;
    }

    void Store(TDB::CTransaction* txn, unsigned int file, unsigned int stream,
               unsigned int revision, const std::string& data, size_t piece)
    {
        VDB::CBinWritePeerNative peer(&m_table, txn, file, stream, revision);
        for (size_t at = 0; at < data.size(); at += piece)
            peer.Write(reinterpret_cast<const unsigned char*>(data.data()) + at,
                       std::min(piece, data.size() - at));
        peer.Close();
    }

    // The blob under a key read back in pieces of `ask` bytes; false when none is recorded.
    bool Load(unsigned int file, unsigned int stream, unsigned int revision, size_t ask,
              std::string& out)
    {
        VCM::CDataBuffer key, record;
        VDB::CBinWritePeerNative::MakeKey(file, stream, revision, key);
        TDB::CCursor cursor(&m_table, nullptr);
        if (!cursor.GetEqual(key, record, false))
            return false;
        unsigned long long first = 0;
        unsigned long length = 0;
        EXPECT_TRUE(VDB::CBinWritePeerNative::ParseRecord(record, first, length));
        auto* peer = new VDB::CBinReadPeerNative(&m_table, first, length);
        std::vector<unsigned char> buffer(ask);
        for (int pass = 0; pass < 2; ++pass)
        {
            out.clear();
            unsigned long n;
            while ((n = peer->Read(buffer.data(), static_cast<unsigned long>(ask))) > 0)
            {
                EXPECT_LE(n, 500u);
                out.append(reinterpret_cast<char*>(buffer.data()), n);
            }
            peer->Rewind();
        }
        const void* data = nullptr;
        unsigned long got = 0;
        EXPECT_FALSE(peer->FastRead(data, got));
        peer->Release();
        return true;
    }

    unsigned int BinaryPagesInUse()
    {
        unsigned int n = 0;
        for (unsigned long long p = 1; p <= m_db.GetBinaryFile()->GetPageCount(); ++p)
            n += m_db.GetBinaryFile()->IsPageInUse(p) ? 1 : 0;
        return n;
    }

    TEST::CTempDir m_dir;
    TDB::CDatabase m_db;
    TDB::CTable m_table;
};

TEST_F(BinPeerNativeTest, BlobsOfEverySizeReadBackWhole)
{
    struct
    {
        size_t size, piece, ask;
    } cases[] = {{0, 1, 64},    {1, 1, 64},        {499, 7, 1000},         {500, 500, 500},
                 {501, 100, 3}, {5000, 4096, 512}, {123457, 65536, 100000}};
    unsigned int revision = 1;
    TDB::CTransaction* txn = m_db.BeginTransaction(0);
    for (const auto& c : cases)
        Store(txn, 9, 2, revision++, Blob(c.size, static_cast<unsigned int>(c.size)), c.piece);
    txn->Commit(false, nullptr);
    revision = 1;
    for (const auto& c : cases)
    {
        std::string read;
        ASSERT_TRUE(Load(9, 2, revision++, c.ask, read)) << c.size;
        EXPECT_EQ(Blob(c.size, static_cast<unsigned int>(c.size)), read) << c.size;
    }
}

TEST_F(BinPeerNativeTest, RemovalsFreeThePagesAndTouchOnlyTheirKeys)
{
    unsigned int empty = BinaryPagesInUse();
    TDB::CTransaction* txn = m_db.BeginTransaction(0);
    for (unsigned int revision = 1; revision <= 3; ++revision)
        Store(txn, 4, 1, revision, Blob(1200, revision), 300);
    Store(txn, 4, 2, 1, Blob(700, 9), 700);
    Store(txn, 5, 1, 1, Blob(700, 10), 700);
    txn->Commit(false, nullptr);
    unsigned int stored = BinaryPagesInUse();
    EXPECT_EQ(empty + 3 * 3 + 2 + 2, stored);

    txn = m_db.BeginTransaction(0);
    VDB::CBinWritePeerNative one(&m_table, txn, 4, 1, 2);
    EXPECT_TRUE(one.RevisionDataExists());
    one.RemoveData();
    EXPECT_FALSE(one.RevisionDataExists());
    txn->Commit(false, nullptr);
    EXPECT_EQ(stored - 3, BinaryPagesInUse());

    txn = m_db.BeginTransaction(0);
    VDB::CBinWritePeerNative all(&m_table, txn, 4, 1, 0);
    all.RemoveAllRevisions();
    txn->Commit(false, nullptr);
    std::string read;
    EXPECT_FALSE(Load(4, 1, 1, 100, read));
    EXPECT_FALSE(Load(4, 1, 3, 100, read));
    ASSERT_TRUE(Load(4, 2, 1, 100, read));
    EXPECT_EQ(Blob(700, 9), read);
    ASSERT_TRUE(Load(5, 1, 1, 100, read));
    EXPECT_EQ(Blob(700, 10), read);
    EXPECT_EQ(empty + 4, BinaryPagesInUse());
}

TEST_F(BinPeerNativeTest, AbortedBlobLeavesNoPagesAndNoRecord)
{
    unsigned int before = BinaryPagesInUse();
    TDB::CTransaction* txn = m_db.BeginTransaction(0);
    Store(txn, 1, 1, 1, Blob(3000, 1), 1000);
    {
        // A peer given up without Close records nothing.
        VDB::CBinWritePeerNative dropped(&m_table, txn, 1, 1, 2);
        std::string data = Blob(800, 2);
        dropped.Write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }
    txn->Abort();
    std::string read;
    EXPECT_FALSE(Load(1, 1, 1, 100, read));
    EXPECT_FALSE(Load(1, 1, 2, 100, read));
    EXPECT_EQ(before, BinaryPagesInUse());
}

} // namespace
