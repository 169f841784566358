/*
 * Checks the byte form of a switch record and its life in the database. Sample() builds the known
 * record the tests share: one compares its encoding byte by byte and decodes it, the next damages
 * bytes or entries and expects Decode() to refuse them. The last test stores, abandons, removes
 * and reads the record through transactions, once for each engine.
 */
#include "VRWWorkspaceFixture.h"

#include "vrw/VRWSwitchRecord.h"

namespace TARNIX::TEST
{

namespace
{

// The numbers make byte order and limits visible: 0x1234 and 0x01020304 have a different byte in
// each place, 0xFFFFFFFF is the highest 32-bit ID, and the two entries carry opposite flags.
VRW::TSwitchRecord Sample()
{
    VRW::TSwitchRecord record;
    record.m_eState = VRW::TSwitchRecord::STATE_SHELVED;
    record.m_nVersion = 0x1234;
    record.m_nOldStreamID = 5;
    record.m_nNewStreamID = 0x01020304;
    record.m_aEntries = {{11, false}, {0xFFFFFFFF, true}};
    return record;
}

TEST(SwitchRecordTest, EncodesToTheDocumentedBytesAndBack)
{
    const std::vector<unsigned char> bytes = Sample().Encode();
    // Asserted before the comparison below, because std::equal reads 24 bytes from the vector
    // without checking where it ends.
    ASSERT_EQ(24u + 16u, bytes.size());
    const unsigned char head[] = {'T', 'S', 'W', 'R', 1, 1, 0x12, 0x34, 0, 0, 0, 5,
                                  1,   2,   3,   4,   0, 0, 0,    2,    0, 0, 0, 11};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
    VRW::TSwitchRecord decoded;
    ASSERT_TRUE(decoded.Decode(bytes.data(), bytes.size()));
    EXPECT_EQ(0x1234, decoded.m_nVersion);
    EXPECT_EQ(0x01020304u, decoded.m_nNewStreamID);
    ASSERT_EQ(2u, decoded.m_aEntries.size());
    EXPECT_FALSE(decoded.m_aEntries[0].m_bUnshelved);
    EXPECT_TRUE(decoded.m_aEntries[1].m_bUnshelved);
    // Encoding again also covers what is not compared one by one, such as the state and the old
    // stream ID.
    EXPECT_EQ(bytes, decoded.Encode());
}

// Every damage a stored record can suffer is no record at all, and leaves the output alone.
TEST(SwitchRecordTest, RefusesEveryInvalidForm)
{
    const std::vector<unsigned char> good = Sample().Encode();
    struct TCase
    {
        const char* m_pName;
        void (*m_pDamage)(std::vector<unsigned char>&);
    };
    // Byte 16 is the top byte of the count, so 0x7F there claims 0x7F000002 entries in 40 bytes.
    // The last case turns the old stream ID 5 into 0x00010005 and leaves the stored crc as it was.
    const TCase cases[] = {
        {"empty", [](std::vector<unsigned char>& b) { b.clear(); }},
        {"cut short", [](std::vector<unsigned char>& b) { b.pop_back(); }},
        {"one byte more", [](std::vector<unsigned char>& b) { b.push_back(0); }},
        {"magic", [](std::vector<unsigned char>& b) { b[0] = 'X'; }},
        {"format", [](std::vector<unsigned char>& b) { b[4] = 2; }},
        {"state", [](std::vector<unsigned char>& b) { b[5] = 3; }},
        {"count too high", [](std::vector<unsigned char>& b) { b[16] = 0x7F; }},
        {"crc", [](std::vector<unsigned char>& b) { b.back() ^= 1; }},
        {"content under the crc", [](std::vector<unsigned char>& b) { b[9] ^= 1; }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        std::vector<unsigned char> bytes = good;
        c.m_pDamage(bytes);
        VRW::TSwitchRecord record;
        // 77 differs from the encoded 0x1234, so a Decode() that filled in fields before refusing
        // would show.
        record.m_nVersion = 77;
        EXPECT_FALSE(record.Decode(bytes.data(), bytes.size()));
        EXPECT_EQ(77, record.m_nVersion);
    }
    // Entries that encode but break the rules: an ID 0, an ID twice.
    for (const std::vector<VRW::TSwitchRecord::TEntry>& entries :
         {std::vector<VRW::TSwitchRecord::TEntry>{{0, false}},
          std::vector<VRW::TSwitchRecord::TEntry>{{4, false}, {4, true}}})
    {
        VRW::TSwitchRecord bad = Sample();
        bad.m_aEntries = entries;
        // No byte is damaged after encoding, so the entries themselves are the reason to refuse.
        // ID 4 counts as a duplicate although its two flags differ.
        const std::vector<unsigned char> bytes = bad.Encode();
        VRW::TSwitchRecord record;
        EXPECT_FALSE(record.Decode(bytes.data(), bytes.size()));
    }
}

// The record lives in the config record of a database of either engine, beside its other
// properties, and goes when removed.
class CSwitchRecordStoreTest : public CWorkspaceEngineTest
{
};

TEST_P(CSwitchRecordStoreTest, StoresReadsAndRemovesBesideTheOtherProperties)
{
    MakeWorkspace(GetParam());
    VRW::CWorkspacePtr attached(&Workspace());
    VRW::TSwitchRecord read;
    EXPECT_FALSE(VRW::ReadSwitchRecord(DB(), nullptr, read));
    const VRW::TSwitchRecord sample = Sample();
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        ASSERT_TRUE(VRW::WriteSwitchRecord(DB(), txn, &sample));
        txn.Commit();
    }
    ASSERT_TRUE(VRW::ReadSwitchRecord(DB(), nullptr, read));
    EXPECT_EQ(sample.Encode(), read.Encode());
    {
        // An abandoned transaction leaves the stored record as it was.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        // A null record asks for removal; the abort below has to undo it.
        ASSERT_TRUE(VRW::WriteSwitchRecord(DB(), txn, nullptr));
        txn.Abort();
    }
    ASSERT_TRUE(VRW::ReadSwitchRecord(DB(), nullptr, read));
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        ASSERT_TRUE(VRW::WriteSwitchRecord(DB(), txn, nullptr));
        txn.Commit();
    }
    EXPECT_FALSE(VRW::ReadSwitchRecord(DB(), nullptr, read));
    // The other properties of the config record are untouched.
    VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, nullptr);
    VDB::TReposConfigRecord config;
    ASSERT_TRUE(it.GetFirst(&config));
    unsigned int repos = 0;
    EXPECT_TRUE(VRW::GetConfigProperty32(config, VRW::WSCONFIG_REPOS_ID, repos));
}

INSTANTIATE_TEST_SUITE_P(Engines, CSwitchRecordStoreTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
