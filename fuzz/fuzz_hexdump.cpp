// Any bytes give a dump of at most 202 lines, each well formed: an offset, 16 byte columns,
// a blank, the printable characters of the row; or the end marker after the 201st row.

#include "vrmgui/VRMHexDump.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::VRM::CHexDump dump;
    // Feed the bytes in uneven blocks, as a stream would.
    size_t at = 0;
    for (size_t block = 1; at < size && !dump.IsComplete(); block = block * 3 % 1031 + 1)
    {
        const size_t n = std::min(block, size - at);
        dump.Add(data + at, n);
        at += n;
    }
    dump.Finish();
    const std::string text = dump.TakeText();

    size_t lines = 0, start = 0, offset = 0;
    while (start < text.size())
    {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            std::abort(); // every line ends with CR LF
        const std::string line = text.substr(start, end - start);
        ++lines;
        if (line == "...")
        {
            if (lines != 202 || end + 2 != text.size())
                std::abort(); // the marker comes only after the 201st row, last
        }
        else
        {
            const size_t row = std::min<size_t>(16, size - offset);
            char expected[16];
            std::snprintf(expected, sizeof expected, "%08zx: ", offset);
            if (line.compare(0, 10, expected) != 0 || line.size() != 10 + 48 + 1 + row)
                std::abort();
            for (size_t i = 0; i < row; ++i)
            {
                const unsigned char byte = data[offset + i];
                const char shown = (byte >= 0x20 && byte <= 0x7e) ? static_cast<char>(byte) : '.';
                if (line[10 + 48 + 1 + i] != shown)
                    std::abort();
            }
            offset += row;
        }
        start = end + 2;
    }
    if (lines > 202 || (size > 0 && lines == 0) || (size == 0 && lines != 0))
        std::abort();
    return 0;
}
