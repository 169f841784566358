#include "vcm/VCMDiffFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

// The line hash as the format states it: zlib's Adler-32 over each kept character's four
// bytes, least significant first.
unsigned ReferenceHash(const std::wstring& text, bool ws, bool nocase)
{
    std::vector<unsigned char> bytes;
    for (wchar_t ch : text)
    {
        if (ws && (ch == L' ' || ch == L'\t'))
            continue;
        if (nocase && ch >= L'a' && ch <= L'z')
            ch = static_cast<wchar_t>(ch - 32);
        const uint32_t v = static_cast<uint32_t>(ch);
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<unsigned char>((v >> (8 * k)) & 0xFF));
    }
    uLong sum = adler32(0L, Z_NULL, 0);
    if (!bytes.empty())
        sum = adler32(sum, bytes.data(), static_cast<uInt>(bytes.size()));
    return static_cast<unsigned>(sum);
}

} // namespace

TEST(DiffHash, MatchesAdler32OfTheCharacterBytes)
{
    std::mt19937 rng(23);
    const std::wstring alphabet = L" \taAzZ{}\u00e9\u4e2d";
    CDiffFile file;
    for (int round = 0; round < 400; ++round)
    {
        // Short lines mostly; some long enough to span several reduction blocks.
        const size_t length = round % 40 == 0 ? 9000 + rng() % 4000 : rng() % 60;
        std::wstring text;
        for (size_t i = 0; i < length; ++i)
        {
            const unsigned pick = rng() % 4;
            if (pick == 0) // any 32-bit unit, the top byte included
                text += static_cast<wchar_t>((rng() & 0x7FFFFFFF) | 1); // never NUL
            else if (pick == 1)
                text += static_cast<wchar_t>(0xFF + rng() % 0x10FF00);
            else
                text += alphabet[rng() % alphabet.size()];
        }
        for (int options = 0; options < 4; ++options)
        {
            const bool ws = (options & 1) != 0;
            const bool nocase = (options & 2) != 0;
            ASSERT_EQ(file.HashAlg(text.c_str(), ws, nocase), ReferenceHash(text, ws, nocase))
                << "round " << round << " options " << options;
        }
    }
    // All bytes at their largest, over many blocks: the deferred sums must not overflow.
    const std::wstring top(70000, static_cast<wchar_t>(0x7FFFFFFF));
    EXPECT_EQ(file.HashAlg(top.c_str(), false, false), ReferenceHash(top, false, false));
}
