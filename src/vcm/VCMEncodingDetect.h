#pragma once

// Text-encoding detection from the first bytes of a file or buffer.
//
// Byte-order marks, tested in this order, each only when the data is long enough:
//
// | Offset | Size | Bytes       | Result       |
// |--------|------|-------------|--------------|
// | 0      | 3    | EF BB BF    | ENC_UTF8     |
// | 0      | 4    | FF FE 00 00 | ENC_UTF32    |
// | 0      | 2    | FF FE       | ENC_UTF16    |
// | 0      | 2    | FE FF       | ENC_UTF16_BE |
// | 0      | 4    | 00 00 FE FF | ENC_UTF32_BE |
//
// The mark stays in the caller's data (the streams strip it). Without a mark the bytes are
// scanned as UTF-8. A byte sequence counts as valid UTF-8 if and only if:
//   1. it holds no NUL byte;
//   2. every byte from 0x80 up belongs to a sequence that starts with a lead byte C0-DF
//      (2 bytes), E0-EF (3 bytes) or F0-F4 (4 bytes, the characters above U+FFFF), followed
//      by exactly that many bytes less one of the form 10xxxxxx;
//   3. with an end-of-file check, no sequence is left open at the end.
// Only these bit patterns are checked: overlong forms and encoded surrogates pass.
//
// Choosing the encoding (V valid, M a complete multi-byte sequence seen, N a NUL byte seen,
// P = non-text bytes * 100 / all bytes, T the threshold): see ChooseEncoding.

#include "vcm/VCMEncoding.h"

#include <cstddef>
#include <cstdint>

namespace TARNIX::VCM
{

extern const unsigned char g_abyUTF8_BOM[3];
extern const unsigned char g_abyUTF16_BOM_LE[2];
extern const unsigned char g_abyUTF16_BOM_BE[2];
extern const unsigned char g_abyUTF32_BOM_LE[4];
extern const unsigned char g_abyUTF32_BOM_BE[4];

// Running state of a UTF-8 validity scan fed in pieces.
struct TUTF8EncodingState
{
    uint32_t m_nSequenceType = 0; // 0 none open; 1, 2, 3: a 2-, 3- or 4-byte sequence is open
    uint8_t m_nSequenceBytes = 0; // bytes of the open sequence seen, lead included; 0 if none
    bool m_bValidUTF8 = true;     // no invalid sequence seen (and none open after end of file)
    bool m_bMultiByte = false;    // at least one complete multi-byte sequence seen
    bool m_bStop = false;         // a NUL byte was seen; later pieces are only counted
    bool m_bBinary = false;       // a NUL byte was seen
    uint64_t m_nNonTextBytes = 0; // bytes other than printable ASCII, TAB, LF, FF, CR
    uint64_t m_nTotalBytes = 0;   // all bytes fed, those after a NUL included

    // The data has ended: a sequence still open makes it invalid.
    void SetEndOfFile();
    // Plain text in a single-byte encoding: no NUL, not UTF-8 with multi-byte characters, and
    // at most threshold percent non-text bytes.
    bool IsValidAscii(unsigned int threshold) const;
};

// Feeds one piece of data into the scan.
void IsValidUTF8(const unsigned char* bytes, size_t length, TUTF8EncodingState& state);

// The C library locale's encoding as the streams see it: ENC_UTF8, ENC_UTF16 or ENC_UTF32 for
// those Unicode forms, ENC_SYSTEM for any other character set. Computed once per process; the
// streams' CStreamBase::GetSystemEncoding reports this same value.
VFH::TEncoding GetSystemEncoding();

// The decision after a scan. Rule A applies when preferred is ENC_UTF8 or the system encoding
// is a Unicode form: V gives ENC_UTF8, else N or P > T gives ENC_BINARY, else ENC_SYSTEM.
// Rule B otherwise: preferred ENC_ISO8859 gives ENC_UTF8 for V and M, ENC_BINARY for N, else
// ENC_ISO8859; any other preference gives, when N, or V and M, or P > T, ENC_UTF8 for V and
// ENC_BINARY otherwise, and else ENC_SYSTEM.
VFH::TEncoding ChooseEncoding(const TUTF8EncodingState& state, unsigned int threshold,
                              VFH::TEncoding preferred, VFH::TEncoding systemEncoding);

// The encoding of a buffer: by byte-order mark, else by a scan of all of it (a sequence cut
// at the end does not count against it). A preferred ENC_BINARY returns at once and leaves
// hasMark alone; otherwise hasMark (when given) tells whether a mark decided.
VFH::TEncoding GetBufferEncodingType(const unsigned char* bytes, size_t length,
                                     unsigned int threshold, VFH::TEncoding preferred,
                                     bool* hasMark = nullptr);

// The encoding of a file: by byte-order mark in its first 512 bytes, else by a scan of the
// whole file (fullScan, with the end-of-file check) or of at most its first 16384 bytes.
// ENC_UNKNOWN when the file cannot be opened or read. ascii (when given) tells whether the
// bytes scanned were ASCII alone (no mark, no NUL, nothing at or above 0x80), which reads the
// same in every system encoding.
VFH::TEncoding GetFileEncodingType(const wchar_t* path, bool fullScan, unsigned int threshold,
                                   VFH::TEncoding preferred, bool* hasMark = nullptr,
                                   bool* ascii = nullptr);
// The same for a regular file already open: its content is read from its first byte without
// moving the descriptor's offset, so that a reader of the same descriptor starts at the start.
VFH::TEncoding GetDescriptorEncodingType(int handle, bool fullScan, unsigned int threshold,
                                         VFH::TEncoding preferred, bool* hasMark = nullptr,
                                         bool* ascii = nullptr);

} // namespace TARNIX::VCM
