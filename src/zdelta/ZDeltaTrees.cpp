// Block writer of the delta compressor: keeps the symbols of a block, chooses stored, fixed or
// dynamic codes when the block ends, builds length-limited Huffman codes and writes the bits.
//
// The reader tracks the reference pointers only through matches it sees. A block that goes
// out stored hides its matches, so the pointers are put back to their values at the start of
// the block; and a block during which the reference window moved may not go out stored, as
// the pointers were rebased to the new window while its matches were found.
#include "zdelta/ZDeltaDeflateState.h"

#include <cstring>

namespace TARNIX::ZDELTA
{
namespace
{

// The two-bit type field of a block header. It is sent shifted left by one with the last-block
// flag in bit 0, so a final dynamic block starts with (2 << 1) + 1 = 5 in three bits.
enum EBlockType
{
    BT_STORED = 0,
    BT_FIXED = 1,
    BT_DYNAMIC = 2
};

const uint8_t kBlExtra[kBlCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// SendBits puts the low bit out first, while a Huffman code must be read from its top bit, so
// codes are stored mirrored: 110 with len 3 becomes 011. len must be at least 1, since the loop
// counts down before it tests; GenCodes skips zero lengths for that reason.
unsigned Reverse(unsigned code, unsigned len)
{
    unsigned res = 0;
    do
    {
        res |= code & 1;
        code >>= 1;
        res <<= 1;
    } while (--len > 0);
    return res >> 1;
}

// Canonical codes of a tree from its code lengths (tree[n].m_dl) and the length counts.
void GenCodes(TCtData* tree, int maxCode, const uint16_t* blCount)
{
    uint16_t next[kMaxBits + 1];
    unsigned code = 0;
    for (unsigned bits = 1; bits <= kMaxBits; ++bits)
    {
        // The first code of a length follows the last code of the shorter one, with a zero bit
        // appended. One code of length 1 and two of length 2 give next[1] = 0 and next[2] = (0 +
        // 1) << 1 = 2, so the codes are 0, 10 and 11.
        code = (code + blCount[bits - 1]) << 1;
        next[bits] = static_cast<uint16_t>(code);
    }
    for (int n = 0; n <= maxCode; ++n)
    {
        const unsigned len = tree[n].m_dl;
        if (len == 0)
            continue;
        // m_fc held the symbol's frequency until here and holds its code from now on, so
        // everything that needs the frequencies must run before this.
        tree[n].m_fc = static_cast<uint16_t>(Reverse(next[len]++, len));
    }
}

// The fixed codes and the limits of the three alphabets. The descriptors point into this object's
// own arrays, so a copy would still refer to the original; StaticTrees hands out one shared
// constant instance.
struct TStaticTrees
{
    TCtData m_lit[kLitCodesRead];  // fixed literal/offset code
    TCtData m_len[kLenCodes];      // fixed length code
    uint8_t m_lenExtra[kLenCodes]; // extra bits of the length symbols, three kinds
    TStaticTreeDesc m_litDesc;
    TStaticTreeDesc m_lenDesc;
    TStaticTreeDesc m_blDesc;
    TStaticTrees()
    {
        uint16_t count[kMaxBits + 1] = {};
        const uint8_t* litLens = FixedLitLengths();
        for (unsigned n = 0; n < kLitCodesRead; ++n)
        {
            m_lit[n].m_dl = litLens[n];
            count[litLens[n]]++;
        }
        // GenCodes adds blCount[0] into the first code, so symbols without a code must not be
        // counted.
        count[0] = 0;
        GenCodes(m_lit, kLitCodesRead - 1, count);
        std::memset(count, 0, sizeof(count));
        for (unsigned n = 0; n < kLenCodes; ++n)
        {
            m_len[n].m_dl = kFixedLenLengths[n];
            count[kFixedLenLengths[n]]++;
            // The length alphabet repeats the same length codes for three kinds of match, so the
            // extra bits repeat with the period kLenCodesPerKind.
            m_lenExtra[n] = kLenExtra[n % kLenCodesPerKind];
        }
        count[0] = 0;
        GenCodes(m_len, kLenCodes - 1, count);
        // Extra bits start at symbol 257, the first offset code; literals and the end-of-block
        // symbol below it have none.
        m_litDesc = {m_lit, kOffExtra, 257, kLitCodes, kMaxBits};
        m_lenDesc = {m_len, m_lenExtra, 0, kLenCodes, kMaxBits};
        // There is no fixed version of the code-length code. The null tree makes BuildTree and
        // GenBitLen leave m_staticLen alone for it.
        m_blDesc = {nullptr, kBlExtra, 0, kBlCodes, kMaxBlBits};
    }
};

const TStaticTrees& StaticTrees()
{
    // Built on the first call; the language makes that initialization happen once even with
    // several threads.
    static const TStaticTrees trees;
    return trees;
}

// Bit output. Whole bytes go to the pending buffer as soon as 48 bits are held.
inline void SendBits(TDeflateState* s, unsigned value, unsigned length)
{
    // On entry at most 47 bits are held, as anything from 48 up was drained by the call before, so
    // 16 more still fit in 64. value must have no bits set above length, or they would spoil the
    // bits sent next.
    s->m_biBuf |= static_cast<uint64_t>(value) << s->m_biValid;
    s->m_biValid += length;
    if (s->m_biValid >= 48)
    {
        uint8_t* p = s->m_pendingBuf + s->m_pending;
        while (s->m_biValid >= 8)
        {
            *p++ = static_cast<uint8_t>(s->m_biBuf);
            s->m_biBuf >>= 8;
            s->m_biValid -= 8;
        }
        s->m_pending = static_cast<size_t>(p - s->m_pendingBuf);
    }
}

inline void SendCode(TDeflateState* s, unsigned c, const TCtData* tree)
{
    SendBits(s, tree[c].m_fc, tree[c].m_dl);
}

// Writes out whole bytes of the bit buffer.
void BiFlush(TDeflateState* s)
{
    // Up to seven bits stay behind, so the next code continues in the same byte.
    while (s->m_biValid >= 8)
    {
        s->m_pendingBuf[s->m_pending++] = static_cast<uint8_t>(s->m_biBuf);
        s->m_biBuf >>= 8;
        s->m_biValid -= 8;
    }
}

// Writes out everything, padding the last byte with zero bits.
void BiWindup(TDeflateState* s)
{
    BiFlush(s);
    if (s->m_biValid > 0)
        s->m_pendingBuf[s->m_pending++] = static_cast<uint8_t>(s->m_biBuf);
    s->m_biBuf = 0;
    s->m_biValid = 0;
}

// Starts a block with empty counts. Since m_fc also holds the finished codes, this may run only
// after the previous block has been written. The end-of-block symbol starts at one because
// CompressBlock sends it once per block.
void InitBlock(TDeflateState* s)
{
    for (unsigned n = 0; n < kLitCodes; ++n)
        s->m_dynLit[n].m_fc = 0;
    for (unsigned n = 0; n < kLenCodes; ++n)
        s->m_dynLen[n].m_fc = 0;
    for (unsigned n = 0; n < 2; ++n)
        s->m_dynPtr[n].m_fc = 0;
    for (unsigned n = 0; n < kBlCodes; ++n)
        s->m_blTree[n].m_fc = 0;
    s->m_dynLit[kEndBlock].m_fc = 1;
    s->m_optLen = 0;
    s->m_staticLen = 0;
    s->m_symCount = 0;
}

// At equal frequency the shallower subtree counts as smaller, which keeps the tree flat and makes
// overlong codes rarer.
inline bool Smaller(const TCtData* tree, int n, int m, const uint8_t* depth)
{
    return tree[n].m_fc < tree[m].m_fc || (tree[n].m_fc == tree[m].m_fc && depth[n] <= depth[m]);
}

// Sifts entry k down until neither child is smaller. The heap starts at index 1, so the children
// of k are 2k and 2k + 1 and the rarest node is at m_heap[1].
void PqDownHeap(TDeflateState* s, const TCtData* tree, int k)
{
    const int v = s->m_heap[k];
    int j = k << 1;
    while (j <= s->m_heapLen)
    {
        if (j < s->m_heapLen && Smaller(tree, s->m_heap[j + 1], s->m_heap[j], s->m_depth))
            j++;
        if (Smaller(tree, v, s->m_heap[j], s->m_depth))
            break;
        s->m_heap[k] = s->m_heap[j];
        k = j;
        j <<= 1;
    }
    s->m_heap[k] = v;
}

// Code lengths from the built tree, limited to the alphabet's longest code; updates the
// block's bit estimates.
void GenBitLen(TDeflateState* s, TTreeDesc* desc)
{
    TCtData* tree = desc->m_dynTree;
    const int maxCode = desc->m_maxCode;
    const TCtData* stree = desc->m_stat->m_staticTree;
    const uint8_t* extra = desc->m_stat->m_extraBits;
    const int base = static_cast<int>(desc->m_stat->m_extraBase);
    const unsigned maxLength = desc->m_stat->m_maxLength;
    int overflow = 0;

    for (unsigned bits = 0; bits <= kMaxBits; ++bits)
        s->m_blCount[bits] = 0;
    // On entry m_dl holds the index of a node's parent. The nodes from m_heapMax upward are
    // ordered with parents before their children, so a parent's m_dl has already become a length
    // when a child reads it.
    tree[s->m_heap[s->m_heapMax]].m_dl = 0; // root
    int h;
    for (h = s->m_heapMax + 1; h < static_cast<int>(kLitHeap); ++h)
    {
        const int n = s->m_heap[h];
        unsigned bits = tree[tree[n].m_dl].m_dl + 1u;
        if (bits > maxLength)
        {
            bits = maxLength;
            overflow++;
        }
        tree[n].m_dl = static_cast<uint16_t>(bits);
        if (n > maxCode)
            continue; // not a leaf
        s->m_blCount[bits]++;
        unsigned xbits = 0;
        if (extra != nullptr && n >= base)
            xbits = extra[n - base];
        const int64_t f = tree[n].m_fc;
        // Frequency times code length plus extra bits gives the symbol's share of the block in
        // bits. The same sum with the fixed lengths lets TrFlushBlock compare both.
        s->m_optLen += f * (bits + xbits);
        if (stree != nullptr)
            s->m_staticLen += f * (stree[n].m_dl + xbits);
    }
    if (overflow == 0)
        return;
    // Each round moves a leaf from the deepest shorter level down one bit and puts an overlong
    // leaf beside it. With maxLength 7 and a leaf at 6, count[6] drops by one and count[7] rises
    // by 2 - 1 = 1: the number of leaves stays the same and 1/128 of the code space is freed.
    do
    {
        unsigned bits = maxLength - 1;
        while (s->m_blCount[bits] == 0)
            bits--;
        s->m_blCount[bits]--;
        s->m_blCount[bits + 1] += 2;
        s->m_blCount[maxLength]--;
        overflow -= 2;
    } while (overflow > 0);
    // Hands the corrected counts back to the symbols. h walks down from the end of the heap array,
    // where the rarest nodes are, so the longest codes go to the rarest symbols.
    for (unsigned bits = maxLength; bits != 0; bits--)
    {
        unsigned n = s->m_blCount[bits];
        while (n != 0)
        {
            const int m = s->m_heap[--h];
            if (m > maxCode)
                continue;
            if (tree[m].m_dl != bits)
            {
                // The estimate already includes the old length, so just the difference is added: a
                // symbol seen 3 times that goes from 5 to 6 bits costs 3 more.
                s->m_optLen += (static_cast<int64_t>(bits) - tree[m].m_dl) * tree[m].m_fc;
                tree[m].m_dl = static_cast<uint16_t>(bits);
            }
            n--;
        }
    }
}

// Turns the frequencies of an alphabet into lengths and codes, and leaves the highest used symbol
// in desc->m_maxCode. The low end of m_heap is the priority queue; the high end fills downward
// with the nodes in the order they were taken out.
void BuildTree(TDeflateState* s, TTreeDesc* desc)
{
    TCtData* tree = desc->m_dynTree;
    const TCtData* stree = desc->m_stat->m_staticTree;
    const int elems = static_cast<int>(desc->m_stat->m_elems);
    int maxCode = -1;

    s->m_heapLen = 0;
    s->m_heapMax = static_cast<int>(kLitHeap);
    for (int n = 0; n < elems; ++n)
    {
        if (tree[n].m_fc != 0)
        {
            s->m_heap[++s->m_heapLen] = maxCode = n;
            s->m_depth[n] = 0;
        }
        else
            tree[n].m_dl = 0;
    }
    // A code needs two symbols at least, even if only one occurs.
    while (s->m_heapLen < 2)
    {
        // With symbol 5 alone, symbol 0 is added; with no symbol at all, 0 and then 1. The added
        // symbol is never sent, so the bit that GenBitLen will count for it is taken off
        // beforehand.
        const int node = s->m_heap[++s->m_heapLen] = (maxCode < 2 ? ++maxCode : 0);
        tree[node].m_fc = 1;
        s->m_depth[node] = 0;
        s->m_optLen--;
        if (stree != nullptr)
            s->m_staticLen -= stree[node].m_dl;
    }
    desc->m_maxCode = maxCode;
    // Entries above m_heapLen / 2 have no children, so ordering starts at the last parent.
    for (int n = s->m_heapLen / 2; n >= 1; n--)
        PqDownHeap(s, tree, n);
    int node = elems;
    // Joins the two rarest nodes under a new one until a single node is left. Frequencies 1, 1 and
    // 2 first join 1 + 1 into 2, then 2 + 2 into the root, giving lengths 2, 2 and 1.
    do
    {
        const int n = s->m_heap[1];
        s->m_heap[1] = s->m_heap[s->m_heapLen--];
        PqDownHeap(s, tree, 1);
        const int m = s->m_heap[1];
        s->m_heap[--s->m_heapMax] = n;
        s->m_heap[--s->m_heapMax] = m;
        tree[node].m_fc = static_cast<uint16_t>(tree[n].m_fc + tree[m].m_fc);
        s->m_depth[node] = static_cast<uint8_t>(
            (s->m_depth[n] >= s->m_depth[m] ? s->m_depth[n] : s->m_depth[m]) + 1);
        // Until GenBitLen runs, m_dl stores the parent's index rather than a length.
        tree[n].m_dl = tree[m].m_dl = static_cast<uint16_t>(node);
        s->m_heap[1] = node++;
        PqDownHeap(s, tree, 1);
    } while (s->m_heapLen >= 2);
    s->m_heap[--s->m_heapMax] = s->m_heap[1];
    // The lengths must come first: GenBitLen reads the frequencies that GenCodes overwrites, and
    // fills the length counts that GenCodes needs.
    GenBitLen(s, desc);
    GenCodes(tree, maxCode, s->m_blCount);
}

// Counts the runs of code lengths of a tree into the code-length code's frequencies.
void ScanTree(TDeflateState* s, TCtData* tree, int maxCode)
{
    int prevLen = -1;
    int nextLen = tree[0].m_dl;
    int count = 0;
    // A new nonzero run sends its length once and then a repeat of 3 to 6, so it spans 4 to 7
    // entries. Zero runs need no leading length and span 3 to 138.
    int maxCount = 7;
    int minCount = 4;
    if (nextLen == 0)
    {
        maxCount = 138;
        minCount = 3;
    }
    // No real length equals this value, so the last run ends at maxCode. SendTree relies on the
    // guard still being there when it reads the same entry.
    tree[maxCode + 1].m_dl = 0xFFFF; // guard
    for (int n = 0; n <= maxCode; ++n)
    {
        const int curLen = nextLen;
        nextLen = tree[n + 1].m_dl;
        if (++count < maxCount && curLen == nextLen)
            continue;
        if (count < minCount)
            s->m_blTree[curLen].m_fc = static_cast<uint16_t>(s->m_blTree[curLen].m_fc + count);
        else if (curLen != 0)
        {
            if (curLen != prevLen)
                s->m_blTree[curLen].m_fc++;
            s->m_blTree[16].m_fc++;
        }
        else if (count <= 10)
            s->m_blTree[17].m_fc++;
        else
            s->m_blTree[18].m_fc++;
        count = 0;
        prevLen = curLen;
        if (nextLen == 0)
        {
            maxCount = 138;
            minCount = 3;
        }
        else if (curLen == nextLen)
        {
            // The run was cut at its maximum and goes on, so its length need not be sent again.
            // Nine entries of length 8 become one 8, a repeat of 6, and two single 8s, as two are
            // too few for a repeat.
            maxCount = 6;
            minCount = 3;
        }
        else
        {
            maxCount = 7;
            minCount = 4;
        }
    }
}

// Sends the code lengths of a tree with the code-length code.
void SendTree(TDeflateState* s, const TCtData* tree, int maxCode)
{
    // The runs must be split exactly as in ScanTree; otherwise a symbol could be sent that was not
    // counted and has no code.
    int prevLen = -1;
    int nextLen = tree[0].m_dl;
    int count = 0;
    int maxCount = 7;
    int minCount = 4;
    if (nextLen == 0)
    {
        maxCount = 138;
        minCount = 3;
    }
    for (int n = 0; n <= maxCode; ++n)
    {
        const int curLen = nextLen;
        nextLen = tree[n + 1].m_dl;
        if (++count < maxCount && curLen == nextLen)
            continue;
        if (count < minCount)
        {
            do
                SendCode(s, static_cast<unsigned>(curLen), s->m_blTree);
            while (--count != 0);
        }
        else if (curLen != 0)
        {
            if (curLen != prevLen)
            {
                SendCode(s, static_cast<unsigned>(curLen), s->m_blTree);
                count--;
            }
            SendCode(s, 16, s->m_blTree);
            // Repeats of 3 to 6 are sent as 0 to 3 in two bits. Likewise, code 17 covers 3 to 10
            // zeros in three bits and code 18 covers 11 to 138 in seven, since 138 - 11 = 127.
            SendBits(s, static_cast<unsigned>(count - 3), 2);
        }
        else if (count <= 10)
        {
            SendCode(s, 17, s->m_blTree);
            SendBits(s, static_cast<unsigned>(count - 3), 3);
        }
        else
        {
            SendCode(s, 18, s->m_blTree);
            SendBits(s, static_cast<unsigned>(count - 11), 7);
        }
        count = 0;
        prevLen = curLen;
        if (nextLen == 0)
        {
            maxCount = 138;
            minCount = 3;
        }
        else if (curLen == nextLen)
        {
            maxCount = 6;
            minCount = 3;
        }
        else
        {
            maxCount = 7;
            minCount = 4;
        }
    }
}

// Builds the code-length code; returns the highest position in kBlOrder with a length.
int BuildBlTree(TDeflateState* s)
{
    // Both trees must be built already, as their final lengths are the input here.
    ScanTree(s, s->m_dynLen, s->m_lenDesc.m_maxCode);
    ScanTree(s, s->m_dynLit, s->m_litDesc.m_maxCode);
    BuildTree(s, &s->m_blDesc);
    int maxBlIndex;
    for (maxBlIndex = kBlCodes - 1; maxBlIndex >= 3; maxBlIndex--)
        if (s->m_blTree[kBlOrder[maxBlIndex]].m_dl != 0)
            break;
    // Three bits for each of the maxBlIndex + 1 lengths, plus the 7 + 5 + 4 bits of the counts in
    // SendAllTrees. For index 15 that is 48 + 16 = 64 = 3 * 15 + 19.
    s->m_optLen += 3 * maxBlIndex + 19;
    return maxBlIndex;
}

// Writes the header of a dynamic block. The counts are sent less their minimum, and the length
// tree goes before the literal tree, the order in which the reader must take them.
void SendAllTrees(TDeflateState* s, int lenCodes, int litCodes, int blCodes)
{
    SendBits(s, static_cast<unsigned>(lenCodes - 1), 7);
    SendBits(s, static_cast<unsigned>(litCodes - 257), 5);
    SendBits(s, static_cast<unsigned>(blCodes - 4), 4);
    for (int rank = 0; rank < blCodes; ++rank)
        SendBits(s, s->m_blTree[kBlOrder[rank]].m_dl, 3);
    SendTree(s, s->m_dynLen, lenCodes - 1);
    SendTree(s, s->m_dynLit, litCodes - 1);
}

// Replays the recorded symbols with the given codes. A match goes out as offset code, offset extra
// bits, length code, length extra bits and, unless its flag is 0x20, one bit that selects the
// reference pointer.
void CompressBlock(TDeflateState* s, const TCtData* litTree, const TCtData* lenTree)
{
    for (unsigned i = 0; i < s->m_symCount; ++i)
    {
        const unsigned flag = s->m_symFlags[i];
        const unsigned value = s->m_symValues[i];
        if (flag == 0x40)
        {
            SendCode(s, value, litTree);
            continue;
        }
        const unsigned offCode = OffsetCode(value);
        SendCode(s, 257 + offCode, litTree);
        if (kOffExtra[offCode] != 0)
            SendBits(s, value - kOffBase[offCode], kOffExtra[offCode]);
        const unsigned lenValue = s->m_symLens[i];
        const unsigned lenCode = LengthCode(lenValue);
        // This grouping must match the one in TrTallyMatch, or the code sent would belong to a
        // symbol that was not counted.
        const unsigned group =
            flag == 0x20 ? 0 : ((flag & 0x80) ? kLenCodesPerKind : 2 * kLenCodesPerKind);
        SendCode(s, lenCode + group, lenTree);
        if (kLenExtra[lenCode] != 0)
            SendBits(s, lenValue - kLenBase[lenCode], kLenExtra[lenCode]);
        if (flag != 0x20)
            SendBits(s, flag & 1, 1);
    }
    SendCode(s, kEndBlock, litTree);
    s->m_lastEobLen = litTree[kEndBlock].m_dl;
}

} // namespace

// Bypasses the bit buffer: bits still held there would come out after this byte, so BiWindup must
// run first when any are held.
void PutByte(TDeflateState* s, uint8_t b)
{
    s->m_pendingBuf[s->m_pending++] = b;
}

void TrInit(TDeflateState* s)
{
    const TStaticTrees& st = StaticTrees();
    // The descriptors point into the state itself, so a copied state needs them set again.
    s->m_litDesc = {s->m_dynLit, 0, &st.m_litDesc};
    s->m_lenDesc = {s->m_dynLen, 0, &st.m_lenDesc};
    s->m_blDesc = {s->m_blTree, 0, &st.m_blDesc};
    s->m_biBuf = 0;
    s->m_biValid = 0;
    s->m_lastEobLen = 8;
    InitBlock(s);
}

// storedLen must fit in 16 bits, which TrFlushBlock checks before it calls. The lengths start on a
// byte boundary, hence the windup after the header. For 5 bytes the four length bytes are 05 00 FA
// FF.
void TrStoredBlock(TDeflateState* s, const uint8_t* buf, uint64_t storedLen, bool last)
{
    SendBits(s, (BT_STORED << 1) + (last ? 1u : 0u), 3);
    BiWindup(s);
    s->m_lastEobLen = 8;
    const unsigned len = static_cast<unsigned>(storedLen);
    PutByte(s, static_cast<uint8_t>(len & 0xFF));
    PutByte(s, static_cast<uint8_t>(len >> 8));
    PutByte(s, static_cast<uint8_t>(~len & 0xFF));
    PutByte(s, static_cast<uint8_t>((~len >> 8) & 0xFF));
    if (len != 0)
        std::memcpy(s->m_pendingBuf + s->m_pending, buf, len);
    s->m_pending += len;
}

// Sends an empty fixed block, so that the codes before it can be read without waiting for more
// data.
void TrAlign(TDeflateState* s)
{
    const TStaticTrees& st = StaticTrees();
    SendBits(s, BT_FIXED << 1, 3);
    SendCode(s, kEndBlock, st.m_lit);
    BiFlush(s);
    // Old readers need 10 bits of lookahead after the marker; a second empty block gives them.
    if (s->m_lastEobLen + 10 <= 8 + s->m_biValid)
    {
        // Reached only if the previous end code was short: with length 3 and 6 bits held, 13 <=
        // 14. After a stored block the length counts as 8, and 18 is more than 8 + 7, so one
        // marker is enough.
        SendBits(s, BT_FIXED << 1, 3);
        SendCode(s, kEndBlock, st.m_lit);
        BiFlush(s);
    }
    s->m_lastEobLen = 6;
}

void TrFlushBlock(TDeflateState* s, const uint8_t* buf, uint64_t storedLen, bool last)
{
    const TStaticTrees& st = StaticTrees();
    int64_t optLenB;
    int64_t staticLenB;
    int maxBlIndex = 0;
    // At level 0 no trees are built. Both sizes are then storedLen + 5, so the block is stored if
    // it can be and otherwise goes out with the fixed codes.
    if (s->m_level > 0)
    {
        BuildTree(s, &s->m_lenDesc);
        BuildTree(s, &s->m_litDesc);
        maxBlIndex = BuildBlTree(s);
        // The 10 is the 3 header bits plus 7 to round up: 100 bits give 110 / 8 = 13 bytes.
        optLenB = (s->m_optLen + 10) / 8;
        staticLenB = (s->m_staticLen + 10) / 8;
        if (staticLenB <= optLenB)
            optLenB = staticLenB;
    }
    else
        optLenB = staticLenB = static_cast<int64_t>(storedLen) + 5;

    // Storing needs the raw bytes at hand and a length that fits the 16-bit field.
    const bool canStore = s->m_refUnchanged && buf != nullptr && storedLen <= 0xFFFF;
    if (canStore && static_cast<int64_t>(storedLen) + 4 <= optLenB)
    {
        TrStoredBlock(s, buf, storedLen, last);
        // An empty block has no matches to hide, so its pointers are left as they are.
        if (storedLen != 0)
        {
            s->m_ptr[0] = s->m_ptrBlk[0];
            s->m_ptr[1] = s->m_ptrBlk[1];
            s->m_flag[0] = s->m_flagBlk[0];
            s->m_flag[1] = s->m_flagBlk[1];
        }
    }
    else if (staticLenB == optLenB)
    {
        SendBits(s, (BT_FIXED << 1) + (last ? 1u : 0u), 3);
        CompressBlock(s, st.m_lit, st.m_len);
    }
    else
    {
        SendBits(s, (BT_DYNAMIC << 1) + (last ? 1u : 0u), 3);
        // The highest used indexes become counts by adding one.
        SendAllTrees(s, s->m_lenDesc.m_maxCode + 1, s->m_litDesc.m_maxCode + 1, maxBlIndex + 1);
        CompressBlock(s, s->m_dynLit, s->m_dynLen);
    }
    InitBlock(s);
    // Saves the values to return to if the block that starts now is stored.
    s->m_ptrBlk[0] = s->m_ptr[0];
    s->m_ptrBlk[1] = s->m_ptr[1];
    s->m_flagBlk[0] = s->m_flag[0];
    s->m_flagBlk[1] = s->m_flag[1];
    s->m_refUnchanged = true;
    if (last)
    {
        // A bare stream has no trailer; old readers of one needed a byte after the last code.
        const bool pad = s->m_bare && ((16 - s->m_biValid % 16) % 8 + s->m_lastEobLen % 9) <= 8;
        // BiWindup clears m_biValid, so pad has to be worked out before it.
        BiWindup(s);
        if (pad)
            PutByte(s, 0);
    }
}

// Records a literal and counts it for the tree. A true result means the symbol buffer has reached
// its limit and the block must be flushed before more is recorded.
bool TrTallyLit(TDeflateState* s, unsigned c)
{
    s->m_symFlags[s->m_symCount] = 0x40;
    s->m_symValues[s->m_symCount] = static_cast<uint16_t>(c);
    s->m_symLens[s->m_symCount] = 0;
    s->m_symCount++;
    s->m_dynLit[c].m_fc++;
    return s->m_symCount == s->m_symSize - 1;
}

bool TrTallyMatch(TDeflateState* s, unsigned flag, unsigned offset, unsigned length)
{
    s->m_symFlags[s->m_symCount] = static_cast<uint8_t>(flag);
    s->m_symValues[s->m_symCount] = static_cast<uint16_t>(offset);
    // length must be at least kMinMatch; it is kept less that minimum, the form in which
    // LengthCode and CompressBlock take it.
    s->m_symLens[s->m_symCount] = static_cast<uint16_t>(length - kMinMatch);
    s->m_symCount++;
    s->m_dynLit[257 + OffsetCode(offset)].m_fc++;
    const unsigned group =
        flag == 0x20 ? 0 : ((flag & 0x80) ? kLenCodesPerKind : 2 * kLenCodesPerKind);
    s->m_dynLen[LengthCode(length - kMinMatch) + group].m_fc++;
    if (flag != 0x20)
        s->m_dynPtr[flag & 1].m_fc++;
    return s->m_symCount == s->m_symSize - 1;
}

} // namespace TARNIX::ZDELTA
