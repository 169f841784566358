// The Java binding's text conversions on arbitrary bytes: a C text (as the SDK hands texts
// out, made of server data) decodes to well-formed UTF-16 that encodes again and decodes to the
// same; arbitrary UTF-16 either is refused or comes back unchanged.

#include "FuzzStart.h"
#include "JNIText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace TARNIX::JNI;

namespace
{

bool WellFormed(const std::u16string& units)
{
    for (size_t i = 0; i < units.size(); ++i)
    {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00)
        {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000)
                return false;
            ++i;
        }
        else if (unit >= 0xDC00 && unit < 0xE000)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TARNIX::FUZZ::UseUTF8Locale())
        std::abort();

    // As a C text, up to its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::u16string decoded = UTF16FromMultiByte(text.c_str());
    if (!WellFormed(decoded) || decoded.find(u'\0') != std::u16string::npos)
        std::abort();
    bool representable = false;
    char* encoded = MultiByteFromUTF16(decoded.data(), decoded.size(), representable);
    if (!encoded || !representable || UTF16FromMultiByte(encoded) != decoded)
        std::abort();
    std::free(encoded);

    // As UTF-16 units.
    std::u16string units(size / 2, u'\0');
    if (!units.empty())
        std::memcpy(&units[0], data, units.size() * 2);
    char* bytes = MultiByteFromUTF16(units.data(), units.size(), representable);
    if (bytes)
    {
        if (!representable || UTF16FromMultiByte(bytes) != units)
            std::abort();
        std::free(bytes);
    }
    else if (representable)
        std::abort(); // only a lack of memory, which a fuzz run does not have
    else if (WellFormed(units) && units.find(u'\0') == std::u16string::npos)
        std::abort(); // refused a text that has an encoding
    return 0;
}
