#include "vcm/VCMUtf8.h"

namespace TARNIX::VCM
{

unsigned char* Utf8PutChar(unsigned char* p, uint32_t c)
{
    if (c < 0x80)
        *p++ = static_cast<unsigned char>(c);
    else if (c < 0x800)
    {
        *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    else
    {
        *p++ = static_cast<unsigned char>(0xF0 | (c >> 18));
        *p++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return p;
}

size_t Utf8EncodedLength(const wchar_t* text, size_t n)
{
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const int len = Utf8CharLength(static_cast<uint32_t>(text[i]));
        if (len == 0)
            return kUtf8NoForm;
        bytes += static_cast<size_t>(len);
    }
    return bytes;
}

unsigned char* Utf8Encode(unsigned char* out, const wchar_t* text, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out = Utf8PutChar(out, static_cast<uint32_t>(text[i]));
    return out;
}

size_t Utf8DecodeChar(const unsigned char* s, size_t n, uint32_t& c)
{
    const unsigned char b = s[0];
    size_t len;
    if (b < 0x80)
    {
        c = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF)
    {
        c = b & 0x1F;
        len = 2;
    }
    else if (b >= 0xE0 && b <= 0xEF)
    {
        c = b & 0x0F;
        len = 3;
    }
    else if (b >= 0xF0 && b <= 0xF4)
    {
        c = b & 0x07;
        len = 4;
    }
    else
        return 0;
    if (n < len)
        return 0;
    for (size_t k = 1; k < len; ++k)
    {
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (s[k] & 0x3F);
    }
    // A shorter form exists, or the value is a surrogate or beyond U+10FFFF.
    if (Utf8CharLength(c) != static_cast<int>(len))
        return 0;
    return len;
}

bool Utf8Decode(const unsigned char* s, size_t n, std::wstring& out)
{
    // Never more characters than bytes: room is made once, and what is left over is cut.
    const size_t start = out.size();
    out.resize(start + n);
    wchar_t* const first = &out[0] + start;
    wchar_t* p = first;
    bool ok = true;
    size_t i = 0;
    while (i < n)
    {
        if (s[i] != 0 && s[i] < 0x80)
        {
            *p++ = static_cast<wchar_t>(s[i++]);
            continue;
        }
        uint32_t c = 0;
        const size_t len = Utf8DecodeChar(s + i, n - i, c);
        if (len == 0 || c == 0)
        {
            ok = false;
            break;
        }
        *p++ = static_cast<wchar_t>(c);
        i += len;
    }
    out.resize(start + static_cast<size_t>(p - first));
    return ok;
}

bool IsStrictUtf8(const unsigned char* s, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        uint32_t c = 0;
        const size_t len = Utf8DecodeChar(s + i, n - i, c);
        if (len == 0 || c == 0)
            return false;
        i += len;
    }
    return true;
}

} // namespace TARNIX::VCM
