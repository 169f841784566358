// Streaming delta decompressor. One state machine that can stop at any bit of input or output
// and resume on the next call; decoded bytes go into a 32 KiB circular window (which also
// serves target copies) and from there into the caller's output.
//
// Decoding tables: one flat table per code, indexed by the next (longest code length) bits of
// the stream, least significant first. Entry = code length << 9 | symbol; 0 marks a bit pattern
// that is no code (only possible for the single one-bit code that RFC 1951 decoders accept).
#include "zdelta/ZDeltaInternal.h"

#include <cstring>

namespace TARNIX::ZDELTA
{
namespace
{

// Turns a delta stream plus an optional reference buffer back into the original bytes. A caller
// opens a stream with one of the init calls, calls zd_inflate until it returns ZD_STREAM_END, and
// closes with zd_inflateEnd; reset and sync reuse the same record in between. Everything that must
// survive between calls lives in TInflateState, while zd_inflate works on local copies of the bit
// buffer and the input and output positions and stores them back at its single exit. Each block
// selects a pair of decoding tables or a raw copy. Output reaches the caller solely through the
// window flush, which also advances the checksum.
constexpr unsigned kWSize = 32768;
constexpr unsigned kWMask = kWSize - 1;
// 32768 entries, enough for a table indexed by the longest permitted code of 15 bits, so a dynamic
// table of either alphabet fits whatever lengths the stream declares.
constexpr unsigned kMaxTable = 1u << kMaxBits;

// The mode names what is to be read next. A handler changes it only after its input has been
// consumed, so a call that runs dry leaves the mode alone and the next call repeats the step.
// Framed streams start at M_METHOD and pass through M_CHECK; bare ones start at M_TYPE and go from
// M_DRY straight to M_DONE.
enum EInflateMode
{
    M_METHOD,     // framed stream: method byte
    M_FLAG,       // framed stream: flag byte
    M_TYPE,       // next block header
    M_STORED_LEN, // stored block: length and its complement
    M_STORED,     // stored block: copying bytes
    M_TABLE,      // dynamic block: 16-bit table header
    M_LENLENS,    // dynamic block: code-length code lengths
    M_CODELENS,   // dynamic block: code lengths of both alphabets
    M_LIT,        // literal/offset symbol
    M_OFF_EXTRA,  // offset extra bits
    M_LEN,        // length symbol
    M_LEN_EXTRA,  // length extra bits
    M_PTR,        // reference pointer bit
    M_REF_COPY,   // copying reference bytes
    M_TGT_COPY,   // copying from earlier output
    M_DRY,        // after the last block: window to output
    M_CHECK,      // framed stream: Adler-32 trailer
    M_DONE,       // stream complete; every later call returns ZD_STREAM_END
    M_BAD         // data error; every later call returns ZD_DATA_ERROR
};

// Only B_OK leaves a usable table; the other results are returned before the table or *bits is
// touched. B_EMPTY means that every length was zero.
enum EBuildResult
{
    B_OK,
    B_OVERSUBSCRIBED,
    B_INCOMPLETE,
    B_EMPTY
};

// Mirrors the low len bits of a code. Canonical codes are numbered from their first bit downwards,
// but the bit buffer holds the first bit in bit 0, so table indexes need the mirrored form: code
// 110 with len 3 becomes 011.
unsigned Reverse(unsigned code, unsigned len)
{
    unsigned res = 0;
    for (unsigned i = 0; i < len; ++i)
    {
        res = (res << 1) | (code & 1);
        code >>= 1;
    }
    return res;
}

// Builds the flat decoding table of a canonical code; *bits receives the longest code length.
EBuildResult BuildTable(const uint8_t* lens, unsigned n, uint16_t* table, unsigned* bits)
{
    // Lengths index this array directly, so they must not exceed 15. The callers keep to that:
    // 3-bit fields give at most 7, and the code-length symbols stored as lengths are below 16.
    unsigned count[kMaxBits + 1] = {};
    for (unsigned i = 0; i < n; ++i)
        count[lens[i]]++;
    // Symbols of length zero have no code. Left in, their count would enter the first step of the
    // code numbering below and shift every code.
    count[0] = 0;
    unsigned maxLen = 0;
    for (unsigned len = kMaxBits; len >= 1; --len)
        if (count[len] != 0)
        {
            maxLen = len;
            break;
        }
    if (maxLen == 0)
        return B_EMPTY;
    int left = 1;
    unsigned total = 0;
    for (unsigned len = 1; len <= kMaxBits; ++len)
    {
        // left is the number of codes of this length still unassigned. Lengths {1,2,2} give 2-1=1
        // and then 2-2=0, a complete code; {1,1,2} gives 0 and then -1, which is oversubscribed.
        left = (left << 1) - static_cast<int>(count[len]);
        if (left < 0)
            return B_OVERSUBSCRIBED;
        total += count[len];
    }
    // Gaps are refused, except for a lone symbol with a one-bit code. In that case half of the
    // table stays 0, and the lookup reports an error if the stream selects it.
    if (left > 0 && !(total == 1 && count[1] == 1))
        return B_INCOMPLETE;
    unsigned next[kMaxBits + 1] = {};
    unsigned code = 0;
    for (unsigned len = 1; len <= kMaxBits; ++len)
    {
        // First code of each length. For lengths {1,2,2} this gives next[1]=0 and
        // next[2]=(0+1)<<1=2, so the three symbols receive 0, 10 and 11 in symbol order.
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    const unsigned size = 1u << maxLen;
    // Clears just the part that this code's lookups can reach. Entries of an earlier, longer code
    // may remain beyond it, which is harmless because the index is masked to *bits bits.
    std::memset(table, 0, size * sizeof(uint16_t));
    for (unsigned sym = 0; sym < n; ++sym)
    {
        const unsigned len = lens[sym];
        if (len == 0)
            continue;
        const unsigned rev = Reverse(next[len]++, len);
        // A code shorter than the table index fills every slot whose low bits match it, whatever
        // follows in the stream. With maxLen 2, code 0 of length 1 fills slots 0 and 2, while code
        // 10, mirrored to 01, fills slot 1 alone. Symbols stay below 512, so they never run into
        // the length stored from bit 9 up.
        for (unsigned i = rev; i < size; i += 1u << len)
            table[i] = static_cast<uint16_t>((len << 9) | sym);
    }
    *bits = maxLen;
    return B_OK;
}

// Decoding tables of the fixed codes, built once from the constant length lists. The 512 entries
// of each array match codes of at most 9 bits; a longer fixed code would write past the end.
struct TFixedTables
{
    uint16_t m_len[512]; // fixed length code, 9 lookup bits
    uint16_t m_lit[512]; // fixed literal/offset code, 9 lookup bits
    unsigned m_lenBits;  // 9
    unsigned m_litBits;  // 9
    TFixedTables()
    {
        BuildTable(kFixedLenLengths, kLenCodes, m_len, &m_lenBits);
        BuildTable(FixedLitLengths(), kLitCodesRead, m_lit, &m_litBits);
    }
};

// The local static is built on first use, and C++ guarantees that this happens once even with
// concurrent callers. After that the tables are read-only and shared by all streams.
const TFixedTables& FixedTables()
{
    static const TFixedTables tables;
    return tables;
}

// Complete decoder state between two calls. It is raw memory from the stream's allocator, cleared
// with memset instead of constructed, so its members must remain plain data. It owns m_window,
// m_lenDyn and m_litDyn; m_lenTab and m_litTab merely point at the dynamic or the shared fixed
// tables and must not be released.
struct TInflateState
{
    int m_mode;                 // EInflateMode
    bool m_bare;                // no header and no checksum
    unsigned m_wbits;           // 8..15; the header's window size may not exceed it
    unsigned m_method;          // method byte of a framed stream
    uint32_t m_check;           // Adler-32 of the bytes handed to the caller (framed only)
    unsigned m_marker;          // bytes of 00 00 FF FF matched by zd_inflateSync
    bool m_last;                // the current block is the last one
    uint64_t m_hold;            // bit buffer, next bit in bit 0
    unsigned m_bits;            // valid bits in m_hold, at most 64
    uint32_t m_storedLeft;      // stored bytes still to copy
    unsigned m_nlen;            // dynamic block: number of length codes, 1..111
    unsigned m_nlit;            // dynamic block: number of literal/offset codes, 257..288
    unsigned m_ncode;           // dynamic block: number of code-length codes, 4..19
    unsigned m_have;            // code lengths read so far
    uint8_t m_blLens[kBlCodes]; // code-length code lengths
    uint8_t m_lens[kLenCodes + kLitCodesRead]; // length then literal/offset code lengths
    uint16_t m_blTable[1u << kMaxBlBits];      // code-length decoding table
    unsigned m_blBits;                         // its lookup bits
    uint16_t* m_lenDyn;                        // dynamic length table, kMaxTable entries
    uint16_t* m_litDyn;                        // dynamic literal/offset table, kMaxTable entries
    const uint16_t* m_lenTab;                  // table of the current block
    unsigned m_lenBits;                        // its lookup bits
    const uint16_t* m_litTab;                  // table of the current block
    unsigned m_litBits;                        // its lookup bits
    uint32_t m_offset;                         // offset of the match being read
    unsigned m_kind;     // 0 target, 1 reference before pointer, 2 reference at or after
    uint32_t m_length;   // length of the match being read or copied
    unsigned m_extra;    // extra bits still to read
    uint64_t m_copyPos;  // next reference byte of a reference copy
    uint32_t m_copyLeft; // bytes still to copy
    uint8_t* m_window;   // kWSize bytes; byte n of the output lives at n & kWMask
    uint64_t m_produced; // bytes decoded so far
    uint64_t m_flushed;  // bytes handed to the caller; m_produced - m_flushed <= kWSize
    int64_t m_ptr[2];    // reference pointers
    bool m_flag[2];      // near-match flags of the pointers
};

TInflateState* State(zd_codec_stream* strm)
{
    return static_cast<TInflateState*>(strm->internal);
}

// Returns the stream to its start without touching the allocations, the framing or the window
// limit. Code lengths and tables need no clearing, since a block sets up the ones it uses before
// decoding. The stale window content is out of reach because m_produced is 0 and copies may not go
// back further than that.
void ResetState(zd_codec_stream* strm, TInflateState* s)
{
    strm->input_total = 0;
    strm->output_total = 0;
    strm->message = nullptr;
    s->m_mode = s->m_bare ? M_TYPE : M_METHOD;
    // 1 is the defined start value of Adler-32, the checksum of zero bytes.
    s->m_check = 1;
    s->m_marker = 0;
    s->m_last = false;
    s->m_hold = 0;
    s->m_bits = 0;
    s->m_produced = 0;
    s->m_flushed = 0;
    s->m_ptr[0] = s->m_ptr[1] = 0;
    s->m_flag[0] = s->m_flag[1] = false;
    strm->checksum = 1;
}

// The state record goes last, because the other pointers are read from it.
void FreeState(zd_codec_stream* strm, TInflateState* s)
{
    Release(strm, s->m_window);
    Release(strm, s->m_lenDyn);
    Release(strm, s->m_litDyn);
    Release(strm, s);
}

} // namespace
} // namespace TARNIX::ZDELTA

using namespace TARNIX::ZDELTA;

// Definitions of the functions declared with C linkage in ZDelta.h.

int zd_inflateInit2_(zd_codec_stream* strm, int window_bits, const char* version, int record_size)
{
    // Checked before any field is accessed, because a caller built with another record layout
    // would make every later access land in the wrong place.
    if (CheckVersion(version, record_size) != ZD_OK)
        return ZD_VERSION_ERROR;
    if (strm == nullptr || strm->ref_count > 1 || strm->ref_count < 0)
        return ZD_STREAM_ERROR;
    strm->message = nullptr;
    // Stays null until everything has succeeded, so after a failed opening the other calls see no
    // state and return ZD_STREAM_ERROR.
    strm->internal = nullptr;
    InstallAllocators(strm);
    auto* s = static_cast<TInflateState*>(Allocate(strm, 1, sizeof(TInflateState)));
    if (s == nullptr)
        return ZD_MEM_ERROR;
    std::memset(static_cast<void*>(s), 0, sizeof(TInflateState));
    // The window has its full 32 KiB whatever window_bits says; that argument only limits what a
    // framed header may announce.
    s->m_window = static_cast<uint8_t*>(Allocate(strm, kWSize, 1));
    s->m_lenDyn = static_cast<uint16_t*>(Allocate(strm, kMaxTable, sizeof(uint16_t)));
    s->m_litDyn = static_cast<uint16_t*>(Allocate(strm, kMaxTable, sizeof(uint16_t)));
    if (s->m_window == nullptr || s->m_lenDyn == nullptr || s->m_litDyn == nullptr)
    {
        FreeState(strm, s);
        return ZD_MEM_ERROR;
    }
    // The sign selects the framing and the magnitude the window limit: -15 is a bare stream, 15 a
    // framed one that accepts headers up to 15 bits.
    s->m_bare = window_bits < 0;
    const int wbits = window_bits < 0 ? -window_bits : window_bits;
    if (wbits < 8 || wbits > 15)
    {
        FreeState(strm, s);
        return ZD_STREAM_ERROR;
    }
    s->m_wbits = static_cast<unsigned>(wbits);
    strm->internal = s;
    ResetState(strm, s);
    return ZD_OK;
}

// Opens with the largest window; a nonzero framed expects the header and the Adler-32 trailer,
// zero a bare stream.
int zd_inflateInit_(zd_codec_stream* strm, const char* version, int record_size, int framed)
{
    return zd_inflateInit2_(strm,
                            framed ? static_cast<int>(kWindowBits) : -static_cast<int>(kWindowBits),
                            version, record_size);
}

// Makes an open stream ready for another delta, keeping its memory and its framing. It also works
// after the end of a stream or a data error, as the mode is set anew.
int zd_inflateReset(zd_codec_stream* strm)
{
    if (strm == nullptr || strm->internal == nullptr || strm->ref_count > 1)
        return ZD_STREAM_ERROR;
    ResetState(strm, State(strm));
    return ZD_OK;
}

// Clearing the pointer turns a second call into ZD_STREAM_ERROR instead of a double release.
int zd_inflateEnd(zd_codec_stream* strm)
{
    if (strm == nullptr || strm->internal == nullptr || strm->free_fn == nullptr)
        return ZD_STREAM_ERROR;
    FreeState(strm, State(strm));
    strm->internal = nullptr;
    return ZD_OK;
}

// Skips input until the byte pattern 00 00 FF FF, the length fields of an empty stored block, and
// prepares decoding to continue right after it. Returns ZD_DATA_ERROR when the input ends first;
// the caller then calls again with more, and a partly matched pattern carries over in m_marker.
int zd_inflateSync(zd_codec_stream* strm)
{
    if (strm == nullptr || strm->internal == nullptr)
        return ZD_STREAM_ERROR;
    TInflateState* s = State(strm);
    if (strm->input_left == 0)
        return ZD_BUF_ERROR;
    // The first call abandons the current decoding position. M_BAD then marks the search as under
    // way, so later calls keep the partial match, and zd_inflate refuses to run until the pattern
    // has been found.
    if (s->m_mode != M_BAD)
    {
        s->m_mode = M_BAD;
        s->m_marker = 0;
    }
    static const uint8_t kMark[4] = {0, 0, 0xFF, 0xFF};
    const uint8_t* p = strm->input;
    uint32_t n = strm->input_left;
    unsigned m = s->m_marker;
    while (n != 0 && m < 4)
    {
        // A mismatch can still leave a shorter match. A zero arriving after 00 00 keeps two
        // matched bytes (4-2), so 00 00 00 FF FF is found; a zero after 00 00 FF leaves one (4-3),
        // the possible start of a new pattern. Any other byte starts over.
        if (*p == kMark[m])
            ++m;
        else if (*p != 0)
            m = 0;
        else
            m = 4 - m;
        ++p;
        --n;
    }
    strm->input_total += static_cast<uint64_t>(p - strm->input);
    strm->input = p;
    strm->input_left = n;
    s->m_marker = m;
    if (m != 4)
        return ZD_DATA_ERROR;
    // ResetState zeroes the totals, but they should go on counting across the skipped input, so
    // they are saved here and put back afterwards. The reference pointers and the copy history do
    // start afresh.
    const uint64_t in = strm->input_total;
    const uint64_t out = strm->output_total;
    const bool bare = s->m_bare;
    s->m_bare = true; // resume at a block boundary, whatever the framing
    ResetState(strm, s);
    s->m_bare = bare;
    strm->input_total = in;
    strm->output_total = out;
    return ZD_OK;
}

// Decodes until input runs out, output and window are both full, the stream ends or the data
// proves invalid. Decoding may run up to 32 KiB ahead of the caller's output, so input can be
// consumed before the matching bytes are delivered. A null input or output pointer is refused even
// when its count is zero.
int zd_inflate(zd_codec_stream* strm, int flush)
{
    if (strm == nullptr || strm->internal == nullptr || strm->input == nullptr ||
        strm->output == nullptr || strm->ref_count > 1)
        return ZD_STREAM_ERROR;
    TInflateState* s = State(strm);
    if (s->m_mode == M_DONE)
        return ZD_STREAM_END;
    if (s->m_mode == M_BAD)
        return ZD_DATA_ERROR;

    const uint8_t* in = strm->input;
    uint32_t have = strm->input_left;
    uint8_t* out = strm->output;
    uint32_t left = strm->output_left;
    uint64_t hold = s->m_hold;
    unsigned bits = s->m_bits;
    uint8_t* const window = s->m_window;
    const uint8_t* const ref = strm->ref_count > 0 ? strm->ref_data : nullptr;
    // Without a reference the size is 0, and since a copy has at least 3 bytes, the range check in
    // M_PTR then rejects every reference copy.
    const uint64_t refSize = ref != nullptr ? strm->ref_left : 0;
    int ret = ZD_OK;
    const char* error = nullptr;

    // Hands decoded bytes from the window to the caller's output.
    auto flushWindow = [&]()
    {
        // Takes at most two rounds, because pending bytes may wrap around the end of the window.
        // With m_flushed 32760 and m_produced 32780, the first round copies 8 bytes and the second
        // 12 from the window's start.
        while (s->m_flushed < s->m_produced && left != 0)
        {
            const unsigned at = static_cast<unsigned>(s->m_flushed & kWMask);
            uint64_t n = s->m_produced - s->m_flushed;
            if (n > kWSize - at)
                n = kWSize - at;
            if (n > left)
                n = left;
            std::memcpy(out, window + at, static_cast<size_t>(n));
            // The checksum follows delivered bytes, not decoded ones, so it is complete only once
            // the window has been emptied.
            if (!s->m_bare)
                s->m_check = zd_adler32(s->m_check, out, n);
            out += n;
            left -= static_cast<uint32_t>(n);
            s->m_flushed += n;
        }
    };
    // Room in the window for one more byte, flushing first when it is full.
    auto room = [&]() -> bool
    {
        // A full window must not be written to: the next byte would replace one that the caller
        // has not received yet.
        if (s->m_produced - s->m_flushed < kWSize)
            return true;
        flushWindow();
        return s->m_produced - s->m_flushed < kWSize;
    };

// Leaves the call when no input remains. That is why a handler has to ask for its bits before it
// changes any state: the bits gathered so far are kept in hold, and the handler runs again from
// its beginning.
#define ZD_PULLBYTE()                                                                              \
    do                                                                                             \
    {                                                                                              \
        if (have == 0)                                                                             \
            goto leave;                                                                            \
        hold |= static_cast<uint64_t>(*in++) << bits;                                              \
        bits += 8;                                                                                 \
        --have;                                                                                    \
    } while (0)
// Tops up byte by byte and no further than needed, so fewer than n+8 bits are held after a refill.
// The largest request is 32, which keeps the shifts well inside the 64-bit buffer.
#define ZD_NEEDBITS(n)                                                                             \
    do                                                                                             \
    {                                                                                              \
        while (bits < static_cast<unsigned>(n))                                                    \
            ZD_PULLBYTE();                                                                         \
    } while (0)
#define ZD_BITS(n) static_cast<unsigned>(hold & ((1ull << (n)) - 1))
#define ZD_DROPBITS(n)                                                                             \
    do                                                                                             \
    {                                                                                              \
        hold >>= (n);                                                                              \
        bits -= (n);                                                                               \
    } while (0)
// Makes the error permanent through M_BAD. Like the refill it jumps to leave, so it can be used
// inside nested loops and switches.
#define ZD_FAIL(text)                                                                              \
    do                                                                                             \
    {                                                                                              \
        error = (text);                                                                            \
        s->m_mode = M_BAD;                                                                         \
        ret = ZD_DATA_ERROR;                                                                       \
        goto leave;                                                                                \
    } while (0)
// Looks up the next code of a table without consuming it: entry and len are set.
#define ZD_PEEK(tab, tbits, text)                                                                  \
    do                                                                                             \
    {                                                                                              \
        for (;;)                                                                                   \
        {                                                                                          \
            entry = (tab)[hold & ((1u << (tbits)) - 1)];                                           \
            len = entry >> 9;                                                                      \
            if (len != 0 && len <= bits)                                                           \
                break;                                                                             \
            if (bits >= (tbits))                                                                   \
                ZD_FAIL(text);                                                                     \
            ZD_PULLBYTE();                                                                         \
        }                                                                                          \
    } while (0)

    for (;;)
    {
        unsigned entry = 0;
        unsigned len = 0;
        switch (s->m_mode)
        {
        case M_METHOD:
            ZD_NEEDBITS(8);
            s->m_method = ZD_BITS(8);
            ZD_DROPBITS(8);
            if ((s->m_method & 0x0F) != ZD_METHOD)
                ZD_FAIL("unknown compression method");
            // The high four bits hold the window size less 8 as a power of two: 7 stands for 15
            // bits and is refused if the stream was opened with a smaller limit.
            if ((s->m_method >> 4) + 8 > s->m_wbits)
                ZD_FAIL("invalid window size");
            s->m_mode = M_FLAG;
            break;
        case M_FLAG:
        {
            ZD_NEEDBITS(8);
            const unsigned flg = ZD_BITS(8);
            ZD_DROPBITS(8);
            // Both header bytes, read as one big-endian number, must be a multiple of 31.
            if (((s->m_method << 8) + flg) % 31 != 0)
                ZD_FAIL("incorrect header check");
            s->m_mode = M_TYPE;
            break;
        }
        case M_TYPE:
        {
            ZD_NEEDBITS(3);
            // Bit 0 marks the last block and the next two bits give its type, so the bits 101 mean
            // a last block of type 2.
            s->m_last = (hold & 1) != 0;
            const unsigned type = static_cast<unsigned>((hold >> 1) & 3);
            ZD_DROPBITS(3);
            if (type == 0)
            {
                // A stored block starts on a byte boundary. Input enters the buffer in whole
                // bytes, so bits & 7 is exactly the unread rest of the current byte: 8 bits less
                // the 3 of the header leave 5 to drop.
                const unsigned skip = bits & 7;
                ZD_DROPBITS(skip);
                s->m_mode = M_STORED_LEN;
            }
            else if (type == 1)
            {
                const TFixedTables& fixed = FixedTables();
                s->m_lenTab = fixed.m_len;
                s->m_lenBits = fixed.m_lenBits;
                s->m_litTab = fixed.m_lit;
                s->m_litBits = fixed.m_litBits;
                s->m_mode = M_LIT;
            }
            else if (type == 2)
                s->m_mode = M_TABLE;
            else
                ZD_FAIL("invalid block type");
            break;
        }
        case M_STORED_LEN:
        {
            ZD_NEEDBITS(32);
            const unsigned n = ZD_BITS(16);
            // The length is followed by its one's complement; 5 must come with FFFA.
            if (static_cast<unsigned>((hold >> 16) & 0xFFFF) != (n ^ 0xFFFF))
                ZD_FAIL("invalid stored block lengths");
            ZD_DROPBITS(32);
            s->m_storedLeft = n;
            // An empty stored block is valid and has nothing to copy, so it goes directly to the
            // next header or the final flush.
            s->m_mode = n != 0 ? M_STORED : (s->m_last ? M_DRY : M_TYPE);
            break;
        }
        case M_STORED:
            while (s->m_storedLeft != 0)
            {
                if (!room())
                    goto leave;
                // Bytes already in the bit buffer precede those at in, so they have to be used up
                // before the bulk copy may read the input directly.
                if (bits >= 8)
                {
                    window[s->m_produced++ & kWMask] = static_cast<uint8_t>(hold);
                    ZD_DROPBITS(8);
                    --s->m_storedLeft;
                    continue;
                }
                if (have == 0)
                    goto leave;
                const unsigned at = static_cast<unsigned>(s->m_produced & kWMask);
                // The piece is limited by free window space, the window's end, the available input
                // and the rest of the block. All four are nonzero here, so each round makes
                // progress.
                uint64_t n = kWSize - (s->m_produced - s->m_flushed);
                if (n > kWSize - at)
                    n = kWSize - at;
                if (n > have)
                    n = have;
                if (n > s->m_storedLeft)
                    n = s->m_storedLeft;
                std::memcpy(window + at, in, static_cast<size_t>(n));
                in += n;
                have -= static_cast<uint32_t>(n);
                s->m_produced += n;
                s->m_storedLeft -= static_cast<uint32_t>(n);
            }
            s->m_mode = s->m_last ? M_DRY : M_TYPE;
            break;
        case M_TABLE:
            ZD_NEEDBITS(16);
            s->m_nlen = ZD_BITS(7) + 1;
            s->m_nlit = static_cast<unsigned>((hold >> 7) & 31) + 257;
            s->m_ncode = static_cast<unsigned>((hold >> 12) & 15) + 4;
            ZD_DROPBITS(16);
            // Seven bits plus one can reach 128, more than the 111 length symbols that exist. The
            // other two counts need no check: their fields end at 288 and 19, exactly the array
            // sizes.
            if (s->m_nlen > kLenCodes)
                ZD_FAIL("too many length, distance or zdelta symbols");
            s->m_have = 0;
            // Only m_ncode lengths are transmitted; the remaining ones must count as unused rather
            // than keep values from an earlier block.
            std::memset(s->m_blLens, 0, sizeof(s->m_blLens));
            s->m_mode = M_LENLENS;
            break;
        case M_LENLENS:
            while (s->m_have < s->m_ncode)
            {
                // m_have moves on only after the three bits have arrived, so an interrupted list
                // resumes at the right entry.
                ZD_NEEDBITS(3);
                s->m_blLens[kBlOrder[s->m_have++]] = static_cast<uint8_t>(ZD_BITS(3));
                ZD_DROPBITS(3);
            }
            switch (BuildTable(s->m_blLens, kBlCodes, s->m_blTable, &s->m_blBits))
            {
            case B_OK:
                break;
            case B_OVERSUBSCRIBED:
                ZD_FAIL("oversubscribed dynamic bit lengths tree");
            default:
                ZD_FAIL("incomplete dynamic bit lengths tree");
            }
            s->m_have = 0;
            s->m_mode = M_CODELENS;
            break;
        case M_CODELENS:
        {
            // Both alphabets are sent as one list, and a repeat may run from the length codes into
            // the literal/offset codes. The tables are therefore built only after the whole list
            // has been read.
            const unsigned total = s->m_nlen + s->m_nlit;
            while (s->m_have < total)
            {
                // With few bits buffered, the missing high index bits read as zero. An entry is
                // therefore trusted only if its length is covered by valid bits; otherwise another
                // byte is pulled and the lookup repeated. It fails once a full index finds no
                // code.
                ZD_PEEK(s->m_blTable, s->m_blBits, "invalid bit length repeat");
                const unsigned sym = entry & 511;
                if (sym < 16)
                {
                    ZD_DROPBITS(len);
                    s->m_lens[s->m_have++] = static_cast<uint8_t>(sym);
                    continue;
                }
                const unsigned extra = sym == 16 ? 2 : (sym == 17 ? 3 : 7);
                // Code and extra bits are requested together before either is dropped. If the
                // input ended between them, the code would otherwise be lost on resuming.
                ZD_NEEDBITS(len + extra);
                ZD_DROPBITS(len);
                unsigned value = 0;
                unsigned repeat = 0;
                // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and
                // 18 writes 11 to 138. Extra bits of value 2 after symbol 16 thus give five
                // copies.
                if (sym == 16)
                {
                    if (s->m_have == 0)
                        ZD_FAIL("invalid bit length repeat");
                    value = s->m_lens[s->m_have - 1];
                    repeat = 3 + ZD_BITS(2);
                }
                else if (sym == 17)
                    repeat = 3 + ZD_BITS(3);
                else
                    repeat = 11 + ZD_BITS(7);
                ZD_DROPBITS(extra);
                // Checked before writing: total is at most 111+288=399, the size of m_lens, so no
                // repeat can leave the array.
                if (s->m_have + repeat > total)
                    ZD_FAIL("invalid bit length repeat");
                while (repeat-- != 0)
                    s->m_lens[s->m_have++] = static_cast<uint8_t>(value);
            }
            switch (BuildTable(s->m_lens, s->m_nlen, s->m_lenDyn, &s->m_lenBits))
            {
            case B_OK:
                break;
            case B_OVERSUBSCRIBED:
                ZD_FAIL("oversubscribed length trees");
            // Covers the empty code too, so even a dynamic block made of literals alone has to
            // define at least one length symbol.
            default:
                ZD_FAIL("incomplete length trees");
            }
            switch (BuildTable(s->m_lens + s->m_nlen, s->m_nlit, s->m_litDyn, &s->m_litBits))
            {
            case B_OK:
                break;
            case B_OVERSUBSCRIBED:
                ZD_FAIL("oversubscribed literal/distance tree");
            case B_INCOMPLETE:
                ZD_FAIL("incomplete literal/distance tree");
            default:
                ZD_FAIL("empty literal/distance tree with lengths");
            }
            s->m_lenTab = s->m_lenDyn;
            s->m_litTab = s->m_litDyn;
            s->m_mode = M_LIT;
            break;
        }
        case M_LIT:
        {
            // Literals are the common case: decode them in a tight loop.
            for (;;)
            {
                // Space is secured before the symbol is consumed, so a decoded literal always has
                // a place to go and an interrupted call loses nothing.
                if (!room())
                    goto leave;
                ZD_PEEK(s->m_litTab, s->m_litBits, "invalid distance code");
                ZD_DROPBITS(len);
                const unsigned sym = entry & 511;
                if (sym < 256)
                {
                    window[s->m_produced++ & kWMask] = static_cast<uint8_t>(sym);
                    continue;
                }
                if (sym == kEndBlock)
                {
                    s->m_mode = s->m_last ? M_DRY : M_TYPE;
                    break;
                }
                const unsigned code = sym - 257;
                // Symbols 257 to 286 map to offset codes 0 to 29. Symbol 287 gives 30, which lies
                // outside the tables and stands for offset 0 without extra bits.
                if (code >= kOffCodes)
                {
                    s->m_offset = 0;
                    s->m_extra = 0;
                }
                else
                {
                    s->m_offset = kOffBase[code];
                    s->m_extra = kOffExtra[code];
                }
                s->m_mode = M_OFF_EXTRA;
                break;
            }
            break;
        }
        case M_OFF_EXTRA:
            ZD_NEEDBITS(s->m_extra);
            s->m_offset += ZD_BITS(s->m_extra);
            ZD_DROPBITS(s->m_extra);
            s->m_mode = M_LEN;
            break;
        case M_LEN:
        {
            ZD_PEEK(s->m_lenTab, s->m_lenBits, "invalid literal/length code");
            ZD_DROPBITS(len);
            const unsigned sym = entry & 511;
            // The length symbol also carries the kind of match, in three groups of 37: symbol 80
            // gives kind 80/37=2 and length code 80%37=6.
            s->m_kind = sym / kLenCodesPerKind;
            const unsigned code = sym % kLenCodesPerKind;
            s->m_length = kLenBase[code] + kMinMatch;
            s->m_extra = kLenExtra[code];
            s->m_mode = M_LEN_EXTRA;
            break;
        }
        case M_LEN_EXTRA:
            ZD_NEEDBITS(s->m_extra);
            s->m_length += ZD_BITS(s->m_extra);
            ZD_DROPBITS(s->m_extra);
            if (s->m_kind == 0)
            {
                // Offset 0 would read the byte about to be written; a copy from before the
                // first output byte has no source. Either means the delta is corrupt.
                if (s->m_offset == 0 || s->m_offset > s->m_produced)
                    ZD_FAIL("invalid distance too far back");
                s->m_copyLeft = s->m_length;
                s->m_mode = M_TGT_COPY;
            }
            else
                s->m_mode = M_PTR;
            break;
        case M_PTR:
        {
            ZD_NEEDBITS(1);
            const unsigned p = ZD_BITS(1);
            ZD_DROPBITS(1);
            // The offset is relative to the chosen pointer, backwards for kind 1 and forwards for
            // kind 2. With the pointer at 100 and offset 20, the copy starts at 80 or 120.
            const int64_t start =
                s->m_kind == 1 ? s->m_ptr[p] - s->m_offset : s->m_ptr[p] + s->m_offset;
            // The order of the tests matters: start is known to lie within 0..refSize before the
            // subtraction, which therefore cannot wrap around. No pointer changes unless the copy
            // is valid.
            if (start < 0 || static_cast<uint64_t>(start) > refSize ||
                s->m_length > refSize - static_cast<uint64_t>(start))
                ZD_FAIL("invalid reference copy");
            // A near match (offset up to 256) moves the pointer to the end of the copy and sets
            // its flag. The first far match after it only clears the flag and leaves the pointer,
            // so one stray jump does not lose the position; a second far match in a row moves it.
            // The writer must follow the same rule, or later offsets resolve to other places.
            if (s->m_offset <= 256)
            {
                s->m_ptr[p] = start + s->m_length;
                s->m_flag[p] = true;
            }
            else if (s->m_flag[p])
                s->m_flag[p] = false;
            else
                s->m_ptr[p] = start + s->m_length;
            s->m_copyPos = static_cast<uint64_t>(start);
            s->m_copyLeft = s->m_length;
            s->m_mode = M_REF_COPY;
            break;
        }
        case M_REF_COPY:
            while (s->m_copyLeft != 0)
            {
                if (!room())
                    goto leave;
                const unsigned at = static_cast<unsigned>(s->m_produced & kWMask);
                // Copies in pieces, bounded by free space and by the window's end, because memcpy
                // cannot follow the wrap. The position and remaining count are kept in the state,
                // so a full output merely pauses the copy.
                uint64_t n = kWSize - (s->m_produced - s->m_flushed);
                if (n > kWSize - at)
                    n = kWSize - at;
                if (n > s->m_copyLeft)
                    n = s->m_copyLeft;
                std::memcpy(window + at, ref + s->m_copyPos, static_cast<size_t>(n));
                s->m_copyPos += n;
                s->m_produced += n;
                s->m_copyLeft -= static_cast<uint32_t>(n);
            }
            s->m_mode = M_LIT;
            break;
        case M_TGT_COPY:
            while (s->m_copyLeft != 0)
            {
                if (!room())
                    goto leave;
                uint64_t n = kWSize - (s->m_produced - s->m_flushed);
                if (n > s->m_copyLeft)
                    n = s->m_copyLeft;
                uint64_t from = s->m_produced - s->m_offset;
                // Goes byte by byte because source and destination may overlap: offset 1 with
                // length 5 repeats the last byte five times, each step reading what the previous
                // one wrote. Masking both positions handles the wrap.
                for (uint64_t i = 0; i < n; ++i)
                    window[s->m_produced++ & kWMask] = window[from++ & kWMask];
                s->m_copyLeft -= static_cast<uint32_t>(n);
            }
            s->m_mode = M_LIT;
            break;
        case M_DRY:
            flushWindow();
            // The trailer may be compared only after the last byte has been flushed and counted in
            // m_check. If the output is full, the mode stays and the next call continues flushing.
            if (s->m_flushed != s->m_produced)
                goto leave;
            if (s->m_bare)
            {
                s->m_mode = M_DONE;
                break;
            }
            {
                // The trailer starts on a byte boundary, so the rest of the last block's final
                // byte is skipped.
                const unsigned skip = bits & 7;
                ZD_DROPBITS(skip);
            }
            s->m_mode = M_CHECK;
            break;
        case M_CHECK:
        {
            ZD_NEEDBITS(32);
            const uint32_t b = static_cast<uint32_t>(hold);
            // The trailer is stored most significant byte first, while the bit buffer collects
            // bytes from the low end. Bytes 11 22 33 44 arrive as 44332211 and are swapped to
            // 11223344.
            const uint32_t expected =
                (b << 24) | ((b & 0xFF00) << 8) | ((b >> 8) & 0xFF00) | (b >> 24);
            ZD_DROPBITS(32);
            // All output has been delivered by this point, so a caller learns of a mismatch only
            // after it has received the data.
            if (expected != s->m_check)
                ZD_FAIL("incorrect data check");
            s->m_mode = M_DONE;
            break;
        }
        case M_DONE:
        {
            // Whole bytes read ahead belong to whatever follows the stream.
            unsigned back = bits >> 3;
            // in can step back no further than the start of this call's input; earlier buffers
            // belong to the caller again.
            if (back > strm->input_left - have)
                back = strm->input_left - have;
            in -= back;
            have += back;
            hold = 0;
            bits = 0;
            ret = ZD_STREAM_END;
            goto leave;
        }
        default:
            ret = ZD_DATA_ERROR;
            goto leave;
        }
    }

leave:
#undef ZD_PULLBYTE
#undef ZD_NEEDBITS
#undef ZD_BITS
#undef ZD_DROPBITS
#undef ZD_FAIL
#undef ZD_PEEK
    // After a data error, bytes still waiting in the window are not handed over; the other exits
    // deliver as much as fits.
    if (ret != ZD_DATA_ERROR)
        flushWindow();
    const uint32_t consumed = strm->input_left - have;
    const uint32_t written = strm->output_left - left;
    strm->input = in;
    strm->input_left = have;
    strm->input_total += consumed;
    strm->output = out;
    strm->output_left = left;
    strm->output_total += written;
    strm->checksum = s->m_check;
    s->m_hold = hold;
    s->m_bits = bits;
    if (error != nullptr)
        strm->message = error;
    // ZD_BUF_ERROR is not fatal here: the state is intact, and another call with more input or
    // output space continues. It reports a call that neither consumed nor delivered anything, or
    // one with ZD_FINISH that did not reach the end of the stream.
    if (ret == ZD_OK && ((consumed == 0 && written == 0) || flush == ZD_FINISH))
        ret = ZD_BUF_ERROR;
    return ret;
}
