/*
 * Pins the byte layout that CDataBuffer writes and checks that it can be read back, compared as a
 * key and rejected when damaged. Fixed tables give the exact bytes and limits, while random models
 * cover mixed records and composite keys with fixed seeds. Values carry no type marks in the
 * buffer, so a reader has to call the Get methods in the order of the Add calls. Reading from a
 * view, where the buffer refers to bytes owned by someone else, is held to the same results as
 * reading from owned storage.
 */
#include "vcm/VCMDataBuffer.h"

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

using Bytes = std::vector<unsigned char>;

// Copies the whole contents from the first byte, wherever the read position stands.
Bytes BytesOf(const CDataBuffer& buffer)
{
    const auto* data = reinterpret_cast<const unsigned char*>(buffer.GetBuffer());
    return Bytes(data, data + buffer.GetLength());
}

// Builds a buffer with chosen raw bytes, which lets the tests feed in records that the Add methods
// would not produce.
CDataBuffer FromBytes(const Bytes& bytes)
{
    CDataBuffer buffer;
    buffer.AppendData(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return buffer;
}

std::string Utf8(const CString& text)
{
    return std::string(text.utf8_str());
}

} // namespace

TEST(DataBuffer, ValueForms)
{
    CBinaryData big;
    // 70000 is 0x00011170 and does not fit in 16 bits, so the expected block starts with the four
    // length bytes 00 01 11 70 and is 70004 bytes long.
    big.SetData(std::string(70000, 'b').data(), 70000);
    // Each row writes one value into an empty buffer. Numbers go out most significant byte first;
    // a time is seven 16-bit fields, so the year 2200 starts it with 08 98, and an unset time is
    // 14 zero bytes. String lengths count UTF-8 bytes, which is why the single character é has
    // length 2.
    struct
    {
        const char* name;
        std::function<void(CDataBuffer&)> add;
        Bytes prefix; // expected leading bytes
        size_t length;
    } cases[] = {
        {"u32", [](CDataBuffer& b) { b.Add(1u); }, {0, 0, 0, 1}, 4},
        {"i64",
         [](CDataBuffer& b) { b.Add(-2LL); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
         8},
        {"u16",
         [](CDataBuffer& b) { b.Add(static_cast<unsigned short>(0xBEEF)); },
         {0xBE, 0xEF},
         2},
        {"char", [](CDataBuffer& b) { b.Add('z'); }, {'z'}, 1},
        {"string1 empty", [](CDataBuffer& b) { b.AddString1(CString()); }, {0}, 1},
        {"string1 255",
         [](CDataBuffer& b) { b.AddString1(CString(wxString(L'a', 255))); },
         {0xFF, 'a'},
         256},
        {"string2",
         [](CDataBuffer& b) { b.AddString2(CString(L"\u00e9")); },
         {0, 2, 0xC3, 0xA9},
         4},
        {"string4",
         [](CDataBuffer& b) { b.AddString4(CString(L"ab")); },
         {0, 0, 0, 2, 'a', 'b'},
         6},
        {"key empty", [](CDataBuffer& b) { b.AddStringKey(CString()); }, {0}, 1},
        {"key abc", [](CDataBuffer& b) { b.AddStringKey(CString(L"abc")); }, {'a', 'b', 'c', 0}, 4},
        {"key 254",
         [](CDataBuffer& b) { b.AddStringKey(CString(wxString(L'k', 254))); },
         {'k'},
         255},
        {"block 70000", [&](CDataBuffer& b) { b.Add(big); }, {0x00, 0x01, 0x11, 0x70, 'b'}, 70004},
        {"unset time", [](CDataBuffer& b) { b.Add(CTimestamp()); }, Bytes(14, 0), 14},
        {"time",
         [](CDataBuffer& b) { b.Add(CTimestamp(2200, 12, 31, 23, 59, 58, 7)); },
         {0x08, 0x98, 0, 12, 0, 31, 0, 23, 0, 59, 0, 58, 0, 7},
         14},
        {"identity", [](CDataBuffer& b) { b.Add(CIdentity()); }, Bytes(20, 0), 20},
    };
    for (const auto& c : cases)
    {
        CDataBuffer buffer;
        c.add(buffer);
        const Bytes bytes = BytesOf(buffer);
        // The size is asserted first so that the comparison below cannot run past the end of a
        // result that is too short.
        ASSERT_EQ(bytes.size(), c.length) << c.name;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.name;
    }
}

TEST(DataBuffer, StringLimits)
{
    CDataBuffer buffer;
    // The buffer starts with some content, so that the last check can show that no rejected call
    // left a partial write behind.
    buffer.Add(7u);
    const Bytes before = BytesOf(buffer);
    // 256 UTF-8 bytes or more do not fit the short form, counted in bytes, not characters.
    EXPECT_THROW(buffer.AddString1(CString(wxString(L'a', 256))), EBufferSizeError);
    // 200 characters of two bytes each make 400 bytes, above the limit of 255 although the
    // character count is below it.
    EXPECT_THROW(buffer.AddString1(CString(wxString(static_cast<wchar_t>(0xe9), 200))),
                 EBufferSizeError);
    // One more than 65535, the largest length that two bytes can hold.
    EXPECT_THROW(buffer.AddString2(CString(wxString(L'a', 65536))), EBufferSizeError);
    // Key texts: more than 254 bytes, or a text holding the terminator, cannot be keys.
    EXPECT_THROW(buffer.AddStringKey(CString(wxString(L'a', 300))), EBufferEncodingError);
    // One byte above the limit; the 254-byte key in ValueForms is accepted.
    EXPECT_THROW(buffer.AddStringKey(CString(wxString(L'a', 255))), EBufferEncodingError);
    EXPECT_THROW(buffer.AddStringKey(CString(wxString(static_cast<wchar_t>(0xe9), 128))),
                 EBufferEncodingError);
    // The length is passed explicitly, as otherwise the text would end at the zero character.
    // Inside a key that zero would look like the end of the text.
    const wchar_t withNul[] = {L'a', 0, L'b'};
    EXPECT_THROW(buffer.AddStringKey(CString(wxString(withNul, 3))), EBufferEncodingError);
    // 0x10FFFF is the last Unicode code point, so this value has no UTF-8 form. The test relies on
    // wchar_t being wide enough to hold it.
    const wchar_t beyond[] = {static_cast<wchar_t>(0x110000), 0};
    EXPECT_THROW(buffer.AddString2(CString(beyond)), EBufferEncodingError);
    EXPECT_EQ(BytesOf(buffer), before);
}

TEST(DataBuffer, KeyOrderExamples)
{
    // Listed in ascending order: empty first, then a prefix before its extensions, then by the
    // first byte that differs. The loops compare all pairs in both directions, including each one
    // with itself.
    const Bytes ordered[] = {{}, {0x61, 0x62}, {0x61, 0x62, 0x00}, {0x61, 0x63}};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j)
            EXPECT_EQ(FromBytes(ordered[i]).CompareWith(FromBytes(ordered[j])), i < j   ? -1
                                                                                : i > j ? 1
                                                                                        : 0)
                << i << " " << j;
    // Composite keys whose texts split differently are distinct and ordered part by part.
    CDataBuffer a, b;
    // The bytes are 61 00 62 63 00 against 61 62 00 63 00. Without the terminators both would read
    // abc and the two keys would be equal.
    a.AddStringKey(CString(L"a"));
    a.AddStringKey(CString(L"bc"));
    b.AddStringKey(CString(L"ab"));
    b.AddStringKey(CString(L"c"));
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.CompareWith(b), -1);
    CDataBuffer c, d;
    // The terminator settles the order at the second byte, 00 against 62. Without it the 7A of the
    // number would be compared with the b of the longer text, and the order would turn round.
    c.AddStringKey(CString(L"a"));
    c.Add(0x7A000000u);
    d.AddStringKey(CString(L"ab"));
    d.Add(0u);
    EXPECT_EQ(c.CompareWith(d), -1);
}

// Model: random composite keys (u8, text, u32, timestamp, text, u64) compare as encoded bytes in
// the same order as the tuples of their values; texts compare by code point, which is UTF-8
// byte order.
TEST(DataBuffer, KeyOrderModel)
{
    using TKey = std::tuple<unsigned char, std::u32string, unsigned int, long long, std::u32string,
                            unsigned long long>;
    std::mt19937 rng(99);
    // The entries take from one to four bytes in UTF-8. The first three are picked most often, so
    // that texts with equal beginnings are common. The cast to wchar_t further down needs a type
    // that can hold 0x1F600.
    const char32_t alphabet[] = {U'a', U'b', U'c', U'A', U' ', U'~', 0x7F, 0xe9, 0x4e2d, 0x1F600};
    auto text = [&]()
    {
        std::u32string s;
        // Zero to three characters, so empty texts occur in keys as well.
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i)
            s += alphabet[rng() % (rng() % 3 == 0 ? 10 : 3)];
        return s;
    };
    auto wide = [](const std::u32string& s)
    {
        CString out;
        for (char32_t ch : s)
            out += static_cast<wchar_t>(ch);
        return out;
    };
    // Small value ranges so that equal leading parts are common.
    std::vector<TKey> keys;
    for (int i = 0; i < 600; ++i)
    {
        // -1 stands for an unset timestamp. The other values are 0, 86400123 and 172800246
        // milliseconds, far enough apart to differ in the date and not only in the time.
        const long long stamp = rng() % 4 == 0 ? -1 : static_cast<long long>(rng() % 3) * 86400123;
        keys.emplace_back(static_cast<unsigned char>(rng() % 2), text(),
                          rng() % 3 == 0 ? rng() : rng() % 3, stamp, text(),
                          rng() % 2 ? 0 : (static_cast<unsigned long long>(rng()) << 32) | rng());
    }
    std::vector<CDataBuffer> encoded;
    for (const TKey& key : keys)
    {
        CDataBuffer buffer;
        buffer.Add(std::get<0>(key));
        buffer.AddStringKey(wide(std::get<1>(key)));
        buffer.Add(std::get<2>(key));
        // An unset timestamp is encoded as zero bytes and so sorts before the set ones, just as -1
        // does in the tuple. A set one is split into seconds and milliseconds: 86400123 gives
        // 86400 and 123.
        const long long stamp = std::get<3>(key);
        buffer.Add(stamp < 0 ? CTimestamp()
                             : CTimestamp(static_cast<long>(stamp / 1000),
                                          static_cast<unsigned short>(stamp % 1000)));
        buffer.AddStringKey(wide(std::get<4>(key)));
        buffer.Add(std::get<5>(key));
        encoded.push_back(buffer);
    }
    // All 360000 ordered pairs are compared, so each order is checked from both sides and each key
    // against itself.
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = 0; j < keys.size(); ++j)
        {
            const int expected = keys[i] < keys[j] ? -1 : keys[j] < keys[i] ? 1 : 0;
            ASSERT_EQ(encoded[i].CompareWith(encoded[j]), expected) << i << " " << j;
            ASSERT_EQ(encoded[i] == encoded[j], expected == 0);
        }
}

// Model: random records of every value kind read back as written, also from a copy and from a
// view of the bytes.
TEST(DataBuffer, RoundTripModel)
{
    std::mt19937 rng(5);
    // Gives a text of 0 to most - 1 characters. With 40 that is at most 39 characters of four
    // bytes, 156 in all, which still fits the one-byte length of the short form.
    auto randomText = [&rng](int most)
    {
        static const wchar_t alphabet[] = {L'a', L'Q', L'9', 0x00e9, 0x4e2d, 0x1F600};
        CString text;
        const int n = static_cast<int>(rng() % most);
        for (int i = 0; i < n; ++i)
            text += alphabet[rng() % 6];
        return text;
    };
    for (int round = 0; round < 200; ++round)
    {
        CDataBuffer buffer;
        // One reader for each value written, in the same order. They hold their expected value by
        // copy, because the original is gone when its case ends, and they take the buffer as a
        // parameter so that the same list can run on several buffers.
        std::vector<std::function<void(CDataBuffer&)>> checks;
        const int count = 1 + static_cast<int>(rng() % 15);
        for (int i = 0; i < count; ++i)
        {
            switch (rng() % 9)
            {
            case 0:
            {
                const auto v = static_cast<char>(rng());
                buffer.Add(v);
                checks.push_back(
                    [v](CDataBuffer& b)
                    {
                        char x = 0;
                        b.Get(x);
                        EXPECT_EQ(x, v);
                    });
                break;
            }
            case 1:
            {
                const auto v = static_cast<short>(rng());
                buffer.Add(v);
                checks.push_back(
                    [v](CDataBuffer& b)
                    {
                        short x = 0;
                        b.Get(x);
                        EXPECT_EQ(x, v);
                    });
                break;
            }
            case 2:
            {
                const auto v = static_cast<int>(rng());
                buffer.Add(v);
                checks.push_back(
                    [v](CDataBuffer& b)
                    {
                        int x = 0;
                        b.Get(x);
                        EXPECT_EQ(x, v);
                    });
                break;
            }
            case 3:
            {
                // The generator gives 32 bits a call, so two calls are joined to fill the upper
                // half as well.
                const auto v = (static_cast<unsigned long long>(rng()) << 32) | rng();
                buffer.Add(v);
                checks.push_back(
                    [v](CDataBuffer& b)
                    {
                        unsigned long long x = 0;
                        b.Get(x);
                        EXPECT_EQ(x, v);
                    });
                break;
            }
            case 4:
            {
                const CString v = randomText(40);
                // The reader has to remember the form, as the bytes do not tell how wide the
                // length field is.
                const int form = static_cast<int>(rng() % 3);
                if (form == 0)
                    buffer.AddString1(v);
                else if (form == 1)
                    buffer.AddString2(v);
                else
                    buffer.AddString4(v);
                checks.push_back(
                    [v, form](CDataBuffer& b)
                    {
                        // Starts with other content so that reading an empty text is seen to
                        // replace it.
                        CString x(L"junk");
                        if (form == 0)
                            b.GetString1(x);
                        else if (form == 1)
                            b.GetString2(x);
                        else
                            b.GetString4(x);
                        EXPECT_TRUE(x == v);
                    });
                break;
            }
            case 5:
            {
                // From 0 to 599 random bytes, so the block may be empty, may contain zero bytes
                // and may need more than one byte for its length.
                std::string bytes(rng() % 600, '\0');
                for (char& ch : bytes)
                    ch = static_cast<char>(rng());
                CBinaryData v;
                v.SetData(bytes.data(), bytes.size());
                buffer.Add(v);
                checks.push_back(
                    [v](CDataBuffer& b)
                    {
                        CBinaryData x;
                        b.Get(x);
                        EXPECT_TRUE(x == v);
                    });
                break;
            }
            case 6:
            {
                // Years 1900 to 2200 are kept.
                const CTimestamp v =
                    rng() % 4 == 0 ? CTimestamp()
                                   : CTimestamp(static_cast<unsigned short>(1900 + rng() % 301),
                                                1 + rng() % 12, 1 + rng() % 28, rng() % 24,
                                                rng() % 60, rng() % 60, rng() % 1000);
                buffer.Add(v);
                checks.push_back(
                    [v](CDataBuffer& b)
                    {
                        // Starts as a set time, so that reading an unset one must overwrite it.
                        CTimestamp x(9L, 0);
                        b.Get(x);
                        EXPECT_TRUE(x == v);
                    });
                break;
            }
            case 7:
            {
                CArray<unsigned int> v;
                const int n = static_cast<int>(rng() % 5);
                for (int k = 0; k < n; ++k)
                    v.Add(rng());
                buffer.Add(v);
                checks.push_back(
                    [v](CDataBuffer& b)
                    {
                        CArray<unsigned int> x;
                        // The array already has an element, which Get must replace and not append
                        // to.
                        x.Add(1);
                        b.Get(x);
                        EXPECT_TRUE(x == v);
                    });
                break;
            }
            default:
            {
                CFilePath v;
                const int n = static_cast<int>(rng() % 4);
                // The leading p keeps a component from being empty when the random text is.
                for (int k = 0; k < n; ++k)
                    v.Add(CString(L"p") + randomText(6));
                buffer.Add(v);
                checks.push_back(
                    [v](CDataBuffer& b)
                    {
                        CFilePath x;
                        b.Get(x);
                        EXPECT_TRUE(x.IsEqualTo(v, true));
                    });
                break;
            }
            }
        }
        // Replays all readers from the start of the given buffer. Ending exactly at its length
        // shows that the reads consumed as many bytes as the writes produced.
        auto readAll = [&checks](CDataBuffer& b)
        {
            b.Rewind();
            for (const auto& check : checks)
                check(b);
            EXPECT_EQ(b.GetReadPos(), b.GetLength());
        };
        readAll(buffer);
        CDataBuffer copy(buffer);
        readAll(copy);
        // The view refers to these bytes in place, so the vector has to stay alive and unchanged
        // while the view is read.
        Bytes page = BytesOf(buffer);
        CDataBuffer view;
        // Permission has to be given before the assignment; without it the bytes are copied, as
        // ViewsAndStorage checks.
        view.SetViewPermitted(true);
        view.AssignRefBuffer(reinterpret_cast<char*>(page.data()), page.size());
        readAll(view);
        // The checks inside the readers do not stop the test, so it stops here at the first bad
        // round and names it.
        if (::testing::Test::HasFailure())
            FAIL() << "round " << round;
    }
}

TEST(DataBuffer, TimestampYearWindow)
{
    // Both edges of the window are tried from inside and outside; 1899 and 2201 are the nearest
    // years that are dropped.
    struct
    {
        unsigned short year;
        bool kept;
    } cases[] = {{0, false},   {1899, false}, {1900, true},
                 {2012, true}, {2200, true},  {2201, false}};
    for (const auto& c : cases)
    {
        CDataBuffer buffer;
        // The seven fields are written one by one, so years outside the window reach the reader
        // exactly as given.
        for (unsigned short field :
             {c.year, static_cast<unsigned short>(3), static_cast<unsigned short>(4),
              static_cast<unsigned short>(5), static_cast<unsigned short>(6),
              static_cast<unsigned short>(7), static_cast<unsigned short>(8)})
            buffer.Add(field);
        // A set time to start with, so that a dropped year has to reset it to the unset value.
        CTimestamp stamp(1L, 0);
        buffer.Get(stamp);
        // The fields are consumed even when the year is dropped, otherwise the next value in a
        // record would be read from the wrong place.
        EXPECT_EQ(buffer.GetReadPos(), 14u);
        if (c.kept)
        {
            EXPECT_TRUE(stamp == CTimestamp(c.year, 3, 4, 5, 6, 7, 8)) << c.year;
        }
        else
        {
            EXPECT_TRUE(stamp == CTimestamp()) << c.year;
        }
    }
}

TEST(DataBuffer, TruncatedRecordsThrow)
{
    // Each row pairs a writer with its reader. The values are short but not empty where they have
    // a length, so cuts fall both in the length and in the content.
    struct
    {
        const char* name;
        std::function<void(CDataBuffer&)> add;
        std::function<void(CDataBuffer&)> get;
    } cases[] = {
        {"u64", [](CDataBuffer& b) { b.Add(3ULL); },
         [](CDataBuffer& b)
         {
             unsigned long long x;
             b.Get(x);
         }},
        {"string1", [](CDataBuffer& b) { b.AddString1(CString(L"abc")); },
         [](CDataBuffer& b)
         {
             CString x;
             b.GetString1(x);
         }},
        {"string2", [](CDataBuffer& b) { b.AddString2(CString(L"abc")); },
         [](CDataBuffer& b)
         {
             CString x;
             b.GetString2(x);
         }},
        {"string4", [](CDataBuffer& b) { b.AddString4(CString(L"abc")); },
         [](CDataBuffer& b)
         {
             CString x;
             b.GetString4(x);
         }},
        {"block",
         [](CDataBuffer& b)
         {
             CBinaryData d;
             d.SetData("xyz", 3);
             b.Add(d);
         },
         [](CDataBuffer& b)
         {
             CBinaryData x;
             b.Get(x);
         }},
        {"sha1", [](CDataBuffer& b) { b.Add(CIdentity()); },
         [](CDataBuffer& b)
         {
             CIdentity x;
             b.Get(x);
         }},
        {"time", [](CDataBuffer& b) { b.Add(CTimestamp(2000, 1, 1, 0, 0, 0, 0)); },
         [](CDataBuffer& b)
         {
             CTimestamp x;
             b.Get(x);
         }},
        {"array",
         [](CDataBuffer& b)
         {
             CArray<unsigned int> a;
             a.Add(1);
             b.Add(a);
         },
         [](CDataBuffer& b)
         {
             CArray<unsigned int> x;
             b.Get(x);
         }},
    };
    for (const auto& c : cases)
    {
        CDataBuffer whole;
        c.add(whole);
        const Bytes bytes = BytesOf(whole);
        // Tries every proper prefix. The short string abc takes 4 bytes: cut 0 lacks the length,
        // and cuts 1 to 3 lack part of the text.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
        {
            // The prefix gets storage of exactly its own size, so a read past the cut would leave
            // the allocation and not just find the rest of the record.
            std::vector<char> page(bytes.begin(), bytes.begin() + cut);
            CDataBuffer view;
            view.SetViewPermitted(true);
            view.AssignRefBuffer(page.data(), page.size());
            EXPECT_THROW(c.get(view), EDataCorruption) << c.name << " cut " << cut;
        }
    }
    // A count larger than the bytes left.
    CDataBuffer shortString = FromBytes({0, 9, 'a', 'b'});
    CString text;
    // The length field says 9 but only two bytes follow.
    EXPECT_THROW(shortString.GetString2(text), EDataCorruption);
    // A fixed-size read that does not fit leaves the position.
    CDataBuffer three = FromBytes({1, 2, 3});
    unsigned int x = 0;
    EXPECT_THROW(three.Get(x), EDataCorruption);
    EXPECT_EQ(three.GetReadPos(), 0u);
    // Bytes that are not UTF-8.
    CDataBuffer bad = FromBytes({2, 0xC3, 0x28});
    // C3 opens a two-byte sequence, but 28 is not a continuation byte. The length is right, so
    // this is reported as an encoding error and not as truncation.
    EXPECT_THROW(bad.GetString1(text), EBufferEncodingError);
}

TEST(DataBuffer, DumpAndParse)
{
    CString text;
    FromBytes({0x41, 0x0A}).GetAsString(text);
    // One line holds the hexadecimal bytes and a second, starting with #, the characters beneath
    // them, where the unprintable 0A appears as a dot.
    EXPECT_EQ(Utf8(text), "  41 0a \n# A  .  \n");
    // The text still holds the previous dump, so an empty buffer has to clear it.
    CDataBuffer().GetAsString(text);
    EXPECT_TRUE(text.empty());
    Bytes many(30);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<unsigned char>('a' + i % 26);
    FromBytes(many).GetAsString(text);
    const std::string dump = Utf8(text);
    // Four line ends for 30 bytes mean two pairs of lines, so the dump wraps before 30 bytes.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 4);
    EXPECT_EQ(dump.substr(0, 5), "  61 ");

    CDataBuffer parsed;
    parsed.SetFromString(CString(L"41x0A"));
    // Parsing stops at the x, which is no hexadecimal digit, and keeps what came before it.
    EXPECT_EQ(BytesOf(parsed), (Bytes{0x41}));
    // The dump parses back to the bytes only through its hexadecimal lines; a round trip of
    // hexadecimal text alone is exact.
    parsed.SetFromString(CString(L"00ff 10 7f"));
    // Blanks between the bytes are skipped, and lower-case digits are accepted.
    EXPECT_EQ(BytesOf(parsed), (Bytes{0x00, 0xFF, 0x10, 0x7F}));
    EXPECT_EQ(CDataBuffer::ByteSwapUInt64(0x0102030405060708ULL), 0x0807060504030201ULL);
}

TEST(DataBuffer, ViewsAndStorage)
{
    // A permitted view reads the page bytes in place; appending copies them first.
    Bytes page{0, 0, 0, 5};
    // Kept to show that later changes to the view never reach the page.
    const Bytes original = page;
    CDataBuffer view;
    view.SetViewPermitted(true);
    view.AssignRefBuffer(reinterpret_cast<char*>(page.data()), page.size());
    // The same address proves that nothing was copied.
    EXPECT_EQ(view.GetBuffer(), reinterpret_cast<const char*>(page.data()));
    unsigned int value = 0;
    view.Get(value);
    EXPECT_EQ(value, 5u);
    view.Add(static_cast<unsigned char>(9));
    // The added byte went into the view's own copy, which now has five bytes while the page still
    // has its four.
    EXPECT_EQ(page, original);
    EXPECT_EQ(BytesOf(view), (Bytes{0, 0, 0, 5, 9}));
    // The view is attached again because the Add above made it own its bytes; this time AppendData
    // has to make the copy.
    view.AssignRefBuffer(reinterpret_cast<char*>(page.data()), page.size());
    view.AppendData("\x01", 1);
    EXPECT_EQ(page, original);
    EXPECT_EQ(BytesOf(view), (Bytes{0, 0, 0, 5, 1}));

    // Without permission the bytes are copied.
    CDataBuffer copy;
    copy.AssignRefBuffer(reinterpret_cast<char*>(page.data()), page.size());
    // A different address shows that the buffer made its own copy, which can outlive the page.
    EXPECT_NE(copy.GetBuffer(), reinterpret_cast<const char*>(page.data()));
    EXPECT_EQ(BytesOf(copy), original);

    // Up to 8 bytes live in the object; growth moves them out and keeps them.
    CDataBuffer small;
    small.Add(0x0102030405060708ULL);
    // The contents lie within the bytes of the object itself, so a pointer from GetBuffer is tied
    // to that object and does not outlast it.
    const char* object = reinterpret_cast<const char*>(&small);
    EXPECT_TRUE(small.GetBuffer() >= object && small.GetBuffer() < object + sizeof small);
    // The ninth byte no longer fits inside, and the first eight have to move along with it.
    small.Add(static_cast<unsigned char>(9));
    EXPECT_EQ(BytesOf(small), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // GetWritePtr hands out storage for a received record; Reset keeps the storage.
    CDataBuffer received;
    // The length counts as 100 at once, before anything is written, so the caller has to fill all
    // of it.
    char* out = received.GetWritePtr(100);
    std::memset(out, 0x11, 100);
    EXPECT_EQ(received.GetLength(), 100u);
    received.Reset();
    EXPECT_EQ(received.GetLength(), 0u);
    // The same address after Reset shows that a buffer reused for records of this size does not
    // allocate again.
    EXPECT_EQ(received.GetWritePtr(100), out);

    CDataBuffer assigned;
    assigned = view;
    EXPECT_TRUE(assigned == view);
    // Self-assignment must keep the bytes and not release them before copying.
    assigned = std::as_const(assigned);
    EXPECT_TRUE(assigned == view);
}
