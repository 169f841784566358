/*
 * Finds out which image format a run of bytes holds and how large the picture is, reading headers
 * without decoding pixels. There is a small parser per format, and ProbeAs picks the one for a
 * given format. Both forms of ProbeImage end in the same check of the size; the one without a
 * format tries the formats in a fixed order, with Targa last. A parser that fails may already have
 * written w or h, so these count only when it returns true. Numbers are put together byte by byte,
 * which makes the host's byte order and alignment irrelevant.
 */
#include "vwx/controls/VWXImageProbe.h"

#include <cstring>

namespace TARNIX::VWX
{

namespace
{

// Like the three readers after it, this one checks no length; the caller must have made sure the
// bytes are there. The bytes 01 02 give 258 here and 513 in Little16.
uint32_t Big16(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

uint32_t Big32(const unsigned char* p)
{
    // The casts come before the shifts because a plain byte is promoted to signed int, where 0x80
    // shifted by 24 would not fit.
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
    // The 8-byte signature is followed by the chunk's 4-byte length, so "IHDR" stands at 12. Width
    // and height follow at 16 and 20, which makes 24 bytes the least that will do.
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
    // This is the size of the logical screen, not of a single frame.
    w = Little16(d + 6);
    h = Little16(d + 8);
    return true;
}

bool Bmp(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    if (n < 18 || d[0] != 'B' || d[1] != 'M')
        return false;
    const uint32_t info = Little32(d + 14);
    // The size of the info header tells the layout: the 12-byte one holds 16-bit sides, those of
    // 40 bytes or more hold signed 32-bit ones.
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
    // A negative height marks rows stored from the top down, so -48 is read as 48 below. INT32_MIN
    // is turned away because its negation does not fit in 32 bits.
    if (width <= 0 || height == INT32_MIN)
        return false;
    w = static_cast<uint32_t>(width);
    h = static_cast<uint32_t>(height < 0 ? -height : height);
    return true;
}

bool IsFrameMarker(unsigned char m)
{
    // C4, C8 and CC lie within the range of the frame markers but do not start a frame.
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
            // One step only: the next 0xFF may be the one that begins the real marker.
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
            // The length covers itself (2), the sample precision (1), height (2) and width (2),
            // hence at least 7. Height comes before width, and the last byte read is at + 8.
            if (length < 7 || at + 4 + 5 > n)
                return false;
            h = Big16(d + at + 5);
            w = Big16(d + at + 7);
            return true;
        }
        // The length counts its own two bytes but not the marker's: a segment of length 16 at 2
        // puts the next marker at 20.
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
    // Held in 64 bits so that the sums below cannot wrap. The header takes 8 bytes, so no
    // directory can start before that.
    const uint64_t dir = u32(4);
    if (dir < 8 || dir + 2 > n)
        return false;
    const uint64_t count = u16(static_cast<size_t>(dir));
    // Once the whole table of 12-byte entries is known to lie inside the bytes, the loop can read
    // any entry without a further check.
    if (dir + 2 + count * 12 > n)
        return false;
    bool haveW = false;
    bool haveH = false;
    for (uint64_t i = 0; i < count; ++i)
    {
        const size_t entry = static_cast<size_t>(dir + 2 + i * 12);
        const uint32_t tag = u16(entry);
        const uint32_t type = u16(entry + 2);
        // Tag 256 is the width and 257 the height; they may come in either order.
        if (tag != 256 && tag != 257)
            continue;
        uint32_t value;
        // A 16-bit value fills the first two bytes of the 4-byte field. In a big-endian file 640
        // is stored as 02 80 00 00, which read as 32 bits would give 41943040.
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

// A decimal number of the text header at `at` after blanks and "#" comments (PNM).
bool PnmNumber(const unsigned char* d, size_t n, size_t& at, uint32_t& value)
{
    for (;;)
    {
        while (at < n && (d[at] == ' ' || d[at] == '\t' || d[at] == '\r' || d[at] == '\n'))
            ++at;
        if (at < n && d[at] == '#')
        {
            while (at < n && d[at] != '\n')
                ++at;
            // The newline that ends the comment is skipped as a blank in the next round, and
            // another comment may follow.
            continue;
        }
        break;
    }
    uint64_t number = 0;
    const size_t start = at;
    // Ten digits are enough for 4294967295 and cannot overflow 64 bits; 9999999999 is read but
    // refused below.
    while (at < n && d[at] >= '0' && d[at] <= '9' && at - start < 10)
        number = number * 10 + static_cast<uint64_t>(d[at++] - '0');
    if (at == start || number > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

bool Pnm(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    if (n < 3 || d[0] != 'P' || d[1] < '1' || d[1] > '6')
        return false;
    size_t at = 2;
    // The shared position moves on, so the second call starts where the width ended.
    return PnmNumber(d, n, at, w) && PnmNumber(d, n, at, h);
}

bool Pcx(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    if (n < 128 || d[0] != 0x0A || d[1] > 5 || d[2] != 1)
        return false;
    // The header holds the corners of a box, both included: 0 to 639 is 640 pixels wide. In 32
    // bits the largest result, 65536, fits.
    const uint32_t xmin = Little16(d + 4), ymin = Little16(d + 6);
    const uint32_t xmax = Little16(d + 8), ymax = Little16(d + 10);
    if (xmax < xmin || ymax < ymin)
        return false;
    w = xmax - xmin + 1;
    h = ymax - ymin + 1;
    return true;
}

// "/* XPM */", then the first quoted string: "width height colours chars".
bool Xpm(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    static const char kMark[] = "/* XPM */";
    // The terminating zero of the literal is not part of the mark.
    const size_t mark = sizeof kMark - 1;
    if (n < mark || std::memcmp(d, kMark, mark) != 0)
        return false;
    size_t at = mark;
    while (at < n && d[at] != '"')
        ++at;
    if (at >= n)
        return false;
    ++at;
    // The quoted string has the same form as a PNM header, so its reader serves here too: "16 16 2
    // 1 gives 16 by 16.
    return PnmNumber(d, n, at, w) && PnmNumber(d, n, at, h);
}

// An icon or cursor directory: reserved 0, type 1 (icon) or 2 (cursor), at least one entry;
// the first entry's width and height bytes (0 stands for 256).
bool Icon(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h, bool& cursor)
{
    // Six bytes of directory header and sixteen for the first entry, the only one read here.
    if (n < 6 + 16 || Little16(d) != 0)
        return false;
    const uint32_t type = Little16(d + 2);
    if ((type != 1 && type != 2) || Little16(d + 4) == 0)
        return false;
    cursor = type == 2;
    w = d[6] ? d[6] : 256;
    h = d[7] ? d[7] : 256;
    return true;
}

// "FORM" size "ILBM", then chunks; the bitmap header "BMHD" holds width and height.
bool Iff(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    if (n < 12 || std::memcmp(d, "FORM", 4) != 0 || std::memcmp(d + 8, "ILBM", 4) != 0)
        return false;
    size_t at = 12;
    while (at + 8 <= n)
    {
        const uint64_t size = Big32(d + at + 4);
        if (std::memcmp(d + at, "BMHD", 4) == 0)
        {
            // Only the first four bytes of the chunk's data are needed, two for each side.
            if (size < 4 || at + 12 > n)
                return false;
            w = Big16(d + at + 8);
            h = Big16(d + at + 10);
            return true;
        }
        // Chunks are padded to an even length: one of size 5 takes 8 + 6 = 14 bytes.
        at += 8 + static_cast<size_t>(size + (size & 1));
    }
    return false;
}

// A Targa header: no signature, but a colour map type, an image type and a depth the format
// knows; width and height little-endian 16-bit at 12 and 14.
bool Tga(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    if (n < 18 || d[1] > 1)
        return false;
    const unsigned char type = d[2];
    // Types 1 to 3 are uncompressed, and 9 to 11 are the same kinds run-length encoded.
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        return false;
    const unsigned char depth = d[16];
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return false;
    w = Little16(d + 12);
    h = Little16(d + 14);
    return true;
}

// Whether the bytes could still become an icon, a cursor or a PCX picture, whose signatures a
// Targa header can share: those formats are told first.
bool CouldBeOtherThanTga(const unsigned char* d, size_t n)
{
    // Fewer bytes are asked for than Icon (22) or Pcx (128) need, so a PCX file cut off at 100
    // bytes is still kept from passing as a Targa.
    if (n >= 6 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0 &&
        Little16(d + 4) != 0)
        return true;
    return n >= 3 && d[0] == 0x0A && d[1] <= 5 && d[2] == 1;
}

// The pixels an icon or cursor file (at d, n bytes) makes its decoder allocate, at most: every
// entry's picture, PNG or a device-independent bitmap (its height counts the mask too), lies
// inside the bytes and is at most 256 x 256. False when that cannot be told.
bool IconFrame(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h, uint64_t& pixels)
{
    bool cursor = false;
    if (!Icon(d, n, w, h, cursor))
        return false;
    const uint32_t count = Little16(d + 4);
    if (6 + static_cast<uint64_t>(count) * 16 > n)
        return false;
    pixels = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const unsigned char* entry = d + 6 + i * 16;
        const uint64_t at = Little32(entry + 12);
        // Room for a 40-byte bitmap header is also more than Png needs, and it keeps the
        // subtraction below from wrapping.
        if (at + 40 > n)
            return false;
        uint32_t width = 0;
        uint32_t height = 0;
        if (!Png(d + at, n - static_cast<size_t>(at), width, height))
        {
            const unsigned char* info = d + at;
            if (Little32(info) < 40)
                return false;
            const int32_t wide = static_cast<int32_t>(Little32(info + 4));
            const int32_t high = static_cast<int32_t>(Little32(info + 8));
            if (wide <= 0 || high <= 0)
                return false;
            width = static_cast<uint32_t>(wide);
            // Half the stored height, rounded up: 64 gives 32 and 65 gives 33.
            height = static_cast<uint32_t>(high) / 2 + static_cast<uint32_t>(high) % 2;
        }
        // The pictures' own headers are measured, not the sizes the directory states, since the
        // two can differ.
        if (width == 0 || height == 0 || width > 256 || height > 256)
            return false;
        pixels += static_cast<uint64_t>(width) * height;
    }
    return true;
}

// "RIFF" size "ACON": an animated cursor, whose frames are icon files in "icon" chunks, also
// inside "LIST" chunks. The whole file must lie inside the bytes, as its decoder decodes every
// frame: their pixels together are bounded. The size is that of the first frame's first entry.
bool Ani(const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "ACON", 4) != 0)
        return false;
    // The RIFF size leaves out the first 8 bytes; the sum is made in 64 bits so that a huge size
    // cannot wrap to a small end.
    const uint64_t end = 8 + static_cast<uint64_t>(Little32(d + 4));
    if (end > n)
        return false;
    bool frame = false;
    uint64_t pixels = 0;
    uint64_t at = 12;
    while (at + 8 <= end)
    {
        const uint64_t size = Little32(d + at + 4);
        if (std::memcmp(d + at, "LIST", 4) == 0)
        {
            // Steps into the list instead of over it, so the chunks inside are met by this same
            // loop.
            at += 12; // its type, then its chunks
            continue;
        }
        if (at + 8 + size > end)
            return false;
        if (std::memcmp(d + at, "icon", 4) == 0)
        {
            uint32_t fw = 0;
            uint32_t fh = 0;
            uint64_t framePixels = 0;
            if (!IconFrame(d + at + 8, static_cast<size_t>(size), fw, fh, framePixels))
                return false;
            if (!frame)
            {
                w = fw;
                h = fh;
                frame = true;
            }
            pixels += framePixels;
            // Tested after each frame, so a file with many frames is given up as soon as the total
            // passes the limit.
            if (pixels > TImageProbe::MAX_PIXELS)
                return false;
        }
        at += 8 + size + (size & 1);
    }
    return frame;
}

bool ProbeAs(TImageFormat format, const unsigned char* d, size_t n, uint32_t& w, uint32_t& h)
{
    bool cursor = false;
    switch (format)
    {
    case IMAGE_FORMAT_PNG:
        return Png(d, n, w, h);
    case IMAGE_FORMAT_JPEG:
        return Jpeg(d, n, w, h);
    case IMAGE_FORMAT_GIF:
        return Gif(d, n, w, h);
    case IMAGE_FORMAT_BMP:
        return Bmp(d, n, w, h);
    case IMAGE_FORMAT_TIFF:
        return Tiff(d, n, w, h);
    case IMAGE_FORMAT_PNM:
        return Pnm(d, n, w, h);
    case IMAGE_FORMAT_PCX:
        return Pcx(d, n, w, h);
    case IMAGE_FORMAT_XPM:
        return Xpm(d, n, w, h);
    case IMAGE_FORMAT_ICO:
        // Icon accepts both kinds and reports which one it met; the flag keeps a cursor from
        // passing as an icon, and the reverse.
        return Icon(d, n, w, h, cursor) && !cursor;
    case IMAGE_FORMAT_CUR:
        return Icon(d, n, w, h, cursor) && cursor;
    case IMAGE_FORMAT_IFF:
        return Iff(d, n, w, h);
    case IMAGE_FORMAT_TGA:
        return Tga(d, n, w, h);
    case IMAGE_FORMAT_ANI:
        return Ani(d, n, w, h);
    default:
        return false;
    }
}

} // namespace

TImageProbe ProbeImage(TImageFormat format, const unsigned char* data, size_t length)
{
    TImageProbe probe;
    uint32_t w = 0;
    uint32_t h = 0;
    // Multiplied in 64 bits: 65536 by 65536 would come out as 0 in 32 bits and slip under the
    // limit. Any failure returns the probe as constructed.
    if (!data || !ProbeAs(format, data, length, w, h) || w == 0 || h == 0 ||
        static_cast<uint64_t>(w) * h > TImageProbe::MAX_PIXELS)
        return probe;
    probe.m_eFormat = format;
    probe.m_nWidth = w;
    probe.m_nHeight = h;
    return probe;
}

TImageProbe ProbeImage(const unsigned char* data, size_t length)
{
    if (!data)
        return TImageProbe();
    // Targa is left out because it has no signature and its loose header test could claim another
    // format's bytes.
    static const TImageFormat s_aOrder[] = {
        IMAGE_FORMAT_PNG,  IMAGE_FORMAT_JPEG, IMAGE_FORMAT_GIF, IMAGE_FORMAT_BMP,
        IMAGE_FORMAT_TIFF, IMAGE_FORMAT_PNM,  IMAGE_FORMAT_PCX, IMAGE_FORMAT_XPM,
        IMAGE_FORMAT_ICO,  IMAGE_FORMAT_CUR,  IMAGE_FORMAT_IFF, IMAGE_FORMAT_ANI,
    };
    for (TImageFormat format : s_aOrder)
    {
        uint32_t w = 0;
        uint32_t h = 0;
        // The first parser that accepts the header settles the format. If the size is then
        // refused, no other format is tried, so a PNG of zero width does not go on to be read as a
        // Targa.
        if (ProbeAs(format, data, length, w, h))
            return ProbeImage(format, data, length);
    }
    if (CouldBeOtherThanTga(data, length))
        return TImageProbe();
    return ProbeImage(IMAGE_FORMAT_TGA, data, length);
}

} // namespace TARNIX::VWX
