/*
 * Converts texts character by character through the C library's locale functions and manages text
 * fields by their byte offsets, so one set of routines serves every record kind. Around a C call,
 * SnapshotTexts must run before it and FreeReplacedTexts after it with the same fields and slots.
 */
#include "JNIText.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace TARNIX::JNI
{

namespace
{

// Returns a reference, so callers can change the field in place; the const overload below gives
// only the pointer's value.
char*& Field(void* record, size_t offset)
{
    return *reinterpret_cast<char**>(static_cast<unsigned char*>(record) + offset);
}

char* Field(const void* record, size_t offset)
{
    return *reinterpret_cast<char* const*>(static_cast<const unsigned char*>(record) + offset);
}

void AppendUTF16(std::u16string& out, char32_t code)
{
    if (code < 0x10000)
        out.push_back(static_cast<char16_t>(code));
    else
    {
        // U+1F600 leaves 0xF600 here: its upper bits 0x3D give 0xD83D and its lower ten bits 0x200
        // give 0xDE00.
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
}

} // namespace

char* MultiByteFromUTF16(const char16_t* text, size_t length, bool& representable)
{
    representable = true;
    std::string out;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (size_t i = 0; i < length; ++i)
    {
        char32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
        {
            // Joins a surrogate pair, the reverse of AppendUTF16; the extra step of i skips the
            // second half.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (code >= 0xD800 && code < 0xE000)
        {
            representable = false;
            return nullptr;
        }
        // A NUL would end the text early on the C side.
        const size_t n = code == 0 ? static_cast<size_t>(-1)
                                   : std::wcrtomb(bytes, static_cast<wchar_t>(code), &state);
        if (n == static_cast<size_t>(-1))
        {
            representable = false;
            return nullptr;
        }
        out.append(bytes, n);
    }
    // Encoding the NUL also writes any bytes needed to leave a shift state. The NUL itself is left
    // off, as c_str() supplies it below.
    const size_t n = std::wcrtomb(bytes, L'\0', &state);
    if (n != static_cast<size_t>(-1) && n > 1)
        out.append(bytes, n - 1); // back to the initial shift state
    // representable is still true here, so a null result from this point means memory ran out.
    char* block = static_cast<char*>(std::malloc(out.size() + 1));
    if (block)
        std::memcpy(block, out.c_str(), out.size() + 1);
    return block;
}

std::u16string UTF16FromMultiByte(const char* text)
{
    std::u16string out;
    std::mbstate_t state{};
    size_t left = std::strlen(text);
    while (left > 0)
    {
        wchar_t wide = 0;
        const size_t n = std::mbrtowc(&wide, text, left, &state);
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2))
        {
            AppendUTF16(out, 0xFFFD);
            // The state is unspecified after a decoding error, so it starts afresh one byte
            // further on. In a UTF-8 locale the bytes 61 FF 62 become "a", U+FFFD, "b".
            state = std::mbstate_t();
            ++text;
            --left;
            continue;
        }
        const size_t used = n == 0 ? 1 : n;
        const char32_t code = static_cast<char32_t>(wide);
        AppendUTF16(out, code > 0x10FFFF || (code >= 0xD800 && code < 0xE000) ? 0xFFFD : code);
        text += used;
        left -= used;
    }
    return out;
}

void SnapshotTexts(const void* record, const TTextFields& fields, char** before)
{
    for (size_t i = 0; i < fields.m_nCount; ++i)
        before[i] = Field(record, fields.m_pOffsets[i]);
}

void FreeReplacedTexts(const void* record, const TTextFields& fields, char* const* before)
{
    // A pointer still in its field was not replaced and stays owned by the record. Fields are
    // compared slot by slot, so a text moved to another field would count as replaced.
    for (size_t i = 0; i < fields.m_nCount; ++i)
        if (before[i] && Field(record, fields.m_pOffsets[i]) != before[i])
            std::free(before[i]);
}

void FreeTexts(void* record, const TTextFields& fields)
{
    for (size_t i = 0; i < fields.m_nCount; ++i)
    {
        char*& text = Field(record, fields.m_pOffsets[i]);
        std::free(text);
        // With the field null, a second call frees nothing.
        text = nullptr;
    }
}

void ReplaceText(void* record, size_t offset, char* text)
{
    char*& field = Field(record, offset);
    // Storing the pointer already held must not free it, or the field would point to freed memory.
    if (field != text)
        std::free(field);
    field = text;
}

} // namespace TARNIX::JNI
