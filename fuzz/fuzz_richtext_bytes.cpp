// Any bytes as a stored formatted-text value and as document bytes: reading a value always
// gives valid UTF-8 or the value's own characters as bytes, UTF-8 documents come back from
// their value unchanged unless they spell the old form, and ASCII passes unchanged both ways.

#include "vwx/controls/VWXRichTextBytes.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace TARNIX::VWX;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The bytes as document bytes: their value, and back.
    const wxString value = BytesToFormattedText(bytes);
    const std::string back = FormattedTextToBytes(value);
    if (IsValidUtf8(bytes) && !IsValidUtf8(back))
        std::abort();
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && (back != bytes || value.length() != bytes.size()))
        std::abort();

    // The bytes as a value stored one character per byte: read as they are, or as UTF-8.
    wxString old;
    for (char c : bytes)
        old += wxUniChar(static_cast<unsigned int>(static_cast<unsigned char>(c)));
    const std::string read = FormattedTextToBytes(old);
    if (IsValidUtf8(bytes) ? read != bytes : !IsValidUtf8(read))
        std::abort();
    return 0;
}
