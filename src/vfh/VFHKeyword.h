#pragma once

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMString.h"

namespace TARNIX::VCM
{
class CTimestamp;
}

namespace TARNIX::VFH
{

// Keyword state machine driven character by character by the streams when keyword processing
// is on. Reading collapses "$Name: value$" to "$Name:$"; writing (and reading with keyword
// expansion) expands "$Name:$" with the revision's values. Known names, matched without
// regard to case: "$Revision", "$Date", "$ID"; "$NoKeywords" switches processing off for the
// rest of the data.
//
// Forms, for a keyword name N (as written, its case kept) and value V:
// 1. Collapsed: "N:$". Expanded: "N: V$".
// 2. Fixed width: "N::" followed by any text up to "$". Expansion writes "N:: V" padded with
//    spaces (or cut) so that the whole keyword keeps its length; collapsing writes "N::"
//    padded with spaces to the same length.
// A candidate longer than 128 characters, or one broken by a line end, is handed out as it
// was read.
class CKeyword
{
public:
    CKeyword();

    // A "$" was met outside a candidate while keywords are enabled.
    void StartKeyword();
    // Collapsing direction: true when c was taken, false when it is handed back (it is a "$"
    // that closed an unknown candidate and may start the next one).
    bool AddReadCharacter(wchar_t c);
    // Expanding direction; c is always taken.
    bool AddCharacter(wchar_t c);
    // The data ended inside a candidate: the candidate is handed out as it was collected.
    void EndOfFile();

    // The values of one revision: its number, its time (shown in local time) and the ID text.
    void SetValues(unsigned int revision, const VCM::CTimestamp& time, const VCM::CString& id);
    void SetRevision(unsigned int revision) { m_nRevision = revision; }
    void SetDate(const VCM::CString& date) { m_strDate = date; }
    void SetID(const VCM::CString& id) { m_strID = id; }

    // Next byte of an expansion, encoded as UTF-8, ISO-8859-1 or in the C library locale's
    // encoding; an expansion that cannot be encoded becomes "$error:$".
    unsigned char GetUTF8BufferedChar();
    unsigned char GetISOBufferedChar();
    unsigned char GetLocalBufferedChar();
    // Next 16-bit unit of an expansion in UTF-16 (characters above U+FFFF as surrogate pairs).
    unsigned short GetUTF16BufferedUnit();

    // Next unit of the pending output for a stream working in units of unitSize bytes (1, 2
    // or 4). An expansion in byte units is encoded in byteEncoding (0 UTF-8, 3 the C library
    // locale's encoding, anything else ISO-8859-1); a candidate handed back unchanged gives
    // its characters' low bits, which are the units as they were collected.
    unsigned int GetOutputUnit(unsigned int unitSize, int byteEncoding);

    bool HasPendingOutput() const;
    bool IsInKeyword() const { return m_bInKeyword; }
    bool IsEnabled() const { return m_bEnabled; }
    bool IsFound() const { return m_bFound; }
    // Back to enabled and nothing found, as at the start of new data.
    void ResetFlags()
    {
        m_bEnabled = true;
        m_bFound = false;
    }
    // Drops a candidate and any pending output (the stream starts its data again).
    void Clear();
    // The candidate collected so far (when in a keyword).
    const VCM::CString& GetCandidate() const { return m_strKeyword; }

private:
    void EndCandidate(const VCM::CString& output, bool expansion);
    void EncodeOutput(int encoding);
    unsigned char NextEncodedByte(int encoding);

    VCM::CBinaryData m_oEncoded; // pending expansion encoded as bytes; empty until first asked
    VCM::CString m_strKeyword;   // candidate collected so far, beginning with "$"
    VCM::CString m_strOutput;    // pending output handed out before any further data
    int m_nOutputPos;            // next position in m_strOutput, or in m_oEncoded once filled
    VCM::CString m_strID;        // value of the ID keyword
    VCM::CString m_strDate;      // value of the date keyword; empty means no value
    unsigned int m_nRevision;    // value of the revision keyword; 0 means no revision
    bool m_bInKeyword;           // a candidate is being collected
    bool m_bEnabled;             // keywords are processed; cleared by "$NoKeywords"
    bool m_bFound;               // a known keyword was collapsed while reading
    bool m_bExpansion;           // the pending output is an expansion (its values must be
                                 // encoded for byte and 16-bit units), not collected units
};

} // namespace TARNIX::VFH
