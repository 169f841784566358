/*
 * Converts between the text of a field and the bytes of its XML document, with one UTF-8 validity
 * test choosing the route both ways. Text first becomes one byte per character and is encoded as
 * UTF-8 only when that result does not pass; bytes that pass are decoded, and others are widened
 * one by one.
 */
#include "vwx/controls/VWXRichTextBytes.h"

namespace TARNIX::VWX
{

bool IsValidUtf8(const std::string& bytes)
{
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t length;
        unsigned int value;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        // C0 and C1 could only begin overlong forms, so starting at C2 spares the two-byte case a
        // minimum check further down.
        if (c >= 0xC2 && c <= 0xDF)
        {
            length = 2;
            value = c & 0x1F;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            length = 3;
            value = c & 0x0F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            length = 4;
            value = c & 0x07;
        }
        else
            return false;
        if (i + length > n)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        // The bytes ED A0 80 combine to 0xD800 and are refused here; E0 80 80 combine to 0, which
        // is below 0x800.
        if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) ||
            value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string FormattedTextToBytes(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length());
    bool narrow = true;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar c = *it;
        if (c.GetValue() > 0xFF)
        {
            narrow = false;
            break;
        }
        bytes.push_back(static_cast<char>(c.GetValue()));
    }
    // The single character U+00E9 gives the lone byte E9, a lead byte with nothing after it, so it
    // is encoded as UTF-8 instead.
    if (narrow && IsValidUtf8(bytes))
        return bytes;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

wxString BytesToFormattedText(const std::string& bytes)
{
    if (IsValidUtf8(bytes))
        return wxString::FromUTF8(bytes.data(), bytes.size());
    wxString text;
    text.reserve(bytes.size());
    for (char byte : bytes)
        text += wxUniChar(static_cast<unsigned int>(static_cast<unsigned char>(byte)));
    return text;
}

} // namespace TARNIX::VWX
