#pragma once

// The text encodings. They are the streams' vocabulary and keep the stream module's namespace
// (TARNIX::VFH), but live here, under the streams, because the encoding detection, the diff and
// merge engine and the XML parser of this layer speak of them too.

namespace TARNIX::VFH
{

// The numbering of text encodings used throughout the system; stored as a 32-bit integer in
// file types and settings, so the values never change.
enum TEncoding : unsigned int
{
    ENC_UTF8 = 0,     // UTF-8
    ENC_UTF16 = 1,    // UTF-16 little-endian
    ENC_UTF32 = 2,    // UTF-32 little-endian: the platform's 32-bit wide characters
    ENC_SYSTEM = 3,   // the C library locale's multibyte encoding
    ENC_BINARY = 4,   // not text
    ENC_ISO8859 = 5,  // ISO-8859-1: each byte is the character of the same number
    ENC_DETECT = 6,   // to be detected from the data
    ENC_UNKNOWN = 7,  // unknown, or not yet determined
    ENC_UTF16_BE = 8, // UTF-16 big-endian; recognised by its byte-order mark only
    ENC_UTF32_BE = 9, // UTF-32 big-endian; recognised by its byte-order mark only
};

} // namespace TARNIX::VFH
