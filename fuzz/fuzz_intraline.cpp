// Any two lines: the intra-line edit script parses, its S and L segments rebuild the left line
// and its S and R segments the right one, S segments alike in both (a-z folded when case is
// ignored), and the matched count is no more than the left line's characters.
//
// Input: the first byte chooses case folding (its low bit); the rest is the left line up to
// the first line feed and the right line after it, each byte one character.

#include "vwx/diff/VWXDiffData.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

wchar_t Fold(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool ignoreCase = (data[0] & 1) != 0;
    std::wstring left;
    std::wstring right;
    bool second = false;
    for (size_t i = 1; i < size && i < 4000; ++i)
    {
        if (data[i] == '\n' && !second)
        {
            second = true;
            continue;
        }
        (second ? right : left) += static_cast<wchar_t>(data[i]);
    }
    int matched = -1;
    const std::wstring script = TARNIX::VWX::BuildIntraLineScript(
        left.c_str(), static_cast<int>(left.size()), right.c_str(), static_cast<int>(right.size()),
        ignoreCase, matched);
    if (matched < 0 || static_cast<size_t>(matched) > left.size())
        std::abort();
    size_t a = 0;
    size_t b = 0;
    size_t i = 0;
    while (i < script.size())
    {
        const wchar_t op = script[i++];
        if ((op != L'S' && op != L'L' && op != L'R') || i >= script.size() || script[i] < L'0' ||
            script[i] > L'9')
            std::abort();
        size_t count = 0;
        while (i < script.size() && script[i] >= L'0' && script[i] <= L'9')
        {
            count = count * 10 + static_cast<size_t>(script[i++] - L'0');
            if (count > 100000)
                std::abort();
        }
        if (op != L'R' && a + count > left.size())
            std::abort();
        if (op != L'L' && b + count > right.size())
            std::abort();
        if (op == L'S')
            for (size_t k = 0; k < count; ++k)
            {
                const wchar_t l = ignoreCase ? Fold(left[a + k]) : left[a + k];
                const wchar_t r = ignoreCase ? Fold(right[b + k]) : right[b + k];
                if (l != r)
                    std::abort();
            }
        if (op != L'R')
            a += count;
        if (op != L'L')
            b += count;
    }
    if (a != left.size() || b != right.size())
        std::abort();
    return 0;
}
