#pragma once

// What a picture file is, read from its first bytes before anything is decoded: the editor
// decodes the formats of the toolkit's registered image handlers that are listed here, and
// only pictures whose size is known and bounded, so that a small file that declares a huge
// picture never makes the decoder allocate for it.
//
// Headers read (all numbers unsigned):
// | format | signature                          | size                                         |
// |--------|------------------------------------|----------------------------------------------|
// | PNG    | 89 50 4E 47 0D 0A 1A 0A            | IHDR first: width, height big-endian 32-bit  |
// |        |                                    | at 16 and 20                                 |
// | GIF    | "GIF87a" or "GIF89a"               | width, height little-endian 16-bit at 6, 8   |
// | BMP    | "BM"                               | info header size at 14 (12: 16-bit width,    |
// |        |                                    | height at 18, 20; 40 or more: signed 32-bit  |
// |        |                                    | at 18, 22, height may be negative)           |
// | JPEG   | FF D8                              | the first start-of-frame marker (C0-C3,      |
// |        |                                    | C5-C7, C9-CB, CD-CF): height, width          |
// |        |                                    | big-endian 16-bit at 3 and 5 of its data     |
// | TIFF   | "II" 2A 00 or "MM" 00 2A           | first directory: tags 256 width, 257 height  |
// |        |                                    | (short or long)                              |
// | PNM    | "P1" to "P6"                       | width, height as decimal text after blanks   |
// |        |                                    | and "#" comments                             |
// | PCX    | 0A, version 0 to 5, encoding 1     | xmin, ymin, xmax, ymax little-endian 16-bit  |
// |        | (128-byte header)                  | at 4, 6, 8, 10: max - min + 1                |
// | XPM    | "/* XPM */"                        | first quoted string: width, height as text   |
// | ICO    | 00 00, type 1 (icon) or 2 (cursor) | the first entry's width and height bytes at  |
// | CUR    | little-endian, count at 4 not 0    | 6 and 7, 0 standing for 256                  |
// | IFF    | "FORM" size "ILBM"                 | chunk "BMHD": width, height big-endian       |
// |        |                                    | 16-bit at 0 and 2 of its data                |
// | ANI    | "RIFF" size "ACON", the whole file | each "icon" chunk (also inside "LIST") an    |
// |        | inside the bytes given             | icon file whose every entry's picture (PNG,  |
// |        |                                    | or a bitmap whose height counts its mask)    |
// |        |                                    | lies inside and is at most 256 x 256; the    |
// |        |                                    | frames' pixels together at most MAX_PIXELS;  |
// |        |                                    | the size is the first frame's first entry's  |
// | TGA    | none: colour map type 0 or 1,      | width, height little-endian 16-bit at 12, 14 |
// |        | image type 1-3 or 9-11, depth 8,   |                                              |
// |        | 15, 16, 24 or 32 at 16 (18 bytes)  |                                              |
// A file is a picture when, and only when:
//   1. it starts with one of the signatures (told in the table's order; a Targa header, having
//      none, only when the bytes cannot become an icon, a cursor or a PCX picture: an icon
//      directory of at least one entry or a PCX header's first three bytes);
//   2. the size fields lie inside the bytes given (JPEG: the segments are walked from the
//      start, each length at least 2, until a frame marker; TIFF: the directory's entries all
//      lie inside);
//   3. width and height are both at least 1 and width × height is at most MAX_PIXELS.

#include <cstddef>
#include <cstdint>

namespace TARNIX::VWX
{

enum TImageFormat : int
{
    IMAGE_FORMAT_NONE = 0,
    IMAGE_FORMAT_PNG,
    IMAGE_FORMAT_JPEG,
    IMAGE_FORMAT_GIF,
    IMAGE_FORMAT_BMP,
    IMAGE_FORMAT_TIFF,
    IMAGE_FORMAT_PNM,
    IMAGE_FORMAT_PCX,
    IMAGE_FORMAT_XPM,
    IMAGE_FORMAT_ICO,
    IMAGE_FORMAT_CUR,
    IMAGE_FORMAT_IFF,
    IMAGE_FORMAT_ANI,
    IMAGE_FORMAT_TGA,
};

struct TImageProbe
{
    static constexpr uint64_t MAX_PIXELS = 64ull * 1024 * 1024; // the largest picture shown
    static constexpr size_t HEADER_BYTES = 256 * 1024;          // what a caller reads first

    TImageFormat m_eFormat = IMAGE_FORMAT_NONE; // NONE: not a picture shown here
    uint32_t m_nWidth = 0;                      // pixels; 0 when unknown
    uint32_t m_nHeight = 0;                     // pixels; 0 when unknown
};

// The format and size of the picture at the start of the bytes; m_eFormat is NONE (and the
// size 0) when the rules above are not met.
TImageProbe ProbeImage(const unsigned char* data, size_t length);
// The same for the one format given (the one a registered image handler says it can read):
// its rules only, whatever other signature the bytes have.
TImageProbe ProbeImage(TImageFormat format, const unsigned char* data, size_t length);

} // namespace TARNIX::VWX
