#include "vcm/VCMDiffManager.h"
#include "vcm/VCMUtils.h"

#include "vcm/VCMDiffFile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace TARNIX::VCM
{

namespace
{

// Runs of at most this many lines must hold more than MIN_RUN_CHARS non-blank characters
// to count, unless they reach the end of text 1.
constexpr int SHORT_RUN_LINES = 5;
constexpr unsigned MIN_RUN_CHARS = 10;

// Rounds of one middle-snake search before it gives up looking for the optimal middle and
// splits at the furthest point reached: SNAKE_WORK divided by the searched lines of both
// texts, but at least MIN_SNAKE_ROUNDS. A search of d rounds costs about d * d steps and a
// chain of capped searches over T searched lines about T / d of them, so the cut keeps the
// cost near SNAKE_WORK steps. Up to about 16000 searched lines (sqrt(2 * SNAKE_WORK)) no
// search can reach the cut and every diff is minimal; above it a part is diffed exactly
// while its edit distance stays within twice the cut (2684 lines at 100000 searched lines,
// 2048 from about 131000 on).
constexpr long long SNAKE_WORK = 1LL << 27;
constexpr int MIN_SNAKE_ROUNDS = 1024;

// A part of the divide and conquer still to do, or a run found to be reported in order.
struct TGenerateTask
{
    bool m_bRun;    // true: report the run (m_nA, m_nB, m_nLength); false: generate the part
    int m_nA;       // start in the searched lines of text 1
    int m_nB;       // start in the searched lines of text 2
    int m_nLength1; // part: lines of text 1; run: its length
    int m_nLength2; // part: lines of text 2; run: unused
};

} // namespace

CDiffManager::CDiffManager() {}

CDiffManager::~CDiffManager() {}

int CDiffManager::LCSSortSequence(const TLCSSequence* a, const TLCSSequence* b)
{
    return a->m_nStart1 - b->m_nStart1;
}

CDiffManager::TLCSSnakePoint* CDiffManager::LCSGetForwPtsBuffer(int halfWidth)
{
    if (!m_pForward || halfWidth > m_nForwardCapacity)
    {
        m_pForward.reset(new TLCSSnakePoint[2 * static_cast<size_t>(halfWidth) + 1]);
        m_nForwardCapacity = halfWidth;
    }
    return m_pForward.get();
}

CDiffManager::TLCSSnakePoint* CDiffManager::LCSGetBackPtsBuffer(int halfWidth)
{
    if (!m_pBackward || halfWidth > m_nBackwardCapacity)
    {
        m_pBackward.reset(new TLCSSnakePoint[2 * static_cast<size_t>(halfWidth) + 1]);
        m_nBackwardCapacity = halfWidth;
    }
    return m_pBackward.get();
}

bool CDiffManager::AssignClasses(CDiffFile& file1, CDiffFile& file2)
{
    const int count1 = file1.GetNoLines();
    const int count2 = file2.GetNoLines();
    const CDiffFile* files[2] = {&file1, &file2};
    m_aClass1.assign(static_cast<size_t>(count1), 0);
    m_aClass2.assign(static_cast<size_t>(count2), 0);

    // Every line's characters, fetched once: nothing is added to either pool while the
    // classes are made.
    struct TText
    {
        const wchar_t* m_pText; // the stored characters
        int m_nLength;          // their count
    };
    std::vector<TText, TLargeBlockAllocator<TText>> texts[2];
    for (int f = 0; f < 2; ++f)
    {
        const int count = f == 0 ? count1 : count2;
        texts[f].resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            texts[f][i].m_pText = files[f]->GetLineData(i, texts[f][i].m_nLength);
    }
    const auto equal = [&](int fa, int a, int fb, int b)
    {
        const TText& x = texts[fa][a];
        const TText& y = texts[fb][b];
        return CDiffFile::SameText(x.m_pText, x.m_nLength, *files[fa], y.m_pText, y.m_nLength,
                                   *files[fb]);
    };
    // The lines both texts begin and end with, found by their texts alone: each such pair is
    // keyed and classed once for both texts.
    const int shorter = std::min(count1, count2);
    int prefix = 0;
    while (prefix < shorter && equal(0, prefix, 1, prefix))
        ++prefix;
    if (prefix == count1 && prefix == count2)
        return true; // equal texts: one run, nothing to search
    int suffix = 0;
    while (suffix < shorter - prefix && equal(0, count1 - 1 - suffix, 1, count2 - 1 - suffix))
        ++suffix;

    // Open addressing from line key to the first class with that key; classes that share a
    // key but not a text are chained. The key, not the weak line hash, spreads the lines:
    // similar lines often share a line hash. A slot holds the class with the high half of
    // its key, so that a probe reads the class only when the key is likely its own.
    size_t slots = 16;
    while (slots < 2 * (static_cast<size_t>(count1) + count2))
        slots *= 2;
    struct TSlot
    {
        uint32_t m_nTag; // high half of the class's key
        int m_nClass;    // the first class with the key; -1 for an empty slot
    };
    std::vector<TSlot, TLargeBlockAllocator<TSlot>> table(slots, TSlot{0, -1});
    struct TClass
    {
        uint64_t m_nKey; // key of the class's lines
        int m_nFile;     // 0 or 1: the text of the representative line
        int m_nLine;     // the representative line
        int m_nNext;     // next class with the same hash, -1 at the end
    };
    std::vector<TClass, TLargeBlockAllocator<TClass>> classes;
    classes.reserve(static_cast<size_t>(count1) + count2);
    // The keys first, in one pass over each text's characters; the table is probed after,
    // each slot fetched a few lines ahead.
    std::vector<uint64_t, TLargeBlockAllocator<uint64_t>> keys[2];
    for (int f = 0; f < 2; ++f)
    {
        const int count = f == 0 ? count1 : count2;
        keys[f].resize(static_cast<size_t>(count));
        // The second text's lines of the shared start and end are classed with the first's.
        const int from = f == 0 ? 0 : prefix;
        const int to = f == 0 ? count : count - suffix;
        const bool ws = files[f]->IgnoresWhitespace();
        const bool nocase = files[f]->IgnoresCase();
        for (int i = from; i < to; ++i)
            keys[f][i] = CDiffFile::KeyOf(texts[f][i].m_pText, texts[f][i].m_nLength, ws, nocase);
    }
    const auto slotOf = [slots](uint64_t h)
    { return static_cast<size_t>((h ^ (h >> 29)) * 0x9E3779B97F4A7C15ULL >> 20) & (slots - 1); };
    const auto classOf = [&](int f, int i)
    {
        const uint64_t h = keys[f][i];
        const uint32_t tag = static_cast<uint32_t>(h >> 32);
        size_t slot = slotOf(h);
        while (table[slot].m_nClass >= 0 &&
               (table[slot].m_nTag != tag || classes[table[slot].m_nClass].m_nKey != h))
            slot = (slot + 1) & (slots - 1);
        int last = -1;
        for (int c = table[slot].m_nClass; c >= 0; c = classes[c].m_nNext)
        {
            const TClass& cls = classes[c];
            if (equal(f, i, cls.m_nFile, cls.m_nLine))
                return static_cast<unsigned>(c);
            last = c;
        }
        const int found = static_cast<int>(classes.size());
        classes.push_back(TClass{h, f, i, -1});
        if (last >= 0)
            classes[last].m_nNext = found;
        else
            table[slot] = TSlot{tag, found};
        return static_cast<unsigned>(found);
    };
    constexpr int AHEAD = 16; // lines between a slot's fetch and its probe
    const auto ahead = [&](int f, int i, int step, int end)
    {
        const int at = i + step * AHEAD;
        if (step > 0 ? at < end : at > end)
            __builtin_prefetch(&table[slotOf(keys[f][at])]);
    };

    // The empty last line of a text that ends with a line feed is an empty line like any
    // other: a text is its lines joined by line ends, so matching it with an empty line
    // inside the other text still describes both texts exactly.
    for (int i = 0; i < prefix; ++i)
    {
        ahead(0, i, 1, prefix);
        m_aClass1[i] = m_aClass2[i] = classOf(0, i);
    }
    for (int i = 0; i < suffix; ++i)
    {
        ahead(0, count1 - 1 - i, -1, count1 - 1 - suffix);
        m_aClass1[count1 - 1 - i] = m_aClass2[count2 - 1 - i] = classOf(0, count1 - 1 - i);
    }
    for (int i = prefix; i < count1 - suffix; ++i)
    {
        ahead(0, i, 1, count1 - suffix);
        m_aClass1[i] = classOf(0, i);
    }
    for (int i = prefix; i < count2 - suffix; ++i)
    {
        ahead(1, i, 1, count2 - suffix);
        m_aClass2[i] = classOf(1, i);
    }

    // Only lines whose class occurs in the other text take part in the search.
    std::vector<unsigned char> seen(classes.size(), 0);
    for (unsigned c : m_aClass1)
        seen[c] |= 1;
    for (unsigned c : m_aClass2)
        seen[c] |= 2;
    m_aSearch1.clear();
    m_aSearch2.clear();
    m_aIndex1.clear();
    m_aIndex2.clear();
    for (int i = 0; i < count1; ++i)
    {
        if (seen[m_aClass1[i]] == 3)
        {
            m_aSearch1.push_back(m_aClass1[i]);
            m_aIndex1.push_back(i);
        }
    }
    for (int i = 0; i < count2; ++i)
    {
        if (seen[m_aClass2[i]] == 3)
        {
            m_aSearch2.push_back(m_aClass2[i]);
            m_aIndex2.push_back(i);
        }
    }
    return false;
}

void CDiffManager::DoDiff(CDiffFile& file1, CDiffFile& file2)
{
    m_aLCSList.RemoveAll(false);
    m_nCount1 = file1.GetNoLines();
    m_nCount2 = file2.GetNoLines();
    if (AssignClasses(file1, file2))
    {
        // What the search makes of equal texts: one run over all lines.
        m_aLCSList.Add(TLCSSequence(0, 0, m_nCount1));
        return;
    }

    const long long searched = static_cast<long long>(m_aSearch1.size()) + m_aSearch2.size();
    m_nMaxRounds = static_cast<int>(std::min<long long>(
        INT_MAX, std::max<long long>(MIN_SNAKE_ROUNDS, SNAKE_WORK / std::max(searched, 1LL))));
    LCSAddSequence(file1, file2, 0, 0, 0, true);
    LCSGenerate(file1, file2, m_aSearch1.data(), static_cast<int>(m_aSearch1.size()),
                m_aSearch2.data(), static_cast<int>(m_aSearch2.size()), 0, 0);
    LCSAddSequence(file1, file2, m_nCount1, m_nCount2, 0, true);
    Normalise();
}

void CDiffManager::Normalise()
{
    int i = 0;
    while (i < m_aLCSList.GetCount() - 1)
    {
        TLCSSequence& a = m_aLCSList[i];
        TLCSSequence& b = m_aLCSList[i + 1];
        // The one-line extensions at both ends of two neighbouring runs can make them
        // overlap by up to two lines: trim until they no longer do.
        while (b.m_nLength > 0 &&
               (a.m_nStart1 + a.m_nLength > b.m_nStart1 || a.m_nStart2 + a.m_nLength > b.m_nStart2))
        {
            ++b.m_nStart1;
            ++b.m_nStart2;
            --b.m_nLength;
        }
        if (b.m_nLength == 0 && i + 1 < m_aLCSList.GetCount() - 1)
        {
            // Trimmed away: an empty run inside the list would only split a change in two.
            m_aLCSList.RemoveAt(i + 1, 1);
            continue;
        }
        if (b.m_nStart1 <= a.m_nStart1 + a.m_nLength && a.m_nStart2 + a.m_nLength >= b.m_nStart2)
        {
            a.m_nLength = b.m_nStart1 - a.m_nStart1 + b.m_nLength;
            m_aLCSList.RemoveAt(i + 1, 1);
        }
        else
            ++i;
    }
}

void CDiffManager::LCSGenerate(CDiffFile& file1, CDiffFile& file2, unsigned* h1, int n1,
                               unsigned* h2, int n2, int offset1, int offset2)
{
    // Depth-first on a stack of its own: the depth of the divide and conquer follows the
    // number of differences, which no thread stack may be asked to hold.
    std::vector<TGenerateTask> stack;
    stack.push_back(TGenerateTask{false, offset1, offset2, n1, n2});
    while (!stack.empty())
    {
        const TGenerateTask task = stack.back();
        stack.pop_back();
        if (task.m_bRun)
        {
            LCSAddFound(file1, file2, task.m_nA, task.m_nB, task.m_nLength1);
            continue;
        }
        const int o1 = task.m_nA;
        const int o2 = task.m_nB;
        const int n = task.m_nLength1;
        const int m = task.m_nLength2;
        if (n == 0 || m == 0)
            continue;
        int x = 0;
        int u = 0;
        int k = 0;
        const int d = LCSFindMiddleSnake(h1 + o1, n, h2 + o2, m, x, u, k);
        if (d < 0)
            continue;
        if (d == 0)
        {
            LCSAddFound(file1, file2, o1, o2, n);
            continue;
        }
        if (d == 1)
        {
            LCSAddFound(file1, file2, o1, o2, n >= m ? x - 1 : x);
            LCSAddFound(file1, file2, o1 + x, o2 + x - k, n - x);
            continue;
        }
        // Pushed in reverse: the left part is done first, then the snake, then the right.
        stack.push_back(TGenerateTask{false, o1 + u, o2 + u - k, n - u, m - (u - k)});
        stack.push_back(TGenerateTask{true, o1 + x, o2 + x - k, u - x, 0});
        stack.push_back(TGenerateTask{false, o1, o2, x, x - k});
    }
}

void CDiffManager::LCSAddFound(CDiffFile& file1, CDiffFile& file2, int start1, int start2,
                               int length)
{
    // Consecutive searched lines may lie apart in the texts (lines of no common class
    // between them): each stretch that is consecutive in both texts is one run.
    int i = 0;
    while (i < length)
    {
        const int first1 = m_aIndex1[start1 + i];
        const int first2 = m_aIndex2[start2 + i];
        int n = 1;
        while (i + n < length && m_aIndex1[start1 + i + n] == first1 + n &&
               m_aIndex2[start2 + i + n] == first2 + n)
            ++n;
        LCSAddSequence(file1, file2, first1, first2, n, false);
        i += n;
    }
}

void CDiffManager::LCSAddSequence(CDiffFile& file1, CDiffFile& /*file2*/, int start1, int start2,
                                  int length, bool force)
{
    const std::vector<unsigned>& h1 = m_aClass1;
    const std::vector<unsigned>& h2 = m_aClass2;
    if (start1 >= 1 && start2 >= 1 && length >= 1 && h1[start1 - 1] == h2[start2 - 1])
    {
        --start1;
        --start2;
        ++length;
    }
    if (length > 0 && start1 + length < m_nCount1 && start2 + length < m_nCount2 &&
        h1[start1 + length] == h2[start2 + length])
        ++length;

    bool keep = false;
    if (force || length > SHORT_RUN_LINES || start1 + length >= m_nCount1)
        keep = length > 0 || force;
    else if (length > 0)
    {
        unsigned chars = 0;
        for (int i = 0; i < length && chars <= MIN_RUN_CHARS; ++i)
            chars += file1.GetLineCharCount(start1 + i, true);
        keep = chars > MIN_RUN_CHARS;
    }
    if (keep)
        m_aLCSList.Add(TLCSSequence(start1, start2, length));
}

namespace
{

// One forward step on diagonal k of round d (the furthest point reached, then the snake
// from it); the snake's length. Inlined into the search, which takes one per diagonal.
inline int ForwardStep(const unsigned* a, int n1, const unsigned* b, int n2,
                       CDiffManager::TLCSSnakePoint* fwd, int d, int k)
{
    int x;
    if (k == -d)
        x = fwd[k + 1].m_nEnd;
    else if (k == d)
        x = fwd[k - 1].m_nEnd + 1;
    else if (fwd[k - 1].m_nEnd < fwd[k + 1].m_nEnd)
        x = fwd[k + 1].m_nEnd;
    else
        x = fwd[k - 1].m_nEnd + 1;
    fwd[k].m_nStart = x;
    while (x < n1 && x - k >= 0 && x - k < n2 && a[x] == b[x - k])
        ++x;
    fwd[k].m_nEnd = x;
    return x - fwd[k].m_nStart;
}

// The same backward on relative diagonal k (absolute delta + k).
inline int BackwardStep(const unsigned* a, int n1, const unsigned* b, int n2,
                        CDiffManager::TLCSSnakePoint* bwd, int d, int k, int delta)
{
    int x;
    if (k == d)
        x = bwd[k - 1].m_nEnd;
    else if (k == -d)
        x = bwd[k + 1].m_nEnd - 1;
    else if (bwd[k - 1].m_nEnd < bwd[k + 1].m_nEnd)
        x = bwd[k - 1].m_nEnd;
    else
        x = bwd[k + 1].m_nEnd - 1;
    bwd[k].m_nStart = x;
    int y = x - (delta + k);
    while (x > 0 && y > 0 && x <= n1 && y <= n2 && a[x - 1] == b[y - 1])
    {
        --x;
        --y;
    }
    bwd[k].m_nEnd = x;
    return bwd[k].m_nStart - x;
}

} // namespace

int CDiffManager::LCSfrfp2(unsigned* a, int n1, unsigned* b, int n2, TLCSSnakePoint* fwd, int d,
                           int k)
{
    return ForwardStep(a, n1, b, n2, fwd, d, k);
}

int CDiffManager::LCSfrbp2(unsigned* a, int n1, unsigned* b, int n2, TLCSSnakePoint* bwd, int d,
                           int k, int delta)
{
    return BackwardStep(a, n1, b, n2, bwd, d, k, delta);
}

int CDiffManager::LCSFindMiddleSnake(unsigned* a, int n1, unsigned* b, int n2, int& start, int& end,
                                     int& diagonal)
{
    const int c = static_cast<int>((static_cast<long long>(n1) + n2) / 2);
    TLCSSnakePoint* fwd = LCSGetForwPtsBuffer(c) + m_nForwardCapacity;
    TLCSSnakePoint* bwd = LCSGetBackPtsBuffer(c) + m_nBackwardCapacity;
    fwd[1].m_nEnd = 0;
    bwd[-1].m_nEnd = n1;
    const int delta = n1 - n2;
    const int odd = (delta % 2 != 0) ? 1 : 0;

    int longest = 0;
    int longestStart = 0;
    int longestDiagonal = 0;
    int d = 0;
    for (; d <= c; ++d)
    {
        for (int k = -d; k <= d; k += 2)
        {
            const int fl = ForwardStep(a, n1, b, n2, fwd, d, k);
            if (fl > longest)
            {
                longest = fl;
                longestStart = fwd[k].m_nStart;
                longestDiagonal = k;
            }
            const int bl = BackwardStep(a, n1, b, n2, bwd, d, k, delta);
            if (bl > longest)
            {
                longest = bl;
                longestStart = bwd[k].m_nEnd;
                longestDiagonal = delta + k;
            }
        }

        const int lo = std::max(odd + delta - d, -d);
        const int hi = d + std::min(delta - odd, 0);
        if (lo <= hi)
        {
            const int mid = (lo + hi) / 2;
            int chosen = 0;
            bool met = false;
            for (int k = lo; k <= hi; k += 2)
            {
                if (fwd[k].m_nEnd >= bwd[k - delta].m_nEnd &&
                    (!met || std::abs(k - mid) < std::abs(chosen - mid)))
                {
                    chosen = k;
                    met = true;
                }
            }
            if (met)
            {
                const int fs = fwd[chosen].m_nStart;
                const int fe = fwd[chosen].m_nEnd;
                const int bs = bwd[chosen - delta].m_nStart;
                const int be = bwd[chosen - delta].m_nEnd;
                start = be >= fs ? be : (fe > bs ? fs : be);
                end = fe;
                diagonal = chosen;
                const long long distance = 2LL * d - odd;
                return distance < static_cast<long long>(n1) + n2 ? static_cast<int>(distance) : -1;
            }
        }

        if (d >= m_nMaxRounds && d < c)
        {
            // Too expensive to find the optimal middle: split at the point furthest from the
            // corner it was reached from. Every such point lies at least d steps into the
            // part, so each split makes progress and the parts shrink.
            long long bestProgress = 0;
            bool forward = true;
            int best = 0;
            for (int k = -d; k <= d; k += 2)
            {
                const int fx = fwd[k].m_nEnd;
                const int fy = fx - k;
                if (fx <= n1 && fy >= 0 && fy <= n2 && !(fx == n1 && fy == n2) &&
                    static_cast<long long>(fx) + fy > bestProgress)
                {
                    bestProgress = static_cast<long long>(fx) + fy;
                    forward = true;
                    best = k;
                }
                const int bx = bwd[k].m_nEnd;
                const int by = bx - (delta + k);
                const long long back = static_cast<long long>(n1 - bx) + (n2 - by);
                if (bx >= 0 && by >= 0 && bx <= n1 && by <= n2 && !(bx == 0 && by == 0) &&
                    back > bestProgress)
                {
                    bestProgress = back;
                    forward = false;
                    best = k;
                }
            }
            if (bestProgress > 0)
            {
                if (forward)
                {
                    start = fwd[best].m_nStart;
                    end = fwd[best].m_nEnd;
                    diagonal = best;
                }
                else
                {
                    start = bwd[best].m_nEnd;
                    end = bwd[best].m_nStart;
                    diagonal = delta + best;
                }
                return 2 * d;
            }
        }
    }
    if (longest == 0)
        return -1;
    start = longestStart;
    end = longestStart + longest;
    diagonal = longestDiagonal;
    // The caller treats a distance of 1 as a single insertion or deletion around the snake,
    // which a longest snake seen is not.
    return c > 1 ? c : 2;
}

} // namespace TARNIX::VCM
