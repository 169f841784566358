#pragma once

// The one strict UTF-8 codec of the library: paths, folder listings and message buffers all
// encode and decode through it, so a text one of them writes is a text the others read.
//
// A byte sequence is strict UTF-8 if and only if:
//   1. every byte below 0x80 stands alone;
//   2. every other character starts with a lead byte C2-DF (2 bytes), E0-EF (3 bytes) or
//      F0-F4 (4 bytes), followed by exactly that many bytes less one of the form 10xxxxxx;
//   3. each character is the shortest form of its code point (no overlong forms);
//   4. no code point is a surrogate (U+D800 to U+DFFF) or beyond U+10FFFF.
// Whether a NUL byte is allowed is a rule of the caller; Utf8Decode and IsStrictUtf8 refuse it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace TARNIX::VCM
{

// Utf8EncodedLength's answer for a text with a character that has no UTF-8 form.
constexpr size_t kUtf8NoForm = static_cast<size_t>(-1);

// Bytes of the UTF-8 form of a code point; 0 when it has none (a surrogate, beyond U+10FFFF).
inline int Utf8CharLength(uint32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0;
    if (c < 0x10000)
        return 3;
    return c <= 0x10FFFF ? 4 : 0;
}

// Writes the UTF-8 form of a code point that has one; returns the byte after it.
unsigned char* Utf8PutChar(unsigned char* out, uint32_t c);

// UTF-8 bytes of n wide characters; kUtf8NoForm when one of them has no UTF-8 form.
size_t Utf8EncodedLength(const wchar_t* text, size_t n);
// Writes the UTF-8 form of n wide characters that all have one (Utf8EncodedLength said so);
// returns the byte after the last one written.
unsigned char* Utf8Encode(unsigned char* out, const wchar_t* text, size_t n);

// Reads the character at s, of which n > 0 bytes are available; returns its byte count and
// sets c, or returns 0 for a sequence that breaks the rules above. A NUL byte reads as U+0000.
size_t Utf8DecodeChar(const unsigned char* s, size_t n, uint32_t& c);
// Appends the characters of n bytes to out; false at the first malformed sequence or NUL byte
// (out then holds the characters before it).
bool Utf8Decode(const unsigned char* s, size_t n, std::wstring& out);
// Whether n bytes are strict UTF-8 without a NUL byte.
bool IsStrictUtf8(const unsigned char* s, size_t n);

} // namespace TARNIX::VCM
