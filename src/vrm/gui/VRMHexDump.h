#pragma once

// The hexadecimal dump in which binary content is shown in the text views.
//
// One line per row of 16 bytes (rows run across the blocks the bytes arrive in; only the last
// row may be shorter):
//
// | piece              | form                                                          |
// |--------------------|---------------------------------------------------------------|
// | offset             | "%08x: " of the row's first byte                              |
// | 16 byte columns    | "%02x " for a byte of the row, three blanks past its end      |
// | separator          | one blank                                                     |
// | characters         | the byte itself for 0x20..0x7E, else "."; nothing fills up    |
// | end                | "\r\n"                                                        |
//
// After the 201st line the dump ends with the line "...\r\n", even when no more bytes follow:
// a dump shows at most 3216 bytes and has at most 202 lines. No bytes give no lines.

#include <cstddef>
#include <string>

namespace TARNIX::VRM
{

class CHexDump
{
public:
    // Most lines of bytes a dump holds before its end marker.
    static constexpr int kMaxRows = 201;

    // Takes the next bytes; false once the dump is complete (the rest is not wanted).
    bool Add(const unsigned char* data, size_t length);
    // Ends the last short row; the dump is then complete.
    void Finish();
    // The lines made so far; taken (and emptied) by the writer as it goes.
    std::string TakeText();
    bool IsComplete() const { return m_bComplete; }

private:
    void EmitRow();

    unsigned char m_aRow[16] = {}; // bytes of the row being filled
    size_t m_nRowLength = 0;       // bytes in m_aRow
    unsigned long m_nOffset = 0;   // offset of the row being filled
    int m_nRows = 0;               // rows written
    bool m_bComplete = false;      // the end marker was written, or Finish was called
    std::string m_strText;         // lines not yet taken
};

} // namespace TARNIX::VRM
