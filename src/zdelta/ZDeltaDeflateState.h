#pragma once
// Private state of the delta compressor, shared by the matcher (ZDeltaDeflate.cpp) and the
// block writer (ZDeltaTrees.cpp).

#include "zdelta/ZDeltaInternal.h"

namespace TARNIX::ZDELTA
{

// Node of a frequency tree: frequency or, once built, the bit-reversed code; parent or, once
// built, the code length.
struct TCtData
{
    uint16_t m_fc; // frequency while building, code afterwards
    uint16_t m_dl; // parent while building, code length afterwards
};

struct TStaticTreeDesc
{
    const TCtData* m_staticTree; // fixed code of the alphabet, or null (code-length code)
    const uint8_t* m_extraBits;  // extra bits of symbols from m_extraBase on, or null
    unsigned m_extraBase;        // first symbol with extra bits
    unsigned m_elems;            // symbols of the alphabet
    unsigned m_maxLength;        // longest code allowed
};

struct TTreeDesc
{
    TCtData* m_dynTree;            // the frequency tree
    int m_maxCode;                 // largest symbol with a non-zero frequency
    const TStaticTreeDesc* m_stat; // its static description
};

// A match candidate at one target position.
struct TMatch
{
    uint32_t m_length; // 2 when there is no match
    uint32_t m_start;  // in the target window (target match) or the reference window
    int m_kind;        // 0 or 1: reference pointer used; 2: target match; -1: none
    unsigned m_dir;    // 0x80: starts before the pointer (always set for target matches)
    uint64_t m_offset; // 32768 when there is no match
    int32_t m_score;   // weight * length - 10 - bits(offset); 0 when there is no match
};

constexpr unsigned kRing = 1000;

// Statistics of the reference-window rule; live for one call of a compression routine.
struct TRefStats
{
    uint64_t m_a;           // matched length of the entries in the ring
    uint64_t m_b;           // sum of their weighted terms, two's complement
    uint64_t m_len[kRing];  // length of each entry
    uint64_t m_term[kRing]; // weighted term of each entry
    unsigned m_head;        // next entry to write
    unsigned m_tail;        // oldest entry
    unsigned m_calls;       // matches since the last check, 0 or 1
};

enum EDeflateStatus
{
    S_INIT = 42,   // framed stream whose header is still to be written
    S_BUSY = 113,  // compressing
    S_FINISH = 666 // asked to finish; only ZD_FINISH calls accepted
};

constexpr unsigned kLitHeap = 2 * kLitCodes + 1;

struct TDeflateState
{
    zd_codec_stream* m_strm; // owning stream record
    int m_status;            // EDeflateStatus

    uint8_t* m_pendingBuf;   // compressed output not yet copied to the caller
    size_t m_pendingBufSize; // room of m_pendingBuf; holds one block and the trailer
    uint8_t* m_pendingOut;   // next pending byte to copy out
    size_t m_pending;        // pending bytes from m_pendingOut on
    bool m_bare;             // no header and no checksum
    bool m_trailerDone;      // framed stream: checksum written to the pending output
    int m_method;            // always ZD_METHOD
    int m_lastFlush;         // flush value of the previous call; -1 after output ran full

    unsigned m_wSize;      // target window size, 2^m_wBits
    unsigned m_wBits;      // 8..15
    unsigned m_wMask;      // m_wSize - 1
    unsigned m_refMask;    // 2 * m_wSize - 1
    uint8_t* m_windows;    // one block: reference window, then target window
    uint8_t* m_refWindow;  // 2 * m_wSize bytes of the reference
    uint8_t* m_window;     // 2 * m_wSize bytes of the target
    uint64_t m_windowSize; // 2 * m_wSize
    uint64_t m_refFill;    // valid bytes in m_refWindow

    uint16_t* m_prev;     // target chains, m_wSize entries, indexed by position & m_wMask
    uint16_t* m_refPrev;  // reference chains, 2 * m_wSize entries
    uint16_t* m_head;     // target hash heads; 0 is empty
    uint16_t* m_refHead;  // reference hash heads; 0 is empty
    unsigned m_insH;      // running hash of the target
    unsigned m_refInsH;   // running hash of the reference being indexed
    unsigned m_hashSize;  // 2^m_hashBits
    unsigned m_hashBits;  // memory level + 7
    unsigned m_hashMask;  // m_hashSize - 1
    unsigned m_hashShift; // (m_hashBits + 2) / 3: three shifts push a byte out of the hash

    int64_t m_blockStart;  // start of the current block in the target window; < 0 slid out
    unsigned m_strstart;   // current position in the target window
    unsigned m_lookahead;  // valid bytes from m_strstart on
    bool m_matchAvailable; // lazy routine: the byte before m_strstart is still to be coded
    TMatch m_cur;          // match at m_strstart
    TMatch m_prevMatch;    // match at m_strstart - 1 (lazy routine)

    unsigned m_good;  // a match this long quarters the chain budget
    unsigned m_lazy;  // no search once a match this long is found; insertion limit (fast)
    unsigned m_nice;  // a match this long ends the search
    unsigned m_chain; // chain budget
    // The target search's own budget (same meanings). Its chains switch to the sparsest string
    // of the match in hand, which finds as long matches with fewer steps than the reference
    // search, whose candidates are chosen by their distance from the pointers.
    unsigned m_tGood;  // a match this long quarters the target chain budget
    unsigned m_tLazy;  // no target search once a match this long is found
    unsigned m_tNice;  // a target match this long ends the search
    unsigned m_tChain; // target chain budget
    int m_level;       // 0..9
    int m_weight;      // 0..8, multiplier of the length in the score; 0 finds no matches

    // Block writer.
    TCtData m_dynLit[kLitHeap];          // literal/offset frequencies and codes
    TCtData m_dynLen[2 * kLenCodes + 1]; // length frequencies and codes
    TCtData m_dynPtr[2 * 2 + 1];         // pointer frequencies, counted only
    TCtData m_blTree[2 * kBlCodes + 1];  // code-length code
    TTreeDesc m_litDesc;                 // describes m_dynLit
    TTreeDesc m_lenDesc;                 // describes m_dynLen
    TTreeDesc m_blDesc;                  // describes m_blTree
    uint16_t m_blCount[kMaxBits + 1];    // codes of each length while building
    int m_heap[kLitHeap];                // build heap; element 0 unused
    int m_heapLen;                       // elements in the heap
    int m_heapMax;                       // first used element of the sorted tail
    uint8_t m_depth[kLitHeap];           // subtree depth, breaks frequency ties
    uint8_t* m_symFlags;   // per symbol: 0x40 literal, 0x20 target match, else pointer | 0x80
    uint16_t* m_symValues; // literal byte or offset
    uint16_t* m_symLens;   // length - 3 of a match
    unsigned m_symCount;   // symbols stored in the current block
    unsigned m_symSize;    // room of the symbol store; a block ends at m_symSize - 1 symbols
    int64_t m_optLen;      // bits of the block with its own codes
    int64_t m_staticLen;   // bits of the block with the fixed codes
    unsigned m_lastEobLen; // bits of the last end-of-block code written
    uint64_t m_biBuf;      // output bits not yet in the pending buffer, next bit in bit 0
    unsigned m_biValid;    // valid bits in m_biBuf, below 64

    // Reference pointers as the reader will track them, in reference-window coordinates.
    int64_t m_ptr[2];     // the two pointers
    int32_t m_flag[2];    // near-match flags
    int64_t m_ptrBlk[2];  // pointers at the start of the current block
    int32_t m_flagBlk[2]; // flags at the start of the current block
    bool m_refUnchanged;  // the reference window has not moved during the current block
    TRefStats* m_stats;   // reference-window statistics of the running routine, or null
};

// Block writer.
void TrInit(TDeflateState* s);
void TrFlushBlock(TDeflateState* s, const uint8_t* buf, uint64_t storedLen, bool last);
void TrStoredBlock(TDeflateState* s, const uint8_t* buf, uint64_t storedLen, bool last);
void TrAlign(TDeflateState* s);
// Symbol store: return true when the block must be flushed.
bool TrTallyLit(TDeflateState* s, unsigned c);
bool TrTallyMatch(TDeflateState* s, unsigned flag, unsigned offset, unsigned length);
void PutByte(TDeflateState* s, uint8_t b);

} // namespace TARNIX::ZDELTA
