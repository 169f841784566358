// The delta format as a reader sees it: streams written by hand with the fixed codes, and a
// model-based random test of the decoder against the hand encoder's plain model.
#include "ZDeltaTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TARNIX::TEST::ZD;

namespace
{

// Decodes through the streaming interface with input and output handed over in small pieces.
int StreamDecode(const TBytes& ref, const TBytes& delta, TBytes& out, size_t inStep, size_t outStep,
                 bool framed = true)
{
    zd_codec_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    strm.ref_data = ref.data();
    strm.ref_left = ref.size();
    strm.ref_count = ref.empty() ? 0 : 1;
    uint8_t dummy = 0;
    strm.input = delta.empty() ? &dummy : delta.data();
    int st = zd_inflateInit(&strm, framed ? 1 : 0);
    if (st != ZD_OK)
        return st;
    out.clear();
    size_t fed = 0;
    TBytes chunk(outStep);
    for (int guard = 0; guard < 10000000; ++guard)
    {
        if (strm.input_left == 0 && fed < delta.size())
        {
            strm.input = delta.data() + fed;
            strm.input_left = static_cast<uint32_t>(std::min(inStep, delta.size() - fed));
            fed += strm.input_left;
        }
        strm.output = chunk.data();
        strm.output_left = static_cast<uint32_t>(chunk.size());
        st = zd_inflate(&strm, ZD_NO_FLUSH);
        out.insert(out.end(), chunk.data(), strm.output);
        if (st == ZD_STREAM_END)
            break;
        if (st == ZD_BUF_ERROR && fed == delta.size() && strm.input_left == 0)
            break;
        if (st != ZD_OK && st != ZD_BUF_ERROR)
            break;
    }
    zd_inflateEnd(&strm);
    return st == ZD_STREAM_END ? ZD_OK : st;
}

} // namespace

TEST(ZDeltaFormat, EmptyTargetGivesTheEightByteDelta)
{
    TBytes delta;
    ASSERT_EQ(ZD_OK, Compress({}, {}, delta));
    EXPECT_EQ((TBytes{0x75, 0xD3, 0x03, 0x01, 0x00, 0x00, 0x00, 0x01}), delta);
    TBytes out{1, 2, 3};
    ASSERT_EQ(ZD_OK, Uncompress({}, delta, out));
    EXPECT_TRUE(out.empty());
    // The same with a reference: nothing to match, the delta does not change.
    ASSERT_EQ(ZD_OK, Compress(TBytes(1000, 7), {}, delta));
    EXPECT_EQ(8u, delta.size());
}

TEST(ZDeltaFormat, StatusTextsAndVersion)
{
    EXPECT_STREQ("2.1", zdlibVersion());
    const std::pair<int, const char*> table[] = {{ZD_OK, ""},
                                                 {ZD_STREAM_END, "stream end"},
                                                 {ZD_ERRNO, "file error"},
                                                 {ZD_STREAM_ERROR, "stream error"},
                                                 {ZD_DATA_ERROR, "data error"},
                                                 {ZD_MEM_ERROR, "insufficient memory"},
                                                 {ZD_BUF_ERROR, "buffer error"},
                                                 {ZD_VERSION_ERROR, "incompatible version"}};
    for (const auto& [code, text] : table)
        EXPECT_STREQ(text, zd_zError(code)) << code;
    zd_codec_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    EXPECT_EQ(ZD_VERSION_ERROR, zd_deflateInit_(&strm, 7, "1.2", sizeof(strm)));
    EXPECT_EQ(ZD_VERSION_ERROR, zd_inflateInit_(&strm, nullptr, sizeof(strm), 1));
    EXPECT_EQ(ZD_VERSION_ERROR, zd_inflateInit_(&strm, "2.1", sizeof(strm) - 1, 1));
    strm.ref_count = 2;
    EXPECT_EQ(ZD_STREAM_ERROR, zd_inflateInit(&strm, 1));
    EXPECT_EQ(ZD_STREAM_ERROR, zd_deflateInit(&strm, 7));
}

TEST(ZDeltaFormat, OffsetAndLengthCodesCoverTheirRanges)
{
    using namespace TARNIX::ZDELTA;
    for (unsigned off = 0; off <= 32767; ++off)
    {
        const unsigned c = OffsetCode(off);
        ASSERT_LE(kOffBase[c], off);
        ASSERT_LT(off - kOffBase[c], 1u << kOffExtra[c]) << off;
    }
    for (unsigned v = 0; v <= 4095; ++v)
    {
        const unsigned c = LengthCode(v);
        ASSERT_LE(kLenBase[c], v);
        ASSERT_LT(v - kLenBase[c], 1u << kLenExtra[c]) << v;
    }
    EXPECT_EQ(36u, LengthCode(4095));
    EXPECT_EQ(35u, LengthCode(4094));
}

// Hand-written streams with what the decoder must return for each.
TEST(ZDeltaFormat, HandWrittenStreams)
{
    std::mt19937 rng(11);
    const TBytes ref = RandomBytes(rng, 5000);
    struct TCase
    {
        const char* m_name;
        void (*m_write)(CHandEncoder&);
        int m_status; // ZD_OK: output must equal the model's
    };
    const TCase cases[] = {
        {"literals and an overlapping target copy (run length)",
         [](CHandEncoder& e)
         {
             e.Literal('a');
             e.Literal('b');
             e.TargetMatch(2, 4098);
             e.TargetMatch(1, 3);
         },
         ZD_OK},
        {"symbol 287 is a reference match at offset 0",
         [](CHandEncoder& e)
         {
             e.RefMatch(0, 0, 10, true);
             e.RefMatch(0, 10, 20, true);
         },
         ZD_OK},
        {"pointer rule: far match moves, near match moves and flags, next far keeps",
         [](CHandEncoder& e)
         {
             e.RefMatch(0, 1000, 10); // offset 1000 from 0: pointer 0 := 1010, flag clear
             e.RefMatch(0, 1300, 10); // offset 290: pointer 0 := 1310, flag clear
             e.RefMatch(0, 1320, 10); // offset 10: near, pointer 0 := 1330, flag set
             e.RefMatch(0, 3000, 10); // far with flag set: flag cleared, pointer stays 1330
             e.RefMatch(0, 1330, 5);  // only right when the pointer stayed at 1330
             e.RefMatch(1, 4000, 30); // pointer 1 is independent, measured from 0
             e.RefMatch(1, 3990, 4);  // before the pointer (4030 - 40)
         },
         ZD_OK},
        {"matches of every kind across two blocks, then a stored block",
         [](CHandEncoder& e)
         {
             e.RefMatch(1, 4900, 100);
             e.Literal('x');
             e.TargetMatch(101, 50);
             e.EndBlock();
             e.FixedBlock(false);
             e.RefMatch(1, 4950, 50); // the pointer survived the block end
             e.EndBlock();
             e.StoredBlock(TBytes{1, 2, 3}, false);
             e.FixedBlock(false);
             e.RefMatch(1, 0, 3); // pointer 1 at 5000 after the stored block: before it
         },
         ZD_OK},
        {"target copy reaching before the first output byte",
         [](CHandEncoder& e)
         {
             e.Literal('a');
             e.TargetMatch(2, 3);
         },
         ZD_DATA_ERROR},
        {"target copy at offset 0",
         [](CHandEncoder& e)
         {
             e.Literal('a');
             e.TargetMatch(0, 3, true);
         },
         ZD_DATA_ERROR},
        {"reference copy starting before the reference",
         [](CHandEncoder& e) { e.RefMatch(0, -5, 10); }, ZD_DATA_ERROR},
        {"reference copy running past the reference end",
         [](CHandEncoder& e) { e.RefMatch(0, 4990, 11); }, ZD_DATA_ERROR},
    };
    for (const TCase& c : cases)
    {
        CHandEncoder e(ref);
        e.Header();
        e.FixedBlock(false);
        c.m_write(e);
        e.EndBlock();
        e.FixedBlock(true);
        e.EndBlock();
        e.Trailer();
        TBytes out;
        EXPECT_EQ(c.m_status, Uncompress(ref, e.Bytes(), out)) << c.m_name;
        if (c.m_status == ZD_OK)
        {
            EXPECT_EQ(e.Output(), out) << c.m_name;
        }
        TBytes streamed;
        EXPECT_EQ(c.m_status, StreamDecode(ref, e.Bytes(), streamed, 1, 7)) << c.m_name;
        if (c.m_status == ZD_OK)
        {
            EXPECT_EQ(e.Output(), streamed) << c.m_name;
        }
    }
}

// Headers: what the one-shot reader accepts. Only a valid framed header is read; anything
// else would be decoded without a checksum and could "succeed" on garbage.
TEST(ZDeltaFormat, HeadersAndTrailer)
{
    const TBytes ref(100, 'r');
    struct TCase
    {
        uint8_t m_cmf;
        uint8_t m_flg;
        int m_status;
    };
    const TCase cases[] = {
        {0x75, 0xD3, ZD_OK},         // level 7
        {0x75, 0x19, ZD_OK},         // level class 0 (levels 1, 2)
        {0x75, 0x57, ZD_OK},         // level class 1
        {0x75, 0x95, ZD_OK},         // level class 2
        {0x75, 0xF2, ZD_OK},         // dictionary bit set: ignored
        {0x75, 0xD4, ZD_DATA_ERROR}, // bad check value
        {0x78, 0xDA, ZD_DATA_ERROR}, // a zlib header: method 8
        {0x03, 0x01, ZD_DATA_ERROR}, // bare block bytes
    };
    for (const TCase& c : cases)
    {
        CHandEncoder e(ref);
        e.Header(c.m_cmf, c.m_flg);
        e.FixedBlock(true);
        e.Literal('q');
        e.RefMatch(0, 10, 20);
        e.EndBlock();
        e.Trailer();
        TBytes out;
        EXPECT_EQ(c.m_status, Uncompress(ref, e.Bytes(), out))
            << int(c.m_cmf) << " " << int(c.m_flg);
    }

    CHandEncoder e(ref);
    e.Header();
    e.FixedBlock(true);
    e.Literal('q');
    e.EndBlock();
    TBytes good = e.Bytes();
    e.Trailer();
    good = e.Bytes();
    TBytes out;
    ASSERT_EQ(ZD_OK, Uncompress(ref, good, out));
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        const TBytes part(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_NE(ZD_OK, Uncompress(ref, part, out)) << cut;
    }
    TBytes cutLast(good.begin(), good.end() - 1);
    EXPECT_EQ(ZD_BUF_ERROR, Uncompress(ref, cutLast, out));
    TBytes badCheck = good;
    badCheck.back() ^= 1;
    EXPECT_EQ(ZD_DATA_ERROR, Uncompress(ref, badCheck, out));
}

// Dynamic block headers: up to 111 length codes, complete codes only.
TEST(ZDeltaFormat, DynamicBlockHeaders)
{
    // lenLength(i) gives the code length of length symbol i; the literal/offset alphabet gets
    // 224 codes of 8 bits and 64 of 9 bits (complete), so end of block (256) is 9 bits long.
    auto write = [](unsigned nlen, unsigned (*lenLength)(unsigned))
    {
        const TBytes ref;
        CHandEncoder e(ref);
        e.Header();
        e.Bits(1, 1);
        e.Bits(2, 2);
        e.Bits((nlen - 1) & 127, 7);
        e.Bits(288 - 257, 5);
        e.Bits(19 - 4, 4);
        // Code-length code: symbols 6, 7, 8, 9 with 2 bits each: codes 00, 01, 10, 11.
        static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
        for (uint8_t sym : kOrder)
            e.Bits(sym >= 6 && sym <= 9 ? 2 : 0, 3);
        auto sendLen = [&e](unsigned len)
        {
            const unsigned code = len - 6;
            e.Bits((code >> 1) & 1, 1);
            e.Bits(code & 1, 1);
        };
        for (unsigned i = 0; i < nlen; ++i)
            sendLen(lenLength(i));
        for (unsigned i = 0; i < 288; ++i)
            sendLen(i < 224 ? 8 : 9);
        const unsigned eob = (224u << 1) + (256 - 224);
        for (unsigned i = 9; i-- > 0;)
            e.Bits((eob >> i) & 1, 1);
        e.Trailer(1);
        return e.Bytes();
    };
    // 34 codes of 6 bits, 43 of 7 and 34 of 8 fill the code exactly.
    auto complete = [](unsigned i) -> unsigned { return i < 34 ? 6 : (i < 77 ? 7 : 8); };
    auto incomplete = [](unsigned) -> unsigned { return 7; };
    TBytes out{1};
    EXPECT_EQ(ZD_OK, Uncompress({}, write(111, complete), out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ZD_DATA_ERROR, Uncompress({}, write(111, incomplete), out));
    EXPECT_EQ(ZD_DATA_ERROR, Uncompress({}, write(112, complete), out));
}

TEST(ZDeltaFormat, DynamicBlockWithAllLengthCodes)
{
    // A compressor-written stream whose length alphabet uses many codes: random target matches
    // of every length from the reference, decoded through the real reader.
    std::mt19937 rng(5);
    const TBytes ref = RandomBytes(rng, 60000); // fits the reference window
    TBytes target;
    for (unsigned len = 3; len <= 4098; len += 1 + len / 8)
    {
        const size_t at = rng() % (ref.size() - len);
        target.insert(target.end(), ref.begin() + static_cast<long>(at),
                      ref.begin() + static_cast<long>(at + len));
        target.push_back(static_cast<uint8_t>(rng()));
    }
    TBytes delta;
    TBytes out;
    ASSERT_EQ(ZD_OK, Compress(ref, target, delta));
    ASSERT_EQ(ZD_OK, Uncompress(ref, delta, out));
    EXPECT_EQ(target, out);
    EXPECT_LT(delta.size(), target.size() / 10);
}

// Model-based: random symbol programs written by the hand encoder; the decoder must produce
// exactly the model's output, in one piece and in small pieces.
TEST(ZDeltaFormat, RandomProgramsDecodeLikeTheModel)
{
    std::mt19937 rng(2024);
    const TBytes ref = RandomBytes(rng, 70000);
    for (int round = 0; round < 60; ++round)
    {
        CHandEncoder e(ref);
        e.Header();
        e.FixedBlock(false);
        const int ops = 1 + static_cast<int>(rng() % 300);
        for (int i = 0; i < ops; ++i)
        {
            const unsigned kind = rng() % 10;
            const unsigned len = (rng() % 4 == 0) ? 3 + rng() % 4096 : 3 + rng() % 40;
            const size_t produced = e.Output().size();
            if (kind < 3)
                e.Literal(static_cast<uint8_t>(rng()));
            else if (kind < 5 && produced > 0)
            {
                const unsigned maxOff = static_cast<unsigned>(std::min<size_t>(produced, 32767));
                e.TargetMatch(1 + rng() % maxOff, len);
            }
            else if (kind < 9)
            {
                const unsigned p = rng() % 2;
                const int64_t base = e.Pointer(p);
                const int64_t lo = std::max<int64_t>(0, base - 32767);
                const int64_t hi =
                    std::min<int64_t>(static_cast<int64_t>(ref.size()) - len, base + 32767);
                if (hi < lo)
                    continue;
                const int64_t near = base + static_cast<int64_t>(rng() % 513) - 256;
                int64_t start = (rng() % 2 && near >= lo && near <= hi)
                                    ? near
                                    : lo + static_cast<int64_t>(rng() % (hi - lo + 1));
                e.RefMatch(p, start, len);
            }
            else
            {
                e.EndBlock();
                if (rng() % 3 == 0)
                    e.StoredBlock(RandomBytes(rng, rng() % 300), false);
                e.FixedBlock(false);
            }
        }
        e.EndBlock();
        e.FixedBlock(true);
        e.EndBlock();
        e.Trailer();
        TBytes out;
        ASSERT_EQ(ZD_OK, Uncompress(ref, e.Bytes(), out)) << round;
        ASSERT_EQ(e.Output(), out) << round;
        TBytes streamed;
        ASSERT_EQ(ZD_OK, StreamDecode(ref, e.Bytes(), streamed, 1 + rng() % 5, 1 + rng() % 9))
            << round;
        ASSERT_EQ(e.Output(), streamed) << round;
    }
}

// Streaming details: bare streams, sync points.
TEST(ZDeltaFormat, BareStreamsAndSync)
{
    const TBytes ref(50, 'z');
    CHandEncoder e(ref);
    e.FixedBlock(true);
    e.Literal('a');
    e.RefMatch(0, 5, 30);
    e.EndBlock();
    e.Align();
    TBytes out;
    ASSERT_EQ(ZD_OK, StreamDecode(ref, e.Bytes(), out, 3, 5, false));
    EXPECT_EQ(e.Output(), out);
    // A framed delta read as bare does not give the target back.
    CHandEncoder f(ref);
    f.Header();
    f.FixedBlock(true);
    f.Literal('a');
    f.EndBlock();
    f.Trailer();
    const int st = StreamDecode(ref, f.Bytes(), out, 100, 100, false);
    EXPECT_TRUE(st != ZD_OK || out != f.Output());

    // zd_inflateSync finds the empty stored block and decoding resumes at a block boundary.
    CHandEncoder g(ref);
    g.FixedBlock(false);
    g.Literal('a');
    g.EndBlock();
    g.StoredBlock({}, false);
    TBytes bytes = g.Bytes();
    CHandEncoder h(ref);
    h.FixedBlock(true);
    h.Literal('b');
    h.RefMatch(0, 0, 10);
    h.EndBlock();
    h.Align();
    bytes.insert(bytes.end(), h.Bytes().begin(), h.Bytes().end());
    bytes[0] = 0xFF; // garbage before the sync point
    zd_codec_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    strm.ref_data = ref.data();
    strm.ref_left = ref.size();
    strm.ref_count = 1;
    ASSERT_EQ(ZD_OK, zd_inflateInit(&strm, 0));
    strm.input = bytes.data();
    strm.input_left = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(ZD_OK, zd_inflateSync(&strm));
    uint8_t buf[64];
    strm.output = buf;
    strm.output_left = sizeof(buf);
    ASSERT_EQ(ZD_STREAM_END, zd_inflate(&strm, ZD_FINISH));
    EXPECT_EQ(h.Output(), TBytes(buf, strm.output));
    EXPECT_EQ(ZD_STREAM_END, zd_inflate(&strm, ZD_FINISH));
    EXPECT_EQ(ZD_OK, zd_inflateEnd(&strm));
}
