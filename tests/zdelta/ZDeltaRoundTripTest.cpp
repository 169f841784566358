// Round trips through the compressor and decompressor: random and real file pairs of every
// size class, every output buffer size the one-shot functions allow, the streaming calls at
// every level, and corrupted or hostile deltas.
#include "ZDeltaTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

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

// Two alignments of target and reference taken in turns: 300 bytes from the front half, 20
// fresh bytes, 300 bytes from the back half, and so on.
TBytes TwoAlignments(std::mt19937& rng, const TBytes& ref)
{
    TBytes t;
    size_t a = 0;
    size_t b = ref.size() / 2;
    while (b + 300 <= ref.size())
    {
        t.insert(t.end(), ref.begin() + static_cast<long>(a),
                 ref.begin() + static_cast<long>(a + 300));
        a += 300;
        const TBytes fresh = RandomBytes(rng, 20);
        t.insert(t.end(), fresh.begin(), fresh.end());
        t.insert(t.end(), ref.begin() + static_cast<long>(b),
                 ref.begin() + static_cast<long>(b + 300));
        b += 300;
    }
    return t;
}

// Deltas written by an earlier version of the compressor, which chose matches and pointers
// by other rules. Stored deltas like these must decode for as long as the format lives.
const uint8_t kEditedText[] = {
    0x75, 0xD3, 0x6B, 0x09, 0x7F, 0xBD, 0xD8, 0xD8, 0x2B, 0x5F, 0xC3, 0x44, 0xAD, 0xD5, 0xBE,
    0x52, 0xD0, 0x6C, 0x05, 0x2B, 0x26, 0xFE, 0x9E, 0xE2, 0x6F, 0x8E, 0x54, 0x2D, 0x23, 0x8F,
    0x4E, 0xFB, 0xF1, 0xDE, 0xD2, 0x8F, 0x97, 0x13, 0x67, 0x1B, 0xB7, 0x2C, 0x66, 0xB0, 0xE4,
    0x3D, 0x7A, 0x3E, 0x6B, 0x39, 0x6A, 0xF7, 0xE4, 0x72, 0x25, 0x92, 0x6C, 0x86, 0xDE, 0x15,
    0xBB, 0x3F, 0x63, 0xBC, 0x59, 0x11, 0xA9, 0x7D, 0xC2, 0x47, 0xE1, 0x76, 0x1C, 0x3D, 0x78,
    0x6D, 0xD3, 0x9B, 0xA6, 0x89, 0xA0, 0x9F, 0x8E, 0xBE, 0xBF, 0xEF, 0x7D, 0x35, 0x5D, 0xEA,
    0x4E, 0x07, 0x32, 0xF6, 0xEA, 0x3A, 0xFA, 0x2B, 0xF4, 0xFB, 0x80, 0x3F, 0xC0, 0xE5, 0x0C,
    0x87, 0xA0, 0xEF, 0x1F, 0x20, 0x40, 0xAA, 0x18, 0xFF};
const uint8_t kTwoAlignments[] = {
    0x75, 0xD3, 0x2B, 0x0D, 0x7F, 0x47, 0x49, 0xF5, 0x78, 0xCD, 0x95, 0x7D, 0x83, 0xF3, 0x64, 0x38,
    0x3F, 0x76, 0x5A, 0xE8, 0xBC, 0x2F, 0x3E, 0xE6, 0xEC, 0x7C, 0x7C, 0xEF, 0x3B, 0x03, 0x93, 0xEF,
    0x29, 0xD0, 0xF7, 0x94, 0x8A, 0xEB, 0xA3, 0xBC, 0x1A, 0x17, 0xAB, 0xF0, 0xF4, 0x15, 0x33, 0xFF,
    0x0E, 0xBA, 0x3E, 0x73, 0x73, 0x82, 0x87, 0xCD, 0xDA, 0x8F, 0x35, 0x30, 0xF9, 0x9E, 0x02, 0x7D,
    0x4F, 0x99, 0x1F, 0xE3, 0xF0, 0xA8, 0xF8, 0xD5, 0x2B, 0x24, 0xA9, 0x97, 0xB6, 0xFD, 0xB1, 0x63,
    0xFF, 0x46, 0x6C, 0x0B, 0xD6, 0x7B, 0xC0, 0x0A, 0x03, 0x93, 0xEF, 0x29, 0xD0, 0xF7, 0x94, 0x4D,
    0xFD, 0x6A, 0xB5, 0x4F, 0x59, 0xF9, 0xFA, 0xA5, 0xEB, 0x43, 0xD2, 0x9D, 0x8A, 0xB3, 0xF5, 0x4B,
    0xF9, 0x56, 0x43, 0xBB, 0x0D, 0x35, 0x30, 0xF9, 0x9E, 0x02, 0x7D, 0x4F, 0x49, 0x1E, 0x7F, 0xE6,
    0xA8, 0xC6, 0x87, 0xDE, 0xFE, 0x3C, 0x39, 0xE8, 0x61, 0xFE, 0x4E, 0xD7, 0x07, 0x67, 0xF9, 0x70,
    0x60, 0x69, 0x4B, 0x03, 0x93, 0xEF, 0x29, 0xD0, 0xF7, 0x94, 0xCC, 0xB3, 0xD3, 0x15, 0xBC, 0x35,
    0x38, 0x49, 0xC2, 0x2E, 0x09, 0x27, 0x0C, 0xF8, 0x93, 0xED, 0x6F, 0xD0, 0x63, 0x05, 0x56, 0x34,
    0x32, 0x30, 0xF9, 0x9E, 0x02, 0x7D, 0x4F, 0xF9, 0xF5, 0x6B, 0xC9, 0xC3, 0x90, 0x37, 0x7F, 0xB5,
    0x8A, 0xF9, 0x32, 0xE5, 0xD8, 0xAB, 0xBB, 0x0E, 0xA6, 0xAF, 0x1F, 0xBD, 0x40, 0x53, 0x03, 0x93,
    0xEF, 0x29, 0xD0, 0xF7, 0x94, 0x59, 0x85, 0xFA, 0x86, 0xF9, 0xDA, 0xB7, 0x47, 0xCB, 0xB2, 0x93,
    0x5F, 0xB6, 0x19, 0x3E, 0xE3, 0x4E, 0xDE, 0x88, 0xB3, 0xE3, 0x15, 0x31, 0x30, 0xF9, 0x9E, 0x02,
    0x02, 0x57, 0x3C, 0xA3, 0xA2};
const uint8_t kNoReference[] = {
    0x75, 0xD3, 0x65, 0x54, 0x36, 0x49, 0x8E, 0x83, 0x30, 0x18, 0x45, 0xBC, 0xF7, 0x49, 0x16, 0xC9,
    0x1A, 0x9D, 0x82, 0xE5, 0xB0, 0x73, 0x51, 0xEC, 0x7C, 0x9A, 0xC4, 0xC1, 0xE9, 0x4C, 0x67, 0x70,
    0x97, 0xDB, 0xE9, 0x38, 0x43, 0xF9, 0xEE, 0xB3, 0x99, 0xC4, 0x98, 0x3F, 0x0B, 0x91, 0xE3, 0x75,
    0xE8, 0x3E, 0xB9, 0x92, 0x7F, 0x0E, 0x53, 0xF7, 0xC1, 0x47, 0x3D, 0xDD, 0x46, 0xC3, 0xD7, 0xB8,
    0x6A, 0x73, 0x9E, 0x3E, 0xF8, 0xFD, 0xA4, 0xAF, 0xD3, 0xC1, 0xD1, 0x16, 0xFC, 0x78, 0xE9, 0xF9,
    0xAF, 0x2D, 0x58, 0x58, 0x29, 0x25, 0xEF, 0x17, 0x73, 0x1A, 0xEE, 0xBC, 0x73, 0x86, 0x79, 0x74,
    0xE8, 0xFB, 0x6F, 0x3D, 0xF1, 0x63, 0x3A, 0x97, 0xC5, 0xE9, 0xC5, 0x4C, 0x5C, 0x84, 0x3C, 0x2D,
    0x98, 0xD7, 0x65, 0xE1, 0x6B, 0x78, 0x71, 0xF4, 0xC8, 0x17, 0x70, 0x28, 0x93, 0x18, 0xA7, 0x67,
    0xA2, 0x70, 0xD4, 0xBD, 0x1E, 0xB5, 0xE9, 0x34, 0x4F, 0x01, 0x87, 0x89, 0x5C, 0x16, 0x7D, 0x62,
    0x0B, 0xFB, 0x89, 0x81, 0xFC, 0x55, 0x33, 0x3B, 0xA7, 0x99, 0x83, 0x0E, 0x7B, 0xA4, 0x57, 0x6C,
    0x5B, 0x76, 0xC1, 0xE7, 0x6D, 0xF6, 0x44, 0xAD, 0x64, 0xC8, 0x49, 0x4A, 0x0B, 0xFB, 0xDD, 0x91,
    0x44, 0xC9, 0x97, 0x09, 0xE8, 0xE3, 0x85, 0x61, 0x5C, 0x75, 0x01, 0xF4, 0x26, 0x3C, 0xCD, 0xBC,
    0x9F, 0x22, 0x24, 0xAB, 0x3C, 0x8B, 0xAC, 0xDA, 0x52, 0xC1, 0xFA, 0x8B, 0xED, 0x9B, 0xAE, 0x27,
    0x0A, 0x73, 0x37, 0x16, 0x98, 0x05, 0xAC, 0xB0, 0xC0, 0x5F, 0x44, 0xBD, 0x16, 0x42, 0x88, 0xC7,
    0x64, 0xE8, 0x32, 0x25, 0x1F, 0x01, 0x0F, 0xAE, 0x2A, 0x6A, 0x9A, 0x99, 0x35, 0x73, 0x5B, 0x32,
    0x5D, 0xAA, 0x66, 0x33, 0x0B, 0x1D, 0x64, 0xEF, 0x12, 0x39, 0x03, 0x43, 0xF3, 0x94, 0xF5, 0xA7,
    0x99, 0x7F, 0xDA, 0x1C, 0x49, 0x2B, 0x10, 0x00, 0xB4, 0xB1, 0x94, 0xCC, 0x74, 0xD0, 0xFC, 0x23,
    0x82, 0xDD, 0x8C, 0xF7, 0x81, 0x61, 0x6B, 0x36, 0x9C, 0x2C, 0x28, 0x38, 0xC5, 0xED, 0xCF, 0xD0,
    0xFA, 0x3E, 0xB7, 0x22, 0x79, 0x92, 0xAF, 0xA3, 0x3F, 0x7F, 0x27, 0x8A, 0xE0, 0x9E, 0x1A, 0x2F,
    0x6B, 0x48, 0x54, 0x6F, 0xEC, 0xD3, 0x67, 0x83, 0x4A, 0x52, 0xE3, 0xEB, 0xC0, 0x19, 0x43, 0x1D,
    0x48, 0x8A, 0xE9, 0x83, 0x20, 0xE0, 0x1F, 0xB4, 0xDF, 0x0C, 0xE9, 0x51, 0x3F, 0xA4, 0xE2, 0x36,
    0xDB, 0xFA, 0x72, 0xCA, 0xC1, 0x48, 0x0E, 0x62, 0x29, 0xE9, 0x26, 0xFE, 0x94, 0x1E, 0x8C, 0xF2,
    0x47, 0x70, 0xB4, 0x26, 0x3F, 0x37, 0xC7, 0x09, 0x5F, 0x17, 0x56, 0x9D, 0x2B, 0x1B, 0xA1, 0xEF,
    0x42, 0xA5, 0xBD, 0xA8, 0x04, 0x0F, 0x79, 0x1C, 0x4C, 0x19, 0x33, 0xA2, 0x80, 0xC7, 0x44, 0x31,
    0xBE, 0xDD, 0xF7, 0x4E, 0x8A, 0x27, 0xEA, 0xD8, 0xB3, 0x9E, 0x16, 0xFA, 0x92, 0x88, 0x05, 0x1B,
    0x32, 0x35, 0xB8, 0xBD, 0x2B, 0x68, 0xF7, 0x3F, 0xD1, 0x19, 0x01, 0x1D, 0x59, 0x91, 0x41, 0x8E,
    0x1E, 0x6D, 0xA1, 0x00, 0x17, 0x9B, 0x4B, 0x65, 0xD7, 0xDE, 0x13, 0x80, 0xBA, 0xFD, 0x75, 0x4A,
    0x54, 0x86, 0xE4, 0x6C, 0xC1, 0x81, 0x1B, 0x7D, 0xAC, 0x35, 0xE8, 0xB4, 0x9B, 0xF9, 0x0D, 0x74,
    0x65, 0xA8, 0x94, 0x5C, 0x20, 0x8B, 0xFA, 0x5E, 0x39, 0xD9, 0x0B, 0x08, 0x0A, 0xBE, 0x99, 0x48,
    0x3D, 0x9C, 0xF7, 0x87, 0x2E, 0x7A, 0x9D, 0xF9, 0x26, 0xC8, 0xA5, 0xE4, 0xFB, 0x44, 0x87, 0xAC,
    0xFF, 0xAA, 0xE6, 0xF2, 0x0F, 0xE6, 0x3F, 0x0E, 0x19};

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
// Text from a small vocabulary fills both windows with long chains of equal strings. A copy
// that resumes after an insertion starts exactly at a reference pointer, however deep in its
// chain that candidate lies, and without a reference the target search still finds matches
// as long as deflate's at its default level.
TEST(ZDeltaRoundTrip, LongChainsOfRepeatedStrings)
{
    std::mt19937 rng(18);
    const TBytes ref = TextBytes(rng, 300000);
    TBytes target = ref;
    for (int i = 0; i < 60; ++i)
    {
        const size_t at = rng() % target.size();
        const TBytes ins = TextBytes(rng, 1 + rng() % 60);
        target.insert(target.begin() + static_cast<long>(at), ins.begin(), ins.end());
    }
    TBytes delta;
    TBytes out;
    ASSERT_EQ(ZD_OK, Compress(ref, target, delta));
    ASSERT_EQ(ZD_OK, Uncompress(ref, delta, out));
    EXPECT_EQ(target, out);
    EXPECT_LT(delta.size(), 900u);

    const TBytes text = TextBytes(rng, 200000);
    ASSERT_EQ(ZD_OK, Compress({}, text, delta));
    ASSERT_EQ(ZD_OK, Uncompress({}, delta, out));
    EXPECT_EQ(text, out);
    uLongf deflated = compressBound(static_cast<uLong>(text.size()));
    TBytes z(deflated);
    ASSERT_EQ(Z_OK,
              compress2(z.data(), &deflated, text.data(), static_cast<uLong>(text.size()), 7));
    EXPECT_LE(delta.size(), deflated);
}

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
// Random revisions built from reference copies along two alignments that wander, jump and skip
// deleted stretches, repeats of earlier target bytes, fresh text and fresh random bytes, at
// sizes that move both windows: every delta decodes to its target, through the one-shot calls
// and through the streaming calls at a random level, weight and buffer size.
TEST(ZDeltaRoundTrip, RandomRevisionsDecodeToTheirTarget)
{
    std::mt19937 rng(2024);
    for (int round = 0; round < 60; ++round)
    {
        const size_t refSize = rng() % 4 == 0 ? rng() % 2000 : 1000 + rng() % 150000;
        const TBytes ref = rng() % 2 ? TextBytes(rng, refSize) : RandomBytes(rng, refSize);
        const size_t targetSize = rng() % 160000;
        size_t at[2] = {0, refSize / 2};
        TBytes t;
        while (t.size() < targetSize)
        {
            const unsigned op = rng() % 10;
            size_t n = 1 + rng() % (op < 5 ? 3000 : 100);
            if (op < 5 && !ref.empty())
            {
                size_t& a = at[rng() % 2];
                if (rng() % 8 == 0)
                    a = rng() % ref.size();
                else if (rng() % 3 == 0)
                    a = std::min(ref.size() - 1, a + rng() % 300);
                n = std::min(n, ref.size() - a);
                t.insert(t.end(), ref.begin() + static_cast<long>(a),
                         ref.begin() + static_cast<long>(a + n));
                a = (a + n) % ref.size();
            }
            else if (op < 7)
            {
                const TBytes fresh = TextBytes(rng, n);
                t.insert(t.end(), fresh.begin(), fresh.end());
            }
            else if (op < 8 || t.empty())
            {
                const TBytes fresh = RandomBytes(rng, n);
                t.insert(t.end(), fresh.begin(), fresh.end());
            }
            else
            {
                const size_t from = rng() % t.size();
                const TBytes again(t.begin() + static_cast<long>(from),
                                   t.begin() + static_cast<long>(std::min(t.size(), from + n)));
                t.insert(t.end(), again.begin(), again.end());
            }
        }
        TBytes delta;
        TBytes out;
        ASSERT_EQ(ZD_OK, Compress(ref, t, delta)) << "round " << round;
        ASSERT_EQ(ZD_OK, Uncompress(ref, delta, out)) << "round " << round;
        ASSERT_EQ(t, out) << "round " << round;

        const int level = static_cast<int>(rng() % 10);
        const int weight = static_cast<int>(1 + rng() % 8);
        const TBytes bare =
            StreamCompress(ref, t, level, weight, false, 1 + rng() % 70000, 64 + rng() % 5000);
        ASSERT_EQ(t, BareDecode(ref, bare, t.size()))
            << "round " << round << " level " << level << " weight " << weight;
    }
}

// Deltas that an earlier compressor wrote from these inputs decode to the same targets.
TEST(ZDeltaRoundTrip, DeltasOfAnEarlierCompressorStillDecode)
{
    struct TCase
    {
        const char* m_name;
        TBytes m_ref;
        TBytes m_target;
        TBytes m_delta;
    };
    std::vector<TCase> cases;
    {
        std::mt19937 rng(11);
        TBytes ref = TextBytes(rng, 3000);
        TBytes target = Edit(rng, ref, 6);
        cases.push_back(
            {"edited text", ref, target, TBytes(std::begin(kEditedText), std::end(kEditedText))});
    }
    {
        std::mt19937 rng(12);
        TBytes ref = RandomBytes(rng, 5000);
        TBytes target = TwoAlignments(rng, ref);
        cases.push_back({"two alignments", ref, target,
                         TBytes(std::begin(kTwoAlignments), std::end(kTwoAlignments))});
    }
    {
        std::mt19937 rng(13);
        cases.push_back({"no reference",
                         {},
                         TextBytes(rng, 1500),
                         TBytes(std::begin(kNoReference), std::end(kNoReference))});
    }
    for (const TCase& c : cases)
    {
        TBytes out;
        ASSERT_EQ(ZD_OK, Uncompress(c.m_ref, c.m_delta, out)) << c.m_name;
        EXPECT_EQ(c.m_target, out) << c.m_name;
        // Today's compressor may choose other matches; what it writes decodes the same way.
        TBytes delta;
        ASSERT_EQ(ZD_OK, Compress(c.m_ref, c.m_target, delta)) << c.m_name;
        ASSERT_EQ(ZD_OK, Uncompress(c.m_ref, delta, out)) << c.m_name;
        EXPECT_EQ(c.m_target, out) << c.m_name;
    }
}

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
