/*
 * Turns code points into bytes one at a time, and lists of integers into raw byte strings. Both
 * results use std::string as a byte container, so zero bytes inside count and size() gives bytes,
 * not characters. No byte-order mark is added; a test that expects one must prepend it.
 */
#pragma once

// Shared pieces of the stream tests: reference encoders that the conversions are checked
// against.

#include "vfh/VFHEncoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// Reference encoding of Unicode text, independent of the streams' converters.
inline std::string Encode(const std::u32string& text, VFH::TEncoding encoding)
{
    std::string out;
    for (char32_t c : text)
    {
        switch (encoding)
        {
        case VFH::ENC_UTF8:
        case VFH::ENC_SYSTEM: // the tests run in a UTF-8 locale
            if (c < 0x80)
                out += static_cast<char>(c);
            else if (c < 0x800)
            {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                // U+4E2D splits into 4, 0x38 and 0x2D, giving E4 B8 AD.
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            else
            {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            break;
        case VFH::ENC_UTF16:
            if (c >= 0x10000)
            {
                // Surrogates carry 20 bits, hence the subtraction: U+1F600 leaves 0xF600, giving
                // D83D DE00, stored low byte first as 3D D8 00 DE.
                const char32_t v = c - 0x10000;
                const char32_t hi = 0xD800 + (v >> 10), lo = 0xDC00 + (v & 0x3FF);
                out += static_cast<char>(hi & 0xFF);
                out += static_cast<char>(hi >> 8);
                out += static_cast<char>(lo & 0xFF);
                out += static_cast<char>(lo >> 8);
            }
            else
            {
                out += static_cast<char>(c & 0xFF);
                out += static_cast<char>(c >> 8);
            }
            break;
        case VFH::ENC_UTF32:
            // Little-endian as well: U+1F600 becomes 00 F6 01 00.
            for (int i = 0; i < 4; ++i)
                out += static_cast<char>((c >> (8 * i)) & 0xFF);
            break;
        default: // ISO-8859-1
            // Keeps the low eight bits only, so the text must stay below U+0100.
            out += static_cast<char>(c);
            break;
        }
    }
    return out;
}

// Taking int lets callers write 0xFF in braces, which would be a narrowing error where char is
// signed.
inline std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

} // namespace TARNIX::TEST
