#include "vwx/controls/VWXImageProbe.h"

#include <cstring>

namespace TARNIX::VWX
{

namespace
{

uint32_t Big16(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

uint32_t Big32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint32_t Little16(const unsigned char* p)
{
    return static_cast<uint32_t>(p[1]) << 8 | p[0];
}

uint32_t Little32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | p[0];
}

bool Png(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    static const unsigned char s_aSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n < 24 || std::memcmp(d, s_aSignature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return false;
    w = Big32(d + 16);
    h = Big32(d + 20);
    return true;
}

bool Gif(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    if (n < 10 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0))
        return false;
    w = Little16(d + 6);
    h = Little16(d + 8);
    return true;
}

bool Bmp(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    if (n < 18 || d[0] != 'B' || d[1] != 'M')
        return false;
    const uint32_t info = Little32(d + 14);
    if (info == 12)
    {
        if (n < 22)
            return false;
        w = Little16(d + 18);
        h = Little16(d + 20);
        return true;
    }
    if (info < 40 || n < 26)
        return false;
    const int32_t width = static_cast<int32_t>(Little32(d + 18));
    const int32_t height = static_cast<int32_t>(Little32(d + 22));
    if (width <= 0 || height == INT32_MIN)
        return false;
    w = static_cast<uint32_t>(width);
    h = static_cast<uint32_t>(height < 0 ? -height : height);
    return true;
}

bool IsFrameMarker(unsigned char m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool Jpeg(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= n)
    {
        if (d[at] != 0xFF)
            return false;
        const unsigned char marker = d[at + 1];
        if (marker == 0xFF)
        {
            ++at; // fill byte
            continue;
        }
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
        {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return false; // end of image or scan data before any frame
        const uint32_t length = Big16(d + at + 2);
        if (length < 2)
            return false;
        if (IsFrameMarker(marker))
        {
            if (length < 7 || at + 4 + 5 > n)
                return false;
            h = Big16(d + at + 5);
            w = Big16(d + at + 7);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

bool Tiff(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    if (n < 8)
        return false;
    bool little;
    if (d[0] == 'I' && d[1] == 'I' && d[2] == 0x2A && d[3] == 0)
        little = true;
    else if (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 0x2A)
        little = false;
    else
        return false;
    auto u16 = [&](size_t at) { return little ? Little16(d + at) : Big16(d + at); };
    auto u32 = [&](size_t at) { return little ? Little32(d + at) : Big32(d + at); };
    const uint64_t dir = u32(4);
    if (dir < 8 || dir + 2 > n)
        return false;
    const uint64_t count = u16(static_cast<size_t>(dir));
    if (dir + 2 + count * 12 > n)
        return false;
    bool haveW = false;
    bool haveH = false;
    for (uint64_t i = 0; i < count; ++i)
    {
        const size_t entry = static_cast<size_t>(dir + 2 + i * 12);
        const uint32_t tag = u16(entry);
        const uint32_t type = u16(entry + 2);
        if (tag != 256 && tag != 257)
            continue;
        uint32_t value;
        if (type == 3)
            value = u16(entry + 8);
        else if (type == 4)
            value = u32(entry + 8);
        else
            return false;
        (tag == 256 ? w : h) = value;
        (tag == 256 ? haveW : haveH) = true;
    }
    return haveW && haveH;
}

} // namespace

TImageProbe ProbeImage(const unsigned char* data, size_t length)
{
    TImageProbe probe;
    if (!data)
        return probe;
    uint32_t w = 0;
    uint32_t h = 0;
    TImageFormat format = IMAGE_FORMAT_NONE;
    if (Png(data, length, w, h))
        format = IMAGE_FORMAT_PNG;
    else if (Jpeg(data, length, w, h))
        format = IMAGE_FORMAT_JPEG;
    else if (Gif(data, length, w, h))
        format = IMAGE_FORMAT_GIF;
    else if (Bmp(data, length, w, h))
        format = IMAGE_FORMAT_BMP;
    else if (Tiff(data, length, w, h))
        format = IMAGE_FORMAT_TIFF;
    if (format == IMAGE_FORMAT_NONE || w == 0 || h == 0 ||
        static_cast<uint64_t>(w) * h > TImageProbe::MAX_PIXELS)
        return probe;
    probe.m_eFormat = format;
    probe.m_nWidth = w;
    probe.m_nHeight = h;
    return probe;
}

} // namespace TARNIX::VWX
