#define OPENSSL_SUPPRESS_DEPRECATED // the tests swap the random method to make it fail

#include "vcm/VCMDigest.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::VCM;

namespace
{

std::string Hex(const unsigned char* data, size_t length)
{
    return std::string(CHexDump(data, static_cast<unsigned long>(length)).utf8_str());
}

// FIPS 180 test messages with their SHA-1 and SHA-256 values.
struct TVector
{
    std::string message;
    const char* sha1;
    const char* sha256;
};

const TVector kVectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

} // namespace

TEST(VCMDigest, FipsVectorsWholeAndInPieces)
{
    for (const TVector& v : kVectors)
    {
        SCOPED_TRACE(v.message.substr(0, 20));
        const auto* bytes = reinterpret_cast<const unsigned char*>(v.message.data());

        CSHA1Digest sha1;
        sha1.Init();
        sha1.Update(bytes, static_cast<unsigned long>(v.message.size()));
        EXPECT_EQ(Hex(sha1.GetDigest().GetData(), 20), v.sha1);

        // Uneven pieces must give the same value as one call.
        CSHA256Digest sha256;
        sha256.Init();
        size_t pos = 0;
        for (size_t piece = 1; pos < v.message.size(); piece = piece * 3 + 1)
        {
            const size_t n = std::min(piece, v.message.size() - pos);
            sha256.Update(bytes + pos, static_cast<unsigned long>(n));
            pos += n;
        }
        EXPECT_EQ(Hex(sha256.GetDigest().GetData(), 32), v.sha256);
        EXPECT_EQ(std::string(CSHA256HashHexDump(sha256.GetDigest().GetData()).utf8_str()),
                  v.sha256);
    }
}

// Digest objects made and dropped one after another on a thread take over the engine state
// the last one left, in whatever state: finished, fed halfway and dropped, never started,
// finished on another thread. Each value is the one of its own input alone, on the first
// thread as on two more running at once.
TEST(VCMDigest, DigestsOneAfterAnotherGiveTheirOwnValues)
{
    enum TLeft
    {
        LEFT_FINISHED,
        LEFT_HALFWAY,
        LEFT_UNSTARTED,
        LEFT_FINISHED_ELSEWHERE
    };
    const auto run = [](std::vector<std::string>& failures)
    {
        for (int round = 0; round < 3; ++round)
            for (const TLeft left :
                 {LEFT_FINISHED, LEFT_HALFWAY, LEFT_UNSTARTED, LEFT_FINISHED_ELSEWHERE})
                for (const TVector& v : kVectors)
                {
                    const auto* bytes = reinterpret_cast<const unsigned char*>(v.message.data());
                    const auto size = static_cast<unsigned long>(v.message.size());
                    {
                        // What the object before leaves behind.
                        auto sha1 = std::make_unique<CSHA1Digest>();
                        auto sha256 = std::make_unique<CSHA256Digest>();
                        if (left != LEFT_UNSTARTED)
                        {
                            sha1->Init();
                            sha256->Init();
                            sha1->Update("garbage", 7);
                            sha256->Update("garbage", 7);
                        }
                        if (left == LEFT_FINISHED)
                        {
                            sha1->GetDigest();
                            sha256->GetDigest();
                        }
                        if (left == LEFT_FINISHED_ELSEWHERE)
                            std::thread(
                                [&]
                                {
                                    sha1->GetDigest();
                                    sha256->GetDigest();
                                })
                                .join();
                    }
                    CSHA1Digest sha1;
                    CSHA256Digest sha256;
                    if (round != 1) // once without Init: the first Update starts
                    {
                        sha1.Init();
                        sha256.Init();
                    }
                    sha1.Update(bytes, size);
                    sha256.Update(bytes, size);
                    if (Hex(sha1.GetDigest().GetData(), 20) != v.sha1 ||
                        Hex(sha256.GetDigest().GetData(), 32) != v.sha256)
                        failures.push_back(std::to_string(round) + "/" + std::to_string(left) +
                                           "/" + v.message.substr(0, 8));
                    // Started again on the same object, as before.
                    sha1.Init();
                    sha1.Update(bytes, size);
                    if (Hex(sha1.GetDigest().GetData(), 20) != v.sha1)
                        failures.push_back("again " + v.message.substr(0, 8));
                }
    };
    std::vector<std::string> here, first, second;
    std::thread a([&] { run(first); });
    std::thread b([&] { run(second); });
    run(here);
    a.join();
    b.join();
    EXPECT_TRUE(here.empty()) << here.front();
    EXPECT_TRUE(first.empty()) << first.front();
    EXPECT_TRUE(second.empty()) << second.front();
}

TEST(VCMDigest, ResultIsTakenOnceAndInitRestarts)
{
    // Never initialised: the digest of no input; asking again returns the same value.
    CSHA1Digest never;
    const TSHA1Digest first = never.GetDigest();
    EXPECT_EQ(Hex(first.GetData(), 20), kVectors[0].sha1);
    EXPECT_TRUE(never.GetDigest() == first);

    // Bytes fed after the result was taken could no longer count: refused, not lost silently.
    CSHA1Digest digest;
    digest.Init();
    digest.Update("ab", 2);
    const TSHA1Digest partial = digest.GetDigest();
    EXPECT_THROW(digest.Update("c", 1), EBaseException);
    EXPECT_TRUE(digest.GetDigest() == partial);

    // Init starts over at any time, also in the middle of a computation.
    digest.Init();
    digest.Update("zzz", 3);
    digest.Init();
    digest.Update("abc", 3);
    EXPECT_EQ(Hex(digest.GetDigest().GetData(), 20), kVectors[1].sha1);

    CSHA256Digest sha256;
    EXPECT_EQ(Hex(sha256.GetDigest().GetData(), 32), kVectors[0].sha256);
    EXPECT_THROW(sha256.Update("a", 1), EBaseException);
}

TEST(VCMDigest, ValuesCompareAsUnsignedBytes)
{
    TSHA1Digest low, high;
    low.Zero();
    high.Zero();
    EXPECT_TRUE(low.IsZero());
    low.m_abyDigest[0] = 0x7F;
    high.m_abyDigest[0] = 0x80;
    EXPECT_FALSE(low.IsZero());
    EXPECT_TRUE(high > low);
    EXPECT_TRUE(low < high);
    EXPECT_TRUE(low != high);

    // The last byte counts as much as the first.
    TSHA1Digest copy = low;
    EXPECT_TRUE(copy == low);
    copy.m_abyDigest[19] = 1;
    EXPECT_TRUE(copy != low);
    EXPECT_TRUE(low < copy);

    unsigned char raw[32];
    for (int i = 0; i < 32; ++i)
        raw[i] = static_cast<unsigned char>(0xE0 + i);
    TSHA256Digest a, b;
    a = raw;
    b.Zero();
    EXPECT_TRUE(b < a);
    b = a;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(memcmp(a.GetData(), raw, 32), 0);
}

TEST(VCMDigest, HexDump)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0x10};
    EXPECT_EQ(Hex(bytes, 3), "00ab10");
    EXPECT_EQ(Hex(bytes, 0), "");
    unsigned char all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<unsigned char>(i);
    const std::string text = Hex(all, 256);
    ASSERT_EQ(text.size(), 512u);
    EXPECT_EQ(text.substr(0, 6), "000102");
    EXPECT_EQ(text.substr(506), "fdfeff");
    EXPECT_EQ(CSHA1HashHexDump(all).length(), 40u);
}

TEST(VCMDigest, IdentityValue)
{
    const CIdentity empty;
    EXPECT_TRUE(empty.IsEmpty());

    CIdentity a, b;
    a.Generate();
    b.Generate();
    EXPECT_FALSE(a.IsEmpty());
    EXPECT_TRUE(a != b);

    CIdentity copy(a);
    EXPECT_TRUE(copy == a);
    CIdentity raw(a.GetData());
    EXPECT_TRUE(raw == a);
    copy = std::as_const(copy); // self-assignment keeps the value
    EXPECT_TRUE(copy == a);
    copy = empty;
    EXPECT_TRUE(copy.IsEmpty());

    // Many identities from one machine never collide.
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        CIdentity id;
        id.Generate();
        EXPECT_TRUE(seen.insert(Hex(id.GetData(), 20)).second);
    }
}

namespace
{

int FailingBytes(unsigned char*, int)
{
    return 0;
}

int FailingStatus()
{
    return 0;
}

// Installs a random method that always fails, for the lifetime of the object.
class CFailingRandom
{
public:
    CFailingRandom()
    {
        m_tMethod = *RAND_OpenSSL();
        m_tMethod.bytes = FailingBytes;
        m_tMethod.status = FailingStatus;
        RAND_set_rand_method(&m_tMethod);
    }
    ~CFailingRandom() { RAND_set_rand_method(RAND_OpenSSL()); }

private:
    RAND_METHOD m_tMethod; // copy of the default method with failing byte generation
};

} // namespace

TEST(VCMDigest, RandomFailureRaisesAndLeavesIdentityUnchanged)
{
    unsigned char buffer[16] = {};
    GenerateRandomBytes(buffer, sizeof(buffer));
    GenerateRandomBytes(buffer, 0);

    CIdentity id;
    id.Generate();
    const CIdentity before(id);
    {
        CFailingRandom failing;
        try
        {
            GenerateRandomBytes(buffer, sizeof(buffer));
            FAIL() << "a failing generator must not pass as success";
        }
        catch (const EBaseException& e)
        {
            EXPECT_NE(e.GetErrorMessage().Find(L"random"), -1);
        }
        EXPECT_THROW(id.Generate(), EBaseException);
    }
    EXPECT_TRUE(id == before);
    GenerateRandomBytes(buffer, sizeof(buffer)); // the default generator is back
}

// Hashing beside the feeder gives the value of the plain digest for inputs shorter than one
// piece, across piece ends and many pieces long, fed in pieces of any size; Init in the middle
// starts again, and a digest dropped while its thread still hashes goes without harm.
TEST(VCMDigest, BackgroundHashGivesThePlainValue)
{
    std::mt19937 rng(3);
    std::vector<unsigned char> bytes(3 * 1024 * 1024 + 17);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(rng());
    for (size_t length : {size_t(0), size_t(1), size_t(262143), size_t(262144), size_t(262145),
                          size_t(1048576), bytes.size()})
    {
        CSHA1Digest plain;
        plain.Update(bytes.data(), static_cast<unsigned long>(length));
        CSHA1Digest background;
        background.SetBackground(true);
        for (size_t at = 0; at < length;)
        {
            const size_t n = std::min<size_t>(length - at, 1 + rng() % 100000);
            background.Update(bytes.data() + at, static_cast<unsigned long>(n));
            at += n;
        }
        EXPECT_TRUE(background.GetDigest() == plain.GetDigest()) << length;
        EXPECT_TRUE(background.GetDigest() == plain.GetDigest()) << length;
        EXPECT_THROW(background.Update(bytes.data(), 1), ECryptoError);
    }
    // Restarted in the middle: only the bytes after Init count.
    CSHA1Digest restarted;
    restarted.SetBackground(true);
    restarted.Update(bytes.data(), 2000000);
    restarted.Init();
    restarted.Update(bytes.data() + 5, 700000);
    CSHA1Digest plain;
    plain.Update(bytes.data() + 5, 700000);
    EXPECT_TRUE(restarted.GetDigest() == plain.GetDigest());
    {
        CSHA1Digest dropped;
        dropped.SetBackground(true);
        dropped.Update(bytes.data(), static_cast<unsigned long>(bytes.size()));
    }
}

// Blocks taken over whole and bytes copied in, in any mix, give the digest of the bytes in
// the order they came; without hashing beside the feeder a block is fed as Update feeds it.
TEST(VCMDigest, BlocksTakenOverKeepTheOrderOfTheBytes)
{
    std::mt19937 rng(11);
    std::vector<unsigned char> bytes(3 * 1024 * 1024 + 4321);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(rng());
    for (const bool background : {true, false})
    {
        CSHA1Digest plain;
        CSHA1Digest mixed;
        mixed.SetBackground(background);
        mixed.Init();
        for (size_t at = 0, turn = 0; at < bytes.size(); ++turn)
        {
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + rng() % 300000);
            plain.Update(bytes.data() + at, static_cast<unsigned long>(n));
            if (turn % 3 == 0)
                mixed.Update(bytes.data() + at, static_cast<unsigned long>(n));
            else
            {
                VCM::TDigestBlock block = mixed.TakeBlock(n);
                ASSERT_GE(block.size(), n);
                std::memcpy(block.data(), bytes.data() + at, n);
                mixed.UpdateBlock(std::move(block), n);
            }
            at += n;
        }
        EXPECT_TRUE(mixed.GetDigest() == plain.GetDigest()) << background;
    }
}
