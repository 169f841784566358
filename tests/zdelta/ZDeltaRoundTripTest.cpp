// Round trips through the compressor and decompressor: random and real file pairs of every
// size class, every output buffer size the one-shot functions allow, the streaming calls at
// every level, and corrupted or hostile deltas.
#include "ZDeltaTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>

using namespace TARNIX::TEST::ZD;

namespace
{

TBytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A source file of the codec, as a real file. The test data folder tests/data (which need not
// exist) is tried first, then this file's own path, which the build may give relative to the
// build folder, one level above the test program.
TBytes ReadSource(const std::string& name)
{
    std::vector<std::string> dirs;
    if (const char* data = std::getenv("TARNIX_TEST_DATA"))
    {
        const std::string d = data;
        dirs.push_back(d.substr(0, d.rfind('/')) + "/../src/zdelta/");
    }
    std::string self = __FILE__;
    self = self.substr(0, self.rfind('/')) + "/../../src/zdelta/";
    if (!self.empty() && self[0] != '/')
    {
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n > 0)
        {
            std::string e(exe, static_cast<size_t>(n));
            e = e.substr(0, e.rfind('/'));
            dirs.push_back(e.substr(0, e.rfind('/')) + "/" + self);
        }
    }
    dirs.push_back(self);
    for (const std::string& d : dirs)
    {
        TBytes b = ReadFile(d + name);
        if (!b.empty())
            return b;
    }
    return {};
}

// Compresses target against ref with the streaming calls, feeding input in inStep pieces and
// taking output in outStep pieces, with flush requests sprinkled in when flushEvery is set.
TBytes StreamCompress(const TBytes& ref, const TBytes& target, int level, int weight, bool framed,
                      size_t inStep, size_t outStep, int flushKind = ZD_NO_FLUSH, int memLevel = 8)
{
    zd_codec_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    strm.ref_data = ref.data();
    strm.ref_left = ref.size();
    strm.ref_count = ref.empty() ? 0 : 1;
    EXPECT_EQ(ZD_OK, zd_deflateInit2_(&strm, level, ZD_METHOD, framed ? 15 : -15, memLevel, weight,
                                      ZDLIB_VERSION, sizeof(strm)));
    TBytes out;
    TBytes chunk(outStep);
    size_t fed = 0;
    int st = ZD_OK;
    for (int guard = 0; guard < 50000000 && st != ZD_STREAM_END; ++guard)
    {
        int flush = ZD_NO_FLUSH;
        if (strm.input_left == 0)
        {
            if (fed < target.size())
            {
                strm.input = target.data() + fed;
                strm.input_left = static_cast<uint32_t>(std::min(inStep, target.size() - fed));
                fed += strm.input_left;
                flush = flushKind;
            }
            else
                flush = ZD_FINISH;
        }
        strm.output = chunk.data();
        strm.output_left = static_cast<uint32_t>(chunk.size());
        st = zd_deflate(&strm, flush);
        out.insert(out.end(), chunk.data(), strm.output);
        if (st != ZD_OK && st != ZD_STREAM_END && st != ZD_BUF_ERROR)
        {
            ADD_FAILURE() << "deflate status " << st;
            break;
        }
    }
    EXPECT_EQ(ZD_STREAM_END, st);
    EXPECT_EQ(ZD_OK, zd_deflateEnd(&strm));
    return out;
}

TBytes BareDecode(const TBytes& ref, const TBytes& delta, size_t capacity)
{
    zd_codec_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    strm.ref_data = ref.data();
    strm.ref_left = ref.size();
    strm.ref_count = ref.empty() ? 0 : 1;
    EXPECT_EQ(ZD_OK, zd_inflateInit(&strm, 0));
    TBytes out(capacity + 1);
    strm.input = delta.data();
    strm.input_left = static_cast<uint32_t>(delta.size());
    strm.output = out.data();
    strm.output_left = static_cast<uint32_t>(out.size());
    EXPECT_EQ(ZD_STREAM_END, zd_inflate(&strm, ZD_FINISH));
    out.resize(strm.output_total);
    zd_inflateEnd(&strm);
    return out;
}

struct TPair
{
    std::string m_name;
    TBytes m_ref;
    TBytes m_target;
    double m_maxRatio; // delta size / target size must stay below this (0: no check)
};

std::vector<TPair> MakePairs()
{
    std::mt19937 rng(77);
    std::vector<TPair> pairs;
    const size_t sizes[] = {1, 2, 3, 200, 5000, 40000, 65535, 65536, 70000, 300000};
    for (size_t n : sizes)
    {
        const TBytes text = TextBytes(rng, n);
        const TBytes random = RandomBytes(rng, n);
        const std::string sz = std::to_string(n);
        pairs.push_back({"text-no-ref-" + sz, {}, text, 0});
        pairs.push_back({"random-no-ref-" + sz, {}, random, 0});
        pairs.push_back({"random-unrelated-" + sz, RandomBytes(rng, n), random, 0});
        pairs.push_back({"identical-" + sz, random, random, n >= 5000 ? 0.02 : 0});
        pairs.push_back(
            {"edited-" + sz, random, Edit(rng, random, 1 + n / 5000), n >= 5000 ? 0.2 : 0});
        pairs.push_back({"text-edited-" + sz, text, Edit(rng, text, 1 + n / 2000), 0});
        // The reference is read forward through a 64 KiB window: blocks moved further than
        // that are new data to the compressor, so only smaller pairs have a size bound.
        if (n >= 5000)
            pairs.push_back({"moved-blocks-" + sz, random, MoveBlocks(rng, random, 2000),
                             n <= 65536 ? 0.2 : 0});
    }
    // Incompressible new data interleaved with reference copies: blocks go out stored after
    // they matched the reference, so the pointers must be rolled back in step with the reader.
    {
        const TBytes ref = RandomBytes(rng, 100000);
        TBytes t;
        for (size_t at = 0; at + 40 < ref.size(); at += 997)
        {
            const TBytes fresh = RandomBytes(rng, 900);
            t.insert(t.end(), fresh.begin(), fresh.end());
            t.insert(t.end(), ref.begin() + static_cast<long>(at),
                     ref.begin() + static_cast<long>(at + 40));
        }
        pairs.push_back({"stored-blocks-with-matches", ref, t, 0});
    }
    // Real files: the codec's own sources, and one edited into the next.
    const TBytes a = ReadSource("ZDeltaDeflate.cpp");
    const TBytes b = ReadSource("ZDeltaInflate.cpp");
    pairs.push_back({"real-unrelated", a, b, 0});
    pairs.push_back({"real-edited", a, Edit(rng, a, 20), 0.1});
    pairs.push_back({"real-no-ref", {}, a, 0.5});
    // Over 1 MiB: an edited revision and one with moved blocks.
    {
        TBytes big = TextBytes(rng, 1200000);
        for (size_t i = 0; i < big.size(); i += 101)
            big[i] = static_cast<uint8_t>(rng());
        pairs.push_back({"large-edited", big, Edit(rng, big, 200), 0.1});
        pairs.push_back({"large-moved", big, MoveBlocks(rng, big, 20000), 0});
    }
    return pairs;
}

const std::vector<TPair>& Pairs()
{
    static const std::vector<TPair> pairs = MakePairs();
    return pairs;
}

} // namespace

TEST(ZDeltaRoundTrip, PairsOfEverySizeClass)
{
    ASSERT_FALSE(ReadSource("ZDeltaDeflate.cpp").empty()) << "real files not found";
    for (const TPair& p : Pairs())
    {
        TBytes delta;
        TBytes out;
        ASSERT_EQ(ZD_OK, Compress(p.m_ref, p.m_target, delta)) << p.m_name;
        ASSERT_EQ(ZD_OK, Uncompress(p.m_ref, delta, out)) << p.m_name;
        ASSERT_EQ(p.m_target, out) << p.m_name;
        if (p.m_maxRatio > 0)
        {
            EXPECT_LT(static_cast<double>(delta.size()),
                      p.m_maxRatio * static_cast<double>(p.m_target.size()))
                << p.m_name;
        }
        // Stored blocks bound the growth of incompressible data.
        EXPECT_LE(delta.size(), p.m_target.size() + 5 * (p.m_target.size() / 16000 + 1) + 6)
            << p.m_name;
        // The exact expected size passes the bound; one byte less fails.
        if (!p.m_target.empty() && p.m_target.size() < 100000)
        {
            EXPECT_EQ(ZD_OK, Uncompress(p.m_ref, delta, out, 0, p.m_target.size())) << p.m_name;
            EXPECT_EQ(ZD_DATA_ERROR, Uncompress(p.m_ref, delta, out, 0, p.m_target.size() - 1))
                << p.m_name;
        }
    }
}

TEST(ZDeltaRoundTrip, ReferenceAndTargetInOneBuffer)
{
    std::mt19937 rng(3);
    const TBytes data = TextBytes(rng, 150000);
    uint8_t* delta = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(ZD_OK,
              zd_compress1(data.data(), data.size(), data.data(), data.size(), &delta, &size));
    const TBytes d(delta, delta + size);
    std::free(delta);
    EXPECT_LT(d.size(), 1000u);
    TBytes out;
    ASSERT_EQ(ZD_OK, Uncompress(data, d, out));
    EXPECT_EQ(data, out);
}

// Every first capacity of the growing buffers gives the same target; the fixed-buffer calls
// succeed with exactly enough room and report ZD_BUF_ERROR with one byte less.
TEST(ZDeltaRoundTrip, EveryOutputBufferSize)
{
    std::mt19937 rng(9);
    const TBytes ref = TextBytes(rng, 9000);
    const TBytes target = Edit(rng, ref, 12);
    TBytes best;
    ASSERT_EQ(ZD_OK, Compress(ref, target, best));
    for (uint64_t cap = 1; cap <= best.size() + 2; cap += (cap < 64 ? 1 : 37))
    {
        TBytes delta;
        TBytes out;
        ASSERT_EQ(ZD_OK, Compress(ref, target, delta, cap)) << cap;
        ASSERT_EQ(ZD_OK, Uncompress(ref, delta, out)) << cap;
        ASSERT_EQ(target, out) << cap;
    }
    for (uint64_t cap = 1; cap <= target.size() + 2; cap += (cap < 64 ? 1 : 211))
    {
        TBytes out;
        ASSERT_EQ(ZD_OK, Uncompress(ref, best, out, cap)) << cap;
        ASSERT_EQ(target, out) << cap;
    }

    TBytes delta(best.size());
    uint64_t size = delta.size();
    ASSERT_EQ(ZD_OK, zd_compress(ref.data(), ref.size(), target.data(), target.size(), delta.data(),
                                 &size));
    EXPECT_EQ(best, TBytes(delta.begin(), delta.begin() + static_cast<long>(size)));
    size = delta.size() - 1;
    EXPECT_EQ(ZD_BUF_ERROR, zd_compress(ref.data(), ref.size(), target.data(), target.size(),
                                        delta.data(), &size));

    TBytes out(target.size());
    size = out.size();
    ASSERT_EQ(ZD_OK,
              zd_uncompress(ref.data(), ref.size(), out.data(), &size, best.data(), best.size()));
    EXPECT_EQ(target.size(), size);
    EXPECT_EQ(target, out);
    size = out.size() - 1;
    EXPECT_EQ(ZD_BUF_ERROR,
              zd_uncompress(ref.data(), ref.size(), out.data(), &size, best.data(), best.size()));
}

// Streaming at every level and weight, framed and bare, with input and output in small
// pieces and with flush requests between the pieces.
TEST(ZDeltaRoundTrip, StreamingLevelsWeightsAndFlushes)
{
    std::mt19937 rng(21);
    const TBytes ref = TextBytes(rng, 90000);
    const TBytes target = MoveBlocks(rng, Edit(rng, ref, 30), 7000);
    struct TCase
    {
        int m_level;
        int m_weight;
        bool m_framed;
        size_t m_in;
        size_t m_out;
        int m_flush;
    };
    std::vector<TCase> cases;
    for (int level = 0; level <= 9; ++level)
        cases.push_back({level, 7, true, 1 << 20, 1 << 20, ZD_NO_FLUSH});
    cases.push_back({7, 0, true, 1 << 20, 1 << 20, ZD_NO_FLUSH});
    cases.push_back({7, 8, true, 1 << 20, 1 << 20, ZD_NO_FLUSH});
    cases.push_back({7, 7, false, 1 << 20, 1 << 20, ZD_NO_FLUSH});
    cases.push_back({0, 7, false, 1 << 20, 1 << 20, ZD_NO_FLUSH});
    cases.push_back({7, 7, true, 1000, 7, ZD_NO_FLUSH});
    cases.push_back({2, 7, true, 3000, 100, ZD_SYNC_FLUSH});
    cases.push_back({7, 7, true, 5000, 64, ZD_PARTIAL_FLUSH});
    cases.push_back({5, 7, true, 20000, 1 << 16, ZD_FULL_FLUSH});
    cases.push_back({7, 7, false, 20000, 1 << 16, ZD_SYNC_FLUSH});
    for (const TCase& c : cases)
    {
        const std::string name = "level " + std::to_string(c.m_level) + " weight " +
                                 std::to_string(c.m_weight) + (c.m_framed ? " framed" : " bare") +
                                 " flush " + std::to_string(c.m_flush);
        const TBytes delta = StreamCompress(ref, target, c.m_level, c.m_weight, c.m_framed, c.m_in,
                                            c.m_out, c.m_flush);
        TBytes out;
        if (c.m_framed)
        {
            ASSERT_EQ(ZD_OK, Uncompress(ref, delta, out)) << name;
        }
        else
            out = BareDecode(ref, delta, target.size());
        ASSERT_EQ(target, out) << name;
        if (c.m_level == 0)
        {
            EXPECT_GE(delta.size(), target.size()) << name;
        }
        if (c.m_weight == 0)
        {
            // Literals only: no better than plain Huffman coding of the text.
            EXPECT_GT(delta.size(), target.size() / 2) << name;
        }
    }
}

// Tiny blocks (memory level 1) of incompressible bytes with short far reference copies: such
// blocks are cheaper stored, and the reference window moves during some of them. A block
// during which it moved must not go out stored: its pointers were rebased to the new window
// and putting them back to the block's start would leave writer and reader apart. And a
// reference match held across the end of a stored block must not be coded against the
// pointers that block put back.
TEST(ZDeltaRoundTrip, BlocksWhereTheReferenceWindowMoved)
{
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        std::mt19937 rng(seed);
        const TBytes ref = RandomBytes(rng, 100000);
        TBytes t(ref.begin() + 30000, ref.begin() + 36000);
        for (size_t k = 0; k < 1500; ++k)
            for (size_t region : {35000u, 55000u})
            {
                const TBytes fresh = RandomBytes(rng, 20);
                t.insert(t.end(), fresh.begin(), fresh.end());
                const size_t at = region + 13 * k;
                t.insert(t.end(), ref.begin() + static_cast<long>(at),
                         ref.begin() + static_cast<long>(at + 4));
            }
        const TBytes delta = StreamCompress(ref, t, 7, 7, true, 1 << 24, 1 << 24, ZD_NO_FLUSH, 1);
        TBytes out;
        ASSERT_EQ(ZD_OK, Uncompress(ref, delta, out)) << seed;
        ASSERT_EQ(t, out) << seed;
    }
}

// Corrupted deltas: a changed byte or a cut either fails, or (when only padding bits changed)
// still gives the right target. Never a wrong target with status 0.
TEST(ZDeltaRoundTrip, CorruptDeltasNeverDecodeWrongly)
{
    std::mt19937 rng(31);
    const TBytes ref = TextBytes(rng, 20000);
    const TBytes target = Edit(rng, ref, 15);
    TBytes delta;
    ASSERT_EQ(ZD_OK, Compress(ref, target, delta));
    for (int i = 0; i < 400; ++i)
    {
        TBytes bad = delta;
        const size_t at = rng() % bad.size();
        if (i % 4 == 0)
            bad.resize(at);
        else
            bad[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
        TBytes out;
        const int st = Uncompress(ref, bad, out);
        if (st == ZD_OK)
        {
            ASSERT_EQ(target, out) << "byte " << at;
        }
        else
        {
            ASSERT_TRUE(st == ZD_DATA_ERROR || st == ZD_BUF_ERROR) << st;
        }
    }
    // Decoding against a different reference fails too (reference copies or checksum).
    TBytes other = ref;
    other[100] ^= 0xFF;
    TBytes out;
    EXPECT_NE(ZD_OK, Uncompress(other, delta, out));
    EXPECT_NE(ZD_OK, Uncompress({}, delta, out));
}

// A small delta that expands hugely: runs of one byte. The bound keeps the buffer small.
TEST(ZDeltaRoundTrip, ExpansionIsBounded)
{
    const TBytes target(3000000, 'x');
    TBytes delta;
    ASSERT_EQ(ZD_OK, Compress({}, target, delta));
    EXPECT_LT(delta.size(), 3000u);
    TBytes out;
    ASSERT_EQ(ZD_OK, Uncompress({}, delta, out));
    EXPECT_EQ(target, out);
    EXPECT_EQ(ZD_DATA_ERROR, Uncompress({}, delta, out, 0, 1000000));
}

// Bad arguments of the one-shot and streaming calls are refused, not followed.
TEST(ZDeltaRoundTrip, BadArguments)
{
    uint8_t* p = nullptr;
    uint64_t n = 0;
    const uint8_t byte = 0;
    EXPECT_EQ(ZD_STREAM_ERROR, zd_compress1(nullptr, 5, &byte, 1, &p, &n));
    EXPECT_EQ(ZD_STREAM_ERROR, zd_compress1(nullptr, 0, &byte, 1ull << 32, &p, &n));
    EXPECT_EQ(ZD_STREAM_ERROR, zd_uncompress1(&byte, 1ull << 32, &p, &n, &byte, 1));
    EXPECT_EQ(ZD_DATA_ERROR, zd_uncompress1(nullptr, 0, &p, &n, nullptr, 0));
    EXPECT_EQ(nullptr, p);

    zd_codec_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    EXPECT_EQ(ZD_STREAM_ERROR,
              zd_deflateInit2_(&strm, 10, ZD_METHOD, 15, 8, 7, ZDLIB_VERSION, sizeof(strm)));
    EXPECT_EQ(ZD_STREAM_ERROR,
              zd_deflateInit2_(&strm, 7, 8, 15, 8, 7, ZDLIB_VERSION, sizeof(strm)));
    EXPECT_EQ(ZD_STREAM_ERROR,
              zd_deflateInit2_(&strm, 7, ZD_METHOD, 16, 8, 7, ZDLIB_VERSION, sizeof(strm)));
    EXPECT_EQ(ZD_STREAM_ERROR,
              zd_deflateInit2_(&strm, 7, ZD_METHOD, 15, 0, 7, ZDLIB_VERSION, sizeof(strm)));
    EXPECT_EQ(ZD_STREAM_ERROR,
              zd_deflateInit2_(&strm, 7, ZD_METHOD, 15, 8, 9, ZDLIB_VERSION, sizeof(strm)));
    EXPECT_EQ(ZD_STREAM_ERROR, zd_inflateInit2_(&strm, 7, ZDLIB_VERSION, sizeof(strm)));
    EXPECT_EQ(ZD_STREAM_ERROR, zd_deflate(&strm, ZD_FINISH));
    EXPECT_EQ(ZD_STREAM_ERROR, zd_inflate(&strm, ZD_FINISH));
    EXPECT_EQ(ZD_STREAM_ERROR, zd_deflateEnd(&strm));
    EXPECT_EQ(ZD_STREAM_ERROR, zd_inflateEnd(&strm));

    // Ending a compression before it finished reports it.
    ASSERT_EQ(ZD_OK, zd_deflateInit(&strm, 7));
    uint8_t out[64];
    strm.input = &byte;
    strm.input_left = 1;
    strm.output = out;
    strm.output_left = sizeof(out);
    EXPECT_EQ(ZD_OK, zd_deflate(&strm, ZD_NO_FLUSH));
    EXPECT_EQ(ZD_DATA_ERROR, zd_deflateEnd(&strm));
}

TEST(ZDeltaRoundTrip, MemoryBufferHelpers)
{
    zd_membuf buf = {nullptr, nullptr, 0};
    EXPECT_EQ(0u, zd_alloc(&buf, 0));
    ASSERT_EQ(4u, zd_alloc(&buf, 4));
    const uint8_t text[] = "hello, delta";
    EXPECT_EQ(5u, zd_memcpy(&buf, text, 5));
    EXPECT_EQ(7u, zd_memcpy(&buf, text + 5, 7));
    EXPECT_GE(buf.capacity, 12u);
    EXPECT_EQ(0, std::memcmp(buf.start, text, 12));
    EXPECT_EQ(12, buf.position - buf.start);
    EXPECT_EQ(0u, zd_realloc(&buf, 0));
    const uint64_t cap = buf.capacity;
    EXPECT_EQ(cap, zd_free(&buf));
    EXPECT_EQ(0u, zd_free(&buf));
    EXPECT_EQ(1u, zd_adler32(0, nullptr, 0));
    EXPECT_EQ(0x11E60398u, zd_adler32(1, reinterpret_cast<const uint8_t*>("Wikipedia"), 9));
}
