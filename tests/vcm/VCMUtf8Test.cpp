/*
 * Checks the UTF-8 decoder and encoder in three ways. A table covers known good and bad sequences,
 * random byte strings are compared with ReferenceDecode(), which works out the answer separately,
 * and random texts are encoded and decoded again. The one-character reader, the whole-text readers
 * and the length function must agree on what is valid, except for NUL, which only the
 * one-character reader accepts.
 */
#include "vcm/VCMUtf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

using Bytes = std::vector<unsigned char>;

// Reference: the code point of a whole sequence read by its bit patterns alone, -1 when the
// patterns are wrong, then the strict rules checked by value.
long ReferenceDecode(const Bytes& s)
{
    if (s.empty())
        return -1;
    const unsigned char b = s[0];
    // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. Anything
    // else, such as a continuation byte, gives 0. The input must be exactly one sequence, with no
    // bytes left over.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || s.size() != len)
        return -1;
    // The mask keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    long c = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k)
    {
        if ((s[k] & 0xC0) != 0x80)
            return -1;
        c = (c << 6) | (s[k] & 0x3F);
    }
    // Indexed by length, this is the smallest value that needs that many bytes. C0 AF decodes to
    // 0x2F, below 0x80, so it is refused as overlong.
    const long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < shortest[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return -1;
    return c;
}

} // namespace

TEST(Utf8, SequenceTable)
{
    struct TCase
    {
        const char* what;
        Bytes bytes;
        long expected; // code point, or -1 for refused
    };
    const TCase cases[] = {
        {"ascii", {'A'}, 'A'},
        {"two bytes", {0xC3, 0xA9}, 0xE9},
        {"three bytes", {0xE2, 0x82, 0xAC}, 0x20AC},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, 0x1F600},
        {"last code point", {0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF},
        {"beyond Unicode", {0xF4, 0x90, 0x80, 0x80}, -1},
        {"overlong two", {0xC0, 0xAF}, -1},
        {"overlong three (slash)", {0xE0, 0x80, 0xAF}, -1},
        {"overlong four (NUL)", {0xF0, 0x80, 0x80, 0x80}, -1},
        {"surrogate", {0xED, 0xA0, 0x80}, -1},
        {"stray continuation", {0x80}, -1},
        {"cut short", {0xE2, 0x82}, -1},
        {"bad continuation", {0xC3, 0x28}, -1},
        {"lead F8", {0xF8, 0x88, 0x80, 0x80, 0x80}, -1},
    };
    for (const TCase& c : cases)
    {
        uint32_t value = 0;
        const size_t len = Utf8DecodeChar(c.bytes.data(), c.bytes.size(), value);
        // For a bad sequence the one thing ruled out is a single character that covers all its
        // bytes.
        if (c.expected < 0)
            EXPECT_TRUE(len == 0 || len != c.bytes.size()) << c.what;
        else
        {
            EXPECT_EQ(len, c.bytes.size()) << c.what;
            EXPECT_EQ(value, static_cast<uint32_t>(c.expected)) << c.what;
        }
        EXPECT_EQ(IsStrictUtf8(c.bytes.data(), c.bytes.size()), c.expected >= 0) << c.what;
    }
    // NUL is a character to the one-character reader, refused by the whole-text readers.
    const unsigned char nul[] = {'a', 0, 'b'};
    // Starting at 1 shows that the reader really stores the 0.
    uint32_t value = 1;
    EXPECT_EQ(Utf8DecodeChar(nul + 1, 2, value), 1u);
    EXPECT_EQ(value, 0u);
    std::wstring out;
    EXPECT_FALSE(Utf8Decode(nul, 3, out));
    EXPECT_EQ(out, L"a");
    EXPECT_FALSE(IsStrictUtf8(nul, 3));
    // Characters are appended to what the text holds; a failure keeps those read before it.
    const unsigned char mixed[] = {'a', 0xC3, 0xA9, 'b', 0xFF, 'c'};
    std::wstring kept = L"xy";
    EXPECT_FALSE(Utf8Decode(mixed, sizeof(mixed), kept));
    EXPECT_EQ(kept, L"xya\u00e9b");
    // The first four bytes are the three characters a, é and b, so the text grows from five to
    // eight. An empty input then succeeds and adds nothing.
    EXPECT_TRUE(Utf8Decode(mixed, 4, kept));
    EXPECT_EQ(kept, L"xya\u00e9ba\u00e9b");
    EXPECT_TRUE(Utf8Decode(mixed, 0, kept));
    EXPECT_EQ(kept.size(), 8u);
}

TEST(Utf8, RandomSequencesAgainstReference)
{
    // Every short sequence built from interesting bytes decodes as the reference says.
    std::mt19937 random(7);
    // The bytes sit at the edges of the rules: 8F and 90 decide after F4 whether the value passes
    // 10FFFF, and A0 decides after E0 and ED between valid and refused.
    const unsigned char pool[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0xA0, 0xBF, 0xC0, 0xC1,
                                  0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 20000; ++round)
    {
        Bytes s(1 + random() % 4);
        for (unsigned char& b : s)
            b = pool[random() % sizeof(pool)];
        uint32_t value = 0;
        const size_t len = Utf8DecodeChar(s.data(), s.size(), value);
        // A decoded character must match the reference over the bytes it used. After a refusal, no
        // beginning of the input may be a valid sequence, so a wrongly refused one is noticed too.
        if (len != 0)
            EXPECT_EQ(ReferenceDecode(Bytes(s.begin(), s.begin() + len)), static_cast<long>(value));
        else
            for (size_t k = 1; k <= s.size(); ++k)
                EXPECT_EQ(ReferenceDecode(Bytes(s.begin(), s.begin() + k)), -1);
    }
}

TEST(Utf8, EncodeRoundTrip)
{
    // Random texts of characters with a UTF-8 form round-trip; any without one is refused.
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round)
    {
        std::wstring text;
        const size_t n = random() % 12;
        while (text.size() < n)
        {
            // The range starts at 1 because the whole-text decoder refuses NUL. Surrogates have a
            // length of 0 and are drawn again.
            const uint32_t c = 1 + random() % 0x10FFFF;
            if (Utf8CharLength(c) != 0)
                text.push_back(static_cast<wchar_t>(c));
        }
        const size_t bytes = Utf8EncodedLength(text.data(), text.size());
        ASSERT_NE(bytes, kUtf8NoForm);
        // The extra byte is a guard: it must still be 0xAA afterwards, so the encoder writes
        // exactly the announced length and no terminator.
        std::vector<unsigned char> encoded(bytes + 1, 0xAA);
        EXPECT_EQ(Utf8Encode(encoded.data(), text.data(), text.size()), encoded.data() + bytes);
        EXPECT_EQ(encoded[bytes], 0xAA);
        std::wstring decoded;
        ASSERT_TRUE(Utf8Decode(encoded.data(), bytes, decoded));
        EXPECT_EQ(decoded, text);
    }
    // The valid first letter shows that one character without a form makes the whole text refused,
    // instead of being left out of the length.
    const wchar_t noForm[][2] = {{L'a', static_cast<wchar_t>(0xD800)},
                                 {L'a', static_cast<wchar_t>(0xDFFF)},
                                 {L'a', static_cast<wchar_t>(0x110000)}};
    for (const auto& text : noForm)
        EXPECT_EQ(Utf8EncodedLength(text, 2), kUtf8NoForm);
}
