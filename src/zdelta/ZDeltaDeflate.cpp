// Streaming delta compressor: a sliding window over the target and a second one over the
// reference, each with hash chains over 3-byte strings; matches are chosen by score (length
// weighted against the cost of the offset) and reference matches are coded against two moving
// reference pointers that the reader tracks the same way.
//
// The reference window holds 2 * 32 KiB of the reference and moves forward by 32 KiB when the
// recent reference matches cluster near its end (see SlideRefWindow). The reference is read
// forward only, so its size does not bound memory.
//
// Which matches are found and through which pointer they are coded is this compressor's own
// choice: the reader follows whatever the stream says (see PickPointer and MatchAt).
#include "zdelta/ZDeltaDeflateState.h"

#include <cstring>

namespace TARNIX::ZDELTA
{
namespace
{

enum EBlockState
{
    BS_NEED_MORE,      // input or output exhausted
    BS_BLOCK_DONE,     // a block was flushed for a flush request
    BS_FINISH_STARTED, // finishing, output full
    BS_FINISH_DONE     // finished, output room left
};

struct TConfig
{
    uint16_t m_good;  // see TDeflateState::m_good
    uint16_t m_lazy;  // see TDeflateState::m_lazy
    uint16_t m_nice;  // see TDeflateState::m_nice
    uint16_t m_chain; // see TDeflateState::m_chain
    int m_routine;    // 0 stored, 1 fast, 2 lazy
};

const TConfig kConfig[10] = {
    {0, 0, 0, 0, 0},           {64, 64, 128, 4, 1},      {64, 80, 256, 8, 1},
    {64, 96, 512, 32, 1},      {64, 64, 256, 16, 2},     {128, 256, 512, 32, 2},
    {128, 256, 2048, 128, 2},  {128, 512, 2048, 256, 2}, {256, 2048, 4098, 1024, 2},
    {256, 4098, 4098, 4096, 2}};

// Budget of the target search by level (good, lazy, nice, chain; the routine is unused). At the
// default level it gives deflate's level 7 speed at a smaller size on text, source code and
// binaries (bench_zdelta); a nice length at the longest match keeps long runs in one match.
const TConfig kTargetConfig[10] = {
    {0, 0, 0, 0, 0},           {64, 64, 128, 4, 1},   {64, 80, 256, 8, 1},
    {64, 96, 512, 32, 1},      {64, 64, 256, 16, 2},  {128, 256, 512, 32, 2},
    {128, 256, 2048, 128, 2},  {16, 32, 4098, 96, 2}, {256, 2048, 4098, 1024, 2},
    {256, 4098, 4098, 4096, 2}};

constexpr unsigned kMaxStoredBlock = 65531;
constexpr uint64_t kNoOffset = 32768;
constexpr unsigned kMaxOffset = 32767;
// A reference match at most this far from its pointer sets the pointer's near-match flag.
constexpr uint32_t kNearOffset = 256;
// Score taken off a far reference match: besides its long offset it moves a pointer away from
// the alignment it follows (or spends the pointer's flag), and the copy that resumes after it
// pays a long offset again. Short far matches in inserted text are cheaper as target matches
// and literals.
constexpr int32_t kFarReferencePenalty = 8;

TDeflateState* State(zd_codec_stream* strm)
{
    return static_cast<TDeflateState*>(strm->internal);
}

inline unsigned UpdateHash(const TDeflateState* s, unsigned h, uint8_t c)
{
    return ((h << s->m_hashShift) ^ c) & s->m_hashMask;
}

// Inserts position str of the target window; returns the former head of its hash.
inline unsigned InsertString(TDeflateState* s, unsigned str)
{
    s->m_insH = UpdateHash(s, s->m_insH, s->m_window[str + kMinMatch - 1]);
    const unsigned head = s->m_head[s->m_insH];
    s->m_prev[str & s->m_wMask] = static_cast<uint16_t>(head);
    s->m_head[s->m_insH] = static_cast<uint16_t>(str);
    return head;
}

inline void PrimeHash(TDeflateState* s)
{
    s->m_insH = s->m_window[s->m_strstart];
    s->m_insH = UpdateHash(s, s->m_insH, s->m_window[s->m_strstart + 1]);
}

// Binary digits of o: 1 for 0 and 1, 2 for 2 and 3, ..., 15 for 16384 to 32767.
inline unsigned OffsetBits(uint64_t o)
{
    return o < 2 ? 1u : 64u - static_cast<unsigned>(__builtin_clzll(o));
}

inline int32_t Score(const TDeflateState* s, unsigned length, uint64_t offset)
{
    return s->m_weight * static_cast<int32_t>(length) - 10 -
           static_cast<int32_t>(OffsetBits(offset));
}

void ClearMatch(TMatch& m)
{
    m.m_length = kMinMatch - 1;
    m.m_start = 0;
    m.m_kind = -1;
    m.m_dir = 0;
    m.m_offset = kNoOffset;
    m.m_score = 0;
}

inline unsigned MatchLength(const uint8_t* a, const uint8_t* b, unsigned limit)
{
    unsigned n = 0;
    while (n + 8 <= limit)
    {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + static_cast<unsigned>(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        n++;
    return n;
}

void FlushPending(zd_codec_stream* strm)
{
    TDeflateState* s = State(strm);
    size_t len = s->m_pending;
    if (len > strm->output_left)
        len = strm->output_left;
    if (len == 0)
        return;
    std::memcpy(strm->output, s->m_pendingOut, len);
    strm->output += len;
    s->m_pendingOut += len;
    strm->output_total += len;
    strm->output_left -= static_cast<uint32_t>(len);
    s->m_pending -= len;
    if (s->m_pending == 0)
        s->m_pendingOut = s->m_pendingBuf;
}

// Block writer output lands at m_pendingBuf + m_pending; keep the pending bytes at the front.
void CompactPending(TDeflateState* s)
{
    if (s->m_pendingOut != s->m_pendingBuf)
    {
        std::memmove(s->m_pendingBuf, s->m_pendingOut, s->m_pending);
        s->m_pendingOut = s->m_pendingBuf;
    }
}

unsigned ReadBuf(zd_codec_stream* strm, uint8_t* buf, uint64_t size)
{
    uint64_t len = strm->input_left;
    if (len > size)
        len = size;
    if (len == 0)
        return 0;
    std::memcpy(buf, strm->input, static_cast<size_t>(len));
    if (!State(strm)->m_bare)
        strm->checksum = zd_adler32(strm->checksum, buf, len);
    strm->input += len;
    strm->input_left -= static_cast<uint32_t>(len);
    strm->input_total += len;
    return static_cast<unsigned>(len);
}

uint64_t ReadRefBuf(zd_codec_stream* strm, uint8_t* buf, uint64_t size)
{
    uint64_t len = strm->ref_left;
    if (len > size)
        len = size;
    if (len == 0)
        return 0;
    std::memcpy(buf, strm->ref_data, static_cast<size_t>(len));
    strm->ref_data += len;
    strm->ref_left -= len;
    strm->ref_consumed += len;
    return len;
}

// Indexes every position of the reference window from scratch.
void IndexRefWindow(TDeflateState* s)
{
    std::memset(s->m_refHead, 0, s->m_hashSize * sizeof(uint16_t));
    if (s->m_refFill < kMinMatch)
        return;
    const uint8_t* w = s->m_refWindow;
    unsigned h = UpdateHash(s, w[0], w[1]);
    const unsigned last = static_cast<unsigned>(s->m_refFill - kMinMatch);
    for (unsigned p = 0; p <= last; ++p)
    {
        h = UpdateHash(s, h, w[p + 2]);
        s->m_refPrev[p] = s->m_refHead[h];
        s->m_refHead[h] = static_cast<uint16_t>(p);
    }
    s->m_refInsH = h;
}

// Reference-window rule, after a reference match of length len at window position start:
// move the window forward by half when the recent matches sit near its end on average.
void SlideRefWindow(TDeflateState* s, unsigned start, unsigned len)
{
    TRefStats* st = s->m_stats;
    if (st == nullptr)
        return;
    st->m_a += len;
    const int64_t term = (static_cast<int64_t>(s->m_refFill) - static_cast<int64_t>(start) -
                          static_cast<int64_t>(kMaxMatch)) *
                         static_cast<int64_t>(len);
    st->m_b += static_cast<uint64_t>(term);
    st->m_len[st->m_head] = len;
    st->m_term[st->m_head] = static_cast<uint64_t>(term);
    st->m_head = (st->m_head + 1) % kRing;
    if (st->m_head == st->m_tail || st->m_a >= 5001)
    {
        st->m_a -= st->m_len[st->m_tail];
        st->m_b -= st->m_term[st->m_tail];
        st->m_tail = (st->m_tail + 1) % kRing;
    }
    if (++st->m_calls < 2)
        return;
    st->m_calls = 0;
    if (st->m_a == 0)
        return;
    const uint64_t average = st->m_b / st->m_a;
    if (average > 21999 || st->m_a < 2001 ||
        !(s->m_ptr[0] > static_cast<int64_t>(s->m_wSize) ||
          s->m_ptr[1] > static_cast<int64_t>(s->m_wSize)))
        return;

    std::memmove(s->m_refWindow, s->m_refWindow + s->m_wSize, s->m_wSize);
    s->m_refFill = s->m_wSize + ReadRefBuf(s->m_strm, s->m_refWindow + s->m_wSize, s->m_wSize);
    for (int p = 0; p < 2; ++p)
        if (s->m_ptr[p] >= -static_cast<int64_t>(kMaxOffset))
            s->m_ptr[p] -= s->m_wSize;
    IndexRefWindow(s);
    s->m_refUnchanged = false;
    st->m_a = 0;
    st->m_b = 0;
    st->m_head = 0;
    st->m_tail = 0;
}

bool TallyMatch(TDeflateState* s, const TMatch& m)
{
    if (m.m_kind == 2)
        return TrTallyMatch(s, 0x20, static_cast<unsigned>(m.m_offset), m.m_length);
    const int p = m.m_kind;
    const bool flush = TrTallyMatch(s, static_cast<unsigned>(p) | m.m_dir,
                                    static_cast<unsigned>(m.m_offset), m.m_length);
    // The pointer rule, exactly as the reader applies it.
    const int64_t end = static_cast<int64_t>(m.m_start) + m.m_length;
    if (m.m_offset <= 256)
    {
        s->m_ptr[p] = end;
        s->m_flag[p] = 1;
    }
    else if (s->m_flag[p])
        s->m_flag[p] = 0;
    else
        s->m_ptr[p] = end;
    if (s->m_strm->ref_left != 0)
        SlideRefWindow(s, m.m_start, m.m_length);
    return flush;
}

// Chooses the reference pointer a match starting at window position c is coded against; false
// when neither lies within the longest offset. A near start (offset at most 256) goes through
// the nearer pointer. A far one goes through a pointer whose near-match flag is clear when the
// other's is set: the pointer that follows the current alignment of target and reference then
// stays where it is, so the copy that resumes after an insertion is again a near match.
inline bool PickPointer(const TDeflateState* s, int64_t c, int& p, uint32_t& off)
{
    const int64_t d0 = c >= s->m_ptr[0] ? c - s->m_ptr[0] : s->m_ptr[0] - c;
    const int64_t d1 = c >= s->m_ptr[1] ? c - s->m_ptr[1] : s->m_ptr[1] - c;
    const bool in0 = d0 <= kMaxOffset;
    const bool in1 = d1 <= kMaxOffset;
    if (!in0 && !in1)
        return false;
    if (in0 != in1)
        p = in0 ? 0 : 1;
    else if ((d0 <= kNearOffset || d1 <= kNearOffset) || (s->m_flag[0] != 0) == (s->m_flag[1] != 0))
        p = d1 < d0 ? 1 : 0;
    else
        p = s->m_flag[0] != 0 ? 1 : 0;
    off = static_cast<uint32_t>(p == 0 ? d0 : d1);
    return true;
}

// Scores reference candidate cand against best and takes it when it beats best; true when it
// was taken and reached nice.
inline bool TryReferenceCandidate(TDeflateState* s, unsigned cand, TMatch& best,
                                  const uint8_t* scan, unsigned maxLen, unsigned nice)
{
    const uint8_t* m = s->m_refWindow + cand;
    const uint64_t avail = s->m_refFill - cand;
    const unsigned bl = best.m_length;
    int p;
    uint32_t off;
    if (!(bl - 1 < avail && m[bl - 1] == scan[bl - 1] && m[0] == scan[0] && m[1] == scan[1] &&
          PickPointer(s, cand, p, off)))
        return false;
    const unsigned lim = avail < maxLen ? static_cast<unsigned>(avail) : maxLen;
    const unsigned len = MatchLength(m, scan, lim);
    if (len < kMinMatch)
        return false;
    const int32_t score = Score(s, len, off) - (off > kNearOffset ? kFarReferencePenalty : 0);
    if (!(score > best.m_score || (score == best.m_score && off < best.m_offset)))
        return false;
    best.m_length = len;
    best.m_start = cand;
    best.m_kind = p;
    best.m_dir = static_cast<int64_t>(cand) < s->m_ptr[p] ? 0x80 : 0;
    best.m_offset = off;
    best.m_score = score;
    return len >= nice;
}

// The bytes at either pointer are tried first: after an insertion into the target the copy
// resumes exactly there, at offset 0, and in a reference window full of repeated strings that
// candidate may lie beyond the chain budget. Then the chain from cand, nearest to the pointers
// first.
void ReferenceLongestMatch(TDeflateState* s, unsigned cand, TMatch& best)
{
    const uint8_t* scan = s->m_window + s->m_strstart;
    const unsigned maxLen = s->m_lookahead < kMaxMatch ? s->m_lookahead : kMaxMatch;
    const unsigned nice = s->m_nice < s->m_lookahead ? s->m_nice : s->m_lookahead;
    for (int p = 0; p < 2; ++p)
    {
        // Position 0 is never a candidate (chains take 0 as their end).
        const int64_t at = s->m_ptr[p];
        if (at >= 1 && at + static_cast<int64_t>(kMinMatch) <= static_cast<int64_t>(s->m_refFill) &&
            (p == 0 || at != s->m_ptr[0]) &&
            TryReferenceCandidate(s, static_cast<unsigned>(at), best, scan, maxLen, nice))
            return;
    }
    const int64_t minV = s->m_ptr[0] < s->m_ptr[1] ? s->m_ptr[0] : s->m_ptr[1];
    const int64_t maxV = s->m_ptr[0] < s->m_ptr[1] ? s->m_ptr[1] : s->m_ptr[0];
    while (static_cast<int64_t>(cand) > maxV + 32768)
    {
        cand = s->m_refPrev[cand];
        if (cand == 0)
            return;
    }
    const int64_t limit = minV > 32768 ? minV - 32768 : 0;
    unsigned budget = best.m_length >= s->m_good ? s->m_chain >> 2 : s->m_chain;
    if (budget == 0)
        budget = 1;
    for (;;)
    {
        if (TryReferenceCandidate(s, cand, best, scan, maxLen, nice))
            break;
        const unsigned next = s->m_refPrev[cand];
        if (static_cast<int64_t>(next) <= limit || --budget == 0)
            break;
        cand = next;
    }
}

// Walks a target chain from entry e to the first entry whose candidate e - shift has the
// scan's bytes at endOff (the record's last byte, or its last two once a candidate must be
// longer) and its first two bytes. False when the chain (entries at or below limit) or the
// budget ran out first. Kept small: on text with many repeated strings this walk is where the
// time goes.
template <typename TEnd>
inline bool WalkTargetChain(const uint8_t* window, const uint16_t* prev, size_t wmask, size_t limit,
                            size_t shift, size_t endOff, TEnd scanEnd, uint16_t scanStart,
                            size_t& e, unsigned& budget)
{
    for (;;)
    {
        const uint8_t* at = window + e;
        TEnd matchEnd;
        std::memcpy(&matchEnd, at + endOff, sizeof(matchEnd));
        if (matchEnd == scanEnd)
        {
            uint16_t matchStart;
            std::memcpy(&matchStart, at - shift, 2);
            if (matchStart == scanStart)
                return true;
        }
        e = prev[e & wmask];
        if (e <= limit || --budget == 0)
            return false;
    }
}

// The sparsest of the chains of the scan's 3-byte strings at j = 0 .. len - 2, for a candidate
// that must be longer than len bytes: the one whose latest entry is furthest from the position
// it stands for. Strings already looked at are not looked at again as len grows.
struct TChainPick
{
    size_t m_next;     // next j to look at
    unsigned m_hash;   // hash of the string at m_next - 1 (primed with two bytes at first)
    size_t m_sparsest; // gap of the chain chosen so far
};

// Looks at the strings up to len - 2; moves shift and e to a sparser chain when one is found.
// False when one of the strings occurs nowhere within reach, so that no longer candidate exists.
inline bool PickSparsestChain(const TDeflateState* s, const uint8_t* scan, unsigned len,
                              size_t limit, TChainPick& pick, size_t& shift, size_t& e)
{
    for (size_t j = pick.m_next; j + kMinMatch <= len + 1; ++j)
    {
        pick.m_hash = UpdateHash(s, pick.m_hash, scan[j + kMinMatch - 1]);
        // The scan's own position heads its own chain: the entry after it is the latest other.
        const size_t head = j == 0 ? s->m_prev[s->m_strstart & s->m_wMask] : s->m_head[pick.m_hash];
        if (head <= limit + j)
            return false;
        const size_t gap = s->m_strstart + j - head;
        if (gap > pick.m_sparsest)
        {
            pick.m_sparsest = gap;
            shift = j;
            e = head;
        }
        pick.m_next = j + 1;
    }
    return true;
}

// Candidates come from the chain nearest first, so their offsets only grow. Once no candidate
// of the record's length can score above the record (as after any target candidate replaced
// it), a candidate must be longer: the pre-check then also compares the byte at the record's
// length, and a record as long as the lookahead allows ends the search. A candidate skipped
// that way could not have replaced the record, so the result is that of the plain pre-check.
//
// A longer candidate c agrees with the scan on the 3 bytes at every j from 0 to the record's
// length - 2, so c + j lies on the chain of the scan's 3 bytes at j. The chain whose latest
// entry lies furthest back is the sparsest: walking it meets the same qualifying candidates,
// in the same order, in fewer steps. A string that occurs nowhere within reach ends the search.
__attribute__((noinline)) void TargetLongestMatch(TDeflateState* s, unsigned first, TMatch& best)
{
    const size_t strstart = s->m_strstart;
    const size_t limit = strstart > 32768 ? strstart - 32768 : 0;
    unsigned budget = best.m_length >= s->m_tGood ? s->m_tChain >> 2 : s->m_tChain;
    if (budget == 0)
        budget = 1;
    const uint8_t* const window = s->m_window;
    const uint16_t* const prev = s->m_prev;
    const size_t wmask = s->m_wMask;
    const uint8_t* scan = window + strstart;
    const unsigned maxLen = s->m_lookahead < kMaxMatch ? s->m_lookahead : kMaxMatch;
    const unsigned nice = s->m_tNice < s->m_lookahead ? s->m_tNice : s->m_lookahead;
    uint16_t scanStart;
    std::memcpy(&scanStart, scan, 2);
    size_t e = first;
    unsigned bl = best.m_length;
    const uint64_t nearest = strstart - e;
    const int32_t sameLength = Score(s, bl, nearest);
    bool longer =
        sameLength < best.m_score || (sameLength == best.m_score && nearest >= best.m_offset);
    if (longer && bl >= maxLen)
        return;
    size_t shift = 0;
    TChainPick pick = {0, UpdateHash(s, scan[0], scan[1]), 0};
    if (longer && bl > kMinMatch && !PickSparsestChain(s, scan, bl, limit, pick, shift, e))
        return;
    size_t chainLimit = limit + shift;
    for (;;)
    {
        bool found;
        if (longer)
        {
            uint16_t scanEnd;
            std::memcpy(&scanEnd, scan + bl - 1, 2);
            found = WalkTargetChain(window, prev, wmask, chainLimit, shift, bl - 1 - shift, scanEnd,
                                    scanStart, e, budget);
        }
        else
            found = WalkTargetChain(window, prev, wmask, chainLimit, shift, bl - 1 - shift,
                                    scan[bl - 1], scanStart, e, budget);
        if (!found)
            return;
        const size_t cand = e - shift;
        const unsigned len = MatchLength(window + cand, scan, maxLen);
        if (len >= kMinMatch)
        {
            const uint64_t off = strstart - cand;
            const int32_t score = Score(s, len, off);
            if (score > best.m_score || (score == best.m_score && off < best.m_offset))
            {
                best.m_length = len;
                best.m_start = static_cast<unsigned>(cand);
                best.m_kind = 2;
                best.m_dir = 0x80;
                best.m_offset = off;
                best.m_score = score;
                if (len >= nice)
                {
                    best.m_length = nice;
                    return;
                }
                bl = len;
                if (bl >= maxLen)
                    return;
                longer = true;
                // Go on along the sparsest chain, from below this candidate.
                size_t next = e;
                const size_t was = shift;
                if (bl > kMinMatch && !PickSparsestChain(s, scan, bl, limit, pick, shift, next))
                    return;
                if (shift != was)
                {
                    chainLimit = limit + shift;
                    while (next >= cand + shift)
                    {
                        next = prev[next & wmask];
                        if (next <= chainLimit || --budget == 0)
                            return;
                    }
                    e = next;
                    continue;
                }
            }
        }
        e = prev[e & wmask];
        if (e <= chainLimit || --budget == 0)
            return;
    }
}

// Finds the best match at the current position (inserting the position into the chains).
// hand is the match the lazy routine holds from the position before, or null. Only a candidate
// that scores above it can be coded, so the search starts from it as the match to beat: its
// length sets the quick pre-check and the good-length budget, and a hand at least as long as
// the lazy limit is kept without a search. cur comes back cleared when nothing beat the hand.
void MatchAt(TDeflateState* s, TMatch& cur, const TMatch* hand)
{
    ClearMatch(cur);
    if (s->m_lookahead < kMinMatch || s->m_weight == 0)
        return;
    const unsigned tcand = InsertString(s, s->m_strstart);
    const bool beat = hand != nullptr && hand->m_score > 0;
    if (beat)
    {
        if (hand->m_length >= s->m_lazy)
            return;
        // The pre-check reads the byte before the record's length: keep it in the lookahead.
        cur.m_length = hand->m_length < s->m_lookahead ? hand->m_length : s->m_lookahead;
        cur.m_offset = hand->m_offset;
        cur.m_score = hand->m_score;
    }
    if (s->m_strm->ref_count > 0 && s->m_refFill >= kMinMatch)
    {
        const unsigned rcand = s->m_refHead[s->m_insH];
        if (rcand != 0 && cur.m_length < s->m_lazy)
            ReferenceLongestMatch(s, rcand, cur);
    }
    if (tcand != 0 && cur.m_length < s->m_tLazy && s->m_strstart - tcand < 32768)
        TargetLongestMatch(s, tcand, cur);
    if (beat && cur.m_kind < 0)
        ClearMatch(cur);
}

void FillWindow(TDeflateState* s)
{
    zd_codec_stream* strm = s->m_strm;
    const unsigned wsize = s->m_wSize;
    do
    {
        uint64_t more = s->m_windowSize - s->m_lookahead - s->m_strstart;
        if (s->m_strstart >= wsize + (wsize - kMinLookahead))
        {
            std::memcpy(s->m_window, s->m_window + wsize, wsize);
            if (s->m_cur.m_kind == 2 && s->m_cur.m_start >= wsize)
                s->m_cur.m_start -= wsize;
            if (s->m_prevMatch.m_kind == 2 && s->m_prevMatch.m_start >= wsize)
                s->m_prevMatch.m_start -= wsize;
            s->m_strstart -= wsize;
            s->m_blockStart -= wsize;
            for (unsigned n = 0; n < s->m_hashSize; ++n)
            {
                const unsigned m = s->m_head[n];
                s->m_head[n] = static_cast<uint16_t>(m >= wsize ? m - wsize : 0);
            }
            for (unsigned n = 0; n < wsize; ++n)
            {
                const unsigned m = s->m_prev[n];
                s->m_prev[n] = static_cast<uint16_t>(m >= wsize ? m - wsize : 0);
            }
            more += wsize;
        }
        if (strm->input_left == 0)
            return;
        const unsigned n = ReadBuf(strm, s->m_window + s->m_strstart + s->m_lookahead, more);
        s->m_lookahead += n;
        if (s->m_lookahead >= kMinMatch)
            PrimeHash(s);
    } while (s->m_lookahead < kMinLookahead && strm->input_left != 0);
}

// Ends the current block; buf is null when its start slid out of the window.
void FlushBlockOnly(TDeflateState* s, bool last)
{
    CompactPending(s);
    const int64_t ptr0 = s->m_ptr[0];
    const int64_t ptr1 = s->m_ptr[1];
    TrFlushBlock(s, s->m_blockStart >= 0 ? s->m_window + s->m_blockStart : nullptr,
                 static_cast<uint64_t>(static_cast<int64_t>(s->m_strstart) - s->m_blockStart),
                 last);
    // A block that went out stored put the pointers back. A reference match the lazy routine
    // holds for the next step was measured from the pointers before that: coding it against
    // the restored ones would send the reader elsewhere, so it is dropped.
    if ((s->m_ptr[0] != ptr0 || s->m_ptr[1] != ptr1) &&
        (s->m_cur.m_kind == 0 || s->m_cur.m_kind == 1))
        ClearMatch(s->m_cur);
    s->m_blockStart = s->m_strstart;
    FlushPending(s->m_strm);
}

#define ZD_FLUSH_BLOCK(s, last)                                                                    \
    do                                                                                             \
    {                                                                                              \
        FlushBlockOnly(s, last);                                                                   \
        if ((s)->m_strm->output_left == 0)                                                         \
            return (last) ? BS_FINISH_STARTED : BS_NEED_MORE;                                      \
    } while (0)

EBlockState DeflateStored(TDeflateState* s, int flush)
{
    for (;;)
    {
        if (s->m_lookahead <= 1)
        {
            FillWindow(s);
            if (s->m_lookahead == 0 && flush == ZD_NO_FLUSH)
                return BS_NEED_MORE;
            if (s->m_lookahead == 0)
                break;
        }
        s->m_strstart += s->m_lookahead;
        s->m_lookahead = 0;
        const int64_t maxStart = s->m_blockStart + kMaxStoredBlock;
        if (s->m_strstart == 0 || static_cast<int64_t>(s->m_strstart) >= maxStart)
        {
            s->m_lookahead = static_cast<unsigned>(s->m_strstart - maxStart);
            s->m_strstart = static_cast<unsigned>(maxStart);
            ZD_FLUSH_BLOCK(s, false);
        }
        if (static_cast<int64_t>(s->m_strstart) - s->m_blockStart >=
            static_cast<int64_t>(s->m_wSize - kMinLookahead))
            ZD_FLUSH_BLOCK(s, false);
    }
    ZD_FLUSH_BLOCK(s, flush == ZD_FINISH);
    return flush == ZD_FINISH ? BS_FINISH_DONE : BS_BLOCK_DONE;
}

EBlockState DeflateFast(TDeflateState* s, int flush)
{
    for (;;)
    {
        if (s->m_lookahead < kMinLookahead)
        {
            FillWindow(s);
            if (s->m_lookahead < kMinLookahead && flush == ZD_NO_FLUSH)
                return BS_NEED_MORE;
            if (s->m_lookahead == 0)
                break;
        }
        MatchAt(s, s->m_cur, nullptr);
        bool bflush;
        if (s->m_cur.m_score > 0)
        {
            const unsigned len = s->m_cur.m_length;
            bflush = TallyMatch(s, s->m_cur);
            s->m_lookahead -= len;
            if (len <= s->m_lazy && s->m_lookahead >= kMinMatch)
            {
                for (unsigned n = len - 1; n != 0; --n)
                {
                    s->m_strstart++;
                    InsertString(s, s->m_strstart);
                }
                s->m_strstart++;
            }
            else
            {
                s->m_strstart += len;
                if (s->m_lookahead >= kMinMatch)
                    PrimeHash(s);
            }
        }
        else
        {
            bflush = TrTallyLit(s, s->m_window[s->m_strstart]);
            s->m_lookahead--;
            s->m_strstart++;
        }
        if (bflush)
            ZD_FLUSH_BLOCK(s, false);
    }
    ZD_FLUSH_BLOCK(s, flush == ZD_FINISH);
    return flush == ZD_FINISH ? BS_FINISH_DONE : BS_BLOCK_DONE;
}

EBlockState DeflateSlow(TDeflateState* s, int flush)
{
    for (;;)
    {
        if (s->m_lookahead < kMinLookahead)
        {
            FillWindow(s);
            if (s->m_lookahead < kMinLookahead && flush == ZD_NO_FLUSH)
                return BS_NEED_MORE;
            if (s->m_lookahead == 0)
                break;
        }
        s->m_prevMatch = s->m_cur;
        MatchAt(s, s->m_cur, &s->m_prevMatch);
        if (s->m_prevMatch.m_score > 0 && s->m_prevMatch.m_score >= s->m_cur.m_score)
        {
            const unsigned maxInsert = s->m_strstart + s->m_lookahead - kMinMatch;
            const unsigned len = s->m_prevMatch.m_length;
            const bool bflush = TallyMatch(s, s->m_prevMatch);
            s->m_lookahead -= len - 1;
            for (unsigned n = len - 2; n != 0; --n)
            {
                if (++s->m_strstart <= maxInsert)
                    InsertString(s, s->m_strstart);
            }
            s->m_matchAvailable = false;
            ClearMatch(s->m_cur);
            s->m_strstart++;
            if (bflush)
                ZD_FLUSH_BLOCK(s, false);
        }
        else if (s->m_matchAvailable)
        {
            const bool bflush = TrTallyLit(s, s->m_window[s->m_strstart - 1]);
            if (bflush)
                FlushBlockOnly(s, false);
            s->m_strstart++;
            s->m_lookahead--;
            if (s->m_strm->output_left == 0)
                return BS_NEED_MORE;
        }
        else
        {
            s->m_matchAvailable = true;
            s->m_strstart++;
            s->m_lookahead--;
        }
    }
    if (s->m_matchAvailable)
    {
        TrTallyLit(s, s->m_window[s->m_strstart - 1]);
        s->m_matchAvailable = false;
    }
    ZD_FLUSH_BLOCK(s, flush == ZD_FINISH);
    return flush == ZD_FINISH ? BS_FINISH_DONE : BS_BLOCK_DONE;
}

#undef ZD_FLUSH_BLOCK

EBlockState RunRoutine(TDeflateState* s, int flush)
{
    TRefStats stats;
    stats.m_a = 0;
    stats.m_b = 0;
    stats.m_head = 0;
    stats.m_tail = 0;
    stats.m_calls = 0;
    s->m_stats = &stats;
    EBlockState result;
    switch (kConfig[s->m_level].m_routine)
    {
    case 0:
        result = DeflateStored(s, flush);
        break;
    case 1:
        result = DeflateFast(s, flush);
        break;
    default:
        result = DeflateSlow(s, flush);
        break;
    }
    s->m_stats = nullptr;
    return result;
}

void LoadConfig(TDeflateState* s)
{
    const TConfig& c = kConfig[s->m_level];
    s->m_good = c.m_good;
    s->m_lazy = c.m_lazy;
    s->m_nice = c.m_nice;
    s->m_chain = c.m_chain;
    const TConfig& t = kTargetConfig[s->m_level];
    s->m_tGood = t.m_good;
    s->m_tLazy = t.m_lazy;
    s->m_tNice = t.m_nice;
    s->m_tChain = t.m_chain;
}

void FreeState(zd_codec_stream* strm, TDeflateState* s)
{
    Release(strm, s->m_windows);
    Release(strm, s->m_prev);
    Release(strm, s->m_refPrev);
    Release(strm, s->m_head);
    Release(strm, s->m_refHead);
    Release(strm, s->m_pendingBuf);
    Release(strm, s->m_symFlags);
    Release(strm, s->m_symValues);
    Release(strm, s->m_symLens);
    Release(strm, s);
}

void PutShortMSB(TDeflateState* s, unsigned b)
{
    PutByte(s, static_cast<uint8_t>(b >> 8));
    PutByte(s, static_cast<uint8_t>(b & 0xFF));
}

} // namespace
} // namespace TARNIX::ZDELTA

using namespace TARNIX::ZDELTA;

// Definitions of the functions declared with C linkage in ZDelta.h.

int zd_deflateInit2_(zd_codec_stream* strm, int level, int method, int window_bits, int mem_level,
                     int weight, const char* version, int record_size)
{
    if (CheckVersion(version, record_size) != ZD_OK)
        return ZD_VERSION_ERROR;
    if (strm == nullptr)
        return ZD_STREAM_ERROR;
    strm->message = nullptr;
    strm->internal = nullptr;
    InstallAllocators(strm);
    if (level == ZD_DEFAULT_COMPRESSION)
        level = 7;
    bool bare = false;
    if (window_bits < 0)
    {
        bare = true;
        window_bits = -window_bits;
    }
    if (level < 0 || level > 9 || method != ZD_METHOD || window_bits < 8 || window_bits > 15 ||
        mem_level < 1 || mem_level > 9 || weight < 0 || weight > 8 || strm->ref_count > 1 ||
        strm->ref_count < 0)
        return ZD_STREAM_ERROR;

    auto* s = static_cast<TDeflateState*>(Allocate(strm, 1, sizeof(TDeflateState)));
    if (s == nullptr)
    {
        strm->message = zd_zError(ZD_MEM_ERROR);
        return ZD_MEM_ERROR;
    }
    std::memset(static_cast<void*>(s), 0, sizeof(TDeflateState));
    s->m_strm = strm;
    s->m_bare = bare;
    s->m_method = method;
    s->m_level = level;
    s->m_weight = weight;
    s->m_wBits = static_cast<unsigned>(window_bits);
    s->m_wSize = 1u << s->m_wBits;
    s->m_wMask = s->m_wSize - 1;
    s->m_refMask = 2 * s->m_wSize - 1;
    s->m_windowSize = 2ull * s->m_wSize;
    s->m_hashBits = static_cast<unsigned>(mem_level) + 7;
    s->m_hashSize = 1u << s->m_hashBits;
    s->m_hashMask = s->m_hashSize - 1;
    s->m_hashShift = (s->m_hashBits + kMinMatch - 1) / kMinMatch;
    s->m_symSize = 1u << (mem_level + 6);
    // One block's worst case (42 bits a symbol, trees, a stored block) plus header and trailer.
    s->m_pendingBufSize = static_cast<size_t>(s->m_symSize) * 8 + 65536 + 1024;

    // Reference window first, then the target window; both 2 * window size.
    s->m_windows = static_cast<uint8_t*>(Allocate(strm, 4ull * s->m_wSize, 1));
    s->m_prev = static_cast<uint16_t*>(Allocate(strm, s->m_wSize, sizeof(uint16_t)));
    s->m_refPrev = static_cast<uint16_t*>(Allocate(strm, 2ull * s->m_wSize, sizeof(uint16_t)));
    s->m_head = static_cast<uint16_t*>(Allocate(strm, s->m_hashSize, sizeof(uint16_t)));
    s->m_refHead = static_cast<uint16_t*>(Allocate(strm, s->m_hashSize, sizeof(uint16_t)));
    s->m_pendingBuf = static_cast<uint8_t*>(Allocate(strm, s->m_pendingBufSize, 1));
    s->m_symFlags = static_cast<uint8_t*>(Allocate(strm, s->m_symSize, 1));
    s->m_symValues = static_cast<uint16_t*>(Allocate(strm, s->m_symSize, sizeof(uint16_t)));
    s->m_symLens = static_cast<uint16_t*>(Allocate(strm, s->m_symSize, sizeof(uint16_t)));
    if (s->m_windows == nullptr || s->m_prev == nullptr || s->m_refPrev == nullptr ||
        s->m_head == nullptr || s->m_refHead == nullptr || s->m_pendingBuf == nullptr ||
        s->m_symFlags == nullptr || s->m_symValues == nullptr || s->m_symLens == nullptr)
    {
        FreeState(strm, s);
        strm->message = zd_zError(ZD_MEM_ERROR);
        return ZD_MEM_ERROR;
    }
    s->m_refWindow = s->m_windows;
    s->m_window = s->m_windows + s->m_windowSize;
    strm->internal = s;
    return zd_deflateReset(strm);
}

int zd_deflateInit_(zd_codec_stream* strm, int level, const char* version, int record_size)
{
    return zd_deflateInit2_(strm, level, ZD_METHOD, static_cast<int>(kWindowBits), 8, 7, version,
                            record_size);
}

int zd_deflateReset(zd_codec_stream* strm)
{
    if (strm == nullptr || strm->internal == nullptr || strm->alloc_fn == nullptr ||
        strm->free_fn == nullptr || strm->ref_count > 1)
        return ZD_STREAM_ERROR;
    TDeflateState* s = State(strm);
    strm->input_total = 0;
    strm->output_total = 0;
    strm->ref_consumed = 0;
    strm->message = nullptr;
    strm->data_kind = ZD_UNKNOWN;
    strm->checksum = 1;
    s->m_pending = 0;
    s->m_pendingOut = s->m_pendingBuf;
    s->m_status = s->m_bare ? S_BUSY : S_INIT;
    s->m_trailerDone = false;
    s->m_lastFlush = ZD_NO_FLUSH;

    TrInit(s);

    std::memset(s->m_head, 0, s->m_hashSize * sizeof(uint16_t));
    std::memset(s->m_prev, 0, s->m_wSize * sizeof(uint16_t));
    s->m_strstart = 0;
    s->m_blockStart = 0;
    s->m_lookahead = 0;
    ClearMatch(s->m_cur);
    ClearMatch(s->m_prevMatch);
    s->m_matchAvailable = false;
    s->m_insH = 0;
    LoadConfig(s);

    s->m_ptr[0] = s->m_ptr[1] = 0;
    s->m_flag[0] = s->m_flag[1] = 0;
    s->m_ptrBlk[0] = s->m_ptrBlk[1] = 0;
    s->m_flagBlk[0] = s->m_flagBlk[1] = 0;
    s->m_refUnchanged = true;
    s->m_refFill = 0;
    std::memset(s->m_refHead, 0, s->m_hashSize * sizeof(uint16_t));
    if (strm->ref_count > 0 && strm->ref_data != nullptr && strm->ref_left >= kMinMatch)
    {
        s->m_refFill = ReadRefBuf(strm, s->m_refWindow, s->m_windowSize);
        IndexRefWindow(s);
    }

    if (strm->input != nullptr && strm->input_left >= kMinMatch)
    {
        s->m_lookahead = ReadBuf(strm, s->m_window, s->m_windowSize);
        PrimeHash(s);
    }
    return ZD_OK;
}

int zd_deflateParams(zd_codec_stream* strm, int level, int weight)
{
    if (strm == nullptr || strm->internal == nullptr || strm->ref_count > 1)
        return ZD_STREAM_ERROR;
    TDeflateState* s = State(strm);
    if (level == ZD_DEFAULT_COMPRESSION)
        level = 7;
    if (level < 0 || level > 9 || weight < 0 || weight > 8)
        return ZD_STREAM_ERROR;
    int err = ZD_OK;
    if (kConfig[s->m_level].m_routine != kConfig[level].m_routine && strm->input_total != 0)
        err = zd_deflate(strm, ZD_PARTIAL_FLUSH);
    if (s->m_level != level)
    {
        s->m_level = level;
        LoadConfig(s);
    }
    s->m_weight = weight;
    return err;
}

int zd_deflate(zd_codec_stream* strm, int flush)
{
    if (strm == nullptr || strm->internal == nullptr || flush > ZD_FINISH || flush < 0 ||
        strm->ref_count > 1)
        return ZD_STREAM_ERROR;
    TDeflateState* s = State(strm);
    if (strm->output == nullptr || (strm->input == nullptr && strm->input_left != 0) ||
        (s->m_status == S_FINISH && flush != ZD_FINISH))
    {
        strm->message = zd_zError(ZD_STREAM_ERROR);
        return ZD_STREAM_ERROR;
    }
    if (strm->output_left == 0)
    {
        strm->message = zd_zError(ZD_BUF_ERROR);
        return ZD_BUF_ERROR;
    }
    const int oldFlush = s->m_lastFlush;
    s->m_lastFlush = flush;

    if (s->m_status == S_INIT)
    {
        const int level = s->m_level;
        unsigned levelFlags = 3;
        if (level >= 1 && level <= 2)
            levelFlags = 0;
        else if (level >= 3 && level <= 4)
            levelFlags = 1;
        else if (level >= 5 && level <= 6)
            levelFlags = 2;
        unsigned header = ((ZD_METHOD + ((s->m_wBits - 8) << 4)) << 8) | (levelFlags << 6);
        header += 31 - (header % 31);
        CompactPending(s);
        PutShortMSB(s, header);
        s->m_status = S_BUSY;
    }

    if (s->m_pending != 0)
    {
        FlushPending(strm);
        if (strm->output_left == 0)
        {
            s->m_lastFlush = -1;
            return ZD_OK;
        }
    }
    else if (strm->input_left == 0 && flush <= oldFlush && flush != ZD_FINISH)
    {
        strm->message = zd_zError(ZD_BUF_ERROR);
        return ZD_BUF_ERROR;
    }
    if (s->m_status == S_FINISH && strm->input_left != 0)
    {
        strm->message = zd_zError(ZD_BUF_ERROR);
        return ZD_BUF_ERROR;
    }

    if (strm->input_left != 0 || s->m_lookahead != 0 ||
        (flush != ZD_NO_FLUSH && s->m_status != S_FINISH))
    {
        const EBlockState bstate = RunRoutine(s, flush);
        if (bstate == BS_FINISH_STARTED || bstate == BS_FINISH_DONE)
            s->m_status = S_FINISH;
        if (bstate == BS_NEED_MORE || bstate == BS_FINISH_STARTED)
        {
            if (strm->output_left == 0)
                s->m_lastFlush = -1;
            return ZD_OK;
        }
        if (bstate == BS_BLOCK_DONE)
        {
            CompactPending(s);
            if (flush == ZD_PARTIAL_FLUSH)
                TrAlign(s);
            else
            {
                TrStoredBlock(s, nullptr, 0, false);
                if (flush == ZD_FULL_FLUSH)
                    std::memset(s->m_head, 0, s->m_hashSize * sizeof(uint16_t));
            }
            FlushPending(strm);
            if (strm->output_left == 0)
            {
                s->m_lastFlush = -1;
                return ZD_OK;
            }
        }
    }

    if (flush != ZD_FINISH)
        return ZD_OK;
    if (s->m_bare)
        return s->m_pending == 0 ? ZD_STREAM_END : ZD_OK;
    if (!s->m_trailerDone)
    {
        CompactPending(s);
        PutShortMSB(s, strm->checksum >> 16);
        PutShortMSB(s, strm->checksum & 0xFFFF);
        s->m_trailerDone = true;
        FlushPending(strm);
    }
    return s->m_pending == 0 ? ZD_STREAM_END : ZD_OK;
}

int zd_deflateEnd(zd_codec_stream* strm)
{
    if (strm == nullptr || strm->internal == nullptr)
        return ZD_STREAM_ERROR;
    TDeflateState* s = State(strm);
    const int status = s->m_status;
    if (status != S_INIT && status != S_BUSY && status != S_FINISH)
        return ZD_STREAM_ERROR;
    FreeState(strm, s);
    strm->internal = nullptr;
    return status == S_BUSY ? ZD_DATA_ERROR : ZD_OK;
}
