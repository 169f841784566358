/*
 * Checks the byte format and storage rules of CBuffer, a message with an 8-byte header (a checksum
 * or caller word, a handle and a message code) followed by a body of values. The tests write
 * values with Add and compare raw bytes, or feed hand-built bytes through Received or SetRefData
 * and read them with Get. The body carries no type tags, so a reader must ask for the same types
 * in the same order as they were written. Later tests cover refused input and output, sharing of
 * storage between copies, views over foreign memory, and Swap.
 */
#include "vcm/VCMBuffer.h"

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"

#include <gtest/gtest.h>
#include <snappy.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

using Bytes = std::vector<unsigned char>;

// Skips the 8 header bytes so that tests can compare the encoded values alone. The buffer must
// hold at least 8 bytes, otherwise the start of the range would lie behind its end.
Bytes BodyOf(const CBuffer& buffer)
{
    const auto* data = reinterpret_cast<const unsigned char*>(buffer.GetBuffer());
    return Bytes(data + 8, data + buffer.GetLength());
}

// Copies the bytes out, so the result stays the same when the buffer is changed afterwards;
// several tests rely on that for before-and-after comparisons.
Bytes AllOf(const CBuffer& buffer)
{
    const auto* data = reinterpret_cast<const unsigned char*>(buffer.GetBuffer());
    return Bytes(data, data + buffer.GetLength());
}

// A received message: header of zeros, then the body bytes.
CBuffer Received(const Bytes& body)
{
    CBuffer buffer;
    // GetWritePtr makes the message exactly this long and hands out the place to fill, so every
    // one of these bytes has to be set here. Reading then starts at the first body byte without a
    // Rewind.
    char* out = buffer.GetWritePtr(8 + body.size());
    std::memset(out, 0, 8);
    // The data pointer of an empty vector may be null, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (!body.empty())
        std::memcpy(out + 8, body.data(), body.size());
    return buffer;
}

CBinaryData Block(const std::string& text)
{
    CBinaryData block;
    block.SetData(text.data(), text.size());
    return block;
}

std::string TextOf(const CBinaryData& block)
{
    // Built from pointer and size rather than as a C string, because the round trip test uses
    // blocks that contain zero bytes.
    return std::string(reinterpret_cast<const char*>(block.GetData()), block.GetSize());
}

} // namespace

TEST(Buffer, HeaderAndChecksum)
{
    CBuffer buffer;
    EXPECT_EQ(buffer.GetLength(), 8u);
    EXPECT_EQ(buffer.GetHandle(), 0);
    EXPECT_EQ(buffer.GetMsgCode(), 0);
    // With nothing behind the header, the read position already stands at the end.
    EXPECT_TRUE(buffer.IsEndOfBuffer());
    // The checksum covers bytes 4 to the end, so a header-only message sums handle and code.
    EXPECT_EQ(buffer.CalculateCRC(), 0x00040001u);
    // CalculateCRC also stores its result in the first word, high byte first. Adler-32 over four
    // zero bytes leaves the low half at its start value 1 and adds that 1 four times in the high
    // half, which gives 0x00040001 and so the bytes 0, 4, 0, 1.
    EXPECT_EQ(AllOf(buffer), (Bytes{0, 4, 0, 1, 0, 0, 0, 0}));
    // A second calculation gives the same sum although the first word is no longer zero, since
    // that word is not part of the summed range. The temporary returned by AllOf lives until the
    // end of the full expression, so the pointer into it is valid during the call.
    EXPECT_EQ(buffer.CalculateCRC(), adler32(1, AllOf(buffer).data() + 4, 4));

    buffer.SetHandle(0xA1B2);
    buffer.SetMsgCode(0x0304);
    buffer.Add(static_cast<unsigned int>(0xDEADBEEF));
    const unsigned int crc = buffer.CalculateCRC();
    EXPECT_TRUE(buffer.CheckCRC());
    // The checksum and the caller ID are the same header word, so setting one overwrites the
    // other.
    EXPECT_EQ(buffer.GetCallerID(), crc);
    const Bytes all = AllOf(buffer);
    EXPECT_EQ(Bytes(all.begin() + 4, all.end()), (Bytes{0xA1, 0xB2, 3, 4, 0xDE, 0xAD, 0xBE, 0xEF}));

    // Any changed byte after the first word breaks the checksum.
    for (size_t i = 4; i < all.size(); ++i)
    {
        // Flipping one bit moves the byte sum by 64 up or down, which cannot vanish modulo 65521,
        // so a mismatch is certain for each position. The changed copy is declared before the view
        // because the view refers to its bytes.
        Bytes changed = all;
        changed[i] ^= 0x40;
        CBuffer view;
        view.SetRefData(reinterpret_cast<char*>(changed.data()), changed.size());
        EXPECT_FALSE(view.CheckCRC()) << i;
    }
    buffer.ZeroCRC();
    EXPECT_EQ(buffer.GetCallerID(), 0u);
    buffer.SetCallerID(0x01020304);
    EXPECT_EQ(AllOf(buffer)[0], 1);
    EXPECT_EQ(AllOf(buffer)[3], 4);
}

TEST(Buffer, ValueForms)
{
    // Encoded below as seven 16-bit fields, high byte first: 2012 is 0x07DC and becomes 07 DC, and
    // the 250 milliseconds become 0, 250. An unset time takes the same 14 bytes, all zero.
    CTimestamp stamp(2012, 5, 6, 10, 20, 30, 250);
    // An array is written as a 32-bit element count followed by the elements, here 4 + 2 * 4 = 12
    // bytes.
    CArray<unsigned int> numbers;
    numbers.Add(1);
    numbers.Add(0x01020304);
    // Twenty different byte values, so a swapped or shifted byte would show. A digest has a fixed
    // size and is written without a length in front.
    unsigned char digest[20];
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<unsigned char>(i);
    // A path is written as a 16-bit byte count and then its components, each ended by a zero byte.
    // For "ab" and "c" the count is 3 + 2 = 5, terminators included.
    CFilePath path;
    path.Add(CString(L"ab"));
    path.Add(CString(L"c"));

    // Each case pairs a writer with the exact body it must produce. String counts are in UTF-8
    // bytes, not characters: one e acute counts 2 and one character beyond the 16-bit range counts
    // 4. AddRaw writes no count but ends the text with a zero, while the two Append functions
    // write neither.
    struct
    {
        const char* name;
        std::function<void(CBuffer&)> add;
        Bytes expected;
    } cases[] = {
        {"u16", [](CBuffer& b) { b.Add(static_cast<unsigned short>(0x1234)); }, {0x12, 0x34}},
        {"bool", [](CBuffer& b) { b.Add(true), b.Add(false); }, {1, 0}},
        {"char", [](CBuffer& b) { b.Add('A'); }, {0x41}},
        {"int", [](CBuffer& b) { b.Add(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"short", [](CBuffer& b) { b.Add(static_cast<short>(-1)); }, {0xFF, 0xFF}},
        {"u64", [](CBuffer& b) { b.Add(0x0102030405060708ULL); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"empty string", [](CBuffer& b) { b.Add(CString()); }, {0, 0}},
        {"e acute", [](CBuffer& b) { b.Add(CString(L"\u00e9")); }, {0, 2, 0xC3, 0xA9}},
        {"astral",
         [](CBuffer& b) { b.Add(CString(L"\U0001F600")); },
         {0, 4, 0xF0, 0x9F, 0x98, 0x80}},
        {"literal", [](CBuffer& b) { b.Add(L"abc"); }, {0, 3, 'a', 'b', 'c'}},
        {"counted", [](CBuffer& b) { b.Add(L"abc", 2); }, {0, 2, 'a', 'b'}},
        {"null text", [](CBuffer& b) { b.Add(static_cast<const wchar_t*>(nullptr), 4); }, {0, 0}},
        {"raw", [](CBuffer& b) { b.AddRaw(CString(L"ab")); }, {'a', 'b', 0}},
        {"raw empty", [](CBuffer& b) { b.AddRaw(CString()); }, {0}},
        {"utf8 data", [](CBuffer& b) { b.AppendUTF8TextData("xy", 2); }, {'x', 'y'}},
        {"wide data",
         [](CBuffer& b) { b.AppendUnicodeTextData(L"\u00e9z", 2); },
         {0xC3, 0xA9, 'z'}},
        {"unset time", [](CBuffer& b) { b.Add(CTimestamp()); }, Bytes(14, 0)},
        {"time",
         [&](CBuffer& b) { b.Add(stamp); },
         {0x07, 0xDC, 0, 5, 0, 6, 0, 10, 0, 20, 0, 30, 0, 250}},
        {"array", [&](CBuffer& b) { b.Add(numbers); }, {0, 0, 0, 2, 0, 0, 0, 1, 1, 2, 3, 4}},
        {"sha1", [&](CBuffer& b) { b.AddSHA1(digest); }, Bytes(digest, digest + 20)},
        {"identity", [](CBuffer& b) { b.Add(CIdentity()); }, Bytes(20, 0)},
        {"path", [&](CBuffer& b) { b.Add(path); }, {0, 5, 'a', 'b', 0, 'c', 0}},
        {"block",
         [](CBuffer& b) { b.Add(Block("0123456789"), false); },
         {0x00, 0x0A, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
    };
    for (const auto& c : cases)
    {
        // A new buffer per case, so the body holds nothing but the value under test.
        CBuffer buffer;
        c.add(buffer);
        EXPECT_EQ(BodyOf(buffer), c.expected) << c.name;
    }
}

TEST(Buffer, CompressedBlockForm)
{
    // The two bytes in front of a block hold a flag in the top bit and a 15-bit length. For a
    // compressed block the flag is set and the length is that of the stored, compressed bytes, not
    // the 300 bytes of text.
    const std::string text(300, 'q');
    CBuffer buffer;
    buffer.Add(Block(text), true);
    const Bytes body = BodyOf(buffer);
    std::string compressed;
    snappy::Compress(text.data(), text.size(), &compressed);
    // Must stop the test on failure, because the lines below index the first two bytes and step
    // past them.
    ASSERT_EQ(body.size(), 2 + compressed.size());
    EXPECT_EQ(body[0], 0x80 | (compressed.size() >> 8));
    EXPECT_EQ(body[1], compressed.size() & 0xFF);
    EXPECT_EQ(std::string(body.begin() + 2, body.end()), compressed);

    CBinaryData back;
    // Writing appends at the end and leaves the read position at the start of the body, so the
    // block can be read back without a Rewind.
    buffer.Get(back);
    EXPECT_EQ(TextOf(back), text);
    EXPECT_TRUE(buffer.IsEndOfBuffer());
}

// Model: a random sequence of values of every kind is written, and read back in order from a
// shared copy, from a view of the bytes and from a received copy, giving the same values.
TEST(Buffer, RoundTripModel)
{
    // The constant seed repeats the sequence on every run of the same build, so a reported round
    // number can be looked at again.
    std::mt19937 rng(1234);
    auto randomText = [&rng]()
    {
        // Covers characters of one, two, three and four UTF-8 bytes. Zero and surrogates must stay
        // out: decoding stops at a zero byte, and a surrogate is refused on writing. The value
        // 0x1F600 needs a wchar_t wider than 16 bits.
        static const wchar_t alphabet[] = {L'a',   L'Z',   L'0',    L' ', 0x00e9,
                                           0x4e2d, 0x20ac, 0x1F600, L'/', 0x7F};
        CString text;
        // Lengths run from 0 to 11, so empty strings take part too.
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i)
            text += alphabet[rng() % (sizeof alphabet / sizeof alphabet[0])];
        return text;
    };

    for (int round = 0; round < 200; ++round)
    {
        CBuffer buffer;
        // One reader per written value, in writing order. Each lambda captures its value by copy,
        // since the local variable is gone by the time the checks run.
        std::vector<std::function<void(CBuffer&)>> checks;
        const int count = 1 + static_cast<int>(rng() % 20);
        for (int i = 0; i < count; ++i)
        {
            switch (rng() % 12)
            {
            case 0:
            {
                const bool v = rng() & 1;
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        // Starts from the opposite value, so a Get that leaves its argument
                        // untouched fails the check.
                        bool x = !v;
                        b.Get(x);
                        EXPECT_EQ(x, v);
                    });
                break;
            }
            case 1:
            {
                const auto v = static_cast<unsigned char>(rng());
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        unsigned char x = 0;
                        b.Get(x);
                        EXPECT_EQ(x, v);
                    });
                break;
            }
            case 2:
            {
                const auto v = static_cast<short>(rng());
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        short x = 0;
                        b.Get(x);
                        EXPECT_EQ(x, v);
                    });
                break;
            }
            case 3:
            {
                const auto v = static_cast<int>(rng());
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        int x = 0;
                        b.Get(x);
                        EXPECT_EQ(x, v);
                    });
                break;
            }
            case 4:
            {
                // The order in which the two random calls are evaluated is unspecified, which does
                // no harm here because the check compares with the value stored in v.
                const auto v = (static_cast<unsigned long long>(rng()) << 32) | rng();
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        unsigned long long x = 0;
                        b.Get(x);
                        EXPECT_EQ(x, v);
                    });
                break;
            }
            case 5:
            {
                const CString v = randomText();
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        // Starts with other content to show that Get replaces the string, also
                        // when the written one is empty.
                        CString x(L"junk");
                        b.Get(x);
                        EXPECT_TRUE(x == v);
                    });
                break;
            }
            case 6:
            {
                // At most 1999 bytes, so both forms fit the 15-bit length. Even the worst case of
                // snappy, 32 + n + n / 6, gives only 2364 bytes.
                std::string bytes(rng() % 2000, '\0');
                for (char& ch : bytes)
                    ch = static_cast<char>(rng() % 4); // compressible
                const bool compress = rng() & 1;
                buffer.Add(Block(bytes), compress);
                checks.push_back(
                    [bytes](CBuffer& b)
                    {
                        CBinaryData x;
                        b.Get(x);
                        EXPECT_EQ(TextOf(x), bytes);
                    });
                break;
            }
            case 7:
            {
                // About one time in five is unset, so the all-zero form is mixed with real times.
                const CTimestamp v = rng() % 5 == 0
                                         ? CTimestamp()
                                         : CTimestamp(static_cast<long>(rng()), rng() % 1000);
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        // Begins as a set time, so reading an unset one has to clear it.
                        CTimestamp x(5L, 0);
                        b.Get(x);
                        EXPECT_TRUE(x == v);
                    });
                break;
            }
            case 8:
            {
                CArray<unsigned int> v;
                const int n = static_cast<int>(rng() % 6);
                for (int k = 0; k < n; ++k)
                    v.Add(rng());
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        CArray<unsigned int> x;
                        // The extra element must disappear on reading; Get replaces the content of
                        // the array and does not append to it.
                        x.Add(99);
                        b.Get(x);
                        EXPECT_TRUE(x == v);
                    });
                break;
            }
            case 9:
            {
                CIdentity v;
                for (size_t k = 0; k < CIdentity::SIZE; ++k)
                    v.GetData()[k] = static_cast<unsigned char>(rng());
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        CIdentity x;
                        b.Get(x);
                        EXPECT_TRUE(x == v);
                    });
                break;
            }
            case 10:
            {
                CFilePath v;
                const int n = static_cast<int>(rng() % 4);
                // The fixed prefix keeps every component non-empty even when the random text is
                // empty. With n at 0 the path itself has no components.
                for (int k = 0; k < n; ++k)
                    v.Add(CString(L"item") + randomText());
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        CFilePath x;
                        b.Get(x);
                        EXPECT_TRUE(x.IsEqualTo(v, true));
                    });
                break;
            }
            default:
            {
                // Case 11, the last remainder of the division by 12: a signed 64-bit value,
                // negative about half of the time.
                const auto v =
                    static_cast<long long>((static_cast<unsigned long long>(rng()) << 32) | rng());
                buffer.Add(v);
                checks.push_back(
                    [v](CBuffer& b)
                    {
                        long long x = 0;
                        b.Get(x);
                        EXPECT_EQ(x, v);
                    });
                break;
            }
            }
        }

        // Expects a buffer positioned at the start of its body. The check at the end proves that
        // the reads consumed exactly the bytes that were written, which the value comparisons
        // alone would not show.
        auto readAll = [&checks](CBuffer& b)
        {
            for (const auto& check : checks)
                check(b);
            EXPECT_TRUE(b.IsEndOfBuffer());
        };
        CBuffer shared(buffer);
        readAll(shared);
        // Must outlive the view, which keeps a pointer to these bytes instead of a copy.
        Bytes bytes = AllOf(buffer);
        CBuffer view;
        view.SetRefData(reinterpret_cast<char*>(bytes.data()), bytes.size());
        readAll(view);
        // Only the body is carried over, the header is zero. The values still read back, because
        // Get does not depend on the header words.
        CBuffer received = Received(BodyOf(buffer));
        readAll(received);
        buffer.Rewind();
        readAll(buffer);
        // Ends the test at the first bad round; without it, one fault could flood the log with
        // failures from the remaining rounds.
        if (::testing::Test::HasFailure())
            FAIL() << "round " << round;
    }
}

// Every value cut short at every length fails with the corruption exception, never reading
// past the end (the sanitizer watches); fixed-size values leave the position unchanged.
TEST(Buffer, TruncatedValuesThrow)
{
    CFilePath path;
    path.Add(CString(L"folder"));
    CArray<unsigned int> numbers;
    numbers.Add(7);
    numbers.Add(8);
    // The fixed flag marks values of one known size, for which a failed read must not move the
    // read position. The others start with a count or consist of several fields, and the test
    // asserts nothing about their position after a failure.
    struct
    {
        const char* name;
        std::function<void(CBuffer&)> add;
        std::function<void(CBuffer&)> get;
        bool fixed;
    } cases[] = {
        {"u32", [](CBuffer& b) { b.Add(5u); },
         [](CBuffer& b)
         {
             unsigned x;
             b.Get(x);
         },
         true},
        {"u64", [](CBuffer& b) { b.Add(5ULL); },
         [](CBuffer& b)
         {
             unsigned long long x;
             b.Get(x);
         },
         true},
        {"u16", [](CBuffer& b) { b.Add(static_cast<unsigned short>(5)); },
         [](CBuffer& b)
         {
             unsigned short x;
             b.Get(x);
         },
         true},
        {"sha1", [](CBuffer& b) { b.Add(CIdentity()); },
         [](CBuffer& b)
         {
             unsigned char d[20];
             b.GetSHA1(d);
         },
         true},
        {"string", [](CBuffer& b) { b.Add(CString(L"hello")); },
         [](CBuffer& b)
         {
             CString x;
             b.Get(x);
         },
         false},
        {"block", [](CBuffer& b) { b.Add(Block("abcdef"), false); },
         [](CBuffer& b)
         {
             CBinaryData x;
             b.Get(x);
         },
         false},
        {"zblock", [](CBuffer& b) { b.Add(Block(std::string(100, 'z')), true); },
         [](CBuffer& b)
         {
             CBinaryData x;
             b.Get(x);
         },
         false},
        {"refblock", [](CBuffer& b) { b.Add(Block("abcdef"), false); },
         [](CBuffer& b)
         {
             CBinaryData x;
             b.GetAsRef(x);
         },
         false},
        {"time", [](CBuffer& b) { b.Add(CTimestamp(2000, 1, 1, 0, 0, 0, 0)); },
         [](CBuffer& b)
         {
             CTimestamp x;
             b.Get(x);
         },
         false},
        {"array", [&](CBuffer& b) { b.Add(numbers); },
         [](CBuffer& b)
         {
             CArray<unsigned int> x;
             b.Get(x);
         },
         false},
        {"path", [&](CBuffer& b) { b.Add(path); },
         [](CBuffer& b)
         {
             CFilePath x;
             b.Get(x);
         },
         false},
    };
    for (const auto& c : cases)
    {
        CBuffer whole;
        c.add(whole);
        const Bytes body = BodyOf(whole);
        // Runs through every proper prefix. The string "hello" has a body of 7 bytes: cut 1 splits
        // its count, cut 2 leaves the count without text, and cut 6 lacks the last letter.
        for (size_t cut = 0; cut < body.size(); ++cut)
        {
            // The cut message lives in a heap block of exactly its size.
            std::vector<char> bytes(8 + cut);
            std::memcpy(bytes.data() + 8, body.data(), cut);
            CBuffer view;
            view.SetRefData(bytes.data(), bytes.size());
            EXPECT_THROW(c.get(view), EBufferCorruption) << c.name << " cut " << cut;
            if (c.fixed)
            {
                // An unmoved position is at the end only if there was no body byte at all. Had the
                // failed read consumed the remaining bytes, this would be true for larger cuts as
                // well.
                EXPECT_EQ(view.IsEndOfBuffer(), cut == 0) << c.name;
            }
        }
        // The uncut body must read without an exception, which ties the failures above to the cut
        // and not to the bytes.
        CBuffer full = Received(body);
        EXPECT_NO_THROW(c.get(full)) << c.name;
    }

    // Three bytes left for an unsigned int: throws, position unchanged.
    CBuffer three = Received({1, 2, 3});
    unsigned int x = 0;
    EXPECT_THROW(three.Get(x), EBufferCorruption);
    unsigned char b0 = 0;
    // Reads the first of the three bytes, which shows that the failed read took none of them.
    three.Get(b0);
    EXPECT_EQ(b0, 1);

    // A count far beyond the message fails at the first missing element.
    CBuffer huge = Received({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 9});
    CArray<unsigned int> list;
    EXPECT_THROW(huge.Get(list), EBufferCorruption);
    // The element read before the failure stays in the list, so a caller that catches the
    // exception must not expect its list to be unchanged or empty.
    EXPECT_EQ(list.GetCount(), 1);
}

// Compressed blocks from outside are validated before anything is reserved for them.
TEST(Buffer, BadCompressedBlocksAreCorruption)
{
    std::string valid;
    const std::string text(500, 'x');
    // RawCompress writes without knowing the size of its target, so the string has to offer the
    // worst-case length first and is cut to the real length n afterwards.
    valid.resize(snappy::MaxCompressedLength(text.size()));
    size_t n = 0;
    snappy::RawCompress(text.data(), text.size(), &valid[0], &n);
    valid.resize(n);

    // Puts the two-byte prefix with the compressed flag in front of the stored bytes. The size
    // must stay below 32768, or its high bits would run into the flag.
    auto block = [](const std::string& stored)
    {
        Bytes body{static_cast<unsigned char>(0x80 | (stored.size() >> 8)),
                   static_cast<unsigned char>(stored.size() & 0xFF)};
        body.insert(body.end(), stored.begin(), stored.end());
        return body;
    };
    std::string corruptTail = valid;
    corruptTail.back() ^= 0x55;
    std::string wrongLength = valid;
    // Snappy starts a stream with the output length in groups of 7 bits, so 500 is stored as F4
    // 03. The top bit of 7F is clear, which ends the length at 127, and the 03 behind it is then
    // taken as the first element of the body.
    wrongLength[0] = static_cast<char>(0x7F); // claims 127 bytes, the body yields 500
    // Strings that contain zero bytes are built with an explicit size, because the constructor
    // without one would stop at the first zero.
    struct
    {
        const char* name;
        std::string stored;
    } cases[] = {
        {"empty stream", ""},
        {"unterminated length varint", std::string(5, '\xFF')},
        // Claims 4 GiB - 1 bytes of output: refused without reserving them.
        {"huge claimed length", std::string("\xFF\xFF\xFF\xFF\x0F\x00", 6)},
        // Claims 2 MiB, above the bound, with a body that cannot deliver it.
        {"above the bound", std::string("\x80\x80\x80\x01\x00", 5)},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"wrong length", wrongLength},
        {"copy before start", std::string("\x0A\x05\x01", 3)},
    };
    for (const auto& c : cases)
    {
        CBuffer buffer = Received(block(c.stored));
        CBinaryData out;
        EXPECT_THROW(buffer.Get(out), EBufferCorruption) << c.name;
        // A failed block read gives no promise about the position, so the second read has to start
        // from the beginning again. Get and GetAsRef must reject the same input.
        buffer.Rewind();
        EXPECT_THROW(buffer.GetAsRef(out), EBufferCorruption) << c.name;
    }
    // A corrupted tail may still be a valid stream of other bytes; it must never crash.
    CBuffer tail = Received(block(corruptTail));
    CBinaryData out;
    // Both outcomes are accepted, so EXPECT_THROW does not fit. An exception of another type is
    // not caught here and still fails the test.
    try
    {
        tail.Get(out);
    }
    catch (const EBufferCorruption&)
    {
    }
    // The same wrapper around the untouched stream must decode, so the rejections above come from
    // the damaged bytes and not from the prefix.
    CBuffer good = Received(block(valid));
    good.Get(out);
    EXPECT_EQ(TextOf(out), text);
}

TEST(Buffer, OverlongValuesAreRefused)
{
    CBuffer buffer;
    // Gives the buffer some content, so that the comparison after the refusals can show that it
    // was preserved.
    buffer.Add(1u);
    const Bytes before = AllOf(buffer);
    // One more than the 65535 that the 16-bit count can hold.
    EXPECT_THROW(buffer.Add(CString(wxString(L'a', 65536))), EBufferSizeError);
    // The limit applies to encoded bytes: 40000 characters of two bytes each make 80000, although
    // the number of characters would fit.
    EXPECT_THROW(buffer.Add(CString(wxString(static_cast<wchar_t>(0x00e9), 40000))),
                 EBufferSizeError);
    // One more than 32767, the largest length beside the flag bit.
    EXPECT_THROW(buffer.Add(Block(std::string(32768, 'r')), false), EBufferSizeError);
    // Random bytes do not compress: their compressed form outgrows the 15-bit field.
    std::mt19937 rng(3);
    std::string noise(40000, '\0');
    for (char& ch : noise)
        ch = static_cast<char>(rng());
    EXPECT_THROW(buffer.Add(Block(noise), true), EBufferSizeError);
    // All four refusals must leave the message as it was: no count, no partial text and no changed
    // header.
    EXPECT_EQ(AllOf(buffer), before);

    // The largest values that fit are written whole.
    buffer.Add(CString(wxString(L'a', 65535)));
    buffer.Add(Block(std::string(32767, 'r')), false);
    // The limit concerns the stored size, so 100000 equal bytes are accepted when compressed,
    // while the 32768 above were refused uncompressed.
    buffer.Add(Block(std::string(100000, 'r')), true); // compresses far below the limit
    buffer.Rewind();
    unsigned int one = 0;
    buffer.Get(one);
    CString text;
    buffer.Get(text);
    EXPECT_EQ(text.length(), 65535u);
    CBinaryData block;
    buffer.Get(block);
    EXPECT_EQ(block.GetSize(), 32767u);
    buffer.Get(block);
    EXPECT_EQ(block.GetSize(), 100000u);
}

TEST(Buffer, EncodingErrors)
{
    // Bytes that are not UTF-8 throw the encoding error.
    // Overlong forms (an overlong NUL among them), encoded surrogates and values beyond
    // U+10FFFF are not strict UTF-8 either.
    const Bytes bad[] = {{0, 1, 0xFF},
                         {0, 2, 0xC3, 0x28},
                         {0, 2, 0xC0, 0x80},
                         {0, 1, 0x80},
                         {0, 3, 0xE0, 0x80, 0xAF},
                         {0, 4, 0xF0, 0x80, 0x80, 0x80},
                         {0, 3, 0xED, 0xA0, 0x80},
                         {0, 4, 0xF4, 0x90, 0x80, 0x80}};
    // The counts in front match the bytes that follow, so the failure comes from decoding and not
    // from a message that is too short.
    for (const Bytes& body : bad)
    {
        CBuffer buffer = Received(body);
        CString text;
        EXPECT_THROW(buffer.Get(text), EBufferEncodingError);
    }
    // Decoding stops at a zero byte inside the counted bytes, and the position passes them all.
    CBuffer zero = Received({0, 4, 'a', 'b', 0, 'c', 0x7F});
    CString text;
    zero.Get(text);
    EXPECT_TRUE(text == CString(L"ab"));
    unsigned char last = 0;
    zero.Get(last);
    EXPECT_EQ(last, 0x7F);

    // A character beyond the last code point, or a lone surrogate, has no UTF-8 form: nothing
    // is written (what is written must read back).
    CBuffer buffer;
    // The first value is one past U+10FFFF, the second is the first surrogate. The letter in front
    // of them can be encoded, so a writer that emitted characters one by one before checking would
    // leave an "a" behind.
    for (const wchar_t unencodable : {static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0xD800)})
    {
        const wchar_t lone[] = {L'a', unencodable, 0};
        EXPECT_THROW(buffer.Add(CString(lone)), EBufferEncodingError);
        EXPECT_THROW(buffer.AddRaw(CString(lone)), EBufferEncodingError);
        EXPECT_THROW(buffer.AppendUnicodeTextData(lone, 2), EBufferEncodingError);
    }
    // Still only the header after six refused writes into the same buffer.
    EXPECT_EQ(buffer.GetLength(), 8u);
}

TEST(Buffer, TimestampYears)
{
    // Year 0 reads as unset; any other year, even 1899, as the date written.
    CBuffer buffer;
    buffer.Add(CTimestamp(1899, 12, 31, 23, 59, 59, 999));
    buffer.Add(CTimestamp());
    buffer.Rewind();
    // The second time starts out set, so the comparison with an unset time below proves that Get
    // cleared it.
    CTimestamp a, b(7L, 0);
    buffer.Get(a);
    buffer.Get(b);
    EXPECT_TRUE(a == CTimestamp(1899, 12, 31, 23, 59, 59, 999));
    EXPECT_FALSE(a == CTimestamp());
    EXPECT_TRUE(b == CTimestamp());
    // Out-of-range fields from outside give the unset value, never a failure.
    CBuffer odd = Received({0x07, 0xDC, 0, 13, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    CTimestamp c(7L, 0);
    odd.Get(c);
    EXPECT_TRUE(c == CTimestamp());
}

TEST(Buffer, SharingAndStorage)
{
    CBuffer first;
    first.Add(CString(L"a long enough text to leave the inline area"));
    CBuffer copy(first);
    EXPECT_EQ(copy.GetBuffer(), first.GetBuffer()); // shared block
    // Writing to one of two sharing buffers must first give the writer its own block, otherwise
    // the four new bytes would appear in the other one too.
    copy.Add(1u);
    EXPECT_NE(copy.GetBuffer(), first.GetBuffer());
    EXPECT_EQ(first.GetLength() + 4, copy.GetLength());
    CBuffer assigned;
    assigned = first;
    // Header setters are writes as well and have to separate the copies in the same way as Add.
    assigned.SetHandle(9);
    EXPECT_EQ(first.GetHandle(), 0);
    EXPECT_EQ(assigned.GetHandle(), 9);
    EXPECT_TRUE(CBuffer(first) == first);
    EXPECT_TRUE(assigned != first);
    // Assigning a buffer to itself must keep its content; releasing the old storage before taking
    // the new one would lose it.
    assigned = std::as_const(assigned);
    EXPECT_EQ(assigned.GetHandle(), 9);

    // Small messages use the inline area inside the object.
    CBuffer small;
    const char* inlineArea = small.GetWritePtr(12);
    const char* object = reinterpret_cast<const char*>(&small);
    // The returned address lies within the bytes of the object itself, so moving or destroying the
    // object invalidates it.
    EXPECT_TRUE(inlineArea >= object && inlineArea < object + sizeof(CBuffer));
    // A received 100-byte message gets a block of 128 bytes, reused up to that size.
    const char* block = small.GetWritePtr(100);
    // Sizes are rounded up to a multiple of 64, so 100 gives 128. Asking for 128 stays within that
    // block and keeps the address, while the message length grows to 128.
    EXPECT_EQ(small.GetWritePtr(128), block);
    EXPECT_EQ(small.GetLength(), 128u);

    // Reset keeps header and storage: the next message of the same size needs no new block.
    CBuffer message;
    message.SetMsgCode(77);
    message.Add(CString(wxString(L'x', 200)));
    const char* storage = message.GetBuffer();
    message.Reset();
    EXPECT_EQ(message.GetLength(), 8u);
    EXPECT_EQ(message.GetMsgCode(), 77);
    // Same number of bytes as before Reset, 8 + 2 + 200 = 210, so the kept block is large enough
    // and its address must not change.
    message.Add(CString(wxString(L'y', 200)));
    EXPECT_EQ(message.GetBuffer(), storage);
}

// Only storage no other buffer can touch may change hands; a swap moves bytes, length, read
// position and views whole, and a received message's storage fits its size.
TEST(Buffer, StorageHandOver)
{
    CBuffer alone;
    alone.Add(CString(L"a long enough text to leave the inline area"));
    CBuffer shared;
    shared.Add(CString(L"a long enough text to leave the inline area"));
    // Has to stay alive during the checks: it is the second owner of the block, and without it the
    // shared case would hold its block alone.
    const CBuffer other(shared);
    Bytes bytes(40, 7);
    CBuffer view;
    view.SetRefData(reinterpret_cast<char*>(bytes.data()), bytes.size());
    CBuffer small;
    small.Add(1u);
    // The table holds references because copies would share the blocks, and then the first case
    // would no longer be the sole owner.
    const struct
    {
        const char* name;
        const CBuffer& buffer;
        bool alone;
    } cases[] = {{"own block", alone, true},
                 {"shared block", shared, false},
                 {"view", view, false},
                 {"inline", small, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.buffer.HoldsBlockAlone(), c.alone) << c.name;
    EXPECT_EQ(small.GetCapacity(), CBuffer::kInlineSize);

    // 8 header bytes and 16394 body bytes make 16402, and the next multiple of 64 is 257 * 64 =
    // 16448.
    CBuffer received = Received(Bytes(16394, 3));
    EXPECT_TRUE(received.HoldsBlockAlone());
    EXPECT_EQ(received.GetCapacity(), 16448u); // the size rounded up to 64, not doubled
    unsigned char first = 0;
    received.Get(first);
    const char* storage = received.GetBuffer();
    const Bytes before = AllOf(received);
    CBuffer taker;
    taker.Swap(received);
    EXPECT_EQ(taker.GetBuffer(), storage); // not copied
    EXPECT_EQ(AllOf(taker), before);
    unsigned char second = 9;
    taker.Get(second); // the read position went along
    EXPECT_EQ(second, 3);
    // The swap works in both directions, so the received buffer now has the state of the new
    // taker: just a header, kept inline.
    EXPECT_EQ(received.GetLength(), 8u);
    EXPECT_FALSE(received.HoldsBlockAlone());
    // A view and inline bytes go whole as well, and come back unchanged.
    view.Swap(small);
    // The 12 bytes are the header and one unsigned int from the small buffer. They lived inside
    // that object and so had to be copied, while the view needs only its pointer and length handed
    // over.
    EXPECT_EQ(view.GetLength(), 12u);
    EXPECT_EQ(small.GetBuffer(), reinterpret_cast<const char*>(bytes.data()));
    small.Swap(view);
    EXPECT_EQ(AllOf(view), Bytes(40, 7));
    unsigned int value = 0;
    small.Get(value);
    EXPECT_EQ(value, 1u);
}

// A received message of any length reads its header words in place when they are whole and
// as if the missing bytes were zero when it is cut short, as a view and in storage alike.
TEST(Buffer, HeaderWordsOfEveryReceivedLength)
{
    const Bytes full{0x11, 0x22, 0x33, 0x44, 0xA1, 0xB2, 0x03, 0x04, 0x55, 0x66};
    // Runs from no byte at all to two bytes more than a header, so the last rounds also show that
    // body bytes do not leak into the header words.
    for (size_t n = 0; n <= full.size(); ++n)
    {
        Bytes padded(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        // Fills short prefixes with zeros and drops the bytes beyond the header for lengths 9 and
        // 10. With n at 5 this gives 11 22 33 44 A1 00 00 00, so the handle is 0xA100 and the code
        // 0.
        padded.resize(8, 0);
        const unsigned int caller =
            (padded[0] << 24) | (padded[1] << 16) | (padded[2] << 8) | padded[3];
        const unsigned short handle = static_cast<unsigned short>((padded[4] << 8) | padded[5]);
        const unsigned short code = static_cast<unsigned short>((padded[6] << 8) | padded[7]);
        // Holds exactly n bytes, so a header read that goes past the message also leaves this
        // allocation.
        Bytes bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        CBuffer view;
        view.SetRefData(reinterpret_cast<char*>(bytes.data()), n);
        CBuffer stored;
        std::memcpy(stored.GetWritePtr(n), full.data(), n);
        for (const CBuffer* message : {&view, &stored})
        {
            EXPECT_EQ(message->GetCallerID(), caller) << n;
            EXPECT_EQ(message->GetHandle(), handle) << n;
            EXPECT_EQ(message->GetMsgCode(), code) << n;
        }
    }
}

TEST(Buffer, ViewsAreNeverWritten)
{
    // Header with handle 5 and code 6, then the unsigned int 42.
    Bytes bytes{0, 0, 0, 0, 0, 5, 0, 6, 0, 0, 0, 42};
    const Bytes original = bytes;
    CBuffer view;
    view.SetRefData(reinterpret_cast<char*>(bytes.data()), bytes.size());
    EXPECT_EQ(view.GetHandle(), 5);
    unsigned int value = 0;
    view.Get(value);
    EXPECT_EQ(value, 42u);
    view.SetMsgCode(1);
    view.Add(7u);
    view.CalculateCRC();
    // Three kinds of write went before: a header setter, an append and the stored checksum. The
    // buffer must have moved to storage of its own by the first of them.
    EXPECT_EQ(bytes, original);
    EXPECT_EQ(view.GetMsgCode(), 1);
    // The 12 viewed bytes and the 4 appended ones, so the old content was taken along.
    EXPECT_EQ(view.GetLength(), 16u);

    // A byte block read by reference views the message bytes.
    CBuffer message;
    message.Add(Block("referenced"), false);
    CBinaryData ref;
    message.GetAsRef(ref);
    EXPECT_EQ(TextOf(ref), "referenced");
    // The offset is 8 header bytes plus the 2-byte block length. The block points into the
    // message, so it can be used only while the message keeps these bytes in place.
    EXPECT_EQ(reinterpret_cast<const char*>(ref.GetData()), message.GetBuffer() + 10);

    // Short received messages read as headers padded with zeros, never beyond their bytes.
    std::vector<char> three{1, 2, 3};
    CBuffer tiny;
    tiny.SetRefData(three.data(), three.size());
    // The missing fourth byte counts as zero and is the lowest one, because the word is stored
    // high byte first.
    EXPECT_EQ(tiny.GetCallerID(), 0x01020300u);
    EXPECT_EQ(tiny.GetMsgCode(), 0);
    EXPECT_FALSE(tiny.CheckCRC());
    unsigned char b = 0;
    EXPECT_THROW(tiny.Get(b), EBufferCorruption);
}

TEST(Buffer, Integrations)
{
    TIntegrations list;
    TIntegration first(7, 8, 3);
    first.m_arrExtraRevisions.Add(5);
    first.m_nBaseRevision = 2; // not carried
    list.Add(first);
    list.Add(TIntegration(1, 2, 0));
    CBuffer buffer;
    buffer.Add(list);
    // All fields are 32-bit words: the list count 2, then 7, 8, 3 and one extra revision, 5, and
    // then 1, 2, 0 and no extra revision. That makes 10 words or 40 bytes, with no place for the
    // base revision.
    const Bytes expected{0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 1,
                         0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(BodyOf(buffer), expected);
    TDisplayIntegration display;
    display.m_nNumber = 12;
    display.m_path.Add(CString(L"dir"));
    display.m_strText = L"merged";
    // Appended only after the body comparison above, which expects the list alone. The values are
    // later read in this order: list, display entry, single entry.
    buffer.Add(display);
    buffer.Add(first);
    buffer.Rewind();
    TIntegrations read;
    read.Add(TIntegration(99, 99, 99)); // replaced, not merged
    buffer.Get(read);
    // The elements are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_TRUE(read[0] == first);
    // The base revision was 2 when written and reads back as 0, yet the entries compared equal
    // just before, so the comparison does not take this field into account.
    EXPECT_EQ(read[0].m_nBaseRevision, 0u);
    EXPECT_TRUE(read[1] == TIntegration(1, 2, 0));
    TDisplayIntegration readDisplay;
    buffer.Get(readDisplay);
    EXPECT_EQ(readDisplay.m_nNumber, 12u);
    EXPECT_TRUE(readDisplay.m_path.IsEqualTo(display.m_path, true));
    EXPECT_TRUE(readDisplay.m_strText == CString(L"merged"));
    TIntegration single;
    buffer.Get(single);
    EXPECT_TRUE(single == first);
    // Reading a cut or oversized list: BufferForms.IntegrationsRead.
}
